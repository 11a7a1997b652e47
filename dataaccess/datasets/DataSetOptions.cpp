/*
 * Holds the option objects of a dataset and the process-wide default display formats. The
 * auto-update options split the key-field text into a list, make up a generator name from the
 * update table, read two older stream flags into FWhenGetGenID, and cache the quoted table and
 * alias for the current SQL dialect until a setter or Assign clears that cache. The default
 * formats are a mutex-guarded global set, used in place of the built-in set only while an atomic
 * switch is on. TFormatFields copies the formats in use when it is made, and streams only those
 * that differ from the formats in use at writing time.
 */
#include "dataaccess/datasets/DataSetOptions.h"

#include <atomic>
#include <mutex>

#include "dataaccess/core/connection/Base.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/statement/SQLParser.h"
#include "dataaccess/core/util/Strings.h"
#include "platform/db/db_types.h"
#include "platform/streaming.h"

namespace varenta {

using namespace plat;

const TEnumInfo& WhenGetGenIDInfo() {
    static const TEnumInfo info{"TWhenGetGenID", {"wgNever", "wgOnNewRecord", "wgBeforePost"}};
    return info;
}

// ---------------------------------------------------------------------------------------------------------
// TAutoUpdateOptions

TAutoUpdateOptions::TAutoUpdateOptions(TComponent* Owner, const TDACBase* Links)
    : FOwner(Owner), FLinks(Links), FKeyFieldsList(std::make_unique<TStringList>()),
      FParamsToFieldsLinks(std::make_unique<TStringList>()) {}

TAutoUpdateOptions::~TAutoUpdateOptions() = default;

// The list is built on the first call and shared by every instance.
const TPropList& TAutoUpdateOptions::PublishedProperties() const {
    using A = TAutoUpdateOptions;
    // UpdateOnlyModifiedFields comes after the two switches it depends on, so a stream restores it.
    static const TPropList props =
        TPropList::Inherit(TPersistent::PublishedProperties())
            .Str<A>("UpdateTableName", &A::FUpdateTableName, &A::SetUpdateTableName)
            .Str<A>("KeyFields", &A::FKeyFields, &A::SetKeyFields)
            .Bool<A>("AutoReWriteSqls", &A::FAutoReWriteSqls, &A::FAutoReWriteSqls, false)
            .Bool<A>("CanChangeSQLs", &A::FCanChangeSQLs, &A::FCanChangeSQLs, false)
            .Str<A>("GeneratorName", &A::FGeneratorName, &A::FGeneratorName)
            .Int<A>("GeneratorStep", &A::FGeneratorStep, &A::FGeneratorStep, 1)
            .Bool<A>("UpdateOnlyModifiedFields", &A::FUpdateOnlyModifiedFields, &A::SetUpdateOnlyModifiedFields, false)
            .Enum<A>("WhenGetGenID", WhenGetGenIDInfo(), &A::FWhenGetGenID, &A::FWhenGetGenID,
                     static_cast<Int64>(wgNever))
            .Object<A>("ParamsToFieldsLinks", [](const A& a) { return a.FParamsToFieldsLinks.get(); })
            .Bool<A>("AutoParamsToFields", &A::FAutoParamsToFields, &A::FAutoParamsToFields, false)
            .Bool<A>("SeparateBlobUpdate", &A::FSeparateBlobUpdate, &A::FSeparateBlobUpdate, false);
    return props;
}

void TAutoUpdateOptions::DefineProperties(TFiler& Filer) {
    TPersistent::DefineProperties(Filer);
    // This property is read only: it has no writer and is never stored. True maps to wgBeforePost
    // and false to wgNever.
    Filer.DefineProperty(
        "SelectGenID",
        [this](TReader& Reader) {
            FSelectGenID = Reader.ReadBoolean();
            FWhenGetGenID = FSelectGenID ? wgBeforePost : wgNever;
        },
        {}, false);
    // Earlier versions wrote it after SelectGenID; it only says when a generator that is used runs.
    Filer.DefineProperty(
        "GenBeforePost",
        [this](TReader& Reader) {
            FGenBeforePost = Reader.ReadBoolean();
            // It only refines a SelectGenID that is already true. For example, SelectGenID true
            // and GenBeforePost false give wgOnNewRecord.
            if (FSelectGenID) FWhenGetGenID = FGenBeforePost ? wgBeforePost : wgOnNewRecord;
        },
        {}, false);
}

void TAutoUpdateOptions::Assign(const TPersistent* Source) {
    const auto* source = dynamic_cast<const TAutoUpdateOptions*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Assigning an object to itself changes nothing and keeps the cache.
    if (source == this) return;
    // Values are copied as they stand: the setters' side effects (a generator name made up, a flag refused)
    // already happened on the source.
    FUpdateTableName = source->FUpdateTableName;
    FHasAlias = source->FHasAlias;
    FKeyFields = source->FKeyFields;
    // The lists are copied by contents, so each object keeps its own list.
    FKeyFieldsList->Assign(source->FKeyFieldsList.get());
    FAutoReWriteSqls = source->FAutoReWriteSqls;
    FCanChangeSQLs = source->FCanChangeSQLs;
    FGeneratorName = source->FGeneratorName;
    FGeneratorStep = source->FGeneratorStep;
    FSelectGenID = source->FSelectGenID;
    FGenBeforePost = source->FGenBeforePost;
    FUpdateOnlyModifiedFields = source->FUpdateOnlyModifiedFields;
    FWhenGetGenID = source->FWhenGetGenID;
    FParamsToFieldsLinks->Assign(source->FParamsToFieldsLinks.get());
    FAutoParamsToFields = source->FAutoParamsToFields;
    FSeparateBlobUpdate = source->FSeparateBlobUpdate;
    // The source may belong to a dataset of another database.
    ClearResolvedNames();
}

void TAutoUpdateOptions::SetUpdateTableName(const std::string& Value) {
    // The cache is cleared because the quoted names come from this text.
    ClearResolvedNames();
    FUpdateTableName = Value;
    const std::string entry = TrimBlanks(Value);
    // The text has an alias when it holds an unquoted blank, as in "CUSTOMERS C".
    FHasAlias = PosUnquotedBlank(entry) > 0;
    // "GEN_CUSTOMERS C_ID" would be no name at all: the generator belongs to the table.
    if (FGeneratorName.empty() && FWhenGetGenID != wgNever) FGeneratorName = "GEN_" + TableNameOf(entry) + "_ID";
}

void TAutoUpdateOptions::SetKeyFields(const std::string& Value) {
    ClearResolvedNames();
    FKeyFieldsList->BeginUpdate();
    FKeyFieldsList->Clear();
    const auto length = static_cast<Integer>(Value.size());
    // ExtractFieldName moves pos forward on each call, and empty names are dropped; FKeyFields
    // keeps the raw text as given.
    for (Integer pos = 1; pos <= length;) {
        std::string name = ExtractFieldName(Value, pos);
        if (!name.empty()) FKeyFieldsList->Add(name);
    }
    FKeyFieldsList->EndUpdate();
    FKeyFields = Value;
}

void TAutoUpdateOptions::SetUpdateOnlyModifiedFields(bool Value) {
    // It is true only while both switches are on; otherwise it is refused and stored as false.
    FUpdateOnlyModifiedFields = Value && FAutoReWriteSqls && FCanChangeSQLs;
}

// With no key and generator, no ID is fetched. With both, a mode already chosen is kept, and only
// wgNever is raised to wgBeforePost.
void TAutoUpdateOptions::SetKeyAndGenerator(bool HasBoth) {
    if (!HasBoth)
        FWhenGetGenID = wgNever;
    else if (FWhenGetGenID == wgNever)
        FWhenGetGenID = wgBeforePost;
}

void TAutoUpdateOptions::SetParamsToFieldsLinks(const TStringList& Value) {
    // A list assigned to itself is cleaned in place; any other list is cleaned in a copy first, so
    // Value is never changed.
    if (&Value == FParamsToFieldsLinks.get()) {
        RemoveBlankLines(*FParamsToFieldsLinks);
        return;
    }
    TStringList lines;
    lines.Assign(&Value);
    RemoveBlankLines(lines);
    FParamsToFieldsLinks->Assign(&lines);
}

void TAutoUpdateOptions::ClearResolvedNames() {
    FResolvedTable.clear();
    FResolvedAlias.clear();
    // -1 differs from the 0 used when there is no database, so the next Resolve rebuilds the
    // names.
    FResolvedDialect = -1;
}

const std::string& TAutoUpdateOptions::QuotedUpdateTable() const {
    Resolve();
    return FResolvedTable;
}

const std::string& TAutoUpdateOptions::QuotedUpdateAlias() const {
    Resolve();
    return FResolvedAlias;
}

void TAutoUpdateOptions::Resolve() const {
    const TDACDatabase* database = FLinks ? FLinks->Database() : nullptr;
    const Integer dialect = database ? database->SQLDialect() : 0;
    // The cache depends only on the dialect, so a change of database with the same dialect reuses
    // the names. Changes to the table name clear the cache through ClearResolvedNames.
    if (dialect == FResolvedDialect) return;
    // Blanks around the text would make a name that needs quotes.
    const std::string entry = TrimBlanks(FUpdateTableName);
    std::string table = FHasAlias ? TableNameOf(entry) : entry;
    // Without an alias, the alias is the whole table text.
    std::string alias = FHasAlias ? AliasOf(entry) : entry;
    // Without a database, the names are left unquoted.
    if (database) {
        table = IdentifierForDialect(dialect, table);
        alias = IdentifierForDialect(dialect, alias);
    }
    FResolvedTable = std::move(table);
    FResolvedAlias = std::move(alias);
    FResolvedDialect = dialect;
}

// ---------------------------------------------------------------------------------------------------------
// Default formats

namespace {

// The formats start as the built-in set, and every read or write goes through Lock.
struct GlobalFormats {
    std::mutex Lock;
    TDefaultFormats Formats = BuiltInDefaultFormats();
};

// A function-local static is set up on first use, and that set-up is thread-safe.
GlobalFormats& Globals() {
    static GlobalFormats globals;
    return globals;
}

// The switch starts off, so the built-in formats are in use until it is turned on.
std::atomic<bool> UseGlobalFormats{false};

} // namespace

const TDefaultFormats& BuiltInDefaultFormats() {
    static const TDefaultFormats formats{"dd.mm.yyyy hh:mm AMPM", "dd.mm.yyyy", "hh:mm AMPM", "#,##0.", "0."};
    return formats;
}

TDefaultFormats GlobalDefaultFormats() {
    GlobalFormats& globals = Globals();
    std::lock_guard<std::mutex> guard(globals.Lock);
    // A copy is returned, so callers hold no reference after the lock is released.
    return globals.Formats;
}

void SetGlobalDefaultFormats(const TDefaultFormats& Value) {
    GlobalFormats& globals = Globals();
    std::lock_guard<std::mutex> guard(globals.Lock);
    globals.Formats = Value;
}

bool UseGlobalDefaultFormats() {
    return UseGlobalFormats.load();
}

void SetUseGlobalDefaultFormats(bool Value) {
    UseGlobalFormats.store(Value);
}

TDefaultFormats DefaultFormatsInUse() {
    // With the switch on, a later SetGlobalDefaultFormats changes what new TFormatFields objects
    // start with; objects that already exist keep their copy.
    return UseGlobalDefaultFormats() ? GlobalDefaultFormats() : BuiltInDefaultFormats();
}

// ---------------------------------------------------------------------------------------------------------
// TFormatFields

TFormatFields::TFormatFields(TComponent* Owner) : FOwner(Owner), FFormats(DefaultFormatsInUse()) {}

const TPropList& TFormatFields::PublishedProperties() const {
    using F = TFormatFields;
    static const TPropList props =
        TPropList::Inherit(TPersistent::PublishedProperties())
            .Str<F>("DateTimeDisplayFormat", &F::DateTimeDisplayFormat, &F::SetDateTimeDisplayFormat)
            .StoredWhen<F>([](const F& f) {
                // Each format is stored only when it differs from the defaults in use at writing
                // time, so an object read while other defaults are in use takes those defaults for
                // any value left unstored.
                return f.FFormats.DateTimeDisplayFormat != DefaultFormatsInUse().DateTimeDisplayFormat;
            })
            .Str<F>("DisplayFormatDate", &F::DisplayFormatDate, &F::SetDisplayFormatDate)
            .StoredWhen<F>(
                [](const F& f) { return f.FFormats.DisplayFormatDate != DefaultFormatsInUse().DisplayFormatDate; })
            .Str<F>("DisplayFormatTime", &F::DisplayFormatTime, &F::SetDisplayFormatTime)
            .StoredWhen<F>(
                [](const F& f) { return f.FFormats.DisplayFormatTime != DefaultFormatsInUse().DisplayFormatTime; })
            .Str<F>("NumericDisplayFormat", &F::NumericDisplayFormat, &F::SetNumericDisplayFormat)
            .StoredWhen<F>([](const F& f) {
                return f.FFormats.NumericDisplayFormat != DefaultFormatsInUse().NumericDisplayFormat;
            })
            .Str<F>("NumericEditFormat", &F::NumericEditFormat, &F::SetNumericEditFormat)
            .StoredWhen<F>(
                [](const F& f) { return f.FFormats.NumericEditFormat != DefaultFormatsInUse().NumericEditFormat; });
    return props;
}

void TFormatFields::Assign(const TPersistent* Source) {
    if (const auto* source = dynamic_cast<const TFormatFields*>(Source)) {
        // The whole set of formats is copied; FOwner keeps its value.
        FFormats = source->FFormats;
        return;
    }
    TPersistent::Assign(Source);
}

} // namespace varenta
