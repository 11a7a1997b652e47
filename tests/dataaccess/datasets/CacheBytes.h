// Bytes of the schema cache files built by hand: an int32 and a length-prefixed string, as the files hold them.
#pragma once

#include <cstdint>
#include <cstdlib>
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

// The fuzz target's seeds are files the tests save: with VARENTA_WRITE_SEEDS naming a folder, Bytes are written
// there as Name (fuzz/corpus/fuzz_schema_cache/ is refreshed that way).
inline void SaveSeed(const std::string& Name, const std::string& Bytes) {
    if (const char* dir = std::getenv("VARENTA_WRITE_SEEDS"))
        varenta::WriteCacheFile(std::string(dir) + "/" + Name, Bytes);
}

} // namespace vtest
