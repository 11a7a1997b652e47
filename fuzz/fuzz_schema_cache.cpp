// Fuzz target for the schema cache files: the same bytes are loaded as each of the three files (field metadata,
// dataset definitions, error messages). A load either takes the file or leaves an empty cache (the error cache:
// unchanged when the head is refused); what loads saves and loads back to the same bytes. No exception may come
// out; a crash, a hang, a leak or an allocation past the input is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataaccess/datasets/DataSetInfo.h"
#include "dataaccess/datasets/ErrorMessages.h"
#include "dataaccess/datasets/TableInfo.h"

namespace {

template <class Cache> void RoundTrips(const Cache& Loaded, Cache& Again) {
    const std::string saved = Loaded.SaveToBytes();
    Again.LoadFromBytes(saved);
    if (Again.SaveToBytes() != saved) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    using namespace varenta;
    const std::string bytes(reinterpret_cast<const char*>(Data), Size);

    TpDACTableInfoCollect tables, tablesAgain;
    tables.LoadFromBytes(bytes);
    if (tables.Count() > 0) RoundTrips(tables, tablesAgain);

    TpDataSetInfoCollect dataSets, dataSetsAgain;
    dataSets.LoadFromBytes(bytes);
    if (dataSets.Count() > 0) RoundTrips(dataSets, dataSetsAgain);

    TpErrorMessagesCollect messages;
    messages.Add("KEPT", "KEPT", 1, "kept");
    messages.LoadFromBytes(bytes);
    const TpErrorMessage* kept = messages.Find("KEPT", "KEPT");
    TpErrorMessagesCollect messagesAgain;
    if (!(kept && kept->Text == "kept")) RoundTrips(messages, messagesAgain); // else the head was refused
    return 0;
}
