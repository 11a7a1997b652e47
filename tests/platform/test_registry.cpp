// TRegistry in a temporary store directory: values and keys, the file format, bad input, concurrent writers.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes.h"
#include "platform/registry.h"

using namespace plat;

namespace {

// Reads in binary mode so CR LF pairs and every other byte come back unchanged for exact
// comparison with the store file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes in binary mode so LF, lone CR and CR LF line ends in a hand-written text reach the file
// exactly as given.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Copies the list in order into a vector so a whole list can be compared in one assertion.
std::vector<std::string> Lines(const TStringList& list) {
    std::vector<std::string> out;
    for (Integer i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
    return out;
}

// Each test gets its own temporary folder and points the registry at a store folder inside it, so
// no test sees the user's store or another test's values.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/varenta-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        store_ = dir_ + "/store"; // not there yet: the first change makes it
        SetRegistryStoreDirectory(store_);
    }
    void TearDown() override {
        // An empty store directory brings back the default location under the home folder, as the
        // last test shows, before the folder is removed.
        SetRegistryStoreDirectory("");
        std::filesystem::remove_all(dir_);
    }
    std::string UserFile() const { return store_ + "/HKEY_CURRENT_USER.reg"; }

    std::string dir_;
    std::string store_;
};

// Values are written through one TRegistry that is destroyed at the end of the block and read
// through a new one, so each value and its type must survive in the store file.
TEST_F(RegistryTest, ValuesComeBackThroughANewRegistryWithTheirTypes) {
    const TDateTime date = EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 0, 0);
    {
        TRegistry reg;
        EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("Software\\T\\Aliases\\A", true));
        reg.WriteString("Database Name", "localhost:/data/employee.fdb");
        reg.WriteInteger("SQL_DIALECT", 3);
        reg.WriteInteger("Negative", -12);
        reg.WriteBool("Trusted", true);
        reg.WriteFloat("Ratio", 0.1);
        reg.WriteDateTime("Saved", date);
        reg.WriteCurrency("Limit", Currency::FromRaw(123456));
        reg.WriteExpandString("Home", "%HOME%/db");
        const unsigned char blob[] = {0, 1, 0xFE, 0xFF};
        reg.WriteBinaryData("Blob", blob, sizeof blob);
        // The leading backslash makes the path start at the root rather than below A, so B becomes
        // a sibling of A.
        ASSERT_TRUE(reg.OpenKey("\\Software\\T\\Aliases\\B", true));
    }

    TRegistry reg;
    // Opening a missing key without create fails and leaves no key open.
    EXPECT_FALSE(reg.OpenKey("Software\\T\\Aliases\\Missing", false));
    EXPECT_EQ(reg.CurrentPath(), "");
    ASSERT_TRUE(reg.OpenKey("Software\\T\\Aliases\\A", false));
    EXPECT_EQ(reg.ReadString("Database Name"), "localhost:/data/employee.fdb");
    EXPECT_EQ(reg.ReadInteger("SQL_DIALECT"), 3);
    EXPECT_EQ(reg.ReadInteger("Negative"), -12);

    struct TypeCase {
        const char* name;
        TRegDataType type;
        Integer size;
    };
    // Sizes are byte counts without a terminator: "localhost:/data/employee.fdb" is 28 characters
    // and "%HOME%/db" is 9. A bool is kept as a 4-byte integer, a float, date and currency as
    // 8-byte binaries, and a missing name reports rdUnknown with size -1 and does not exist.
    for (const TypeCase& c :
         {TypeCase{"Database Name", rdString, 28}, TypeCase{"SQL_DIALECT", rdInteger, 4},
          TypeCase{"Trusted", rdInteger, 4}, TypeCase{"Ratio", rdBinary, 8}, TypeCase{"Saved", rdBinary, 8},
          TypeCase{"Limit", rdBinary, 8}, TypeCase{"Home", rdExpandString, 9}, TypeCase{"Blob", rdBinary, 4},
          TypeCase{"Nothing", rdUnknown, -1}}) {
        EXPECT_EQ(reg.GetDataType(c.name), c.type) << c.name;
        EXPECT_EQ(reg.GetDataSize(c.name), c.size) << c.name;
        EXPECT_EQ(reg.ValueExists(c.name), c.size >= 0) << c.name;
    }
    // The bool written as true reads back as integer 1, since it is stored as an integer.
    EXPECT_EQ(reg.ReadInteger("Trusted"), 1);
    EXPECT_TRUE(reg.ReadBool("Trusted"));
    // Exact equality holds because the double is kept as its 8 raw bytes, with no conversion
    // through text.
    EXPECT_EQ(reg.ReadFloat("Ratio"), 0.1);
    EXPECT_EQ(reg.ReadDateTime("Saved"), date);
    EXPECT_EQ(reg.ReadCurrency("Limit").Raw, 123456);
    EXPECT_EQ(reg.ReadString("Home"), "%HOME%/db");
    unsigned char buf[8] = {};
    // The buffer has room for 8 bytes; the call returns the 4 actually stored.
    EXPECT_EQ(reg.ReadBinaryData("Blob", buf, sizeof buf), 4);
    EXPECT_EQ(buf[2], 0xFE);
    EXPECT_EQ(buf[3], 0xFF);

    TStringList names;
    // The stale entry must be gone afterwards: GetValueNames replaces the list's contents rather
    // than appending to them.
    names.Add("stale");
    reg.GetValueNames(names);
    // Names come back in the order they were first written, not sorted.
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"Database Name", "SQL_DIALECT", "Negative", "Trusted", "Ratio",
                                                      "Saved", "Limit", "Home", "Blob"}));
    ASSERT_TRUE(reg.OpenKey("\\Software\\T\\Aliases", false));
    EXPECT_TRUE(reg.HasSubKeys());
    // GetKeyNames also clears the list first, and lists subkeys in the order they were made.
    reg.GetKeyNames(names);
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(reg.OpenKey("B", false));
    EXPECT_FALSE(reg.HasSubKeys());
    reg.GetKeyNames(names);
    EXPECT_EQ(names.Count(), 0);
}

// Names match without regard to ASCII case, while stored key and value names keep the spelling
// they were created with.
TEST_F(RegistryTest, NamesMatchWithoutRegardToCaseAndKeepTheirCase) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\DACC_Software\\Aliases\\Employee", true));
    reg.WriteString("Database Name", "emp.fdb");
    reg.WriteInteger("SQL_DIALECT", 1);

    TRegistry other;
    ASSERT_TRUE(other.OpenKey("SOFTWARE\\dacc_software\\aliases\\EMPLOYEE", false));
    // CurrentPath reports the stored spelling, not the spelling passed to OpenKey.
    EXPECT_EQ(other.CurrentPath(), "Software\\DACC_Software\\Aliases\\Employee");
    EXPECT_EQ(other.ReadString("database name"), "emp.fdb");
    other.WriteInteger("sql_dialect", 3); // replaces the value and keeps its first spelling
    ASSERT_TRUE(other.OpenKey("\\software\\DACC_SOFTWARE\\Aliases\\employee", true)); // no second key
    TStringList names;
    other.GetValueNames(names);
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"Database Name", "SQL_DIALECT"}));
    // The first object reads 3, the value written through the second, so both objects see one
    // stored state.
    EXPECT_EQ(reg.ReadInteger("SQL_DIALECT"), 3);
    ASSERT_TRUE(other.OpenKey("\\Software\\DACC_Software\\Aliases", false));
    other.GetKeyNames(names);
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"Employee"}));

    // Non-ASCII letters are not folded.
    ASSERT_TRUE(reg.OpenKey("\\Software\\\xC3\xA4", true));
    EXPECT_FALSE(reg.KeyExists("\\Software\\\xC3\x84"));
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\\xC3\xA4"));
}

// A path without a leading backslash is taken below the open key; one with it starts at the root.
TEST_F(RegistryTest, KeyPathsAreRelativeUnlessTheyStartWithABackslash) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\T", true));
    ASSERT_TRUE(reg.OpenKey("Sub\\Deeper", true)); // below Software\T
    EXPECT_EQ(reg.CurrentPath(), "Software\\T\\Sub\\Deeper");
    EXPECT_TRUE(reg.KeyExists("\\Software\\T\\Sub"));
    EXPECT_FALSE(reg.KeyExists("Sub"));                    // relative to Deeper
    ASSERT_TRUE(reg.OpenKey("\\Software\\Other\\", true)); // trailing backslash ignored
    EXPECT_EQ(reg.CurrentPath(), "Software\\Other");
    // CloseKey returns to the root, so CurrentPath is empty again and relative paths start there.
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_TRUE(reg.KeyExists("Software\\T\\Sub\\Deeper"));
    EXPECT_TRUE(reg.OpenKey("", false)); // the root itself
    // A control character in a key name is refused, and the next line confirms nothing was made
    // for it.
    EXPECT_FALSE(reg.OpenKey("Software\\Bad\x01Name", true));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Bad\x01Name"));
}

// DeleteKey removes a key with all its subkeys; DeleteValue removes a single value and leaves its
// siblings.
TEST_F(RegistryTest, DeleteKeyTakesSubKeysDeleteValueOneValue) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\T\\Aliases\\A\\Deep", true));
    reg.WriteString("x", "1");
    ASSERT_TRUE(reg.OpenKey("\\Software\\T\\Aliases\\B", true));
    reg.WriteString("y", "2");
    reg.WriteString("z", "3");

    // Deleting by "Y" removes "y"; the second attempt returns false because the value is already
    // gone.
    EXPECT_TRUE(reg.DeleteValue("Y"));
    EXPECT_FALSE(reg.DeleteValue("y"));
    EXPECT_FALSE(reg.ValueExists("y"));
    EXPECT_EQ(reg.ReadString("z"), "3");

    EXPECT_TRUE(reg.DeleteKey("\\Software\\T\\Aliases\\a"));
    // The key went with the previous call, along with its subkey Deep, so a second delete finds
    // nothing.
    EXPECT_FALSE(reg.DeleteKey("\\Software\\T\\Aliases\\A"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\T\\Aliases\\A\\Deep"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\T\\Aliases\\B"));
    EXPECT_FALSE(reg.DeleteKey("\\")); // never the root
    EXPECT_TRUE(reg.KeyExists("\\Software"));
}

// Reads of the wrong type or of a missing value throw ERegistryException, and the message tells a
// type mismatch apart from missing or unreadable data.
TEST_F(RegistryTest, WrongValueTypeRaisesERegistryException) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\T", true));
    reg.WriteString("Text", "12");
    reg.WriteInteger("Number", 12);
    reg.WriteFloat("Float", 1.5);
    const char three[] = {1, 2, 3};
    reg.WriteBinaryData("Three", three, 3);
    // The file is captured before the failing reads; it must be byte for byte the same after them.
    const std::string before = ReadFile(UserFile());

    struct BadRead {
        const char* what;
        std::function<void()> read;
        std::string message;
    };
    // small holds 2 bytes while Three holds 3, so reading Three into it fails as "Failed to get
    // data", not as a type error.
    char small[2];
    // ReadBool of Float is a type error because the float is stored as binary, and ReadFloat
    // refuses the 3-byte binary while it accepts the 8-byte one WriteFloat made.
    const std::vector<BadRead> cases = {
        {"integer of a string", [&] { reg.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
        {"integer of a missing value", [&] { reg.ReadInteger("Missing"); }, "Failed to get data for 'Missing'"},
        {"bool of a binary", [&] { reg.ReadBool("Float"); }, "Invalid data type for 'Float'"},
        {"string of an integer", [&] { reg.ReadString("Number"); }, "Invalid data type for 'Number'"},
        {"float of an integer", [&] { reg.ReadFloat("Number"); }, "Invalid data type for 'Number'"},
        {"float of a 3-byte binary", [&] { reg.ReadFloat("Three"); }, "Invalid data type for 'Three'"},
        {"date of a missing value", [&] { reg.ReadDateTime("Missing"); }, "Failed to get data for 'Missing'"},
        {"currency of a string", [&] { reg.ReadCurrency("Text"); }, "Invalid data type for 'Text'"},
        {"binary of a string", [&] { reg.ReadBinaryData("Text", small, 2); }, "Invalid data type for 'Text'"},
        {"binary into a short buffer", [&] { reg.ReadBinaryData("Three", small, 2); },
         "Failed to get data for 'Three'"},
        {"binary of a missing value", [&] { reg.ReadBinaryData("Missing", small, 2); },
         "Failed to get data for 'Missing'"},
    };
    // A case that returns normally falls through to ADD_FAILURE; each thrown message is compared
    // with its table entry.
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message, c.message) << c.what;
        }
    }
    // ReadString of a missing value returns an empty string instead of throwing, unlike the
    // integer, date and binary readers above.
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_EQ(ReadFile(UserFile()), before);
}

// A key opened read-only allows reads but refuses writes and deletions without touching the file;
// a key deleted through another TRegistry refuses later writes.
TEST_F(RegistryTest, WritesThroughAReadOnlyOrDeletedKeyFailAndChangeNothing) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\T", true));
    reg.WriteString("Kept", "yes");
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\T"));
    EXPECT_EQ(reg.ReadString("Kept"), "yes");
    std::string before = ReadFile(UserFile());
    try {
        reg.WriteString("New", "no");
        ADD_FAILURE() << "read-only write accepted";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message, "Failed to set data for 'New'");
    }
    // A refused DeleteValue returns false instead of throwing, unlike the refused write above.
    EXPECT_FALSE(reg.DeleteValue("Kept"));
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software\\Missing"));
    EXPECT_EQ(ReadFile(UserFile()), before);

    // Another registry object deletes the open key: a late write does not bring it back.
    ASSERT_TRUE(reg.OpenKey("\\Software\\T", false));
    TRegistry other;
    ASSERT_TRUE(other.DeleteKey("\\Software\\T"));
    // The write throws rather than creating the deleted key again, as the next line confirms.
    EXPECT_THROW(reg.WriteInteger("Late", 1), ERegistryException);
    EXPECT_FALSE(other.KeyExists("\\Software\\T"));
    EXPECT_EQ(reg.ReadString("Kept"), "");
}

// The store file is registry export text with CR LF line ends, and any byte, in names as well as
// data, comes back unchanged.
TEST_F(RegistryTest, FileIsRegistryExportTextAndEveryByteRoundTrips) {
    // Appending '\0' to the std::string keeps the NUL and the "end" after it, on top of the
    // backslash, quotes, CR LF, tab and high bytes; a single string literal would stop at the NUL.
    const std::string odd = std::string("C:\\dir \"quoted\"\r\nline two\t\xC3\xA9\xFF") + '\0' + "end";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\T\\Empty", true));
        ASSERT_TRUE(reg.OpenKey("\\Software\\T", true));
        // An empty value name is the key's default value, written as @ in the file.
        reg.WriteString("", "default");
        reg.WriteString("Path", "C:\\x \"q\"");
        reg.WriteString(odd, odd);
        reg.WriteInteger("Ten", 10);
        reg.WriteInteger("Minus", -1);
        const unsigned char bytes[] = {0x01, 0xAB};
        reg.WriteBinaryData("Bin", bytes, 2);
        reg.WriteBinaryData("None", nullptr, 0);
        reg.WriteExpandString("Exp", "ab");
    }
    const std::string text = ReadFile(UserFile());
    // Strings escape backslash and quote; integers are dword with 8 lowercase hex digits, so 10
    // gives 0000000a and -1 gives ffffffff; binaries are comma-separated hex pairs, with none
    // after hex: for zero bytes; the expand string "ab" is hex(2) of its bytes 61,62. The empty
    // key still gets its own section.
    for (const char* line :
         {"[HKEY_CURRENT_USER\\Software\\T]\r\n", "@=\"default\"\r\n", "\"Path\"=\"C:\\\\x \\\"q\\\"\"\r\n",
          "\"Ten\"=dword:0000000a\r\n", "\"Minus\"=dword:ffffffff\r\n", "\"Bin\"=hex:01,ab\r\n", "\"None\"=hex:\r\n",
          "\"Exp\"=hex(2):61,62\r\n", "[HKEY_CURRENT_USER\\Software\\T\\Empty]\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // No line end anywhere may be a lone LF or a lone CR, whatever bytes the odd name and value
    // hold.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        } else if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        }
    }

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\T", false));
    EXPECT_EQ(reg.ReadString(""), "default");
    EXPECT_EQ(reg.ReadString("Path"), "C:\\x \"q\"");
    // The odd name and value come back whole, the NUL and the text after it included.
    EXPECT_EQ(reg.ReadString(odd), odd);
    EXPECT_EQ(reg.ReadInteger("Minus"), -1);
    EXPECT_EQ(reg.GetDataSize("None"), 0);
    // A zero-length value reads into a null buffer of size 0 and returns 0.
    EXPECT_EQ(reg.ReadBinaryData("None", nullptr, 0), 0);
    EXPECT_TRUE(reg.KeyExists("Empty"));
}

// A hand-written file is read leniently: comments, blank lines, LF, CR and CR LF ends, continued
// hex and spaces around = are accepted, while bad lines are passed over and sections of other
// roots and deletion sections leave none of their keys or values behind.
TEST_F(RegistryTest, HandWrittenFilesAreReadAndJunkIsSkipped) {
    // The store folder does not exist yet in a fresh test, and writing the file does not create
    // it.
    std::filesystem::create_directories(store_);
    WriteFile(UserFile(), "; written by hand\n"
                          "\n"
                          "[HKEY_CURRENT_USER\\Software\\Hand]\n"
                          "@=\"root default\"\n"
                          "\"Long\"=hex:01,02,\\\n"
                          "  03,04\n"
                          "\"Spaced\" = dword:1F\n"
                          "\"Broken\"=dword:xyz\n"
                          "\"Unclosed=\"x\"\n"
                          "garbage line\n"
                          "\"Multi\"=hex(7):41,00,00\r"
                          "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n"
                          "\"Other\"=\"root\"\r\n"
                          "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
                          "\"Lost\"=\"x\"\r\n"
                          "[hkey_current_user\\Software\\Hand\\Sub]\r\n"
                          "\"Later\"=\"y\"");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Hand", false));
    EXPECT_EQ(reg.ReadString(""), "root default");
    unsigned char buf[4] = {};
    EXPECT_EQ(reg.ReadBinaryData("Long", buf, 4), 4);
    EXPECT_EQ(buf[3], 4);
    EXPECT_EQ(reg.ReadInteger("Spaced"), 31);
    // The hex(7) value loads with an unknown type but keeps its 3 bytes 41,00,00.
    EXPECT_EQ(reg.GetDataType("Multi"), rdUnknown);
    EXPECT_EQ(reg.GetDataSize("Multi"), 3);
    TStringList names;
    reg.GetValueNames(names);
    EXPECT_EQ(Lines(names), (std::vector<std::string>{"", "Long", "Spaced", "Multi"}));
    // Later belongs to the lower-case Sub section, so it is not a value of Hand itself.
    EXPECT_EQ(reg.ReadString("Later"), "");
    EXPECT_TRUE(reg.OpenKey("Sub", false));
    EXPECT_EQ(reg.ReadString("Later"), "y");
    EXPECT_FALSE(reg.KeyExists("\\Software\\Elsewhere"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Gone"));

    // A change keeps the unknown type's bytes.
    reg.WriteString("Added", "z");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Hand", false));
    EXPECT_EQ(reg.GetDataSize("Multi"), 3);
    // The file is written again after the change, and the Multi line comes out as it was read, now
    // ending in CR LF instead of the lone CR.
    EXPECT_NE(ReadFile(UserFile()).find("\"Multi\"=hex(7):41,00,00\r\n"), std::string::npos);
}

// Each root is stored in its own file in the store folder, and a root that is never written gets
// no file.
TEST_F(RegistryTest, EachRootHasItsOwnFile) {
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("Software\\T", true));
    user.WriteString("Where", "user");
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.KeyExists("Software\\T"));
    ASSERT_TRUE(machine.OpenKey("Software\\T", true));
    machine.WriteString("Where", "machine");
    // Changing the root closes the open key, so CurrentPath is empty and lookups start at the new
    // root.
    machine.SetRootKey(HKEY_CLASSES_ROOT);
    EXPECT_EQ(machine.CurrentPath(), "");
    EXPECT_FALSE(machine.KeyExists("Software"));

    EXPECT_EQ(user.ReadString("Where"), "user");
    EXPECT_TRUE(std::filesystem::exists(store_ + "/HKEY_LOCAL_MACHINE.reg"));
    EXPECT_NE(ReadFile(store_ + "/HKEY_LOCAL_MACHINE.reg").find("[HKEY_LOCAL_MACHINE\\Software\\T]"),
              std::string::npos);
    // Only reads went to the classes root, and they create no file.
    EXPECT_FALSE(std::filesystem::exists(store_ + "/HKEY_CLASSES_ROOT.reg"));
}

// Two forked children and a thread of this process write to the same store file at once;
// afterwards every value each of them wrote must be present.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNoValue) {
    constexpr int kValues = 150;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        // The children are forked before the writer thread starts, so each child copies a process
        // with a single thread.
        pid_t pid = fork();
        if (pid == 0) {
            int rc = 0;
            try {
                TRegistry reg;
                for (int i = 0; i < kValues; ++i) {
                    // Both also create keys and rewrite a shared value, so every change touches the same file.
                    if (!reg.OpenKey("\\Software\\T\\P" + std::to_string(p) + "\\K" + std::to_string(i % 10), true))
                        rc = 1;
                    // A failed open only sets rc, so the child still runs all its writes and
                    // reports the failure at exit.
                    if (!reg.OpenKey("\\Software\\T\\Shared", true)) rc = 1;
                    reg.WriteInteger("P" + std::to_string(p) + "_" + std::to_string(i), i);
                    reg.WriteInteger("Last", p);
                }
            } catch (...) {
                rc = 2;
            }
            // _exit ends the child without running the copied test framework's exit handlers or
            // static destructors.
            _exit(rc);
        }
        children.push_back(pid);
    }
    // A thread of this process writes too: the lock is per open file, so threads are covered as well.
    std::thread writer([] {
        TRegistry reg;
        for (int i = 0; i < kValues; ++i) {
            reg.OpenKey("\\Software\\T\\Shared", true);
            reg.WriteString("T_" + std::to_string(i), std::to_string(i));
        }
    });
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child exits with 0 only when every open succeeded and no exception escaped.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    writer.join();

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\T\\Shared", false));
    TStringList names;
    reg.GetValueNames(names);
    // 150 values from each child, 150 from the thread and the one Last both children rewrite: 3 ×
    // 150 + 1 = 451.
    EXPECT_EQ(names.Count(), 3 * kValues + 1);
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kValues; ++i) {
            std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(reg.ReadInteger(name), i) << name;
        }
        ASSERT_TRUE(reg.OpenKey("\\Software\\T\\P" + std::to_string(p), false));
        reg.GetKeyNames(names);
        // i % 10 names ten keys, K0 to K9, below each child's own key.
        EXPECT_EQ(names.Count(), 10);
        ASSERT_TRUE(reg.OpenKey("\\Software\\T\\Shared", false));
    }
    for (int i = 0; i < kValues; ++i) EXPECT_EQ(reg.ReadString("T_" + std::to_string(i)), std::to_string(i));
}

TEST_F(RegistryTest, DefaultStoreIsUnderTheHomeDirectory) {
    SetRegistryStoreDirectory("");
    struct passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    std::string home = pw->pw_dir;
    // The home path gets one trailing slash, so the expected path has exactly one slash between
    // its parts.
    if (home.back() != '/') home += '/';
    EXPECT_EQ(RegistryStoreDirectory(), home + ".config/varenta/registry");
    // A trailing slash on the set directory is dropped from what RegistryStoreDirectory returns.
    SetRegistryStoreDirectory(store_ + "/");
    EXPECT_EQ(RegistryStoreDirectory(), store_);
}

} // namespace
