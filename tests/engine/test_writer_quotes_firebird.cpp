// Names with a double quote inside, and texts with both kinds of quote, as the server reads what the writer makes
// of them: a model holding them (built in memory, as a live read gives it) goes through the creation script and
// the update script into empty databases, and the server's catalogue must hold exactly the model's names and
// texts. A quote doubled twice, or not at all, names another object or ends the name early.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "platform/stringlist.h"
#include "tests/engine/KeyRig.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/TempDir.h"

namespace varenta {
namespace {

// The catalogue rows the model below must give, one per line, as the query prints them.
const char* const kCatalogue = "SELECT 'R=' || TRIM(RDB$RELATION_NAME) || '|' || COALESCE(RDB$DESCRIPTION, '') "
                               "FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0;\n"
                               "SELECT 'F=' || TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                               "WHERE RDB$SYSTEM_FLAG = 0;\n"
                               "SELECT 'K=' || TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                               "WHERE RDB$CONSTRAINT_TYPE = 'PRIMARY KEY';\n"
                               "SELECT 'I=' || TRIM(RDB$INDEX_NAME) FROM RDB$INDICES "
                               "WHERE RDB$SYSTEM_FLAG = 0 AND RDB$INDEX_NAME NOT STARTING WITH 'RDB$';\n"
                               "SELECT 'E=' || TRIM(RDB$EXCEPTION_NAME) || '|' || RDB$MESSAGE FROM RDB$EXCEPTIONS;\n";

void Model(TObjs& Objs) {
    auto t = std::make_unique<TTblData>(&Objs);
    t->ObjName = "A\"B";
    t->Description = "it's \"quoted\"";
    for (const char* name : {"C\"D", "\"", "N"}) {
        TFldData* f = t->AddField(name);
        f->FieldType = ftcInteger;
        f->FieldSize = 4;
        f->Nullable = std::string(name) != "N";
    }
    Objs.Tbl.AddObject(t->ObjName, t.get());
    t.release();
    vtest::AddKey(Objs, ckPrimaryKey, "A\"B", {"N"}, "K\"1");
    vtest::AddIndex(Objs, "I\"\"2", "A\"B", {"C\"D"});
    auto e = std::make_unique<TExcData>(&Objs);
    e->ObjName = "E\"";
    e->Message = "say \"hi\" isn't '";
    Objs.Exc.AddObject(e->ObjName, e.get());
    e.release();
}

TEST(WriterQuotesFirebird, TheServerReadsTheModelsNamesAndTexts) {
    VTEST_REQUIRE_FIREBIRD();
    vtest::KeyRig rig(TCmpObjSetType::All(), st_FireBird_3x);
    rig.M().DatabaseName.clear();
    rig.T().DatabaseName.clear();
    Model(rig.M());

    rig.M().ExtractMetadata();
    const std::string creation = rig.M().MetaData.Text();
    rig.tool.CompareDatabases();
    plat::TStringList lines;
    rig.List().GetScript(lines, true);
    const std::string update = lines.Text();

    vtest::TempDir dir("varenta-writer-quotes-");
    auto& sandbox = vtest::FirebirdSandbox::Get();
    const std::string created = sandbox.CopyEmptyDatabase(dir.path() + "/C.fdb");
    const std::string updated = sandbox.CopyEmptyDatabase(dir.path() + "/U.fdb");
    vtest::IsqlBatch batch(dir.path());
    batch.Execute(created, creation);
    batch.Execute(updated, update);
    const std::size_t createdRows = batch.Query(created, kCatalogue);
    const std::size_t updatedRows = batch.Query(updated, kCatalogue);
    try {
        batch.Run();
    } catch (const std::exception& e) {
        FAIL() << e.what() << "\n--- creation script\n" << creation << "\n--- update script\n" << update;
    }
    for (const std::size_t slot : {createdRows, updatedRows}) {
        const std::string& out = batch.Output(slot);
        for (const char* row :
             {"R=A\"B|it's \"quoted\"", "F=C\"D", "F=\"", "F=N", "K=K\"1", "I=I\"\"2", "E=E\"|say \"hi\" isn't '"})
            EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
    }
}

} // namespace
} // namespace varenta
