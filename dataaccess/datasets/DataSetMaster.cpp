// The master-detail link: parameters taken from the master, re-opening when it moves (at once or once it has been
// still for the master-scroll interval), closing with it, refreshing it after a change.

#include "dataaccess/core/connection/Timer.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/core/util/Strings.h"
#include "dataaccess/datasets/DataSet.h"
#include "dataaccess/datasets/DataSetGuards.h"
#include "platform/text.h"

namespace varenta {

using namespace plat;

namespace {

// Controls stay disabled for the scope, enabled again on every path.
// Sets a flag for the scope, putting back what it was.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& Flag) : FFlag(Flag), FSaved(Flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = FSaved; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
    bool FSaved;
};

// The master field a parameter follows: "MAS_" + name names it, any other parameter its own name.
TField* MasterField(const TDataSet& Master, const std::string& ParamName) {
    if (IsMasParamName(ParamName)) return Master.FindField(std::string_view(ParamName).substr(4));
    return Master.FindField(ParamName);
}

bool ValueChanged(TField& Field, const TDACXSQLVAR& Param) {
    const bool fieldNull = Field.IsNull();
    const bool paramNull = Param.IsNull();
    if (fieldNull || paramNull) return fieldNull != paramNull;
    switch (Field.DataType()) {
    case ftString:
    case ftLargeint:
        return Field.AsString() != Param.AsString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return Field.AsInteger() != Param.AsInteger();
    case ftBoolean:
        return Field.AsBoolean() != Param.AsBoolean();
    case ftFloat:
    case ftCurrency:
        return Field.AsFloat() != Param.AsDouble();
    case ftBCD:
        if (dynamic_cast<TDACBCDField*>(&Field) && Field.Size() == 0) return Field.AsLargeInt() != Param.AsInt64();
        return CompareBCD(Field.AsBCD(), Param.AsBcd()) != 0;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return Field.AsDateTime() != Param.AsDateTime();
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The link

void TDACDataLink::ActiveChanged() {
    if (FDetail->ComponentState().Contains(csDestroying)) return;
    if (Active())
        FDetail->RefreshDetail();
    else
        FDetail->CloseDetail();
}

void TDACDataLink::RecordChanged(TField* Field) {
    if (Field || FDetail->ComponentState().Contains(csDestroying)) return;
    // A detail whose last re-open failed tries again although it is closed.
    if ((FDetail->Active() || FDetail->FDetailReopenFailed) && FDetail->MasterValuesChanged()) FDetail->RefreshDetail();
}

// ---------------------------------------------------------------------------------------------------------
// Conditions and the master-scroll timer

TDetailConditions TDACCustomDataSet::DetailConditions() const {
    TDetailConditions result = FDetailConditions;
    if (FMasterScrollTimer && FMasterScrollTimer->Interval() > 0)
        result.Include(dcWaitEndMasterScroll);
    else
        result.Exclude(dcWaitEndMasterScroll);
    return result;
}

void TDACCustomDataSet::SetDetailConditions(TDetailConditions Value) {
    FDetailConditions = Value;
    if (!Value.Contains(dcWaitEndMasterScroll)) {
        FMasterScrollTimer.reset();
        return;
    }
    if (!FMasterScrollTimer) {
        auto timer = std::make_unique<TDACTimer>(nullptr);
        timer->SetInterval(0);
        timer->SetEnabled(false);
        timer->SetOnTimer(TNotifyEvent(this, &TDACCustomDataSet::MasterScrollTimer));
        FMasterScrollTimer = std::move(timer);
    }
    FMasterScrollTimer->SetInterval(MasterScrollInterval);
}

void TDACCustomDataSet::MasterScrollTimer(TObject*) {
    TFlagGuard waiting(FInWaitMasterScroll);
    RefreshDetailNow();
}

TDataSet* TDACCustomDataSet::MasterDataSet() const {
    TDataSource* source = DataSource();
    return source ? source->DataSet() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Parameters from the master

void TDACCustomDataSet::SetParamsFromMaster() {
    TDataSet* master = MasterDataSet();
    if (!master || !master->Active()) return;
    TDACXSQLDA& params = FQSelect->Params();
    for (Integer i = 0; i < params.Count(); ++i) {
        TDACXSQLVAR& param = params.Vars(i);
        // A macro changes the text, not a value the master gives.
        if (param.IsMacro) continue;
        if (TField* field = MasterField(*master, param.Name())) param.SetAsVariant(field->Value());
    }
}

bool TDACCustomDataSet::MasterValuesChanged() {
    if (FQSelect->ParamsChangedFlag()) {
        FQSelect->RefreshExpandedSQL();
        return true;
    }
    TDataSet* master = MasterDataSet();
    if (!master || !master->Active()) return false;
    TDACXSQLDA& params = FQSelect->Params();
    for (Integer i = 0; i < params.Count(); ++i) {
        const TDACXSQLVAR& param = params.Vars(i);
        TField* field = MasterField(*master, param.Name());
        if (field && ValueChanged(*field, param)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Following the master

void TDACCustomDataSet::RefreshDetail() {
    if (FMasterScrollTimer && FMasterScrollTimer->Interval() > 0) {
        auto* master = dynamic_cast<TDACCustomDataSet*>(MasterDataSet());
        if (master && master->FInWaitMasterScroll) {
            // The master waited for its own master already: no second wait down the chain.
            TFlagGuard waiting(FInWaitMasterScroll);
            RefreshDetailNow();
        } else {
            // Restarted at every move: it fires once the master has been still for the interval.
            FMasterScrollTimer->SetEnabled(false);
            FMasterScrollTimer->SetEnabled(true);
        }
        return;
    }
    RefreshDetailNow();
}

void TDACCustomDataSet::RefreshDetailNow() {
    if (FMasterScrollTimer) FMasterScrollTimer->SetEnabled(false);
    {
        TControlsGuard controls(*this);
        if (Trim(FQSelect->SQL().Text()).empty()) return;
        if (!Active() && !FDetailConditions.Contains(dcForceOpen) && !FDetailReopenFailed) return;
        FDetailReopenFailed = true;
        if (Active()) Close();
        Open();
        FDetailReopenFailed = false;
    }
    DataEvent(deDataSetScroll, 0);
}

void TDACCustomDataSet::CloseDetail() {
    FDetailReopenFailed = false;
    if (!FDetailConditions.Contains(dcIgnoreMasterClose) && Active()) Close();
}

void TDACCustomDataSet::RefreshMaster() {
    if (TDataSet* master = MasterDataSet()) master->Refresh();
}

void TDACCustomDataSet::SettleMasterScroll() {
    if (!FMasterScrollTimer || !FMasterScrollTimer->Enabled()) return;
    TDataSet* master = MasterDataSet();
    if (!master) return;
    if (auto* upper = dynamic_cast<TDACCustomDataSet*>(master)) {
        // The upper pair settles first, so that this detail follows the master's final record.
        TFlagGuard waiting(upper->FInWaitMasterScroll);
        upper->SettleMasterScroll();
    }
    FMasterScrollTimer->SetEnabled(false);
    if (MasterValuesChanged()) RefreshDetailNow();
}

} // namespace varenta
