/*
 * Caches column metadata per table, read from the server's RDB$ system tables plus, on request,
 * the DAC$FIELDS_INFO repository rows. Entries are keyed by the unquoted table name and the
 * database's DBName, and the cache is streamed to and from a binary file. GetTableInfo finds an
 * entry, checking one loaded from a file against the server's format number and repository
 * version, or builds a new one with TpDACTableInfo::Fill. Each entry binds to the live database
 * and keeps its own read-committed transaction. The collection watches every database it serves
 * and, when one is destroyed, drops the entries bound to it and its presence-list entry. A single
 * FLock guards the collection and is lent to its entries for primary-key lookups.
 */
#include "dataaccess/datasets/TableInfo.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/CachedQueries.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/core/util/Strings.h"
#include "dataaccess/datasets/CacheFile.h"
#include "dataaccess/datasets/ExtendedTransaction.h"
#include "dataaccess/datasets/Repository.h"
#include "dataaccess/datasets/SchemaCache.h"
#include "platform/charset.h"
#include "platform/module.h"
#include "platform/text.h"

namespace varenta {

namespace {

constexpr std::string_view kSignature = "DAC$MCF";
// Files of an older version are refused by LoadFromBytes; newer ones are read with this layout.
constexpr std::int32_t kVersion = 5;
// A table name with no relation behind it: its columns are exactly its repository rows.
constexpr std::string_view kAlias = "ALIAS";

// Smallest records of the file: a table (key, DBName, TableName, flag, two int32s, key text, column count) and a
// column (name, six flags, two int32s, six strings).
constexpr std::size_t kMinTableBytes = 4 + 4 + 4 + 1 + 4 + 4 + 4 + 4;
// 4 + 6 + 8 + 24 = 42 bytes, each string counted as its empty 4-byte length. These minimums are
// what ReadCount is given for tables and columns.
constexpr std::size_t kMinColumnBytes = 4 + 6 + 8 + 6 * 4;

// Its seven columns line up by position with ColumnsSQL, so one loop in Fill reads both.
// PARAMETER_TYPE=1 picks the output parameters.
const char* const kParametersSQL = "Select P.RDB$PARAMETER_NAME,0,0,0,0,\r\n"
                                   "P.RDB$PARAMETER_TYPE,\r\n"
                                   "F.RDB$CHARACTER_SET_ID\r\n"
                                   "from RDB$PROCEDURE_PARAMETERS P\r\n"
                                   "JOIN RDB$FIELDS F ON (P.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME)WHERE "
                                   "P.RDB$PROCEDURE_NAME=:PN\r\n"
                                   "AND P.RDB$PARAMETER_TYPE=1";

// Max over no rows is NULL, which ReadInt turns into 0.
const char* const kFIVersionSQL = "Select Max(dac$version) From DAC$FIELDS_INFO Where table_name=?TN";

// The name is bound, never pasted: a dialect-3 name may hold a quote.
const char* const kRowsSQL = "Select * from DAC$FIELDS_INFO where TABLE_NAME=?TN ORDER BY FIELD_NAME";
const char* const kRowsOnDemandSQL =
    "Select * from DAC$FIELDS_INFO where TABLE_NAME=?TN ORDER BY TABLE_NAME,FIELD_NAME";

// Key columns in index-segment order; PrimaryKeyFields joins them with ';'.
const char* const kPrimaryKeySQL = "select i.rdb$field_name\r\n"
                                   "from    rdb$relation_constraints r, rdb$index_segments i\r\n"
                                   "where   r.rdb$relation_name=:TN and\r\n"
                                   "r.rdb$constraint_type='PRIMARY KEY' and\r\n"
                                   "r.rdb$index_name=i.rdb$index_name\r\n"
                                   "order by i.rdb$field_position";

plat::detail::TModuleObject<TpDACTableInfoCollect> g_tableInfo;
// Same finalisation level as the unit registered in SchemaCache.cpp.
const plat::detail::TModuleFinalizer TableInfoFinalizer{60, [] { g_tableInfo.Free(); }};
[[gnu::used]] const bool* const UnitLink = &SchemaCacheUnitRegistered;

// A table or column name as callers write it: blanks around it, perhaps in double quotes (inner ones doubled).
std::string NameKey(const std::string& Name) {
    std::string s = plat::Trim(Name);
    if (s.empty() || s[0] != '"') return s;
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] != '"') {
            out += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '"') {
            out += '"';
            ++i;
        } else {
            break;
        }
    }
    return plat::Trim(out);
}

// 'it''s' -> it's: the text inside the first quote character, doubled quotes undoubled; a text without its
// closing quote stays as it is.
std::string Dequoted(const std::string& S) {
    // Expects a non-empty S; DefaultText passes a trimmed text that starts at its quote. An
    // unclosed text comes back with its opening quote.
    char q = S[0];
    std::string out;
    for (std::size_t i = 1; i < S.size(); ++i) {
        if (S[i] != q) {
            out += S[i];
        } else if (i + 1 < S.size() && S[i + 1] == q) {
            out += q;
            ++i;
        } else {
            return out;
        }
    }
    return S;
}

// The bytes of a hex literal's digits; false for an odd count or a byte that is no digit.
bool HexBytes(const std::string& Digits, std::string& Bytes) {
    // For example, "0F" gives one byte of value 15 and "ABC" fails on its odd length. On failure
    // Bytes may hold a partial result, which callers ignore.
    if (Digits.size() % 2 != 0) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = plat::UpCase(c);
        return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    Bytes.clear();
    for (std::size_t i = 0; i < Digits.size(); i += 2) {
        int hi = digit(Digits[i]), lo = digit(Digits[i + 1]);
        if (hi < 0 || lo < 0) return false;
        Bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// The default text of a column's DEFAULT source; Quoted tells whether it was a string literal.
std::string DefaultText(const std::string& Source, bool& Quoted) {
    Quoted = false;
    std::string s = plat::Trim(Source);
    if (s.empty()) return s;
    // Drops the first seven characters, the length of the DEFAULT keyword that the stored source
    // starts with. "DEFAULT 0" gives "0", unquoted.
    s = plat::Trim(s.size() > 7 ? s.substr(7) : std::string());
    std::size_t quote = s.find_first_of("\"'");
    if (quote == std::string::npos) return s;
    // Double quotes count as well as single ones. "DEFAULT ''" gives an empty text with Quoted
    // set, which Fill records as DefaultValueEmptyString.
    Quoted = true;
    std::string text = Dequoted(plat::Trim(s.substr(quote)));
    // isql writes a literal with a character-set introducer as hex (_WIN1251 'x' becomes _WIN1251 X'78'): the
    // value is the bytes, in UTF-8 when the set is known.
    const bool hex = quote > 0 && plat::UpCase(s[quote - 1]) == 'X' && (quote == 1 || plat::IsBlank(s[quote - 2]));
    std::string bytes;
    // Digits that are not valid hex leave the dequoted text as the value.
    if (!hex || !HexBytes(text, bytes)) return text;
    if (s[0] == '_') {
        // The set name runs from after the '_' to the first blank: "_WIN1251 X'..'" looks up
        // WIN1251. An unknown set, one that keeps bytes, or a failed decode all return the raw
        // bytes.
        const plat::TCharSet* set = plat::TCharSet::Find(s.substr(1, s.find_first_of(" \t\r\n") - 1));
        std::string utf8;
        std::size_t badAt = 0;
        if (set && !set->KeepsBytes() && set->Decode(bytes, utf8, badAt)) return utf8;
    }
    return bytes;
}

// The first column of the first row as an integer; 0 for no row or NULL.
std::int32_t ReadInt(TDACDatabase* Database, TDACTransaction& Transaction, const char* SQL,
                     const std::string& TableName) {
    // Only reads; committing the transaction is left to the caller.
    auto q = MakeRepositoryQuery(Database, &Transaction, SQL);
    q->ParamByName("TN").SetAsString(TableName);
    q->ExecQuery();
    std::int32_t v = 0;
    if (!q->Eof() && !q->Fields(0).IsNull()) v = q->Fields(0).AsInteger();
    q->Close();
    return v;
}

// One DAC$FIELDS_INFO row, read whole so that applying it cannot fail half-way.
struct TRepositoryRow {
    std::string FieldName;
    // Column names are upper-cased, so DISPLAY_LABEL matches whatever case the server reports.
    std::vector<std::pair<std::string, std::string>> Texts; // other columns: name, value as text
    std::int32_t DisplayWidth = 0;
    std::int32_t Visible = 0;
    std::int32_t Triggered = 0;
};

struct TRepositoryRows {
    std::int32_t Version = 0;
    std::vector<TRepositoryRow> Rows;

    // Compares exactly against the trimmed FIELD_NAME; if a name repeats, the first row wins.
    const TRepositoryRow* Find(const std::string& FieldName) const {
        for (const TRepositoryRow& r : Rows)
            if (r.FieldName == FieldName) return &r;
        return nullptr;
    }
};

TRepositoryRows ReadRepositoryRows(TDACDatabase* Database, TDACTransaction& Transaction, const std::string& TableName,
                                   const char* SQL) {
    TRepositoryRows result;
    // The version and the rows are read in the same transaction, so they describe one state of the
    // table.
    result.Version = ReadInt(Database, Transaction, kFIVersionSQL, TableName);
    auto q = MakeRepositoryQuery(Database, &Transaction, SQL);
    q->ParamByName("TN").SetAsString(TableName);
    q->ExecQuery();
    while (!q->Eof()) {
        TRepositoryRow row;
        for (plat::Integer i = 0; i < q->FieldCount(); ++i) {
            TDACXSQLVAR& f = q->Fields(i);
            const std::string name = plat::UpperCase(f.Name());
            auto asInt = [&f] { return f.IsNull() ? 0 : f.AsInteger(); };
            if (name == "FIELD_NAME")
                row.FieldName = plat::Trim(f.AsString());
            else if (name == "TABLE_NAME" || name == "DAC$VERSION")
                continue;
            else if (name == "DISPLAY_WIDTH")
                row.DisplayWidth = asInt();
            else if (name == "VISIBLE")
                row.Visible = asInt();
            else if (name == "TRIGGERED")
                row.Triggered = asInt();
            else
                row.Texts.emplace_back(name, f.IsNull() ? std::string() : f.AsString());
        }
        result.Rows.push_back(std::move(row));
        q->Next();
    }
    q->Close();
    return result;
}

void ApplyRow(TpDACFieldInfo& Field, const TRepositoryRow& Row) {
    // Sets only what the row holds; anything the row lacks keeps its earlier value.
    Field.WithAdditionalInfo = true;
    Field.DisplayWidth = Row.DisplayWidth;
    Field.Visible = Row.Visible != 0;
    Field.Triggered = Row.Triggered != 0;
    for (const auto& [name, value] : Row.Texts) {
        if (name == "DISPLAY_LABEL")
            Field.DisplayLabel = value;
        else if (name == "DISPLAY_FORMAT")
            Field.DisplayFormat = value;
        else if (name == "EDIT_FORMAT")
            Field.EditFormat = value;
        else
            Field.OtherInfo.SetValue(name, value);
    }
}

// Ends the entry's transaction when a read fails half-way, so that the next read starts afresh.
struct TEndOnError {
    TDACTransaction& Transaction;
    // Records how many exceptions were in flight at construction, so the destructor acts only
    // during unwinding started after it.
    int Exceptions = std::uncaught_exceptions();
    ~TEndOnError() {
        if (std::uncaught_exceptions() > Exceptions && Transaction.Active())
            plat::CallHandled([this] { Transaction.Rollback(); });
    }
};

void CommitIfActive(TDACTransaction& Transaction) {
    if (Transaction.Active()) Transaction.Commit();
}

// Hands a pooled statement back however the caller leaves.
struct TPooled {
    TDACQuery* Query;
    // Also runs when AcquirePooledQuery gave nullptr.
    ~TPooled() { ReleasePooledQuery(Query); }
};

} // namespace

// --- TpDACFieldInfo ------------------------------------------------------------------------------------------

bool TpDACFieldInfo::IsBoolean() {
    // Decided once, from whether the domain name contains BOOLEAN ignoring case (DAC$BOOLEAN
    // does). A later change to DomainName does not reset it.
    if (IsBooleanState == stUnknown) IsBooleanState = PosNoCase("BOOLEAN", DomainName) > 0 ? stYes : stNo;
    return IsBooleanState == stYes;
}

bool TpDACFieldInfo::IsGuid() {
    if (IsGuidState == stUnknown) IsGuidState = PosNoCase("GUID", DomainName) > 0 ? stYes : stNo;
    return IsGuidState == stYes;
}

// --- TpDACTableInfo ------------------------------------------------------------------------------------------

TpDACTableInfo::TpDACTableInfo() {
    // Column names match exactly, so "Id" and "ID" are different columns. FieldInfo strips quotes
    // and blanks but never changes case.
    FieldInfos.SetCaseSensitive(true);
}

TpDACTableInfo::~TpDACTableInfo() = default;

TpDACFieldInfo* TpDACTableInfo::FieldInfo(const std::string& Name) const {
    plat::Integer i = FieldInfos.IndexOf(NameKey(Name));
    return i < 0 ? nullptr : Field(i);
}

TpDACFieldInfo* TpDACTableInfo::AddField(const std::string& Name) {
    // The unique_ptr frees the field if AddObject throws; once the add succeeds, FieldInfos holds
    // it.
    auto field = std::make_unique<TpDACFieldInfo>();
    TpDACFieldInfo* p = field.get();
    FieldInfos.AddObject(Name, p);
    field.release();
    return p;
}

void TpDACTableInfo::Bind(TDACDatabase* Database) {
    // Rebinding first commits any work the private transaction has open on the old database, then
    // points it at the new one.
    if (Database == FDatabase) return;
    if (FTransaction) {
        if (FTransaction->Active()) FTransaction->Commit();
        FTransaction->SetDefaultDatabase(Database);
    }
    FDatabase = Database;
}

TDACTransaction& TpDACTableInfo::Transaction() {
    if (!FTransaction) {
        // Made lazily, as a read-only read-committed transaction that commits on timeout, on
        // whatever database is bound at that moment.
        auto tr = std::make_unique<TpDACTransaction>(nullptr);
        tr->SetTPBMode(tpbDefault);
        tr->TRParams().Add("read");
        tr->TRParams().Add("read_committed");
        tr->SetTimeoutAction(TACommit);
        tr->SetDefaultDatabase(FDatabase);
        FTransaction = std::move(tr);
    }
    return *FTransaction;
}

void TpDACTableInfo::Fill(TDACDatabase* Database, const std::string& Name, bool WithRepositoryInfo) {
    DBName = Database->DBName();
    TableName = Name;
    WithFieldRepositaryInfo = WithRepositoryInfo;
    // The marker makes PrimaryKeyFields ask the server on first use.
    PrimaryKeyFieldsText = DeferredPrimaryKey;
    Bind(Database);
    // An empty name leaves the entry bound but with no columns, and no transaction is made.
    if (Name.empty()) return;

    TDACTransaction& tr = Transaction();
    TEndOnError end{tr};
    const bool useRepository = WithRepositoryInfo && FieldsInfoTableExists(Database);
    TRepositoryRows repository;
    if (useRepository) {
        // Repository rows are read before the columns so that each column can be matched as it is
        // added.
        repository = ReadRepositoryRows(Database, tr, Name, kRowsSQL);
        FIVersion = repository.Version;
    }
    if (Name == kAlias) {
        // Without repository information an ALIAS entry ends up with no columns.
        for (const TRepositoryRow& row : repository.Rows) ApplyRow(*AddField(row.FieldName), row);
    } else {
        // Stored so IsActual can later spot a changed table. For a table with no row the number is
        // 0.
        FormatNumber = ReadInt(Database, tr, detail::FormatNumberSQL, Name);
        auto q = MakeRepositoryQuery(Database, &tr, detail::ColumnsSQL);
        q->ParamByName("TN").SetAsString(Name);
        q->ExecQuery();
        // No relation columns: the name is a procedure's, and its output parameters are the columns.
        const bool procedure = q->Eof();
        if (procedure) {
            q->Close();
            q = MakeRepositoryQuery(Database, &tr, kParametersSQL);
            q->ParamByName("PN").SetAsString(Name);
            q->ExecQuery();
        }
        while (!q->Eof()) {
            TpDACFieldInfo* field = AddField(plat::Trim(q->Fields(0).AsString()));
            field->DomainName = plat::Trim(q->Fields(1).AsString());
            // The procedure query's constant 0s stand in the computed and default columns: no default there.
            if (!procedure) {
                field->IsComputed = !q->Fields(2).IsNull();
                std::string source;
                // The column's own default source wins over its domain's.
                if (!q->Fields(3).IsNull())
                    source = q->Fields(3).AsString();
                else if (!q->Fields(4).IsNull())
                    source = q->Fields(4).AsString();
                bool quoted = false;
                field->DefaultValue = DefaultText(source, quoted);
                field->DefaultValueEmptyString = quoted && field->DefaultValue.empty();
            }
            const plat::Integer type = q->Fields(5).IsNull() ? 0 : q->Fields(5).AsInteger();
            field->CanIncToWhereClause = type != 9 && type != 261;
            field->CharSetID = q->Fields(6).IsNull() ? 0 : q->Fields(6).AsInteger();
            if (useRepository)
                if (const TRepositoryRow* row = repository.Find(FieldName(FieldCount() - 1))) ApplyRow(*field, *row);
            q->Next();
        }
        q->Close();
    }
    // If anything throws first, TEndOnError rolls back and GetTableInfo's unique_ptr discards the
    // half-filled entry.
    CommitIfActive(tr);
}

void TpDACTableInfo::AddRepositoryInfo(TDACDatabase* Database) {
    Bind(Database);
    // When the repository table is missing, the flag below is still set, so the check is not
    // repeated for this entry.
    if (FieldsInfoTableExists(Database)) {
        TDACTransaction& tr = Transaction();
        TRepositoryRows repository;
        {
            TEndOnError end{tr};
            // All rows are read and committed before anything is applied, so a failure leaves the
            // entry as it was.
            repository = ReadRepositoryRows(Database, tr, TableName, kRowsOnDemandSQL);
            CommitIfActive(tr);
        }
        // Everything is read: from here nothing can fail half-way.
        FIVersion = repository.Version;
        if (TableName == kAlias) {
            // An ALIAS entry's columns are rebuilt from the rows alone.
            FieldInfos.Clear();
            for (const TRepositoryRow& row : repository.Rows) ApplyRow(*AddField(row.FieldName), row);
        } else {
            // Rows for columns the entry does not have are ignored.
            for (plat::Integer i = 0; i < FieldCount(); ++i)
                if (const TRepositoryRow* row = repository.Find(FieldName(i))) ApplyRow(*Field(i), *row);
        }
    }
    WithFieldRepositaryInfo = true;
}

bool TpDACTableInfo::IsActual(TDACDatabase* Database) {
    bool actual = false;
    // A null database, or one whose DBName differs, counts as stale.
    if (Database && Database->DBName() == DBName) {
        Bind(Database);
        TDACTransaction& tr = Transaction();
        TEndOnError end{tr};
        // For example, FormatNumber 3 saved in the file against a server now answering 4 after an
        // ALTER gives false. ALIAS entries have no format to compare.
        actual = TableName == kAlias || ReadInt(Database, tr, detail::FormatNumberSQL, TableName) == FormatNumber;
        // The version is compared only for entries that carry repository information and while the
        // repository table still exists.
        if (actual && WithFieldRepositaryInfo && FieldsInfoTableExists(Database))
            actual = ReadInt(Database, tr, kFIVersionSQL, TableName) == FIVersion;
        CommitIfActive(tr);
    }
    // A passing entry is not checked again; a failing one is dropped by GetTableInfo.
    NotValidated = !actual;
    return actual;
}

std::string TpDACTableInfo::PrimaryKeyFields() {
    std::optional<plat::TLock> lock;
    // FLock is set only on entries held by a collection, so a stand-alone entry runs without
    // locking.
    if (FLock) lock.emplace(*FLock);
    // A cached answer returns at once. An entry with no bound database, for example one just
    // loaded, returns the text as it is, possibly the deferred marker.
    if (PrimaryKeyFieldsText != DeferredPrimaryKey || !FDatabase) return PrimaryKeyFieldsText;
    TDACTransaction& tr = Transaction();
    TPooled pooled{AcquirePooledQuery(&tr, kPrimaryKeySQL)};
    // Without a pooled statement the marker stays, so the next call tries again.
    if (!pooled.Query) return PrimaryKeyFieldsText;
    TDACQuery& q = *pooled.Query;
    const bool started = !tr.Active();
    if (started) tr.StartTransaction();
    // Declared after pooled, so on an error the rollback runs before the statement is handed back.
    TEndOnError end{tr};
    q.ParamByName("TN").SetAsString(TableName);
    q.ExecQuery();
    std::string text;
    while (!q.Eof()) {
        // For example, segments ID and LINE give "ID;LINE". A table without a key caches "", which
        // is distinct from the marker.
        if (!text.empty()) text += ';';
        text += plat::Trim(q.Fields(0).AsString());
        q.Next();
    }
    q.Close();
    // Commits only a transaction this call started itself.
    if (started) tr.Commit();
    PrimaryKeyFieldsText = text;
    return text;
}

// --- TpDACTableInfoCollect -----------------------------------------------------------------------------------

TpDACTableInfoCollect::TpDACTableInfoCollect(plat::TComponent* AOwner) : TComponent(AOwner) {
    // Sorted so lookups can use binary search. Duplicates are allowed so that one name can hold an
    // entry for each DBName, and names equal under the collation can sit side by side.
    FItems.SetDuplicates(plat::dupAccept);
    FItems.SetSorted(true);
}

TpDACTableInfoCollect::~TpDACTableInfoCollect() {
    Destroying();
    // ClearItems also unregisters every watched database.
    ClearItems();
}

TpDACTableInfo* TpDACTableInfoCollect::Find(const std::string& Name, const std::string& DBName) const {
    plat::Integer i = 0;
    if (!FItems.Find(Name, i)) return nullptr;
    // Keys equal under the collation ("T" and "t"): the entry is the one of exactly this name and database.
    for (; i < FItems.Count() && FItems.CompareStrings(FItems.Strings(i), Name) == 0; ++i)
        if (FItems.Strings(i) == Name && Item(i)->DBName == DBName) return Item(i);
    return nullptr;
}

void TpDACTableInfoCollect::Drop(const std::string& Name) {
    plat::Integer i = 0;
    if (!FItems.Find(Name, i)) return;
    while (i < FItems.Count() && FItems.CompareStrings(FItems.Strings(i), Name) == 0) {
        // After a delete the next entry moves into index i, so i advances only past entries that
        // were kept. Every database's entry of exactly this name goes.
        if (FItems.Strings(i) == Name)
            FItems.Delete(i);
        else
            ++i;
    }
}

void TpDACTableInfoCollect::Watch(TDACDatabase* Database) {
    // Each database is registered once; the pair keeps its pointer under both meanings for
    // Notification.
    for (const auto& w : FWatched)
        if (w.second == Database) return;
    FWatched.emplace_back(Database, Database);
    FreeNotification(Database);
}

TpDACTableInfo* TpDACTableInfoCollect::GetTableInfo(TDACDatabase* Database, const std::string& TableName,
                                                    bool WithRepositoryInfo) {
    if (!Database) DACClientError(21, "TpDACTableInfoCollect");
    // FLock is taken before the lookup and held until the entry is returned, so the find,
    // validate, drop and build steps run as one.
    plat::TLock lock(FLock);
    const std::string name = NameKey(TableName);
    for (;;) {
        TpDACTableInfo* info = Find(name, Database->DBName());
        if (!info) break;
        // Only entries loaded from a file are checked. A stale one takes every database's entry of
        // that name with it, and the next pass builds afresh.
        if (info->NotValidated && FValidateAfterLoad && !info->IsActual(Database)) {
            Drop(name);
            continue;
        }
        // An entry found under the same DBName may have been loaded or served to another
        // connection; it is rebound to this one.
        info->Bind(Database);
        Watch(Database);
        if (WithRepositoryInfo && !info->WithFieldRepositaryInfo) info->AddRepositoryInfo(Database);
        return info;
    }
    auto fresh = std::make_unique<TpDACTableInfo>();
    // Filled before it is added, so a failing read leaves the cache as it was.
    fresh->Fill(Database, name, WithRepositoryInfo);
    // Set after Fill: Fill itself never looks up primary keys.
    fresh->FLock = &FLock;
    TpDACTableInfo* info = fresh.get();
    Watch(Database);
    FItems.AddObject(name, info);
    fresh.release();
    return info;
}

TpDACFieldInfo* TpDACTableInfoCollect::GetFieldInfo(TDACDatabase* Database, const std::string& TableName,
                                                    const std::string& FieldName, bool WithRepositoryInfo) {
    // GetTableInfo takes the same lock again on this thread. The result is nullptr when the table
    // has no such column.
    plat::TLock lock(FLock);
    return GetTableInfo(Database, TableName, WithRepositoryInfo)->FieldInfo(FieldName);
}

// Takes no lock; Clear, LoadFromBytes, LoadFromFile and the destructor call it with FLock held or
// while destroying.
void TpDACTableInfoCollect::ClearItems() {
    FItems.Clear();
    for (const auto& w : FWatched) RemoveFreeNotification(w.first);
    FWatched.clear();
}

void TpDACTableInfoCollect::Clear() {
    plat::TLock lock(FLock);
    ClearItems();
}

void TpDACTableInfoCollect::ClearForDataBase(TDACDatabase* Database) {
    if (!Database) return;
    plat::TLock lock(FLock);
    // Counting down keeps deletions from skipping entries. Unbound entries loaded with the same
    // DBName go too.
    for (plat::Integer i = FItems.Count(); i-- > 0;)
        if (Item(i)->FDatabase == Database || Item(i)->DBName == Database->DBName()) FItems.Delete(i);
    for (auto it = FWatched.begin(); it != FWatched.end(); ++it)
        if (it->second == Database) {
            RemoveFreeNotification(it->first);
            FWatched.erase(it);
            break;
        }
}

void TpDACTableInfoCollect::ClearTable(const std::string& TableName) {
    plat::TLock lock(FLock);
    Drop(NameKey(TableName));
}

plat::Integer TpDACTableInfoCollect::Count() const {
    plat::TLock lock(FLock);
    return FItems.Count();
}

void TpDACTableInfoCollect::Notification(plat::TComponent* AComponent, plat::TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != plat::opRemove) return;
    // The database is being destroyed: only its address may be compared.
    plat::TLock lock(FLock);
    // Only entries bound to the dying database are dropped. Others with its DBName but bound
    // elsewhere remain, since a dying object's DBName cannot be read.
    auto it =
        std::find_if(FWatched.begin(), FWatched.end(), [AComponent](const auto& w) { return w.first == AComponent; });
    if (it == FWatched.end()) return;
    TDACDatabase* database = it->second; // kept while it was whole: the remains are no TDACDatabase to cast to
    FWatched.erase(it);
    for (plat::Integer i = FItems.Count(); i-- > 0;)
        if (Item(i)->FDatabase == database) FItems.Delete(i);
    ForgetRepositoryPresence(database);
}

// This field order is the file format; LoadFromBytes reads the same fields in the same order.
void TpDACTableInfoCollect::SaveTo(TCacheFileWriter& w) const {
    plat::TLock lock(FLock);
    w.WriteString(kSignature);
    w.WriteInt32(kVersion);
    // The key is written apart from TableName because the lookup key comes from NameKey.
    w.WriteInt32(FItems.Count());
    for (plat::Integer i = 0; i < FItems.Count(); ++i) {
        const TpDACTableInfo& t = *Item(i);
        w.WriteString(FItems.Strings(i));
        w.WriteString(t.DBName);
        w.WriteString(t.TableName);
        w.WriteFlag(t.WithFieldRepositaryInfo);
        w.WriteInt32(t.FormatNumber);
        w.WriteInt32(t.FIVersion);
        w.WriteString(t.PrimaryKeyFieldsText);
        w.WriteInt32(t.FieldCount());
        for (plat::Integer c = 0; c < t.FieldCount(); ++c) {
            const TpDACFieldInfo& f = *t.Field(c);
            w.WriteString(t.FieldName(c));
            w.WriteFlag(f.IsComputed);
            w.WriteFlag(f.CanIncToWhereClause);
            w.WriteFlag(f.DefaultValueEmptyString);
            w.WriteFlag(f.WithAdditionalInfo);
            w.WriteFlag(f.Visible);
            w.WriteFlag(f.Triggered);
            w.WriteInt32(f.DisplayWidth);
            w.WriteInt32(f.CharSetID);
            w.WriteString(f.DefaultValue);
            w.WriteString(f.DomainName);
            w.WriteString(f.DisplayLabel);
            w.WriteString(f.EditFormat);
            w.WriteString(f.DisplayFormat);
            // OtherInfo goes as one string holding its text, name=value pairs included.
            w.WriteString(f.OtherInfo.Text());
        }
    }
}

std::string TpDACTableInfoCollect::SaveToBytes() const {
    TCacheFileWriter w;
    SaveTo(w);
    return w.Bytes();
}

void TpDACTableInfoCollect::LoadFromBytes(std::string Bytes) {
    plat::TLock lock(FLock);
    // Cleared first, so a foreign, older or damaged file leaves the cache empty.
    ClearItems();
    TCacheFileReader r(std::move(Bytes));
    std::vector<std::pair<std::string, std::unique_ptr<TpDACTableInfo>>> loaded;
    try {
        // The older head has the signature's seven bytes without their length.
        if (r.Left() < kSignature.size() || r.ReadRaw(kSignature.size()) != kSignature) {
            r.Seek(0);
            if (r.ReadString() != kSignature) return;
        }
        // The version is also kept on each entry as StreamVersion.
        const std::int32_t version = r.ReadInt32();
        if (version < kVersion) return;
        const std::int32_t count = r.ReadCount(kMinTableBytes);
        loaded.reserve(static_cast<std::size_t>(count));
        // Entries are built in a local vector; on a format error its unique_ptrs free the partial
        // entries and the cache stays empty.
        for (std::int32_t i = 0; i < count; ++i) {
            std::string key = r.ReadString();
            auto t = std::make_unique<TpDACTableInfo>();
            t->DBName = r.ReadString();
            t->TableName = r.ReadString();
            t->WithFieldRepositaryInfo = r.ReadFlag();
            t->FormatNumber = r.ReadInt32();
            t->FIVersion = r.ReadInt32();
            t->PrimaryKeyFieldsText = r.ReadString();
            const std::int32_t columns = r.ReadCount(kMinColumnBytes);
            for (std::int32_t c = 0; c < columns; ++c) {
                TpDACFieldInfo& f = *t->AddField(r.ReadString());
                f.IsComputed = r.ReadFlag();
                f.CanIncToWhereClause = r.ReadFlag();
                f.DefaultValueEmptyString = r.ReadFlag();
                f.WithAdditionalInfo = r.ReadFlag();
                f.Visible = r.ReadFlag();
                f.Triggered = r.ReadFlag();
                f.DisplayWidth = r.ReadInt32();
                f.CharSetID = r.ReadInt32();
                f.DefaultValue = r.ReadString();
                f.DomainName = r.ReadString();
                f.DisplayLabel = r.ReadString();
                f.EditFormat = r.ReadString();
                f.DisplayFormat = r.ReadString();
                f.OtherInfo.SetText(r.ReadString());
            }
            t->StreamVersion = version;
            // Loaded entries are not bound to any database, and are checked on first lookup when
            // ValidateAfterLoad is set.
            t->NotValidated = true;
            t->FLock = &FLock;
            loaded.emplace_back(std::move(key), std::move(t));
        }
    } catch (const ECacheFileFormat&) {
        return;
    }
    // Appended in file order, then sorted (stably): a file this cache wrote keeps its order.
    FItems.SetSorted(false);
    for (auto& [key, t] : loaded) {
        FItems.AddObject(key, t.get());
        t.release();
    }
    FItems.SetSorted(true);
}

bool TpDACTableInfoCollect::SaveToFile(const std::string& FileName) const {
    plat::TLock lock(FLock);
    // Passing whether the cache is empty lets SaveCacheFile delete the old file instead of writing
    // an empty one.
    return SaveCacheFile(*this, FItems.Count() == 0, FileName);
}

bool TpDACTableInfoCollect::LoadFromFile(const std::string& FileName) {
    plat::TLock lock(FLock);
    // Cleared under the lock before LoadCacheFile reads the file, so a file that cannot be read
    // leaves nothing behind.
    ClearItems();
    return LoadCacheFile(*this, FileName);
}

TpDACTableInfoCollect& TableInfoCache() {
    // Makes the cache on first use.
    return g_tableInfo.Get();
}

namespace detail {

// A view answers with its RDB$RELATION_ID and a table with its RDB$FORMAT. The two branches
// exclude each other, so there is at most one row. System relations give no row, which reads as 0.
const char* const FormatNumberSQL = "select a1.RDB$RELATION_ID VER  from RDB$RELATIONS a1\r\n"
                                    "where a1.RDB$SYSTEM_FLAG = 0  and a1.rdb$relation_name=?TN\r\n"
                                    "and not  a1.rdb$view_blr is null\r\n"
                                    "union\r\n"
                                    "select RDB$FORMAT from RDB$RELATIONS R\r\n"
                                    "where R.RDB$SYSTEM_FLAG = 0    and R.rdb$relation_name=?TN\r\n"
                                    "and  R.rdb$view_blr is null";

// Fill reads these columns by position: name, domain, computed BLR, column default, domain
// default, field type and character set, in column order.
const char* const ColumnsSQL = "Select R.RDB$FIELD_NAME,R.RDB$FIELD_SOURCE,F.RDB$COMPUTED_BLR, \r\n"
                               "R.RDB$DEFAULT_SOURCE DS,F.RDB$DEFAULT_SOURCE DS1, \r\n"
                               "F.RDB$FIELD_TYPE, \r\n"
                               "F.RDB$CHARACTER_SET_ID \r\n"
                               "from  RDB$RELATION_FIELDS R \r\n"
                               "JOIN RDB$FIELDS F ON (R.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME) \r\n"
                               "where  R.RDB$RELATION_NAME=:TN \r\n"
                               "order by R.RDB$FIELD_POSITION";

void ReleaseTableInfoCache() {
    // Find, not Get, so finalisation never creates the cache. Clear unregisters its databases, and
    // the object itself is freed later by TableInfoFinalizer.
    if (TpDACTableInfoCollect* c = g_tableInfo.Find()) c->Clear();
}

} // namespace detail

} // namespace varenta
