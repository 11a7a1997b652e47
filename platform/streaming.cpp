// The binary component stream: reader, writer and the 10-byte extended encoding.
#include "platform/streaming.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/classes.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace plat {

namespace {

// Written first by WriteSignature and compared by ReadSignature; ReadRootComponent checks it
// before touching the root.
constexpr char kSignature[4] = {'T', 'P', 'F', '0'};
// Nested persistent objects deeper than this are taken for a cycle between objects.
constexpr int kMaxObjectDepth = 32;

// Running out of bytes raises EReadError "Stream read error"; bytes that are present but do not
// fit the grammar raise "Invalid stream format"; both are EReadError.
[[noreturn]] void ReadError() {
    throw EReadError("Stream read error");
}
[[noreturn]] void FormatError() {
    throw EReadError("Invalid stream format");
}
[[noreturn]] void WriteError() {
    throw EWriteError("Stream write error");
}
[[noreturn]] void PropertyError(std::string_view Name) {
    throw EReadError("Property " + std::string(Name) + " does not exist");
}

// x87 extended layout: 64-bit mantissa with an explicit integer bit, then sign and a 15-bit exponent biased by
// 16383. Built from frexp, so it does not depend on the width of long double on the host.
void EncodeExtended(Extended x, unsigned char out[10]) {
    // Example: x = 1.0 gives frexp m = 0.5, e = 1, so mantissa = 2^63 and biased = 16383 (0x3FFF).
    // The bytes are seven zeros, 0x80, 0xFF, 0x3F. For -2.0, biased = 16384 and the top word is
    // 0xC000.
    std::uint64_t mantissa = 0;
    unsigned exponent = 0;
    bool negative = std::signbit(x);
    // NaN is written with the integer bit and the top fraction bit set; infinity has the integer
    // bit alone. DecodeExtended tells them apart by the fraction bits.
    if (std::isnan(x)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(x)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (x != 0) {
        int e = 0;
        Extended m = std::frexp(std::fabs(x), &e); // [0.5, 1)
        // Because m < 1, m * 2^64 stays below 2^64 and fits. Because m >= 0.5, the top (integer)
        // bit is always set for a normal value.
        mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
        int biased = e - 1 + 16383;
        // Example: biased = -2 gives shift = 3, so the integer bit lands at bit 60 and the stored
        // exponent is 0.
        if (biased <= 0) { // subnormal: the integer bit moves right
            int shift = 1 - biased;
            mantissa = shift >= 64 ? 0 : mantissa >> shift;
            biased = 0;
        } else if (biased >= 0x7FFF) { // cannot happen with an x87 long double; keep the value sane elsewhere
            biased = 0x7FFF;
            mantissa = 0x8000000000000000ull;
        }
        exponent = static_cast<unsigned>(biased);
    }
    // The mantissa is stored little-endian in bytes 0 to 7; bytes 8 and 9 hold the exponent word,
    // with the sign in its top bit.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(mantissa >> (8 * i));
    unsigned top = exponent | (negative ? 0x8000u : 0u);
    out[8] = static_cast<unsigned char>(top & 0xFF);
    out[9] = static_cast<unsigned char>(top >> 8);
}

Extended DecodeExtended(const unsigned char in[10]) {
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    unsigned top = static_cast<unsigned>(in[8]) | (static_cast<unsigned>(in[9]) << 8);
    bool negative = (top & 0x8000u) != 0;
    int exponent = static_cast<int>(top & 0x7FFFu);
    Extended x;
    if (exponent == 0x7FFF) {
        // Shifting out the integer bit leaves only the fraction. A zero fraction decodes as
        // infinity, anything else as a quiet NaN, so the payload is not kept.
        x = (mantissa << 1) == 0 ? std::numeric_limits<Extended>::infinity()
                                 : std::numeric_limits<Extended>::quiet_NaN();
    } else {
        // Subnormals use exponent 1 - 16383 without the integer bit; both cases: mantissa * 2^(e - 16383 - 63).
        int e = exponent == 0 ? 1 : exponent;
        // Example: mantissa 2^63 with exponent 16383 gives 2^63 * 2^(16383 - 16383 - 63) = 1.0.
        x = std::ldexp(static_cast<Extended>(mantissa), e - 16383 - 63);
    }
    // The sign is applied after the magnitude is built, so a stored negative zero comes back as
    // -0.
    return negative ? -x : x;
}

// Float properties hold doubles; an extended beyond their range becomes an infinity instead of undefined
// behaviour in the narrowing conversion.
double ToDouble(Extended x) {
    // NaN and infinities pass straight through the cast; only finite magnitudes above DBL_MAX are
    // clamped to a signed infinity.
    if (std::isfinite(x) && std::fabs(x) > static_cast<Extended>(DBL_MAX))
        return x < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return static_cast<double>(x);
}

// Sets travel as the bits of a varInteger.
constexpr Integer kMaxSetElements = 32;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TWriter

TWriter::TWriter(TStream& Stream) : TFiler(Stream) {}

// Every write goes through WriteBuffer, so a short write surfaces as that stream's own exception.
void TWriter::write(const void* Data, std::size_t Size) {
    stream_->WriteBuffer(Data, static_cast<Int64>(Size));
}

void TWriter::WriteSignature() {
    write(kSignature, sizeof kSignature);
}

// Every value starts with this one tag byte; readers dispatch on it through ReadValue and
// NextValue.
void TWriter::WriteValue(TValueType Value) {
    Byte b = static_cast<Byte>(Value);
    write(&b, 1);
}

void TWriter::WriteBoolean(bool Value) {
    WriteValue(Value ? TValueType::vaTrue : TValueType::vaFalse);
}

// Picks the narrowest signed width that holds the value and writes that many low bytes of its
// two's complement, little-endian. Example: 300 becomes vaInt16 0x2C 0x01, and -1 becomes vaInt8
// 0xFF. ReadInt64 sign-extends each width back.
void TWriter::WriteInteger(Int64 Value) {
    unsigned char buf[9];
    std::size_t n;
    auto u = static_cast<std::uint64_t>(Value);
    if (Value >= INT8_MIN && Value <= INT8_MAX) {
        buf[0] = static_cast<unsigned char>(TValueType::vaInt8);
        n = 1;
    } else if (Value >= INT16_MIN && Value <= INT16_MAX) {
        buf[0] = static_cast<unsigned char>(TValueType::vaInt16);
        n = 2;
    } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
        buf[0] = static_cast<unsigned char>(TValueType::vaInt32);
        n = 4;
    } else {
        buf[0] = static_cast<unsigned char>(TValueType::vaInt64);
        n = 8;
    }
    for (std::size_t i = 0; i < n; ++i) buf[1 + i] = static_cast<unsigned char>(u >> (8 * i));
    write(buf, 1 + n);
}

// One tag byte followed by the 10-byte extended form: 11 bytes for every float, whatever its
// value.
void TWriter::WriteFloat(Extended Value) {
    unsigned char buf[11];
    buf[0] = static_cast<unsigned char>(TValueType::vaExtended);
    EncodeExtended(Value, buf + 1);
    write(buf, sizeof buf);
}

// Up to 255 bytes is the short form with a one-byte length. Longer text uses vaLString with a
// 32-bit little-endian length. Text longer than INT32_MAX raises before any byte is written.
void TWriter::WriteString(std::string_view Value) {
    if (Value.size() <= 255) {
        WriteValue(TValueType::vaString);
        WriteStr(Value);
        return;
    }
    if (Value.size() > static_cast<std::size_t>(INT32_MAX)) WriteError();
    WriteValue(TValueType::vaLString);
    stream_->WriteInt32LE(static_cast<Integer>(Value.size()));
    write(Value.data(), Value.size());
}

// Identifiers only have the short form, so a name over 255 bytes raises EWriteError instead of
// being cut.
void TWriter::WriteIdent(std::string_view Ident) {
    if (Ident.size() > 255) WriteError();
    WriteValue(TValueType::vaIdent);
    WriteStr(Ident);
}

// The same 32-bit length prefix that ReadBinary and SkipValue rely on to know how far to read or
// skip.
void TWriter::WriteBinary(std::string_view Bytes) {
    if (Bytes.size() > static_cast<std::size_t>(INT32_MAX)) WriteError();
    WriteValue(TValueType::vaBinary);
    stream_->WriteInt32LE(static_cast<Integer>(Bytes.size()));
    write(Bytes.data(), Bytes.size());
}

// A list is vaList, its items, and a closing vaNull; SkipValue counts these to find the end.
void TWriter::WriteListBegin() {
    WriteValue(TValueType::vaList);
}

void TWriter::WriteListEnd() {
    WriteValue(TValueType::vaNull);
}

// A bare length byte and the bytes, with no tag. Used for names and set members, where the empty
// string ends a set.
void TWriter::WriteStr(std::string_view Value) {
    if (Value.size() > 255) WriteError();
    unsigned char len = static_cast<unsigned char>(Value.size());
    write(&len, 1);
    write(Value.data(), Value.size());
}

void TWriter::writePropName(std::string_view Name) {
    WriteStr(Name);
}

// root_ is what Component properties compare owners against, so it must be set before any property
// is written.
void TWriter::WriteRootComponent(TComponent* Root) {
    if (!Root) throw EInvalidCast();
    root_ = Root;
    bool wasWriting = Root->state_.Contains(csWriting);
    Root->state_.Include(csWriting);
    struct Restore {
        TWriter* writer;
        TComponent* root;
        bool wasWriting;
        // Clears csWriting only if this call set it, and always resets root_, including when a
        // write throws.
        ~Restore() {
            if (!wasWriting) root->state_.Exclude(csWriting);
            writer->root_ = nullptr;
        }
    } restore{this, Root, wasWriting};

    // Layout: signature, class name, component name, one name/value pair per stored property,
    // vaNull ending the properties, then vaNull for an empty child list. ReadRootComponent expects
    // exactly this.
    WriteSignature();
    WriteStr(Root->ClassName());
    WriteStr(Root->Name());
    WriteProperties(*Root);
    WriteListEnd();
    WriteListEnd(); // children are never written
}

void TWriter::WriteProperties(TPersistent& Instance, std::string_view Prefix) {
    // The prefix is copied into a mutable buffer that Object properties extend and cut back while
    // descending.
    std::string prefix(Prefix);
    writeProperties(Instance, prefix, 0);
}

void TWriter::writeProperties(TPersistent& Instance, std::string& Prefix, int Depth) {
    // Past 32 nested levels the walk raises EWriteError instead of recursing forever through
    // objects that refer to each other.
    if (Depth > kMaxObjectDepth) WriteError();
    for (const TPropInfo& info : Instance.PublishedProperties()) writeProperty(Instance, info, Prefix, Depth);
    // DefineProperties may itself write nested objects; each level names its entries under its own prefix.
    std::string saved = std::move(prefix_);
    prefix_ = Prefix;
    Instance.DefineProperties(*this);
    prefix_ = std::move(saved);
}

void TWriter::writeProperty(TPersistent& Instance, const TPropInfo& Info, std::string& Prefix, int Depth) {
    if (!Info.IsStored(Instance)) return;
    // Each entry's name is the full dotted path from the root, e.g. "Font.Size"; readProperty
    // walks it back.
    auto name = [&] { writePropName(Prefix + Info.Name); };
    // Only a declared Default suppresses a value; without one, even 0 is written.
    auto isDefault = [&](Int64 value) { return Info.Default && *Info.Default == value; };
    switch (Info.Kind) {
    case TPropKind::Integer:
    case TPropKind::Int64: {
        // A property with no getter is never written.
        if (!Info.Get) return;
        Int64 v = Info.Get(Instance).AsInt64();
        if (isDefault(v)) return;
        name();
        WriteInteger(v);
        return;
    }
    case TPropKind::Boolean: {
        if (!Info.Get) return;
        bool v = Info.Get(Instance).AsBoolean();
        // Booleans are compared with their Default as 1 or 0.
        if (isDefault(v ? 1 : 0)) return;
        name();
        WriteBoolean(v);
        return;
    }
    case TPropKind::Enum: {
        if (!Info.Get) return;
        Integer v = Info.Get(Instance).AsInteger();
        if (isDefault(v)) return;
        name();
        std::string_view ident = Info.Enum ? Info.Enum->Name(v) : std::string_view{};
        // An ordinal without a name still round-trips as a number.
        if (ident.empty())
            WriteInteger(v);
        else
            WriteIdent(ident);
        return;
    }
    case TPropKind::Set: {
        if (!Info.Get) return;
        // Example: bits 0b101 over names A, B, C writes vaSet, "A", "C", "". Bits at or above the
        // enum's Count, or above 32, are dropped.
        auto bits = static_cast<std::uint32_t>(Info.Get(Instance).AsInteger());
        if (Info.Default && static_cast<std::uint32_t>(*Info.Default) == bits) return;
        name();
        WriteValue(TValueType::vaSet);
        Integer count = Info.Enum ? std::min(Info.Enum->Count(), kMaxSetElements) : 0;
        for (Integer i = 0; i < count; ++i)
            if ((bits >> i) & 1u) WriteStr(Info.Enum->Name(i));
        // The empty name ends the set; the reader stops at it.
        WriteStr({});
        return;
    }
    case TPropKind::String: {
        if (!Info.Get) return;
        std::string v = Info.Get(Instance).AsString();
        // An empty string is never written, so on reading the property is simply not assigned and
        // keeps its current value.
        if (v.empty()) return;
        name();
        WriteString(v);
        return;
    }
    case TPropKind::Float: {
        if (!Info.Get) return;
        Extended v = Info.Get(Instance).AsExtended();
        // A float of 0 is never written, the same way; no Default is consulted.
        if (v == 0) return;
        name();
        WriteFloat(v);
        return;
    }
    // A nested object writes no entry of its own; its properties appear as "Name.Sub" entries, one
    // level deeper. The prefix is cut back afterwards so the next sibling starts from the parent's
    // prefix.
    case TPropKind::Object: {
        TPersistent* sub = Info.Object ? Info.Object(Instance) : nullptr;
        if (!sub) return;
        std::size_t keep = Prefix.size();
        Prefix += Info.Name;
        Prefix += '.';
        writeProperties(*sub, Prefix, Depth + 1);
        Prefix.resize(keep);
        return;
    }
    case TPropKind::Component: {
        auto* target = dynamic_cast<TComponent*>(Info.Object ? Info.Object(Instance) : nullptr);
        // Links leave the root only by name, so only what the root owns can be found again on reading.
        if (!target || !root_ || target->Owner() != root_ || target->Name().empty()) return;
        name();
        WriteIdent(target->Name());
        return;
    }
    }
}

// Called back from DefineProperties: writes the prefixed name, then lets WriteData write exactly
// one value.
void TWriter::DefineProperty(std::string_view Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData) {
    if (!HasData || !WriteData) return;
    writePropName(prefix_ + std::string(Name));
    WriteData(*this);
}

// The data is collected in memory first so its length is known for the vaBinary prefix. The name
// is written only after WriteData returns.
void TWriter::DefineBinaryProperty(std::string_view Name, const TStreamProc&, const TStreamProc& WriteData,
                                   bool HasData) {
    if (!HasData || !WriteData) return;
    TMemoryStream data;
    WriteData(data);
    writePropName(prefix_ + std::string(Name));
    WriteBinary(data.Bytes());
}

// ---------------------------------------------------------------------------------------------------------
// TReader

TReader::TReader(TStream& Stream) : TFiler(Stream) {}

// End of stream raises EReadError instead of returning a zero byte.
Byte TReader::readByte() {
    Byte b = 0;
    if (stream_->Read(&b, 1) != 1) ReadError();
    return b;
}

void TReader::skipBytes(Int64 Count) {
    // Seeking past the end is allowed on memory streams, so the length is checked first.
    if (Count > stream_->Remaining()) ReadError();
    stream_->Seek(Count, soCurrent);
}

// A negative length is a format error. A length longer than what remains raises before any buffer
// is allocated, so a damaged length cannot ask for gigabytes.
Integer TReader::readLength() {
    Integer n = stream_->ReadInt32LE();
    if (n < 0) FormatError();
    if (n > stream_->Remaining()) ReadError();
    return n;
}

// The bytes actually read are compared first, so a wrong prefix is a format error even in a short
// stream; a correct but short prefix is a read error. Example: "XY" gives FormatError, "TP" gives
// ReadError.
void TReader::ReadSignature() {
    char buf[sizeof kSignature] = {};
    Int64 n = stream_->Read(buf, sizeof buf);
    if (n < 0) n = 0;
    if (std::memcmp(buf, kSignature, static_cast<std::size_t>(n)) != 0) FormatError();
    if (n < static_cast<Int64>(sizeof buf)) ReadError();
}

TValueType TReader::ReadValue() {
    return static_cast<TValueType>(readByte());
}

// Peeks by reading one byte and seeking back, so it needs a seekable stream and raises at end of
// stream.
TValueType TReader::NextValue() {
    TValueType v = ReadValue();
    stream_->Seek(-1, soCurrent);
    return v;
}

bool TReader::EndOfList() {
    return NextValue() == TValueType::vaNull;
}

void TReader::CheckValue(TValueType Value) {
    if (ReadValue() != Value) FormatError();
}

bool TReader::ReadBoolean() {
    switch (ReadValue()) {
    case TValueType::vaTrue:
        return true;
    case TValueType::vaFalse:
        return false;
    default:
        FormatError();
    }
}

Int64 TReader::ReadInt64() {
    switch (ReadValue()) {
    case TValueType::vaInt8:
        // The byte is cast to ShortInt so that 0xFF comes back as -1, undoing WriteInteger's
        // truncation.
        return static_cast<ShortInt>(readByte());
    case TValueType::vaInt16:
        return stream_->ReadInt16LE();
    case TValueType::vaInt32:
        return stream_->ReadInt32LE();
    case TValueType::vaInt64:
        return stream_->ReadInt64LE();
    default:
        FormatError();
    }
}

Integer TReader::ReadInteger() {
    Int64 v = ReadInt64();
    // Anything read as Int64 outside 32 bits is a format error, not a silent truncation.
    if (v < INT32_MIN || v > INT32_MAX) FormatError();
    return static_cast<Integer>(v);
}

Extended TReader::ReadFloat() {
    // Accepts every integer width as well, so a float property written as an integer still reads.
    switch (NextValue()) {
    case TValueType::vaExtended: {
        ReadValue();
        unsigned char buf[10];
        stream_->ReadBuffer(buf, sizeof buf);
        return DecodeExtended(buf);
    }
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
        return static_cast<Extended>(ReadInt64());
    default:
        FormatError();
    }
}

std::string TReader::ReadString() {
    switch (ReadValue()) {
    case TValueType::vaString:
        return ReadStr();
    case TValueType::vaLString:
        return stream_->ReadBytes(readLength());
    default:
        FormatError();
    }
}

std::string TReader::ReadIdent() {
    // The tags of false, true, nil and Null read as their identifier spellings, so ReadIdent also
    // accepts those values.
    switch (ReadValue()) {
    case TValueType::vaIdent:
        return ReadStr();
    case TValueType::vaFalse:
        return "False";
    case TValueType::vaTrue:
        return "True";
    case TValueType::vaNil:
        return "nil";
    case TValueType::vaNull:
        return "Null";
    default:
        FormatError();
    }
}

std::string TReader::ReadBinary() {
    CheckValue(TValueType::vaBinary);
    return stream_->ReadBytes(readLength());
}

void TReader::ReadListBegin() {
    CheckValue(TValueType::vaList);
}

void TReader::ReadListEnd() {
    CheckValue(TValueType::vaNull);
}

// The length byte limits the string to 255 bytes. ReadBuffer raises when fewer bytes remain.
std::string TReader::ReadStr() {
    Byte len = readByte();
    std::string s(len, '\0');
    stream_->ReadBuffer(s.data(), len);
    return s;
}

void TReader::SkipValue() {
    // Iterative, so nested lists in a damaged stream cannot exhaust the call stack.
    Int64 depth = 0;
    // A vaNull at depth 0 is consumed as one whole value. Example: vaList, vaInt8 5, vaNull goes
    // to depth 1, skips 1 byte, returns to 0 and stops after the closing vaNull.
    do {
        switch (ReadValue()) {
        case TValueType::vaNull:
            if (depth > 0) --depth;
            break;
        case TValueType::vaList:
            ++depth;
            break;
        case TValueType::vaInt8:
            skipBytes(1);
            break;
        case TValueType::vaInt16:
            skipBytes(2);
            break;
        case TValueType::vaInt32:
            skipBytes(4);
            break;
        case TValueType::vaInt64:
            skipBytes(8);
            break;
        case TValueType::vaExtended:
            skipBytes(10);
            break;
        case TValueType::vaString:
        case TValueType::vaIdent:
            skipBytes(readByte());
            break;
        case TValueType::vaFalse:
        case TValueType::vaTrue:
        case TValueType::vaNil:
            break;
        case TValueType::vaBinary:
        case TValueType::vaLString:
            skipBytes(readLength());
            break;
        case TValueType::vaSet:
            // A set is skipped name by name until its zero-length terminator.
            for (Byte len = readByte(); len != 0; len = readByte()) skipBytes(len);
            break;
        default:
            // An unknown tag cannot be skipped, because its length is unknown, so it is a format
            // error.
            FormatError();
        }
    } while (depth > 0);
}

void TReader::ReadRootComponent(TComponent* Root) {
    if (!Root) throw EInvalidCast();
    // A stream that is not ours leaves the component untouched: no flags, no Loaded().
    ReadSignature();

    // Flags are set only after the signature has passed.
    root_ = Root;
    Root->state_.Include(csLoading);
    Root->state_.Include(csReading);
    // Loaded() runs once whatever happens below; a failure of Loaded() itself during a failed read goes to
    // HandleException so that the read error is the one the caller sees.
    struct Finish {
        TReader* reader;
        TComponent* root;
        bool done = false;
        // csReading and root_ are cleared first. After a failed read, Loaded still runs, but
        // through CallHandled so its own error does not replace the read error. After a success,
        // the Clear guard drops csLoading even if Loaded throws.
        void run(bool failed) {
            done = true;
            root->state_.Exclude(csReading);
            reader->root_ = nullptr;
            if (failed) {
                CallHandled([this] { root->Loaded(); });
                root->state_.Exclude(csLoading);
                return;
            }
            struct Clear {
                TComponent* root;
                ~Clear() { root->state_.Exclude(csLoading); }
            } clear{root};
            root->Loaded();
        }
        ~Finish() {
            if (!done) run(true);
        }
    } finish{this, Root};

    // Both names are consumed and ignored; the root keeps its class and name.
    ReadStr(); // class name: the root exists already
    ReadStr(); // component name: the root keeps the name its owner gave it
    while (!EndOfList()) readProperty(*Root);
    ReadListEnd();
    // Children are never written; a stream that holds some cannot be loaded into an existing root.
    if (ReadValue() != TValueType::vaNull) FormatError();
    // Marks the Finish guard done, so its destructor does not run Loaded a second time.
    finish.run(false);
}

void TReader::readProperty(TPersistent& Root) {
    // propName_ owns the name because path is a view into it for the rest of this call.
    propName_ = ReadStr();
    std::string_view path = propName_;
    TPersistent* instance = &Root;
    // Every part but the last names an Object property leading to the nested persistent object.
    for (std::size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.')) {
        const TPropInfo* info = instance->PublishedProperties().Find(path.substr(0, dot));
        TPersistent* sub = info && info->Kind == TPropKind::Object && info->Object ? info->Object(*instance) : nullptr;
        if (!sub) PropertyError(propName_);
        instance = sub;
        path.remove_prefix(dot + 1);
    }
    if (const TPropInfo* info = instance->PublishedProperties().Find(path)) {
        readPropValue(*instance, *info);
        return;
    }
    // A name that is not published is offered to DefineProperties. DefineProperty or
    // DefineBinaryProperty set found_ when they take it; if none does, the property is unknown.
    std::string wanted(path);
    wanted_ = wanted;
    found_ = false;
    instance->DefineProperties(*this);
    wanted_ = {};
    if (!found_) PropertyError(propName_);
}

void TReader::readPropValue(TPersistent& Instance, const TPropInfo& Info) {
    // Each value is read completely before it is assigned, so a damaged value changes nothing.
    auto assign = [&](const Variant& v) {
        if (Info.Set) Info.Set(Instance, v);
    };
    switch (Info.Kind) {
    case TPropKind::Integer:
        assign(Variant(ReadInteger()));
        return;
    case TPropKind::Int64:
        assign(Variant(ReadInt64()));
        return;
    case TPropKind::Boolean:
        assign(Variant(ReadBoolean()));
        return;
    case TPropKind::Enum: {
        Integer ordinal;
        switch (NextValue()) {
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32:
        case TValueType::vaInt64:
            ordinal = ReadInteger();
            break;
        default: {
            std::string ident = ReadIdent();
            ordinal = Info.Enum ? Info.Enum->Ordinal(ident) : -1;
        }
        }
        // Both a number and an identifier must land inside the enum's Count, otherwise the stream
        // is rejected before anything is assigned.
        if (!Info.Enum || ordinal < 0 || ordinal >= Info.Enum->Count()) FormatError();
        assign(Variant(ordinal));
        return;
    }
    case TPropKind::Set: {
        CheckValue(TValueType::vaSet);
        std::uint32_t bits = 0;
        for (std::string ident = ReadStr(); !ident.empty(); ident = ReadStr()) {
            Integer ordinal = Info.Enum ? Info.Enum->Ordinal(ident) : -1;
            // Ordinals are limited to 0..31 so the shift below stays within the 32-bit mask.
            if (ordinal < 0 || ordinal >= kMaxSetElements) FormatError();
            bits |= std::uint32_t{1} << ordinal;
        }
        assign(Variant(static_cast<Integer>(bits)));
        return;
    }
    case TPropKind::String:
        assign(Variant(ReadString()));
        return;
    case TPropKind::Float:
        assign(Variant(ToDouble(ReadFloat())));
        return;
    case TPropKind::Object:
        // A nested object is read through its dotted names; on its own it can only say nil.
        CheckValue(TValueType::vaNil);
        return;
    case TPropKind::Component: {
        // nil clears the link; any other form must be an identifier naming a component.
        if (NextValue() == TValueType::vaNil) {
            ReadValue();
            if (Info.SetObject) Info.SetObject(Instance, nullptr);
            return;
        }
        if (NextValue() != TValueType::vaIdent) FormatError();
        std::string name = ReadIdent();
        // A name the root does not own (any more) leaves the link as it is.
        TComponent* target = root_ ? root_->FindComponent(name) : nullptr;
        if (target && Info.SetObject) Info.SetObject(Instance, target);
        return;
    }
    }
    FormatError();
}

void TReader::DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
    // Only the first match by SameText takes the value, so a name defined twice reads once.
    if (found_ || !SameText(Name, wanted_)) return;
    found_ = true;
    // Without a reader procedure the value is skipped, so the next entry's name is still read from
    // the right place.
    if (ReadData)
        ReadData(*this);
    else
        SkipValue();
}

// The whole vaBinary value is consumed even without a reader procedure. The procedure gets its own
// memory stream positioned at 0 and cannot read past the property's bytes.
void TReader::DefineBinaryProperty(std::string_view Name, const TStreamProc& ReadData, const TStreamProc&, bool) {
    if (found_ || !SameText(Name, wanted_)) return;
    found_ = true;
    std::string bytes = ReadBinary();
    if (!ReadData) return;
    TMemoryStream data;
    data.WriteBuffer(bytes);
    data.SetPosition(0);
    ReadData(data);
}

// ---------------------------------------------------------------------------------------------------------

void WriteComponentToStream(TComponent* Root, TStream& Stream) {
    // A fresh writer per call, so root_ and prefix_ start clear.
    TWriter writer(Stream);
    writer.WriteRootComponent(Root);
}

// Raises on a missing or wrong signature before the root is marked as loading.
void ReadComponentFromStream(TComponent* Root, TStream& Stream) {
    TReader reader(Stream);
    reader.ReadRootComponent(Root);
}

} // namespace plat
