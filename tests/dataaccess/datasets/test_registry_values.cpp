// The registry value helpers over a store in a temporary folder: which variants are written and how they read
// back, sub-key lists and the look-up by a value, key paths given as parts, bad keys and failing stores, and the
// registry object the unit keeps.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dataaccess/datasets/RegistryValues.h"
#include "platform/base.h"
#include "platform/classes.h"
#include "platform/registry.h"
#include "platform/stringlist.h"
#include "tests/support/TempDir.h"

using namespace varenta;
using namespace plat;

namespace {

using Path = std::vector<std::string>;

// Key paths are given as parts. These two parents hold the alias keys and the kind keys that the
// tests create beneath them.
const Path kAliases = {"Software", "DACC_Software", "Aliases"};
const Path kKinds = {"Software", "DACC_Software", "Transation Kinds"};

// Takes the base by value, so the caller's path stays unchanged and a longer copy comes back;
// Below({"Software"}, "A") gives {"Software", "A"}.
Path Below(Path Base, const std::string& Name) {
    Base.push_back(Name);
    return Base;
}

// Puts a backslash before every part, so {"Software", "X"} becomes "\Software\X" and the empty
// path gives the empty string; the fixture helpers pass this to TRegistry.
std::string Joined(const Path& KeyPath) {
    std::string s;
    for (const auto& part : KeyPath) s += "\\" + part;
    return s;
}

// Walks from the low bound to the high bound inclusive, so it also fits arrays that do not start
// at zero; each element is converted with AsString.
std::vector<std::string> Strings(const Variant& Array) {
    std::vector<std::string> out;
    for (Integer i = VarArrayLowBound(Array, 1); i <= VarArrayHighBound(Array, 1); ++i)
        out.push_back(Array.GetElement({i}).AsString());
    return out;
}

class RegistryValuesTest : public ::testing::Test {
protected:
    // Each test gets its own fixture and so its own temporary folder, which means no test sees
    // keys another test wrote.
    void SetUp() override {
        // Setting the counter to 0 here and in TearDown keeps the failing write from the last test
        // from reaching any other test.
        TRegistryFile::FailWriteAt(0);
        store_ = dir_.path() + "/store";
        SetRegistryStoreDirectory(store_);
    }
    // Restoring both settings keeps the failure counter and the store folder from leaking into
    // tests outside this fixture, such as the unit test at the end.
    void TearDown() override {
        TRegistryFile::FailWriteAt(0);
        SetRegistryStoreDirectory("");
    }

    // The value's data type as the store kept it; rdUnknown when the key or the value is missing.
    static TRegDataType StoredType(const Path& KeyPath, const std::string& Name) {
        TRegistry reg;
        // A read-only open of a missing key gives rdUnknown without creating the key through the
        // probe.
        if (!reg.OpenKeyReadOnly(Joined(KeyPath))) return rdUnknown;
        return reg.GetDataType(Name);
    }
    // Uses a fresh TRegistry, so the answer does not depend on a key that another object has open.
    static bool KeyExists(const Path& KeyPath) { return TRegistry().KeyExists(Joined(KeyPath)); }

    // store_ lies inside dir_, so the store goes away together with the temporary folder.
    vtest::TempDir dir_;
    std::string store_;
};

TEST_F(RegistryValuesTest, WritesWhatBothListsHaveAndSkipsUnwritableVariants) {
    const Path key = Below(kAliases, "Employee");
    // There are three names but only two values, so only the pairs that both lists have are
    // written and user_name reads back as rdUnknown.
    RegWriteValues(key, {"Database Name", "SQL_DIALECT", "user_name"},
                   {Variant("localhost:/data/employee.fdb"), Variant(Integer(3))});
    EXPECT_EQ(StoredType(key, "Database Name"), rdString);
    EXPECT_EQ(StoredType(key, "SQL_DIALECT"), rdInteger);
    EXPECT_EQ(StoredType(key, "user_name"), rdUnknown);

    // More values than names: the extra values go nowhere.
    RegWriteValues(key, {"lc_ctype"}, {Variant("UTF8"), Variant("lost")});
    // Listing the value names shows the first two plus lc_ctype at index 2; the surplus "lost"
    // value made no fourth entry.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(Joined(key)));
    TStringList names;
    reg.GetValueNames(names);
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names[2], "lc_ctype");

    // Its address is only the pointer that the two interface variants carry.
    int object = 0;
    // Every variant here, including the other integer widths, empty and null, is skipped by the
    // writer, so none of these names exists afterwards.
    const std::vector<std::pair<const char*, Variant>> skipped = {
        {"array", VarArrayOf({Variant(Integer(1)), Variant("a")})},
        {"dispatch", Variant::FromDispatch(&object)},
        {"unknown", Variant::FromUnknown(&object)},
        {"int64", Variant(Int64(5))},
        {"byte", Variant(Byte(5))},
        {"word", Variant(Word(5))},
        {"longword", Variant(LongWord(5))},
        {"shortint", Variant(ShortInt(5))},
        {"empty", Variant()},
        {"null", Null()},
    };
    // Splits the pairs into the two parallel lists that RegWriteValues takes, keeping index i of
    // each in step.
    Path skippedNames;
    std::vector<Variant> skippedValues;
    for (const auto& [name, value] : skipped) {
        skippedNames.push_back(name);
        skippedValues.push_back(value);
    }
    RegWriteValues(key, skippedNames, skippedValues);
    for (const auto& [name, value] : skipped) EXPECT_EQ(StoredType(key, name), rdUnknown) << name;
}

TEST_F(RegistryValuesTest, ReadsStringsAndIntegersAndLeavesOtherDataEmpty) {
    const Path key = Below(kAliases, "Types");
    // Includes a time of day, so reading back the binary value checks both the date part and the
    // time part.
    const TDateTime date = EncodeDate(2026, 12, 15) + EncodeTime(9, 30, 0, 0);
    // Booleans are stored as integers 1 and 0. Floating, currency and date values are stored as
    // binary but read back as empty elements.
    struct Case {
        const char* Name;
        Variant Written;
        TRegDataType Stored;
        Variant Read; // Empty: the element stays empty
    };
    const std::vector<Case> cases = {
        {"string", Variant("text"), rdString, Variant("text")},
        {"wide", Variant(WideString(u"Привет")), rdString, Variant("Привет")},
        {"smallint", Variant(SmallInt(-7)), rdInteger, Variant(Integer(-7))},
        {"integer", Variant(Integer(2147483647)), rdInteger, Variant(Integer(2147483647))},
        {"true", Variant(true), rdInteger, Variant(Integer(1))},
        {"false", Variant(false), rdInteger, Variant(Integer(0))},
        {"single", Variant(1.5f), rdBinary, Variant()},
        {"double", Variant(0.25), rdBinary, Variant()},
        {"currency", Variant(Currency::FromRaw(123456)), rdBinary, Variant()},
        {"date", VarFromDateTime(date), rdBinary, Variant()},
        {"empty text", Variant(""), rdString, Variant("")},
    };
    Path names;
    std::vector<Variant> values;
    for (const Case& c : cases) {
        names.push_back(c.Name);
        values.push_back(c.Written);
    }
    RegWriteValues(key, names, values);

    // One name beyond the 11 written gives 12 elements, indices 0 to 11, so the high bound equals
    // cases.size() and the last element must be empty.
    names.push_back("missing");
    const Variant read = RegReadValues(key, names);
    // The result is an array of variants rather than of strings, since its elements can be
    // strings, integers or empty.
    ASSERT_EQ(VarType(read), varArray | varVariant);
    ASSERT_EQ(VarArrayLowBound(read, 1), 0);
    ASSERT_EQ(VarArrayHighBound(read, 1), static_cast<Integer>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(StoredType(key, c.Name), c.Stored) << c.Name;
        const Variant element = read.GetElement({static_cast<Integer>(i)});
        // Comparing types first catches an empty element where a value was expected; values are
        // compared only for the cases that read something.
        EXPECT_EQ(VarType(element), VarType(c.Read)) << c.Name;
        if (!c.Read.IsEmpty()) {
            EXPECT_EQ(element, c.Read) << c.Name;
        }
    }
    EXPECT_TRUE(read.GetElement({static_cast<Integer>(cases.size())}).IsEmpty());

    // The binary values hold what was written.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(Joined(key)));
    // The typed readers still decode the binary data: the single 1.5 compares exactly as a double,
    // and currency compares by its raw scaled integer.
    EXPECT_EQ(reg.ReadFloat("single"), 1.5);
    EXPECT_EQ(reg.ReadFloat("double"), 0.25);
    EXPECT_EQ(reg.ReadCurrency("currency").Raw, 123456);
    EXPECT_EQ(reg.ReadDateTime("date"), date);

    // An expandable string reads as a string; a value's type follows its last write.
    ASSERT_TRUE(reg.OpenKey(Joined(key), false));
    reg.WriteExpandString("expand", "%HOME%/db");
    // Rewriting 'integer' with text replaces its integer type, so both names come back as strings.
    RegWriteValues(key, {"integer"}, {Variant("now text")});
    const Variant again = RegReadValues(key, {"expand", "integer"});
    EXPECT_EQ(Strings(again), (std::vector<std::string>{"%HOME%/db", "now text"}));

    // No names: an empty array, not an unassigned result.
    const Variant none = RegReadValues(key, {});
    ASSERT_TRUE(VarIsArray(none));
    EXPECT_EQ(none.ArrayElementCount(), 0u);
}

// Writing Present makes the store exist, so the Absent checks below see a missing key rather than
// a missing store.
TEST_F(RegistryValuesTest, MissingKeysGiveEmptyResultsAndAreNotMade) {
    RegWriteValues(Below(kAliases, "Present"), {"Database Name"}, {Variant("db")});
    const Path missing = Below(kAliases, "Absent");
    // Each of the three readers gives an empty result for the missing key, and none of them
    // creates it.
    EXPECT_TRUE(RegReadValues(missing, {"Database Name"}).IsEmpty());
    EXPECT_TRUE(RegSubKeyNames(missing).IsEmpty());
    EXPECT_EQ(RegReadNamedValues(missing, "Name", ""), "");
    EXPECT_FALSE(KeyExists(missing));

    // A key without sub-keys lists none either.
    EXPECT_TRUE(RegSubKeyNames(Below(kAliases, "Present")).IsEmpty());

    // Nothing was ever written: no store at all.
    SetRegistryStoreDirectory(dir_.path() + "/never");
    EXPECT_TRUE(RegReadValues(kAliases, {"x"}).IsEmpty());
    EXPECT_TRUE(RegSubKeyNames({}).IsEmpty());
    EXPECT_EQ(RegReadNamedValues(kKinds, "Name", "x"), "");
    // Reads against a folder that was never written must leave no store file there.
    std::ifstream probe(dir_.path() + "/never/HKEY_CURRENT_USER.reg");
    EXPECT_FALSE(probe.is_open());
}

TEST_F(RegistryValuesTest, SubKeysComeInTheStoresOrderFromIndexZero) {
    // The names are written in an order different from the listing, and mix case, quotes, Cyrillic
    // and a blank.
    for (const char* name : {"b", "A", "it's \"quoted\"", "Ёлка", "a b"})
        RegWriteValues(Below(kAliases, name), {"Database Name"}, {Variant(name)});
    const Variant names = RegSubKeyNames(kAliases);
    ASSERT_EQ(VarType(names), varArray | varString);
    EXPECT_EQ(VarArrayLowBound(names, 1), 0);
    // The expected order comes from the store, not from the writes: "A", "a b", "b" and the quoted
    // name come before the Cyrillic one.
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"A", "a b", "b", "it's \"quoted\"", "Ёлка"}));
}

TEST_F(RegistryValuesTest, NamedValueLookUpMatchesStringValuesByteForByte) {
    const std::string odd = "Read \"it's\" — Ёлка";
    // K1 and K5 hold the same Name under differently cased value names, K3 holds an integer and K4
    // has no Name, so each case below isolates one matching rule.
    RegWriteValues(Below(kKinds, "K1"), {"Name", "Params"}, {Variant("Snapshot"), Variant("concurrency\r\nnowait")});
    RegWriteValues(Below(kKinds, "K2"), {"Name"}, {Variant(odd)});
    RegWriteValues(Below(kKinds, "K3"), {"Name"}, {Variant(Integer(5))});
    RegWriteValues(Below(kKinds, "K4"), {"Params"}, {Variant("read")});
    RegWriteValues(Below(kKinds, "K5"), {"name"}, {Variant("Snapshot")});

    struct Case {
        const char* ValueName;
        std::string Value;
        const char* Expected;
    };
    const std::vector<Case> cases = {
        {"Name", "Snapshot", "K1"}, // K5 matches too; the first in order wins
        {"NAME", odd, "K2"},        // value names ignore ASCII case
        {"Name", "snapshot", ""},   // values do not
        {"Name", "5", ""},          // an integer value is no string value
        {"Name", "", ""},           // nor is a missing one
        {"Params", "read", "K4"},   {"Params", "concurrency\r\nnowait", "K1"}, {"Other", "Snapshot", ""},
    };
    // An expected empty string means that no sub-key matched.
    for (const Case& c : cases)
        EXPECT_EQ(RegReadNamedValues(kKinds, c.ValueName, c.Value), c.Expected) << c.ValueName << " = " << c.Value;
}

TEST_F(RegistryValuesTest, BlanksQuotesAndUtf8SurviveInKeysNamesAndValues) {
    const std::string alias = "My \"main\" db — it's Ёлка";
    const std::string win1251 = "\xc0\xe1\xe2 \xff"; // not UTF-8: bytes kept as they are
    // The names include one padded with blanks, one with a backslash, and the empty name, which is
    // written like the others.
    const Path names = {"Database Name", "it's \"quoted\"", "имя пользователя", " padded ", "back\\slash", ""};
    const std::vector<Variant> values = {
        Variant("C:\\data\\\"my\" db.fdb"), Variant("it's"),   Variant("Пётр"), Variant(win1251),
        Variant("line one\r\nline two"),    Variant("default")};
    RegWriteValues(Below(kAliases, alias), names, values);

    EXPECT_EQ(Strings(RegSubKeyNames(kAliases)), (std::vector<std::string>{alias}));
    // Key parts in other ASCII case still reach the alias key, and each value, including the one
    // under the empty name, reads back unchanged.
    const Variant read = RegReadValues({"software", "dacc_software", "ALIASES", alias}, names);
    ASSERT_TRUE(VarIsArray(read));
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(read.GetElement({static_cast<Integer>(i)}), values[i]) << "'" << names[i] << "'";
    EXPECT_EQ(RegReadNamedValues(kAliases, "имя пользователя", "Пётр"), alias);
    EXPECT_EQ(RegReadNamedValues(kAliases, " padded ", win1251), alias);
    // The unpadded name finds nothing, so value names are not trimmed before matching.
    EXPECT_EQ(RegReadNamedValues(kAliases, "padded", win1251), "");
}

TEST_F(RegistryValuesTest, KeyPathPartsNameLevelsBelowTheOneBefore) {
    struct Case {
        Path Written;
        Path Read;
    };
    const std::vector<Case> cases = {
        {{"Software", "A\\B"}, {"Software", "A", "B"}},         // a part with backslashes names several levels
        {{"Software", "\\Top"}, {"Software", "Top"}},           // a leading backslash does not climb to the root
        {{"Software", "", "Gap"}, {"Software", "Gap"}},         // empty parts name nothing
        {{"SOFTWARE", "MixedCase"}, {"software", "mixedcase"}}, // key names ignore ASCII case
    };
    // Each path is written through one spelling of its parts and read back through another,
    // showing that both name the same key.
    for (const Case& c : cases) {
        RegWriteValues(c.Written, {"v"}, {Variant("x")});
        EXPECT_EQ(Strings(RegReadValues(c.Read, {"v"})), (std::vector<std::string>{"x"})) << Joined(c.Written);
    }
    // "\Top" was created below Software and not as a top-level key.
    EXPECT_FALSE(KeyExists({"Top"}));

    // The empty path is the root itself.
    RegWriteValues({}, {"at root"}, {Variant(Integer(1))});
    EXPECT_EQ(RegReadValues({}, {"at root"}).GetElement({0}), Variant(Integer(1)));
    const Variant top = RegSubKeyNames({});
    EXPECT_EQ(Strings(top), (std::vector<std::string>{"Software"}));
}

TEST_F(RegistryValuesTest, KeysThatCannotBeOpenedGiveEmptyResultsAndWriteNothing) {
    RegWriteValues(kAliases, {"kept"}, {Variant("yes")});
    // The bad parts contain a tab, a newline or an embedded NUL; the length 5 keeps the NUL and
    // the trailing x in the string.
    for (const std::string& bad : {std::string("tab\there"), std::string("line\nbreak"), std::string("nul\0x", 5)}) {
        const Path path = {"Software", "Fresh", bad, "Below"};
        RegWriteValues(path, {"v"}, {Variant("x")});
        // Fresh comes before the bad part, so its absence shows that the write created no part of
        // the path.
        EXPECT_FALSE(KeyExists({"Software", "Fresh"})) << "no key of the path is made";
        EXPECT_TRUE(RegReadValues(path, {"v"}).IsEmpty());
        EXPECT_TRUE(RegSubKeyNames({"Software", bad}).IsEmpty());
        EXPECT_EQ(RegReadNamedValues({bad}, "v", "x"), "");
    }

    // A store folder that cannot be made: a write neither raises nor writes.
    const std::string blocker = dir_.path() + "/file";
    std::ofstream(blocker) << "not a folder";
    SetRegistryStoreDirectory(blocker + "/store");
    EXPECT_NO_THROW(RegWriteValues(kAliases, {"v"}, {Variant("x")}));
    EXPECT_TRUE(RegReadValues(kAliases, {"v"}).IsEmpty());

    // Back on the first store, the value written at the start is still there after the failed
    // writes.
    SetRegistryStoreDirectory(store_);
    EXPECT_EQ(Strings(RegReadValues(kAliases, {"kept"})), (std::vector<std::string>{"yes"}));
}

TEST_F(RegistryValuesTest, AValueTheStoreFailsToWriteRaisesAfterTheOnesBefore) {
    // 'first' already exists, so the read below can show that it was overwritten before the
    // failure.
    RegWriteValues(kAliases, {"first"}, {Variant("old")});
    // With the counter at 2, the store's second write fails: 'first' is written, 'second' raises,
    // and 'third' is never written.
    TRegistryFile::FailWriteAt(2);
    try {
        RegWriteValues(kAliases, {"first", "second", "third"}, {Variant("new"), Variant("2"), Variant("3")});
        FAIL() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to set data for 'second'");
    }
    const Variant read = RegReadValues(kAliases, {"first", "second", "third"});
    EXPECT_EQ(read.GetElement({0}), Variant("new"));
    EXPECT_TRUE(read.GetElement({1}).IsEmpty());
    EXPECT_TRUE(read.GetElement({2}).IsEmpty());
}

// Runs outside the fixture, so it sees the unit's registry object with no store folder set.
TEST(RegistryValuesUnit, KeepsOneRegistryObjectFromInitialisationToFinalisation) {
    TRegistry* shared = varenta::detail::SharedRegistry();
    ASSERT_NE(shared, nullptr);
    // The object made at unit initialisation is rooted at HKEY_CURRENT_USER.
    EXPECT_EQ(shared->RootKey(), HKEY_CURRENT_USER);
    // Finalising drops the object to null; initialising again makes a new one, so the tests that
    // run later still find it.
    FinalizeUnits();
    EXPECT_EQ(varenta::detail::SharedRegistry(), nullptr);
    InitializeUnits();
    EXPECT_NE(varenta::detail::SharedRegistry(), nullptr);
}

} // namespace
