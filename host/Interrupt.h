// The tool's answer to SIGINT: the long loops stop and the tool exits with 130, writing nothing.
#pragma once

namespace varenta {

// The control library's stop switch (VxSetStopProcessing), resolved before SIGINT can need it.
using TStopSetter = int (*)(int);
void SetStopSetter(TStopSetter Setter);

// From now on SIGINT sets the library's stop switch and Interrupted(); a second SIGINT ends the process at once.
void CatchInterrupt();
// True once SIGINT has arrived.
bool Interrupted();

// The exit code after SIGINT.
inline constexpr int ExitInterrupted = 130;

} // namespace varenta
