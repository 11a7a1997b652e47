// The option objects a dataset owns: TAutoUpdateOptions (update table, key fields, generator, how modification
// statements are written) and TFormatFields (the display and edit formats given to new fields).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/stringlist.h"

namespace varenta {

class TDACBase;

enum class TWhenGetGenID : std::uint8_t { wgNever, wgOnNewRecord, wgBeforePost };
using enum TWhenGetGenID;

const plat::TEnumInfo& WhenGetGenIDInfo();

// ---------------------------------------------------------------------------------------------------------
// TAutoUpdateOptions

class TAutoUpdateOptions : public plat::TPersistent {
public:
    // Owner is the dataset; Links its link to the database, whose SQL dialect decides how the update table and
    // its alias are written. Without links or without a database the names stay as given.
    TAutoUpdateOptions(plat::TComponent* Owner, const TDACBase* Links);
    ~TAutoUpdateOptions() override;

    plat::TComponent* Owner() const { return FOwner; }

    const plat::TPropList& PublishedProperties() const override;
    // Reads the two flags earlier versions stored instead of WhenGetGenID; never writes them.
    void DefineProperties(plat::TFiler& Filer) override;
    // From another TAutoUpdateOptions: every value, the parameter links included; the resolved names are
    // resolved again on their next use.
    void Assign(const plat::TPersistent* Source) override;

    // A table name, optionally followed by a blank and an alias ("CUSTOMERS C"). With a generator wanted and
    // none named yet, names the table's generator GEN_<table>_ID (the alias is no part of it).
    const std::string& UpdateTableName() const { return FUpdateTableName; }
    void SetUpdateTableName(const std::string& Value);
    // UpdateTableName holds an alias.
    bool HasAlias() const { return FHasAlias; }
    // Key columns separated by ";"; KeyFieldsList holds them one per line, trimmed, empty names left out.
    const std::string& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const std::string& Value);
    const plat::TStringList& KeyFieldsList() const { return *FKeyFieldsList; }

    bool AutoReWriteSqls() const { return FAutoReWriteSqls; }
    void SetAutoReWriteSqls(bool Value) { FAutoReWriteSqls = Value; }
    bool CanChangeSQLs() const { return FCanChangeSQLs; }
    void SetCanChangeSQLs(bool Value) { FCanChangeSQLs = Value; }
    // Only changed columns in the written UPDATE and INSERT texts; meaningful only for texts the dataset may
    // write itself, so it turns on only while AutoReWriteSqls and CanChangeSQLs both are.
    bool UpdateOnlyModifiedFields() const { return FUpdateOnlyModifiedFields; }
    void SetUpdateOnlyModifiedFields(bool Value);

    const std::string& GeneratorName() const { return FGeneratorName; }
    void SetGeneratorName(const std::string& Value) { FGeneratorName = Value; }
    plat::Integer GeneratorStep() const { return FGeneratorStep; }
    void SetGeneratorStep(plat::Integer Value) { FGeneratorStep = Value; }
    TWhenGetGenID WhenGetGenID() const { return FWhenGetGenID; }
    void SetWhenGetGenID(TWhenGetGenID Value) { FWhenGetGenID = Value; }
    bool GeneratorApplies() const { return FWhenGetGenID != wgNever; }
    // For a stored dataset definition: without both a key and a generator nothing is generated; with both, a
    // generator that was off fills the key before post, and a chosen moment stays.
    void SetKeyAndGenerator(bool HasBoth);

    // Lines field=parameter: a new record takes the select statement's parameter values.
    const plat::TStringList& ParamsToFieldsLinks() const { return *FParamsToFieldsLinks; }
    plat::TStringList& ParamsToFieldsLinks() { return *FParamsToFieldsLinks; }
    // Takes the lines without the blank ones.
    void SetParamsToFieldsLinks(const plat::TStringList& Value);
    bool AutoParamsToFields() const { return FAutoParamsToFields; }
    void SetAutoParamsToFields(bool Value) { FAutoParamsToFields = Value; }
    bool SeparateBlobUpdate() const { return FSeparateBlobUpdate; }
    void SetSeparateBlobUpdate(bool Value) { FSeparateBlobUpdate = Value; }

    // The table and alias of UpdateTableName as identifiers of the database's dialect (a table without an alias
    // is its own alias). Resolved on first use and kept until UpdateTableName or KeyFields changes, the
    // statements' texts change (ClearResolvedNames) or the dialect they were resolved for is another.
    const std::string& QuotedUpdateTable() const;
    const std::string& QuotedUpdateAlias() const;
    void ClearResolvedNames();

private:
    void Resolve() const;

    plat::TComponent* FOwner = nullptr;
    const TDACBase* FLinks = nullptr;
    std::string FUpdateTableName;
    std::unique_ptr<plat::TStringList> FKeyFieldsList;
    std::string FKeyFields;
    bool FAutoReWriteSqls = false;
    bool FCanChangeSQLs = false;
    std::string FGeneratorName;
    plat::Integer FGeneratorStep = 1;
    // What earlier versions stored: whether a generator was used, and whether before post or at a new record.
    bool FSelectGenID = false;
    bool FGenBeforePost = true;
    bool FUpdateOnlyModifiedFields = false;
    TWhenGetGenID FWhenGetGenID = wgNever;
    std::unique_ptr<plat::TStringList> FParamsToFieldsLinks;
    bool FAutoParamsToFields = false;
    bool FSeparateBlobUpdate = false;
    bool FHasAlias = false;
    // The resolved names and the dialect they were resolved for (0: no database, -1: not resolved).
    mutable std::string FResolvedTable;
    mutable std::string FResolvedAlias;
    mutable plat::Integer FResolvedDialect = -1;
};

// ---------------------------------------------------------------------------------------------------------
// TFormatFields

// The five formats of TFormatFields.
struct TDefaultFormats {
    std::string DateTimeDisplayFormat;
    std::string DisplayFormatDate;
    std::string DisplayFormatTime;
    std::string NumericDisplayFormat;
    std::string NumericEditFormat;

    bool operator==(const TDefaultFormats&) const = default;
};

// "dd.mm.yyyy hh:mm AMPM", "dd.mm.yyyy", "hh:mm AMPM", "#,##0.", "0.".
const TDefaultFormats& BuiltInDefaultFormats();
// The process-wide defaults (they start as the built-in texts) replace the built-in texts for new objects
// while UseGlobalDefaultFormats is set; it starts false.
TDefaultFormats GlobalDefaultFormats();
void SetGlobalDefaultFormats(const TDefaultFormats& Value);
bool UseGlobalDefaultFormats();
void SetUseGlobalDefaultFormats(bool Value);
// The defaults new objects take now.
TDefaultFormats DefaultFormatsInUse();

class TFormatFields : public plat::TPersistent {
public:
    // Owner is the dataset. The formats start as DefaultFormatsInUse.
    explicit TFormatFields(plat::TComponent* Owner);

    plat::TComponent* Owner() const { return FOwner; }

    // Each format is stored only when it differs from the default in use.
    const plat::TPropList& PublishedProperties() const override;
    // From another TFormatFields: the five formats.
    void Assign(const plat::TPersistent* Source) override;

    const TDefaultFormats& Formats() const { return FFormats; }
    const std::string& DateTimeDisplayFormat() const { return FFormats.DateTimeDisplayFormat; }
    void SetDateTimeDisplayFormat(const std::string& Value) { FFormats.DateTimeDisplayFormat = Value; }
    const std::string& DisplayFormatDate() const { return FFormats.DisplayFormatDate; }
    void SetDisplayFormatDate(const std::string& Value) { FFormats.DisplayFormatDate = Value; }
    const std::string& DisplayFormatTime() const { return FFormats.DisplayFormatTime; }
    void SetDisplayFormatTime(const std::string& Value) { FFormats.DisplayFormatTime = Value; }
    const std::string& NumericDisplayFormat() const { return FFormats.NumericDisplayFormat; }
    void SetNumericDisplayFormat(const std::string& Value) { FFormats.NumericDisplayFormat = Value; }
    const std::string& NumericEditFormat() const { return FFormats.NumericEditFormat; }
    void SetNumericEditFormat(const std::string& Value) { FFormats.NumericEditFormat = Value; }

private:
    plat::TComponent* FOwner = nullptr;
    TDefaultFormats FFormats;
};

} // namespace varenta
