// Host services: the host hooks, message boxes, the message pump, the login dialog, the exception handler,
// the screen cursor, termination procedures and the per-thread timer service.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/base.h"

namespace plat {

// What the host provides. Every member may be empty; the defaults never block.
struct THostHooks {
    // Modal: returns when the user closed the box.
    std::function<void(const std::string& Text)> MessageBox;
    // The host's pending messages; may re-enter the library (and ProcessMessages).
    std::function<void()> ProcessMessages;
    // true = the user confirmed; the strings come back changed.
    std::function<bool(const std::string& DbNameShown, std::string& User, std::string& Password, std::string& Role)>
        LoginDialog;
    std::function<void(const std::exception& E)> HandleException;
    std::function<void()> Quit;
    std::function<void(SmallInt Cursor)> CursorChanged;
};

// Installs the hooks for the whole process (a copy); SetHostHooks({}) goes back to the defaults.
void SetHostHooks(const THostHooks& hooks);
// A copy of the hooks in force, so a test can put them back afterwards.
THostHooks GetHostHooks();

// The MessageBox hook, else Text and a line break on stderr.
void ShowMessageBox(const std::string& Text);

// Runs this thread's due timers, then the ProcessMessages hook.
void ProcessMessages();

// The LoginDialog hook, else false (cancelled) with the strings untouched.
bool ShowLoginDialog(const std::string& DbNameShown, std::string& User, std::string& Password, std::string& Role);

// HandleException (declared in base.h): the hook, else ShowMessageBox(message); an EAbort reaches neither.

// Screen cursor ids the library uses; 0 leaves the host's cursor alone.
inline constexpr SmallInt crDefault = 0;
inline constexpr SmallInt crHourGlass = -11;
inline constexpr SmallInt crSQLWait = -17;

SmallInt ScreenCursor();
// Keeps the value and tells the CursorChanged hook.
void SetScreenCursor(SmallInt Cursor);

// Termination procedures: each returns true when the process may quit.
using TTerminateProc = std::function<bool()>;
void AddTerminateProc(TTerminateProc Proc);
// Calls them in the order added; false at the first that refuses (the rest are not asked).
bool CallTerminateProcs();
// Asks the host to end its message loop (the Quit hook; nothing without one).
void PostQuitMessage();

// ---------------------------------------------------------------------------------------------------------
// Timers

// Process-wide unique, never reused; 0 = no timer.
using TTimerId = UInt64;

inline constexpr Integer MaxTimersPerThread = 10000;

// A timer of the calling thread, first due at clock + IntervalMs; 0 when refused (empty callback, or
// MaxTimersPerThread live timers already).
TTimerId SetTimer(Cardinal IntervalMs, std::function<void()> Callback);
// Stops a timer of the calling thread (also from inside its own callback); false for an unknown id or a
// timer of another thread.
bool KillTimer(TTimerId Id);
// Live timers of the calling thread.
Integer TimerCount();

} // namespace plat
