/*
 * Implements TpDACQuery's published properties and an ExecQuery that hands data-access errors to
 * OnExecuteError, plus the About text shared by the extended components.
 */
#include "dataaccess/datasets/ExtendedQuery.h"

#include "platform/convert.h"

using namespace plat;

namespace varenta {

std::string DACAboutText() {
    return Format("%d.%d.%d Release", DACLibraryVersion.Major, DACLibraryVersion.Minor, DACLibraryVersion.Release);
}

TpDACQuery::TpDACQuery(TComponent* AOwner) : TDACQuery(AOwner) {}

TpDACQuery::~TpDACQuery() {
    Destroying();
}

const TPropList& TpDACQuery::PublishedProperties() const {
    using Q = TpDACQuery;
    // Built once on the first call and shared by every instance.
    static const TPropList props = TPropList::Inherit(TDACQuery::PublishedProperties())
                                       .Str<Q>("Description", &Q::FDescription, &Q::FDescription)
                                       // Shown, never stored; a value read from a stream is ignored.
                                       .Str<Q>("About", &Q::About, [](Q&, const std::string&) {})
                                       .StoredWhen<Q>([](const Q&) { return false; });
    return props;
}

void TpDACQuery::ExecQuery() {
    for (;;) {
        try {
            TDACQuery::ExecQuery();
            return;
        } catch (const EDACError& e) {
            // With no handler the error is rethrown unchanged.
            if (!OnExecuteError) throw;
            // Action starts at daFail, so a handler that sets nothing rethrows the error.
            TDataAction action = daFail;
            OnExecuteError(this, e, action);
            if (action == daAbort) Abort();
            // The loop ends only when execution succeeds or the handler answers something other
            // than daRetry.
            if (action != daRetry) throw;
        }
    }
}

} // namespace varenta
