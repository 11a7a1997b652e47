// The command line as the tool reads it: kind lists, server version names and option forms.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/CommandLine.h"
#include "host/Sources.h"
#include "tests/support/Expect.h"

using namespace varenta;

namespace {

// Each kind name sets one bit of the result, with sixteen kinds in bits 0 to 15. Names match in
// any case, spaces around an entry are dropped, "all" gives 65535, and a kind named beside "all"
// adds nothing.
TEST(HostOptions, KindListsGiveTheSetOfCompareObjects) {
    struct Case {
        const char* list;
        std::uint32_t bits;
    };
    // Worked example: table is bit 4 (16, as the --kinds=table check below shows) and view is bit
    // 5 (32), so "table,view" gives 48.
    const Case cases[] = {
        {"table,view", 48},
        {"domain", 1},
        {"description", 32768},
        {"primarykey,foreignkey,unique,check", (1u << 11) | (1u << 12) | (1u << 13) | (1u << 14)},
        {"all", 65535},
        {"Table, VIEW", 48},
        {"grant,all", 65535},
        {"function,generator,exception,procedure,trigger,index,role,grant",
         (1u << 1) | (1u << 2) | (1u << 3) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10)},
    };
    for (const Case& c : cases) EXPECT_EQ(static_cast<std::uint32_t>(ParseKinds(c.list)), c.bits) << c.list;
}

// An empty list or a trailing comma yields an empty entry, which is reported as an unknown kind
// rather than skipped. Plural names such as "views" are not accepted.
TEST(HostOptions, BadKindListsNameTheBadEntry) {
    struct Case {
        const char* list;
        const char* message;
    };
    const Case cases[] = {
        {"table,views", "unknown kind in --kinds: \"views\""},
        {"", "unknown kind in --kinds: \"\""},
        {"table,", "unknown kind in --kinds: \"\""},
        {"tables", "unknown kind in --kinds: \"tables\""},
    };
    // Each case checks the usage error's exact text, which quotes the first entry that failed.
    for (const Case& c : cases)
        EXPECT_EQ(vtest::MessageOf<EHostUsageError>([&] { ParseKinds(c.list); }), c.message) << c.list;
}

TEST(HostOptions, ServerVersionNamesAreTheOrdinals) {
    // The array order is the enum order, so the index of each name equals its value; for example,
    // "fb15" is 5.
    const char* names[] = {"ib4", "ib5", "ib6", "fb1", "yaffil", "fb15", "ib7", "fb2", "ib8", "fb3"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<int>(ParseServerVersion(names[i])), i) << names[i];
    // Server version names also match in any case.
    EXPECT_EQ(ParseServerVersion("FB15"), varentax::st_FireBird_15);
    // The message for an unknown name lists every accepted name in ordinal order.
    EXPECT_EQ(vtest::MessageOf<EHostUsageError>([] { ParseServerVersion("fb4"); }),
              "unknown server version: \"fb4\" (one of ib4 ib5 ib6 fb1 yaffil fb15 ib7 fb2 ib8 fb3)");
}

TEST(HostOptions, DefaultsAndOptionForms) {
    // With only a command and sources, the defaults are every kind, the fb3 server, dialect 3, no
    // extra logging or COMMIT, and no output file.
    THostOptions defaults = ParseCommandLine({"compare", "m.sql", "t.sql"});
    EXPECT_EQ(defaults.Command, hcCompare);
    EXPECT_EQ(defaults.Sources, (std::vector<std::string>{"m.sql", "t.sql"}));
    EXPECT_EQ(static_cast<std::uint32_t>(defaults.Kinds), 65535u);
    EXPECT_EQ(defaults.ServerVersion, varentax::st_FireBird_3x);
    EXPECT_EQ(defaults.Dialect, 3);
    EXPECT_FALSE(defaults.FullLog);
    EXPECT_FALSE(defaults.GenerateCommit);
    EXPECT_TRUE(defaults.OutFile.empty());

    // Options may come before, between or after sources, in both "--opt=value" and "--opt value"
    // form. After "--", every argument is a source, even one starting with dashes.
    THostOptions set = ParseCommandLine({"compare", "--kinds=table", "m.sql", "--out", "u.sql", "--dialect", "1",
                                         "--server-version=ib6", "--full-log", "--generate-commit", "--", "--t.sql"});
    EXPECT_EQ(set.Sources, (std::vector<std::string>{"m.sql", "--t.sql"}));
    EXPECT_EQ(static_cast<std::uint32_t>(set.Kinds), 16u);
    EXPECT_EQ(set.OutFile, "u.sql");
    EXPECT_EQ(set.Dialect, 1);
    EXPECT_EQ(set.ServerVersion, varentax::st_InterBase_6x);
    EXPECT_TRUE(set.FullLog);
    EXPECT_TRUE(set.GenerateCommit);

    // An empty command line gives the usage text. A -h or --help before "--" wins over everything
    // else, even an unknown command.
    EXPECT_EQ(ParseCommandLine({}).Command, hcUsage);
    EXPECT_EQ(ParseCommandLine({"compare", "-h"}).Command, hcHelp);
    EXPECT_EQ(ParseCommandLine({"nonsense", "--help"}).Command, hcHelp);
    // After "--" a --help is a file name.
    EXPECT_EQ(ParseCommandLine({"create-script", "--", "--help"}).Sources, std::vector<std::string>{"--help"});
}

// A prefix (ib:, sa:, mysql:, db:) picks the kind and is cut from the path. Without one, a .sql or
// .ddl suffix in any case means an IB script, and anything else, even a bare "sql", means a
// database.
TEST(HostOptions, SourceArgumentsByPrefixAndSuffix) {
    struct Case {
        const char* argument;
        TSourceKind kind;
        const char* path;
    };
    const Case cases[] = {
        {"ib:schema.txt", skIbScript, "schema.txt"},
        {"dir/m.sql", skIbScript, "dir/m.sql"},
        {"M.SQL", skIbScript, "M.SQL"},
        {"m.Ddl", skIbScript, "m.Ddl"},
        {"sa:m.sql", skSqlAnywhereScript, "m.sql"},
        {"mysql:m.sql", skMySqlScript, "m.sql"},
        {"db:/data/x.fdb", skDatabase, "/data/x.fdb"},
        {"x.fdb", skDatabase, "x.fdb"},
        {"sql", skDatabase, "sql"},
        {"ib:", skIbScript, ""},
    };
    for (const Case& c : cases) {
        THostSource source = ClassifySource(c.argument);
        EXPECT_EQ(source.Kind, c.kind) << c.argument;
        EXPECT_EQ(source.Path, c.path) << c.argument;
    }
}

// A local file is named absolutely for the script's CONNECT; a server's name goes to the client as written.
TEST(HostOptions, DatabaseConnectionNames) {
    // The expected names are built from the working directory, so the cases hold wherever the
    // tests run. The "a/../b" case shows ".." is resolved.
    const std::string cwd = std::filesystem::current_path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"m.fdb", cwd + "/m.fdb"},
        {"a/../b/m.fdb", cwd + "/b/m.fdb"},
        {"/data/m.fdb", "/data/m.fdb"},
        {"localhost:/data/m.fdb", "localhost:/data/m.fdb"},
        {"db-host/3051:m.fdb", "db-host/3051:m.fdb"},
    };
    // Names of the host:path and host/port:path forms pass through unchanged.
    for (const auto& [path, name] : cases) EXPECT_EQ(DatabaseConnectionName(path), name) << path;
}

} // namespace
