// The field-metadata cache: per database and table (or view, or stored procedure) the columns as the server
// describes them, the repository's display attributes where they are asked for, the primary key read on first
// use, and the ".mcf" cache file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/stringlist.h"
#include "platform/system.h"

namespace varenta {

class TCacheFileWriter;

class TDACDatabase;
class TDACTransaction;

// PrimaryKeyFieldsText while the primary key has not been read.
inline constexpr const char* DeferredPrimaryKey = "@DAC_DEFERRED";

// One column (or output parameter).
class TpDACFieldInfo : public plat::TObject {
public:
    // States of IsBooleanState and IsGuidState.
    enum : std::uint8_t { stNo = 0, stYes = 1, stUnknown = 2 };

    bool IsComputed = false;
    std::string DefaultValue;
    // Neither a blob nor a quad: the column may stand in a WHERE clause.
    bool CanIncToWhereClause = false;
    std::string DomainName;
    // The default is a quoted empty string (not merely an empty DefaultValue).
    bool DefaultValueEmptyString = false;
    // A DAC$FIELDS_INFO row was applied.
    bool WithAdditionalInfo = false;
    std::string DisplayLabel;
    bool Visible = false;
    std::string EditFormat;
    std::string DisplayFormat;
    bool Triggered = false;
    // Every other repository column as name=value; an empty value leaves no line.
    plat::TStringList OtherInfo;
    std::int32_t DisplayWidth = 0;
    std::uint8_t IsBooleanState = stUnknown;
    std::uint8_t IsGuidState = stUnknown;
    std::int32_t CharSetID = 0;

    // Resolved on first use from the domain name ("BOOLEAN", "GUID" in it, case ignored).
    bool IsBoolean();
    bool IsGuid();
};

// One table, view or procedure of one database.
class TpDACTableInfo : public plat::TObject {
public:
    TpDACTableInfo();
    ~TpDACTableInfo() override;

    std::string DBName;
    std::string TableName;
    std::string PrimaryKeyFieldsText = DeferredPrimaryKey;
    // Trimmed column name -> TpDACFieldInfo, in the server's column order; owns the objects.
    plat::TStringList FieldInfos{true};
    // A table's RDB$FORMAT, a view's RDB$RELATION_ID; 0 for a procedure and "ALIAS".
    std::int32_t FormatNumber = 0;
    // The largest DAC$VERSION of the table's repository rows.
    std::int32_t FIVersion = 0;
    // Repository attributes were asked for (and applied where the repository exists).
    bool WithFieldRepositaryInfo = false;
    // The version of the file the entry was loaded from; 0 when read from the server.
    std::int32_t StreamVersion = 0;
    // Loaded from a file and not yet compared with the server, or found stale.
    bool NotValidated = false;

    // Exact lookup; Name may stand in double quotes and blanks. nullptr when absent.
    TpDACFieldInfo* FieldInfo(const std::string& Name) const;
    plat::Integer FieldCount() const { return FieldInfos.Count(); }
    const std::string& FieldName(plat::Integer Index) const { return FieldInfos.Strings(Index); }
    TpDACFieldInfo* Field(plat::Integer Index) const { return FieldInfos.ObjectAs<TpDACFieldInfo>(Index); }

    // The primary-key columns joined by ";", read on first use through the statement pool. An entry with no
    // database (loaded from a file and not used since) answers the marker.
    std::string PrimaryKeyFields();

    // The database the entry was last used with; nullptr for an entry loaded and not used since.
    TDACDatabase* Database() const { return FDatabase; }
    // Compares the entry with the server: the DBName, the format number and, with repository attributes, their
    // version. NotValidated := not actual.
    bool IsActual(TDACDatabase* Database);

private:
    friend class TpDACTableInfoCollect;

    void Bind(TDACDatabase* Database);
    TDACTransaction& Transaction();
    void Fill(TDACDatabase* Database, const std::string& Name, bool WithRepositoryInfo);
    void AddRepositoryInfo(TDACDatabase* Database);
    TpDACFieldInfo* AddField(const std::string& Name);

    TDACDatabase* FDatabase = nullptr;
    std::unique_ptr<TDACTransaction> FTransaction;
    // The lock of the cache that holds the entry.
    plat::TCriticalSection* FLock = nullptr;
};

// The cache: entries under their table name (the collation's order, the same name of two databases as two
// entries). One recursive lock is held for each whole operation, server reads included. It hears when a database
// it has read is freed and drops that database's entries.
class TpDACTableInfoCollect : public plat::TComponent {
public:
    explicit TpDACTableInfoCollect(plat::TComponent* AOwner = nullptr);
    ~TpDACTableInfoCollect() override;

    // The entry of TableName (double quotes and blanks around it removed) for Database, read from the server
    // when there is none; never nullptr. Server errors pass to the caller and leave no entry behind.
    TpDACTableInfo* GetTableInfo(TDACDatabase* Database, const std::string& TableName, bool WithRepositoryInfo);
    TpDACFieldInfo* GetFieldInfo(TDACDatabase* Database, const std::string& TableName, const std::string& FieldName,
                                 bool WithRepositoryInfo);

    void Clear();
    // Entries read with Database or carrying its DBName.
    void ClearForDataBase(TDACDatabase* Database);
    // Every entry of the table, of all databases.
    void ClearTable(const std::string& TableName);
    plat::Integer Count() const;
    const std::string& Key(plat::Integer Index) const { return FItems.Strings(Index); }
    TpDACTableInfo* Item(plat::Integer Index) const { return FItems.ObjectAs<TpDACTableInfo>(Index); }

    bool ValidateAfterLoad() const { return FValidateAfterLoad; }
    void SetValidateAfterLoad(bool Value) { FValidateAfterLoad = Value; }
    plat::TCriticalSection& Synchronizer() const { return FLock; }

    // The file's bytes. Loading clears the cache first; bytes that do not read as the format (a wrong head, a
    // version below 5, a cut or a length past the end) leave it empty. Loaded entries are NotValidated.
    std::string SaveToBytes() const;
    void SaveTo(TCacheFileWriter& Writer) const;
    void LoadFromBytes(std::string Bytes);
    // An empty cache deletes an old file and answers whether it did; otherwise the file is written (overwritten)
    // and the answer is false.
    bool SaveToFile(const std::string& FileName) const;
    // Whether the file existed; the cache is cleared in any case.
    bool LoadFromFile(const std::string& FileName);

protected:
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;

private:
    TpDACTableInfo* Find(const std::string& Name, const std::string& DBName) const;
    void Drop(const std::string& Name);
    void Watch(TDACDatabase* Database);
    void ClearItems();

    plat::TStringList FItems{true};
    // The databases heard, each as the component it registered with and as itself.
    std::vector<std::pair<plat::TComponent*, TDACDatabase*>> FWatched;
    mutable plat::TCriticalSection FLock;
    bool FValidateAfterLoad = false;
};

// The process-wide cache, made by the datasets unit and freed at finalisation.
TpDACTableInfoCollect& TableInfoCache();

namespace detail {
// A table's format number (a view's relation id), and its columns in order: the two statements of a table's
// first read (the benchmark runs them bare against the cache).
extern const char* const FormatNumberSQL;
extern const char* const ColumnsSQL;
// For the datasets unit: at finalisation the cache lets go of its entries and of the databases it hears.
void ReleaseTableInfoCache();
} // namespace detail

} // namespace varenta
