// The field and table texts run on a real Firebird 3 database, and the server's type numbers of the columns
// they create map back to the field types that wrote them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "tests/support/FirebirdSandbox.h"

namespace varenta {
namespace {

// Folds an isql run's exit code, standard output and standard error into one block, so a failed
// expectation shows the server's whole reply.
std::string Dump(const vtest::ProcessResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\n--- out\n" + r.out + "--- err\n" + r.err;
}

// Column name -> "type number|character set" as the server stores them.
std::map<std::string, std::string> ServerColumns(const std::string& db, const std::string& table) {
    // Each data row is tagged with '@' and splits name from value at '=', so the parser below can
    // pick them out of isql's other output. The table name is spliced in unquoted and must match
    // the stored name exactly, e.g. upper-case T_OLD for a table created as t_old.
    const auto r = vtest::FirebirdSandbox::Get().RunIsql(
        db, "SET HEADING OFF;\n"
            "SELECT '@' || TRIM(RF.RDB$FIELD_NAME) || '=' || F.RDB$FIELD_TYPE || '|' ||\n"
            "  COALESCE(TRIM(C.RDB$CHARACTER_SET_NAME), '')\n"
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\n"
            "LEFT JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID\n"
            "WHERE RF.RDB$RELATION_NAME = '" +
                table + "';\n");
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // on a failed run the map comes back empty or partial and the caller's count checks catch it.
    EXPECT_EQ(r.exitCode, 0) << Dump(r);
    std::map<std::string, std::string> cols;
    std::istringstream in(r.out);
    // Lines lacking either '@' or '=' are skipped, as is anything isql prints besides the tagged
    // rows.
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find('@');
        const auto eq = line.find('=');
        if (at == std::string::npos || eq == std::string::npos) continue;
        // isql pads the concatenated column to its declared width, so trailing spaces and control
        // characters such as '\r' are cut from the value; a boolean row ends up as exactly "23|".
        std::string value = line.substr(eq + 1);
        while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.pop_back();
        // The key is the text between '@' and the first '=': "@F_CHAR=14|WIN1252" gives key F_CHAR
        // and value "14|WIN1252".
        cols[line.substr(at + 1, eq - at - 1)] = value;
    }
    return cols;
}

// The master structure holds the objects the table is written from, the target supplies the
// database's character set, and the tool carries the Firebird 3 options that shape the generated
// text.
class FieldTextsOnFirebird : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        tool.DatabaseType = dbInterBase;
        tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
        // Character-set comparison and the target's UTF8 set together decide whether a field's
        // CHARACTER SET clause is written, which F_VARCHAR below relies on.
        tool.IBServerOptions().FldCharsetCompare = true;
        tool.SetDBStructureMaster(&master);
        tool.SetDBStructureTarget(&target);
        target.Obj()->DbCharSet = "UTF8";
        // D_CODE is registered under the master's domains so a field of type ftcDomain with
        // DomainIndex 0 resolves to it; the test databases declare the same domain so the
        // generated CREATE TABLE runs.
        auto dmn = std::make_unique<TDmnData>(&M());
        dmn->ObjName = "D_CODE";
        dmn->FieldData->FieldType = ftcVarChar;
        dmn->FieldData->Length = 20;
        dmn->FieldData->DefaultValue = "'x'";
        M().Dmn.AddObject("D_CODE", dmn.release());
    }
    TObjs& M() { return *dynamic_cast<TObjs*>(master.Obj()); }

    // Fields are appended in call order, which the Field(i) lookups rely on; the length defaults
    // to 0 for types that take none.
    TFldData* Add(const std::string& name, plat::Byte type, plat::Integer length = 0) {
        TFldData* f = table.AddField(name);
        f->FieldType = type;
        f->Length = length;
        return f;
    }

    TVarenta tool{nullptr};
    TDBStructure master{nullptr};
    TDBStructure target{nullptr};
    TTblData table{nullptr};
};

TEST_F(FieldTextsOnFirebird, EveryFieldKindInOneCreateTable) {
    // The table must point at the master's objects before GetCreateSQL, so the domain field can
    // find D_CODE.
    table.Objs = &M();
    table.ObjName = "T_ALL";
    Add("F_SMALL", ftcSmallInt);
    Add("F_INT", ftcInteger)->Nullable = false;
    // Field(1) is F_INT, the second field added.
    table.Field(1)->DefaultValue = "0";
    Add("F_BIG", ftcBigInt);
    Add("F_FLOAT", ftcFloat);
    Add("F_DOUBLE", ftcDoublePrecision);
    TFldData* num = Add("F_NUM", ftcNumeric);
    num->Precision = 15;
    num->Scale = 2;
    TFldData* dec = Add("F_DEC", ftcDecimal);
    dec->Precision = 9;
    dec->Scale = 3;
    Add("F_DATE", ftcDate);
    Add("F_TIME", ftcTime);
    Add("F_STAMP", ftcTimeStamp)->DefaultValue = "CURRENT_TIMESTAMP";
    TFldData* chr = Add("F_CHAR", ftcChar, 10);
    chr->CharSet = "WIN1252";
    chr->Collation = "PXW_INTL";
    TFldData* vc = Add("F_VARCHAR", ftcVarChar, 40);
    vc->CharSet = "UTF8"; // the database's own set: no clause
    vc->DefaultValue = "\"it's\"";
    vc->Check = " (F_VARCHAR <> '')";
    Add("F_WHO", ftcVarChar, 31)->DefaultUser = true;
    TFldData* memo = Add("F_MEMO", ftcBlob);
    memo->SubType = 1;
    memo->SegmentSize = 80;
    Add("F_TEXT", ftcBlob)->SubTypeName = "TEXT";
    Add("F_BIN", ftcBlob);
    Add("F_BOOL", ftcBoolean);
    TFldData* dom = Add("F_CODE", ftcDomain);
    dom->DomainName = "D_CODE";
    dom->DomainIndex = 0;
    dom->DefaultValue = "'x'"; // the domain's: not repeated
    dom->Nullable = false;
    // A lower-case name and the reserved word USER must come out quoted, as checked below; fields
    // are joined by ",\r\n".
    Add("low name", ftcInteger);
    Add("USER", ftcInteger);
    // With F_INT set to 21 the insert yields F_TWICE 42, and F_WHO takes the connecting user by
    // default, hence "42 SYSDBA" in the output.
    Add("F_TWICE", ftcInteger)->ComputedSource = "(F_INT * 2)";

    const std::string create = table.GetCreateSQL();
    EXPECT_NE(create.find("F_CODE D_CODE NOT NULL,"), std::string::npos) << create;
    EXPECT_NE(create.find("F_CHAR CHAR(10) CHARACTER SET WIN1252 COLLATE PXW_INTL,"), std::string::npos) << create;
    EXPECT_NE(create.find("\"low name\" INTEGER,\r\n\"USER\" INTEGER,"), std::string::npos) << create;

    auto& fb = vtest::FirebirdSandbox::Get();
    // Dialect 3, UTF8, page size 8192, and the domain created first because the table refers to it
    // by name.
    const std::string db =
        fb.CreateDatabase("fldtext_all.fdb", 3, "UTF8", 8192, "CREATE DOMAIN D_CODE VARCHAR(20) DEFAULT 'x';\n");
    const auto r = fb.RunIsql(db, create + ";\nINSERT INTO T_ALL (F_INT, F_VARCHAR, F_CODE, F_BOOL) VALUES (21, 'a', "
                                           "'c', TRUE);\nCOMMIT;\n"
                                           "SELECT F_TWICE, F_WHO, F_STAMP IS NOT NULL FROM T_ALL;\n");
    ASSERT_EQ(r.exitCode, 0) << create << "\n" << Dump(r);
    EXPECT_NE(r.out.find("42 SYSDBA"), std::string::npos) << Dump(r);

    // The server's type numbers of the stored columns map back to the types that wrote them; NUMERIC and DECIMAL
    // are stored as integers of their size, and the domain and computed columns by their own sources.
    const auto cols = ServerColumns(db, "T_ALL");
    // Each field, computed and domain ones included, becomes exactly one server column.
    ASSERT_EQ(cols.size(), static_cast<size_t>(table.FieldCount())) << Dump(r);
    // NUMERIC(15,2) is stored as a 64-bit integer and DECIMAL(9,3) as a 32-bit one; F_CODE reports
    // its domain's VARCHAR, and F_TWICE, an INTEGER times 2 in dialect 3, reports as BIGINT.
    const std::map<std::string, plat::Byte> storedAs = {
        {"F_NUM", ftcBigInt}, {"F_DEC", ftcInteger}, {"F_CODE", ftcVarChar}, {"F_TWICE", ftcBigInt}};
    // The probe is used only to translate server type numbers.
    TFldData probe(&M());
    for (plat::Integer i = 0; i < table.FieldCount(); ++i) {
        const TFldData* f = table.Field(i);
        SCOPED_TRACE(f->ObjName);
        auto col = cols.find(f->ObjName);
        ASSERT_NE(col, cols.end());
        // The type number is the text before '|'.
        const plat::Integer serverType = std::stoi(col->second.substr(0, col->second.find('|')));
        auto stored = storedAs.find(f->ObjName);
        EXPECT_EQ(probe.TypeFromServerType(serverType), stored == storedAs.end() ? f->FieldType : stored->second);
    }
    // A boolean has no character set, so nothing follows the '|'.
    EXPECT_EQ(cols.at("F_BOOL"), "23|");
    EXPECT_EQ(cols.at("F_CHAR"), "14|WIN1252");
    EXPECT_EQ(cols.at("F_VARCHAR"), "37|UTF8");
}

TEST_F(FieldTextsOnFirebird, ColumnsAddedAndDroppedAndComputedFieldsDeferred) {
    table.Objs = &M();
    table.ObjName = "T_PARTS";
    Add("A", ftcInteger);
    Add("C", ftcInteger)->ComputedSource = "(A + B)";
    Add("B", ftcInteger);
    // With DeferComputed the CREATE leaves C out, so the script can add it later through the
    // field's own text once A and B exist.
    table.DeferComputed = true;
    const std::string create = table.GetCreateSQL();
    ASSERT_EQ(create, "CREATE TABLE T_PARTS(A INTEGER,\r\nB INTEGER)");

    TFldData extra(&M());
    extra.ObjName = "EXTRA";
    extra.TblName = "T_PARTS";
    extra.FieldType = ftcNumeric;
    extra.Precision = 18;
    extra.Scale = 4;
    extra.DefaultValue = "1.5";
    extra.Nullable = false;

    auto& fb = vtest::FirebirdSandbox::Get();
    const std::string db = fb.CreateDatabase("fldtext_parts.fdb");
    // The order is create, insert a row, add C and EXTRA, read, then drop EXTRA and C. C reads 1 +
    // 2 = 3, and EXTRA, as NUMERIC(18,4) with default 1.5, prints 1.5000.
    const std::string script = create + ";\nINSERT INTO T_PARTS (A, B) VALUES (1, 2);\nCOMMIT;\n" +
                               table.Field(1)->GetCreateSQL() + ";\n" + extra.GetCreateSQL() + ";\nCOMMIT;\n" +
                               "SELECT '@' || C || '/' || EXTRA FROM T_PARTS;\n" + extra.GetDropSQL() + ";\n" +
                               table.Field(1)->GetDropSQL() + ";\nCOMMIT;\n";
    const auto r = fb.RunIsql(db, script);
    ASSERT_EQ(r.exitCode, 0) << script << "\n" << Dump(r);
    // The added NOT NULL column took its default on the existing row.
    EXPECT_NE(r.out.find("@3/1.5000"), std::string::npos) << Dump(r);
    // After both drops only A and B remain.
    const auto cols = ServerColumns(db, "T_PARTS");
    EXPECT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols.count("C") + cols.count("EXTRA"), 0u);
}

TEST_F(FieldTextsOnFirebird, DialectOneTypesRunOnADialectOneDatabase) {
    // A dialect 1 target knows DATE only, holding date and time.
    tool.IBServerOptions().SQLDialect = 1;
    table.Objs = &M();
    table.ObjName = "t_old";
    Add("stamp", ftcTimeStamp);
    Add("moment", ftcTime);
    Add("on_day", ftcDate);
    const std::string create = table.GetCreateSQL();
    // TIMESTAMP, TIME and DATE all come out as DATE.
    ASSERT_EQ(create, "CREATE TABLE t_old(stamp DATE,\r\nmoment DATE,\r\non_day DATE)");

    auto& fb = vtest::FirebirdSandbox::Get();
    // The database is created in dialect 1, and the script also sets dialect 1 before running.
    const std::string db = fb.CreateDatabase("fldtext_d1.fdb", 1);
    const auto r = fb.RunIsql(db, "SET SQL DIALECT 1;\n" + create + ";\nCOMMIT;\n");
    ASSERT_EQ(r.exitCode, 0) << Dump(r);
    // The unquoted t_old is stored upper-case, so the lookup uses T_OLD.
    const auto cols = ServerColumns(db, "T_OLD");
    ASSERT_EQ(cols.size(), 3u) << Dump(r);
    // The server stores dialect 1 DATE as type 35, which a dialect 1 tool reads back as DATE.
    TFldData probe(&M());
    for (const auto& [name, value] : cols) {
        SCOPED_TRACE(name);
        // Each of the three columns must read back as ftcDate.
        EXPECT_EQ(probe.TypeFromServerType(std::stoi(value.substr(0, value.find('|')))), ftcDate);
    }
}

} // namespace
} // namespace varenta
