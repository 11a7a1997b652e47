// Blob swap files: their names below the swap folder, their format, the four swap events, and the process-wide
// lock that every swap-file read, write and deletion holds (the core's swap unit).
#pragma once

#include <ibase.h>

#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/core/connection/DBParams.h"
#include "platform/base.h"
#include "platform/system.h"
#include "platform/variant.h"

namespace varenta {

inline constexpr std::string_view BlobSwapSignature = "DAC$BLOB_BODY";
inline constexpr plat::Integer BlobSwapVersion = 1;

struct TBlobSwapHeader {
    ISC_QUAD BlobID{};
    plat::Integer Length = 0;
    plat::Integer KeyCount = 0;
    std::string TableName;
    std::string FieldName;
    std::string KeyText;
};

enum class TBlobSwapRead : std::uint8_t { bsrMissing, bsrInvalid, bsrRead };
using enum TBlobSwapRead;

// The key values as texts joined by "_".
std::string BlobSwapKeyText(const std::vector<plat::Variant>& KeyValues);
// One path component that stays one: "%", "/", "\", control bytes and 127 as "%XX", a leading "." as "%2E",
// an empty text as "%".
std::string BlobSwapPathComponent(std::string_view Text);
// SwapDirectory (ending with "/") + table/field/keytext.blb, each part made a safe component.
std::string BlobSwapFileName(const std::string& SwapDirectory, const std::string& TableName,
                             const std::string& FieldName, const std::vector<plat::Variant>& KeyValues);

// Under the swap lock. A file that is not whole (short, a length beyond its end, bytes left over) or has another
// signature or version is invalid. Without Body only the header is read; with it, the body goes into a new
// malloc block (at least one byte) that the caller frees, set only when the whole file was read.
TBlobSwapRead ReadBlobSwapFile(const std::string& FileName, TBlobSwapHeader& Header, void** Body = nullptr);
// Under the swap lock: written to a temporary file of the same folder and renamed over FileName, so that no half
// file is ever seen under the name; false (and no file left) when that fails.
bool WriteBlobSwapFile(const std::string& FileName, const TBlobSwapHeader& Header, const void* Body,
                       plat::Integer Size);
bool DeleteBlobSwapFile(const std::string& FileName);

// The process-wide swap lock; nullptr once the core is unloaded (no swapping then).
plat::TCriticalSection* BlobSwapLock();

} // namespace varenta
