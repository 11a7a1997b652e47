// Table constraints: their texts and keys, "Drop constraints..." and "Create constraints...", and the keys the run
// drops on the way of a column type change, which must come back.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "tests/engine/KeyRig.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {
namespace {

using namespace varenta;

// The four constraint kinds. A KeyRig compares only the kinds in the set it is given.
const TCmpObjSetType AllKeys{coPrimaryKey, coForeignKey, coUnique, coCheck};

// ---------------------------------------------------------------------------------------------------------
// Texts and keys

TEST(CtrText, DefinitionsByKind) {
    KeyRig rig(AllKeys);
    struct Case {
        const char* What;
        TCtrData* Ctr;
        const char* Text;
    };
    // Built before the table of cases because their actions and index clauses must be set before
    // their texts are read.
    TCtrData* fkCascade = AddKey(rig.M(), ckForeignKey, "C", {"P_ID"}, "FK_C", "P", {"ID"});
    fkCascade->OnDelete = faCascade;
    // An empty referenced-field list and an empty name: the text has no CONSTRAINT clause and no
    // field list after "REFERENCES P".
    TCtrData* fkAll = AddKey(rig.M(), ckForeignKey, "C", {"A", "B"}, "", "P", {});
    fkAll->OnUpdate = faSetNull;
    fkAll->OnDelete = faSetDefault;
    fkAll->IndexClause = "USING INDEX FK_IX";
    // A name of the INTEG_ form gives a text without a CONSTRAINT clause, as a name the server
    // chose, and the index clause comes last.
    TCtrData* pkIndex = AddKey(rig.M(), ckPrimaryKey, "T", {"ID"}, "INTEG_7");
    pkIndex->IndexClause = "USING DESC INDEX IX";
    // Covers the actions in the order ON UPDATE then ON DELETE, dialect-3 quoting of lower-case,
    // reserved and spaced names (B stays bare), and an empty key list giving "()" for a table the
    // structure lacks.
    const Case cases[] = {
        {"named primary key", AddKey(rig.M(), ckPrimaryKey, "T", {"ID"}, "PK_T"),
         "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID)"},
        {"server-named key with index clause", pkIndex, "ALTER TABLE T ADD PRIMARY KEY (ID) USING DESC INDEX IX"},
        {"unique of two fields", AddKey(rig.M(), ckUnique, "T", {"A", "B"}, "UQ_T"),
         "ALTER TABLE T ADD CONSTRAINT UQ_T UNIQUE (A,B)"},
        {"foreign key, delete cascades", fkCascade,
         "ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (P_ID) REFERENCES P(ID) ON DELETE CASCADE"},
        {"foreign key without field list, both actions, index clause", fkAll,
         "ALTER TABLE C ADD FOREIGN KEY (A,B) REFERENCES P ON UPDATE SET NULL ON DELETE SET DEFAULT USING INDEX "
         "FK_IX"},
        {"check", AddCheck(rig.M(), "T", " (A > 0)", "CK_T"), "ALTER TABLE T ADD CONSTRAINT CK_T CHECK (A > 0)"},
        {"names quoted for dialect 3", AddKey(rig.M(), ckUnique, "order", {"user", "B"}, "uq t"),
         "ALTER TABLE \"order\" ADD CONSTRAINT \"uq t\" UNIQUE (\"user\",B)"},
        {"no key fields, a table the structure lacks", AddKey(rig.M(), ckPrimaryKey, "NOWHERE", {}, "PK_N"),
         "ALTER TABLE NOWHERE ADD CONSTRAINT PK_N PRIMARY KEY ()"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.Ctr, nullptr) << c.What;
        EXPECT_EQ(c.Ctr->GetDefinition(), c.Text) << c.What;
    }
}

TEST(CtrText, ForeignKeyActionsDependOnTheTargetsOds) {
    struct Case {
        plat::Integer Ods;
        bool Actions;
    };
    // ODS 8 drops both action clauses. ODS 0 (not known) keeps them, as do 9 and 12.
    for (const Case& c : {Case{0, true}, Case{8, false}, Case{9, true}, Case{12, true}}) {
        KeyRig rig(AllKeys);
        // The target's ODS decides, not the master's.
        rig.T().ODSMajorVersion = c.Ods;
        TCtrData* fk = AddKey(rig.M(), ckForeignKey, "C", {"P_ID"}, "FK_C", "P", {"ID"});
        fk->OnDelete = faCascade;
        fk->OnUpdate = faCascade;
        const std::string base = "ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (P_ID) REFERENCES P(ID)";
        EXPECT_EQ(fk->GetDefinition(), c.Actions ? base + " ON UPDATE CASCADE ON DELETE CASCADE" : base)
            << "ODS " << c.Ods;
    }
}

// The key is fixed when the object is added: a reader that adds a foreign key before the target's ODS is known
// keeps the action clause in its key, though the text later leaves it out.
TEST(CtrText, TheKeyIsTheTextWhenTheObjectWasAdded) {
    KeyRig rig(AllKeys);
    auto made = std::make_unique<TCtrData>(&rig.T());
    made->ObjName = made->ConstraintName = "FK_C";
    made->TableName = "C";
    made->KeyFields.Add("P_ID");
    made->RefTableName = "P";
    made->RefFields.Add("ID");
    made->OnDelete = faCascade;
    // The constraint is added while the ODS is still unset, so the text it is stored under
    // includes ON DELETE CASCADE.
    TCtrData* fk = build::AddByText(rig.T().Ctr, std::move(made));
    rig.T().ODSMajorVersion = 8;
    // Lowering the ODS afterwards leaves the stored key unchanged, but the definition now omits
    // the clause. Key and text then differ.
    EXPECT_EQ(rig.T().Ctr.Strings(0),
              "ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (P_ID) REFERENCES P(ID) ON DELETE CASCADE");
    EXPECT_EQ(fk->GetDefinition(), "ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (P_ID) REFERENCES P(ID)");
}

TEST(CtrText, KeysAreDialectOneTextsAndTheToolsDialectComesBack) {
    KeyRig rig(AllKeys);
    TCtrData* uq = AddKey(rig.M(), ckUnique, "order", {"user"}, "uq t");
    ASSERT_EQ(rig.M().Ctr.Count(), 1);
    // The stored key is the dialect-1 text, with no quotes even around names that dialect 3 would
    // quote.
    EXPECT_EQ(rig.M().Ctr.Strings(0), "ALTER TABLE order ADD CONSTRAINT uq t UNIQUE (user)");
    EXPECT_EQ(rig.tool.IBServerOptions().SQLDialect, 3);
    // After the key was made, the tool is back at dialect 3 and the definition quotes the names
    // again.
    EXPECT_EQ(uq->GetDefinition(), "ALTER TABLE \"order\" ADD CONSTRAINT \"uq t\" UNIQUE (\"user\")");

    // A text that fails part way leaves the tool's dialect as it was.
    struct Throwing : TCtrData {
        using TCtrData::TCtrData;
        std::string GetDefinition() const override { throw std::runtime_error("no text"); }
    };
    Throwing bad(&rig.M());
    // GetDefinitionDialect1 reaches the overridden GetDefinition and lets its exception out.
    EXPECT_THROW(bad.GetDefinitionDialect1(), std::runtime_error);
    EXPECT_EQ(rig.tool.IBServerOptions().SQLDialect, 3);
}

TEST(CtrText, KeysDifferingOnlyInLetterCasePairUp) {
    KeyRig rig(AllKeys);
    AddKey(rig.M(), ckPrimaryKey, "T", {"ID"}, "PK_T");
    // Only letter case differs between the two sides.
    AddKey(rig.T(), ckPrimaryKey, "t", {"id"}, "pk_t");
    rig.tool.CompareDatabases();
    // The two keys pair up, so nothing is written.
    EXPECT_EQ(rig.Script(), Texts{});
}

// ---------------------------------------------------------------------------------------------------------
// Drop constraints...

TEST(CtrPhases, ChangedConstraintsAreDroppedAndCreated) {
    struct Case {
        const char* What;
        Texts MasterFields;
        const char* MasterName;
        Texts Script;
    };
    const Case cases[] = {
        {"renamed",
         {"A"},
         "UQ_NEW",
         {"/* Drop Constraints... */", Connect, "ALTER TABLE T DROP CONSTRAINT UQ_OLD", "", "",
          "/* Create Unique... */", "ALTER TABLE T ADD CONSTRAINT UQ_NEW UNIQUE (A)"}},
        {"field list changed",
         {"A", "B"},
         "UQ_OLD",
         {"/* Drop Constraints... */", Connect, "ALTER TABLE T DROP CONSTRAINT UQ_OLD", "", "",
          "/* Create Unique... */", "ALTER TABLE T ADD CONSTRAINT UQ_OLD UNIQUE (A,B)"}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so no state carries over between cases.
        KeyRig rig(AllKeys);
        AddKey(rig.M(), ckUnique, "T", c.MasterFields, c.MasterName);
        AddKey(rig.T(), ckUnique, "T", {"A"}, "UQ_OLD");
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.Script(), c.Script) << c.What;
    }
}

TEST(CtrPhases, AbsentForeignKeysGoFromTheLastToTheFirstEachWithAConnect) {
    KeyRig rig(AllKeys);
    AddKey(rig.T(), ckForeignKey, "C", {"A"}, "FK_A", "P", {"ID"});
    AddKey(rig.T(), ckForeignKey, "C", {"B"}, "FK_B", "P", {"ID"});
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(),
              (Texts{"ALTER TABLE C DROP CONSTRAINT FK_B", Connect, "ALTER TABLE C DROP CONSTRAINT FK_A", Connect}));
}

// A primary key the server named: the foreign keys on its table go first, each with its comment and a CONNECT,
// and come back in "Create constraints..." when the master has them.
TEST(CtrPhases, AServerNamedPrimaryKeyGoesAfterTheForeignKeysOnItsTable) {
    KeyRig rig(AllKeys);
    AddKey(rig.M(), ckPrimaryKey, "T", {"ID", "X"}, "PK_T");
    // INTEG_7 is a name the server chose. Its drop comment therefore shows the text without a
    // CONSTRAINT clause.
    AddKey(rig.T(), ckPrimaryKey, "T", {"ID"}, "INTEG_7");
    // Both foreign keys are the same on each side, so they are dropped only because they sit on T.
    for (TObjs* side : {&rig.M(), &rig.T()}) {
        AddKey(*side, ckForeignKey, "C", {"T_ID"}, "FK_C", "T", {"ID"});
        AddKey(*side, ckForeignKey, "D", {"T_ID"}, "FK_D", "T", {"ID"});
    }
    rig.tool.CompareDatabases();
    // The foreign keys go in reverse order (D before C), each with its comment and drop, before
    // the key and its Connect. They come back in forward order after the new primary key.
    EXPECT_EQ(rig.Script(),
              (Texts{"/* Drop Constraints... */", "/* Drop: ALTER TABLE T ADD PRIMARY KEY (ID)*/",
                     "/* Drop: ALTER TABLE D ADD CONSTRAINT FK_D FOREIGN KEY (T_ID) REFERENCES T(ID)*/",
                     "ALTER TABLE D DROP CONSTRAINT FK_D", Connect,
                     "/* Drop: ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (T_ID) REFERENCES T(ID)*/",
                     "ALTER TABLE C DROP CONSTRAINT FK_C", Connect, "ALTER TABLE T DROP CONSTRAINT INTEG_7", Connect,
                     "", "", "/* Create Primary Key... */", "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID,X)",
                     "/* Create Foreign Key... */", Connect,
                     "ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (T_ID) REFERENCES T(ID)",
                     "ALTER TABLE D ADD CONSTRAINT FK_D FOREIGN KEY (T_ID) REFERENCES T(ID)"}));
}

// Without any name, older servers take the system-table delete, which the script commits before the next
// CONNECT; Firebird 3 refuses it, so the key is dropped by the name the server gave it, looked up.
TEST(CtrPhases, APrimaryKeyWithoutAnyName) {
    const std::string comment = "/* Drop: ALTER TABLE T ADD PRIMARY KEY (ID)*/";
    {
        KeyRig rig(AllKeys);
        // No name at all on the target's primary key.
        AddKey(rig.T(), ckPrimaryKey, "T", {"ID"});
        rig.tool.CompareDatabases();
        // Before Firebird 3 the key is removed by deleting its row from RDB$RELATION_CONSTRAINTS,
        // and no warning is raised.
        EXPECT_EQ(rig.Script(), (Texts{"/* Drop Constraints... */", comment,
                                       "Delete from Rdb$Relation_Constraints\r\nwhere Rdb$Relation_Name='T'\r\n"
                                       "and Rdb$Constraint_Type='PRIMARY KEY'",
                                       Connect, "", ""}));
        EXPECT_EQ(rig.Warned(), Warnings{});
        plat::TStringList lines;
        rig.List().GetScript(lines, false);
        std::string text;
        // The lines are joined so that positions can be compared across statements.
        for (plat::Integer i = 0; i < lines.Count(); ++i) text += lines.Strings(i) + "\n";
        const std::size_t del = text.find("and Rdb$Constraint_Type='PRIMARY KEY'");
        // Searched from the delete onward: a COMMIT WORK must come after the delete and before the
        // next CONNECT.
        const std::size_t commit = text.find("COMMIT WORK;", del);
        ASSERT_NE(del, std::string::npos);
        ASSERT_NE(commit, std::string::npos) << text;
        EXPECT_LT(commit, text.find("CONNECT", del)) << text;
    }
    {
        KeyRig rig(AllKeys, st_FireBird_3x);
        TCtrData* pk = AddKey(rig.T(), ckPrimaryKey, "T", {"ID"});
        rig.tool.CompareDatabases();
        // Looks the server's name up and drops by it, doubling any double quote inside the trimmed
        // name and wrapping it in double quotes.
        const std::string lookup = "EXECUTE BLOCK AS\r\nDECLARE N CHAR(31);\r\nBEGIN\r\n"
                                   "  FOR SELECT C.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS C\r\n"
                                   "      WHERE C.RDB$RELATION_NAME = 'T' AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'\r\n"
                                   "      INTO :N DO\r\n"
                                   "    EXECUTE STATEMENT 'ALTER TABLE T DROP CONSTRAINT \"' || "
                                   "REPLACE(TRIM(N), '\"', '\"\"') || '\"';\r\nEND";
        // The lookup is enclosed by two COMMIT WORK entries and then followed by a Connect.
        EXPECT_EQ(rig.Script(), (Texts{"/* Drop Constraints... */", comment, "COMMIT WORK;", lookup, "COMMIT WORK;",
                                       Connect, "", ""}));
        for (plat::Integer i = 0; i < rig.List().StatementsCount(); ++i) {
            const TStatement* st = rig.List().Statements(i);
            if (ComparisonRig::Text(st) != lookup) continue;
            // The statement is typed as a procedure, so it is written between SET TERM, and it
            // counts as the primary key's drop.
            EXPECT_EQ(st->Typ, stProcedure) << "written between SET TERM";
            EXPECT_EQ(st->ObjType, dboPKey);
            EXPECT_EQ(st->Operation, odbDrop);
        }
        EXPECT_EQ(rig.Warned(), Warnings{});
        // The constraint object is marked dropped even though no DROP CONSTRAINT names it.
        EXPECT_TRUE(pk->ObjDropped());
    }
}

// Any drop of a constraint that has no name at all writes its comment and a warning, never an empty statement,
// and the run goes on.
TEST(CtrPhases, UnnamedConstraintsAreNotDroppedButWarnedAbout) {
    KeyRig rig(AllKeys);
    // The foreign key and the first check have no name.
    AddKey(rig.T(), ckForeignKey, "C", {"A"}, "", "P", {"ID"});
    AddCheck(rig.T(), "C", " (A > 0)");
    // The master's check differs in its condition and has a name, so it is created.
    AddCheck(rig.M(), "C", " (A > 1)", "CK_C");
    rig.tool.CompareDatabases();
    const std::string fkDef = "ALTER TABLE C ADD FOREIGN KEY (A) REFERENCES P(ID)";
    const std::string ckDef = "ALTER TABLE C ADD CHECK (A > 0)";
    // The absent unnamed foreign key yields its comment and a Connect with no drop, before the
    // heading. The changed unnamed check yields its comment inside the drop phase.
    EXPECT_EQ(rig.Script(),
              (Texts{"/* Drop: " + fkDef + "*/", Connect, "/* Drop Constraints... */", "/* Drop: " + ckDef + "*/",
                     Connect, "", "", "/* Create Check... */", "ALTER TABLE C ADD CONSTRAINT CK_C CHECK (A > 1)", ""}));
    // Each warning pairs the message with the comment that stands in the script instead of the
    // drop.
    EXPECT_EQ(rig.Warned(), (Warnings{{"Unnamed constraint not dropped: " + fkDef, "/* Drop: " + fkDef + "*/"},
                                      {"Unnamed constraint not dropped: " + ckDef, "/* Drop: " + ckDef + "*/"}}));
}

TEST(CtrPhases, TwoUnnamedChecksOnOneTableAreBothKept) {
    KeyRig rig(AllKeys);
    for (TObjs* side : {&rig.M(), &rig.T()}) {
        // INTEG_ names make these checks server-named, so each is stored under a text without a
        // name. The two conditions differ and both checks are kept.
        ASSERT_NE(AddCheck(*side, "T", " (A > 0)", "INTEG_1"), nullptr);
        ASSERT_NE(AddCheck(*side, "T", " (B > 0)", "INTEG_2"), nullptr);
    }
    AddCheck(rig.M(), "T", " (C > 0)", "INTEG_3");
    // Three checks on the master, none merged into another.
    EXPECT_EQ(rig.M().Ctr.Count(), 3);
    rig.tool.CompareDatabases();
    // Only the master's extra check is created, in its unnamed form.
    EXPECT_EQ(rig.Script(), (Texts{"/* Create Check... */", "ALTER TABLE T ADD CHECK (C > 0)", ""}));
}

// A unique key goes with the foreign keys that reference it, as a primary key does; they come back after it.
TEST(CtrPhases, AChangedUniqueKeyDropsTheForeignKeysOnItFirst) {
    // Once with a name the key keeps, once with a name of the INTEG_ form.
    for (const char* name : {"UQ_P", "INTEG_4"}) {
        KeyRig rig(AllKeys);
        AddKey(rig.M(), ckUnique, "P", {"CODE", "X"}, "UQ_P2");
        TCtrData* uq = AddKey(rig.T(), ckUnique, "P", {"CODE"}, name);
        TCtrData* fk = AddKey(rig.T(), ckForeignKey, "C", {"P_CODE"}, "FK_C", "P", {"CODE"});
        AddKey(rig.M(), ckForeignKey, "C", {"P_CODE"}, "FK_C", "P", {"CODE"});
        // The foreign key's use of the unique key is recorded on the target side.
        AddDependencyOnce(fk, uq);
        rig.tool.CompareDatabases();
        const std::string drop = std::string("ALTER TABLE P DROP CONSTRAINT ") + name;
        Texts expected = {"/* Drop Constraints... */"};
        // The expected entries depend on whether the key holds a constraint name, and the test
        // asks the object itself. Without one, a drop comment is added and a Connect follows the
        // key's drop.
        if (uq->ConstraintName.empty()) expected.push_back("/* Drop: ALTER TABLE P ADD UNIQUE (CODE)*/");
        for (const std::string& s : {Connect, std::string("ALTER TABLE C DROP CONSTRAINT FK_C"), drop})
            expected.push_back(s);
        if (uq->ConstraintName.empty()) expected.push_back(Connect);
        for (const std::string& s :
             {std::string(""), std::string(""), std::string("/* Create Unique... */"),
              std::string("ALTER TABLE P ADD CONSTRAINT UQ_P2 UNIQUE (CODE,X)"),
              std::string("/* Create Foreign Key... */"), Connect,
              std::string("ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (P_CODE) REFERENCES P(CODE)")})
            expected.push_back(s);
        // For UQ_P: heading, Connect, the foreign key's drop, the key's drop, separators, the new
        // unique key, then the foreign key again.
        EXPECT_EQ(rig.Script(), expected) << name;
    }
}

// A script source records no dependency of a foreign key on the key it references: the run finds them from the
// constraints themselves (referenced table and fields, in any order; no fields: the primary key), drops them
// before the key and creates them after it, and leaves the foreign keys on other keys alone.
TEST(CtrPhases, TheForeignKeysOnAChangedKeyAreFoundWithoutDependencies) {
    KeyRig rig(AllKeys, st_FireBird_3x);
    // No dependencies are recorded on either side, so every link must come from the constraints'
    // own tables and fields.
    for (TObjs* side : {&rig.M(), &rig.T()}) {
        const bool master = side == &rig.M();
        // The master renames the primary key of P and the unique key of K. UQ_P and PK_Q are the
        // same on both sides.
        AddKey(*side, ckPrimaryKey, "P", {"ID"}, master ? "PK_P1" : "PK_P");
        AddKey(*side, ckUnique, "P", {"CODE"}, "UQ_P");
        AddKey(*side, ckUnique, "K", {"A", "B"}, master ? "UQ_K1" : "UQ_K");
        AddKey(*side, ckPrimaryKey, "Q", {"ID"}, "PK_Q");
        AddKey(*side, ckForeignKey, "C", {"P_ID"}, "FK_C", "P", {"ID"});
        AddKey(*side, ckForeignKey, "P", {"PARENT"}, "FK_SELF", "P", {"ID"});
        AddKey(*side, ckForeignKey, "C", {"P_ID2"}, "FK_NOFIELDS", "P", {});
        // The referenced fields B,A are UQ_K's fields A,B in another order.
        AddKey(*side, ckForeignKey, "KC", {"KB", "KA"}, "FK_K", "K", {"B", "A"});
        AddKey(*side, ckForeignKey, "C", {"P_CODE"}, "FK_CODE", "P", {"CODE"});
        AddKey(*side, ckForeignKey, "D", {"ID"}, "FK_Q", "Q", {"ID"});
        // K(A) is only part of UQ_K's fields, so FK_KA does not reference it.
        AddKey(*side, ckForeignKey, "KC", {"KA"}, "FK_KA", "K", {"A"});
    }
    rig.tool.CompareDatabases();
    const Texts script = rig.Script();
    auto at = [&](const std::string& Text) {
        for (std::size_t i = 0; i < script.size(); ++i)
            if (script[i].rfind(Text, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const struct {
        const char* Table;
        const char* Name;
        const char* KeyTable;
        const char* OldKey;
        const char* NewKey;
    } referencing[] = {{"C", "FK_C", "P", "PK_P", "PK_P1"},
                       {"P", "FK_SELF", "P", "PK_P", "PK_P1"},
                       {"C", "FK_NOFIELDS", "P", "PK_P", "PK_P1"},
                       {"KC", "FK_K", "K", "UQ_K", "UQ_K1"}};
    for (const auto& fk : referencing) {
        const std::string table = fk.Table;
        const std::string keyTable = fk.KeyTable;
        const int fkDrop = at("ALTER TABLE " + table + " DROP CONSTRAINT " + fk.Name);
        const int keyDrop = at("ALTER TABLE " + keyTable + " DROP CONSTRAINT " + fk.OldKey);
        // The trailing space keeps a name from matching a longer one, for example "PK_P " against
        // "PK_P1".
        const int keyAdd = at("ALTER TABLE " + keyTable + " ADD CONSTRAINT " + fk.NewKey + " ");
        const int fkAdd = at("ALTER TABLE " + table + " ADD CONSTRAINT " + fk.Name + " ");
        EXPECT_GE(fkDrop, 0) << fk.Name;
        // For each referencing key: its drop, then the old key's drop, then the new key's add,
        // then its own add.
        EXPECT_LT(fkDrop, keyDrop) << fk.Name;
        EXPECT_LT(keyDrop, keyAdd) << fk.Name;
        EXPECT_LT(keyAdd, fkAdd) << fk.Name;
    }
    // Foreign keys on unchanged keys, and the unchanged keys themselves, appear in no entry.
    for (const char* kept : {"FK_CODE", "FK_Q", "FK_KA", "UQ_P", "PK_Q"})
        for (const std::string& s : script) EXPECT_EQ(s.find(kept), std::string::npos) << s;
    EXPECT_EQ(rig.Warned(), Warnings{});
}

// A primary key referenced by several foreign keys: each foreign key is dropped once and created once.
TEST(CtrPhases, SeveralForeignKeysOnOneKeyAreEachDroppedAndCreatedOnce) {
    KeyRig rig(AllKeys);
    AddKey(rig.M(), ckPrimaryKey, "P", {"ID", "X"}, "PK_P");
    TCtrData* pk = AddKey(rig.T(), ckPrimaryKey, "P", {"ID"}, "PK_P");
    for (const char* fkName : {"FK_1", "FK_2", "FK_3"}) {
        AddKey(rig.M(), ckForeignKey, "C", {fkName}, fkName, "P", {"ID"});
        // Each target foreign key records its use of the primary key that is about to change.
        AddDependencyOnce(AddKey(rig.T(), ckForeignKey, "C", {fkName}, fkName, "P", {"ID"}), pk);
    }
    rig.tool.CompareDatabases();
    const Texts script = rig.Script();
    for (const char* fkName : {"FK_1", "FK_2", "FK_3"}) {
        int drops = 0;
        int creates = 0;
        for (const std::string& s : script) {
            // Exact drops counted, and creates counted by prefix, so each foreign key must occur
            // once in each phase.
            drops += s == std::string("ALTER TABLE C DROP CONSTRAINT ") + fkName;
            creates += s.rfind(std::string("ALTER TABLE C ADD CONSTRAINT ") + fkName, 0) == 0;
        }
        EXPECT_EQ(drops, 1) << fkName;
        EXPECT_EQ(creates, 1) << fkName;
    }
}

TEST(CtrPhases, OnlyTheSelectedKindsAreDroppedAndCreated) {
    // Only foreign keys are selected. The primary key, unique and check differences set up below
    // are ignored.
    KeyRig rig({coForeignKey});
    AddKey(rig.M(), ckPrimaryKey, "P", {"ID", "X"}, "PK_M");
    AddKey(rig.T(), ckPrimaryKey, "P", {"ID"}, "PK_T");
    AddKey(rig.M(), ckUnique, "P", {"A"}, "UQ_M");
    AddCheck(rig.T(), "P", " (A > 0)", "CK_T");
    AddKey(rig.M(), ckForeignKey, "C", {"B"}, "FK_M", "P", {"ID"});
    AddKey(rig.T(), ckForeignKey, "C", {"A"}, "FK_T", "P", {"ID"});
    rig.tool.CompareDatabases();
    // The old foreign key is dropped with a Connect and no heading, and the new one is created
    // after its heading and a Connect.
    EXPECT_EQ(rig.Script(), (Texts{"ALTER TABLE C DROP CONSTRAINT FK_T", Connect, "/* Create Foreign Key... */",
                                   Connect, "ALTER TABLE C ADD CONSTRAINT FK_M FOREIGN KEY (B) REFERENCES P(ID)"}));
}

// ---------------------------------------------------------------------------------------------------------
// Create constraints...

TEST(CtrPhases, CreateConstraintsWritesTheKindsInTheirOrder) {
    KeyRig rig(AllKeys);
    // Added as check, foreign key, unique, primary key: the reverse of the order expected in the
    // script.
    AddCheck(rig.M(), "T", " (A > 0)", "CK_T");
    AddKey(rig.M(), ckForeignKey, "C", {"T_ID"}, "FK_C", "T", {"ID"});
    AddKey(rig.M(), ckUnique, "T", {"A"}, "UQ_T");
    AddKey(rig.M(), ckPrimaryKey, "T", {"ID"}, "PK_T");
    rig.tool.CompareDatabases();
    // Written as primary key, unique, foreign key (after a Connect), then check, each kind with
    // its heading.
    EXPECT_EQ(rig.Script(), (Texts{"/* Create Primary Key... */", "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID)",
                                   "/* Create Unique... */", "ALTER TABLE T ADD CONSTRAINT UQ_T UNIQUE (A)",
                                   "/* Create Foreign Key... */", Connect,
                                   "ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (T_ID) REFERENCES T(ID)",
                                   "/* Create Check... */", "ALTER TABLE T ADD CONSTRAINT CK_T CHECK (A > 0)", ""}));
    // The statement ten from the end must be of the primary-key object type.
    EXPECT_EQ(rig.List().Statements(rig.List().StatementsCount() - 10)->ObjType, dboPKey);
}

// ---------------------------------------------------------------------------------------------------------
// Keys and indices dropped on the way of a column type change come back.

// Target T(ID INTEGER primary key, with an inactive described index on ID), U(T_ID INTEGER) referencing it;
// the master makes both columns BIGINT.
struct TypeChangeRig : KeyRig {
    // All object kinds, at Firebird 3. The master differs only in ID and T_ID being BIGINT (size
    // 8) instead of INTEGER (size 4).
    TypeChangeRig() : KeyRig(TCmpObjSetType::All(), st_FireBird_3x) {
        for (TObjs* side : {&M(), &T()}) {
            const int type = side == &M() ? build::kBigInt : build::kInteger;
            const int size = side == &M() ? 8 : 4;
            TTblData* t = build::Table(*side, "T");
            TFldData* id = build::NotNull(build::Column(t, "ID", type, size));
            build::Integer(t, "A");
            TTblData* u = build::Table(*side, "U");
            TFldData* tid = build::Column(u, "T_ID", type, size);
            TCtrData* pk = AddKey(*side, ckPrimaryKey, "T", {"ID"}, "PK_T");
            TCtrData* fk = AddKey(*side, ckForeignKey, "U", {"T_ID"}, "FK_U", "T", {"ID"});
            TIdxData* idx = AddIndex(*side, "IX_T", "T", {"ID", "A"});
            // The index is inactive and described, so both settings must come back along with it.
            idx->Active = false;
            idx->SetDescription("by id");
            AddDependencyOnce(pk, t);
            AddDependencyOnce(pk, id);
            AddDependencyOnce(fk, u);
            AddDependencyOnce(fk, tid);
            // The foreign key depends on the primary key, which depends on the column whose type
            // changes. The index also depends on that column.
            AddDependencyOnce(fk, pk);
            AddDependency(idx, id);
        }
    }
};

TEST(CtrPhases, KeysAndIndicesDroppedForATypeChangeComeBackInOrder) {
    TypeChangeRig rig;
    rig.tool.CompareDatabases();
    const Texts script = rig.Script();
    auto at = [&](const std::string& text) {
        // Exact match. A missing entry records a failure and returns -1.
        for (std::size_t i = 0; i < script.size(); ++i)
            if (script[i] == text) return static_cast<int>(i);
        ADD_FAILURE() << "missing: " << text;
        return -1;
    };
    const int dropIndex = at("DROP INDEX IX_T");
    const int dropFk = at("ALTER TABLE U DROP CONSTRAINT FK_U");
    const int dropPk = at("ALTER TABLE T DROP CONSTRAINT PK_T");
    const int alter = at("ALTER TABLE T ALTER COLUMN ID TYPE BIGINT");
    const int createIndex = at("CREATE INDEX IX_T ON T(ID,A)");
    const int inactive = at("ALTER INDEX IX_T INACTIVE");
    const int described = at("COMMENT ON INDEX IX_T IS 'by id'");
    const int createPk = at("ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID)");
    const int createFk = at("ALTER TABLE U ADD CONSTRAINT FK_U FOREIGN KEY (T_ID) REFERENCES T(ID)");
    // Index, foreign key and primary key all go before the column's type change, the foreign key
    // before the key it references.
    EXPECT_LT(dropIndex, alter);
    EXPECT_LT(dropFk, dropPk);
    EXPECT_LT(dropPk, alter);
    EXPECT_LT(alter, createIndex);
    // The index comes back right after the change, switched off at once and then described.
    EXPECT_EQ(inactive, createIndex + 1);
    EXPECT_EQ(described, createIndex + 2);
    // The primary key is re-created after the index and before the foreign key that references it.
    EXPECT_LT(createIndex, createPk);
    EXPECT_LT(createPk, createFk);
    int indexCreates = 0;
    // Exactly one CREATE INDEX, so the index is re-created by this path only.
    for (const std::string& s : script) indexCreates += s.rfind("CREATE INDEX", 0) == 0;
    EXPECT_EQ(indexCreates, 1) << "\"Alter indices...\" leaves the re-created index alone";
}

// A plain MySQL key: a text of its own, an index to the tool, and no phase drops or creates it.
TEST(CtrPhases, APlainKeyIsNeitherDroppedNorCreated) {
    KeyRig rig(AllKeys);
    auto addKey = [](TObjs& Objs, const std::string& Name, const std::string& Field) {
        // A plain key: Kind ckKey and a name in ObjName only.
        auto* key = new TCtrData(&Objs);
        key->Kind = ckKey;
        key->TableName = "T";
        key->ObjName = Name;
        key->KeyFields.Add(Field);
        // Stored under its dialect-1 text. Adding it must report success.
        EXPECT_TRUE(Objs.AddObj(Objs.Ctr, key->GetDefinitionDialect1(), key));
        return key;
    };
    TCtrData* named = addKey(rig.M(), "K", "A");
    TCtrData* unnamed = addKey(rig.T(), "", "A");
    // A second unnamed key that the master lacks. Even so, nothing is dropped.
    addKey(rig.T(), "", "B");
    EXPECT_EQ(named->GetDefinition(), "ALTER TABLE T ADD KEY K (A)");
    EXPECT_EQ(unnamed->GetDefinition(), "ALTER TABLE T ADD KEY (A)");
    EXPECT_EQ(unnamed->ConstraintName, "");
    // The tool sees the key as an index.
    EXPECT_EQ(named->DBObjectType(), dboIndex);
    rig.tool.CompareDatabases();
    // No statement and no warning for any plain key, present or absent.
    EXPECT_EQ(rig.Script(), Texts{});
    EXPECT_EQ(rig.Warned(), Warnings{});
}

} // namespace
} // namespace vtest
