// Bytes of the schema cache files built by hand: an int32 and a length-prefixed string, as the files hold them.
#pragma once

#include <cstdint>
#include <string>

#include "dataaccess/datasets/CacheFile.h"

namespace vtest {

inline std::string Int32(std::int32_t v) {
    varenta::TCacheFileWriter w;
    w.WriteInt32(v);
    return w.Bytes();
}

inline std::string Str(const std::string& s) {
    return Int32(static_cast<std::int32_t>(s.size())) + s;
}

} // namespace vtest
