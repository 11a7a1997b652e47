// Fuzz target for the type-library description reader: any bytes end in a library or in one "FILE:LINE: message"
// error whose line lies within the text, never in a crash, hang or leak. A library's dump is itself a description
// that reads back to the same dump.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "automation/tlbgen/Ktidl.h"
#include "automation/tlbgen/Tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string file = "fuzz.ktidl";
    std::string dump;
    try {
        const kt::idl::TLibrary library = kt::idl::ReadKtidl(text, file);
        const kt::idl::TTables tables(library);
        dump = kt::idl::DumpTypeLib(tables.Desc());
    } catch (const kt::idl::EKtidlError& e) {
        const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (e.FileName != file || e.Line < 1 || e.Line > lines || e.Message.empty()) std::abort();
        return 0;
    }
    try {
        const kt::idl::TLibrary again = kt::idl::ReadKtidl(dump, "fuzz.dump");
        const kt::idl::TTables tables(again);
        if (kt::idl::DumpTypeLib(tables.Desc()) != dump) std::abort();
    } catch (const kt::idl::EKtidlError&) {
        std::abort();
    }
    return 0;
}
