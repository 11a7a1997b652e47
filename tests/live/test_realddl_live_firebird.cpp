// The databases built from real-DDL scripts read live, and the isql-fb -x extracts of the same schemas read by
// the script reader: two readers of one schema. Compared both ways, they write no DDL statement apart from the
// reviewed differences listed per script, each with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/model/FldData.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "parsers/ScriptExtract.h"
#include "tests/live/LiveFixture.h"
#include "tests/support/Fb3Unread.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TextFile.h"
#include "tests/support/census.h"

using namespace varenta;

namespace {

// A statement the comparison writes although both sides hold the same schema, and why.
struct Difference {
    bool liveIsMaster;
    // Written only when the comparison compares character sets.
    bool charsetsOnly;
    const char* statement;
    const char* reason;
};

// A script of tests/parsers/realddl: the database built from it is read live, its extract (written by the fixture
// realddl) by the script reader. Reviewed: the differences between what the catalogue holds and what the extract
// says that reach the update script.
struct LiveCase {
    const char* name;
    std::vector<Difference> reviewed;
    // The warnings each read gives for what the model does not carry, as a set, double quotes left out (the
    // extract quotes some names the catalogue holds plain).
    std::vector<std::string> unread = {};
};

void PrintTo(const LiveCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

std::string Direction(bool LiveIsMaster) {
    return LiveIsMaster ? "live to extract: " : "extract to live: ";
}

// The statements of the comparison's list that change a database, each prefixed with the direction.
std::vector<std::string> DdlStatements(TCustomSQLExec& List, bool LiveIsMaster) {
    std::vector<std::string> ddl;
    for (plat::Integer i = 0; i < List.StatementsCount(); ++i) {
        const TStatement& st = *List.Statements(i);
        if (st.Typ == stStatement || st.Typ == stProcedure || st.Typ == stTrigger || st.Typ == stDescription)
            ddl.push_back(Direction(LiveIsMaster) + st.Text());
    }
    return ddl;
}

// The broken invariants of a live read, without those of computed columns: their entries name the used object
// with the used field, the other side the computed column, so they mirror by design, not by field name.
std::vector<std::string> WithoutComputedEntries(std::vector<std::string> Broken, const TObjs& Objs) {
    std::set<std::string> computed;
    for (plat::Integer i = 0; i < Objs.Tbl.Count(); ++i) {
        const auto& fields = Objs.Tbl.ObjectAs<TTblData>(i)->Fields;
        for (plat::Integer f = 0; f < fields.Count(); ++f)
            if (!fields.ObjectAs<TFldData>(f)->ComputedSource.empty()) computed.insert(fields[f]);
    }
    for (plat::Integer i = 0; i < Objs.Viw.Count(); ++i) {
        computed.insert(Objs.Viw[i]);
        const auto& columns = Objs.Viw.ObjectAs<TViwData>(i)->Columns;
        for (plat::Integer c = 0; c < columns.Count(); ++c) computed.insert(columns[c]);
    }
    std::erase_if(Broken, [&](const std::string& Line) {
        const std::size_t colon = Line.find(": UseOf ");
        return colon != std::string::npos && Line.ends_with(" has no UseIn entry") &&
               computed.count(Line.substr(0, colon)) > 0;
    });
    return Broken;
}

class RealDdlLive : public ::testing::TestWithParam<LiveCase> {};

TEST_P(RealDdlLive, TheLiveReadAndTheExtractDescribeOneSchema) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string name = GetParam().name;
    const std::string extract = std::string(VARENTA_REALDDL_OUT) + "/" + name + "_extract.sql";
    ASSERT_TRUE(std::filesystem::exists(extract)) << "the fixture realddl wrote no extract of " << name;
    // Built as the fixture built the database of the extract.
    const std::string db = vtest::FirebirdSandbox::Get().CreateDatabase(
        name + ".fdb", 3, "UTF8", 8192,
        vtest::ReadTextFile(std::string(VARENTA_PARSER_TESTS_DIR) + "/realddl/" + name + ".sql"));

    vtest::LiveRead live;
    TVarenta& tool = *live.tool;
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    tool.IBServerOptions().SQLDialect = 3;
    TDBStructure script(nullptr);
    TIBScriptExtract scriptReader(nullptr);
    scriptReader.SetDBStructure(&script);
    // Both structures are linked before either is read: the script reader takes the server version from the tool.
    tool.SetDBStructureMaster(live.structure.get());
    tool.SetDBStructureTarget(&script);
    // The connection character set the command-line host uses.
    live.database = vtest::LiveDatabase(db, {"lc_ctype=UTF8"});
    EXPECT_TRUE(live.Run()) << (live.errors.empty() ? "" : live.errors.front());
    const plat::Integer liveWarnings = tool.WrnScript().Count();
    scriptReader.ScriptFileName = extract;
    EXPECT_TRUE(scriptReader.ExtractDatabase());
    // Both readers name the same objects and attributes they leave out.
    std::vector<std::string> unread = GetParam().unread;
    std::sort(unread.begin(), unread.end());
    auto sortedWarnings = [&](plat::Integer From, plat::Integer To) {
        std::vector<std::string> warnings;
        for (plat::Integer i = From; i < To; ++i) {
            std::string warning = tool.WrnScript()[i];
            std::erase(warning, '"');
            warnings.push_back(warning);
        }
        std::sort(warnings.begin(), warnings.end());
        return warnings;
    };
    EXPECT_EQ(sortedWarnings(0, liveWarnings), unread) << "live";
    EXPECT_EQ(sortedWarnings(liveWarnings, tool.WrnScript().Count()), unread) << "extract";
    const TObjs& scriptObjs = *static_cast<TObjs*>(script.Obj());
    EXPECT_EQ(WithoutComputedEntries(vtest::CheckStructure(live.Objs()), live.Objs()), std::vector<std::string>{});
    EXPECT_EQ(vtest::CheckStructure(scriptObjs), std::vector<std::string>{});
    // A side that lost a kind would compare as changed, not as equal; one that read nothing would not.
    EXPECT_GT(live.Objs().Tbl.Count(), 0);
    EXPECT_EQ(live.Objs().Tbl.Count(), scriptObjs.Tbl.Count());

    std::vector<std::string> expected, found;
    // Character sets compared too: a difference of character sets shows only then.
    for (const bool charsets : {false, true}) {
        tool.IBServerOptions().DbCharsetCompare = charsets;
        tool.IBServerOptions().FldCharsetCompare = charsets;
        for (const bool liveIsMaster : {true, false}) {
            tool.SetDBStructureMaster(nullptr);
            tool.SetDBStructureTarget(nullptr);
            tool.SetDBStructureMaster(liveIsMaster ? live.structure.get() : &script);
            tool.SetDBStructureTarget(liveIsMaster ? &script : live.structure.get());
            tool.CompareDatabases();
            const std::string setting = charsets ? "charsets compared, " : "";
            for (const std::string& statement : DdlStatements(*tool.SQLExec(), liveIsMaster))
                found.push_back(setting + statement);
            for (const Difference& d : GetParam().reviewed)
                if (d.liveIsMaster == liveIsMaster && (charsets || !d.charsetsOnly))
                    expected.push_back(setting + Direction(liveIsMaster) + d.statement);
        }
    }
    tool.SetDBStructureMaster(nullptr);
    tool.SetDBStructureTarget(nullptr);
    scriptReader.SetDBStructure(nullptr);
    // The order of the script is the engine's; what is reviewed is the set.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealDdlLive,
                         ::testing::Values(
                             // Every kind the script reader takes, in the forms of the extract.
                             LiveCase{"fb3_kinds", {}},
                             // Words Firebird 3 does not reserve as names, descriptions, the extract's forms.
                             LiveCase{
                                 "fb3_forms", {}, {"Sequence options not read: G_STEP START WITH 100 INCREMENT BY 5"}},
                             // Bodies of every statement form, views over views, triggers on a view.
                             LiveCase{"fb3_bodies", {}},
                             // What the model does not carry, beside what it does.
                             LiveCase{"fb3_unread", {}, vtest::Fb3UnreadWarnings()},
                             // Domain-typed parameters, arrays, temporary tables, checks with comments.
                             LiveCase{"fb3_objects", {}}),
                         [](const ::testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.name); });

} // namespace
