// Fuzz target for the schema cache files: any bytes are loaded as the error-message file. A load either takes
// the file or leaves an empty (bad body) or unchanged (bad head) cache; what loads saves and loads back to the
// same bytes. No exception may come out; a crash, a hang, a leak or an allocation past the input is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataaccess/datasets/ErrorMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    using namespace varenta;
    TpErrorMessagesCollect c;
    c.Add("KEPT", "KEPT", 1, "kept");
    c.LoadFromBytes(std::string(reinterpret_cast<const char*>(Data), Size));
    if (c.Find("KEPT", "KEPT") && c.Find("KEPT", "KEPT")->Text == "kept") return 0; // head refused or such a file
    const std::string saved = c.SaveToBytes();
    TpErrorMessagesCollect again;
    again.LoadFromBytes(saved);
    if (again.SaveToBytes() != saved) std::abort();
    return 0;
}
