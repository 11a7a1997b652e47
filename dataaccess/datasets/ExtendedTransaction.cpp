#include "dataaccess/datasets/ExtendedTransaction.h"

#include <initializer_list>

#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/ExtendedDatabase.h"
#include "dataaccess/datasets/ExtendedQuery.h"

using namespace plat;

namespace varenta {

namespace {

const TEnumInfo& TPBModeInfo() {
    static const TEnumInfo info{"TTPBMode", {"tpbDefault", "tpbReadCommitted", "tpbRepeatableRead"}};
    return info;
}

TpDACDatabase* ExtendedDatabaseOf(const TDACTransaction& Transaction) {
    return dynamic_cast<TpDACDatabase*>(Transaction.MainDatabase());
}

bool SameLines(const TStrings& Lines, std::initializer_list<const char*> Wanted, bool WithReadCommitted) {
    const Integer count = static_cast<Integer>(Wanted.size()) + (WithReadCommitted ? 1 : 0);
    if (Lines.Count() != count) return false;
    Integer i = 0;
    for (const char* line : Wanted)
        if (Lines.Strings(i++) != line) return false;
    return !WithReadCommitted || Lines.Strings(i) == "read_committed";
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
    static const TPropList props = [this] {
        TPropList list;
        for (TPropInfo info : TDACTransaction::PublishedProperties()) {
            if (info.Name == "TRParams")
                info.Stored = [](const TPersistent& o) { return static_cast<const T&>(o).FTPBMode == tpbDefault; };
            list.Add(std::move(info));
        }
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
    static constexpr std::initializer_list<const char*> lines = {"write", "isc_tpb_nowait", "rec_version"};
    const bool readCommitted = FTPBMode == tpbReadCommitted;
    // Unchanged lines keep the built block: most starts rebuild nothing.
    if (SameLines(TRParams(), lines, readCommitted)) return;
    TStrings& params = TRParams();
    params.BeginUpdate();
    try {
        params.Clear();
        for (const char* line : lines) params.Add(line);
        if (readCommitted) params.Add("read_committed");
    } catch (...) {
        params.EndUpdate();
        throw;
    }
    params.EndUpdate();
}

void TpDACTransaction::StartTransaction() {
    if (Active()) return;
    ApplyTPBMode();
    TpDACDatabase* db = ExtendedDatabaseOf(*this);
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
    const TOnSQLExecute& handler = Kind == 0 ? BeforeSQLExecute : AfterSQLExecute;
    if (!handler) return;
    auto* query = dynamic_cast<TDACQuery*>(Query);
    handler(Query, query ? static_cast<Integer>(query->SQLType()) : static_cast<Integer>(SQLUnknown));
}

} // namespace varenta
