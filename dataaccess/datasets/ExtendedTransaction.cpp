/*
 * Implements TpDACTransaction. A preset mode rewrites TRParams just before a start, and the start
 * and end are wrapped in events; when the main database is a TpDACDatabase, its events are the
 * outermost. The published list copies the inherited properties, makes TRParams stored only in
 * tpbDefault mode, and adds the mode, the user kind and About. Statement notifications go to
 * BeforeSQLExecute or AfterSQLExecute along with the statement's type.
 */
#include "dataaccess/datasets/ExtendedTransaction.h"

#include <vector>

#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/ExtendedDatabase.h"
#include "dataaccess/datasets/ExtendedQuery.h"

using namespace plat;

namespace varenta {

namespace {

const TEnumInfo& TPBModeInfo() {
    // The names follow TTPBMode's order, since the position is the stored value.
    static const TEnumInfo info{"TTPBMode", {"tpbDefault", "tpbReadCommitted", "tpbRepeatableRead"}};
    return info;
}

TpDACDatabase* ExtendedDatabaseOf(const TDACTransaction& Transaction) {
    // This gives nullptr when the main database is missing or is not a TpDACDatabase; every caller
    // checks for that before firing database events.
    return dynamic_cast<TpDACDatabase*>(Transaction.MainDatabase());
}

// The lines of a preset mode. Firebird 3 refuses rec_version outside read committed ("Option isc_tpb_rec_version
// requires READ COMMITTED isolation in TPB"), so the snapshot mode names its isolation instead.
const std::vector<std::string>& ModeLines(TTPBMode Mode) {
    static const std::vector<std::string> readCommitted = {"write", "isc_tpb_nowait", "rec_version", "read_committed"};
    static const std::vector<std::string> repeatableRead = {"write", "isc_tpb_nowait", "concurrency"};
    // Any mode other than tpbReadCommitted gets the repeatable-read lines; ApplyTPBMode never
    // passes tpbDefault.
    return Mode == tpbReadCommitted ? readCommitted : repeatableRead;
}

bool SameLines(const TStrings& Lines, const std::vector<std::string>& Wanted) {
    // Lines must match in count, order and exact text. The same lines in another order count as
    // changed and get rewritten.
    if (Lines.Count() != static_cast<Integer>(Wanted.size())) return false;
    for (Integer i = 0; i < Lines.Count(); ++i)
        if (Lines.Strings(i) != Wanted[static_cast<std::size_t>(i)]) return false;
    return true;
}

} // namespace

TpDACTransaction::TpDACTransaction(TComponent* AOwner) : TDACTransaction(AOwner) {}

TpDACTransaction::~TpDACTransaction() {
    Destroying();
    // Ended here, while the events can still reach this class; the inherited destructor finds it idle.
    CallHandled([this] { EndByForce(); });
}

const TPropList& TpDACTransaction::PublishedProperties() const {
    using T = TpDACTransaction;
    // The lambda runs once, on the first call; each TRParams entry has its Stored test replaced,
    // because a preset mode rebuilds those lines at every start.
    static const TPropList props = [this] {
        TPropList list;
        for (TPropInfo info : TDACTransaction::PublishedProperties()) {
            if (info.Name == "TRParams")
                info.Stored = [](const TPersistent& o) { return static_cast<const T&>(o).FTPBMode == tpbDefault; };
            list.Add(std::move(info));
        }
        // The default tpbReadCommitted matches the field's initial value.
        list.Enum<T>("TPBMode", TPBModeInfo(), &T::FTPBMode, &T::FTPBMode, static_cast<Int64>(tpbReadCommitted))
            .Str<T>("UserKindTransaction", &T::FUserKindTransaction, &T::SetUserKindTransaction)
            .StoredWhen<T>([](const T& t) { return t.FUserKindTransaction != NoUserKind; })
            .Str<T>("About", &T::About, [](T&, const std::string&) {})
            .StoredWhen<T>([](const T&) { return false; });
        return list;
    }();
    return props;
}

std::string TpDACTransaction::About() const {
    return DACAboutText();
}

void TpDACTransaction::ApplyTPBMode() {
    if (FTPBMode == tpbDefault) return;
    const std::vector<std::string>& lines = ModeLines(FTPBMode);
    // Unchanged lines keep the built block: most starts rebuild nothing.
    if (SameLines(TRParams(), lines)) return;
    TStrings& params = TRParams();
    // EndUpdate runs on both paths, so a failed Add still leaves BeginUpdate and EndUpdate
    // balanced.
    params.BeginUpdate();
    try {
        params.Clear();
        for (const std::string& line : lines) params.Add(line);
    } catch (...) {
        params.EndUpdate();
        throw;
    }
    params.EndUpdate();
}

void TpDACTransaction::StartTransaction() {
    // An active transaction changes no parameters and fires no events.
    if (Active()) return;
    ApplyTPBMode();
    TpDACDatabase* db = ExtendedDatabaseOf(*this);
    // The order on start is database event, own event, the start, own event, database event;
    // EndTransaction keeps the same nesting.
    if (db && db->BeforeStartTransaction) db->BeforeStartTransaction(this);
    if (BeforeStart) BeforeStart(this);
    TDACTransaction::StartTransaction();
    if (AfterStart) AfterStart(this);
    if (db && db->AfterStartTransaction) db->AfterStartTransaction(this);
}

void TpDACTransaction::EndTransaction(TTransactionAction Action, bool Force) {
    // No event for a transaction that is not active: the inherited end refuses it.
    CheckInTransaction();
    TpDACDatabase* db = ExtendedDatabaseOf(*this);
    if (db && db->BeforeEndTransaction) db->BeforeEndTransaction(this, Action, Force);
    if (BeforeEnd) BeforeEnd(this, Action, Force);
    TDACTransaction::EndTransaction(Action, Force);
    if (AfterEnd) AfterEnd(this, Action, Force);
    if (db && db->AfterEndTransaction) db->AfterEndTransaction(this, Action, Force);
}

void TpDACTransaction::DoOnSQLExec(TObject* Query, Integer Kind) {
    // Kind 0 selects BeforeSQLExecute; any other value selects AfterSQLExecute.
    const TOnSQLExecute& handler = Kind == 0 ? BeforeSQLExecute : AfterSQLExecute;
    if (!handler) return;
    auto* query = dynamic_cast<TDACQuery*>(Query);
    // Anything that is not a TDACQuery, including nullptr, reports SQLUnknown.
    handler(Query, query ? static_cast<Integer>(query->SQLType()) : static_cast<Integer>(SQLUnknown));
}

} // namespace varenta
