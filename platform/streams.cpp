// Byte streams: the TStream helpers, memory and file streams.
#include "platform/streams.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Each helper throws and never returns, so a caller can use it as a bare statement after a check;
// the three messages are the texts every stream error in this file carries.
[[noreturn]] void ReadError() {
    throw EReadError("Stream read error");
}
[[noreturn]] void WriteError() {
    throw EWriteError("Stream write error");
}
[[noreturn]] void SeekError() {
    throw EStreamError("Stream seek error");
}

// Turns an errno value into the portable text of std::generic_category, which is appended to file
// error messages.
std::string SystemReason(int code) {
    return std::generic_category().message(code);
}

// Builds the value from the highest byte down in the unsigned type, so shifts never touch a sign
// bit. For example, SmallInt bytes {0x34, 0x12} give 0x1234, and {0xFF, 0xFF} cast back to -1.
template <class T> T FromLE(const unsigned char* p) {
    std::make_unsigned_t<T> v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<decltype(v)>((v << 8) | p[i]);
    return static_cast<T>(v);
}

// Emits the lowest byte first. For example, 0x1234 as SmallInt becomes 0x34, 0x12, the exact
// inverse of FromLE.
template <class T> void ToLE(T value, unsigned char* p) {
    auto v = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        p[i] = static_cast<unsigned char>(v & 0xFF);
        v = static_cast<decltype(v)>(v >> 8);
    }
}

// ReadBuffer throws on a short read, so a partly filled buffer is never decoded.
template <class T> T ReadLE(TStream& s) {
    unsigned char buf[sizeof(T)];
    s.ReadBuffer(buf, sizeof(T));
    return FromLE<T>(buf);
}

template <class T> void WriteLE(TStream& s, T value) {
    unsigned char buf[sizeof(T)];
    ToLE(value, buf);
    s.WriteBuffer(buf, sizeof(T));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TStream

Int64 TStream::Size() {
    // Saves the position, seeks to the end to learn the size, then restores the position, so the
    // caller sees no movement. This needs a stream that supports soEnd.
    Int64 pos = Seek(0, soCurrent);
    Int64 size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

// The base stream refuses resizing. Memory and file streams override this.
void TStream::SetSize(Int64) {
    throw EStreamError("Stream size cannot be changed");
}

Int64 TStream::Remaining() {
    // Clamped at zero because a position seeked past the end would otherwise give a negative rest.
    Int64 rest = Size() - Position();
    return rest > 0 ? rest : 0;
}

// All or nothing: a Read that returns fewer bytes than asked becomes EReadError. A zero count
// never calls Read.
void TStream::ReadBuffer(void* Buffer, Int64 Count) {
    if (Count < 0) ReadError();
    if (Count > 0 && Read(Buffer, Count) != Count) ReadError();
}

void TStream::WriteBuffer(const void* Buffer, Int64 Count) {
    if (Count < 0) WriteError();
    if (Count > 0 && Write(Buffer, Count) != Count) WriteError();
}

std::string TStream::ReadBytes(Int64 Count) {
    // Checked first so that a corrupt length cannot make us allocate gigabytes.
    if (Count < 0 || Count > Remaining()) ReadError();
    std::string s(static_cast<std::size_t>(Count), '\0');
    ReadBuffer(s.data(), Count);
    return s;
}

// A Count of 0 means the whole Source from its start. Copying goes through a buffer of at most 64
// KiB. For example, 100000 bytes take two passes of 65536 and 34464. An empty Source gives a
// zero-size buffer, no passes, and a return of 0.
Int64 TStream::CopyFrom(TStream& Source, Int64 Count) {
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    std::vector<unsigned char> buf(static_cast<std::size_t>(std::min<Int64>(Count, 1 << 16)));
    Int64 left = Count;
    while (left > 0) {
        Int64 n = std::min<Int64>(left, static_cast<Int64>(buf.size()));
        Source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return Count;
}

Byte TStream::ReadByte() {
    return ReadLE<Byte>(*this);
}
SmallInt TStream::ReadInt16LE() {
    return ReadLE<SmallInt>(*this);
}
Word TStream::ReadUInt16LE() {
    return ReadLE<Word>(*this);
}
Integer TStream::ReadInt32LE() {
    return ReadLE<Integer>(*this);
}
Cardinal TStream::ReadUInt32LE() {
    return ReadLE<Cardinal>(*this);
}
Int64 TStream::ReadInt64LE() {
    return ReadLE<Int64>(*this);
}
// Reinterprets the eight little-endian bytes as the IEEE double bit pattern without any numeric
// conversion.
double TStream::ReadDoubleLE() {
    return std::bit_cast<double>(ReadLE<UInt64>(*this));
}

// A length byte and then that many bytes. ReadBytes rejects a length larger than what is left.
std::string TStream::ReadShortString() {
    return ReadBytes(ReadByte());
}

void TStream::WriteByte(Byte Value) {
    WriteLE(*this, Value);
}
void TStream::WriteInt16LE(SmallInt Value) {
    WriteLE(*this, Value);
}
void TStream::WriteUInt16LE(Word Value) {
    WriteLE(*this, Value);
}
void TStream::WriteInt32LE(Integer Value) {
    WriteLE(*this, Value);
}
void TStream::WriteUInt32LE(Cardinal Value) {
    WriteLE(*this, Value);
}
void TStream::WriteInt64LE(Int64 Value) {
    WriteLE(*this, Value);
}
void TStream::WriteDoubleLE(double Value) {
    WriteLE(*this, std::bit_cast<UInt64>(Value));
}

// The length must fit in one byte, and an over-long value fails before anything is written. Length
// and text go out in a single WriteBuffer.
void TStream::WriteShortString(std::string_view Value) {
    if (Value.size() > 255) WriteError();
    std::string buf;
    buf.reserve(Value.size() + 1);
    buf.push_back(static_cast<char>(Value.size()));
    buf.append(Value);
    WriteBuffer(buf);
}

// ---------------------------------------------------------------------------------------------------------
// TMemoryStream

Int64 TMemoryStream::Read(void* Buffer, Int64 Count) {
    // At or past the end this returns 0 instead of failing. ReadBuffer turns the shortfall into an
    // error.
    Int64 size = Size();
    if (Count <= 0 || position_ >= size) return 0;
    Int64 n = std::min(Count, size - position_);
    std::memcpy(Buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

Int64 TMemoryStream::Write(const void* Buffer, Int64 Count) {
    if (Count <= 0) return 0;
    Int64 end = position_ + Count;
    // resize grows the storage geometrically and zero-fills a gap left by a seek past the end.
    if (end > Size()) data_.resize(static_cast<std::size_t>(end));
    std::memcpy(data_.data() + position_, Buffer, static_cast<std::size_t>(Count));
    position_ = end;
    return Count;
}

Int64 TMemoryStream::Seek(Int64 Offset, TSeekOrigin Origin) {
    // The position may go past the end (a later Write zero-fills the gap), but not below zero.
    // Overflow of base plus Offset is also rejected.
    Int64 base = Origin == soBeginning ? 0 : Origin == soCurrent ? position_ : Size();
    Int64 target = 0;
    if (__builtin_add_overflow(base, Offset, &target) || target < 0) SeekError();
    position_ = target;
    return position_;
}

// Shrinking below the position pulls the position back to the new end.
void TMemoryStream::SetSize(Int64 NewSize) {
    if (NewSize < 0) throw EStreamError("Stream size cannot be changed");
    data_.resize(static_cast<std::size_t>(NewSize));
    if (position_ > NewSize) position_ = NewSize;
}

// Unlike SetSize(0), this also releases the capacity.
void TMemoryStream::Clear() {
    data_.clear();
    data_.shrink_to_fit();
    position_ = 0;
}

// Reads into a separate vector and swaps it in, so the current contents survive if the source read
// throws.
void TMemoryStream::LoadFromStream(TStream& Source) {
    Source.SetPosition(0);
    Int64 size = Source.Size();
    std::vector<Byte> bytes(static_cast<std::size_t>(size));
    Source.ReadBuffer(bytes.data(), size);
    data_.swap(bytes);
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    // Opens read-only while denying writers, then copies the whole file.
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& Dest) const {
    Dest.WriteBuffer(data_.data(), static_cast<Int64>(data_.size()));
}

// fmCreate truncates or creates the file before the bytes are written.
void TMemoryStream::SaveToFile(const std::string& FileName) const {
    TFileStream file(FileName, fmCreate);
    SaveToStream(file);
}

// ---------------------------------------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::string& FileName, Word Mode) : fileName_(FileName) {
    // fmCreate is compared as a whole value first. Otherwise only the low two bits pick the access
    // mode, so sharing flags are ignored and any unknown value opens read-only.
    int flags = O_CLOEXEC;
    if (Mode == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (Mode & 0x0003) {
        case fmOpenWrite:
            flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
        }
    }
    // open is retried when a signal interrupts it.
    do {
        fd_ = ::open(FileName.c_str(), flags, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        std::string reason = SystemReason(errno);
        if (Mode == fmCreate) throw EFCreateError("Cannot create file \"" + FileName + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + reason);
    }
    // open() succeeds on a directory for reading; reading it would fail later with a less useful text.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        std::string reason = SystemReason(EISDIR);
        if (Mode == fmCreate) throw EFCreateError("Cannot create file \"" + FileName + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + reason);
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

// Reads in chunks of at most 1 GiB and retries on EINTR. End of file or any other error ends the
// loop, and the byte count returned lets ReadBuffer detect the shortfall.
Int64 TFileStream::Read(void* Buffer, Int64 Count) {
    Int64 done = 0;
    auto* p = static_cast<unsigned char*>(Buffer);
    while (done < Count) {
        ssize_t n = ::read(fd_, p + done, static_cast<std::size_t>(std::min<Int64>(Count - done, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// Mirrors Read: it retries on EINTR and stops on zero or an error, so WriteBuffer sees the short
// count.
Int64 TFileStream::Write(const void* Buffer, Int64 Count) {
    Int64 done = 0;
    const auto* p = static_cast<const unsigned char*>(Buffer);
    while (done < Count) {
        ssize_t n = ::write(fd_, p + done, static_cast<std::size_t>(std::min<Int64>(Count - done, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// Maps the three origins to lseek. A failed lseek raises a seek error instead of returning a
// negative position.
Int64 TFileStream::Seek(Int64 Offset, TSeekOrigin Origin) {
    int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(fd_, static_cast<off_t>(Offset), whence);
    if (pos < 0) SeekError();
    return static_cast<Int64>(pos);
}

// fstat gives the size without moving the position. If fstat fails, this falls back to the seeking
// version.
Int64 TFileStream::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return TStream::Size();
    return static_cast<Int64>(st.st_size);
}

// A negative size is turned into EINVAL so it yields the same message path as a failed ftruncate.
// The file position is left where it was.
void TFileStream::SetSize(Int64 NewSize) {
    int rc = 0;
    do {
        rc = NewSize < 0 ? (errno = EINVAL, -1) : ::ftruncate(fd_, static_cast<off_t>(NewSize));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw EStreamError("Stream size cannot be changed. " + SystemReason(errno));
}

} // namespace plat
