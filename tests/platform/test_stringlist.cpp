// String lists: sorting and duplicates, refused objects, name=value lines, text, files, update events.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/classes.h"
#include "platform/streaming.h"
#include "tests/support/Expect.h"
#include "tests/support/TempDir.h"

using namespace plat;
using vtest::MessageOf;
using namespace std::string_literals;

namespace {

// An object that counts its destruction, to see who frees what.
class TTracked : public TObject {
public:
    // Keeps a pointer to the caller's counter, which must outlive the object. The destructor bumps
    // it, so a test can tell exactly which objects the list freed.
    explicit TTracked(int* freed) : freed_(freed) {}
    ~TTracked() override { ++*freed_; }

private:
    int* freed_;
};

// Records the list's change events with the count seen at each.
class TEventLog : public TObject {
public:
    std::vector<std::string> Events;
    // The count is read at the moment of the event, so "changing" shows the size before an edit
    // and "change" shows it after.
    void Changing(TObject* Sender) { Events.push_back("changing " + count(Sender)); }
    void Change(TObject* Sender) { Events.push_back("change " + count(Sender)); }
    void Attach(TStringList& list) {
        list.OnChanging = TNotifyEvent(this, &TEventLog::Changing);
        list.OnChange = TNotifyEvent(this, &TEventLog::Change);
    }

private:
    // Attach wires these handlers only to TStringList events, so Sender is cast back to the list
    // to read its Count().
    static std::string count(TObject* Sender) { return std::to_string(dynamic_cast<TStringList*>(Sender)->Count()); }
};

std::vector<std::string> Lines(const TStringList& list) {
    std::vector<std::string> out;
    // Copies the lines in index order through operator[], so one vector comparison checks both
    // content and order.
    for (Integer i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

// Returns the list so a filled list can be passed inline, as the Assign call on a temporary list
// does.
TStringList& Fill(TStringList& list, std::initializer_list<const char*> lines) {
    for (const char* s : lines) list.Add(s);
    return list;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

} // namespace

// A sorted list is case-insensitive by default. "ACCOUNTS" sorts before "USERS" and pushes it to
// index 1, so Find and IndexOf reach it with any casing.
TEST(StringList, SortedDefaultsIgnoreADuplicateNameAndKeepTheFirstObject) {
    int freed = 0;
    TStringList list(true); // owns objects: the refused one must still not be freed or taken
    list.SetSorted(true);
    auto* first = new TTracked(&freed);
    auto* second = new TTracked(&freed);
    EXPECT_EQ(list.AddObject("USERS", first), 0);
    list.Add("ACCOUNTS");

    Integer index = -1;
    EXPECT_TRUE(list.Find("users", index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.IndexOf("Users"), 1);

    // Under the default dupIgnore, the call returns the existing index 1. The stored spelling and
    // object stay those of the first add, and the refused object is not taken.
    EXPECT_EQ(list.AddObject("Users", second), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Objects(1), first);
    EXPECT_EQ(list[1], "USERS");
    EXPECT_EQ(freed, 0);
    delete second; // still the caller's
    EXPECT_EQ(freed, 1);
}

TEST(StringList, DupErrorRaisesAndStoresNothing) {
    int freed = 0;
    TStringList list(true);
    list.SetSorted(true);
    list.SetDuplicates(dupError);
    list.Add("a");
    TTracked refused(&freed);
    TEventLog log;
    log.Attach(list);
    // With dupError, the add raises before any change event fires, and the refused object is not
    // freed even though the list owns its objects.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.AddObject("A", &refused); }),
              "String list does not allow duplicates");
    EXPECT_EQ(Lines(list), std::vector<std::string>{"a"});
    EXPECT_EQ(freed, 0);
    EXPECT_TRUE(log.Events.empty());
}

// With dupAccept, each equal key goes in before the existing ones, so the newest lands at 0: o3,
// o2, o1, then "b". On a miss, Find sets index to the insertion point: "ab" goes after the three
// "a" lines and before "b", which is 3.
TEST(StringList, DupAcceptInsertsBeforeEqualEntriesAndFindGivesTheLeftmost) {
    TObject o1, o2, o3;
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(dupAccept);
    list.Add("b");
    EXPECT_EQ(list.AddObject("a", &o1), 0);
    EXPECT_EQ(list.AddObject("A", &o2), 0);
    EXPECT_EQ(list.AddObject("a", &o3), 0);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Objects(0), &o3);
    EXPECT_EQ(list.Objects(1), &o2);
    EXPECT_EQ(list.Objects(2), &o1);
    Integer index = -1;
    EXPECT_TRUE(list.Find("A", index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(list.Find("ab", index));
    EXPECT_EQ(index, 3); // insertion point
}

TEST(StringList, SortedOrderFollowsTheCollationOrBytes) {
    TStringList list;
    Fill(list, {"AB", "a_b", "A1", "A$", "b", "B"});
    // Switching sorting on sorts the existing lines. Equal keys keep their order, so "b", added
    // first, stays ahead of "B".
    list.SetSorted(true); // stable: "b" stays before "B"
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"A$", "A1", "a_b", "AB", "b", "B"}));
    // Once case-sensitive, the list re-sorts with upper case before lower case, and IndexOf no
    // longer matches "ab" to "AB".
    list.SetCaseSensitive(true);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"A$", "A1", "AB", "B", "a_b", "b"}));
    EXPECT_EQ(list.IndexOf("ab"), -1);
    EXPECT_EQ(list.IndexOf("AB"), 2);
}

TEST(StringList, SortedListRefusesPositionalChanges) {
    TStringList list;
    list.SetSorted(true);
    Fill(list, {"a", "b"});
    const std::string sortedError = "Operation not allowed on sorted string list";
    // Every positional edit raises on a sorted list, and none of them changes the lines.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.SetStrings(0, "z"); }), sortedError);
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, "z"); }), sortedError);
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Exchange(0, 1); }), sortedError);
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Move(0, 1); }), sortedError);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringList, IndexOutsideTheListNamesTheIndex) {
    TStringList list;
    Fill(list, {"a", "b"});
    TObject o;
    struct Case {
        const char* what;
        Integer index;
        std::function<void()> call;
    };
    // Each entry records the index the message must name. For Exchange that is the second
    // argument, and for Move the first. Insert at 3 fails on a 2-line list, although Insert at
    // Count succeeds further below.
    const std::vector<Case> cases = {
        {"Strings", -1, [&] { list.Strings(-1); }},
        {"Strings", 2, [&] { list.Strings(2); }},
        {"SetStrings", 2, [&] { list.SetStrings(2, "x"); }},
        {"Objects", 5, [&] { list.Objects(5); }},
        {"SetObject", -3, [&] { list.SetObject(-3, &o); }},
        {"Data", 2, [&] { list.Data(2); }},
        {"SetData", 9, [&] { list.SetData(9, 1); }},
        {"Delete", 2, [&] { list.Delete(2); }},
        {"Insert", 3, [&] { list.Insert(3, "x"); }},
        {"Exchange", 2, [&] { list.Exchange(0, 2); }},
        {"Move", -1, [&] { list.Move(-1, 0); }},
        {"Names", 2, [&] { list.Names(2); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageOf<EStringListError>(c.call), "List index out of bounds (" + std::to_string(c.index) + ")")
            << c.what;
    }
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
    // EStringListError is a list error.
    EXPECT_THROW(list.Strings(7), EListError);
}

// Trace: Delete(0) frees the object of "a", so freed becomes 1. "b" is now at 0, and SetObject
// detaches its object without freeing it. Delete(1) removes "c", so freed becomes 2. The
// destructor frees the object of "d", so freed becomes 3. The test itself deletes the detached
// object.
TEST(StringList, OwnedObjectsAreFreedByDeleteClearAndDestructorButNotBySetObject) {
    int freed = 0;
    auto* replaced = new TTracked(&freed);
    {
        TStringList list(true);
        list.AddObject("a", new TTracked(&freed));
        list.AddObject("b", replaced);
        list.AddObject("c", new TTracked(&freed));
        list.AddObject("d", new TTracked(&freed));
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        list.SetObject(0, nullptr); // "b" gives up its object without freeing it
        EXPECT_EQ(freed, 1);
        list.Delete(1); // "d" stays for the destructor
        EXPECT_EQ(freed, 2);
    }
    EXPECT_EQ(freed, 3);
    delete replaced;

    freed = 0;
    TStringList notOwning;
    TTracked kept(&freed);
    notOwning.AddObject("x", &kept);
    // A list built without ownership leaves its objects alone on Clear.
    notOwning.Clear();
    EXPECT_EQ(freed, 0);
}

// Every line gets a CR LF, including the last and an empty one. An empty list gives an empty
// string.
TEST(StringList, TextEndsEveryLineWithCrLf) {
    TStringList list;
    EXPECT_EQ(list.Text(), "");
    Fill(list, {"a", "b"});
    EXPECT_EQ(list.Text(), "a\r\nb\r\n");
    list.Add("");
    EXPECT_EQ(list.Text(), "a\r\nb\r\n\r\n");
}

TEST(StringList, SetTextSplitsAtEveryKindOfLineBreak) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // CR, LF and CR LF each end a line. "\n\r" counts as two breaks, and so does "\r\r\n". A final
    // break adds no empty line, and empty text gives no lines. Zero bytes, a BOM and UTF-8 bytes
    // pass through unchanged. Every case replaces the "old" line.
    const std::vector<Case> cases = {
        {"a\nb\r\nc\r", {"a", "b", "c"}},
        {"a\r\n", {"a"}},
        {"\r\n", {""}},
        {"", {}},
        {std::string("x\0y", 3), {std::string("x\0y", 3)}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n\nlast", {"", "", "last"}},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9\r\n",
         {"\xEF\xBB\xBF"
          "caf\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.Add("old");
        list.SetText(c.text);
        EXPECT_EQ(Lines(list), c.lines) << "text of " << c.text.size() << " bytes";
    }
}

TEST(StringList, SetTextOnSortedListSortsAndRefusesDuplicatesBeforeChanging) {
    TStringList list;
    list.SetSorted(true);
    // The text is sorted on the way in, and under dupIgnore "B" is dropped as a duplicate of the
    // earlier "b".
    list.SetText("b\na\nB\n");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"})); // dupIgnore keeps the first "b"

    list.SetDuplicates(dupError);
    TEventLog log;
    log.Attach(list);
    // "X" duplicates "x", so the call raises before the list changes or any event fires.
    EXPECT_THROW(list.SetText("x\ny\nX\n"), EStringListError);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(log.Events.empty());
}

TEST(StringList, NameValueLines) {
    TStringList list;
    // A name is the text before the first '=', and the value is everything after it. A line with
    // no '=' has an empty name and an empty value. Name lookup ignores case, and "=nameless" has
    // the empty name.
    Fill(list, {"user_name=SYSDBA", "lc_ctype=UTF8", "plain", "sql=a=b", "=nameless"});
    EXPECT_EQ(list.Names(0), "user_name");
    EXPECT_EQ(list.ValueFromIndex(0), "SYSDBA");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.Values("SQL"), "a=b");
    EXPECT_EQ(list.Values("plain"), "");
    EXPECT_EQ(list.IndexOfName("LC_CTYPE"), 1);
    EXPECT_EQ(list.IndexOfName(""), 4);
    EXPECT_EQ(list.IndexOfName("missing"), -1);

    // Setting an empty value deletes the line.
    list.SetValue("lc_ctype", "");
    EXPECT_EQ(list.IndexOfName("lc_ctype"), -1);
    // Setting a value on an existing name keeps that line's position and spelling. A new name is
    // appended on an unsorted list. An empty value for an absent name adds nothing.
    list.SetValue("user_name", "X");
    EXPECT_EQ(list[0], "user_name=X");
    list.SetValue("password", "secret");
    EXPECT_EQ(list[list.Count() - 1], "password=secret");
    list.SetValue("nothing_here", "");
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{"user_name=X", "plain", "sql=a=b", "=nameless", "password=secret"}));
}

TEST(StringList, SetValueOnSortedListMovesTheLineAndKeepsItsObject) {
    TObject o;
    TStringList list;
    list.SetSorted(true);
    list.AddObject("b=1", &o);
    list.Add("c=1");
    // On a sorted list, the rewritten line takes the spelling passed in ("B=zz") and keeps its
    // object. New names are placed by sort order, ignoring case, so "a=1" and "aaa=1" go ahead of
    // "B=zz".
    list.SetValue("B", "zz");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"B=zz", "c=1"}));
    EXPECT_EQ(list.Objects(0), &o);
    list.SetValue("a", "1");
    list.SetValue("aaa", "1");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a=1", "aaa=1", "B=zz", "c=1"}));
    list.SetValue("a", "2");
    Integer index = -1;
    EXPECT_TRUE(list.Find("a=2", index));
    EXPECT_EQ(index, 0);
}

TEST(StringList, UpdateBracketsFireOneChangingAndOneChange) {
    TStringList list;
    TEventLog log;
    log.Attach(list);
    // An edit outside a bracket fires "changing" with the old count 0 and then "change" with the
    // new count 1.
    list.Add("a");
    EXPECT_EQ(log.Events, (std::vector<std::string>{"changing 0", "change 1"}));

    log.Events.clear();
    // Nested brackets report once: one "changing" with count 1 and one "change" at the outer
    // EndUpdate with count 4. The third EndUpdate finds no open bracket.
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("b");
    list.Add("c");
    list.EndUpdate();
    list.Add("d");
    list.EndUpdate();
    list.EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(log.Events, (std::vector<std::string>{"changing 1", "change 4"}));

    log.Events.clear();
    // SetText is one bracket: it sees 4 lines before the edit and 3 after.
    list.SetText("x\ny\nz\n");
    EXPECT_EQ(log.Events, (std::vector<std::string>{"changing 4", "change 3"}));

    log.Events.clear();
    list.OnChanging = TNotifyEvent(); // unassigned events are skipped
    list.Delete(0);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"change 2"}));
}

TEST(StringList, AssignCopiesStringsObjectsAndDataInOneBracket) {
    TObject o1, o2;
    TStringList source;
    source.AddObject("one", &o1);
    source.AddObject("two", &o2);
    source.SetData(1, 42);

    TStringList target;
    target.Add("old");
    TEventLog log;
    log.Attach(target);
    // Trace: "changing" sees the single "old" line, and "change" sees the 2 copied lines, so the
    // clear and the refill make one event pair. The object pointers are the source's own.
    target.Assign(&source);
    EXPECT_EQ(Lines(target), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(target.Objects(0), &o1);
    EXPECT_EQ(target.Objects(1), &o2);
    EXPECT_EQ(target.Data(1), 42);
    EXPECT_EQ(log.Events, (std::vector<std::string>{"changing 1", "change 2"}));

    target.Assign(&target); // no-op
    EXPECT_EQ(target.Count(), 2);
}

TEST(StringList, FailedAssignAndAddStringsLeaveTheTargetAsItWas) {
    TStringList target;
    Fill(target, {"keep", "me"});
    TComponent unrelated(nullptr);
    // Assigning from an unrelated class or from nullptr raises EConvertError naming both sides,
    // and the target keeps its lines.
    EXPECT_EQ(MessageOf<EConvertError>([&] { target.Assign(&unrelated); }),
              "Cannot assign a TComponent to a TStringList");
    EXPECT_EQ(MessageOf<EConvertError>([&] { target.Assign(nullptr); }), "Cannot assign a nil to a TStringList");
    EXPECT_EQ(Lines(target), (std::vector<std::string>{"keep", "me"}));

    TStringList sorted;
    sorted.SetSorted(true);
    sorted.SetDuplicates(dupError);
    Fill(sorted, {"a", "c"});
    TStringList withDuplicate;
    Fill(withDuplicate, {"b", "C"});
    // "C" duplicates "c" under dupError, so nothing is added, not even "b". Likewise, the
    // temporary "x"/"X" list fails Assign and leaves "a" and "c" in place.
    EXPECT_THROW(sorted.AddStrings(withDuplicate), EStringListError);
    EXPECT_THROW(sorted.Assign(&Fill(*std::make_unique<TStringList>(), {"x", "X"})), EStringListError);
    EXPECT_EQ(Lines(sorted), (std::vector<std::string>{"a", "c"}));

    TStringList fresh;
    Fill(fresh, {"d", "b"});
    // With no duplicates, the added lines merge into sort order.
    sorted.AddStrings(fresh);
    EXPECT_EQ(Lines(sorted), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(StringList, ExchangeMoveAndSortOnAnUnsortedList) {
    TStringList list;
    Fill(list, {"c", "a", "b", "d"});
    // Move(0, 2) takes "d" out and puts it back at index 2. Move(3, 0) brings the last line to the
    // front.
    list.Exchange(0, 3);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"d", "a", "b", "c"}));
    list.Move(0, 2);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "d", "c"}));
    list.Move(3, 0);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"c", "a", "b", "d"}));
    // Inserting at Count appends. After the inserts, Sort orders by case-insensitive keys and
    // keeps "A" ahead of "a", because it came first. Sorting once does not make the list sorted.
    list.Insert(4, "e");
    list.Insert(0, "A");
    list.Sort();
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "a", "b", "c", "d", "e"})); // stable
    EXPECT_FALSE(list.Sorted());
}

TEST(StringList, FilesKeepTheirBytesAndSaveWithCrLf) {
    vtest::TempDir dir;
    const std::string path = dir.path() + "/script.sql";
    // The input mixes a BOM, an LF, an embedded zero byte, a CR LF, two bytes that are not UTF-8
    // and a final lone CR.
    const std::string bytes = "\xEF\xBB\xBFline 1\nz\0z\r\n\xFF\xFE\r"s;
    WriteFile(path, bytes);

    TStringList list;
    list.LoadFromFile(path);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"\xEF\xBB\xBFline 1", std::string("z\0z", 3), "\xFF\xFE"}));
    // Loading keeps every byte of each line, and saving rewrites every break, including the last,
    // as CR LF. The stream round trip yields the same lines.
    list.SaveToFile(path);
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBFline 1\r\nz\0z\r\n\xFF\xFE\r\n"s);

    TMemoryStream stream;
    list.SaveToStream(stream);
    stream.SetPosition(0);
    TStringList again;
    again.LoadFromStream(stream);
    EXPECT_EQ(Lines(again), Lines(list));
}

TEST(StringList, MissingFileRaisesOpenErrorNamingItAndChangesNothing) {
    vtest::TempDir dir;
    const std::string missing = dir.path() + "/no-such-file.sql";
    TStringList list;
    Fill(list, {"a"});
    try {
        list.LoadFromFile(missing);
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        // The message quotes the missing path, then appends the system's error text.
        EXPECT_EQ(e.Message, "Cannot open file \"" + missing + "\". No such file or directory");
    }
    // Neither failed load touches the existing line. Saving into a missing directory raises a
    // create error rather than an open error.
    EXPECT_THROW(list.LoadFromFile(dir.path()), EFOpenError); // a directory is not a file
    EXPECT_EQ(Lines(list), std::vector<std::string>{"a"});
    EXPECT_THROW(list.SaveToFile(dir.path() + "/no/such/dir/out.sql"), EFCreateError);
}

namespace {
// A component that publishes a string list, as a database publishes its parameter lines.
class TScriptHolder : public TComponent {
public:
    explicit TScriptHolder(TComponent* AOwner) : TComponent(AOwner) {}
    ~TScriptHolder() override { Destroying(); }
    TStringList Lines;
    TEventLog Log;
    // The property list is built once, in a static. It adds a "Lines" object property to the
    // inherited list, and the streaming functions use that property to reach the string list.
    const TPropList& PublishedProperties() const override {
        static const TPropList props =
            TPropList::Inherit(TComponent::PublishedProperties())
                .Object<TScriptHolder>("Lines", [](const TScriptHolder& h) { return &h.Lines; });
        return props;
    }
};
} // namespace

TEST(StringList, StreamPropertyStringsSavesAndLoadsTheLines) {
    TScriptHolder source(nullptr);
    // The 300-character line is longer than a one-byte length can hold, so the stream has to carry
    // long lines too.
    source.Lines.SetText("create table t (i integer);\r\n\r\n" + std::string(300, 'x') + "\r\n");
    TMemoryStream stream;
    WriteComponentToStream(&source, stream);
    // 0x0D is 13, the length of "Lines.Strings", so the property name is written with a length
    // prefix.
    EXPECT_NE(stream.Bytes().find("\x0DLines.Strings"), std::string_view::npos);

    TScriptHolder target(nullptr);
    target.Lines.Add("replaced");
    target.Log.Attach(target.Lines);
    stream.SetPosition(0);
    ReadComponentFromStream(&target, stream);
    EXPECT_EQ(Lines(target.Lines), Lines(source.Lines));
    // Cleared first, in one update bracket.
    EXPECT_EQ(target.Log.Events, (std::vector<std::string>{"changing 1", "change 3"}));

    TScriptHolder empty(nullptr);
    TMemoryStream emptyStream;
    WriteComponentToStream(&empty, emptyStream);
    // A list with no lines writes no Strings property at all.
    EXPECT_EQ(emptyStream.Bytes().find("Strings"), std::string_view::npos);
}

TEST(StringList, IntegersStayWithTheirLinesThroughInsertsSortsAndCopies) {
    TStringList list;
    list.Add("c");
    list.Add("a");
    // Trace: the first integer goes on "a" as -7, and "b" is then inserted with 0 before being set
    // to 5. Sorting carries the integers along: a = -7, b = 5, c = 0.
    list.SetData(0, 0); // a zero on a list without integers changes nothing
    EXPECT_EQ(list.Data(0), 0);
    list.SetData(1, -7);
    list.Insert(0, "b"); // after the first integer every new line carries one too
    EXPECT_EQ(list.Data(0), 0);
    list.SetData(0, 5);
    list.SetSorted(true);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.Data(0), -7);
    EXPECT_EQ(list.Data(1), 5);
    EXPECT_EQ(list.Data(2), 0);

    TStringList copy;
    copy.Add("z");
    // AddStrings copies the integers too, shifted by the existing "z". Delete shifts later
    // integers down with their lines. After Clear, a new line reads 0.
    copy.AddStrings(list);
    EXPECT_EQ(copy.Data(1), -7);
    EXPECT_EQ(copy.Data(2), 5);
    copy.Delete(1);
    EXPECT_EQ(copy.Data(1), 5);
    copy.Clear();
    copy.Add("y");
    EXPECT_EQ(copy.Data(0), 0);
}
