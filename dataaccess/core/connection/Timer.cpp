// TDACTimer on the platform timer service.
#include "dataaccess/core/connection/Timer.h"

#include "dataaccess/core/client/Errors.h"

using namespace plat;

namespace varenta {

TDACTimer::TDACTimer(TComponent* AOwner) : TComponent(AOwner) {}

TDACTimer::~TDACTimer() {
    // Kills any armed platform timer, so its callback, which captures this, cannot run after
    // destruction.
    Destroying();
    FEnabled = false;
    StopTimer();
}

void TDACTimer::SetInterval(Integer Value) {
    // Setting the same interval returns early, so it does not restart the countdown.
    if (Value == FInterval) return;
    FInterval = Value;
    UpdateTimer();
}

void TDACTimer::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    UpdateTimer();
}

void TDACTimer::SetOnTimer(const TNotifyEvent& Value) {
    // There is no equality check here: assigning the same handler again re-arms the timer and
    // restarts its interval.
    FOnTimer = Value;
    UpdateTimer();
}

void TDACTimer::Timer() {
    if (FOnTimer) FOnTimer(this);
}

void TDACTimer::StopTimer() {
    if (FTimerId != 0) KillTimer(FTimerId);
    FTimerId = 0;
}

void TDACTimer::UpdateTimer() {
    StopTimer();
    // UpdateTimer always stops first. It arms again only when all three conditions hold, so a
    // negative interval also leaves the timer stopped.
    if (FInterval <= 0 || !FEnabled || !FOnTimer) return;
    FTimerId = SetTimer(static_cast<Cardinal>(FInterval), [this] { Timer(); });
    if (FTimerId == 0) throw EOutOfResources("Not enough timers available");
}

} // namespace varenta

namespace varenta {

void SetTimeoutTimer(std::unique_ptr<TDACTimer>& Timer, plat::Integer Value, const plat::TNotifyEvent& OnTimer) {
    if (Value < 0) DACClientError(17);
    if (Value == 0) {
        Timer.reset();
        return;
    }
    if (!Timer) {
        // A new timer is disabled with interval 0 before its handler is set, so none of these
        // setters arms it. The two calls below then arm it once; for example, Value 5000 runs it
        // every 5000 ms.
        Timer = std::make_unique<TDACTimer>(nullptr);
        Timer->SetEnabled(false);
        Timer->SetInterval(0);
        Timer->SetOnTimer(OnTimer);
    }
    Timer->SetInterval(Value);
    Timer->SetEnabled(true);
}

} // namespace varenta
