// The data-access field classes: the platform's fields with what InterBase/Firebird columns need (booleans in
// SMALLINT columns, NUMERIC values as scaled 64-bit integers, seconds shown as a time of day, rounding to the
// column's scale, database keys in hexadecimal, array columns), and IDACFieldHost, what they ask of their dataset.
#pragma once

#include <string>
#include <vector>

#include "platform/db/fields.h"

namespace varenta {

// What a field asks of its dataset about the column under it. The data-access dataset implements it; a field
// whose dataset does not (or that has none) is a field without a column: no Unicode connection, type 0, scale
// 100, data size 0, no database key, no array.
class IDACFieldHost {
public:
    // The connection's character set is UNICODE_FSS.
    virtual bool IsUnicodeConnect() const = 0;
    // The select column's type code without the null bit (580 INT64, 500 SHORT, 32764 BOOLEAN ...); 0 without
    // a column.
    virtual plat::SmallInt ColumnSQLType(const plat::TField* Field) const = 0;
    // The column's scale (0 or below); 100 without a column.
    virtual plat::Integer ColumnScale(const plat::TField* Field) const = 0;
    // Bytes of the column's value in the record (2 for SMALLINT, 1 for BOOLEAN); 0 without a column.
    virtual plat::Integer ColumnDataSize(const plat::TField* Field) const = 0;
    // The column is RDB$DB_KEY.
    virtual bool IsDBKeyField(const plat::TField* Field) const = 0;
    // The whole array of a non-null array column as a variant array; Null for a null one.
    virtual plat::Variant GetArrayValues(plat::TField* Field) = 0;
    // Bytes of the whole array of the column's array object; 0 without one.
    virtual plat::Integer ArrayDataSize(const plat::TField* Field) const = 0;

protected:
    ~IDACFieldHost() = default;
};

// The field's dataset as a host; nullptr when it has none or it is no host.
IDACFieldHost* FieldHost(const plat::TField* Field);

inline constexpr plat::SmallInt SQLTypeInt64 = 580;

// Text columns. The value goes to the record with its byte length (ValueLength, read by the dataset's
// SetFieldData), so that exactly those bytes are stored; an empty text stores an empty value, and whether that
// becomes null under EmptyStrToNull is the dataset's decision. Text is bytes: on a UNICODE_FSS connection the
// UTF-8 is kept as it is, and a text cut to Size never splits a character. A database key shows each 4-byte word
// as 8 hexadecimal digits.
class TDACStringField : public plat::TStringField {
public:
    explicit TDACStringField(plat::TComponent* AOwner) : TStringField(AOwner) {}
    bool EmptyStrToNull() const { return emptyStrToNull_; }
    void SetEmptyStrToNull(bool Value) { emptyStrToNull_ = Value; }
    bool DefaultIsEmptyString() const { return defaultIsEmptyString_; }
    void SetDefaultIsEmptyString(bool Value) { defaultIsEmptyString_ = Value; }
    // Bytes of the value last written or read (the dataset sets it when it reads).
    plat::Integer ValueLength() const { return valueLength_; }
    void SetValueLength(plat::Integer Value) { valueLength_ = Value; }
    void SetAsString(const std::string& Value) override;

protected:
    std::string GetAsString() const override;

private:
    plat::Integer valueLength_ = 0;
    bool emptyStrToNull_ = false;
    bool defaultIsEmptyString_ = false;
};

class TDACWideStringField : public plat::TWideStringField {
public:
    explicit TDACWideStringField(plat::TComponent* AOwner) : TWideStringField(AOwner) {}
};

// With IsTimeField the value is a number of seconds shown and typed as hours and minutes ("01:02" for 3725).
class TDACIntegerField : public plat::TIntegerField {
public:
    explicit TDACIntegerField(plat::TComponent* AOwner) : TIntegerField(AOwner) {}
    bool IsTimeField() const { return isTimeField_; }
    void SetIsTimeField(bool Value) { isTimeField_ = Value; }
    void SetAsBoolean(bool Value) override { SetAsInteger(Value ? 1 : 0); }
    // "h[:m[:s[:x]]]" with the time separator: h * 3600 + m * 60 + s + 10 * x; an empty part counts 0.
    void SetText(const std::string& Value) override;
    // Digits and signs; with IsTimeField also the time separator.
    bool IsValidChar(char C) const override;

protected:
    bool GetAsBoolean() const override { return GetAsInteger() > 0; }
    void GetText(std::string& Text, bool DisplayText) const override;

private:
    bool isTimeField_ = false;
};

class TDACSmallIntField : public plat::TSmallintField {
public:
    explicit TDACSmallIntField(plat::TComponent* AOwner) : TSmallintField(AOwner) {}
    void SetAsBoolean(bool Value) override { SetAsInteger(Value ? 1 : 0); }

protected:
    bool GetAsBoolean() const override { return GetAsInteger() > 0; }
};

// With RoundByScale a value is rounded to the column's decimals (halves to even) before it is stored; a field
// without a column, or not a data field, rounds at 15 decimals. Texts come trimmed.
class TDACFloatField : public plat::TFloatField {
public:
    explicit TDACFloatField(plat::TComponent* AOwner) : TFloatField(AOwner) {}
    bool RoundByScale() const { return roundByScale_; }
    void SetRoundByScale(bool Value) { roundByScale_ = Value; }
    void SetAsFloat(double Value) override;

protected:
    void GetText(std::string& Text, bool DisplayText) const override;

private:
    bool roundByScale_ = true;
};

// Size is the scale. Over an INT64 column the record holds 8 bytes, the value times 10^Size as a signed 64-bit
// integer, and every access is exact; a value whose scaled form leaves the 64-bit range is client error 33 and
// stores nothing. Over any other column (or none) the 8 bytes are the double the dataset reads for DOUBLE, FLOAT
// and scaled SHORT and LONG columns. Calculated and lookup fields keep the platform's BCD storage.
class TDACBCDField : public plat::TBCDField {
public:
    explicit TDACBCDField(plat::TComponent* AOwner) : TBCDField(AOwner) {}
    bool RoundByScale() const { return roundByScale_; }
    void SetRoundByScale(bool Value) { roundByScale_ = Value; }
    // An Int64 variant is the scaled integer itself.
    void SetValue(const plat::Variant& Value) override;
    void SetAsString(const std::string& Value) override;
    void SetAsCurrency(plat::Currency Value) override;
    void SetAsFloat(double Value) override;
    void SetAsInteger(plat::Integer Value) override { SetAsLargeInt(Value); }
    void SetAsLargeInt(plat::Int64 Value) override;
    void SetAsBCD(const plat::TBcd& Value) override;
    // The scaled integer of an INT64 column; false when null.
    bool GetScaled(plat::Int64& Value) const;
    void SetScaled(plat::Int64 Value);

protected:
    plat::Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    plat::Currency GetAsCurrency() const override;
    double GetAsFloat() const override;
    plat::Integer GetAsInteger() const override;
    plat::Int64 GetAsLargeInt() const override;
    plat::TBcd GetAsBCD() const override;
    void GetText(std::string& Text, bool DisplayText) const override;
    plat::Integer GetDataSize() const override;

private:
    enum class TStorage { Scaled, Double, Bcd };
    TStorage storage() const;
    // The value scaled by 10^Size, also for the double storage; false when null.
    bool readScaled(plat::Int64& Value) const;
    void storeDouble(double Value);
    bool roundByScale_ = true;
};

// A Boolean kept in a SMALLINT (or any integer) column, or in Firebird 3's 1-byte BOOLEAN: the width is the
// column's. Non-zero is True; True stores 1.
class TDACBooleanField : public plat::TBooleanField {
public:
    explicit TDACBooleanField(plat::TComponent* AOwner) : TBooleanField(AOwner) {}
    const std::string& StringTrue() const { return stringTrue_; }
    void SetStringTrue(const std::string& Value) { stringTrue_ = Value; }
    const std::string& StringFalse() const { return stringFalse_; }
    void SetStringFalse(const std::string& Value) { stringFalse_ = Value; }
    void SetAsBoolean(bool Value) override;
    // "1" or StringTrue (any case) is True, "0" or StringFalse False; other texts go to the platform's parser.
    void SetAsString(const std::string& Value) override;

protected:
    plat::Variant GetAsVariant() const override;
    bool GetAsBoolean() const override;
    std::string GetAsString() const override;
    void GetText(std::string& Text, bool DisplayText) const override { Text = GetAsString(), (void)DisplayText; }
    plat::Integer GetDataSize() const override;

private:
    bool read(bool& Value) const;
    std::string stringTrue_ = "True";
    std::string stringFalse_ = "False";
};

class TDACDateField : public plat::TDateField {
public:
    explicit TDACDateField(plat::TComponent* AOwner) : TDateField(AOwner) {}
};

class TDACTimeField : public plat::TTimeField {
public:
    explicit TDACTimeField(plat::TComponent* AOwner) : TTimeField(AOwner) {}
};

class TDACDateTimeField : public plat::TDateTimeField {
public:
    explicit TDACDateTimeField(plat::TComponent* AOwner) : TDateTimeField(AOwner) {}
};

class TDACBlobField : public plat::TBlobField {
public:
    explicit TDACBlobField(plat::TComponent* AOwner) : TBlobField(AOwner) {}
    // The column's sub-type, copied at open.
    plat::SmallInt BlobSubType() const { return blobSubType_; }
    void SetBlobSubType(plat::SmallInt Value) { blobSubType_ = Value; }

protected:
    plat::Variant GetAsVariant() const override;

private:
    plat::SmallInt blobSubType_ = 0;
};

class TDACMemoField : public plat::TMemoField {
public:
    explicit TDACMemoField(plat::TComponent* AOwner) : TMemoField(AOwner) {}
    // The text's character set when the dataset supports Unicode blobs; "" otherwise.
    const std::string& CharSet() const { return charSet_; }
    void SetCharSet(const std::string& Value) { charSet_ = Value; }

protected:
    plat::Variant GetAsVariant() const override;

private:
    std::string charSet_;
};

// An array column: the record holds the array's 8-byte identifier. The values come from the dataset
// (IDACFieldHost::GetArrayValues). Snapshot keeps the record data before an edit, Restore puts it back after a
// failed post.
class TDACArrayField : public plat::TBytesField {
public:
    explicit TDACArrayField(plat::TComponent* AOwner);
    plat::Variant GetArrayValues() const;
    void Snapshot();
    void Restore();
    // The owned buffer: at least the record data, sized to the column's array. Restore without a snapshot, or of
    // a null one, clears the field.
    const std::vector<plat::Byte>& Buffer() const { return buffer_; }

protected:
    void GetText(std::string& Text, bool DisplayText) const override;

private:
    std::vector<plat::Byte> buffer_;
    bool snapshotNull_ = true;
};

} // namespace varenta
