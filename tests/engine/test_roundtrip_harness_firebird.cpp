// The round-trip harness itself: the fingerprint oracle, the dependency entries it gives in-memory models and
// the data check, each on real databases where a database decides.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/model/CtrData.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "tests/engine/roundtrip/ModelBuild.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/roundtrip/BuilderCheck.h"
#include "tests/support/roundtrip/Dependencies.h"
#include "tests/support/roundtrip/Fingerprint.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

using namespace varenta;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---------------------------------------------------------------------------------------------------------
// Normaliser and record identities on fixed text

TEST(FingerprintText, NormaliserMatchesTheDocumentedSedStep) {
    // Each case pairs the raw text a fingerprint query could print with what NormaliseFingerprint
    // must return for it.
    struct Case {
        const char* raw;
        const char* normalised;
    };
    // Worked example from the first case: "K    DB\r\nCS   UTF8\r\n" loses its carriage returns
    // and has each run of spaces cut to one space, giving "K DB\nCS UTF8\n". The later cases show
    // that blank and whitespace-only lines are dropped, that tabs count as spaces, that leading
    // and trailing blanks go, that a last line without a break gains one, and that empty input
    // stays empty.
    const Case cases[] = {
        {"K    DB\r\nCS   UTF8\r\n", "K DB\nCS UTF8\n"},
        // the blob id before a blob's text goes, the column name stays
        {"DSC                             1a:3\nthe  text \n", "DSC\nthe text\n"},
        {"SRC 0:1e0\n", "SRC\n"},
        // not a blob id: upper-case hex, text after it, lower-case column name
        {"NM 1A:3\nNM 1a:3 x\nnm 1a:3\n", "NM 1A:3\nNM 1a:3 x\nnm 1a:3\n"},
        {"\t  lead and trail \t\n\n   \n\r\nX\t\tY\n", "lead and trail\nX Y\n"},
        {"last line without break", "last line without break\n"},
        {"", ""},
    };
    // The raw text is streamed after a mismatch, so the failure message shows which input went
    // wrong.
    for (const Case& c : cases) EXPECT_EQ(NormaliseFingerprint(c.raw), c.normalised) << c.raw;
}

TEST(FingerprintText, RecordsAreSplitAndIdentifiedByKind) {
    // One record of each kind, preceded by a line before any "K " line. The expected identities
    // begin with "DB", so that stray line produces no record.
    const std::string text = "stray line before any record\n"
                             "K DB\nCS UTF8\nDSC <null>\n"
                             "K DOMAIN\nNM D_CODE\nTY 37\n"
                             "K RELATION\nNM T\nRK TABLE\n"
                             "K COLUMN\nTBL T\nPOS 1\nNM ID\nDSC\nNM not this one\n"
                             "K INDEX\nNM IX_T\nTBL T\n"
                             "K KEY\nTBL T\nCT PRIMARY KEY\nNM <generated>\nSEGS ID,NAME\n"
                             "K PARAM\nPRC P\nIO 0\nPNO 0\nNM X\n"
                             "K FUNCARG\nFN F\nANO 2\n"
                             "K GRANT\nUSR R\nPRV S\nOBJ T\n"
                             "K ROLE\nNM R_READ\n";
    // Each record carries an identity, used to match records across two fingerprints, and its full
    // text, used to compare matched records.
    const std::vector<FingerprintRecord> records = SplitFingerprint(text);
    std::vector<std::string> identities;
    for (const FingerprintRecord& r : records) identities.push_back(r.identity);
    // How the identities are built here: DB has no name; COLUMN joins TBL and the first NM as
    // "T.ID", so the later "NM not this one" is ignored; KEY joins TBL, CT and NM, then SEGS in
    // parentheses; PARAM uses PRC.NM; FUNCARG uses FN.ANO. A GRANT record has no name of its own,
    // so its identity is its whole text.
    EXPECT_THAT(identities, ElementsAre("DB", "DOMAIN D_CODE", "RELATION T", "COLUMN T.ID", "INDEX IX_T",
                                        "KEY T PRIMARY KEY <generated> (ID,NAME)", "PARAM P.X", "FUNCARG F.2",
                                        "K GRANT\nUSR R\nPRV S\nOBJ T\n", "ROLE R_READ"));
    // A record's text runs from its "K " line up to the next one and keeps every line, including
    // the second NM, which only the identity skips.
    EXPECT_EQ(records[3].text, "K COLUMN\nTBL T\nPOS 1\nNM ID\nDSC\nNM not this one\n");
    // A field printed without value counts as empty, not as missing.
    EXPECT_EQ(RecordIdentity("K RELATION\nNM\n"), "RELATION ");
}

TEST(FingerprintText, DiffListsChangedMissingAndExtraRecordsAndComparesSharedIdentitiesAsGroups) {
    // The master has column A.F with LN 20, two unnamed CHECK keys that share the identity "KEY A
    // CHECK <generated> (<null>)", and a relation found only on this side.
    const auto master = SplitFingerprint("K RELATION\nNM A\n"
                                         "K COLUMN\nTBL A\nNM F\nLN 20\n"
                                         "K KEY\nTBL A\nCT CHECK\nNM <generated>\nSEGS <null>\nCHK X > 0\n"
                                         "K KEY\nTBL A\nCT CHECK\nNM <generated>\nSEGS <null>\nCHK X < 9\n"
                                         "K RELATION\nNM ONLY_MASTER\n");
    // The target lists the two CHECK records in the opposite order, gives A.F a different LN and
    // has its own extra relation. Records that share an identity are compared as a group, so
    // swapping the CHECK records is not a difference; only LN and the two one-sided relations are.
    const auto sameKeysOtherOrder = SplitFingerprint("K RELATION\nNM A\n"
                                                     "K COLUMN\nTBL A\nNM F\nLN 40\n"
                                                     "K KEY\nTBL A\nCT CHECK\nNM <generated>\nSEGS <null>\nCHK X < 9\n"
                                                     "K KEY\nTBL A\nCT CHECK\nNM <generated>\nSEGS <null>\nCHK X > 0\n"
                                                     "K RELATION\nNM ONLY_TARGET\n");
    // The master fingerprint is the first argument, and the result's master and target fields
    // follow that order.
    const std::vector<FingerprintDifference> d = DiffFingerprints(master, sameKeysOtherOrder);
    std::vector<std::string> identities;
    for (const auto& x : d) identities.push_back(x.identity);
    // Expected order of the result: the changed record first, then the one missing from the
    // target, then the one only the target has.
    EXPECT_THAT(identities, ElementsAre("COLUMN A.F", "RELATION ONLY_MASTER", "RELATION ONLY_TARGET"));
    // A record that the target lacks has empty target text.
    EXPECT_EQ(d[1].target, "");
    // Likewise, a record found only in the target has empty master text.
    EXPECT_EQ(d[2].master, "");
    // The description of a changed record includes the target's text, which is where "LN 40"
    // appears.
    EXPECT_NE(DescribeDifferences(d).find("LN 40"), std::string::npos);
    // A fingerprint compared with itself yields no difference at all.
    EXPECT_THAT(DiffFingerprints(master, master), IsEmpty());
}

// ---------------------------------------------------------------------------------------------------------
// The oracle on real databases

class FingerprintOnServer : public ::testing::Test {
protected:
    // Every test of this fixture first passes through VTEST_REQUIRE_FIREBIRD, before any database
    // is made.
    void SetUp() override { VTEST_REQUIRE_FIREBIRD(); }

    // Creates a UTF8 database named after the first argument in the fixture's temporary folder,
    // runs the DDL on it and returns its path. Each name may be used once per test, since every
    // call makes a new file.
    std::string Make(const std::string& name, const std::string& ddl) {
        const std::string path = dir.path() + "/" + name + ".fdb";
        CreateDatabaseAt(path, "UTF8", ddl);
        return path;
    }

    // Fingerprints both databases on the server, splits the text into records and diffs them, with
    // a playing the master and b the target.
    std::vector<FingerprintDifference> Diff(const std::string& a, const std::string& b) {
        return DiffFingerprints(SplitFingerprint(Fingerprint(a)), SplitFingerprint(Fingerprint(b)));
    }

    // Reduces differences to their identities, so a test can compare them with an expected list
    // and print the full description only when that comparison fails.
    static std::vector<std::string> Identities(const std::vector<FingerprintDifference>& d) {
        std::vector<std::string> ids;
        for (const auto& x : d) ids.push_back(x.identity);
        return ids;
    }

    // Holds every database a test makes; the prefix names the folder, and the folder lives as long
    // as the fixture.
    TempDir dir{"varenta-fp-"};
};

// Every kind the query prints, created in one order and one way.
const char* const kSchemaOneWay = R"(
CREATE DOMAIN D_CODE AS VARCHAR(10) DEFAULT 'x' NOT NULL CHECK (VALUE <> '');
CREATE TABLE P (ID INTEGER NOT NULL, CODE D_CODE, PRIMARY KEY (ID));
CREATE TABLE C (ID INTEGER NOT NULL, PID INTEGER, TMP INTEGER, AMOUNT NUMERIC(15,2) DEFAULT 0 NOT NULL,
  NOTE VARCHAR(20) DEFAULT 'n', MEMO VARCHAR(20), CONSTRAINT PK_C PRIMARY KEY (ID),
  FOREIGN KEY (PID) REFERENCES P (ID) ON DELETE CASCADE, CHECK (AMOUNT >= 0), UNIQUE (NOTE));
ALTER TABLE C DROP TMP;
CREATE DESCENDING INDEX IX_C_NOTE ON C (NOTE, ID);
CREATE VIEW V_C (ID, CODE) AS SELECT C.ID, P.CODE FROM C JOIN P ON P.ID = C.PID;
CREATE GENERATOR G_C;
CREATE EXCEPTION E_BAD 'bad thing';
SET TERM ^;
CREATE PROCEDURE P_COUNT (X INTEGER) RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM C INTO :N; SUSPEND; END^
CREATE TRIGGER C_BI FOR C ACTIVE BEFORE INSERT POSITION 3 AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_C, 1); END^
SET TERM ;^
CREATE ROLE R_READ;
GRANT SELECT ON C TO R_READ;
GRANT R_READ TO U1;
GRANT EXECUTE ON PROCEDURE P_COUNT TO U2;
COMMENT ON TABLE C IS 'children';
COMMENT ON COLUMN C.NOTE IS 'a note';
)";

// The same schema reached in another order and by other statements: keys added later (other INTEG_ and RDB$
// names), no dropped column, NOT NULL and defaults set by ALTER, the keyword spelt differently, a procedure
// created empty and altered, a view dropped and created again, grants revoked and given again.
const char* const kSchemaOtherWay = R"(
CREATE ROLE R_READ;
CREATE EXCEPTION E_BAD 'bad thing';
CREATE GENERATOR G_C;
CREATE DOMAIN D_CODE AS VARCHAR(10) default 'x' NOT NULL check (VALUE <> '');
CREATE TABLE C (ID INTEGER NOT NULL, PID INTEGER, AMOUNT NUMERIC(15,2), NOTE VARCHAR(20), MEMO VARCHAR(20));
CREATE TABLE P (ID INTEGER NOT NULL, CODE D_CODE);
COMMIT;
ALTER TABLE C ALTER COLUMN AMOUNT SET NOT NULL;
ALTER TABLE C ALTER COLUMN AMOUNT SET default 0;
ALTER TABLE C ALTER COLUMN NOTE SET DEFAULT 'n';
ALTER TABLE C ADD UNIQUE (NOTE);
ALTER TABLE C ADD CHECK (AMOUNT >= 0);
ALTER TABLE P ADD PRIMARY KEY (ID);
ALTER TABLE C ADD CONSTRAINT PK_C PRIMARY KEY (ID);
ALTER TABLE C ADD FOREIGN KEY (PID) REFERENCES P (ID) ON DELETE CASCADE;
CREATE DESCENDING INDEX IX_C_NOTE ON C (NOTE, ID);
CREATE VIEW V_C (ID, CODE) AS SELECT C.ID, C.NOTE FROM C;
DROP VIEW V_C;
CREATE VIEW V_C (ID, CODE) AS SELECT C.ID, P.CODE FROM C JOIN P ON P.ID = C.PID;
SET TERM ^;
CREATE PROCEDURE P_COUNT (X INTEGER) RETURNS (N INTEGER) AS BEGIN EXIT; END^
ALTER PROCEDURE P_COUNT (X INTEGER) RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM C INTO :N; SUSPEND; END^
CREATE TRIGGER C_BI FOR C ACTIVE BEFORE INSERT POSITION 3 AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G_C, 1); END^
SET TERM ;^
COMMENT ON COLUMN C.NOTE IS 'a note';
COMMENT ON TABLE C IS 'children';
GRANT EXECUTE ON PROCEDURE P_COUNT TO U2;
GRANT R_READ TO U1;
GRANT SELECT ON C TO R_READ;
REVOKE SELECT ON C FROM R_READ;
REVOKE R_READ FROM U1;
GRANT SELECT ON C TO R_READ;
GRANT R_READ TO U1;
)";

// Both schemas hold the same objects built by different statements in a different order, so
// nothing the fingerprint prints may depend on the order of creation or on names the server
// generates.
TEST_F(FingerprintOnServer, OneSchemaReachedInDifferentOrdersAndWaysFingerprintsEqual) {
    const std::string a = Make("a", kSchemaOneWay);
    const std::string b = Make("b", kSchemaOtherWay);
    // Only a's text is searched for the kinds; that b has them too follows from the diff being
    // empty.
    const std::string fa = Fingerprint(a);
    // The fingerprint is not trivially empty: every kind it prints is there.
    for (const char* kind : {"K DB", "K DOMAIN", "K RELATION", "K COLUMN", "K INDEX", "K KEY", "K PROCEDURE", "K PARAM",
                             "K TRIGGER", "K EXCEPTION", "K GENERATOR", "K ROLE", "K GRANT"})
        EXPECT_NE(fa.find(std::string(kind) + "\n"), std::string::npos) << kind << "\n" << fa;
    const auto d = Diff(a, b);
    // On failure, DescribeDifferences prints each differing record from both sides.
    EXPECT_THAT(d, IsEmpty()) << DescribeDifferences(d);
}

// Each change, made after the common schema, shows as a difference of exactly the records it touches.
TEST_F(FingerprintOnServer, ChangesShowAsDifferencesOfTheirRecords) {
    // The name also serves as the file name of the changed copy; change is isql text; records are
    // the identities the diff must report, in order.
    struct Case {
        const char* name;
        const char* change;
        std::vector<std::string> records;
    };
    // Every change touches exactly one record. Comments show in the RELATION or COLUMN record of
    // their object. The revoked grant is identified by its whole text, as every GRANT record is,
    // so that text must match the fingerprint's output exactly.
    const std::vector<Case> cases = {
        {"changed_comment", "COMMENT ON TABLE C IS 'kids';", {"RELATION C"}},
        {"removed_comment", "COMMENT ON COLUMN C.NOTE IS NULL;", {"COLUMN C.NOTE"}},
        {"inactive_index", "ALTER INDEX IX_C_NOTE INACTIVE;", {"INDEX IX_C_NOTE"}},
        {"changed_segments",
         "DROP INDEX IX_C_NOTE; CREATE DESCENDING INDEX IX_C_NOTE ON C (ID, NOTE);",
         {"INDEX IX_C_NOTE"}},
        {"longer_column", "ALTER TABLE C ALTER COLUMN MEMO TYPE VARCHAR(30);", {"COLUMN C.MEMO"}},
        {"dropped_default", "ALTER TABLE C ALTER COLUMN NOTE DROP DEFAULT;", {"COLUMN C.NOTE"}},
        {"procedure_body",
         "SET TERM ^; ALTER PROCEDURE P_COUNT (X INTEGER) RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END^ "
         "SET TERM ;^",
         {"PROCEDURE P_COUNT"}},
        {"revoked_grant",
         "REVOKE EXECUTE ON PROCEDURE P_COUNT FROM U2;",
         {"K GRANT\nUSR U2\nUT 8\nPRV X\nOPT 0\nOBJ P_COUNT\nOT 5\nFLD <null>\n"}},
    };
    // One reference database is made once and copied for each case, so every change is measured
    // against the same schema and the changes do not pile up.
    const std::string reference = Make("reference", kSchemaOneWay);
    for (const Case& c : cases) {
        const std::string changed = dir.path() + "/" + c.name + ".fdb";
        // copy_file with default options reports an error when the destination already exists, so
        // every case needs its own name.
        std::filesystem::copy_file(reference, changed);
        // A COMMIT follows the change so that the DDL is committed before the copy is
        // fingerprinted.
        const ProcessResult r = FirebirdSandbox::Get().RunIsql(changed, std::string(c.change) + "\nCOMMIT;\n");
        // The exit code is asserted first, because a script that failed would show as a missing
        // difference instead of as the isql error printed here.
        ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.out << r.err;
        // The reference is the master side, so a record that was changed shows its new text as the
        // target.
        const auto d = Diff(reference, changed);
        EXPECT_EQ(Identities(d), c.records) << c.name << "\n" << DescribeDifferences(d);
    }
}

// ---------------------------------------------------------------------------------------------------------
// RecordDependencies

const char* const kDependencySchema = R"(
CREATE DOMAIN D_NAME AS VARCHAR(20);
CREATE TABLE M (ID INTEGER NOT NULL, NAME D_NAME, CONSTRAINT PK_M PRIMARY KEY (ID));
CREATE TABLE T (ID INTEGER NOT NULL, MID INTEGER, LABEL D_NAME, TWICE COMPUTED BY (ID * 2),
  CONSTRAINT PK_T PRIMARY KEY (ID), CONSTRAINT FK_T_M FOREIGN KEY (MID) REFERENCES M (ID) ON DELETE CASCADE,
  CONSTRAINT UQ_T UNIQUE (LABEL), CONSTRAINT CK_T CHECK (ID > 0));
CREATE INDEX IX_T ON T (MID, LABEL);
CREATE VIEW V_M AS SELECT ID, NAME FROM M;
CREATE GENERATOR G_T;
SET TERM ^;
CREATE TRIGGER T_BI FOR T ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.ID = GEN_ID(G_T, 1); END^
CREATE PROCEDURE P_NAMES RETURNS (N VARCHAR(20)) AS BEGIN FOR SELECT NAME FROM V_M INTO :N DO SUSPEND; END^
SET TERM ;^
)";

// Creates an object bound to the model and files it in the given list under key, the string that
// Describe shows as the entry's first word. It returns the raw pointer so the caller can fill the
// object after it has been listed.
template <class T> T* AddTo(plat::TStringList& list, TObjs& model, const std::string& key) {
    auto obj = std::make_unique<T>(&model);
    T* raw = obj.get();
    list.AddObject(key, obj.release());
    return raw;
}

// Position is the zero-based index of the new field. FieldCount already counts it after AddField,
// so for example the third field of a table gets position 2.
TFldData* Field(TTblData* table, const std::string& name, plat::Byte type) {
    TFldData* f = table->AddField(name);
    f->FieldType = type;
    f->Position = table->FieldCount() - 1;
    return f;
}

// Both ObjName and ConstraintName take the given name, and the key fields are added in the order
// given. The list key is the constraint's ALTER TABLE statement, as the calls below pass it.
TCtrData* Key(TObjs& model, const std::string& key, const std::string& name, plat::Byte kind, const std::string& table,
              std::vector<std::string> fields) {
    auto* c = AddTo<TCtrData>(model.Ctr, model, key);
    c->ObjName = name;
    c->ConstraintName = name;
    c->Kind = kind;
    c->TableName = table;
    for (const std::string& f : fields) c->KeyFields.Add(f);
    return c;
}

// The model of kDependencySchema as far as the dependency entries look at it.
void BuildDependencyModel(TObjs& m) {
    // The domain's type and length go in its FieldData, matching VARCHAR(20) in kDependencySchema.
    auto* dmn = AddTo<TDmnData>(m.Dmn, m, "D_NAME");
    dmn->ObjName = "D_NAME";
    dmn->FieldData->FieldType = ftcVarChar;
    dmn->FieldData->Length = 20;

    // Table M: a non-null ID, and NAME typed as a domain through ftcDomain together with
    // DomainName, as in the DDL.
    auto* master = AddTo<TTblData>(m.Tbl, m, "M");
    master->ObjName = "M";
    Field(master, "ID", ftcInteger)->Nullable = false;
    TFldData* name = Field(master, "NAME", ftcDomain);
    name->DomainName = "D_NAME";

    // Table T mirrors its DDL. TWICE carries its COMPUTED BY text, so the computed-column row from
    // the server can be tied to it.
    auto* t = AddTo<TTblData>(m.Tbl, m, "T");
    t->ObjName = "T";
    Field(t, "ID", ftcInteger)->Nullable = false;
    Field(t, "MID", ftcInteger);
    Field(t, "LABEL", ftcDomain)->DomainName = "D_NAME";
    Field(t, "TWICE", ftcBigInt)->ComputedSource = "(ID * 2)";

    // Constraints are listed under their ALTER TABLE statements; the fields of each name the
    // columns it covers, as the later entries show.
    Key(m, "ALTER TABLE M ADD CONSTRAINT PK_M PRIMARY KEY (ID)", "PK_M", ckPrimaryKey, "M", {"ID"});
    Key(m, "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID)", "PK_T", ckPrimaryKey, "T", {"ID"});
    // The foreign key also needs its referenced table and fields and its delete action, so it can
    // be linked to PK_M and to M.ID.
    TCtrData* fk = Key(m, "ALTER TABLE T ADD CONSTRAINT FK_T_M FOREIGN KEY (MID) REFERENCES M (ID) ON DELETE CASCADE",
                       "FK_T_M", ckForeignKey, "T", {"MID"});
    fk->RefTableName = "M";
    fk->RefFields.Add("ID");
    fk->OnDelete = faCascade;
    Key(m, "ALTER TABLE T ADD CONSTRAINT UQ_T UNIQUE (LABEL)", "UQ_T", ckUnique, "T", {"LABEL"});
    // A check constraint has no key fields, only its condition in parentheses.
    Key(m, "ALTER TABLE T ADD CONSTRAINT CK_T CHECK (ID > 0)", "CK_T", ckCheck, "T", {})->CheckText = "(ID > 0)";

    // The index segments follow the DDL's order, MID then LABEL; the expected index entries list
    // them in that same order.
    auto* ix = AddTo<TIdxData>(m.Idx, m, "IX_T");
    ix->ObjName = "IX_T";
    ix->TableName = "T";
    ix->AddSegment("MID");
    ix->AddSegment("LABEL");

    // The view's NAME column is typed ftcDomain without a DomainName; its link to D_NAME is
    // expected to come from the server's rows.
    auto* v = AddTo<TViwData>(m.Viw, m, "V_M");
    v->ObjName = "V_M";
    v->SelectText = "SELECT ID, NAME FROM M";
    v->AddColumn("ID")->FieldType = ftcInteger;
    v->AddColumn("NAME")->FieldType = ftcDomain;

    // The generator, trigger and procedure carry only their names and, for the trigger, its table;
    // their links to other objects come from the server's dependency rows alone.
    AddTo<TGnrData>(m.Gnr, m, "G_T")->ObjName = "G_T";
    auto* trg = AddTo<TTrgData>(m.Trg, m, "T_BI");
    trg->ObjName = "T_BI";
    trg->RelationName = "T";
    auto* prc = AddTo<TPrcData>(m.Prc, m, "P_NAMES");
    prc->ObjName = "P_NAMES";
}

// An entry as "key type name[.field] -> object", with a star when marked and the table or view of a computed
// column after a slash.
std::string Describe(const plat::TStringList& list, plat::Integer i) {
    // A slot that holds no TDependObj gives a placeholder, so an unexpected entry shows up in the
    // failure message rather than being dereferenced.
    auto* e = list.ObjectAs<TDependObj>(i);
    if (!e) return "<not an entry>";
    // The entry starts with its list string, its ObjType as a number and the name of the object it
    // refers to.
    std::string text = list.Strings(i) + " " + std::to_string(e->ObjType) + " " + e->ObjName;
    if (!e->FieldName.empty()) text += "." + e->FieldName;
    text += " -> ";
    // A field target is shown as table.field, because a field's own name alone would be ambiguous
    // across tables; any other target shows its name, or "nil" when it is absent.
    if (auto* f = dynamic_cast<TFldData*>(e->DependObj))
        text += f->TblName + "." + f->ObjName;
    else
        text += e->DependObj ? e->DependObj->ObjName : "nil";
    // The table of a computed column and the owner of a field each add a "/name" part after the
    // target.
    if (e->FieldTable) text += " /" + e->FieldTable->ObjName;
    if (e->FieldOwner) text += " /" + e->FieldOwner->ObjName;
    // A star marks an entry; "(done)" appears only once the entry is no longer pending, so every
    // expected string below without it stands for a pending entry.
    if (e->Marked) text += " *";
    if (!e->Pending) text += " (done)";
    return text;
}

// Keeps the list order, so the ElementsAre expectations below check the order in which the entries
// were recorded.
std::vector<std::string> Entries(const plat::TStringList& list) {
    std::vector<std::string> all;
    for (plat::Integer i = 0; i < list.Count(); ++i) all.push_back(Describe(list, i));
    return all;
}

// A linear search by ObjName that returns nullptr when nothing matches. Callers that dereference
// the result directly rely on the name being one that BuildDependencyModel adds.
TCtrData* Constraint(const TObjs& m, const std::string& name) {
    for (plat::Integer i = 0; i < m.Ctr.Count(); ++i)
        if (m.Ctr.ObjectAs<TCtrData>(i)->ObjName == name) return m.Ctr.ObjectAs<TCtrData>(i);
    return nullptr;
}

class DependenciesOnServer : public ::testing::Test {
protected:
    // The model is built before RecordDependencies runs, since the rows read from the new database
    // are linked to objects the model already holds.
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        db = dir.path() + "/deps.fdb";
        CreateDatabaseAt(db, "UTF8", kDependencySchema);
        BuildDependencyModel(model);
        RecordDependencies(model, db);
    }

    TempDir dir{"varenta-deps-"};
    std::string db;
    TObjs model;
};

TEST_F(DependenciesOnServer, RowsComeSortedWithTheirExtraColumns) {
    // Reads the server's dependency rows for the database, together with the extra columns that
    // the checks below look at.
    const std::vector<DependencyRow> rows = ReadDependencyRows(db);
    ASSERT_FALSE(rows.empty());
    // The view columns' sources come last.
    std::vector<DependencyRow> dependencies;
    std::vector<std::string> viewColumns;
    // Once a view-column row has appeared, any later ordinary row fails the check, so the view
    // columns' sources must form a single block at the end.
    for (const DependencyRow& r : rows) {
        if (r.dependentType != kViewColumnRow) {
            EXPECT_TRUE(viewColumns.empty()) << "a dependency after the view columns: " << r.dependent;
            dependencies.push_back(r);
        } else {
            // Only the first four characters of the field are kept, so the expected list names the
            // RDB$ and D_NA prefixes rather than whole field names.
            viewColumns.push_back(r.dependent + " " + r.field.substr(0, 4) + " " + r.dependedOn + "." +
                                  r.computedField);
        }
    }
    EXPECT_THAT(viewColumns, ElementsAre("V_M RDB$ M.ID", "V_M D_NA ."));
    // Ordinary rows must be ordered by dependent, then depended-on object, then field, compared as
    // a tuple with std::tie.
    for (std::size_t i = 1; i < dependencies.size(); ++i) {
        const auto& a = dependencies[i - 1];
        const auto& b = dependencies[i];
        EXPECT_LE(std::tie(a.dependent, a.dependedOn, a.field), std::tie(b.dependent, b.dependedOn, b.field));
    }
    // Each flag takes its value from the last row that matches its condition, not from any
    // matching row.
    bool sawView = false, sawForeignKeyTrigger = false, sawComputed = false;
    for (const DependencyRow& r : dependencies) {
        if (r.dependedOn == "V_M") sawView = r.dependedOnIsView || r.dependedOnType == sdView;
        if (r.foreignKey == "FK_T_M") sawForeignKeyTrigger = r.dependentType == sdTrigger;
        if (r.dependentType == sdComputedField)
            sawComputed = r.computedRelation == "T" && r.computedField == "TWICE" && r.dependedOn == "T";
    }
    EXPECT_TRUE(sawView);
    EXPECT_TRUE(sawForeignKeyTrigger);
    EXPECT_TRUE(sawComputed);
}

TEST_F(DependenciesOnServer, KeysRecordTheirTablesAndFieldsAndForeignKeysTheirKeys) {
    TCtrData* pk = Constraint(model, "PK_M");
    TCtrData* fk = Constraint(model, "FK_T_M");
    ASSERT_TRUE(pk && fk);
    // The primary key records its table first and then each of its fields, the field pointing at
    // M.ID.
    EXPECT_THAT(Entries(pk->UseOf), ElementsAre("M 101 M -> M", "ID 102 ID -> M.ID"));
    // The key entries first, then the rows of the server's trigger behind the cascade (the key stands in for
    // it), then the link to the referenced primary key.
    EXPECT_THAT(Entries(fk->UseOf),
                ElementsAre("T 101 T -> T", "M 101 M -> M", "MID 102 MID -> T.MID", "ID 102 ID -> M.ID",
                            "M 9 M.ID -> M.ID", "T 0 T -> T", "T 9 T.MID -> T.MID", "PK_M 150 PK_M -> PK_M"));
    // The link from the foreign key to PK_M is also recorded in the reverse direction, in PK_M's
    // UseIn.
    EXPECT_THAT(Entries(Constraint(model, "PK_M")->UseIn), ElementsAre("FK_T_M 150 FK_T_M -> FK_T_M"));
    // Unique and check constraints record none.
    EXPECT_THAT(Entries(Constraint(model, "UQ_T")->UseOf), IsEmpty());
    EXPECT_THAT(Entries(Constraint(model, "CK_T")->UseOf), IsEmpty());
    // The other direction of the links that point at M.ID: the view, both keys, the foreign key's
    // field entry, and the view's column row.
    EXPECT_THAT(Entries(model.FindTableField("M", "ID")->UseIn),
                ElementsAre("V_M 103 V_M -> V_M", "PK_M 150 PK_M -> PK_M", "FK_T_M 150 FK_T_M -> FK_T_M",
                            "FK_T_M 114 FK_T_M.ID -> FK_T_M", "V_M 1 V_M.ID -> V_M"));
}

TEST_F(DependenciesOnServer, RowsLinkViewsTriggersProceduresAndComputedColumns) {
    TViwData* view = model.FindView("V_M");
    ASSERT_NE(view, nullptr);
    // From its columns' sources: the table column ID, the domain of NAME; from the rows: the table and its two
    // columns; then the domain of the NAME column it selects.
    EXPECT_THAT(Entries(view->UseOf),
                ElementsAre("ID 102 ID -> M.ID", "D_NAME 100 D_NAME -> D_NAME", "M 0 M -> M", "M 0 M.ID -> M",
                            "M 0 M.NAME -> M", "D_NAME 100 D_NAME.NAME -> D_NAME"));
    // The trigger's body uses G_T through GEN_ID, so its entries must include the generator, and
    // the generator's UseIn must point back at T_BI.
    EXPECT_THAT(Entries(model.FindTrigger("T_BI")->UseOf), testing::Contains("G_T 14 G_T -> G_T"));
    EXPECT_THAT(Entries(model.FindGenerator("G_T")->UseIn), ElementsAre("T_BI 2 T_BI -> T_BI"));
    // P_NAMES selects from V_M, so one of its entries must start with the view.
    EXPECT_THAT(Entries(model.FindProcedure("P_NAMES")->UseOf), testing::Contains(testing::StartsWith("V_M 1 V_M")));

    TFldData* twice = model.FindTableField("T", "TWICE");
    // The computed column TWICE depends on T.ID and its entry is marked; on the other side, T.ID's
    // UseIn names "T > TWICE" with T as the computed column's table.
    EXPECT_THAT(Entries(twice->UseOf), ElementsAre("T 0 T.ID -> T *"));
    EXPECT_THAT(Entries(model.FindTableField("T", "ID")->UseIn),
                testing::Contains("T > TWICE 9 T.TWICE -> T.TWICE /T *"));
}

TEST_F(DependenciesOnServer, IndicesAndDomainsAreLinkedByThePasses) {
    // One entry per index segment, in segment order.
    EXPECT_THAT(Entries(model.FindIndex("IX_T")->UseOf),
                ElementsAre("T 102 T.MID -> T.MID", "T 102 T.LABEL -> T.LABEL"));
    EXPECT_THAT(Entries(model.FindTableField("T", "LABEL")->UseIn), testing::Contains("IX_T 104 IX_T.LABEL -> IX_T"));
    // D_NAME's UseIn holds both views and tables, with the column that uses it after the dot.
    EXPECT_THAT(
        Entries(model.FindDomain("D_NAME")->UseIn),
        ElementsAre("V_M 103 V_M -> V_M", "M 101 M.NAME -> M", "V_M 103 V_M.NAME -> V_M", "T 101 T.LABEL -> T"));
    EXPECT_THAT(Entries(model.FindTable("T")->UseOf), testing::Contains("D_NAME 100 D_NAME.LABEL -> D_NAME"));
}

// Rows whose sides the model lacks (a character set on Firebird 3, an object of another schema, a domain of
// another schema) make nothing; a row on a global field the model holds names its domain; the key entries are
// made once however often they are asked for.
TEST(Dependencies, RowsWithoutBothSidesAreSkippedAndKeysAreRecordedOnce) {
    // No server is involved here: the rows are written by hand and passed to the overload of
    // RecordDependencies that takes rows.
    TObjs model;
    BuildDependencyModel(model);
    // In order: a trigger on the character set UTF8, which the model lacks; a dependent the model
    // lacks; a row naming a foreign key FK_GONE that the model lacks; a computed field on a table
    // NO_TABLE; the procedure on the domain D_NAME, which the model holds; and the procedure on a
    // domain D_ELSEWHERE, which it does not hold.
    const std::vector<DependencyRow> rows = {
        {"T_BI", sdTrigger, "UTF8", 11, "", false, "", "", ""},
        {"NO_SUCH", sdTrigger, "T", sdRelation, "ID", false, "", "", ""},
        {"CHECK_9", sdTrigger, "T", sdRelation, "MID", false, "FK_GONE", "", ""},
        {"RDB$99", sdComputedField, "T", sdRelation, "ID", false, "", "NO_TABLE", "X"},
        {"P_NAMES", sdProcedure, "D_NAME", 9, "", false, "", "", ""},
        {"P_NAMES", sdProcedure, "D_ELSEWHERE", 9, "", false, "", "", ""},
    };
    RecordDependencies(model, rows);
    // The UTF8 row leaves T_BI without any entry.
    EXPECT_THAT(Entries(model.FindTrigger("T_BI")->UseOf), IsEmpty());
    // Only the row whose domain is in the model is recorded, and it is recorded in both
    // directions.
    EXPECT_THAT(Entries(model.FindProcedure("P_NAMES")->UseOf), ElementsAre("D_NAME 100 D_NAME -> D_NAME"));
    EXPECT_THAT(Entries(model.FindDomain("D_NAME")->UseIn), testing::Contains("P_NAMES 5 P_NAMES -> P_NAMES"));
    // T's UseIn holds only the two key entries; none of the skipped rows added anything to it.
    EXPECT_THAT(Entries(model.FindTable("T")->UseIn),
                ElementsAre("PK_T 150 PK_T -> PK_T", "FK_T_M 150 FK_T_M -> FK_T_M"));
    // A second call, this time with no rows, must not record the key entries again: PK_T keeps
    // exactly its two entries.
    RecordDependencies(model, std::vector<DependencyRow>{});
    EXPECT_THAT(Entries(Constraint(model, "PK_T")->UseOf), ElementsAre("T 101 T -> T", "ID 102 ID -> T.ID"));
}

// ---------------------------------------------------------------------------------------------------------
// Data check

class DataCheckOnServer : public ::testing::Test {
protected:
    // Table T has a column GONE that the master model lacks, and the quoted lower-case table with
    // a spaced column tests how names are quoted. The master lists T without GONE, so the data
    // check must leave that column alone.
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        db = dir.path() + "/data.fdb";
        CreateDatabaseAt(db, "UTF8",
                         "CREATE TABLE T (ID INTEGER, AMOUNT NUMERIC(9,2), D DATE, S VARCHAR(10), GONE INTEGER);\n"
                         "CREATE TABLE \"lower t\" (\"a b\" INTEGER);\n");
        auto* t = AddTo<TTblData>(master.Tbl, master, "T");
        t->ObjName = "T";
        for (const char* f : {"ID", "AMOUNT", "D", "S"}) Field(t, f, ftcInteger);
        auto* lower = AddTo<TTblData>(master.Tbl, master, "lower t");
        lower->ObjName = "lower t";
        Field(lower, "a b", ftcInteger);
    }

    // Adds a COMMIT and asserts a zero exit. An ASSERT inside a void helper only returns from the
    // helper, so the calling test goes on after a failure.
    void Run(const std::string& sql) {
        const auto r = FirebirdSandbox::Get().RunIsql(db, sql + "\nCOMMIT;\n");
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }

    TempDir dir{"varenta-data-"};
    std::string db;
    TObjs master;
    // Values are SQL literals: strings are quoted with the inner quote doubled, and NULL is
    // written out. The second row is NULL in every column but ID.
    const std::vector<DataRow> rows = {
        {"T", {{"ID", "1"}, {"AMOUNT", "5"}, {"D", "'2020-01-02'"}, {"S", "'it''s'"}, {"GONE", "7"}}},
        {"T", {{"ID", "2"}, {"AMOUNT", "NULL"}, {"D", "NULL"}, {"S", "NULL"}, {"GONE", "NULL"}}},
        {"lower t", {{"a b", "3"}}},
    };
};

TEST_F(DataCheckOnServer, RowsThatSurviveFindNoFault) {
    // InsertRowsScript turns the rows into INSERT statements for the server.
    Run(InsertRowsScript(rows));
    // Compared by value: the stored 5.00 is 5, and the column the master lacks is not looked at.
    Run("UPDATE T SET GONE = 8 WHERE ID = 1;");
    // The empty last argument means that no difference is expected, so nothing excuses a changed
    // value.
    EXPECT_THAT(DataCheckFailures(db, rows, master, {}), IsEmpty());
}

TEST_F(DataCheckOnServer, LostChangedAndExtraRowsAreFaults) {
    // Each case gives a change to the stored rows, the differences the check is told to expect,
    // and the number of failures it must report.
    struct Case {
        const char* change;
        std::vector<ExpectedDifference> expected;
        std::size_t failures;
    };
    // Traced: a changed S on row 1 gives one failure, but the same change with an expected
    // difference on COLUMN T.S gives none. Setting AMOUNT to 0 where NULL was put in is one
    // failure. Emptying "lower t" gives two, an extra row with ID 3 gives one, and a second copy
    // of row 1 gives two.
    const Case cases[] = {
        {"UPDATE T SET S = 'other' WHERE ID = 1;", {}, 1},
        {"UPDATE T SET S = 'other' WHERE ID = 1;", {{"COLUMN T.S", "String-length truncation"}}, 0},
        {"UPDATE T SET AMOUNT = 0 WHERE ID = 2;", {}, 1},
        {"DELETE FROM \"lower t\";", {}, 2},
        {"INSERT INTO T (ID) VALUES (3);", {}, 1},
        {"INSERT INTO T (ID, AMOUNT, D, S) VALUES (1, 5, '2020-01-02', 'it''s');", {}, 2},
    };
    for (const Case& c : cases) {
        // Both tables are emptied and refilled before each case, so no case sees the change made
        // by another.
        Run("DELETE FROM T; DELETE FROM \"lower t\"; COMMIT;\n" + InsertRowsScript(rows));
        Run(c.change);
        // The failure count is the check; all failure messages are joined only to explain a wrong
        // count.
        const std::vector<std::string> failures = DataCheckFailures(db, rows, master, c.expected);
        std::string all;
        for (const std::string& f : failures) all += f + "\n";
        EXPECT_EQ(failures.size(), c.failures) << c.change << "\n" << all;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The runner's steps on the harness's own fixtures

void UnchangedTables(TObjs& m) {
    using namespace build;
    // The table matches the harness's unchanged fixture DDL: ID not null, NAME a UTF8 VARCHAR(20)
    // with default 'n', AMOUNT, D, and the quoted "lower t" table.
    TTblData* t = Table(m, "T");
    NotNull(Integer(t, "ID"));
    Default(VarCharUtf8(t, "NAME", 20), "'n'");
    // AMOUNT starts as an 8-byte big integer column and is then retyped as NUMERIC with precision
    // 15 and scale 2.
    TFldData* amount = Column(t, "AMOUNT", kBigInt, 8);
    amount->FieldType = ftcNumeric;
    amount->SubType = 1;
    amount->Precision = 15;
    amount->Scale = 2;
    Column(t, "D", kDate, 4);
    Integer(Table(m, "lower t"), "a b");
}

// Builds T with a single ID column; the builder_lacks_table case uses it for both sides.
void OnlyT(TObjs& m) {
    build::Integer(build::Table(m, "T"), "ID");
}

// Master and target are built alike, so the update script should change nothing and every row
// should survive.
RoundTripCase UnchangedCase() {
    RoundTripCase c;
    c.name = "unchanged";
    // The path is relative to the case folder, leading to the harness's own fixtures.
    c.ddlDir = RoundTripCaseDir("../harness/unchanged");
    c.buildMaster = UnchangedTables;
    c.buildTarget = UnchangedTables;
    // NAME's literal doubles its inner quote; the second row is NULL in every column but ID.
    c.rows = {{"T", {{"ID", "1"}, {"NAME", "'it''s'"}, {"AMOUNT", "5"}, {"D", "'2020-01-02'"}}},
              {"T", {{"ID", "2"}, {"NAME", "NULL"}, {"AMOUNT", "NULL"}, {"D", "NULL"}}},
              {"lower t", {{"a b", "3"}}}};
    return c;
}

// Equal schemas: the script is the header alone, and every step from building the databases to the data
// check runs in all four variants without a fault.
TEST(RoundTripRunner, EqualSchemasPassEveryVariantWithTheirRows) {
    VTEST_REQUIRE_FIREBIRD();
    RoundTrip rt(UnchangedCase());
    rt.Run();
    // Each variant leaves its script in the run folder under update-<name>.sql, and the isql
    // output under update-<name>.isql.txt.
    for (const RoundTripVariant& v : AllRoundTripVariants()) {
        const std::string script = ReadTextFile(rt.Folder() + "/update-" + v.Name() + ".sql");
        // The script must connect to that variant's own target copy, and the line must end in
        // CRLF.
        EXPECT_NE(script.find("CONNECT '" + rt.Folder() + "/T-" + v.Name() + ".fdb' USER 'SYSDBA';\r\n"),
                  std::string::npos)
            << script;
        // SET AUTODDL ON must appear exactly when the variant does not generate commits, and must
        // be absent when it does.
        EXPECT_EQ(script.find("SET AUTODDL ON") == std::string::npos, v.generateCommit) << script;
        // The isql output file must exist even though no step failed.
        EXPECT_NO_THROW(ReadTextFile(rt.Folder() + "/update-" + v.Name() + ".isql.txt"));
    }
}

// A run that goes wrong names what to look at, and its folder stays for the post-mortem.
TEST(RoundTripRunner, FailuresNameTheScriptTheOutputAndTheRecordsAndKeepTheFolder) {
    VTEST_REQUIRE_FIREBIRD();
    // The builders make only T.ID, and the failure must name the EXTRA relation and its column.
    RoundTripCase lacksTable;
    lacksTable.name = "builder_lacks_table";
    lacksTable.ddlDir = RoundTripCaseDir("../harness/builder_lacks_table");
    lacksTable.buildMaster = OnlyT;
    lacksTable.buildTarget = OnlyT;
    RoundTripCase noIsql = UnchangedCase();
    // No rows, so the data check has nothing to compare and the isql failure is the only fault.
    noIsql.rows.clear();
    // isql-fb cannot even be found: the apply step fails like a script that does not run.
    noIsql.isqlEnv = {{"PATH", "/nonexistent-bin"}};
    // A difference the case expects but the script did away with: it changed what it must leave alone. The
    // warning the case names is missing too.
    RoundTripCase expectsDifference = UnchangedCase();
    // Both sides are built alike, so this expected difference never shows, and the case must give
    // two failures.
    expectsDifference.expected = {{"COLUMN T.NAME", "DataType conversion"}};
    struct Case {
        RoundTripCase roundTrip;
        std::vector<std::string> mentions; // in the first failure
        std::size_t failures = 1;
    };
    // RoundTripVariant{} is the variant whose files are named update-autoddl-keeplines, as the
    // mentions show.
    const std::vector<Case> cases = {
        {lacksTable, {"update-autoddl-keeplines.sql the schema of", "=== RELATION EXTRA", "=== COLUMN EXTRA.ID"}},
        {noIsql, {"isql-fb did not run", "update-autoddl-keeplines.sql", "update-autoddl-keeplines.isql.txt"}},
        {expectsDifference, {"the expected difference COLUMN T.NAME does not show", "update-autoddl-keeplines.sql"}, 2},
    };
    // The fake reporter collects the run's failures instead of failing this test, and it stops
    // collecting when its scope closes. The folder is copied out before the RoundTrip goes away.
    for (const Case& c : cases) {
        std::string folder;
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            RoundTrip rt(c.roundTrip);
            rt.RunVariant(RoundTripVariant{});
            folder = rt.Folder();
        }
        ASSERT_EQ(results.size(), c.failures) << c.roundTrip.name;
        // Only the first failure's message is checked for the mentions.
        const std::string message = results.GetTestPartResult(0).message();
        for (const std::string& m : c.mentions) EXPECT_THAT(message, ::testing::HasSubstr(m)) << c.roundTrip.name;
        // The update script and the master database must still be in the folder after a failed
        // run.
        EXPECT_TRUE(std::filesystem::exists(folder + "/update-autoddl-keeplines.sql")) << folder;
        EXPECT_TRUE(std::filesystem::exists(folder + "/M.fdb")) << folder;
        // Removal takes an error_code, so a folder that cannot be deleted does not throw during
        // cleanup.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

// Prepared databases are copied only for the case whose key they carry: with other rows the case prepares its
// own. The shared T0.fdb gets a row the case does not put in, so a copy shows in the data check.
TEST(RoundTripRunner, PreparedDatabasesAreCopiedOnlyForTheirOwnCase) {
    VTEST_REQUIRE_FIREBIRD();
    // The runner looks in this shared folder for a subfolder named after the case, holding its
    // prepared databases and key.
    TempDir shared("varenta-prepared-");
    const RoundTripCase c = UnchangedCase();
    const std::string folder = shared.path() + "/" + c.name;
    std::filesystem::create_directories(folder);
    PrepareCase(c, folder);
    // key.txt holds the case's key, which is how a run recognises databases prepared for it.
    ASSERT_EQ(ReadTextFile(folder + "/key.txt"), PreparedCaseKey(c));
    // The extra row with ID 99 exists only in the prepared T0.fdb, so the data check shows whether
    // that file was copied.
    const ProcessResult extra =
        FirebirdSandbox::Get().RunIsql(folder + "/T0.fdb", "INSERT INTO T (ID) VALUES (99);\nCOMMIT;\n");
    ASSERT_EQ(extra.exitCode, 0) << extra.err;

    // Set for this test only, as ctest sets it for the case programs.
    struct PreparedHere {
        // Remembers any existing value of the variable before overwriting it, so the destructor
        // can put it back.
        explicit PreparedHere(const std::string& dir) {
            if (const char* v = std::getenv(kPreparedCasesVariable)) saved = v;
            ::setenv(kPreparedCasesVariable, dir.c_str(), 1);
        }
        // Restores the previous value, or removes the variable when there was none, so later tests
        // in the same process see the environment as it was.
        ~PreparedHere() {
            if (saved)
                ::setenv(kPreparedCasesVariable, saved->c_str(), 1);
            else
                ::unsetenv(kPreparedCasesVariable);
        }
        std::optional<std::string> saved;
    } prepared(shared.path());
    {
        ::testing::TestPartResultArray results;
        // The run's own folder, kept after the RoundTrip object is gone so that it can be deleted.
        std::string kept;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            RoundTrip rt(c);
            rt.RunVariant(RoundTripVariant{});
            kept = rt.Folder();
        }
        // The folder is removed before the asserts, because a failing ASSERT would return early
        // and leave it behind.
        std::error_code ec;
        std::filesystem::remove_all(kept, ec);
        // Exactly one failure is expected, the extra row from the prepared T0.fdb; no failure
        // means the copy did not happen.
        ASSERT_EQ(results.size(), 1) << "the prepared databases were not copied";
        EXPECT_THAT(results.GetTestPartResult(0).message(), ::testing::HasSubstr("the rows of T: 3 rows instead of 2"));
    }
    // With one row fewer the key no longer matches, so this run must prepare its own databases. It
    // runs outside any reporter, so a failure here fails the test.
    RoundTripCase otherRows = c;
    otherRows.rows.pop_back();
    RoundTrip(otherRows).RunVariant(RoundTripVariant{});
}

// ---------------------------------------------------------------------------------------------------------
// Builders against their DDL

TEST(BuilderCheck, StripDefaultTakesTheTextAfterTheWord) {
    // The word DEFAULT is matched without regard to case and the blanks around the value are
    // trimmed; an empty input gives an empty result.
    EXPECT_EQ(StripDefault("DEFAULT 0"), "0");
    EXPECT_EQ(StripDefault("  default 'x' "), "'x'");
    EXPECT_EQ(StripDefault("DEFAULT CURRENT_TIMESTAMP"), "CURRENT_TIMESTAMP");
    EXPECT_EQ(StripDefault(""), "");
}

// The builder of the unchanged fixture agrees with its DDL; each single slip in a model is named.
TEST(BuilderCheck, EachSlipOfABuilderIsNamed) {
    VTEST_REQUIRE_FIREBIRD();
    TempDir dir("varenta-bc-");
    const std::string db = dir.path() + "/unchanged.fdb";
    // The database is made from the very master.sql that UnchangedTables is meant to match.
    CreateDatabaseAt(db, "UTF8", ReadTextFile(RoundTripCaseDir("../harness/unchanged") + "/master.sql"));
    {
        TObjs model;
        UnchangedTables(model);
        // The unmodified builder must give no disagreement, so each case below shows only its own
        // slip.
        EXPECT_THAT(BuilderTableDisagreements(model, db), IsEmpty());
    }
    struct Case {
        const char* slip;
        void (*change)(TObjs&);
        const char* named;
    };
    // Columns are named by zero-based position in build order: ID 0, NAME 1, AMOUNT 2, D 3. The
    // default slip drops the quotes of 'n', which counts as a different default.
    const Case cases[] = {
        {"nullable", [](TObjs& m) { m.FindTableField("T", "ID")->Nullable = true; }, "column 0 of T: nullable"},
        {"default", [](TObjs& m) { m.FindTableField("T", "NAME")->DefaultValue = "n"; }, "column 1 of T: the default"},
        {"length", [](TObjs& m) { m.FindTableField("T", "NAME")->Length = 21; }, "column 1 of T: the length"},
        {"scale", [](TObjs& m) { m.FindTableField("T", "AMOUNT")->Scale = 3; }, "column 2 of T: the scale"},
        {"type", [](TObjs& m) { m.FindTableField("T", "D")->ServerType = 35; }, "column 3 of T: the server type"},
        {"description", [](TObjs& m) { m.FindTable("T")->Description = "x"; }, "table T: the description"},
        {"extra column", [](TObjs& m) { build::Integer(m.FindTable("T"), "MORE"); }, "table T: the column count"},
        {"missing table", [](TObjs& m) { build::Table(m, "GHOST"); }, "table GHOST is in the model"},
    };
    // Each case starts from a fresh model, so only one slip is present at a time.
    for (const Case& c : cases) {
        TObjs model;
        UnchangedTables(model);
        c.change(model);
        const std::vector<std::string> found = BuilderTableDisagreements(model, db);
        // Exactly one disagreement is required; the first message is printed when the count is
        // wrong.
        ASSERT_EQ(found.size(), 1u) << c.slip << ": " << (found.empty() ? "nothing" : found[0] + " ...");
        EXPECT_THAT(found[0], ::testing::StartsWith(c.named)) << c.slip;
    }
    // This model holds only T.ID, so the check uses Contains rather than a full list: T's columns
    // differ from the database as well.
    TObjs lacksTable;
    build::Integer(build::Table(lacksTable, "T"), "ID");
    EXPECT_THAT(BuilderTableDisagreements(lacksTable, db),
                testing::Contains("table lower t is in the database, not in the model"));
}

} // namespace
} // namespace vtest
