// The tool's settings file against the real control library, loaded as the tool loads it: what a file gives the
// controls, what the controls give back to it, and the bytes of the file around them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

#include "host/CommandLine.h"
#include "host/Settings.h"
#include "tests/support/TempDir.h"

// The controls come from the library the tool loads, not from classes linked into the test.
#define VXTEST_HOST
#include "tests/automation/VarentaxRig.h"

using namespace varentax;
using namespace vxtest;
using varenta::EHostUsageError;
using varenta::THostSettings;

namespace {

// Every control in these tests is made from this one library file, whose path comes from the
// build.
const std::string kLibrary = VARENTAX_LIBRARY;

// SetUp installs this as ClassObjectSource, so each class object a test asks for is looked up in
// kLibrary by its class id, and the library's HRESULT comes back unchanged.
HRESULT FromLibrary(REFCLSID Clsid, REFIID Iid, void** Out) {
    return ktGetClassObjectFromFile(kLibrary.c_str(), Clsid, Iid, Out);
}

// The controls a comparison of two scripts uses, and the comparison's server options.
struct Controls {
    // The comparison control; it also owns the server options that Options points to.
    kt::ComPtr<IVarentaControl> V;
    kt::ComPtr<IIBSQLExecControl> X;
    kt::ComPtr<IIBScriptExtractControl> Master;
    kt::ComPtr<IIBDBExtractControl> Target;
    // These are V's own server options, fetched from V and not created separately, so they stay
    // null when V could not be made.
    kt::ComPtr<IIBServerOptions> Options;

    // A control that cannot be made leaves its pointer null and the constructor goes on; each test
    // asks Made before touching any of them.
    Controls() {
        V = Create<IVarentaControl>(CLSID_Varenta, IID_IVarentaControl);
        X = Create<IIBSQLExecControl>(CLSID_IBSQLExec, IID_IIBSQLExecControl);
        Master = Create<IIBScriptExtractControl>(CLSID_IBScriptExtract, IID_IIBScriptExtractControl);
        Target = Create<IIBDBExtractControl>(CLSID_IBDBExtract, IID_IIBDBExtractControl);
        if (V) V->get_IBServerOptions(Options.Receive());
    }
    // True only when all five pointers hold objects, the server options included.
    bool Made() const { return V && X && Master && Target && Options; }

    // Each control reads the section named after it, and the server options read theirs last. This
    // call order is the order in which warnings reach Warn, so the Varenta warnings come before
    // the IBServerOptions ones.
    void Apply(const THostSettings& Settings, const std::function<void(const std::string&)>& Warn) {
        Settings.ApplyTo("Varenta", V.Get(), Warn);
        Settings.ApplyTo("IBSQLExec", X.Get(), Warn);
        Settings.ApplyTo("Master", Master.Get(), Warn);
        Settings.ApplyTo("Target", Target.Get(), Warn);
        Settings.ApplyServerOptions(Options.Get(), Warn);
    }
    // The reverse of Apply, in the same order: each control's current values go into its section
    // of Settings in memory, and the file changes only when Save is called.
    void Capture(THostSettings& Settings, const std::function<void(const std::string&)>& Warn) {
        Settings.Capture("Varenta", V.Get(), Warn);
        Settings.Capture("IBSQLExec", X.Get(), Warn);
        Settings.Capture("Master", Master.Get(), Warn);
        Settings.Capture("Target", Target.Get(), Warn);
        Settings.CaptureServerOptions(Options.Get(), Warn);
    }
};

// A nonzero VARIANT_BOOL reads as "true", so VARIANT_TRUE shows as "true", as the file writes it.
std::string AsText(VARIANT_BOOL Value) {
    return Value ? "true" : "false";
}
// Numbers print in decimal, as in "Errors=3".
std::string AsText(std::int32_t Value) {
    return std::to_string(Value);
}
// The BSTR a getter filled is passed to Take, which yields the text that Describe compares.
std::string AsText(BSTR Value) {
    return Take(Value);
}
// An enum prints as its number, so coTable | coView shows as 48, the same text the file keeps.
template <class E>
requires std::is_enum_v<E> std::string AsText(E Value) {
    return std::to_string(Value);
}

// One property through its getter, as text; "?" when the getter fails.
template <class O, class I, class T> std::string Read(O* Object, HRESULT (I::*Get)(T*)) {
    // The value starts zeroed, a null BSTR for texts. Any result other than S_OK, S_FALSE
    // included, gives "?" without reading the value, so a getter that fails can never pass for a
    // default.
    T value{};
    if ((Object->*Get)(&value) != S_OK) return "?";
    return AsText(value);
}

// Every property a settings file holds, read through the interfaces, one per line.
std::string Describe(Controls& C) {
    using V = IVarentaControl;
    using X = IIBSQLExecControl;
    using O = IIBServerOptions;
    // The order of this table is the order of Describe's lines. Each line reads
    // Section.Property=value, and the replace helper in the refusal test matches exact whole
    // lines.
    const std::pair<const char*, std::string> values[] = {
        {"Varenta.ShowFullLog", Read(C.V.Get(), &V::get_ShowFullLog)},
        {"Varenta.DatabaseType", Read(C.V.Get(), &V::get_DatabaseType)},
        {"Varenta.CompareObjects", Read(C.V.Get(), &V::get_CompareObjects)},
        {"Varenta.KeepLines", Read(C.V.Get(), &V::get_KeepLines)},
        {"Varenta.GenerateCOMMIT", Read(C.V.Get(), &V::get_GenerateCOMMIT)},
        {"IBSQLExec.BreakOnError", Read(C.X.Get(), &X::get_BreakOnError)},
        {"IBSQLExec.DbCharSet", Read(C.X.Get(), &X::get_DbCharSet)},
        {"IBSQLExec.AutoDDL", Read(C.X.Get(), &X::get_AutoDDL)},
        {"IBSQLExec.Errors", Read(C.X.Get(), &X::get_Errors)},
        {"Master.ScriptFileName", Read(C.Master.Get(), &IIBScriptExtractControl::get_ScriptFileName)},
        {"Master.ShowFullLog", Read(C.Master.Get(), &IIBScriptExtractControl::get_ShowFullLog)},
        {"Target.ScriptFileName", Read(C.Target.Get(), &IIBDBExtractControl::get_ScriptFileName)},
        {"Target.ShowFullLog", Read(C.Target.Get(), &IIBDBExtractControl::get_ShowFullLog)},
        {"IBServerOptions.SQLServerVersion", Read(C.Options.Get(), &O::get_SQLServerVersion)},
        {"IBServerOptions.SqlDialect", Read(C.Options.Get(), &O::get_SqlDialect)},
        {"IBServerOptions.DbCharsetCompare", Read(C.Options.Get(), &O::get_DbCharsetCompare)},
        {"IBServerOptions.FldCharsetCompare", Read(C.Options.Get(), &O::get_FldCharsetCompare)},
        {"IBServerOptions.UpdateDescriptionMode", Read(C.Options.Get(), &O::get_UpdateDescriptionMode)},
        {"IBServerOptions.ModifySystemTables", Read(C.Options.Get(), &O::get_ModifySystemTables)},
    };
    // The result is one "name=value\n" line per entry, for example "IBSQLExec.Errors=3\n", so two
    // descriptions compare as plain strings.
    std::string out;
    for (const auto& [name, value] : values) out += std::string(name) + "=" + value + "\n";
    return out;
}

class HostSettings : public ::testing::Test {
protected:
    // COM is started without a registry and must succeed. Each test's class objects then come from
    // kLibrary through FromLibrary.
    void SetUp() override {
        ASSERT_EQ(ktComInitializeNoRegistry(), S_OK);
        ClassObjectSource = FromLibrary;
    }
    // The test body's Controls are locals, released before TearDown runs. Unused libraries are
    // freed while COM is still initialized, and COM is shut down after that.
    void TearDown() override {
        ktCoFreeUnusedLibraries();
        ktComUninitialize();
    }

    // Every warning a settings call reports is appended here in order, and the tests compare the
    // whole list.
    std::function<void(const std::string&)> Collect() {
        return [this](const std::string& Text) { Warnings.push_back(Text); };
    }
    // The tests write their files into this test's own temporary folder, under s.ini unless
    // another name is given.
    std::string Path(const std::string& Name = "s.ini") const { return Dir.path() + "/" + Name; }

    vtest::TempDir Dir;
    std::vector<std::string> Warnings;
};

// The round trip: controls set away from their defaults, captured and saved, then loaded into
// fresh controls, which must then read exactly as the changed ones did.
TEST_F(HostSettings, EverySectionRoundTripsThroughTheFile) {
    Controls made;
    ASSERT_TRUE(made.Made());
    // Taken before any put, this is what newly made controls read, and the fresh controls below
    // are checked against it.
    const std::string defaults = Describe(made);
    // Every value away from its default, texts with quotes, an apostrophe and bytes that are no UTF-8.
    ASSERT_EQ(made.V->put_ShowFullLog(VARIANT_FALSE), S_OK);
    ASSERT_EQ(made.V->put_DatabaseType(dbInterBase), S_OK);
    // OR-ing two enumerators gives an int, hence the cast; the file stores the sum as 48.
    ASSERT_EQ(made.V->put_CompareObjects(static_cast<ECmpObjSetType>(coTable | coView)), S_OK);
    ASSERT_EQ(made.V->put_KeepLines(VARIANT_FALSE), S_OK);
    ASSERT_EQ(made.V->put_GenerateCOMMIT(VARIANT_TRUE), S_OK);
    ASSERT_EQ(made.X->put_BreakOnError(VARIANT_TRUE), S_OK);
    ASSERT_EQ(made.X->put_DbCharSet(Bstr("WIN1251")), S_OK);
    ASSERT_EQ(made.X->put_AutoDDL(VARIANT_FALSE), S_OK);
    ASSERT_EQ(made.X->put_Errors(3), S_OK);
    // An apostrophe, double quotes and a lone 0xE9 byte, which is no valid UTF-8, must all pass
    // through the file unchanged.
    ASSERT_EQ(made.Master->put_ScriptFileName(Bstr("/data/It's \"master\" caf\xE9.sql")), S_OK);
    ASSERT_EQ(made.Master->put_ShowFullLog(VARIANT_TRUE), S_OK);
    // A leading space and a second '=' in the value: the line is split at its first '=', and the
    // space after it belongs to the value.
    ASSERT_EQ(made.Target->put_ScriptFileName(Bstr(" Таблица = 1.fdb")), S_OK);
    ASSERT_EQ(made.Target->put_ShowFullLog(VARIANT_TRUE), S_OK);
    ASSERT_EQ(made.Options->put_SQLServerVersion(st_InterBase_6x), S_OK);
    ASSERT_EQ(made.Options->put_SqlDialect(1), S_OK);
    ASSERT_EQ(made.Options->put_DbCharsetCompare(VARIANT_TRUE), S_OK);
    ASSERT_EQ(made.Options->put_FldCharsetCompare(VARIANT_TRUE), S_OK);
    ASSERT_EQ(made.Options->put_UpdateDescriptionMode(udDescribe), S_OK);
    ASSERT_EQ(made.Options->put_ModifySystemTables(VARIANT_TRUE), S_OK);
    // No getter may fail and at least one value must differ, or the round trip below would prove
    // nothing.
    const std::string changed = Describe(made);
    ASSERT_EQ(changed.find('?'), std::string::npos) << changed;
    ASSERT_NE(changed, defaults);

    // The file does not exist yet, and Load gives empty settings for a missing file.
    THostSettings settings = THostSettings::Load(Path());
    made.Capture(settings, Collect());
    std::string error;
    // Save reports failure through its result and puts the reason into error.
    ASSERT_TRUE(settings.Save(Path(), error)) << error;
    // Sections appear in the order they were captured, with a blank line before each one after the
    // first, and names in each control's own order. Enums are stored as numbers and booleans as
    // true or false.
    EXPECT_EQ(ReadFile(Path()), "[Varenta]\n"
                                "ShowFullLog=false\n"
                                "DatabaseType=1\n"
                                "CompareObjects=48\n"
                                "KeepLines=false\n"
                                "GenerateCOMMIT=true\n"
                                "\n[IBSQLExec]\n"
                                "BreakOnError=true\n"
                                "DbCharSet=WIN1251\n"
                                "AutoDDL=false\n"
                                "Errors=3\n"
                                "\n[Master]\n"
                                "ScriptFileName=/data/It's \"master\" caf\xE9.sql\n"
                                "ShowFullLog=true\n"
                                "\n[Target]\n"
                                "ScriptFileName= Таблица = 1.fdb\n"
                                "ShowFullLog=true\n"
                                "\n[IBServerOptions]\n"
                                "SQLServerVersion=2\n"
                                "SqlDialect=1\n"
                                "DbCharsetCompare=true\n"
                                "FldCharsetCompare=true\n"
                                "UpdateDescriptionMode=1\n"
                                "ModifySystemTables=true\n");

    // New controls must start from the same defaults, or the comparison after Apply would not show
    // what the file gave them.
    Controls fresh;
    ASSERT_TRUE(fresh.Made());
    ASSERT_EQ(Describe(fresh), defaults);
    fresh.Apply(THostSettings::Load(Path()), Collect());
    EXPECT_EQ(Describe(fresh), changed);
    // The message reads front() only when the check fails, that is, only when Warnings holds an
    // entry.
    EXPECT_TRUE(Warnings.empty()) << Warnings.front();

    // Saved again unchanged, the file keeps its bytes.
    const std::string before = ReadFile(Path());
    // Loading, capturing the same values and saving again must give back the same bytes.
    THostSettings again = THostSettings::Load(Path());
    fresh.Capture(again, Collect());
    ASSERT_TRUE(again.Save(Path(), error)) << error;
    EXPECT_EQ(ReadFile(Path()), before);
}

TEST_F(HostSettings, TheOptionsOfACommandLineAreWhatTheFileKeeps) {
    Controls made;
    ASSERT_TRUE(made.Made());
    // --kinds table,view --server-version fb2 --full-log, as the tool sets them.
    ASSERT_EQ(made.V->put_CompareObjects(static_cast<ECmpObjSetType>(48)), S_OK);
    // st_FireBird_2x is stored as 7.
    ASSERT_EQ(made.Options->put_SQLServerVersion(st_FireBird_2x), S_OK);
    ASSERT_EQ(made.V->put_ShowFullLog(VARIANT_TRUE), S_OK);
    THostSettings settings = THostSettings::Load(Path());
    // Only Varenta and the server options are captured here, so the file gets no IBSQLExec section
    // and the last lookup below finds nothing.
    settings.Capture("Varenta", made.V.Get(), Collect());
    settings.CaptureServerOptions(made.Options.Get(), Collect());
    std::string error;
    ASSERT_TRUE(settings.Save(Path(), error)) << error;
    EXPECT_TRUE(Warnings.empty());

    THostSettings loaded = THostSettings::Load(Path());
    std::string value;
    ASSERT_TRUE(loaded.Find("Varenta", "CompareObjects", value));
    EXPECT_EQ(value, "48");
    ASSERT_TRUE(loaded.Find("IBServerOptions", "SQLServerVersion", value));
    EXPECT_EQ(value, "7");
    // Section and property names match in any case.
    ASSERT_TRUE(loaded.Find("varenta", "showfulllog", value)); // names ignore case, as the bags do
    EXPECT_EQ(value, "true");
    EXPECT_FALSE(loaded.Find("Varenta", "Foo", value));
    EXPECT_FALSE(loaded.Find("IBSQLExec", "BreakOnError", value));
}

// A file with unknown names, text where numbers or booleans belong, and a number beyond 32 bits.
// Every other entry still loads, and each bad one produces a single warning.
TEST_F(HostSettings, UnknownEntriesAndRefusedValuesWarnAndTheOthersLoad) {
    WriteFile(Path(), "[Varenta]\n"
                      "Foo=1\n"
                      "CompareObjects=abc\n"
                      "KeepLines=false\n"
                      "GenerateCOMMIT=maybe\n"
                      "DatabaseType=99999999999\n"
                      "[IBServerOptions]\n"
                      "SQLServerVersion=99\n"
                      "SqlDialect=1\n"
                      "ModifySystemTables=yes\n"
                      "UpdateDescriptionMode=1\n"
                      "Bar=2\n"
                      "[IBSQLExec]\n"
                      "DbCharSet=WIN1251\n"
                      "AutoDDL = false \n"
                      "[Master]\n"
                      "ShowFullLog=true\n"
                      "ScriptFileName=\n");
    Controls made;
    ASSERT_TRUE(made.Made());
    const std::string defaults = Describe(made);
    made.Apply(THostSettings::Load(Path()), Collect());

    // Each warning names its section and line (unknown names first, then in the control's order); what a refusal
    // says after that is the control's.
    const std::vector<std::string> expected = {
        "settings: unknown entry [Varenta] Foo",
        "settings: [Varenta] DatabaseType=99999999999 refused: ",
        "settings: [Varenta] CompareObjects=abc refused: ",
        "settings: [Varenta] GenerateCOMMIT=maybe refused: ",
        "settings: [IBServerOptions] SQLServerVersion=99 refused: ",
        "settings: [IBServerOptions] ModifySystemTables=yes refused: ",
        "settings: unknown entry [IBServerOptions] Bar",
    };
    // Only the prefix of each warning is fixed. A refusal must also add text of its own: more than
    // two characters after "refused: ".
    ASSERT_EQ(Warnings.size(), expected.size()) << ::testing::PrintToString(Warnings);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Warnings[i].substr(0, expected[i].size()), expected[i]) << Warnings[i];
        if (Warnings[i].find("refused") != std::string::npos) {
            EXPECT_GT(Warnings[i].size(), expected[i].size() + 2) << "no reason given: " << Warnings[i];
        }
    }
    // The refused ones kept their values; the others loaded.
    std::string want = defaults;
    // The helper matches From followed by "\n", so "IBSQLExec.DbCharSet=" hits only the line with
    // an empty value. It replaces From.size() characters, which keeps the line end. A failed
    // ASSERT inside it ends only the lambda; the failure is still recorded.
    auto replace = [&](const std::string& From, const std::string& To) {
        const std::size_t at = want.find(From + "\n");
        ASSERT_NE(at, std::string::npos) << From;
        want.replace(at, From.size(), To);
    };
    // The values that loaded. Every refused or unknown entry leaves its line at the default.
    replace("Varenta.KeepLines=true", "Varenta.KeepLines=false");
    replace("IBServerOptions.SqlDialect=3", "IBServerOptions.SqlDialect=1");
    replace("IBServerOptions.UpdateDescriptionMode=0", "IBServerOptions.UpdateDescriptionMode=1");
    replace("IBSQLExec.DbCharSet=", "IBSQLExec.DbCharSet=WIN1251");
    replace("IBSQLExec.AutoDDL=true", "IBSQLExec.AutoDDL=false");
    replace("Master.ShowFullLog=false", "Master.ShowFullLog=true");
    EXPECT_EQ(Describe(made), want);
}

// Each malformed file must throw, and the message gives the path and the 1-based line of the first
// bad line.
TEST_F(HostSettings, MalformedLinesNameTheFileAndTheLine) {
    struct Case {
        const char* text;
        int line;
    };
    // A '#' comment before any section is allowed, but a value there is not. Only '#' starts a
    // comment, and only on a line of its own. CR LF counts as one line end, and a last line
    // without an end is still numbered.
    const Case cases[] = {
        {"[Varenta\n", 1},
        {"[]\n", 1},
        {"[ ]\n", 1},
        {"# before\nCompareObjects=16\n", 2}, // a value before any section
        {"[Varenta]\nCompareObjects\n", 2},
        {"[Varenta]\n=16\n", 2},
        {"[Varenta]\n  = 16\n", 2},
        {"[Varenta]\r\n# note\r\n\r\nShowFullLog=true\r\njunk\r\n", 5},
        {"[Varenta] # a comment after a header\n", 1},
        {"[Varenta]\nKeepLines=true\n; not a comment here\n", 3},
        {"[Varenta]\nKeepLines=true\nlast line without its end", 3},
    };
    // A Load that returns instead of throwing marks the case as failed and moves on to the next
    // case.
    for (const Case& c : cases) {
        WriteFile(Path(), c.text);
        try {
            THostSettings::Load(Path());
            ADD_FAILURE() << "loaded: " << c.text;
        } catch (const EHostUsageError& e) {
            EXPECT_EQ(e.Message, Path() + ":" + std::to_string(c.line) + ": malformed settings line") << c.text;
        }
    }
}

// A file using every allowed form; it must load with no warning.
TEST_F(HostSettings, WhatAFileMayHoldLoads) {
    // Comments, blank lines, spaces around names and headers, a byte-order mark, CR LF, a last line without its
    // line end, a section twice (its values in order, the last one given wins), names in any case.
    WriteFile(Path(), "\xEF\xBB\xBF# settings\r\n"
                      "\r\n"
                      "  [ Varenta ]  \r\n"
                      "   # indented comment\r\n"
                      "  KeepLines   =false\r\n"
                      "\t\r\n"
                      "[IBSQLExec]\r\n"
                      "dbcharset=UTF8\r\n"
                      "[Varenta]\r\n"
                      "KeepLines=true\r\n"
                      "compareobjects=16\r\n"
                      "[Master]\r\n"
                      "ScriptFileName=a=b.sql");
    Controls made;
    ASSERT_TRUE(made.Made());
    const THostSettings settings = THostSettings::Load(Path());
    // Varenta appears twice in the file but is listed once, at its first place.
    EXPECT_EQ(settings.Sections(), (std::vector<std::string>{"Varenta", "IBSQLExec", "Master"}));
    made.Apply(settings, Collect());
    EXPECT_TRUE(Warnings.empty()) << Warnings.front();
    const std::string described = Describe(made);
    // KeepLines is given false first and true later in the second Varenta section; the later value
    // wins.
    EXPECT_NE(described.find("Varenta.KeepLines=true\n"), std::string::npos) << described;
    EXPECT_NE(described.find("Varenta.CompareObjects=16\n"), std::string::npos) << described;
    EXPECT_NE(described.find("IBSQLExec.DbCharSet=UTF8\n"), std::string::npos) << described;
    // Only the first '=' splits the line, so the value keeps the second one.
    EXPECT_NE(described.find("Master.ScriptFileName=a=b.sql\n"), std::string::npos) << described;
}

// Each text goes in as the bytes after '=', is read back through the getter, and is saved again to
// the same bytes.
TEST_F(HostSettings, TextValuesAreBytes) {
    // A text property takes the bytes after '=' as they are: spaces, words and numbers stay texts.
    const char* values[] = {"caf\xE9.sql", "café.sql", "true", "12", " spaced.sql ", "It's \"q\".sql", ""};
    // Each value gets fresh controls, so nothing is carried over from the value before.
    for (const char* value : values) {
        const std::string file = "[Master]\nScriptFileName=" + std::string(value) + "\n";
        WriteFile(Path(), file);
        Controls made;
        ASSERT_TRUE(made.Made());
        THostSettings settings = THostSettings::Load(Path());
        settings.ApplyTo("Master", made.Master.Get(), Collect());
        BSTR name = nullptr;
        ASSERT_EQ(made.Master->get_ScriptFileName(&name), S_OK);
        EXPECT_EQ(Take(name), value);
        settings.Capture("Master", made.Master.Get(), Collect());
        std::string error;
        ASSERT_TRUE(settings.Save(Path(), error)) << error;
        // The file had only ScriptFileName, so capturing Master appends the missing ShowFullLog,
        // at its default false, after the section's last line.
        EXPECT_EQ(ReadFile(Path()), file + "ShowFullLog=false\n") << value;
    }
    EXPECT_TRUE(Warnings.empty()) << Warnings.front();
}

// Capture touches only the lines of its own section; the text before and after it, including a CR
// LF line and a final line with no end, must survive unchanged.
TEST_F(HostSettings, CaptureRewritesItsSectionAndKeepsTheRestByteForByte) {
    const std::string head = "# Settings of the nightly compare\n"
                             "\n"
                             "[Target]\n"
                             "  ScriptFileName = target.sql  \n"
                             "# kept as written\n"
                             "\n"
                             "[Custom]\n"
                             "Anything=goes\r\n"
                             "\n";
    const std::string tail = "\n"
                             "[IBServerOptions]\n"
                             "SqlDialect=1\n"
                             "# no line end after this one";
    WriteFile(Path(), head +
                          "[Varenta]\n"
                          "# the kinds we compare\n"
                          "CompareObjects = 16\n"
                          "Foo=1\n"
                          "KeepLines = false \n"
                          "CompareObjects=32\n"
                          "# trailing comment\n" +
                          tail);
    Controls made;
    ASSERT_TRUE(made.Made());
    THostSettings settings = THostSettings::Load(Path());
    settings.ApplyTo("Varenta", made.V.Get(), Collect());
    // One value is changed after Apply, so the capture has exactly one change to rewrite.
    ASSERT_EQ(made.V->put_CompareObjects(static_cast<ECmpObjSetType>(48)), S_OK);
    settings.Capture("Varenta", made.V.Get(), Collect());
    std::string error;
    // The first CompareObjects line is rewritten and the second one dropped. Foo is dropped, the
    // unchanged KeepLines keeps its spaces, and the missing names, at their defaults, follow the
    // trailing comment.
    ASSERT_TRUE(settings.Save(Path(), error)) << error;
    // The changed value rewritten in place, the unchanged one kept as written, a name given twice and an unknown
    // name gone, comments kept, the names the file lacked after the section's last line.
    EXPECT_EQ(ReadFile(Path()), head +
                                    "[Varenta]\n"
                                    "# the kinds we compare\n"
                                    "CompareObjects=48\n"
                                    "KeepLines = false \n"
                                    "# trailing comment\n"
                                    "ShowFullLog=true\n"
                                    "DatabaseType=0\n"
                                    "GenerateCOMMIT=false\n" +
                                    tail);

    // A section the file lacks comes at its end, after a line end the last line did not have.
    settings.Capture("IBSQLExec", made.X.Get(), Collect());
    // The same settings object saved a second time: the new section goes at the end of the file,
    // which first gets the line end its last line lacked.
    ASSERT_TRUE(settings.Save(Path(), error)) << error;
    const std::string saved = ReadFile(Path());
    EXPECT_EQ(saved.substr(saved.find("# no line end")), "# no line end after this one\n"
                                                         "\n[IBSQLExec]\n"
                                                         "BreakOnError=false\n"
                                                         "DbCharSet=\n"
                                                         "AutoDDL=true\n"
                                                         "Errors=0\n");
    // Over one Apply and two Captures, only the unknown Foo brings a warning, and it comes once.
    EXPECT_EQ(Warnings, std::vector<std::string>{"settings: unknown entry [Varenta] Foo"});
}

// A file that uses CR LF gets CR LF on every line Save writes, rewritten and appended lines alike,
// and a new section gets a blank CR LF line before it.
TEST_F(HostSettings, CrLfFilesGetCrLfLines) {
    WriteFile(Path(), "[IBSQLExec]\r\nDbCharSet=WIN1251\r\n\r\n[Varenta]\r\nKeepLines=true\r\n");
    Controls made;
    ASSERT_TRUE(made.Made());
    THostSettings settings = THostSettings::Load(Path());
    settings.ApplyTo("IBSQLExec", made.X.Get(), Collect());
    BSTR charset = nullptr;
    ASSERT_EQ(made.X->get_DbCharSet(&charset), S_OK);
    // The CR is part of the line end, so it never reaches the value.
    EXPECT_EQ(Take(charset), "WIN1251"); // no CR in the value
    ASSERT_EQ(made.V->put_KeepLines(VARIANT_FALSE), S_OK);
    settings.Capture("Varenta", made.V.Get(), Collect());
    // The file has no IBServerOptions section, so capturing them appends the whole section with
    // its current values.
    settings.CaptureServerOptions(made.Options.Get(), Collect());
    std::string error;
    ASSERT_TRUE(settings.Save(Path(), error)) << error;
    EXPECT_EQ(ReadFile(Path()), "[IBSQLExec]\r\nDbCharSet=WIN1251\r\n\r\n"
                                "[Varenta]\r\nKeepLines=false\r\n"
                                "ShowFullLog=true\r\nDatabaseType=0\r\nCompareObjects=65535\r\nGenerateCOMMIT=false\r\n"
                                "\r\n[IBServerOptions]\r\n"
                                "SQLServerVersion=5\r\nSqlDialect=3\r\nDbCharsetCompare=false\r\n"
                                "FldCharsetCompare=false\r\nUpdateDescriptionMode=0\r\nModifySystemTables=false\r\n");
    EXPECT_TRUE(Warnings.empty()) << Warnings.front();
}

// A value holding a line break would read back as lines of its own, here a separate
// BreakOnError=true, so Capture warns and does not write it.
TEST_F(HostSettings, AValueHoldingALineBreakIsNotSaved) {
    WriteFile(Path(), "[IBSQLExec]\nDbCharSet=UTF8\n");
    Controls made;
    ASSERT_TRUE(made.Made());
    THostSettings settings = THostSettings::Load(Path());
    ASSERT_EQ(made.X->put_DbCharSet(Bstr("UTF8\nBreakOnError=true")), S_OK);
    ASSERT_EQ(made.Master->put_ScriptFileName(Bstr("a\r\nb.sql")), S_OK);
    settings.Capture("IBSQLExec", made.X.Get(), Collect());
    settings.Capture("Master", made.Master.Get(), Collect());
    std::string error;
    // The other names of both sections are still written: IBSQLExec keeps its old DbCharSet, and
    // Master is saved without its ScriptFileName.
    ASSERT_TRUE(settings.Save(Path(), error)) << error;
    // The old value stays; a value the file never had is not written.
    EXPECT_EQ(ReadFile(Path()), "[IBSQLExec]\nDbCharSet=UTF8\nBreakOnError=false\nAutoDDL=true\nErrors=0\n"
                                "\n[Master]\nShowFullLog=false\n");
    EXPECT_EQ(Warnings, (std::vector<std::string>{
                            "settings: [IBSQLExec] DbCharSet not saved: its value holds a line break",
                            "settings: [Master] ScriptFileName not saved: its value holds a line break",
                        }));
}

// A missing file loads as empty settings with no error, and Save writes it from nothing, each name
// at the control's default.
TEST_F(HostSettings, AMissingFileIsEmptyAndSaveCreatesIt) {
    const std::string path = Path("new.ini");
    THostSettings settings = THostSettings::Load(path);
    std::string value;
    EXPECT_FALSE(settings.Find("Varenta", "CompareObjects", value));
    Controls made;
    ASSERT_TRUE(made.Made());
    settings.ApplyTo("Varenta", made.V.Get(), Collect());
    settings.Capture("Varenta", made.V.Get(), Collect());
    std::string error;
    ASSERT_TRUE(settings.Save(path, error)) << error;
    EXPECT_EQ(ReadFile(path), "[Varenta]\nShowFullLog=true\nDatabaseType=0\nCompareObjects=65535\nKeepLines=true\n"
                              "GenerateCOMMIT=false\n");
    EXPECT_TRUE(Warnings.empty()) << Warnings.front();
}

TEST_F(HostSettings, AFileThatCannotBeWrittenStaysAsItWas) {
    // Root is not stopped by permission bits, so the refusals below could not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string folder = Path("locked");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/s.ini";
    const std::string text = "[Varenta]\nKeepLines=true\n";
    WriteFile(file, text);
    // Read and search only: the folder's file stays readable, but nothing in the folder can be
    // created, replaced or removed.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    Controls made;
    ASSERT_TRUE(made.Made());
    THostSettings settings = THostSettings::Load(file);
    ASSERT_EQ(made.V->put_KeepLines(VARIANT_FALSE), S_OK);
    settings.Capture("Varenta", made.V.Get(), Collect());
    std::string error;
    // The refusal names the file, and the file itself must not change.
    EXPECT_FALSE(settings.Save(file, error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    // A file that does not exist cannot be created in the locked folder either.
    EXPECT_FALSE(settings.Save(folder + "/missing.ini", error));
    ::chmod(folder.c_str(), 0755);
    // Write access is given back before checking, so the temporary folder can be removed
    // afterwards. The file has its old bytes, and Save left no other file in the folder.
    EXPECT_EQ(ReadFile(file), text);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"s.ini"});

    // A read-only file in a folder that may be written is refused too, and so is a folder.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // A read-only file is refused even though its folder can be written, and the file keeps its
    // bytes.
    EXPECT_FALSE(settings.Save(file, error));
    EXPECT_EQ(ReadFile(file), text);
    // A path that names a folder is refused as well.
    EXPECT_FALSE(settings.Save(folder, error));
}

TEST_F(HostSettings, OnlyARegularFileIsRead) {
    // A FIFO nobody writes to would hang the tool; a folder is no settings file.
    const std::string fifo = Path("fifo.ini");
    // Opening a FIFO that no one writes to would block, so Load must refuse it before reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, Dir.path()}) {
        try {
            THostSettings::Load(path);
            ADD_FAILURE() << "loaded: " << path;
        } catch (const EHostUsageError& e) {
            // A FIFO and a folder both fail with the same message, which names the path.
            EXPECT_EQ(e.Message, path + ": cannot read the settings file: not a regular file");
        }
    }
}

} // namespace
