// What steps 10-16 of the live reader make of the Firebird 3 catalogue fixture: constraints, roles, grants and
// the dependencies between the objects read.
#include <gtest/gtest.h>

#include <set>

#include "engine/model/CtrData.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/PrcData.h"
#include "engine/model/RolData.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "tests/live/LiveFixture.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/census.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "platform/text.h"

using namespace varenta;
using plat::Integer;

namespace {

class KeysRead : public vtest::Fb3CatalogueTest {
protected:
    const TCtrData* Constraint(const std::string& Name) const {
        for (Integer i = 0; i < Objs().Ctr.Count(); ++i)
            if (auto* c = dynamic_cast<const TCtrData*>(Objs().Ctr.Objects(i)); c && c->ObjName == Name) return c;
        return nullptr;
    }
};

std::set<std::string> Keys(const plat::TStringList& List) {
    std::set<std::string> keys;
    for (Integer i = 0; i < List.Count(); ++i) keys.insert(List[i]);
    return keys;
}

// The entries of a UseOf or UseIn list as "key:type", as a set: dependency rows come in storage order.
std::set<std::string> Entries(const TDependList& List) {
    std::set<std::string> entries;
    for (Integer i = 0; i < List.Count(); ++i) {
        const auto* entry = dynamic_cast<const TDependObj*>(List.Objects(i));
        entries.insert(List.Strings(i) + ":" + std::to_string(entry->ObjType));
    }
    return entries;
}

const TDependObj* EntryFor(const TDependList& List, const TDbObj* Obj) {
    for (Integer i = 0; i < List.Count(); ++i)
        if (const auto* entry = dynamic_cast<const TDependObj*>(List.Objects(i)); entry && entry->DependObj == Obj)
            return entry;
    return nullptr;
}

TEST_F(KeysRead, ConstraintsByNameRuleAndIndexClause) {
    struct Case {
        const char* objName;
        plat::Byte kind;
        const char* constraintName;
        const char* generatedName;
        const char* indexClause;
        const char* key;
    };
    const Case cases[] = {
        {"PK_CUSTOMER", ckPrimaryKey, "PK_CUSTOMER", "", "",
         "ALTER TABLE CUSTOMER ADD CONSTRAINT PK_CUSTOMER PRIMARY KEY (ID)"},
        {"PK_CODES", ckPrimaryKey, "PK_CODES", "", "USING DESC INDEX PK_CODES_DESC", nullptr},
        {"UQ_CODES", ckUnique, "UQ_CODES", "", "USING DESC INDEX UQ_CODES", nullptr},
        {"UQ_CODES2", ckUnique, "UQ_CODES2", "", "USING INDEX IX_CODES_K2", nullptr},
        {"FK_ORD_CUST", ckForeignKey, "FK_ORD_CUST", "", "", nullptr},
        {"FK_ORD_CODE", ckForeignKey, "FK_ORD_CODE", "", "", nullptr},
        {"CHK_QTY", ckCheck, "CHK_QTY", "", "", "ALTER TABLE ORDERS ADD CONSTRAINT CHK_QTY CHECK(QTY >= 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objName);
        const TCtrData* ctr = Constraint(c.objName);
        ASSERT_NE(ctr, nullptr);
        EXPECT_EQ(ctr->Kind, c.kind);
        EXPECT_EQ(ctr->ConstraintName, c.constraintName);
        EXPECT_EQ(ctr->GeneratedName, c.generatedName);
        EXPECT_EQ(ctr->IndexClause, c.indexClause);
        Integer i = -1;
        EXPECT_TRUE(Objs().Ctr.Find(ctr->GetDefinitionDialect1(), i));
        if (c.key) {
            EXPECT_EQ(Objs().Ctr[i], c.key);
        }
    }
    EXPECT_EQ(Constraint("CHK_QTY")->CheckText, "(QTY >= 0)");
    EXPECT_EQ(Constraint("UQ_CODES2")->KeyFields.Text(), "K2\r\nCODE\r\n");

    // Server-made names: INTEG_n in GeneratedName and ObjName, none as ConstraintName, no clause for the
    // server's RDB$ index; the unnamed keys pair with unnamed keys of a script.
    Integer serverNamed = 0;
    for (Integer i = 0; i < Objs().Ctr.Count(); ++i) {
        const auto* ctr = dynamic_cast<const TCtrData*>(Objs().Ctr.Objects(i));
        EXPECT_EQ(Objs().FindTable(ctr->TableName) != nullptr, true) << ctr->TableName;
        if (ctr->ObjName.rfind("INTEG_", 0) != 0) continue;
        ++serverNamed;
        EXPECT_EQ(ctr->ConstraintName, "");
        EXPECT_EQ(ctr->GeneratedName, ctr->ObjName);
        EXPECT_EQ(ctr->IndexClause, "");
    }
    EXPECT_EQ(serverNamed, 6);
    EXPECT_TRUE(Keys(Objs().Ctr).count("ALTER TABLE IDENT ADD PRIMARY KEY (ID)"));
    EXPECT_TRUE(Keys(Objs().Ctr).count("ALTER TABLE NOPK ADD UNIQUE (B)"));
    EXPECT_EQ(Objs().Ctr.Count(), 13);
    for (const plat::TStringList* byKind : {&Objs().Prk, &Objs().Frk, &Objs().Unq, &Objs().Chk})
        EXPECT_EQ(byKind->Count(), 0);
}

TEST_F(KeysRead, ForeignKeyActionsAndFields) {
    const TCtrData* cust = Constraint("FK_ORD_CUST");
    ASSERT_NE(cust, nullptr);
    EXPECT_EQ(cust->OnDelete, faCascade);
    EXPECT_EQ(cust->OnUpdate, faSetNull);
    EXPECT_EQ(cust->TableName, "ORDERS");
    EXPECT_EQ(cust->RefTableName, "CUSTOMER");
    EXPECT_EQ(cust->KeyFields.Text(), "CUST_ID\r\n");
    EXPECT_EQ(cust->RefFields.Text(), "ID\r\n");
    const TCtrData* code = Constraint("FK_ORD_CODE");
    EXPECT_EQ(code->OnDelete, faNone);
    EXPECT_EQ(code->OnUpdate, faNone);
    for (Integer i = 0; i < Objs().Ctr.Count(); ++i) {
        const auto* ctr = dynamic_cast<const TCtrData*>(Objs().Ctr.Objects(i));
        if (ctr->Kind == ckForeignKey && ctr->KeyFields.Text() == "QTY\r\n") {
            EXPECT_EQ(ctr->OnDelete, faSetDefault);
            EXPECT_EQ(ctr->RefTableName, "CODES");
        }
    }
}

TEST_F(KeysRead, RolesAndGrants) {
    EXPECT_EQ(Objs().Rol.Text(), "R_READER\r\nR_WRITER\r\n");
    EXPECT_EQ(Objs().Rol.ObjectAs<TRolData>(0)->OwnerName, "SYSDBA");
    // Column privileges keep their columns; USAGE and privileges on functions are not read; nothing on the
    // catalogue's own relations.
    const std::set<std::string> expected = {
        "GRANT DELETE, INSERT ON ORDERS TO USER2 WITH GRANT OPTION",
        "GRANT DELETE, INSERT, SELECT, UPDATE, REFERENCES ON CODES TO R_WRITER",
        "GRANT EXECUTE ON PROCEDURE P_GET TO PROCEDURE P_CALLER",
        "GRANT EXECUTE ON PROCEDURE P_GET TO USER1",
        "GRANT R_READER TO USER1",
        "GRANT R_WRITER TO USER2 WITH ADMIN OPTION",
        "GRANT REFERENCES (ID) ON CUSTOMER TO USER3",
        "GRANT SELECT ON CODES TO PUBLIC",
        "GRANT SELECT ON CUSTOMER TO PROCEDURE P_GET",
        "GRANT SELECT ON CUSTOMER TO TRIGGER TR_CUST_AU",
        "GRANT SELECT ON CUSTOMER TO USER1",
        "GRANT SELECT ON CUSTOMER TO VIEW V_CUST",
        "GRANT SELECT ON V_CUST TO R_READER",
        "GRANT UPDATE (CITY, NAME) ON CUSTOMER TO USER1",
        "GRANT UPDATE ON ORDERS TO TRIGGER TR_CUST_AU",
    };
    EXPECT_EQ(Keys(Objs().Gnt), expected);
    Integer i = -1;
    ASSERT_TRUE(Objs().Gnt.Find("GRANT R_WRITER TO USER2 WITH ADMIN OPTION", i));
    const auto* membership = Objs().Gnt.ObjectAs<TGntData>(i);
    EXPECT_EQ(membership->GrantOption, 1);
    EXPECT_EQ(membership->Privileges, 0);
    ASSERT_TRUE(Objs().Gnt.Find("GRANT UPDATE (CITY, NAME) ON CUSTOMER TO USER1", i));
    EXPECT_EQ(Objs().Gnt.ObjectAs<TGntData>(i)->Privileges, gpUpdate);
}

TEST_F(KeysRead, KeysDependOnTheirTablesAndForeignKeysOnTheirKeys) {
    const TTblData* customer = Objs().FindTable("CUSTOMER");
    const TCtrData* pk = Constraint("PK_CUSTOMER");
    EXPECT_NE(EntryFor(pk->UseOf, customer), nullptr);
    EXPECT_NE(EntryFor(pk->UseOf, customer->FindField("ID")), nullptr);
    // Pass 1: a foreign key uses the key of the fields it references (a unique key here).
    const TCtrData* code = Constraint("FK_ORD_CODE");
    EXPECT_NE(EntryFor(code->UseOf, Constraint("UQ_CODES")), nullptr);
    EXPECT_EQ(EntryFor(code->UseOf, Constraint("PK_CODES")), nullptr);
    EXPECT_NE(EntryFor(Constraint("FK_ORD_CUST")->UseOf, pk), nullptr);
    // The server's action triggers of a foreign key stand for the constraint, on the referenced field.
    const TFldData* id = customer->FindField("ID");
    const TDependObj* fromTrigger = nullptr;
    for (Integer i = 0; i < id->UseIn.Count(); ++i)
        if (const auto* e = dynamic_cast<const TDependObj*>(id->UseIn.Objects(i)); e->ObjType == 114) fromTrigger = e;
    ASSERT_NE(fromTrigger, nullptr);
    EXPECT_EQ(fromTrigger->DependObj, Constraint("FK_ORD_CUST"));
    EXPECT_EQ(fromTrigger->ObjName, "FK_ORD_CUST");
    const TDependObj* onField = EntryFor(Constraint("FK_ORD_CUST")->UseOf, id);
    ASSERT_NE(onField, nullptr);
}

TEST_F(KeysRead, DependencyRowsAndPasses) {
    const TTblData* customer = Objs().FindTable("CUSTOMER");
    // A computed column: marked entries through the table, keyed by table and field.
    const TFldData* fullName = customer->FindField("FULLNAME");
    ASSERT_GT(fullName->UseOf.Count(), 0);
    for (Integer i = 0; i < fullName->UseOf.Count(); ++i)
        EXPECT_TRUE(dynamic_cast<const TDependObj*>(fullName->UseOf.Objects(i))->Marked);
    Integer i = -1;
    const TFldData* name = customer->FindField("NAME");
    i = name->UseIn.IndexOf("CUSTOMER > FULLNAME");
    ASSERT_GE(i, 0);
    const auto* computed = dynamic_cast<const TDependObj*>(name->UseIn.Objects(i));
    EXPECT_TRUE(computed->Marked);
    EXPECT_EQ(computed->FieldTable, customer);
    EXPECT_EQ(computed->DependObj, fullName);
    EXPECT_EQ(computed->ObjType, sdField);
    // A computed column on a stored function finds no function: no entry for it, only for its column.
    EXPECT_EQ(Entries(Objs().FindTableField("T_FN", "A2")->UseOf), (std::set<std::string>{"T_FN:0"}));
    // Expression index and views from the rows.
    const TIdxData* upper = Objs().FindIndex("IX_CUST_UPPER");
    EXPECT_EQ(Entries(upper->UseOf).count("CUSTOMER:0"), 1u);
    EXPECT_EQ(Entries(Objs().FindView("V_V")->UseOf).count("V_CUST2:1"), 1u);
    // Pass 2: a plain index uses its fields.
    const TIdxData* city = Objs().FindIndex("IX_CUST_CITY");
    EXPECT_EQ(Entries(city->UseOf), (std::set<std::string>{"CUSTOMER:102"}));
    EXPECT_EQ(city->UseOf.Count(), 2);
    EXPECT_NE(EntryFor(customer->FindField("CITY")->UseIn, city), nullptr);
    // Pass 3: domains used by table fields, and by the views over those fields.
    const TDmnData* dName = Objs().FindDomain("D_NAME");
    EXPECT_NE(EntryFor(customer->UseOf, Objs().FindDomain("D_ID")), nullptr);
    EXPECT_NE(EntryFor(dName->UseIn, customer), nullptr);
    EXPECT_NE(EntryFor(Objs().FindView("V_CUST")->UseOf, dName), nullptr);
    // A procedure whose parameter a domain types uses the domain (a global field, type 9).
    const TPrcData* get = Objs().FindProcedure("P_GET");
    EXPECT_NE(EntryFor(get->UseOf, Objs().FindDomain("D_ID")), nullptr);
    EXPECT_NE(EntryFor(Objs().FindDomain("D_ID")->UseIn, get), nullptr);
    EXPECT_FALSE(read->Logged("2 ObjUnknown 9"));
    // Types without a list are logged.
    EXPECT_TRUE(read->Logged("2 ObjUnknown 17"));
    EXPECT_TRUE(read->Logged("Domain Dependencies..."));
}

TEST(KeysLog, ShowFullLogNamesEveryConstraintRoleAndGrant) {
    VTEST_REQUIRE_FIREBIRD();
    auto reader = std::make_unique<TIBDBExtract>(nullptr);
    reader->ShowFullLog = true;
    auto read = vtest::ReadLive(vtest::Fb3CatalogueDb(), {}, false, std::move(reader));
    ASSERT_TRUE(read->result);
    const TObjs& objs = read->Objs();
    for (Integer i = 0; i < objs.Ctr.Count(); ++i) {
        const auto* ctr = dynamic_cast<const TCtrData*>(objs.Ctr.Objects(i));
        const bool key = ctr->Kind == ckPrimaryKey || ctr->Kind == ckForeignKey;
        EXPECT_TRUE(read->Logged((key ? "---" : "") + ctr->GetDefinition())) << objs.Ctr[i];
    }
    EXPECT_TRUE(read->Logged("--- R_READER"));
    for (Integer i = 0; i < objs.Gnt.Count(); ++i) EXPECT_TRUE(read->Logged(objs.Gnt[i])) << objs.Gnt[i];
}

// The census with the database path reduced to its file name and each run of UseOf lines sorted: dependency
// rows come in storage order.
std::string StableCensus(const TObjs& Objs) {
    std::string text = vtest::Census(Objs);
    const std::string path = Objs.DatabaseName;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size()))
        text.replace(at, path.size(), name);
    std::istringstream in(text);
    std::string out, line;
    std::vector<std::string> run;
    auto flush = [&] {
        std::sort(run.begin(), run.end());
        for (const std::string& l : run) out += l + "\n";
        run.clear();
    };
    while (std::getline(in, line)) {
        if (line.find_first_not_of(' ') != std::string::npos &&
            line.compare(line.find_first_not_of(' '), 6, "UseOf ") == 0) {
            run.push_back(line);
            continue;
        }
        flush();
        out += line + "\n";
    }
    flush();
    return out;
}

TEST_F(KeysRead, CensusOfTheFixture) {
    // A computed field's entries name the used object with the used field, the other side the computed field:
    // they mirror by design not by field name.
    std::vector<std::string> broken = vtest::CheckStructure(Objs());
    std::erase_if(broken, [](const std::string& Line) {
        for (const char* computed : {"FULLNAME: ", "TOTAL: ", "TAXED: ", "A2: ", "A3: "})
            if (Line.rfind(computed, 0) == 0 && Line.find("has no UseIn entry") != std::string::npos) return true;
        return false;
    });
    EXPECT_EQ(broken, std::vector<std::string>{});
    EXPECT_EQ(vtest::CompareGolden(std::string(VARENTA_LIVE_TESTS_DIR) + "/golden/fb3_catalogue.census",
                                   StableCensus(Objs())),
              "");
}

// Comparing the live fixture with an empty structure, either way, touches nothing the catalogue owns: no
// statement creates, drops, grants or revokes on a system relation, the identity sequence, the admin role, or
// a stored or packaged function or procedure.
bool CatalogueName(const std::string& Name) {
    const std::string upper = plat::UpperCase(Name);
    for (const char* prefix : {"RDB$", "MON$", "SEC$"})
        if (upper.rfind(prefix, 0) == 0) return true;
    return upper == "FN_TWICE" || upper == "PF" || upper == "PP";
}

// Some word of Text is a catalogue name.
bool NamesCatalogue(const std::string& Text) {
    std::string word;
    for (const char c : Text + ' ') {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            word += c;
            continue;
        }
        if (CatalogueName(word)) return true;
        word.clear();
    }
    return false;
}

TEST(KeysCompare, NoStatementOnCatalogueObjects) {
    VTEST_REQUIRE_FIREBIRD();
    for (const bool liveIsTarget : {true, false}) {
        SCOPED_TRACE(liveIsTarget ? "live target" : "live master");
        auto read = vtest::ReadLive(vtest::Fb3CatalogueDb(), {}, liveIsTarget);
        ASSERT_TRUE(read->result);
        TDBStructure empty(nullptr);
        TVarenta& tool = *read->tool;
        if (liveIsTarget)
            tool.SetDBStructureMaster(&empty);
        else
            tool.SetDBStructureTarget(&empty);
        tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
        tool.IBServerOptions().SQLDialect = 3;
        static_cast<TObjs*>(empty.Obj())->SqlDialect = 3;
        tool.CompareDatabases();
        TCustomSQLExec& list = *tool.SQLExec();
        std::string all;
        for (Integer i = 0; i < list.StatementsCount(); ++i) {
            const std::string text = list.Statements(i)->Text();
            all += text + "\n";
            const TStatement& st = *list.Statements(i);
            for (const std::string& name : {st.ObjName, st.TblName}) EXPECT_FALSE(CatalogueName(name)) << text;
            const std::string head = plat::UpperCase(plat::TrimLeft(text)).substr(0, 6);
            if (head == "GRANT " || head == "REVOKE") {
                EXPECT_FALSE(NamesCatalogue(text)) << text;
            }
        }
        EXPECT_NE(all.find(liveIsTarget ? "DROP TABLE CUSTOMER" : "CREATE TABLE CUSTOMER"), std::string::npos) << all;
        EXPECT_NE(all.find(liveIsTarget ? "REVOKE R_WRITER FROM USER2" : "GRANT SELECT ON CODES TO PUBLIC"),
                  std::string::npos)
            << all;
        if (liveIsTarget)
            tool.SetDBStructureMaster(nullptr);
        else
            tool.SetDBStructureTarget(nullptr);
    }
}

// An index named in a PLAN is used by the procedure and the view: neither may outlive it in a comparison.
TEST(KeysPlan, AnIndexInAPlanIsADependency) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string db = vtest::FirebirdSandbox::Get().CreateDatabase("plan.fdb", 3, "UTF8", 8192, R"(
CREATE TABLE TA (ID INTEGER NOT NULL, V INTEGER);
CREATE INDEX IX_A ON TA (V);
CREATE VIEW V_PLAN AS SELECT ID FROM TA WHERE V > 0 PLAN (TA INDEX (IX_A));
SET TERM ^ ;
CREATE PROCEDURE P_PLAN RETURNS (N INTEGER) AS
BEGIN
  SELECT COUNT(*) FROM TA WHERE V > 0 PLAN (TA INDEX (IX_A)) INTO :N;
  SUSPEND;
END^
SET TERM ; ^
)");
    auto read = vtest::ReadLive(db);
    ASSERT_TRUE(read->result) << read->errors.front();
    const TObjs& objs = read->Objs();
    const TIdxData* index = objs.FindIndex("IX_A");
    ASSERT_NE(index, nullptr);
    for (const TDbObj* user : {static_cast<const TDbObj*>(objs.FindProcedure("P_PLAN")),
                               static_cast<const TDbObj*>(objs.FindView("V_PLAN"))}) {
        ASSERT_NE(user, nullptr);
        const TDependObj* entry = EntryFor(user->UseOf, index);
        ASSERT_NE(entry, nullptr) << user->ObjName;
        EXPECT_EQ(entry->ObjType, sdIndex);
        EXPECT_NE(EntryFor(index->UseIn, user), nullptr) << user->ObjName;
    }
    EXPECT_FALSE(read->Logged("2 ObjUnknown 10"));

    // A second read without Clear adds no constraint or grant twice; what is refused stays until Clear.
    const Integer ctr = objs.Ctr.Count(), rol = objs.Rol.Count(), gnt = objs.Gnt.Count();
    ASSERT_TRUE(read->Run());
    EXPECT_EQ(objs.Ctr.Count(), ctr);
    EXPECT_EQ(objs.Rol.Count(), rol);
    EXPECT_EQ(objs.Gnt.Count(), gnt);
    EXPECT_EQ(vtest::CheckStructure(objs), std::vector<std::string>{});
}

} // namespace
