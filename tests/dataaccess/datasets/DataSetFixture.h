// The databases the dataset tests open, made once per program: ALLTYPES with a column of every kind the dataset
// maps (Boolean and GUID columns marked by their domains' names, as the field-metadata cache reads them), a table
// T whose texts have quotes, apostrophes, UTF-8 and WIN1251 text, a procedure with a visible effect, and a
// dialect-1 database beside them; connections in any character set, and rows read back through a bare statement
// so that expected values come from the server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Array.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/DataSet.h"
#include "platform/component.h"
#include "platform/variant.h"
#include "tests/support/FirebirdSandbox.h"

namespace vtest {

// ALLTYPES row 1 holds a value in every column ('café' in every text column but the OCTETS one; its array is
// written through the array API afterwards: SQL has no array literal), row 2 nothing but its ID, row 3 the
// edge values (server day 0, noon, texts with quotes and apostrophes, a zero GUID, FALSE). T's NOTE is WIN1251:
// a WIN1252 connection cannot read its Cyrillic rows. The sandbox feeds isql through stdin as UTF-8, and the
// server turns NOTE's text into WIN1251.
inline const char* const kDataSetDdl =
    "CREATE DOMAIN D_BOOLEAN SMALLINT;\n"
    "CREATE DOMAIN D_GUID CHAR(16) CHARACTER SET OCTETS;\n"
    "CREATE TABLE ALLTYPES (ID INTEGER NOT NULL PRIMARY KEY,\n"
    "  C_SMALLINT SMALLINT, C_INTEGER INTEGER, C_BIGINT BIGINT,\n"
    "  C_NUM4_2 NUMERIC(4,2), C_NUM9_2 NUMERIC(9,2), C_NUM18_2 NUMERIC(18,2), C_NUM18_6 NUMERIC(18,6),\n"
    "  C_FLOAT FLOAT, C_DOUBLE DOUBLE PRECISION, C_DATE DATE, C_TIME TIME, C_TIMESTAMP TIMESTAMP,\n"
    "  C_CHAR CHAR(10), C_VC8 VARCHAR(8), C_VC9 VARCHAR(9), C_VC100 VARCHAR(100),\n"
    "  C_MEMO BLOB SUB_TYPE TEXT, C_BLOB BLOB SUB_TYPE BINARY, C_ARRAY INTEGER[1:3], C_BOOLEAN BOOLEAN,\n"
    "  C_FSS VARCHAR(20) CHARACTER SET UNICODE_FSS, C_DBOOL D_BOOLEAN, C_GUID D_GUID, C_CHAR16 CHAR(16));\n"
    "INSERT INTO ALLTYPES VALUES (1, -123, 2147483647, 9223372036854775807,\n"
    "  12.34, -1234567.89, 1234567890123456.78, -123456789012.345678,\n"
    "  1.5, 3.141592653589793, '2000-01-01', '13:14:15.1234', '2026-12-15 10:11:12.3456',\n"
    "  'café', 'café', 'café', 'café',\n"
    "  'it''s a \"memo\"', X'00FF10', NULL, TRUE,\n"
    "  'café', 1, X'00112233445566778899AABBCCDDEEFF', 'café');\n"
    "INSERT INTO ALLTYPES (ID) VALUES (2);\n"
    "INSERT INTO ALLTYPES (ID, C_SMALLINT, C_NUM18_2, C_DATE, C_TIME, C_TIMESTAMP, C_CHAR, C_VC8, C_VC9,\n"
    "  C_VC100, C_BOOLEAN, C_DBOOL, C_GUID)\n"
    "  VALUES (3, 0, -0.01, '1858-11-17', '12:00:00.0000', '1858-11-17 00:00:00', 'a \"b\" c''d', 'it''s \"8\"',\n"
    "  'it''s \"9\"!', '', FALSE, 0, X'00000000000000000000000000000000');\n"
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), TYPE VARCHAR(10),\n"
    "  NOTE VARCHAR(20) CHARACTER SET WIN1251);\n"
    "INSERT INTO T VALUES (1, 'Alpha', 'A', 'Альфа');\n"
    "INSERT INTO T VALUES (2, 'abc', 'B', 'абв');\n"
    "INSERT INTO T VALUES (3, 'ABC', 'B', 'АБВ');\n"
    "INSERT INTO T VALUES (4, 'it''s', 'C', 'это');\n"
    "INSERT INTO T VALUES (5, 'say \"hi\"', 'C', 'привет');\n"
    "INSERT INTO T VALUES (6, 'café', 'D', NULL);\n"
    "INSERT INTO T VALUES (7, 'Привет', 'D', 'Привет');\n"
    "INSERT INTO T VALUES (8, 'Andrew', 'A', NULL);\n"
    "INSERT INTO T VALUES (9, 'zed', NULL, NULL);\n"
    "INSERT INTO T VALUES (10, NULL, NULL, NULL);\n"
    "CREATE TABLE MARKS (N INTEGER);\n"
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE P_MARK (N INTEGER) AS BEGIN INSERT INTO MARKS (N) VALUES (:N); END^\n"
    "SET TERM ; ^\n";

// The dialect-1 database: DATE there is a timestamp and NUMERIC(15,2) a double.
inline const char* const kDataSetDialect1Ddl =
    "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(40), D DATE, N NUMERIC(15,2));\n"
    "INSERT INTO T VALUES (1, 'Alpha', '2026-12-15 10:11:12', 1234.56);\n"
    "INSERT INTO T VALUES (2, 'it''s', '1858-11-17 00:00:00', -0.01);\n";

// The ALLTYPES row 1 array: 10, 20, 30.
inline plat::Variant DataSetFixtureArray() {
    return plat::VarArrayOf({10, 20, 30});
}

// A database component on the file, user SYSDBA, the given dialect and lc_ctype, connected.
inline std::unique_ptr<varenta::TDACDatabase> ConnectDataSetDatabase(const std::string& Path,
                                                                     const std::string& Charset, int Dialect = 3,
                                                                     const std::string& Name = "DB1") {
    auto db = std::make_unique<varenta::TDACDatabase>(nullptr);
    db->SetName(Name);
    db->SetDBName(Path);
    db->DBParams().Add("user_name=SYSDBA");
    db->DBParams().Add("lc_ctype=" + Charset);
    db->SetSQLDialect(Dialect);
    db->Open();
    return db;
}

// The dialect-3 UTF8 database of the program, made on first use.
inline const std::string& DataSetDatabasePath() {
    static const std::string path = [] {
        const std::string p = FirebirdSandbox::Get().CreateDatabase("datasets.fdb", 3, "UTF8", 8192, kDataSetDdl);
        auto db = ConnectDataSetDatabase(p, "UTF8", 3, "Maker");
        varenta::TDACTransaction tr(nullptr);
        tr.AddDatabase(db.get());
        tr.StartTransaction();
        varenta::TpDACArray array(db->ClientLibrary(), &db->Handle(), &tr.Handle(), "ALLTYPES", "C_ARRAY");
        const ISC_QUAD id = array.SetArrayValues(DataSetFixtureArray());
        varenta::TDACQuery q(nullptr);
        q.SetDatabase(db.get());
        q.SetTransaction(&tr);
        q.SetSQLText("update ALLTYPES set C_ARRAY = :V where ID = 1");
        q.Prepare(); // an id set before the describe would be sent as a blob id
        q.ParamByName("V").SetAsQuad(id);
        q.ExecQuery();
        tr.Commit();
        return p;
    }();
    return path;
}

// The dialect-1 database of the program, made on first use.
inline const std::string& DataSetDialect1DatabasePath() {
    static const std::string path =
        FirebirdSandbox::Get().CreateDatabase("datasets-d1.fdb", 1, "UTF8", 8192, kDataSetDialect1Ddl);
    return path;
}

// Every row of Sql as the server gives it, each column AsString (a null as "<null>"), read through a bare
// statement on a read-committed transaction of its own.
inline std::vector<std::vector<std::string>> ServerRows(varenta::TDACDatabase& Db, const std::string& Sql) {
    varenta::TDACTransaction tr(nullptr);
    tr.AddDatabase(&Db);
    tr.TRParams().Add("read");
    tr.TRParams().Add("read_committed");
    tr.StartTransaction();
    std::vector<std::vector<std::string>> rows;
    {
        varenta::TDACQuery q(nullptr);
        q.SetDatabase(&Db);
        q.SetTransaction(&tr);
        q.SetSQLText(Sql);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            std::vector<std::string> row;
            for (plat::Integer i = 0; i < q.FieldCount(); ++i)
                row.push_back(q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString());
            rows.push_back(std::move(row));
        }
        q.Close();
    }
    tr.Commit();
    return rows;
}

// The first column of the first row of Sql ("<none>" when there is no row).
inline std::string ServerText(varenta::TDACDatabase& Db, const std::string& Sql) {
    auto rows = ServerRows(Db, Sql);
    return rows.empty() ? std::string("<none>") : rows[0][0];
}

// Field's text in every record from the first to the end ("<null>" for a null), the dataset left at its end.
inline std::vector<std::string> ColumnTexts(plat::TDataSet& DataSet, const std::string& Field) {
    std::vector<std::string> texts;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
        plat::TField* f = DataSet.FieldByName(Field);
        texts.push_back(f->IsNull() ? std::string("<null>") : f->AsString());
    }
    return texts;
}

// A test over the program's databases: Form1, which owns the datasets NewDataSet makes, the connections Connect
// opens and the transactions NewTransaction makes (not started). Destroyed in order: Form1 and what it owns
// first, then the transactions, then the connections.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        DataSetDatabasePath();
        Form1 = std::make_unique<plat::TComponent>(nullptr);
        Form1->SetName("Form1");
    }

    void TearDown() override {
        Form1.reset();
        Transactions.clear();
        Databases.clear();
    }

    // A new connection to the dialect-3 database in Charset ("UTF8", "UNICODE_FSS", "NONE", "WIN1252"), named
    // DB1, DB2, ... in order; Dialect 1 opens the dialect-1 database instead.
    varenta::TDACDatabase& Connect(const std::string& Charset = "UTF8", int Dialect = 3) {
        const std::string& path = Dialect == 3 ? DataSetDatabasePath() : DataSetDialect1DatabasePath();
        Databases.push_back(
            ConnectDataSetDatabase(path, Charset, Dialect, "DB" + std::to_string(Databases.size() + 1)));
        return *Databases.back();
    }

    // A transaction (TR1, TR2, ...) whose default database is Db, not started.
    varenta::TDACTransaction& NewTransaction(varenta::TDACDatabase& Db) {
        varenta::TDACTransaction& tr = NewTransaction();
        tr.SetDefaultDatabase(&Db);
        return tr;
    }
    // A transaction without a database.
    varenta::TDACTransaction& NewTransaction() {
        Transactions.push_back(std::make_unique<varenta::TDACTransaction>(nullptr));
        varenta::TDACTransaction& tr = *Transactions.back();
        tr.SetName("TR" + std::to_string(Transactions.size()));
        return tr;
    }

    // A dataset (DS1 unless named) owned by Form1 over Db and Tr, with the select text, closed.
    varenta::TDACDataSet& NewDataSet(varenta::TDACDatabase& Db, varenta::TDACTransaction& Tr, const std::string& Select,
                                     const std::string& Name = "DS1") {
        auto* ds = new varenta::TDACDataSet(Form1.get());
        ds->SetName(Name);
        ds->SetDatabase(&Db);
        ds->SetTransaction(&Tr);
        ds->SelectSQL().SetText(Select);
        return *ds;
    }

    // A persistent field of class T named Name on DataSet, owned by Form1 as a form's fields are.
    template <class T>
    T* NewField(plat::TDataSet& DataSet, const std::string& Name, plat::TFieldKind Kind = plat::fkData) {
        auto* f = new T(Form1.get());
        f->SetFieldName(Name);
        f->SetFieldKind(Kind);
        f->SetDataSet(&DataSet);
        return f;
    }

    std::vector<std::unique_ptr<varenta::TDACDatabase>> Databases;
    std::vector<std::unique_ptr<varenta::TDACTransaction>> Transactions;
    std::unique_ptr<plat::TComponent> Form1;
};

} // namespace vtest
