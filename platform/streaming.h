// The binary component stream: TFiler, TReader, TWriter and whole-component save and load.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base.h"

namespace plat {

class TComponent;
class TPersistent;
struct TPropInfo;
class TStream;
class TReader;
class TWriter;

// Value tags of the stream; the numbers are the format.
enum class TValueType : Byte {
    vaNull = 0, // end of a list, or no value
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5, // 10-byte x87 extended
    vaString = 6,   // length byte + bytes
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10, // int32 length + bytes
    vaSet = 11,    // identifiers ended by an empty one
    vaLString = 12,
    vaNil = 13,
    vaInt64 = 19,
};

using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;
using TStreamProc = std::function<void(TStream& Stream)>;

// Common part of reader and writer; a persistent object names its extra stream properties through it.
class TFiler : public TObject {
public:
    explicit TFiler(TStream& Stream) : stream_(&Stream) {}

    TStream& Stream() const { return *stream_; }
    // Inherited streams do not exist here: there is never an ancestor to compare against.
    TPersistent* Ancestor() const { return nullptr; }
    // The component being read or written; nullptr outside ReadRootComponent/WriteRootComponent.
    TComponent* Root() const { return root_; }

    // An extra property: the writer writes Name and calls WriteData when HasData; the reader calls ReadData
    // when the stream holds Name.
    virtual void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                                bool HasData) = 0;
    // Same for raw bytes (tag 10): the procedures see a memory stream holding just the property's bytes.
    virtual void DefineBinaryProperty(std::string_view Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                                      bool HasData) = 0;

protected:
    TStream* stream_ = nullptr;
    TComponent* root_ = nullptr;
};

class TWriter : public TFiler {
public:
    // Writes go straight to the stream, so DefineProperties procedures may also use Stream().
    explicit TWriter(TStream& Stream);

    // Signature, class name, name, the properties and an empty child list; csWriting is set meanwhile.
    void WriteRootComponent(TComponent* Root);
    // The stored properties of one persistent object with names under Prefix ("" or "Options."), then its
    // DefineProperties entries; no list end.
    void WriteProperties(TPersistent& Instance, std::string_view Prefix = {});

    void WriteSignature();
    void WriteValue(TValueType Value);
    void WriteBoolean(bool Value);
    void WriteInteger(Int64 Value); // smallest of int8, int16, int32, int64
    void WriteFloat(Extended Value);
    void WriteString(std::string_view Value); // up to 255 bytes short, else long
    void WriteIdent(std::string_view Ident);
    void WriteBinary(std::string_view Bytes);
    void WriteListBegin();
    void WriteListEnd();
    // A length byte and the bytes; longer than 255 bytes -> EWriteError.
    void WriteStr(std::string_view Value);

    void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(std::string_view Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                              bool HasData) override;

private:
    void write(const void* Data, std::size_t Size);
    void writePropName(std::string_view Name);
    void writeProperty(TPersistent& Instance, const TPropInfo& Info, std::string& Prefix, int Depth);
    void writeProperties(TPersistent& Instance, std::string& Prefix, int Depth);

    std::string prefix_; // dotted path of the object whose DefineProperties runs
};

class TReader : public TFiler {
public:
    // Reads go straight to the stream (no read-ahead): the stream stays right after the last byte used.
    explicit TReader(TStream& Stream);

    // Reads the properties into the existing Root (with csLoading and csReading set); Loaded() runs once
    // afterwards, also when reading fails after the signature. The stored class and component names are read
    // but not applied: the root exists and keeps its name. Errors are EReadError: "Invalid stream format",
    // "Stream read error" (truncated, or a length beyond the end), "Property %s does not exist".
    void ReadRootComponent(TComponent* Root);

    // A value of another tag than asked for raises "Invalid stream format"; running out of bytes "Stream read
    // error".
    void ReadSignature();
    TValueType ReadValue();
    TValueType NextValue(); // the next tag, not consumed
    bool EndOfList();       // the next tag is the list end
    void CheckValue(TValueType Value);
    bool ReadBoolean();
    Integer ReadInteger();
    Int64 ReadInt64();
    Extended ReadFloat();
    std::string ReadString();
    std::string ReadIdent();
    std::string ReadBinary();
    void ReadListBegin();
    void ReadListEnd();
    void SkipValue();
    std::string ReadStr(); // a length byte and the bytes

    // Name of the property being read (dotted), for messages.
    const std::string& PropName() const { return propName_; }

    void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(std::string_view Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                              bool HasData) override;

private:
    Byte readByte();
    void skipBytes(Int64 Count);
    Integer readLength();
    void readProperty(TPersistent& Root);
    void readPropValue(TPersistent& Instance, const TPropInfo& Info);

    std::string propName_;
    std::string_view wanted_; // the DefineProperties name being looked for
    bool found_ = false;
};

// The component stream of Root (no ancestor, children never written).
void WriteComponentToStream(TComponent* Root, TStream& Stream);
// Loads the published and defined properties of the existing Root from Stream.
void ReadComponentFromStream(TComponent* Root, TStream& Stream);

} // namespace plat
