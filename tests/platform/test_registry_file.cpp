// TRegistryFile, the settings store's file at any path: strict and lenient reading, batches under one lock, failed
// writes, appended changes against rewrites, and other processes (fork) writing and reading the same file.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/classes.h"
#include "platform/registry.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

using namespace plat;

namespace {

// The root name every file here is opened with; section headers in the test texts must carry it.
const std::string kRoot = "HKEY_CLASSES_ROOT";

using vtest::ReadTextFile;
using vtest::WriteTextFile;

// Replaced as an editor does: a new file renamed over the old one.
void ReplaceByHand(const std::string& path, const std::string& text) {
    // The rename puts a different file under the old name, which the next read must notice just as
    // it notices a write in place.
    WriteTextFile(path + ".new", text);
    std::filesystem::rename(path + ".new", path);
}

// Turns a list of key names into the path form TRegistryFile takes.
std::vector<std::string> P(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

// Returns the value's data, or "<missing>" when ReadValue reports no such value, so an empty value
// and a missing one compare differently; the type is ignored.
std::string ValueOf(TRegistryFile& f, const std::vector<std::string>& path, const std::string& name) {
    std::uint32_t type = 0;
    std::string data;
    return f.ReadValue(path, name, type, data) ? data : "<missing>";
}

// Waits for a forked child; its exit code, or -1 when it did not exit.
int Reap(pid_t pid) {
    // A failed waitpid or a child ended by a signal also gives -1.
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A temporary folder in memory (/dev/shm) where there is one: the tests that make thousands of changes are about
// the store's logic, and an fsync to disk for each would only add waiting.
std::unique_ptr<vtest::TempDir> MemoryTempDir() {
    // The old value is copied at once because setenv may invalidate what getenv returned; TMPDIR
    // is changed only around the TempDir construction and then restored, or removed if it was
    // unset.
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
    auto dir = std::make_unique<vtest::TempDir>("varenta-regfile-");
    if (old) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    return dir;
}

// FailWriteAt(0) runs before and after each test, so a write failure armed by one test never
// carries into the next.
class RegistryFileTest : public ::testing::Test {
protected:
    void SetUp() override { TRegistryFile::FailWriteAt(0); }
    void TearDown() override { TRegistryFile::FailWriteAt(0); }
    // The default file name matches kRoot, the root the tests open files with.
    std::string Path(const std::string& name = "HKEY_CLASSES_ROOT.reg") const { return dir_.path() + "/" + name; }

    vtest::TempDir dir_{"varenta-regfile-"};
};

// A file written by the store and one written by hand must each give the same tree whether read
// strictly or leniently, and the hand file's later sections and deletions must take effect in file
// order.
TEST_F(RegistryFileTest, WellFormedFilesReadStrictAndLenientGiveEqualTrees) {
    // One written by the store itself, with every type and awkward bytes.
    {
        TRegistryFile f(Path("store.reg"), kRoot);
        // One batch sets, deletes and creates: Exp is deleted after being set, and TYPE\KEY is
        // deleted along with the Empty key made below it. Text and Bin give their lengths so
        // embedded NUL bytes stay part of the data.
        std::vector<TRegChange> changes = {
            TRegChange::SetValue(P({"CLSID", "{0}", "InprocServer32"}), "", RegTypeString, "/lib/x.so"),
            TRegChange::SetValue(P({"CLSID", "{0}", "InprocServer32"}), "ThreadingModel", RegTypeString, "Apartment"),
            TRegChange::SetValue(P({"Key \"q\" it's"}), "Text", RegTypeString, std::string("a\\b\"c\r\nd\0e", 11)),
            TRegChange::SetValue(P({"Key \"q\" it's"}), "Exp", RegTypeExpandString, "%HOME%"),
            TRegChange::SetValue(P({"Key \"q\" it's"}), "Bin", RegTypeBinary, std::string("\x00\xFF", 2)),
            TRegChange::SetValue(P({"Key \"q\" it's"}), "Dw", RegTypeInteger, std::string("\x0A\0\0\x80", 4)),
            TRegChange::SetValue(P({"Key \"q\" it's"}), "Multi", 7, "A\0", true),
            TRegChange::SetValue(P({"\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87"}), "\xE9", RegTypeString, "\xC3\xA9\xFF"),
            TRegChange::CreateKey(P({"TYPE", "KEY", "Empty"})),
            TRegChange::DeleteValue(P({"Key \"q\" it's"}), "Exp"),
            TRegChange::DeleteKey(P({"TYPE", "KEY"})),
        };
        ASSERT_TRUE(f.Apply(changes));
        changes = {TRegChange::SetValue(P({"CLSID", "{0}"}), "", RegTypeString, "Coclass")};
        ASSERT_TRUE(f.Apply(changes)); // appended to the file the first batch wrote
    }
    // Written by hand: comments, blanks, LF and CR line ends, continued hex, a later section adding to an earlier
    // one, deletions of keys and values.
    WriteTextFile(Path("hand.reg"), "; by hand\n\n"
                                    "[HKEY_CLASSES_ROOT\\A]\n"
                                    "@=\"default\"\n"
                                    "\"Long\"=hex:01,02,\\\n"
                                    "  03,04\n"
                                    "\"Gone\"=\"x\"\r"
                                    "[hkey_classes_root\\A\\Sub]\r\n"
                                    "\"S\" = dword:1F\r\n"
                                    "[HKEY_CLASSES_ROOT\\A]\n"
                                    "\"Gone\"=-\n"
                                    "\"More\"=hex(7):41,00\n"
                                    "[-HKEY_CLASSES_ROOT\\A\\Sub]\n"
                                    "[-HKEY_CLASSES_ROOT\\Never\\There]\n"
                                    "[HKEY_CLASSES_ROOT\\A\\Sub\\Again]\n");
    // Strict reading throws on a line it cannot parse, so equal canonical text from both modes
    // shows neither file has one; the size check rules out an empty tree.
    for (const char* name : {"store.reg", "hand.reg"}) {
        SCOPED_TRACE(name);
        TRegistryFile strict(Path(name), kRoot, rmStrict);
        TRegistryFile lenient(Path(name), kRoot, rmLenient);
        std::string text;
        ASSERT_NO_THROW(text = strict.CanonicalText());
        EXPECT_EQ(text, lenient.CanonicalText());
        EXPECT_GT(text.size(), 60u);
    }
    TRegistryFile hand(Path("hand.reg"), kRoot, rmStrict);
    // Gone is set in the first A section and deleted by "Gone"=- in a later one; the lower-case
    // lookup still finds A.
    EXPECT_EQ(ValueOf(hand, P({"a"}), "Gone"), "<missing>");
    EXPECT_EQ(ValueOf(hand, P({"A"}), "Long"), "\x01\x02\x03\x04");
    EXPECT_FALSE(hand.KeyExists(P({"A", "Sub", "S"})));
    std::vector<std::string> names;
    // The deletion section took A\Sub and its value S; the later section made Sub again with only
    // Again below it, and SUB still finds it.
    ASSERT_TRUE(hand.KeyNames(P({"A", "SUB"}), names));
    EXPECT_EQ(names, (std::vector<std::string>{"Again"}));
    ASSERT_TRUE(hand.ValueNames(P({"A"}), names));
    // Values keep file order, with Gone removed and More added by the second A section.
    EXPECT_EQ(names, (std::vector<std::string>{"", "Long", "More"}));
}

TEST_F(RegistryFileTest, StrictReadingStopsAtTheFirstBadLineAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::string bad; // the line placed as line 4
    };
    const std::vector<Case> cases = {
        {"no section, value, comment or blank", "garbage line"},
        {"unclosed quote", "\"Name=\"x\""},
        {"unclosed section bracket", "[HKEY_CLASSES_ROOT\\Open"},
        {"bad dword data", "\"D\"=dword:xyz"},
        {"dword too long", "\"D\"=dword:123456789"},
        {"bad hex data", "\"H\"=hex:0g,01"},
        {"bad typed hex", "\"H\"=hex(zz):01"},
        {"section of another root", "[HKEY_LOCAL_MACHINE\\Software]"},
        {"deletion of the root", "[-HKEY_CLASSES_ROOT]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("bad.reg");
        const std::string text = "; header\r\n[HKEY_CLASSES_ROOT\\T]\r\n\"Good\"=\"1\"\r\n" + c.bad +
                                 "\r\n[HKEY_CLASSES_ROOT\\T]\r\n\"After\"=\"2\"\r\n";
        WriteTextFile(path, text);
        TRegistryFile strict(path, kRoot, rmStrict);
        try {
            strict.Refresh();
            ADD_FAILURE() << "accepted";
        } catch (const ERegistryFileError& e) {
            EXPECT_EQ(e.FileName, path);
            // The error carries the file name, the line number counted from 1 and the line's text
            // without its CR LF, and its message contains all three.
            EXPECT_EQ(e.Line, 4);
            EXPECT_EQ(e.LineText, c.bad);
            EXPECT_NE(e.Message.find(path), std::string::npos) << e.Message;
            EXPECT_NE(e.Message.find("line 4"), std::string::npos) << e.Message;
            EXPECT_NE(e.Message.find(c.bad), std::string::npos) << e.Message;
        }
        // Every call keeps refusing it, and a change never reaches it.
        EXPECT_THROW(strict.KeyExists(P({"T"})), ERegistryFileError);
        std::vector<TRegChange> change = {TRegChange::SetValue(P({"T"}), "New", RegTypeString, "x")};
        EXPECT_THROW(strict.Apply(change), ERegistryFileError);
        // The file is byte for byte as written: neither the failed reads nor the refused Apply
        // wrote to it.
        EXPECT_EQ(ReadTextFile(path), text);

        // Lenient reading skips the line, as it always did.
        TRegistryFile lenient(path, kRoot);
        EXPECT_TRUE(lenient.Refresh());
        EXPECT_EQ(ValueOf(lenient, P({"T"}), "Good"), "1");
        EXPECT_EQ(ValueOf(lenient, P({"T"}), "After"), "2");
        std::vector<std::string> names;
        lenient.ValueNames(P({"T"}), names);
        // Values on both sides of the bad line are kept, and After, from a second section of the
        // same key, follows Good in file order.
        EXPECT_EQ(names, (std::vector<std::string>{"Good", "After"}));
    }
    // Before any section.
    WriteTextFile(Path("bad.reg"), "\"Early\"=\"1\"\n[HKEY_CLASSES_ROOT\\T]\n");
    TRegistryFile strict(Path("bad.reg"), kRoot, rmStrict);
    try {
        strict.Refresh();
        ADD_FAILURE() << "value before any section accepted";
    } catch (const ERegistryFileError& e) {
        EXPECT_EQ(e.Line, 1);
        EXPECT_EQ(e.LineText, "\"Early\"=\"1\"");
    }
    // Mended by hand: read at once.
    ReplaceByHand(Path("bad.reg"), "[HKEY_CLASSES_ROOT\\T]\n\"Fixed\"=\"1\"\n");
    // The same strict object that threw before now reads the mended file, so a parse error is not
    // kept once the file changes.
    EXPECT_EQ(ValueOf(strict, P({"T"}), "Fixed"), "1");
}

TEST_F(RegistryFileTest, MissingFileIsAnEmptyRootAndAnUnreadableOneIsAnError) {
    for (TRegReadMode mode : {rmLenient, rmStrict}) {
        TRegistryFile missing(Path("missing.reg"), kRoot, mode);
        EXPECT_TRUE(missing.Refresh());
        // An empty path names the root, which exists even without a file.
        EXPECT_TRUE(missing.KeyExists({}));
        EXPECT_FALSE(missing.KeyExists(P({"CLSID"})));
    }

    struct Unreadable {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    std::vector<Unreadable> cases = {
        {"a folder in its place", [](const std::string& p) { std::filesystem::create_directories(p); }}};
    // The owner's permissions do not hold back root.
    if (geteuid() != 0)
        cases.push_back({"mode 000", [](const std::string& p) {
                             // The file is made with content first and then given mode 000, so it
                             // exists but cannot be opened.
                             WriteTextFile(p, "[HKEY_CURRENT_USER\\Software\\T]\r\n\"V\"=\"1\"\r\n");
                             chmod(p.c_str(), 0);
                         }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vtest::TempDir store("varenta-regstore-");
        const std::string path = store.path() + "/HKEY_CURRENT_USER.reg";
        c.make(path);
        TRegistryFile strict(path, "HKEY_CURRENT_USER", rmStrict);
        try {
            strict.Refresh();
            ADD_FAILURE() << "unreadable file accepted";
        } catch (const ERegistryFileError& e) {
            EXPECT_EQ(e.Line, 0);
            EXPECT_EQ(e.FileName, path);
        }
        // Through TRegistry the same store opens its root and reads as empty, but creating a key
        // and writing a value both fail.
        SetRegistryStoreDirectory(store.path());
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKey("", false));
        EXPECT_FALSE(reg.KeyExists("Software\\T"));
        EXPECT_EQ(reg.ReadString("V"), "");
        EXPECT_FALSE(reg.OpenKey("Software\\T", true));
        try {
            reg.WriteString("V", "2");
            ADD_FAILURE() << "write to an unreadable file accepted";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message, "Failed to set data for 'V'");
        }
        SetRegistryStoreDirectory("");
        chmod(path.c_str(), 0600);
    }
}

// A folder where the lock file belongs lets reads go on but makes every change fail, whether a
// write, a new key or a deletion.
TEST_F(RegistryFileTest, StoreFolderWithoutRoomForTheLockFileReadsButRefusesWrites) {
    WriteTextFile(Path("HKEY_CURRENT_USER.reg"), "[HKEY_CURRENT_USER\\Software\\T]\r\n\"V\"=\"1\"\r\n");
    // The lock file's name is taken by a folder.
    std::filesystem::create_directories(Path("HKEY_CURRENT_USER.reg.lock"));
    SetRegistryStoreDirectory(dir_.path());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\T", false));
    EXPECT_EQ(reg.ReadString("V"), "1");
    EXPECT_THROW(reg.WriteString("V", "2"), ERegistryException);
    EXPECT_FALSE(reg.OpenKey("\\Software\\New", true));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\T"));
    // Changed by hand meanwhile: seen.
    ReplaceByHand(Path("HKEY_CURRENT_USER.reg"), "[HKEY_CURRENT_USER\\Software\\T]\r\n\"V\"=\"3\"\r\n");
    // Reads keep following the file while writes are refused.
    EXPECT_EQ(reg.ReadString("V"), "3");
    SetRegistryStoreDirectory("");
}

// A 300-change batch locks and writes the file once, a repeat of it writes nothing, an injected
// write failure leaves file and tree as they were, and one bad name rejects its whole batch.
TEST_F(RegistryFileTest, BatchTakesTheLockOnceAndWritesOnceAndAFailedWriteChangesNothing) {
    TRegistryFile f(Path(), kRoot);
    std::vector<TRegChange> batch;
    // Each i adds three changes, a value on CLSID\{i} and two on its InprocServer32, so 100 rounds
    // give 300.
    for (int i = 0; i < 100; ++i) {
        std::vector<std::string> key = {"CLSID", "{" + std::to_string(i) + "}"};
        batch.push_back(TRegChange::SetValue(key, "", RegTypeString, "Coclass " + std::to_string(i)));
        key.push_back("InprocServer32");
        batch.push_back(TRegChange::SetValue(key, "", RegTypeString, "/lib/libx.so"));
        batch.push_back(TRegChange::SetValue(key, "ThreadingModel", RegTypeString, "Apartment"));
    }
    ASSERT_EQ(batch.size(), 300u);
    ASSERT_TRUE(f.Apply(batch));
    EXPECT_EQ(f.LockCount(), 1);
    EXPECT_EQ(f.WriteCount(), 1);
    for (const auto& c : batch) EXPECT_TRUE(c.Done);
    // The lookup in lower case finds the values, since names match without regard to case.
    EXPECT_EQ(ValueOf(f, P({"clsid", "{99}", "inprocserver32"}), "threadingmodel"), "Apartment");

    // Nothing to change: no write.
    ASSERT_TRUE(f.Apply(batch));
    EXPECT_EQ(f.WriteCount(), 1);

    // A failing write, both as an append (a small batch) and as a rewrite (a large one, or Compact).
    struct Failing {
        const char* what;
        int changes;
        bool compact;
    };
    for (const Failing& c :
         {Failing{"append", 3, false}, Failing{"rewrite", 300, false}, Failing{"compact", 0, true}}) {
        SCOPED_TRACE(c.what);
        const std::string before = ReadTextFile(Path());
        const std::string tree = f.CanonicalText();
        std::vector<TRegChange> more;
        // 300 values of 200 bytes make about 60,000 bytes of new data, against 600 bytes for the
        // 3-change batch.
        for (int i = 0; i < c.changes; ++i)
            more.push_back(TRegChange::SetValue(P({"CLSID", "{1}"}), "V" + std::to_string(i), RegTypeString,
                                                std::string(200, 'x')));
        // Every batch ends by deleting CLSID\{2}; that key still existing afterwards shows no part
        // of the failed batch took effect.
        more.push_back(TRegChange::DeleteKey(P({"CLSID", "{2}"})));
        TRegistryFile::FailWriteAt(1);
        const Integer writes = f.WriteCount();
        EXPECT_FALSE(c.compact ? f.Compact() : f.Apply(more));
        // The failed attempt counts as a write, yet the file, the in-memory tree and the folder,
        // with no .tmp file left behind, stay as they were.
        EXPECT_EQ(f.WriteCount(), writes + 1);
        EXPECT_EQ(ReadTextFile(Path()), before);
        EXPECT_FALSE(std::filesystem::exists(Path() + ".tmp"));
        EXPECT_EQ(f.CanonicalText(), tree);
        EXPECT_TRUE(f.KeyExists(P({"CLSID", "{2}"})));
    }
    // Only once: the next write goes through.
    std::vector<TRegChange> last = {TRegChange::DeleteKey(P({"CLSID", "{2}"}))};
    EXPECT_TRUE(f.Apply(last));
    EXPECT_TRUE(last[0].Done);
    // A new object reading the file from disk confirms the deletion reached it.
    EXPECT_FALSE(TRegistryFile(Path(), kRoot).KeyExists(P({"CLSID", "{2}"})));

    // Names the file cannot carry refuse the whole batch.
    for (const char* bad : {"", "a\\b", "line\nbreak"}) {
        // Fine is valid and comes first, yet must not be made when the same batch holds a bad
        // name.
        std::vector<TRegChange> refused = {TRegChange::CreateKey(P({"Fine"})), TRegChange::CreateKey({bad})};
        EXPECT_FALSE(f.Apply(refused));
        EXPECT_FALSE(f.KeyExists(P({"Fine"})));
    }
    // A value of a missing key is refused when keys may not be made.
    TRegChange orphan = TRegChange::SetValue(P({"Missing"}), "V", RegTypeString, "x", false);
    EXPECT_TRUE(f.Apply(orphan));
    EXPECT_FALSE(orphan.Done);
    EXPECT_FALSE(f.KeyExists(P({"Missing"})));
}

// Deterministic changes of every kind: keys made and deleted (with sub-keys), values of every type set, replaced
// and deleted, names in other case.
std::vector<TRegChange> MixedChanges(int count) {
    // Builds the same list of changes on every run, since the seed is fixed.
    std::vector<TRegChange> out;
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        // A multiply-add step on 32-bit unsigned values, which wrap; the shift drops the low bits
        // before the remainder picks one of n choices.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // CLSID and clsid name one key in two spellings, so changes through either reach the same key.
    const std::vector<std::string> keys = {"CLSID", "clsid", "TYPE", "Key \"q\" it's", "\xD0\x9A\xD0\xBB"};
    for (int i = 0; i < count; ++i) {
        // A path is a top key plus 0 to 2 levels named K0 to K5, and about one name in six is the
        // default value.
        std::vector<std::string> path = {keys[next(5)]};
        for (std::uint32_t depth = next(3); depth > 0; --depth) path.push_back("K" + std::to_string(next(6)));
        const std::string name = next(6) == 0 ? std::string() : "V" + std::to_string(next(8));
        // Ten outcomes: 0 deletes a key, 1 creates one, 2 and 3 delete a value, and 4 to 9 set
        // one, so about 60 percent of the changes are sets.
        switch (next(10)) {
        case 0:
            out.push_back(TRegChange::DeleteKey(path));
            break;
        case 1:
            out.push_back(TRegChange::CreateKey(path));
            break;
        case 2:
        case 3:
            out.push_back(TRegChange::DeleteValue(path, name));
            break;
        default: {
            static const std::uint32_t types[] = {RegTypeString, RegTypeExpandString, RegTypeBinary, RegTypeInteger, 7};
            std::uint32_t type = types[next(5)];
            // Integer data is always the same 4 bytes; other data mixes quote, backslash and CR LF
            // with the index and 0 to 39 trailing z characters, so lengths vary.
            std::string data = type == RegTypeInteger ? std::string("\x01\x02\x03\x84", 4)
                                                      : "d\"\\\r\n" + std::to_string(i) + std::string(next(40), 'z');
            // A string from 0 to 2 often repeats the value already stored, giving changes that
            // leave the tree as it was.
            if (type == RegTypeString && next(4) == 0) data = std::to_string(next(3)); // often the same again
            out.push_back(TRegChange::SetValue(path, name, type, data));
        }
        }
    }
    return out;
}

// Each change goes to one file by Apply alone and to the other by Apply then Compact; both must
// end with the same tree, and compacting the first must give the second's bytes.
TEST_F(RegistryFileTest, AppendedChangesGiveTheTreeOfAFileRewrittenEachTime) {
    auto memory = MemoryTempDir();
    auto Path = [&](const std::string& name) { return memory->path() + "/" + name; };
    TRegistryFile appended(Path("appended.reg"), kRoot);
    TRegistryFile rewritten(Path("rewritten.reg"), kRoot);
    // Some weight first, so that most changes append instead of rewriting.
    std::vector<TRegChange> base;
    for (int i = 0; i < 200; ++i)
        base.push_back(TRegChange::SetValue(P({"Base"}), "B" + std::to_string(i), RegTypeString, "base value"));
    ASSERT_TRUE(appended.Apply(base));
    ASSERT_TRUE(rewritten.Apply(base));
    std::size_t largest = 0;
    for (TRegChange& c : MixedChanges(1000)) {
        // The copy is taken before Apply sets Done on c, so both files get the same change and
        // their Done results can be compared.
        TRegChange copy = c;
        ASSERT_TRUE(appended.Apply(c));
        ASSERT_TRUE(rewritten.Apply(copy));
        // Compacting after every change keeps rewritten.reg always in the form a full rewrite
        // gives.
        ASSERT_TRUE(rewritten.Compact());
        EXPECT_EQ(c.Done, copy.Done);
        largest = std::max<std::size_t>(largest, std::filesystem::file_size(Path("appended.reg")));
    }
    const std::string expected = ReadTextFile(Path("rewritten.reg"));
    // The files differ only if some changes were appended, and the appended file once being larger
    // than the compact one shows the same.
    EXPECT_NE(ReadTextFile(Path("appended.reg")), expected) << "nothing was appended";
    EXPECT_GT(largest, expected.size());

    // A fresh process reads the appended file as the same keys, values and types.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child reads the appended file in a new strict object, so a bad appended line would
    // throw, and exits 0 only if its canonical text matches the rewritten file.
    if (pid == 0) {
        TRegistryFile fresh(Path("appended.reg"), kRoot, rmStrict);
        _exit(fresh.CanonicalText() == expected ? 0 : 1);
    }
    EXPECT_EQ(Reap(pid), 0);

    // Rewritten whole, it is byte for byte the file a rewrite gives that tree.
    ASSERT_TRUE(appended.Compact());
    // Compact turns the appended file into exactly the bytes of the file compacted after each
    // change.
    EXPECT_EQ(ReadTextFile(Path("appended.reg")), expected);
}

// Changes made by a child through the inherited object, and by hand through a rename or a write in
// place, are seen by the next read of the parent's object.
TEST_F(RegistryFileTest, ChangesByAnotherProcessOrByHandAreSeenByTheNextRead) {
    TRegistryFile f(Path(), kRoot);
    TRegChange set = TRegChange::SetValue(P({"T"}), "A", RegTypeString, "1");
    ASSERT_TRUE(f.Apply(set));
    ASSERT_TRUE(f.Compact());
    for (const char* value : {"2", "3", "4"}) {
        // Before each round the value is the previous digit: "1" before "2", "2" before "3", and
        // so on.
        ASSERT_EQ(ValueOf(f, P({"T"}), "A"), std::string(1, static_cast<char>(value[0] - 1)));
        // The child changes the file through the object it inherited, to one of the same size, at once.
        const auto size = std::filesystem::file_size(Path());
        // Old and new values differ in one byte only, so the file keeps its size, as checked
        // below, and its size alone cannot show the change.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TRegChange change = TRegChange::SetValue(P({"T"}), "A", RegTypeString, value);
            // The child applies and compacts through f, the object it copied in the fork, and
            // exits 0 only if both succeed.
            _exit(f.Apply(change) && f.Compact() ? 0 : 1);
        }
        ASSERT_EQ(Reap(pid), 0);
        EXPECT_EQ(std::filesystem::file_size(Path()), size);
        EXPECT_EQ(ValueOf(f, P({"T"}), "A"), value);
    }
    // By hand: a new file renamed over it, then the file rewritten in place.
    ReplaceByHand(Path(), "[HKEY_CLASSES_ROOT\\T]\r\n\"A\"=\"by hand\"\r\n");
    EXPECT_EQ(ValueOf(f, P({"T"}), "A"), "by hand");
    WriteTextFile(Path(), "[HKEY_CLASSES_ROOT\\T]\r\n\"A\"=\"in place\"\r\n");
    EXPECT_EQ(ValueOf(f, P({"T"}), "A"), "in place");
    // The next change starts from what the hand wrote.
    TRegChange more = TRegChange::SetValue(P({"T"}), "B", RegTypeString, "x");
    // The next Apply starts from the hand-written tree, so A keeps "in place" beside the new B.
    ASSERT_TRUE(f.Apply(more));
    // The canonical text is a comment header and a blank line, then the section with its values,
    // every line ending in CR LF, and a blank line after the section.
    EXPECT_EQ(TRegistryFile(Path(), kRoot).CanonicalText(),
              "; Varenta registry store\r\n\r\n[HKEY_CLASSES_ROOT\\T]\r\n\"A\"=\"in place\"\r\n\"B\"=\"x\"\r\n\r\n");
    std::filesystem::remove(Path());
    // With the file removed the key is gone, as for any missing file.
    EXPECT_FALSE(f.KeyExists(P({"T"})));
}

// Two forked writers apply 1000 batches each to one file while a strict reader polls it; the
// reader must never lose a name it saw, see a partly written value or meet a half-written line.
TEST_F(RegistryFileTest, TwoWritersLoseNothingAndAReaderNeverSeesHalfAChange) {
    constexpr int kChanges = 1000;
    auto memory = MemoryTempDir();
    const std::string path = memory->path() + "/HKEY_CLASSES_ROOT.reg";
    const std::string done = memory->path() + "/writers-done";
    // A value is the writer's letter repeated 48 + i % 16 times: writer 1 with i = 5 gives 53 b
    // characters.
    auto valueOf = [](int writer, int i) { return std::string(48 + i % 16, static_cast<char>('a' + writer)); };
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            TRegistryFile f(path, kRoot);
            int rc = 0;
            for (int i = 0; i < kChanges; ++i) {
                // Batches of one and of three, keys made on the way, a value both writers replace.
                std::vector<TRegChange> c = {TRegChange::SetValue(
                    P({"Shared"}), "W" + std::to_string(w) + "_" + std::to_string(i), RegTypeString, valueOf(w, i))};
                // Every tenth change also makes a key under the writer's own key and sets Last, so
                // each writer makes 100 keys.
                if (i % 10 == 0) {
                    c.push_back(TRegChange::CreateKey({"W" + std::to_string(w), "K" + std::to_string(i)}));
                    c.push_back(TRegChange::SetValue(P({"Shared"}), "Last", RegTypeString, valueOf(w, i)));
                }
                if (!f.Apply(c)) rc = 1;
            }
            _exit(rc);
        }
        writers.push_back(pid);
    }
    pid_t reader = fork();
    if (reader == 0) {
        TRegistryFile f(path, kRoot, rmStrict);
        std::set<std::string> seen;
        int rc = 0;
        for (int round = 0; round < 5000 && rc == 0; ++round) {
            // done is checked before reading: once it exists both writers have finished, so this
            // round reads the final file and ends the loop.
            const bool last = std::filesystem::exists(done);
            try {
                std::vector<std::string> names;
                f.ValueNames(P({"Shared"}), names);
                std::set<std::string> now(names.begin(), names.end());
                // A name seen in an earlier round must be present in every later one.
                for (const auto& name : seen)
                    if (!now.count(name)) rc = 2; // lost a value it saw
                for (const auto& name : names) {
                    std::string v = ValueOf(f, P({"Shared"}), name);
                    // Each value is one writer's letter throughout, 48 to 63 bytes.
                    if (v.size() < 48 || v.size() > 63 || v.find_first_not_of(v[0]) != std::string::npos) rc = 3;
                    seen.insert(name);
                }
            } catch (const ERegistryFileError&) {
                rc = 4; // saw a line half written
            }
            // The loop ends after the round that began with done present, or after 5000 rounds
            // with 2 ms pauses, in which case the final count below decides.
            if (last) break;
            usleep(2000);
        }
        // 2 × 1000 + 1 = 2001: every name each writer added plus the shared Last.
        _exit(rc != 0 ? rc : seen.size() == 2 * kChanges + 1 ? 0 : 5);
    }
    for (pid_t pid : writers) EXPECT_EQ(Reap(pid), 0);
    // done is written only after both writers have exited, so the reader's last round sees
    // everything they wrote.
    WriteTextFile(done, "");
    EXPECT_EQ(Reap(reader), 0);

    TRegistryFile f(path, kRoot, rmStrict);
    std::vector<std::string> names;
    ASSERT_TRUE(f.ValueNames(P({"Shared"}), names));
    // The final strict read finds all 2001 names, each with its writer's value.
    EXPECT_EQ(names.size(), 2u * kChanges + 1);
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kChanges; ++i)
            ASSERT_EQ(ValueOf(f, P({"Shared"}), "W" + std::to_string(w) + "_" + std::to_string(i)), valueOf(w, i));
        ASSERT_TRUE(f.KeyNames({"W" + std::to_string(w)}, names));
        // 1000 / 10 = 100 keys under each writer's own key.
        EXPECT_EQ(names.size(), static_cast<std::size_t>(kChanges / 10));
    }
}

} // namespace
