// The core's exception family (EDACError, EDACInterBaseError, EDACClientError), the client-error table, the
// per-thread status vector and the helpers that turn a failed client call into an exception.
#pragma once

#include <ibase.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "dataaccess/core/client/ClientLibrary.h"
#include "platform/base.h"
#include "platform/convert.h"

namespace varenta {

class EDACError : public plat::EDatabaseError {
public:
    // Message = "<component path>:\r\n" (when Sender is a component with a path) + Msg. IBErrorCode is the
    // first error code of this thread's last client call.
    EDACError(plat::Integer ASQLCode, plat::TObject* ASender, const std::string& Msg);

    plat::Integer SQLCode = 0;
    plat::Integer IBErrorCode = 0;
    std::string SQLMessage;
    std::string IBMessage;
    plat::TObject* Sender = nullptr;
};

class EDACInterBaseError : public EDACError {
public:
    EDACInterBaseError(plat::Integer ASQLCode, plat::TObject* ASender, const std::string& ASQLMessage,
                       const std::string& AIBMessage);

    // The server's status lines as the client interprets them, unchanged, and the error codes of the vector: what
    // a host shows of the error, as isql does, without the SQLCODE's generic text.
    std::vector<std::string> StatusLines;
    std::vector<ISC_STATUS> StatusCodes;
};

class EDACClientError : public EDACError {
public:
    using EDACError::EDACError;
};

inline constexpr plat::Integer ClientErrorCount = 78;
// The format of client error Code (masked with 127); codes beyond the table give code 0's text.
const std::string& ClientErrorText(plat::Integer Code);

// Raises EDACClientError with SQLCode = Code and the table's text formatted with Args.
template <class... Args> [[noreturn]] void DACClientError(plat::Integer Code, const Args&... args) {
    throw EDACClientError(Code, nullptr, plat::Format(ClientErrorText(Code), args...));
}
// Raises EDACClientError with SQLCode -1 and Text formatted with Args.
template <class... Args> [[noreturn]] void DACClientErrorFmt(std::string_view Text, const Args&... args) {
    throw EDACClientError(-1, nullptr, plat::Format(Text, args...));
}

// The calling thread's status vector; every client call of the core passes it.
ISC_STATUS* StatusVector();
// The vector holds one of Codes as an error code or number (every cluster kind is stepped over).
bool StatusCodeIn(std::initializer_list<ISC_STATUS> Codes);
bool StatusCodeIn(const ISC_STATUS* Vector, std::initializer_list<ISC_STATUS> Codes);

// Both the SQL message and the server's messages are always asked for.
inline constexpr plat::Byte DACErrorOptions = 6;

// This thread's status vector as an EDACInterBaseError. Interpret before any other client call on the thread:
// the vector's strings point into the client's memory.
EDACInterBaseError MakeDACInterBaseError(IIBClientLibrary& Library, plat::TObject* Sender);
// Raises MakeDACInterBaseError's error.
[[noreturn]] void DACInterBaseError(IIBClientLibrary& Library, plat::TObject* Sender);

// The vector says the attachment is gone: shut down (also by a deleted MON$ATTACHMENTS row), the network
// connection lost or broken, or the database shut down.
bool ConnectionLostIn(const ISC_STATUS* Vector);

// After every client call: the FPU control word back to the process default; with RaiseError, a Status of 1 or
// more raises the vector's error. Returns Status.
ISC_STATUS CheckClientStatus(ISC_STATUS Status, bool RaiseError, IIBClientLibrary& Library, plat::TObject* Sender);

} // namespace varenta
