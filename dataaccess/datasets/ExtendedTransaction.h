// TpDACTransaction: a transaction with preset modes, a stored user transaction kind, start and end events (its
// own and its database's) and events around each statement it runs.
#pragma once

#include <string>

#include "dataaccess/core/connection/Transaction.h"

namespace varenta {

class TpDACTransaction;

enum class TTPBMode : std::uint8_t { tpbDefault, tpbReadCommitted, tpbRepeatableRead };
using enum TTPBMode;

// The ending transaction, the action and whether the end is forced.
using TEndTrEvent = plat::TMethod<void(TpDACTransaction* EndingTR, TTransactionAction Action, bool Force)>;
// The statement and its server statement type (SQLUnknown for anything but a TDACQuery).
using TOnSQLExecute = plat::TMethod<void(plat::TObject* Query, plat::Integer SQLType)>;

inline constexpr const char* NoUserKind = "NoUserKind";

class TpDACTransaction : public TDACTransaction {
public:
    explicit TpDACTransaction(plat::TComponent* AOwner);
    ~TpDACTransaction() override;

    // The inherited properties (TRParams stored only in tpbDefault mode), then TPBMode, UserKindTransaction, About.
    const plat::TPropList& PublishedProperties() const override;

    // Nothing when active. Outside tpbDefault the mode's lines replace TRParams ("write", "isc_tpb_nowait", then
    // "rec_version", "read_committed" or "concurrency"); then the database's BeforeStartTransaction, BeforeStart,
    // the start, AfterStart, the database's AfterStartTransaction.
    void StartTransaction() override;
    // The database's BeforeEndTransaction, BeforeEnd, the end, AfterEnd, the database's AfterEndTransaction.
    void EndTransaction(TTransactionAction Action, bool Force) override;
    // BeforeSQLExecute (Kind 0) or AfterSQLExecute (Kind 1).
    void DoOnSQLExec(plat::TObject* Query, plat::Integer Kind) override;

    TTPBMode TPBMode() const { return FTPBMode; }
    void SetTPBMode(TTPBMode Value) { FTPBMode = Value; }
    const std::string& UserKindTransaction() const { return FUserKindTransaction; }
    // Stores the name; the registry lookup of a kind belongs to the design environment, which Varenta has not.
    void SetUserKindTransaction(const std::string& Value) { FUserKindTransaction = Value; }
    std::string About() const;

    plat::TNotifyEvent BeforeStart;
    plat::TNotifyEvent AfterStart;
    TEndTrEvent BeforeEnd;
    TEndTrEvent AfterEnd;
    TOnSQLExecute BeforeSQLExecute;
    TOnSQLExecute AfterSQLExecute;

private:
    void ApplyTPBMode();

    TTPBMode FTPBMode = tpbReadCommitted;
    std::string FUserKindTransaction = NoUserKind;
};

} // namespace varenta
