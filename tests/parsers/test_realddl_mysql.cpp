// Real MySQL DDL: the schema that Debian's pdns-backend-mysql ships, fetched into the build tree at test time
// (downloaded and unpacked, never installed) and read by the MySQL reader; skipped without the registry. The
// registry serves whatever version is current: what holds for any version of the file is checked always, the
// first error and the census only for the version they were read from.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "tests/parsers/DialectRig.h"
#include "tests/support/Process.h"

namespace {

using namespace std::chrono_literals;

const std::string PackageName = "pdns-backend-mysql";
// The package version the golden was read from.
const std::string GoldenVersion = "4.7.3-2";

// The unpacked package folder and its version; empty with Skip set when the registry cannot be reached.
struct Fetched {
    std::string Root;
    std::string Version;
    std::string Skip;
};

Fetched Fetch() {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(VARENTA_REALDDL_OUT) / "mysql";
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (vtest::FindOnPath("apt-get").empty() || vtest::FindOnPath("dpkg").empty()) return {{}, {}, "no apt-get"};
    const vtest::ProcessResult download =
        vtest::RunProcess({"sh", "-c", "cd '" + dir.string() + "' && apt-get download " + PackageName}, "", 120s);
    std::string deb;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    if (download.exitCode != 0 || deb.empty()) return {{}, {}, "the Debian registry is not reachable: " + download.err};
    const vtest::ProcessResult unpack = vtest::RunProcess({"dpkg", "-x", deb, (dir / "root").string()}, "", 60s);
    if (unpack.exitCode != 0) return {{}, {}, "dpkg -x failed: " + unpack.err};
    // <package>_<version>_<arch>.deb, an epoch's colon written %3a.
    std::string name = fs::path(deb).filename().string();
    name = name.substr(PackageName.size() + 1);
    std::string version = name.substr(0, name.find('_'));
    if (const auto colon = version.find("%3a"); colon != std::string::npos) version.replace(colon, 3, ":");
    return {(dir / "root").string(), version, {}};
}

// Fetched once for the tests of this file.
const Fetched& Package() {
    static const Fetched fetched = Fetch();
    return fetched;
}

std::string SchemaPath() {
    return Package().Root + "/usr/share/pdns-backend-mysql/schema/schema.mysql.sql";
}

TEST(RealDdlMySQL, AnyVersionOfTheSchemaReadsToASoundStructure) {
    if (!Package().Skip.empty()) GTEST_SKIP() << Package().Skip;
    const std::string path = SchemaPath();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << PackageName << " " << Package().Version << " has no " << path;
    vtest::DialectRig<varenta::TMySQLScriptExtract> rig;
    rig.Extract.ScriptFileName = path;
    const bool read = rig.Extract.ExtractDatabase();
    EXPECT_EQ(read, rig.ErrorList().empty()) << rig.FirstError();
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    // Every error points into the file (an error at its end onto the line after its last line end).
    const std::string text = vtest::ReadFile(path);
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    for (const auto& error : rig.Parser().Errors) {
        EXPECT_GE(error->Line, 1) << error->Text;
        EXPECT_LE(error->Line, lines) << error->Text;
        EXPECT_GE(error->Position, 0) << error->Text;
    }
}

TEST(RealDdlMySQL, PowerDnsSchemaStopsAtItsCharacterSetClause) {
    if (!Package().Skip.empty()) GTEST_SKIP() << Package().Skip;
    if (Package().Version != GoldenVersion)
        GTEST_SKIP() << PackageName << " " << Package().Version
                     << " was fetched; the first error and the census are of " << GoldenVersion
                     << " (re-read them from the new version to pin it again)";
    const std::string path = SchemaPath();
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    vtest::DialectRig<varenta::TMySQLScriptExtract> rig;
    rig.Extract.ScriptFileName = path;
    EXPECT_FALSE(rig.Extract.ExtractDatabase());
    // account VARCHAR(40) CHARACTER SET 'utf8': CHARACTER is read as the next column, SET as its type.
    EXPECT_EQ(rig.FirstError(), "8:51 Invalid field-type: SET");
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    std::string census = rig.Census();
    // The census names the file by its path in the build tree.
    if (const auto at = census.find(path); at != std::string::npos) census.replace(at, path.size(), "schema.mysql.sql");
    EXPECT_EQ(vtest::CompareGolden(vtest::ParserTestsDir() + "/golden/pdns_schema_mysql.census",
                                   "package " + PackageName + " " + GoldenVersion + "\n" + census),
              "");
}

} // namespace
