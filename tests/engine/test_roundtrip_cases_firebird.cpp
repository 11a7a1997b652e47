// Every round-trip case's builders agree with the databases their DDL makes: field by field as the live reader
// would read them, and through the engine, which must create each model on an empty database with the schema of
// the database its DDL made.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Objs.h"
#include "tests/engine/roundtrip/Cases.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/BuilderCheck.h"
#include "tests/support/roundtrip/Fingerprint.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

TEST(RoundTripCaseBuilders, AgreeWithTheirDdl) {
    VTEST_REQUIRE_FIREBIRD();
    TempDir dir("varenta-builders-");
    for (const RoundTripCase& c : RoundTripCases()) {
        struct Side {
            const char* file;
            ModelBuilder build;
            const std::string& charset;
        };
        for (const Side& side :
             {Side{"master", c.buildMaster, c.masterCharset}, Side{"target", c.buildTarget, c.targetCharset}}) {
            const std::string db = dir.path() + "/" + c.name + "-" + side.file + ".fdb";
            CreateDatabaseAt(db, side.charset, ReadTextFile(RoundTripCaseDir(c.name) + "/" + side.file + ".sql"),
                             CaseServerEnvironment(c, dir.path()));
            varenta::TObjs model;
            side.build(model);
            std::string all;
            for (const std::string& d : BuilderTableDisagreements(model, db)) all += d + "\n";
            EXPECT_EQ(all, "") << c.name << " " << side.file;
        }
    }
}

class RoundTripCaseCreate : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTripCaseCreate, EachModelCreatedOnAnEmptyDatabaseGivesItsDdlsSchema) {
    VTEST_REQUIRE_FIREBIRD();
    RoundTrip rt(CaseNamed(GetParam()));
    rt.CheckBuilders();
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripCaseCreate, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
