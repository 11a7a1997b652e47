// Blob swap files: names, format, the process-wide lock.
#include "dataaccess/core/blob/BlobSwapFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dataaccess/core/blob/BlobCacheValidation.h"
#include "platform/convert.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

// Holds the one swap lock, or nullptr before the unit initialises and after it finalises;
// BlobSwapLock returns this pointer as it is.
std::atomic<TCriticalSection*> SwapLock{nullptr};

void InitializeSwapUnit() {
    // The lock exists before validations are allowed, since they take it.
    if (!SwapLock.load()) SwapLock.store(new TCriticalSection);
    AllowBlobCacheValidations();
}

void FinalizeSwapUnit() {
    // Validation threads hold the lock and the client library: they end before either goes.
    StopBlobCacheValidations();
    // The pointer is cleared in the same step that takes it, so BlobSwapLock returns nullptr from
    // then on and never a deleted lock.
    delete SwapLock.exchange(nullptr);
}

// Registers the unit's start and end routines at level 30 during static initialisation; the bool
// exists only so that the call runs.
const bool SwapUnitRegistered = (RegisterUnit(30, "dataaccess-blobswap", InitializeSwapUnit, FinalizeSwapUnit), true);

// Little-endian, lowest byte first: 0x01020304 becomes 04 03 02 01.
void PutInt32(std::string& Out, std::uint32_t Value) {
    for (int i = 0; i < 4; ++i) Out += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

// A 4-byte length followed by the raw bytes: "ab" becomes 02 00 00 00 'a' 'b'.
void PutText(std::string& Out, const std::string& Text) {
    PutInt32(Out, static_cast<std::uint32_t>(Text.size()));
    Out += Text;
}

// Reads exactly Count bytes; false on a short file or an error.
bool ReadExactly(int Fd, void* Buffer, std::size_t Count) {
    auto* p = static_cast<char*>(Buffer);
    while (Count > 0) {
        ssize_t n = ::read(Fd, p, Count);
        // A call cut short by a signal is retried. A zero read means the file ended before Count
        // bytes, which counts as failure.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        Count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int Fd, const char* Data, std::size_t Count) {
    while (Count > 0) {
        ssize_t n = ::write(Fd, Data, Count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Data += n;
        Count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads fields in file order while counting the bytes still left from the size fstat reported, so
// no field can claim more bytes than the file holds.
class TFileReader {
public:
    TFileReader(int Fd, Int64 Size) : fd_(Fd), left_(Size) {}
    bool Int32(Integer& Value) {
        unsigned char b[4];
        if (!Take(b, 4)) return false;
        // The inverse of PutInt32. A stored value with the high bit set comes back negative, which
        // the callers treat as invalid.
        Value = static_cast<Integer>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                     static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
        return true;
    }
    bool Text(std::string& Value) {
        Integer n = 0;
        // Checking the length against the bytes left stops a damaged length from forcing a huge
        // resize before the read would fail.
        if (!Int32(n) || n < 0 || n > left_) return false;
        Value.resize(static_cast<std::size_t>(n));
        return Take(Value.data(), static_cast<std::size_t>(n));
    }
    bool Take(void* Buffer, std::size_t Count) {
        // left_ drops only after a complete read.
        if (static_cast<Int64>(Count) > left_) return false;
        if (!ReadExactly(fd_, Buffer, Count)) return false;
        left_ -= static_cast<Int64>(Count);
        return true;
    }
    Int64 Left() const { return left_; }

private:
    int fd_;
    Int64 left_;
};

// Owns one descriptor and closes it on destruction unless Close already ran.
class TFd {
public:
    explicit TFd(int Fd) : fd_(Fd) {}
    ~TFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    // Closes now; false when the close reports a failed write.
    bool Close() {
        int fd = fd_;
        // Set to -1 before closing so the destructor cannot close the number a second time.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace

TCriticalSection* BlobSwapLock() {
    (void)SwapUnitRegistered;
    return SwapLock.load();
}

std::string BlobSwapKeyText(const std::vector<Variant>& KeyValues) {
    std::string text;
    for (std::size_t i = 0; i < KeyValues.size(); ++i) {
        if (i) text += '_';
        text += VarToStr(KeyValues[i]);
    }
    return text;
}

std::string BlobSwapPathComponent(std::string_view Text) {
    if (Text.empty()) return "%";
    std::string out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        auto c = static_cast<unsigned char>(Text[i]);
        // "%" is escaped too, so a bare "%" only ever means empty text. A leading "." is escaped
        // so no component is "." or "..". For example, ".a/b" becomes "%2Ea%2Fb".
        if (c < 32 || c == 127 || c == '%' || c == '/' || c == '\\' || (i == 0 && c == '.')) {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::string BlobSwapFileName(const std::string& SwapDirectory, const std::string& TableName,
                             const std::string& FieldName, const std::vector<Variant>& KeyValues) {
    // For example, table T, field F and keys 1 and 2 give SwapDirectory + "T", PathDelim, "F",
    // PathDelim, "1_2.blb".
    return SwapDirectory + BlobSwapPathComponent(TableName) + PathDelim + BlobSwapPathComponent(FieldName) + PathDelim +
           BlobSwapPathComponent(BlobSwapKeyText(KeyValues)) + ".blb";
}

TBlobSwapRead ReadBlobSwapFile(const std::string& FileName, TBlobSwapHeader& Header, void** Body) {
    TFd fd(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
    // A missing file or missing folder is bsrMissing; any other open failure is bsrInvalid.
    if (fd.Get() < 0) return errno == ENOENT || errno == ENOTDIR ? bsrMissing : bsrInvalid;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return bsrInvalid;
    TFileReader in(fd.Get(), st.st_size);
    char signature[BlobSwapSignature.size()];
    Integer version = 0;
    unsigned char id[8];
    if (!in.Take(signature, sizeof signature) || std::string_view(signature, sizeof signature) != BlobSwapSignature)
        return bsrInvalid;
    if (!in.Int32(version) || version != BlobSwapVersion || !in.Take(id, sizeof id)) return bsrInvalid;
    // The id is stored as two little-endian words, high part first, the order that
    // WriteBlobSwapFile uses.
    Header.BlobID.gds_quad_high =
        static_cast<ISC_LONG>(id[0] | id[1] << 8 | id[2] << 16 | static_cast<unsigned>(id[3]) << 24);
    Header.BlobID.gds_quad_low =
        static_cast<ISC_ULONG>(id[4] | id[5] << 8 | id[6] << 16 | static_cast<unsigned>(id[7]) << 24);
    if (!in.Int32(Header.Length) || Header.Length < 0 || !in.Int32(Header.KeyCount) || Header.KeyCount < 0)
        return bsrInvalid;
    if (!in.Text(Header.TableName) || !in.Text(Header.FieldName) || !in.Text(Header.KeyText)) return bsrInvalid;
    // The body is exactly what is left: a short or padded file is not one that this code wrote whole.
    if (in.Left() != Header.Length) return bsrInvalid;
    if (Body) {
        // Read straight into the block the stream keeps: a second copy of a large body costs more than the read.
        void* block = std::malloc(Header.Length > 0 ? static_cast<std::size_t>(Header.Length) : 1);
        if (!block) throw std::bad_alloc();
        // On a failed read the block is freed and *Body is left as it was.
        if (!in.Take(block, static_cast<std::size_t>(Header.Length))) {
            std::free(block);
            return bsrInvalid;
        }
        *Body = block;
    }
    return bsrRead;
}

bool WriteBlobSwapFile(const std::string& FileName, const TBlobSwapHeader& Header, const void* Body, Integer Size) {
    // Layout: signature, version, id high, id low, body length, key count, table, field, key text,
    // body.
    std::string head(BlobSwapSignature);
    PutInt32(head, BlobSwapVersion);
    PutInt32(head, static_cast<std::uint32_t>(Header.BlobID.gds_quad_high));
    PutInt32(head, Header.BlobID.gds_quad_low);
    PutInt32(head, static_cast<std::uint32_t>(Size));
    PutInt32(head, static_cast<std::uint32_t>(Header.KeyCount));
    PutText(head, Header.TableName);
    PutText(head, Header.FieldName);
    PutText(head, Header.KeyText);
    // The process id keeps two processes from sharing one temporary file, since the swap lock only
    // orders threads within one process.
    std::string temp = FileName + ".~" + std::to_string(::getpid());
    TFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0) return false;
    bool ok = WriteAll(fd.Get(), head.data(), head.size()) &&
              WriteAll(fd.Get(), static_cast<const char*>(Body), static_cast<std::size_t>(Size));
    // Close is checked because a write error can first show when the file is closed.
    ok = fd.Close() && ok;
    // rename replaces any existing file under the name. On any failure the temporary file is
    // removed.
    if (ok && ::rename(temp.c_str(), FileName.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

bool DeleteBlobSwapFile(const std::string& FileName) {
    // True only when a file was actually removed.
    return ::unlink(FileName.c_str()) == 0;
}

} // namespace varenta
