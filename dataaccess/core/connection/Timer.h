// TDACTimer: a component that calls OnTimer every Interval milliseconds from its thread's message pump.
#pragma once

#include "platform/component.h"
#include "platform/hostui.h"

#include <memory>

namespace varenta {

// Runs on the platform timer service: it fires only inside plat::ProcessMessages on the thread that armed it.
// Setting Interval, Enabled or OnTimer re-arms it; it runs while Interval is not 0, Enabled is set and OnTimer is
// assigned. A refused timer raises EOutOfResources "Not enough timers available".
class TDACTimer : public plat::TComponent {
public:
    explicit TDACTimer(plat::TComponent* AOwner);
    ~TDACTimer() override;

    plat::Integer Interval() const { return FInterval; }
    void SetInterval(plat::Integer Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    const plat::TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(const plat::TNotifyEvent& Value);
    // The platform timer in use; 0 while none runs.
    plat::TTimerId TimerId() const { return FTimerId; }

protected:
    // Calls OnTimer with this component as Sender. The handler may free the timer.
    virtual void Timer();

private:
    void UpdateTimer();
    void StopTimer();

    plat::Integer FInterval = 1000;
    bool FEnabled = true;
    plat::TNotifyEvent FOnTimer;
    plat::TTimerId FTimerId = 0;
};

} // namespace varenta

namespace varenta {

// A component's idle time-out: 0 frees the timer; another value makes it when missing (calling OnTimer) and
// runs it at that interval. A negative value raises client error 17.
void SetTimeoutTimer(std::unique_ptr<TDACTimer>& Timer, plat::Integer Value, const plat::TNotifyEvent& OnTimer);
inline plat::Integer TimeoutOf(const std::unique_ptr<TDACTimer>& Timer) {
    return Timer ? Timer->Interval() : 0;
}

} // namespace varenta
