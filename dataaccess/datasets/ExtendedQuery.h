// TpDACQuery: a statement with a description, execution events and an error handler that may run it again; the
// version text the extended components answer as About.
#pragma once

#include <string>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/statement/Query.h"
#include "platform/db/db_types.h"

namespace varenta {

class TpDACQuery;

// The data-access library's version.
struct TDACLibraryVersion {
    plat::Integer Major;
    plat::Integer Minor;
    plat::Integer Release;
};
inline constexpr TDACLibraryVersion DACLibraryVersion{1, 0, 0};
// "1.0.0 Release": what About of every extended component answers.
std::string DACAboutText();

// The failed query, the error, and what to do: daFail raises the error again, daAbort aborts silently, daRetry runs
// the statement again.
using TDACQueryErrorEvent = plat::TMethod<void(TpDACQuery* Query, const EDACError& E, plat::TDataAction& Action)>;

class TpDACQuery : public TDACQuery {
public:
    explicit TpDACQuery(plat::TComponent* AOwner);
    ~TpDACQuery() override;

    const plat::TPropList& PublishedProperties() const override;

    // The inherited execution; a data-access error goes to OnExecuteError when assigned.
    void ExecQuery() override;

    const std::string& Description() const { return FDescription; }
    void SetDescription(const std::string& Value) { FDescription = Value; }
    std::string About() const { return DACAboutText(); }

    TDACQueryErrorEvent OnExecuteError;

private:
    std::string FDescription;
};

} // namespace varenta
