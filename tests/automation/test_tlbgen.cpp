// kt-tlbgen from the build tree on real files: faulty descriptions stop it with "FILE:LINE: message", exit code 1
// and nothing written; the toy's dump equals its golden; a dump reads back as the same library; accepted forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Golden.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

namespace {

namespace fs = std::filesystem;

const std::string kLibrary = "library lib {D0784073-92B8-4BFE-8935-1468C78AD879} 1.0 lcid 0x409\n";
const std::string kGuidA = "{3A13ED17-068D-451F-B966-F2B7CE729692}";
const std::string kGuidB = "{8CEABC6C-EA42-4B94-98B2-30E1C55B31E8}";
const std::string kGuidC = "{E31D4FB4-6493-4D31-BD34-84164D6F9714}";

// Prepends the generator's path to args before running it.
vtest::ProcessResult RunTlbgen(const std::vector<std::string>& args) {
    std::vector<std::string> all = {KT_TLBGEN};
    all.insert(all.end(), args.begin(), args.end());
    return vtest::RunProcess(all, "", std::chrono::seconds(60));
}

// Sorted file names in dir, or none if dir does not exist. A run that never created the out folder
// and one that left it empty compare equal.
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct TBadCase {
    const char* Name;
    // The description after the library line (which is line 1).
    std::string Text;
    // "LINE: message"
    std::string Error;
};

// 33 interfaces, each on the one before.
std::string DeepChain() {
    std::string text;
    for (int i = 0; i <= 32; ++i) {
        char guid[64];
        std::snprintf(guid, sizeof guid, "{%08X-0000-4000-8000-000000000000}", i + 1);
        text += "interface J" + std::to_string(i) + " " + guid + (i ? " : J" + std::to_string(i - 1) : "") + " {\n}\n";
    }
    return text;
}

std::vector<TBadCase> BadCases() {
    const std::string a = "interface IA " + kGuidA + " {\n";
    return {
        {"chain too deep", DeepChain(), "66: the chain of J32 is deeper than 32 interfaces"},
        {"guid too short", "interface IA {1234} {\n}\n", "2: malformed GUID '{1234}'"},
        {"guid non-hex digit", "interface IA {3A13ED17-068D-451F-B966-F2B7CE72969G} {\n}\n",
         "2: malformed GUID '{3A13ED17-068D-451F-B966-F2B7CE72969G}'"},
        {"guid without closing brace", "interface IA {3A13ED17-068D-451F-B966-F2B7CE729692 x\n",
         "2: malformed GUID '{3A13ED17-068D-451F-B966-F2B7CE729692 x'"},
        {"guid without hyphens", "coclass C {3A13ED17068D451FB966F2B7CE72969200} default IA\n",
         "2: malformed GUID '{3A13ED17068D451FB966F2B7CE72969200}'"},
        {"unknown type", a + "  1 X: I8 ro\n}\n", "3: unknown type 'I8'"},
        {"unknown interface type", a + "  1 X(INope* P)\n}\n", "3: unknown type 'INope*'"},
        {"interface type without star", a + "  1 X: IA rw\n}\n", "3: interface type 'IA' is written 'IA*'"},
        {"enum as interface", "enum E { e0 = 0 }\n" + a + "  1 X: E* ro\n}\n", "4: 'E' is not an interface"},
        {"unknown base", "interface IB " + kGuidB + " : INope {\n}\n", "2: unknown base interface 'INope'"},
        {"base declared later", "interface IB " + kGuidB + " : IA {\n}\n" + a + "}\n",
         "2: base interface 'IA' is declared later (line 4)"},
        {"base is a dispinterface", "dispinterface IE " + kGuidA + " {\n}\ninterface IB " + kGuidB + " : IE {\n}\n",
         "4: base 'IE' is not an interface"},
        {"dispid twice", a + "  1 X()\n  1 Y()\n}\n", "4: DISPID 1 used twice in the chain of IA: IA.X and IA.Y"},
        {"dispid twice in the chain", a + "  30 V: BSTR ro\n}\ninterface IB " + kGuidB + " : IA {\n  30 W()\n}\n",
         "6: DISPID 30 used twice in the chain of IB: IA.V and IB.W"},
        {"name twice in the chain, other case",
         a + "  1 Count: I4 rw\n}\ninterface IB " + kGuidB + " : IA {\n  2 count()\n}\n",
         "6: member name 'count' used twice in the chain of IB: IA.Count and IB.count"},
        {"dispinterface dispid twice", "dispinterface IE " + kGuidA + " {\n  1 A()\n  1 B()\n}\n",
         "4: DISPID 1 used twice in the chain of IE: IE.A and IE.B"},
        {"missing closing brace before the next declaration", a + "  1 X()\ninterface IB " + kGuidB + " {\n}\n",
         "4: missing '}' of interface IA (line 2) before 'interface'"},
        {"missing closing brace at the end", a + "  1 X()\n", "2: interface IA has no closing '}'"},
        {"missing opening brace", "interface IA " + kGuidA + "\n  1 X()\n}\n", "2: expected '{', found end of line"},
        {"enum without closing brace", "enum E { e0 = 0,\n  e1 = 1\n", "2: enum E has no closing '}'"},
        {"property without access", a + "  1 X: I4\n}\n", "3: expected 'ro' or 'rw', found end of line"},
        {"two members on a line", a + "  1 X()  2 Y()\n}\n", "3: expected end of line, found '2'"},
        {"out parameter not BSTR*", a + "  1 X(out I4* V)\n}\n", "3: an out parameter is written 'out BSTR* Name'"},
        {"inout parameter not VARIANT_BOOL*", a + "  1 X(inout BSTR* V)\n}\n",
         "3: an inout parameter is written 'inout VARIANT_BOOL* Name'"},
        {"pointer type in parameter", a + "  1 X(BSTR* V)\n}\n", "3: 'BSTR*' is only an out or inout parameter's type"},
        {"parameter name twice", a + "  1 X(I4 A, BSTR a)\n}\n", "3: parameter name 'a' used twice in X"},
        {"property in a dispinterface", "dispinterface IE " + kGuidA + " {\n  1 X: I4 ro\n}\n",
         "3: dispinterface IE declares methods only"},
        {"reserved name", a + "  1 delete()\n}\n", "3: 'delete' is a reserved name"},
        {"framework prefix", a + "  1 ktCall()\n}\n", "3: 'ktCall' is a reserved name"},
        {"generated name taken", a + "  1 Count: I4 rw\n  2 get_Count()\n}\n",
         "4: member get_Count of IA needs the function name get_Count, taken by IA.Count"},
        {"IDispatch member name", a + "  1 Invoke()\n}\n",
         "3: member Invoke of IA needs the function name Invoke, taken by IDispatch"},
        {"member named like a type", a + "  1 IA()\n}\n",
         "3: member IA of IA needs the function name IA, taken by the library's IA (line 2)"},
        {"parameter named like a generated function", a + "  1 Count: I4 rw\n  2 M(I4 GetCount)\n}\n",
         "4: parameter name 'GetCount' of M is taken by IA.Count"},
        {"parameter named like a GUID constant", a + "  1 M(I4 IID_IA)\n}\n",
         "3: parameter name 'IID_IA' of M is taken by the library's IID_IA (line 2)"},
        {"parameter named like the object core", a + "  1 M(I4 ComObject)\n}\n",
         "3: parameter name 'ComObject' of M is taken by the server base"},
        {"negative dispid", a + "  -1 X()\n}\n", "3: expected a member (DISPID Name...), found '-'"},
        {"dispid not a number", a + "  1a X()\n}\n", "3: malformed DISPID '1a'"},
        {"dispid out of range", a + "  2147483648 X()\n}\n", "3: DISPID '2147483648' is out of range"},
        {"enum value out of range", "enum E { e0 = 0x80000000 }\n",
         "2: enumeration value '0x80000000' is out of range"},
        {"enum trailing comma", "enum E { e0 = 0, }\n", "2: expected an enumeration value name, found '}'"},
        {"enum value name twice", "enum E { e0 = 0 }\nenum F { e0 = 1 }\n",
         "3: name 'e0' is used twice (also on line 2)"},
        {"guid twice", a + "}\ninterface IB " + kGuidA + " {\n}\n", "4: the GUID of IB is also used on line 2"},
        {"coclass default unknown", "coclass C " + kGuidB + " default INope\n",
         "2: the default of coclass C must be an interface: 'INope'"},
        {"coclass source not a dispinterface", a + "}\ncoclass C " + kGuidB + " default IA source IA\n",
         "4: the source of coclass C must be a dispinterface: 'IA'"},
        {"text after a coclass", a + "}\ncoclass C " + kGuidB + " default IA extra\n",
         "4: expected end of line, found 'extra'"},
        {"unknown declaration", "struct S {\n",
         "2: expected a declaration (library, enum, interface, dispinterface or "
         "coclass), found 'struct'"},
        {"control byte", "interface IA " + kGuidA + " {\n  1 X\x01()\n}\n", "3: expected '(' or ':', found '\\x01'"},
    };
}

TEST(Tlbgen, BadDescriptionsStopWithFileLineMessageAndWriteNothing) {
    // Faults of the library line itself and of its place, then the others after a good library line.
    struct TWhole {
        // These cases carry their complete text with the library line. The BadCases entries are
        // appended with kLibrary put in front.
        const char* Name;
        std::string Text, Error;
    };
    std::vector<TWhole> whole = {
        {"library guid", "library lib {D0784073-92B8-4BFE-8935} 1.0 lcid 0x409\n",
         "1: malformed GUID '{D0784073-92B8-4BFE-8935}'"},
        {"library version", "library lib {D0784073-92B8-4BFE-8935-1468C78AD879} 1 lcid 0x409\n",
         "1: malformed version '1' (MAJOR.MINOR)"},
        {"library without lcid", "library lib {D0784073-92B8-4BFE-8935-1468C78AD879} 1.0\n",
         "1: expected 'lcid', found end of line"},
        {"no library first", "# comment\n\ninterface IA " + kGuidA + " {\n}\n",
         "3: the description must start with 'library NAME {GUID} MAJOR.MINOR lcid N'"},
        {"second library", kLibrary + kLibrary, "2: a second library declaration"},
        {"empty file", "", "1: no library declaration"},
    };
    for (const TBadCase& c : BadCases()) whole.push_back({c.Name, kLibrary + c.Text, c.Error});

    vtest::TempDir dir;
    const std::string description = dir.path() + "/bad.ktidl";
    const std::string out = dir.path() + "/out";
    for (const TWhole& c : whole) {
        SCOPED_TRACE(c.Name);
        vtest::WriteTextFile(description, c.Text);
        // The same description path and out folder serve every case. Since no run may write
        // anything, out must stay empty throughout, which the Listing check relies on.
        const vtest::ProcessResult r = RunTlbgen({"--namespace", "lib", "--out-dir", out, description});
        EXPECT_EQ(r.exitCode, 1);
        // stderr must be exactly the description path, a colon, then LINE: message and a newline,
        // with nothing else.
        EXPECT_EQ(r.err, description + ":" + c.Error + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Listing(out), std::vector<std::string>{});
    }
}

TEST(Tlbgen, AFailedRunLeavesEarlierOutputsAsTheyWere) {
    vtest::TempDir dir;
    const std::string out = dir.path() + "/out";
    // A good run first fills out with the toy's four files, and their contents are kept to compare
    // after the failed run.
    ASSERT_EQ(RunTlbgen({"--out-dir", out, KT_TOY_DIR "/toy.ktidl"}).exitCode, 0);
    const std::vector<std::string> files = Listing(out);
    EXPECT_EQ(files, (std::vector<std::string>{"toy.dump", "toy.h", "toy_server.h", "toy_tables.cpp"}));
    std::vector<std::string> before;
    for (const std::string& f : files) before.push_back(vtest::ReadTextFile(out + "/" + f));

    // The same library with a fault near its end: everything before it was read.
    std::string text = vtest::ReadTextFile(KT_TOY_DIR "/toy.ktidl");
    // The short GUID is appended at the very end, so the failure comes only after all of the toy's
    // declarations were read.
    text += "coclass Broken {12345678-1234-1234-1234-12345678} default IToy\n";
    const std::string description = dir.path() + "/toy.ktidl";
    vtest::WriteTextFile(description, text);
    const vtest::ProcessResult r = RunTlbgen({"--out-dir", out, description});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("malformed GUID"), std::string::npos) << r.err;
    // The failed run neither deletes, adds nor changes any file that was already there.
    EXPECT_EQ(Listing(out), files);
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(vtest::ReadTextFile(out + "/" + files[i]), before[i]);
}

TEST(Tlbgen, ToyDumpEqualsTheGoldenAndReadsBackAsItself) {
    vtest::TempDir dir;
    const vtest::ProcessResult r = RunTlbgen({"--namespace", "toy", "--out-dir", dir.path(), KT_TOY_DIR "/toy.ktidl"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string dump = vtest::ReadTextFile(dir.path() + "/toy.dump");
    // An empty result means the dump matched the golden file.
    const std::string diff = vtest::CompareGolden(KT_TOY_DIR "/toy.dump", dump);
    EXPECT_TRUE(diff.empty()) << diff;

    // The dump is a description of the same library: generating from it gives the same dump and the same code
    // (but for the first line, which names the source).
    const std::string again = dir.path() + "/again";
    // The dump is fed back as a description into a fresh folder.
    const vtest::ProcessResult r2 = RunTlbgen({"--namespace", "toy", "--out-dir", again, dir.path() + "/toy.dump"});
    ASSERT_EQ(r2.exitCode, 0) << r2.err;
    EXPECT_EQ(vtest::ReadTextFile(again + "/toy.dump"), dump);
    // find returns the index of the first newline, and substr from there keeps the newline itself,
    // so only the first line's text is dropped.
    const auto body = [](const std::string& text) { return text.substr(text.find('\n')); };
    for (const char* f : {"toy.h", "toy_tables.cpp", "toy_server.h"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(body(vtest::ReadTextFile(again + "/" + f)), body(vtest::ReadTextFile(dir.path() + "/" + f)));
    }
}

TEST(Tlbgen, AcceptedFormsPrintInTheFixedForm) {
    struct TCase {
        const char* Name;
        std::string Text;
        // Lines the dump must hold.
        std::vector<std::string> Lines;
    };
    // Slot numbers start at 7 for an interface without a user base, after IUnknown's three and
    // IDispatch's four methods. A read-write property takes two slots: in the fourth case IA uses
    // 7 and 8 for A and 9 for B, so IB starts at 10. Enumeration values print in decimal, so
    // 0x7FFFFFFF prints as 2147483647.
    const std::vector<TCase> cases = {
        {"lower-case GUID, one-line block, explicit IDispatch base",
         "interface IA {3a13ed17-068d-451f-b966-f2b7ce729692} : IDispatch { 5 Go(VARIANT V) -> VARIANT }\n",
         {"interface IA {3A13ED17-068D-451F-B966-F2B7CE729692} {  # dual, first slot 7",
          "  5 Go(VARIANT V) -> VARIANT  # method, slot 7"}},
        {"CR LF, tabs, comments and blank lines",
         "# head\r\n\r\ninterface IA " + kGuidA + " {\t# open\r\n\t1 A: I4 rw\t# count\r\n\r\n}\r\n",
         {"  1 A: I4 rw  # property get, slot 7; put, slot 8"}},
        {"enum over lines, negative and hex values",
         "enum E {\n  eLow = -2147483648,\n  eHex = 0x7FFFFFFF\n}\n",
         {"enum E { eLow = -2147483648, eHex = 2147483647 }"}},
        {"slots continue after a base's read-write property",
         "interface IA " + kGuidA + " {\n  1 A: I4 rw\n  2 B()\n}\ninterface IB " + kGuidB +
             " : IA {\n  3 C: BSTR ro\n}\n",
         {"interface IB {8CEABC6C-EA42-4B94-98B2-30E1C55B31E8} : IA {  # dual, first slot 10",
          "  3 C: BSTR ro  # property get, slot 10"}},
        {"forward interface types, out and inout parameters",
         "interface IA " + kGuidA + " {\n  1 M(IB* Item, out BSTR* Text, inout VARIANT_BOOL* Ok) -> IB*\n}\n" +
             "interface IB " + kGuidB + " {\n}\n",
         {"  1 M(IB* Item, out BSTR* Text, inout VARIANT_BOOL* Ok) -> IB*  # method, slot 7"}},
        {"coclass with and without source",
         "interface IA " + kGuidA + " {\n}\ndispinterface IE " + kGuidB + " {\n}\ncoclass C " + kGuidC +
             " default IA source IE\n",
         {"dispinterface IE {8CEABC6C-EA42-4B94-98B2-30E1C55B31E8} {  # dispatch only",
          "coclass C {E31D4FB4-6493-4D31-BD34-84164D6F9714} default IA source IE"}},
    };
    vtest::TempDir dir;
    const std::string description = dir.path() + "/lib.ktidl";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own out folder, named by its index in cases, computed from the
        // element's address.
        const std::string out = dir.path() + "/" + std::to_string(&c - cases.data());
        vtest::WriteTextFile(description, kLibrary + c.Text);
        const vtest::ProcessResult r = RunTlbgen({"--out-dir", out, description});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string dump = vtest::ReadTextFile(out + "/lib.dump");
        // Each line is searched with a newline on both sides, so it must match a whole line of the
        // dump, not part of one.
        for (const std::string& line : c.Lines) EXPECT_NE(dump.find("\n" + line + "\n"), std::string::npos) << dump;
    }
}

TEST(Tlbgen, ARetvalNeverTakesAParameterName) {
    vtest::TempDir dir;
    const std::string description = dir.path() + "/lib.ktidl";
    vtest::WriteTextFile(description,
                         kLibrary + "interface IA " + kGuidA + " {\n  1 M(BSTR Result, I4 Result2) -> I4\n}\n");
    // M already has parameters named Result and Result2, so the generated return parameter becomes
    // Result3, as the header line shows. The namespace a::b also appears in nested form.
    ASSERT_EQ(RunTlbgen({"--namespace", "a::b", "--out-dir", dir.path(), description}).exitCode, 0);
    const std::string header = vtest::ReadTextFile(dir.path() + "/lib.h");
    EXPECT_NE(header.find("namespace a::b {"), std::string::npos);
    EXPECT_NE(header.find("virtual HRESULT M(BSTR Result, std::int32_t Result2, std::int32_t* Result3) = 0;"),
              std::string::npos)
        << header;
}

TEST(Tlbgen, CommandLineFaults) {
    vtest::TempDir dir;
    const std::string missing = dir.path() + "/missing.ktidl";
    struct TCase {
        std::vector<std::string> Args;
        int Exit;
        std::string ErrStart;
    };
    // Usage faults exit with 2 and an unreadable description with 1. Only the start of stderr is
    // compared, since usage text may follow.
    const std::vector<TCase> cases = {
        {{}, 2, "kt-tlbgen: no description given\nusage:"},
        {{KT_TOY_DIR "/toy.ktidl"}, 2, "kt-tlbgen: no --out-dir given\n"},
        {{"--out-dir"}, 2, "kt-tlbgen: --out-dir needs a value\n"},
        {{"--bogus", KT_TOY_DIR "/toy.ktidl"}, 2, "kt-tlbgen: unknown option --bogus\n"},
        {{"--namespace", "a b", "--out-dir", dir.path(), KT_TOY_DIR "/toy.ktidl"},
         2,
         "kt-tlbgen: 'a b' cannot be a namespace name\n"},
        {{"--out-dir", dir.path(), missing}, 1, missing + ": cannot read: No such file or directory\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        const vtest::ProcessResult r = RunTlbgen(c.Args);
        EXPECT_EQ(r.exitCode, c.Exit);
        EXPECT_EQ(r.err.substr(0, c.ErrStart.size()), c.ErrStart) << r.err;
    }
    // No run writes anything, including the one given a valid out folder but a bad namespace.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
}

} // namespace
