// Exceptions and generators: their texts and phases; a generator's drop leaves the bodies of its users alone.
#include <gtest/gtest.h>

#include <string>

#include "engine/compare/Varenta.h"
#include "engine/model/ExcData.h"
#include "engine/model/GnrData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TrgData.h"
#include "engine/script/SQLExec.h"
#include "tests/engine/KeyRig.h"

namespace vtest {
namespace {

using namespace varenta;

// Adds a named exception to the given collection through AddNamed and sets its message. It returns
// the object so a caller can go on setting members, as the phase test does with SetDescription.
TExcData* AddException(TObjs& Objs, const std::string& Name, const std::string& Message) {
    TExcData* exc = AddNamed<TExcData>(Objs, Objs.Exc, Name);
    exc->Message = Message;
    return exc;
}

TEST(ExcText, CreateAndAlterTexts) {
    KeyRig rig({coException});
    // The apostrophe in the message is doubled inside the single-quoted literal, in both the
    // CREATE and the ALTER text: it's becomes 'it''s'.
    TExcData* exc = AddException(rig.M(), "E", "it's");
    EXPECT_EQ(exc->GetDefinition(), "CREATE EXCEPTION E 'it''s'");
    EXPECT_EQ(exc->GetAlterSQL(), "ALTER EXCEPTION E 'it''s'");
    // The lower-case name comes out in double quotes in both the create and the drop text. An
    // empty message still gives an empty literal ''.
    TExcData* quoted = AddException(rig.M(), "user", "");
    EXPECT_EQ(quoted->GetDefinition(), "CREATE EXCEPTION \"user\" ''");
    EXPECT_EQ(quoted->GetDropSQL(), "DROP EXCEPTION \"user\"");
}

TEST(ExcPhases, CreatedAlteredAndDropped) {
    // Descriptions count only because coDescription is among the options. Without it, E_SAME would
    // give no statement at all.
    KeyRig rig({coException, coDescription}, st_FireBird_3x);
    AddException(rig.M(), "E_NEW", "new one")->SetDescription("why");
    // E_MSG exists on both sides with different messages, so it is altered rather than dropped and
    // re-created.
    AddException(rig.M(), "E_MSG", "new");
    AddException(rig.T(), "E_MSG", "old");
    // E_SAME has the same message on both sides and differs only by a description. It gets a
    // COMMENT ON in the alter section, but no ALTER EXCEPTION.
    AddException(rig.M(), "E_SAME", "same")->SetDescription("now described");
    AddException(rig.T(), "E_SAME", "same");
    AddException(rig.T(), "E_GONE", "gone");
    rig.tool.CompareDatabases();
    // The phases run in the order drop, create, alter. Each phase opens with its own heading
    // comment and ends with an empty line.
    EXPECT_EQ(rig.Script(), (Texts{"/* Drop Exception... */", "DROP EXCEPTION E_GONE", "", "/* Create Exception... */",
                                   "CREATE EXCEPTION E_NEW 'new one'", "COMMENT ON EXCEPTION E_NEW IS 'why'", "",
                                   "/* Alter Exception... */", "ALTER EXCEPTION E_MSG 'new'",
                                   "COMMENT ON EXCEPTION E_SAME IS 'now described'", ""}));
}

TEST(GnrText, CreateAndDropTexts) {
    struct Case {
        TIBSQLServerVersionType Version;
        const char* Name;
        const char* Create;
        const char* Drop;
    };
    // Each row pairs a server version with the expected texts. Under st_FireBird_15 the drop is a
    // DELETE from RDB$GENERATORS behind a comment naming the generator; under st_FireBird_3x it is
    // a plain DROP GENERATOR.
    const Case cases[] = {
        {st_FireBird_15, "G", "CREATE GENERATOR G",
         "/* Drop generator: G */\r\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME='G'"},
        {st_FireBird_15, "g", "CREATE GENERATOR \"g\"",
         "/* Drop generator: \"g\" */\r\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME='g'"},
        // The name stands in a literal and in a comment: neither may end early.
        {st_FireBird_15, "G';*/", "CREATE GENERATOR \"G';*/\"",
         "/* Drop generator: \"G';* /\" */\r\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME='G'';*/'"},
        {st_FireBird_3x, "G", "CREATE GENERATOR G", "DROP GENERATOR G"},
        {st_FireBird_3x, "g", "CREATE GENERATOR \"g\"", "DROP GENERATOR \"g\""},
    };
    // Each case gets a fresh rig, because the server version is fixed when the rig is built.
    for (const Case& c : cases) {
        KeyRig rig({coGenerator}, c.Version);
        TGnrData* gen = AddNamed<TGnrData>(rig.M(), rig.M().Gnr, c.Name);
        EXPECT_EQ(gen->GetDefinition(), c.Create);
        EXPECT_EQ(gen->GetDropSQL(), c.Drop);
    }
}

TEST(GnrPhases, CreatedAndDroppedButNeverComparedByValue) {
    KeyRig rig({coGenerator}, st_FireBird_3x);
    AddNamed<TGnrData>(rig.M(), rig.M().Gnr, "G_NEW");
    // G_SAME differs only in Value (5 against 1000), and the expected script has no statement for
    // it.
    AddNamed<TGnrData>(rig.M(), rig.M().Gnr, "G_SAME")->Value = 5;
    AddNamed<TGnrData>(rig.T(), rig.T().Gnr, "G_SAME")->Value = 1000;
    AddNamed<TGnrData>(rig.T(), rig.T().Gnr, "G_OLD");
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), (Texts{"/* Create Generator... */", "CREATE GENERATOR G_NEW", "",
                                   "/* Drop Generators... */", "DROP GENERATOR G_OLD", ""}));
}

// By the time generators are dropped, procedures and triggers carry their final bodies: the drop must not empty
// a body that an earlier phase wrote.
TEST(GnrPhases, TheDropLeavesTheBodiesOfItsUsersAlone) {
    // The rig is built without a version. Its drop text is the RDB$GENERATORS delete, the same
    // form GnrText expects for st_FireBird_15.
    KeyRig rig({coGenerator});
    TGnrData* gen = AddNamed<TGnrData>(rig.T(), rig.T().Gnr, "G");
    TTrgData* trg = AddNamed<TTrgData>(rig.T(), rig.T().Trg, "TR");
    trg->RelationName = "T";
    trg->Body = "AS BEGIN NEW.ID = GEN_ID(G, 1); END";
    TPrcData* prc = AddNamed<TPrcData>(rig.T(), rig.T().Prc, "P");
    prc->Body = "AS BEGIN EXIT; END";
    // Both the trigger and the procedure depend on the generator. Dropping it is what would reach
    // their bodies.
    AddDependency(trg, gen);
    AddDependency(prc, gen);
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(),
              (Texts{"/* Drop Generators... */",
                     "/* Drop generator: G */\r\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME='G'", ""}));
    // The bodies are compared after CompareDatabases, so anything the drop phase wrote into them
    // would show here.
    EXPECT_EQ(trg->Body, "AS BEGIN NEW.ID = GEN_ID(G, 1); END");
    EXPECT_EQ(prc->Body, "AS BEGIN EXIT; END");
}

} // namespace
} // namespace vtest
