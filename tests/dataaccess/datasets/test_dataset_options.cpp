// The dataset option objects: TAutoUpdateOptions (generator names, the update table resolved for the database's
// dialect, the setters' rules, the legacy stream flags, Assign) and TFormatFields (defaults, stream, Assign). A
// component stands in for the dataset; the databases are never connected, only their dialect is read.
#include "dataaccess/datasets/DataSetOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/connection/Base.h"
#include "dataaccess/core/connection/Database.h"
#include "platform/streaming.h"
#include "platform/streams.h"
#include "tests/support/Expect.h"

namespace {

using namespace plat;
using namespace varenta;
using vtest::MessageOf;

// What a dataset gives its option objects: itself as owner, its database link, both objects published.
class TOptionsHolder : public TComponent {
public:
    // Links is declared before AutoUpdate, so it is built first and AutoUpdate is handed the
    // address of a live link; reordering the fields would pass a pointer to an object not yet
    // constructed. The name DS1 is the one BooleanStream writes, so hand-made streams load into
    // this holder.
    explicit TOptionsHolder(TDACDatabase* Database = nullptr)
        : TComponent(nullptr), Links(this), AutoUpdate(this, &Links), Formats(this) {
        SetName("DS1");
        if (Database) Links.SetDatabase(Database);
    }
    // Destroying() runs in the body, before any member is destroyed, so Links, AutoUpdate and
    // Formats are all still alive when it is called.
    ~TOptionsHolder() override { Destroying(); }

    // The list is a function-local static, built on the first call and shared by every holder. The
    // two names given here are the prefixes the tests search for in stream bytes
    // ("AutoUpdateOptions.", "DefaultFormats."), so renaming one breaks those searches.
    const TPropList& PublishedProperties() const override {
        using H = TOptionsHolder;
        static const TPropList props = TPropList::Inherit(TComponent::PublishedProperties())
                                           .Object<H>("AutoUpdateOptions", [](const H& h) { return &h.AutoUpdate; })
                                           .Object<H>("DefaultFormats", [](const H& h) { return &h.Formats; });
        return props;
    }

    // Must stay above AutoUpdate; see the constructor.
    TDACBase Links;
    TAutoUpdateOptions AutoUpdate;
    TFormatFields Formats;
};

// The caller's unique_ptr owns the database and must outlive any holder linked to it. Only the
// dialect is set; nothing is connected.
TDACDatabase& DatabaseOfDialect(std::unique_ptr<TDACDatabase>& Holder, Integer Dialect) {
    Holder = std::make_unique<TDACDatabase>(nullptr);
    Holder->SetSQLDialect(Dialect);
    return *Holder;
}

// The bytes are returned as a std::string so tests can search them for property names with find,
// or compare two whole streams.
std::string StreamOf(TComponent& Root) {
    TMemoryStream stream;
    WriteComponentToStream(&Root, stream);
    return std::string(stream.Bytes());
}

// The write leaves the position at the end, so it is reset to 0 before reading; otherwise the
// reader would start past the data.
void LoadStream(TComponent& Root, const std::string& Bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    stream.SetPosition(0);
    ReadComponentFromStream(&Root, stream);
}

// One length byte followed by the text, e.g. "DS1" becomes "\x03DS1". The cast keeps only the low
// byte of the size, so the text must be short enough for one byte to hold its length.
std::string ShortString(const std::string& S) {
    return std::string(1, static_cast<char>(S.size())) + S;
}

// A stream of DS1 holding the given Boolean properties of AutoUpdateOptions, in that order.
std::string BooleanStream(const std::vector<std::pair<std::string, bool>>& Values) {
    // Signature, then the class name and the component name, each as a short string.
    std::string bytes = "TPF0" + ShortString("TOptionsHolder") + ShortString("DS1");
    // Each property is a dotted name as a short string, then one byte chosen by the value: '\x09'
    // for true, '\x08' for false.
    for (const auto& [name, value] : Values)
        bytes += ShortString("AutoUpdateOptions." + name) + (value ? '\x09' : '\x08');
    // Built with an explicit length of 2, because the constructor taking only a const char* would
    // stop at the first zero and add nothing.
    return bytes + std::string("\0\0", 2);
}

// Copied into a vector so EXPECT_EQ can compare the whole list with an expected vector and print
// both on failure.
std::vector<std::string> Lines(const TStringList& List) {
    std::vector<std::string> lines;
    for (Integer i = 0; i < List.Count(); ++i) lines.push_back(List[i]);
    return lines;
}

// ---------------------------------------------------------------------------------------------------------
// TAutoUpdateOptions

TEST(AutoUpdateOptions, StartsWithItsDefaultsAndWritesNothing) {
    // Every property is left untouched, so each getter shows its initial value.
    TOptionsHolder holder;
    const TAutoUpdateOptions& o = holder.AutoUpdate;
    EXPECT_EQ(o.Owner(), &holder);
    EXPECT_EQ(o.UpdateTableName(), "");
    EXPECT_EQ(o.KeyFields(), "");
    EXPECT_EQ(o.KeyFieldsList().Count(), 0);
    EXPECT_FALSE(o.AutoReWriteSqls());
    EXPECT_FALSE(o.CanChangeSQLs());
    EXPECT_EQ(o.GeneratorName(), "");
    EXPECT_EQ(o.GeneratorStep(), 1);
    EXPECT_FALSE(o.UpdateOnlyModifiedFields());
    EXPECT_EQ(o.WhenGetGenID(), wgNever);
    // False here because the moment is wgNever; KeyAndGeneratorSwitch shows it tracking
    // WhenGetGenID != wgNever.
    EXPECT_FALSE(o.GeneratorApplies());
    EXPECT_EQ(o.ParamsToFieldsLinks().Count(), 0);
    EXPECT_FALSE(o.AutoParamsToFields());
    EXPECT_FALSE(o.SeparateBlobUpdate());
    EXPECT_FALSE(o.HasAlias());
    EXPECT_EQ(o.QuotedUpdateTable(), "");
    EXPECT_EQ(o.QuotedUpdateAlias(), "");
    // With every value at its default, nothing under AutoUpdateOptions is written at all.
    EXPECT_EQ(StreamOf(holder).find("AutoUpdateOptions"), std::string::npos);
}

// The generator name is derived from the first word of the table text, trimmed of spaces and tabs,
// e.g. "  ORDERS\tO " gives GEN_ORDERS_ID. No name is derived under wgNever, and a name already
// set is kept. An empty table still yields "GEN__ID". A trailing space alone, as in "TYPE ", is
// not an alias.
TEST(AutoUpdateOptions, UpdateTableNameNamesTheTablesGenerator) {
    struct Case {
        TWhenGetGenID When;
        std::string Generator; // before
        std::string Table;
        std::string Expected;
        bool HasAlias;
    };
    const Case cases[] = {
        {wgBeforePost, "", "CUSTOMERS", "GEN_CUSTOMERS_ID", false},
        {wgBeforePost, "", "CUSTOMERS C", "GEN_CUSTOMERS_ID", true},
        {wgOnNewRecord, "", "  ORDERS\tO ", "GEN_ORDERS_ID", true},
        {wgOnNewRecord, "", "TYPE ", "GEN_TYPE_ID", false},
        {wgNever, "", "CUSTOMERS", "", false},
        {wgBeforePost, "GEN_OWN", "CUSTOMERS C", "GEN_OWN", true},
        {wgBeforePost, "", "", "GEN__ID", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Table);
        TOptionsHolder holder;
        // The moment and the generator name are set before the table, so the table setter sees
        // them when it decides whether to derive a name.
        holder.AutoUpdate.SetWhenGetGenID(c.When);
        holder.AutoUpdate.SetGeneratorName(c.Generator);
        holder.AutoUpdate.SetUpdateTableName(c.Table);
        EXPECT_EQ(holder.AutoUpdate.GeneratorName(), c.Expected);
        // The table text is kept exactly as given, including its spaces and alias.
        EXPECT_EQ(holder.AutoUpdate.UpdateTableName(), c.Table);
        EXPECT_EQ(holder.AutoUpdate.HasAlias(), c.HasAlias);
    }
}

// Dialect 3 double-quotes names that are lower case, reserved words (TYPE, KEY) or non-ASCII, and
// leaves quoted names as written. Dialect 1 upper-cases and never quotes. Without a database the
// words are only trimmed. A text with no alias uses the table as its alias.
TEST(AutoUpdateOptions, UpdateTableResolvesForTheDatabasesDialect) {
    struct Case {
        Integer Dialect; // 0: a link without a database; -1: no link at all
        std::string Text;
        std::string Table;
        std::string Alias;
    };
    const Case cases[] = {
        {-1, "customers c", "customers", "c"},
        {0, "customers", "customers", "customers"},
        {0, " CUSTOMERS  C ", "CUSTOMERS", "C"},
        {3, "CUSTOMERS", "CUSTOMERS", "CUSTOMERS"},
        {3, "CUSTOMERS C", "CUSTOMERS", "C"},
        {3, "customers c", "\"customers\"", "\"c\""},
        {3, "TYPE T", "\"TYPE\"", "T"},
        {3, "KEY", "\"KEY\"", "\"KEY\""},
        {3, "ORDER_LINES\r\nOL", "ORDER_LINES", "OL"},
        {3, "\"Order Lines\" OL", "\"Order Lines\"", "OL"},
        {3, "\"It's\"", "\"It's\"", "\"It's\""},
        {3, "\"Say \"\"hi\"\"\" S", "\"Say \"\"hi\"\"\"", "S"},
        {3, "Müller M", "\"Müller\"", "M"},
        {3, "KÜNDEN", "\"KÜNDEN\"", "\"KÜNDEN\""},
        {1, "customers c", "CUSTOMERS", "C"},
        {1, "TYPE", "TYPE", "TYPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text + " in dialect " + std::to_string(c.Dialect));
        std::unique_ptr<TDACDatabase> database;
        // Only positive dialects get a database. It is declared before the holder, so the holder
        // is destroyed first and never holds a dangling database.
        if (c.Dialect > 0) DatabaseOfDialect(database, c.Dialect);
        TOptionsHolder holder(database.get());
        // Built on every pass with a null link, but used only in the -1 cases.
        TAutoUpdateOptions unlinked(&holder, nullptr);
        TAutoUpdateOptions& o = c.Dialect < 0 ? unlinked : holder.AutoUpdate;
        o.SetUpdateTableName(c.Text);
        EXPECT_EQ(o.QuotedUpdateTable(), c.Table);
        EXPECT_EQ(o.QuotedUpdateAlias(), c.Alias);
    }
}

// The resolved names reflect the database and dialect at the moment they are asked for, not the
// moment the table text was set.
TEST(AutoUpdateOptions, ResolvedNamesFollowTheTextAndTheDatabase) {
    std::unique_ptr<TDACDatabase> dialect1;
    std::unique_ptr<TDACDatabase> dialect3;
    DatabaseOfDialect(dialect1, 1);
    DatabaseOfDialect(dialect3, 3);
    TOptionsHolder holder;
    TAutoUpdateOptions& o = holder.AutoUpdate;
    o.SetUpdateTableName("type t");
    // Nothing is linked yet, so the word is returned as written: "type", not upper-cased or
    // quoted.
    EXPECT_EQ(o.QuotedUpdateTable(), "type");

    // A dataset given its database after the names were first asked for writes them for that database.
    holder.Links.SetDatabase(dialect1.get());
    EXPECT_EQ(o.QuotedUpdateTable(), "TYPE");
    EXPECT_EQ(o.QuotedUpdateAlias(), "T");
    holder.Links.SetDatabase(dialect3.get());
    EXPECT_EQ(o.QuotedUpdateTable(), "\"type\"");
    // The alias has not been asked for under dialect 3. Asked now under dialect 1 it comes out as
    // T, not the dialect-3 "\"t\"". Dialect 3 is restored afterwards for the checks that follow.
    dialect3->SetSQLDialect(1);
    EXPECT_EQ(o.QuotedUpdateAlias(), "T");
    dialect3->SetSQLDialect(3);

    o.SetUpdateTableName("CUSTOMERS");
    EXPECT_EQ(o.QuotedUpdateTable(), "CUSTOMERS");
    EXPECT_EQ(o.QuotedUpdateAlias(), "CUSTOMERS");
    // The unary + turns each captureless lambda into a plain function pointer, so both share one
    // element type in the initializer list. Neither change is allowed to alter the table name
    // resolved for dialect 3.
    for (auto change : {+[](TAutoUpdateOptions& a) { a.SetKeyFields("ID"); },
                        +[](TAutoUpdateOptions& a) { a.ClearResolvedNames(); }}) {
        change(o);
        EXPECT_EQ(o.QuotedUpdateTable(), "CUSTOMERS");
    }

    // The database going away leaves the names as written.
    holder.Links.SetDatabase(nullptr);
    // With the database removed, KEY is not quoted even though dialect 3 would quote it: "key k"
    // gives "key" and "k".
    o.SetUpdateTableName("key k");
    EXPECT_EQ(o.QuotedUpdateTable(), "key");
    EXPECT_EQ(o.QuotedUpdateAlias(), "k");
}

// All eight combinations of the three flags; the request holds only when AutoReWriteSqls and
// CanChangeSQLs are both on.
TEST(AutoUpdateOptions, UpdateOnlyModifiedFieldsNeedsBothSwitches) {
    for (bool rewrite : {false, true})
        for (bool canChange : {false, true})
            for (bool asked : {false, true}) {
                SCOPED_TRACE(std::to_string(rewrite) + std::to_string(canChange) + std::to_string(asked));
                TOptionsHolder holder;
                TAutoUpdateOptions& o = holder.AutoUpdate;
                o.SetAutoReWriteSqls(rewrite);
                o.SetCanChangeSQLs(canChange);
                o.SetUpdateOnlyModifiedFields(asked);
                EXPECT_EQ(o.UpdateOnlyModifiedFields(), rewrite && canChange && asked);

                // A stream restores it: the switches are read before it.
                TOptionsHolder loaded;
                // This round trip only works because the two switches come before
                // UpdateOnlyModifiedFields in the stream; read in the other order, the setter
                // would refuse the value.
                LoadStream(loaded, StreamOf(holder));
                EXPECT_EQ(loaded.AutoUpdate.UpdateOnlyModifiedFields(), o.UpdateOnlyModifiedFields());
            }

    TOptionsHolder holder;
    TAutoUpdateOptions& o = holder.AutoUpdate;
    o.SetAutoReWriteSqls(true);
    o.SetCanChangeSQLs(true);
    o.SetUpdateOnlyModifiedFields(true);
    // Clearing after a successful set must turn it off; the switches being on does not pin it.
    o.SetUpdateOnlyModifiedFields(false);
    EXPECT_FALSE(o.UpdateOnlyModifiedFields());
}

// A true SelectGenID gives wgBeforePost, or wgOnNewRecord when GenBeforePost is false. A false
// SelectGenID gives wgNever whatever GenBeforePost says. A missing GenBeforePost acts as true, and
// GenBeforePost alone gives wgNever.
TEST(AutoUpdateOptions, LegacyGeneratorFlagsLoadWhenGetGenID) {
    struct Case {
        std::vector<std::pair<std::string, bool>> Stored;
        TWhenGetGenID Expected;
    };
    const Case cases[] = {
        {{{"SelectGenID", true}, {"GenBeforePost", false}}, wgOnNewRecord},
        {{{"SelectGenID", true}, {"GenBeforePost", true}}, wgBeforePost},
        {{{"SelectGenID", false}, {"GenBeforePost", false}}, wgNever},
        {{{"SelectGenID", false}, {"GenBeforePost", true}}, wgNever},
        {{{"SelectGenID", true}}, wgBeforePost},
        {{{"GenBeforePost", false}}, wgNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Stored));
        TOptionsHolder holder;
        // Loads the hand-built stream, which holds only the legacy flags.
        LoadStream(holder, BooleanStream(c.Stored));
        EXPECT_EQ(holder.AutoUpdate.WhenGetGenID(), c.Expected);

        // Written back, the moment goes under its own name and the legacy flags are gone.
        const std::string bytes = StreamOf(holder);
        EXPECT_EQ(bytes.find("SelectGenID"), std::string::npos);
        EXPECT_EQ(bytes.find("GenBeforePost"), std::string::npos);
        TOptionsHolder again;
        LoadStream(again, bytes);
        EXPECT_EQ(again.AutoUpdate.WhenGetGenID(), c.Expected);
    }
}

// The text is stored verbatim. The list splits it on ';', trims each piece, drops empty pieces and
// keeps quotes: " A ;B;" gives A and B.
TEST(AutoUpdateOptions, KeyFieldsListTheKeyColumns) {
    struct Case {
        std::string Text;
        std::vector<std::string> Keys;
    };
    const Case cases[] = {
        {"A; B", {"A", "B"}},   {"ID", {"ID"}},       {"", {}},
        {" A ;B;", {"A", "B"}}, {"A;;B", {"A", "B"}}, {"\"Key\"; TYPE;\"it's\"", {"\"Key\"", "TYPE", "\"it's\""}},
    };
    TOptionsHolder holder;
    // One holder serves every case and starts with three keys, so each case shows the list is
    // replaced, not appended to; "" must empty it.
    holder.AutoUpdate.SetKeyFields("OLD1;OLD2;OLD3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        holder.AutoUpdate.SetKeyFields(c.Text);
        EXPECT_EQ(holder.AutoUpdate.KeyFields(), c.Text);
        EXPECT_EQ(Lines(holder.AutoUpdate.KeyFieldsList()), c.Keys);
    }
}

// Turning the switch on lifts wgNever to wgBeforePost and keeps any other moment. Turning it off
// forces wgNever.
TEST(AutoUpdateOptions, KeyAndGeneratorSwitch) {
    struct Case {
        TWhenGetGenID Before;
        bool HasBoth;
        TWhenGetGenID After;
    };
    const Case cases[] = {
        {wgNever, false, wgNever},          {wgNever, true, wgBeforePost},   {wgOnNewRecord, true, wgOnNewRecord},
        {wgBeforePost, true, wgBeforePost}, {wgOnNewRecord, false, wgNever}, {wgBeforePost, false, wgNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.Before)) + " " + std::to_string(c.HasBoth));
        TOptionsHolder holder;
        holder.AutoUpdate.SetWhenGetGenID(c.Before);
        holder.AutoUpdate.SetKeyAndGenerator(c.HasBoth);
        EXPECT_EQ(holder.AutoUpdate.WhenGetGenID(), c.After);
        EXPECT_EQ(holder.AutoUpdate.GeneratorApplies(), c.After != wgNever);
    }
}

TEST(AutoUpdateOptions, ParamsToFieldsLinksDropEmptyLines) {
    TStringList source;
    // Blank lines include spaces only, a tab and a lone carriage return. Quotes and a second '='
    // inside a line are kept.
    for (const char* line : {"ID=PID", "", "  ", "NAME='it''s'=PNAME", "\t", "\r", "CITY=PCITY"}) source.Add(line);
    TOptionsHolder holder;
    holder.AutoUpdate.ParamsToFieldsLinks().Add("OLD=POLD");
    // The OLD=POLD line added above must be replaced, not kept.
    holder.AutoUpdate.SetParamsToFieldsLinks(source);
    const std::vector<std::string> expected{"ID=PID", "NAME='it''s'=PNAME", "CITY=PCITY"};
    EXPECT_EQ(Lines(holder.AutoUpdate.ParamsToFieldsLinks()), expected);
    EXPECT_EQ(source.Count(), 7); // the caller's lines stay as they were

    // Its own lines given back lose their blank ones too.
    holder.AutoUpdate.ParamsToFieldsLinks().Insert(1, " ");
    // Passing its own list back must still work and drop the newly inserted blank line.
    holder.AutoUpdate.SetParamsToFieldsLinks(holder.AutoUpdate.ParamsToFieldsLinks());
    EXPECT_EQ(Lines(holder.AutoUpdate.ParamsToFieldsLinks()), expected);

    TStringList empty;
    empty.Add("");
    holder.AutoUpdate.SetParamsToFieldsLinks(empty);
    // A list made only of an empty line leaves nothing.
    EXPECT_EQ(holder.AutoUpdate.ParamsToFieldsLinks().Count(), 0);
}

// Every value away from its default, the generator name cleared after the table made one.
void SetEveryValue(TAutoUpdateOptions& o) {
    o.SetWhenGetGenID(wgOnNewRecord);
    o.SetUpdateTableName("\"Order Lines\" OL");
    o.SetGeneratorName("");
    o.SetKeyFields("ID; \"Line\"");
    o.SetAutoReWriteSqls(true);
    o.SetCanChangeSQLs(true);
    // Both switches are set just above; without them this setter would leave the value off.
    o.SetUpdateOnlyModifiedFields(true);
    // A negative step is stored as given.
    o.SetGeneratorStep(-5);
    o.ParamsToFieldsLinks().Add("ID=PID");
    o.ParamsToFieldsLinks().Add("NOTE=P'ü\"");
    o.SetAutoParamsToFields(true);
    o.SetSeparateBlobUpdate(true);
}

TEST(AutoUpdateOptions, AssignCopiesEveryValue) {
    std::unique_ptr<TDACDatabase> dialect3;
    DatabaseOfDialect(dialect3, 3);
    TOptionsHolder source;
    SetEveryValue(source.AutoUpdate);
    // The target has a dialect-3 database and the source has none, so the resolved names can only
    // match the source's text by being resolved anew.
    TOptionsHolder target(dialect3.get());
    target.AutoUpdate.SetUpdateTableName("OTHER");
    // Asked before Assign, so names for OTHER are already resolved; the checks after Assign show
    // they are not reused.
    EXPECT_EQ(target.AutoUpdate.QuotedUpdateTable(), "OTHER");
    // This extra line must disappear when Assign replaces the links.
    target.AutoUpdate.ParamsToFieldsLinks().Add("GONE=PGONE");

    target.AutoUpdate.Assign(&source.AutoUpdate);
    // The stream holds every published value: equal streams, equal values.
    EXPECT_EQ(StreamOf(target), StreamOf(source));
    const TAutoUpdateOptions& o = target.AutoUpdate;
    EXPECT_EQ(o.WhenGetGenID(), wgOnNewRecord);
    EXPECT_EQ(o.GeneratorName(), "");
    EXPECT_TRUE(o.UpdateOnlyModifiedFields());
    EXPECT_TRUE(o.HasAlias());
    EXPECT_EQ(Lines(o.KeyFieldsList()), (std::vector<std::string>{"ID", "\"Line\""}));
    EXPECT_EQ(Lines(o.ParamsToFieldsLinks()), (std::vector<std::string>{"ID=PID", "NOTE=P'ü\""}));
    // Resolved again, for the target's own database.
    EXPECT_EQ(o.QuotedUpdateTable(), "\"Order Lines\"");
    EXPECT_EQ(o.QuotedUpdateAlias(), "OL");
    // Assign copies values but keeps the target's own owner.
    EXPECT_EQ(o.Owner(), &target);

    // The same values survive a stream.
    TOptionsHolder loaded;
    LoadStream(loaded, StreamOf(source));
    EXPECT_EQ(StreamOf(loaded), StreamOf(source));
    // Loading does not derive a generator name from the table, even though the moment is
    // wgOnNewRecord.
    EXPECT_EQ(loaded.AutoUpdate.GeneratorName(), "");
    EXPECT_EQ(Lines(loaded.AutoUpdate.KeyFieldsList()), (std::vector<std::string>{"ID", "\"Line\""}));
}

TEST(AutoUpdateOptions, AssignFromAnotherClassIsRefused) {
    TOptionsHolder holder;
    SetEveryValue(holder.AutoUpdate);
    // Taken before the failed attempts, so the final compare shows that neither refusal nor the
    // self-assignment changed any value.
    const std::string before = StreamOf(holder);
    EXPECT_EQ(MessageOf<EConvertError>([&] { holder.AutoUpdate.Assign(&holder.Formats); }),
              "Cannot assign a TFormatFields to a TAutoUpdateOptions");
    EXPECT_EQ(MessageOf<EConvertError>([&] { holder.AutoUpdate.Assign(nullptr); }),
              "Cannot assign a nil to a TAutoUpdateOptions");
    holder.AutoUpdate.Assign(&holder.AutoUpdate);
    EXPECT_EQ(StreamOf(holder), before);
}

// ---------------------------------------------------------------------------------------------------------
// TFormatFields

// Restores the process-wide defaults and their switch.
class GlobalFormatsGuard {
public:
    // Captures the global formats and the switch when the guard is built; the destructor puts them
    // back even when an EXPECT fails, so later tests see the built-in defaults.
    GlobalFormatsGuard() : formats_(GlobalDefaultFormats()), use_(UseGlobalDefaultFormats()) {}
    ~GlobalFormatsGuard() {
        SetGlobalDefaultFormats(formats_);
        SetUseGlobalDefaultFormats(use_);
    }

private:
    TDefaultFormats formats_;
    bool use_;
};

TEST(FormatFields, StartWithTheBuiltInTexts) {
    // Holds only if no earlier test left the switch on or the texts changed; the guard in
    // ProcessWideDefaultsWhenSwitchedOn ensures that.
    EXPECT_FALSE(UseGlobalDefaultFormats());
    EXPECT_EQ(GlobalDefaultFormats(), BuiltInDefaultFormats());
    TOptionsHolder holder;
    const TFormatFields& f = holder.Formats;
    EXPECT_EQ(f.Owner(), &holder);
    EXPECT_EQ(f.DisplayFormatDate(), "dd.mm.yyyy");
    EXPECT_EQ(f.DisplayFormatTime(), "hh:mm AMPM");
    // The built-in date-time text is the date text, a space, then the time text.
    EXPECT_EQ(f.DateTimeDisplayFormat(), "dd.mm.yyyy hh:mm AMPM");
    EXPECT_EQ(f.NumericDisplayFormat(), "#,##0.");
    EXPECT_EQ(f.NumericEditFormat(), "0.");
    // All five formats are at their defaults, so nothing under DefaultFormats is written.
    EXPECT_EQ(StreamOf(holder).find("DefaultFormats"), std::string::npos);
}

TEST(FormatFields, OnlyFormatsOffTheirDefaultAreStored) {
    struct Case {
        // A setter and a default field are held as member pointers, so one loop drives all five
        // formats.
        void (TFormatFields::*Set)(const std::string&);
        std::string TDefaultFormats::*Default;
        std::string Name;
        std::string Value;
    };
    using F = TFormatFields;
    using D = TDefaultFormats;
    const Case cases[] = {
        {&F::SetDateTimeDisplayFormat, &D::DateTimeDisplayFormat, "DateTimeDisplayFormat", "yyyy-mm-dd hh:nn"},
        {&F::SetDisplayFormatDate, &D::DisplayFormatDate, "DisplayFormatDate", "d 'de' mmmm"},
        {&F::SetDisplayFormatTime, &D::DisplayFormatTime, "DisplayFormatTime", "hh:nn:ss \"ч\""},
        {&F::SetNumericDisplayFormat, &D::NumericDisplayFormat, "NumericDisplayFormat", "#,##0.00;(#,##0.00)"},
        {&F::SetNumericEditFormat, &D::NumericEditFormat, "NumericEditFormat", "0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TOptionsHolder holder;
        (holder.Formats.*c.Set)(c.Value);
        const std::string bytes = StreamOf(holder);
        // Only the format that was changed may appear in the stream; the other four stay out.
        for (const Case& other : cases)
            EXPECT_EQ(bytes.find("DefaultFormats." + other.Name) != std::string::npos, other.Name == c.Name)
                << other.Name;

        TOptionsHolder loaded;
        LoadStream(loaded, bytes);
        // Loading the stream must restore all five formats, the four defaults included.
        EXPECT_EQ(loaded.Formats.Formats(), holder.Formats.Formats());

        // Set back to its default, it is no longer stored.
        (holder.Formats.*c.Set)(BuiltInDefaultFormats().*c.Default);
        EXPECT_EQ(StreamOf(holder).find("DefaultFormats"), std::string::npos);
    }
}

TEST(FormatFields, ProcessWideDefaultsWhenSwitchedOn) {
    GlobalFormatsGuard guard;
    // The whole struct is compared with ==, so every one of the five texts counts.
    const TDefaultFormats custom{"yyyy-mm-dd hh:nn", "yyyy-mm-dd", "hh:nn", "#,##0.00", "0.00"};
    SetGlobalDefaultFormats(custom);
    {
        // Switched off, the process-wide texts are not used.
        TOptionsHolder holder;
        // The switch is off when this holder is built, so it takes the built-in texts even though
        // custom ones are set.
        EXPECT_EQ(holder.Formats.Formats(), BuiltInDefaultFormats());
    }
    SetUseGlobalDefaultFormats(true);
    TOptionsHolder holder;
    EXPECT_EQ(holder.Formats.Formats(), custom);
    // A holder built with the switch on takes the custom texts, and at those defaults it writes
    // nothing.
    EXPECT_EQ(StreamOf(holder).find("DefaultFormats"), std::string::npos);

    // Stored against the defaults in use: a built-in text is now a change.
    holder.Formats.SetNumericEditFormat("0.");
    // "0." equals the built-in edit format but not the custom "0.00" in use, so it is now written.
    EXPECT_NE(StreamOf(holder).find("DefaultFormats.NumericEditFormat"), std::string::npos);
}

TEST(FormatFields, AssignCopiesTheFiveFormats) {
    TOptionsHolder source;
    // All five texts differ from the built-ins, so a copy that misses any one shows up as an
    // inequality.
    source.Formats.SetDateTimeDisplayFormat("c");
    source.Formats.SetDisplayFormatDate("yyyy/mm/dd");
    source.Formats.SetDisplayFormatTime("hh:nn 'Uhr'");
    source.Formats.SetNumericDisplayFormat("0.00 €");
    source.Formats.SetNumericEditFormat("0.0000");
    TOptionsHolder target;
    target.Formats.Assign(&source.Formats);
    EXPECT_EQ(target.Formats.Formats(), source.Formats.Formats());
    // Assign copies the formats but leaves the target's owner in place.
    EXPECT_EQ(target.Formats.Owner(), &target);

    const TDefaultFormats before = target.Formats.Formats();
    EXPECT_EQ(MessageOf<EConvertError>([&] { target.Formats.Assign(&source.AutoUpdate); }),
              "Cannot assign a TAutoUpdateOptions to a TFormatFields");
    // The refused Assign throws before changing any of the five formats.
    EXPECT_EQ(target.Formats.Formats(), before);
}

} // namespace
