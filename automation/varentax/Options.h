// The library's two process-wide settings outside the type library, exported as VxSetStopProcessing and
// VxSetDefaultScriptDialect.
#pragma once

namespace vx {

// Sets (1) or clears (0) the engines' stop flag; -1 for any other value, nothing changed. Only an atomic store:
// safe in a signal handler.
int SetStopProcessing(int On);
// The dialect a script extractor control gives its collection after a read whose script set none: 1 to 3, or 0
// for none (the start value); -1 for any other value, nothing changed.
int SetDefaultScriptDialect(int N);
int DefaultScriptDialect();

} // namespace vx
