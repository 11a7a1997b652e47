// TField, the field classes and TFields, the dataset's list of fields.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/convert.h"
#include "platform/db/db_types.h"
#include "platform/streams.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace plat {

// Base of all field types: it holds a column's metadata and its link to a dataset, and its public
// As... accessors call protected virtual getters and setters that each subclass overrides for the
// conversions it supports.
class TField : public TComponent {
public:
    explicit TField(TComponent* AOwner);
    ~TField() override;

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& Value);
    const std::string& DisplayLabel() const { return displayLabel_; }
    void SetDisplayLabel(const std::string& Value) { displayLabel_ = Value; }
    // The label, else the name: what messages and controls show.
    const std::string& DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    // An explicit width when above 0, else a default that depends on the class.
    Integer DisplayWidth() const;
    void SetDisplayWidth(Integer Value) { displayWidth_ = Value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool Value) { visible_ = Value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value) { readOnly_ = Value; }
    bool Required() const { return required_; }
    void SetRequired(bool Value) { required_ = Value; }
    const std::string& DefaultExpression() const { return defaultExpression_; }
    void SetDefaultExpression(const std::string& Value) { defaultExpression_ = Value; }
    const std::string& Origin() const { return origin_; }
    void SetOrigin(const std::string& Value) { origin_ = Value; }
    TAutoRefreshFlag AutoGenerateValue() const { return autoGenerateValue_; }
    void SetAutoGenerateValue(TAutoRefreshFlag Value) { autoGenerateValue_ = Value; }
    TFieldKind FieldKind() const { return fieldKind_; }
    // Needs the dataset, when there is one, to be inactive.
    void SetFieldKind(TFieldKind Value);
    bool Calculated() const { return fieldKind_ == fkCalculated; }
    bool Lookup() const { return fieldKind_ == fkLookup; }
    // fieldNo_ has no setter; apart from TField's own members, only the friends TDataSet and
    // TFields can write it.
    Integer FieldNo() const { return fieldNo_; }
    TFieldType DataType() const { return dataType_; }
    Integer Size() const { return size_; }
    // Validates through the virtual CheckTypeSize, so the accepted range depends on the field
    // class.
    void SetSize(Integer Value);
    // Bytes of the native form in the record, from GetDataSize: 0 for the base, Size + 1 for
    // strings, 8 for floats.
    Integer DataSize() const { return GetDataSize(); }
    Integer Offset() const { return offset_; }
    Integer Index() const;
    TDataSet* DataSet() const { return dataSet_; }
    // Only the old dataset is checked for being inactive; the field joins the new one before it
    // leaves the old one.
    void SetDataSet(TDataSet* Value);

    // Lookup fields: the looked-up dataset and the key and result fields.
    TDataSet* LookupDataSet() const { return lookupDataSet_; }
    // Keeps a free-notification link, so the pointer is cleared when that dataset is removed.
    void SetLookupDataSet(TDataSet* Value);
    const std::string& LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(const std::string& Value) { lookupKeyFields_ = Value; }
    const std::string& LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(const std::string& Value) { lookupResultField_ = Value; }
    const std::string& KeyFields() const { return keyFields_; }
    void SetKeyFields(const std::string& Value) { keyFields_ = Value; }

    // GetData with no buffer reports only whether a value exists, so null is its negation.
    bool IsNull() const { return !GetData(nullptr); }
    // Writes null through SetData, so the open-dataset and field-kind checks apply to clearing
    // too.
    void Clear() { SetData(nullptr); }
    // TBlobField answers true; its values go through blob streams rather than GetData.
    virtual bool IsBlob() const { return false; }
    bool CanModify() const;
    // Fires OnValidate; while it runs the getters read the value being written.
    void Validate(const void* Buffer);
    // Checks one character of input; the base accepts any byte from 32 up.
    virtual bool IsValidChar(char C) const;
    // Does nothing in the base; TBlobField resets its modified flag.
    virtual void FreeBuffers() {}

    // These wrappers are not virtual; behaviour changes through the protected Get... overrides.
    Variant Value() const { return GetAsVariant(); }
    Variant AsVariant() const { return GetAsVariant(); }
    std::string AsString() const { return GetAsString(); }
    Integer AsInteger() const { return GetAsInteger(); }
    Int64 AsLargeInt() const { return GetAsLargeInt(); }
    double AsFloat() const { return GetAsFloat(); }
    Currency AsCurrency() const { return GetAsCurrency(); }
    bool AsBoolean() const { return GetAsBoolean(); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    TBcd AsBCD() const { return GetAsBCD(); }
    // Both call GetText; the flag chooses display rather than edit formatting.
    std::string Text() const;
    std::string DisplayText() const;

    // The base raises; the overrides shown clear the field on a null or empty variant.
    virtual void SetValue(const Variant& Value);
    void SetAsVariant(const Variant& Value) { SetValue(Value); }
    virtual void SetAsString(const std::string& Value);
    virtual void SetAsInteger(Integer Value);
    virtual void SetAsLargeInt(Int64 Value);
    virtual void SetAsFloat(double Value);
    virtual void SetAsCurrency(Currency Value);
    virtual void SetAsBoolean(bool Value);
    virtual void SetAsDateTime(TDateTime Value);
    virtual void SetAsBCD(const TBcd& Value);
    // Edit text goes through SetAsString, so parsing follows the field's type.
    virtual void SetText(const std::string& Value) { SetAsString(Value); }

    // Each asks the dataset for the value in one record state, or gives Null when detached.
    Variant OldValue() const;
    Variant NewValue() const;
    Variant CurValue() const;

    // The value in the record: the native form, or with NativeFormat false the field-side form of dates, times,
    // BCD and wide strings. nullptr asks "has a value?" when reading and writes null.
    bool GetData(void* Buffer, bool NativeFormat = true) const;
    // Raises when detached or closed, and for calculated or lookup fields outside dsCalcFields.
    void SetData(const void* Buffer, bool NativeFormat = true);

    // Called by Validate; if it raises, the exception leaves Validate after the pending value has
    // been forgotten.
    TFieldNotifyEvent OnValidate;
    TFieldNotifyEvent OnChange;

protected:
    // Each base getter raises an access error naming the wanted type, except GetAsCurrency and
    // GetAsBCD, which build on GetAsFloat.
    virtual Variant GetAsVariant() const;
    virtual std::string GetAsString() const;
    virtual Integer GetAsInteger() const;
    virtual Int64 GetAsLargeInt() const;
    virtual double GetAsFloat() const;
    virtual Currency GetAsCurrency() const;
    virtual bool GetAsBoolean() const;
    virtual TDateTime GetAsDateTime() const;
    virtual TBcd GetAsBCD() const;
    virtual void GetText(std::string& Text, bool DisplayText) const;
    // Raises when a size is invalid for the class; the base accepts only 0.
    virtual void CheckTypeSize(Integer Value) const;
    // 0 in the base; each class with record data returns its native width.
    virtual Integer GetDataSize() const { return 0; }

    // Set by each constructor; whether GetData and SetData convert depends on this value.
    void SetDataType(TFieldType Value) { dataType_ = Value; }
    [[noreturn]] void AccessError(TFieldType Wanted) const;
    // Raises with the dataset's name in front.
    [[noreturn]] void FieldError(const std::string& Message) const;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataSet;
    friend class TFields;

    std::string fieldName_;
    std::string displayLabel_;
    std::string defaultExpression_;
    std::string origin_;
    std::string lookupKeyFields_;
    std::string lookupResultField_;
    std::string keyFields_;
    // Non-owning link; the dataset keeps the field in its list.
    TDataSet* dataSet_ = nullptr;
    TDataSet* lookupDataSet_ = nullptr;
    // The pending native buffer during Validate; nullptr there means the pending value is null.
    const void* validating_ = nullptr;
    Integer displayWidth_ = 0;
    Integer fieldNo_ = 0;
    Integer size_ = 0;
    Integer offset_ = 0;
    TFieldType dataType_ = ftUnknown;
    TFieldKind fieldKind_ = fkData;
    TAutoRefreshFlag autoGenerateValue_ = arNone;
    bool visible_ = true;
    bool readOnly_ = false;
    bool required_ = false;
    // True only while OnValidate runs; it tells GetData to read validating_ instead of the record,
    // which is needed because validating_ may be nullptr then.
    bool validatingSet_ = false;
};

// The native form is a zero-terminated buffer of Size + 1 bytes, with a default Size of 20.
// Non-string values are written as their text and read back by converting that text through
// Variant.
class TStringField : public TField {
public:
    explicit TStringField(TComponent* AOwner);
    void SetValue(const Variant& Value) override;
    void SetAsString(const std::string& Value) override;
    void SetAsInteger(Integer Value) override { SetAsString(IntToStr(Value)); }
    void SetAsLargeInt(Int64 Value) override { SetAsString(IntToStr(Value)); }
    void SetAsFloat(double Value) override { SetAsString(FloatToStr(Value)); }
    // Booleans are stored as the words True and False.
    void SetAsBoolean(bool Value) override { SetAsString(Value ? "True" : "False"); }
    void SetAsDateTime(TDateTime Value) override { SetAsString(DateTimeToStr(Value)); }

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    Integer GetAsInteger() const override { return textVariant().AsInteger(); }
    Int64 GetAsLargeInt() const override { return textVariant().AsInt64(); }
    double GetAsFloat() const override { return textVariant().AsDouble(); }
    Currency GetAsCurrency() const override { return textVariant().AsCurrency(); }
    bool GetAsBoolean() const override { return textVariant().AsBoolean(); }
    TDateTime GetAsDateTime() const override { return textVariant().AsDateTime(); }
    void GetText(std::string& Text, bool DisplayText) const override;
    void CheckTypeSize(Integer Value) const override;
    // One extra byte for the terminator.
    Integer GetDataSize() const override { return Size() + 1; }

private:
    // The text as a string variant (Null when null), so that the other accesses convert as Variant does.
    Variant textVariant() const;
};

// Native form: Size + 1 bytes of UTF-8; field side: UTF-16.
class TWideStringField : public TStringField {
public:
    explicit TWideStringField(TComponent* AOwner);
    WideString AsWideString() const;
    void SetAsWideString(const WideString& Value);
    void SetValue(const Variant& Value) override;
    // UTF-8 input is decoded to UTF-16 and written through SetAsWideString, so it does not take
    // the byte truncation of TStringField::SetAsString.
    void SetAsString(const std::string& Value) override { SetAsWideString(UTF8Decode(Value)); }

protected:
    Variant GetAsVariant() const override;
    // The UTF-16 value encoded again as UTF-8.
    std::string GetAsString() const override { return UTF8Encode(AsWideString()); }
};

// A string field that holds a GUID as its 38-character text.
class TGuidField : public TStringField {
public:
    explicit TGuidField(TComponent* AOwner);
    TGUID AsGuid() const;
    // Stores GUIDToString's text through SetAsString.
    virtual void SetAsGuid(const TGUID& Value) { SetAsString(GUIDToString(Value)); }

protected:
    void CheckTypeSize(Integer Value) const override;
};

// Adds the display and edit formats shared by the integer, large-integer, float and BCD fields.
class TNumericField : public TField {
public:
    explicit TNumericField(TComponent* AOwner) : TField(AOwner) {}
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& Value) { displayFormat_ = Value; }
    const std::string& EditFormat() const { return editFormat_; }
    void SetEditFormat(const std::string& Value) { editFormat_ = Value; }

protected:
    // The format that applies to the text wanted, or "".
    const std::string& FormatFor(bool DisplayText) const {
        // For example, with display "#,##0" and an empty edit format both texts use "#,##0"; with
        // edit format "0", edit text uses "0".
        return DisplayText || editFormat_.empty() ? displayFormat_ : editFormat_;
    }

private:
    std::string displayFormat_;
    std::string editFormat_;
};

// Integer, and the base of the other 32-bit-or-narrower integer fields: their range and native width differ.
class TIntegerField : public TNumericField {
public:
    // Range INT32_MIN to INT32_MAX, stored in 4 bytes.
    explicit TIntegerField(TComponent* AOwner);
    void SetValue(const Variant& Value) override;
    void SetAsString(const std::string& Value) override;
    // Every integer write ends in SetAsLargeInt and its range check.
    void SetAsInteger(Integer Value) override { SetAsLargeInt(Value); }
    void SetAsLargeInt(Int64 Value) override;
    // The value is rounded first and then range-checked.
    void SetAsFloat(double Value) override { SetAsLargeInt(Round(Value)); }
    Integer MinValue() const { return minValue_; }
    Integer MaxValue() const { return maxValue_; }

protected:
    // Lets subclasses choose the type, and with it the native width, and the range.
    TIntegerField(TComponent* AOwner, TFieldType Type, Integer MinValue, Integer MaxValue);
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    Integer GetAsInteger() const override;
    // Null reads as 0 through each of these numeric getters.
    Int64 GetAsLargeInt() const override { return GetAsInteger(); }
    double GetAsFloat() const override { return GetAsInteger(); }
    // Currency's raw form is scaled by 10000 here: 5 becomes raw 50000, with no float step.
    Currency GetAsCurrency() const override { return Currency::FromRaw(Int64{GetAsInteger()} * 10000); }
    void GetText(std::string& Text, bool DisplayText) const override;
    Integer GetDataSize() const override;

private:
    bool readValue(Integer& Value) const;
    // Inclusive bounds checked by SetAsLargeInt.
    Integer minValue_;
    Integer maxValue_;
};

class TSmallintField : public TIntegerField {
public:
    // -32768 to 32767, in 2 bytes.
    explicit TSmallintField(TComponent* AOwner) : TIntegerField(AOwner, ftSmallint, -32768, 32767) {}
};

class TWordField : public TIntegerField {
public:
    // 0 to 65535 in 2 bytes; negative values raise instead of wrapping.
    explicit TWordField(TComponent* AOwner) : TIntegerField(AOwner, ftWord, 0, 65535) {}
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* AOwner);
};

// A 64-bit integer stored in 8 bytes, with no range check on writes.
class TLargeintField : public TNumericField {
public:
    explicit TLargeintField(TComponent* AOwner);
    void SetValue(const Variant& Value) override;
    void SetAsString(const std::string& Value) override;
    void SetAsInteger(Integer Value) override { SetAsLargeInt(Value); }
    void SetAsLargeInt(Int64 Value) override { SetData(&Value); }
    // Rounded, then stored as 64 bits.
    void SetAsFloat(double Value) override { SetAsLargeInt(Round(Value)); }

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    Integer GetAsInteger() const override;
    Int64 GetAsLargeInt() const override;
    double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
    void GetText(std::string& Text, bool DisplayText) const override;
    Integer GetDataSize() const override { return 8; }
};

// The native form is a 2-byte SmallInt in which non-zero means true; text is mapped through
// DisplayValues.
class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* AOwner);
    // "True;False": the texts for true and false.
    const std::string& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const std::string& Value) { displayValues_ = Value; }
    void SetValue(const Variant& Value) override;
    void SetAsString(const std::string& Value) override;
    void SetAsBoolean(bool Value) override;
    // Any non-zero integer stores true, which reads back as 1.
    void SetAsInteger(Integer Value) override { SetAsBoolean(Value != 0); }

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    bool GetAsBoolean() const override;
    Integer GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
    void GetText(std::string& Text, bool DisplayText) const override;
    Integer GetDataSize() const override { return 2; }

private:
    std::string part(bool Value) const;
    std::string displayValues_ = "True;False";
};

// The native form is an 8-byte double.
class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* AOwner);
    Integer Precision() const { return precision_; }
    void SetPrecision(Integer Value) { precision_ = Value; }
    void SetValue(const Variant& Value) override;
    void SetAsString(const std::string& Value) override;
    void SetAsFloat(double Value) override { SetData(&Value); }
    void SetAsInteger(Integer Value) override { SetAsFloat(Value); }
    void SetAsLargeInt(Int64 Value) override { SetAsFloat(static_cast<double>(Value)); }
    void SetAsCurrency(Currency Value) override { SetAsFloat(Value.ToDouble()); }

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    double GetAsFloat() const override;
    // Rounded rather than truncated.
    Integer GetAsInteger() const override { return static_cast<Integer>(Round(GetAsFloat())); }
    Int64 GetAsLargeInt() const override { return Round(GetAsFloat()); }
    Currency GetAsCurrency() const override { return Currency::FromDouble(GetAsFloat()); }
    void GetText(std::string& Text, bool DisplayText) const override;
    Integer GetDataSize() const override { return 8; }

private:
    Integer precision_ = 15;
};

// Same double storage as TFloatField; only its variant is Currency.
class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* AOwner);

protected:
    Variant GetAsVariant() const override;
};

// Native form TBcd; field side Currency. Size is the scale.
class TBCDField : public TNumericField {
public:
    // The default scale is 4.
    explicit TBCDField(TComponent* AOwner);
    void SetValue(const Variant& Value) override;
    void SetAsString(const std::string& Value) override;
    void SetAsCurrency(Currency Value) override;
    void SetAsFloat(double Value) override { SetAsCurrency(Currency::FromDouble(Value)); }
    // Scales by 10000 into raw Currency, so 7 becomes raw 70000 with no float step.
    void SetAsInteger(Integer Value) override { SetAsCurrency(Currency::FromRaw(Int64{Value} * 10000)); }
    // The TBcd goes in native form, with no Currency step.
    void SetAsBCD(const TBcd& Value) override { SetData(&Value); }

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    Currency GetAsCurrency() const override;
    // Float and integer reads both go through Currency.
    double GetAsFloat() const override { return GetAsCurrency().ToDouble(); }
    Integer GetAsInteger() const override { return static_cast<Integer>(Round(GetAsFloat())); }
    TBcd GetAsBCD() const override;
    void GetText(std::string& Text, bool DisplayText) const override;
    void CheckTypeSize(Integer Value) const override;
    // The whole TBcd struct is held in the record.
    Integer GetDataSize() const override { return static_cast<Integer>(sizeof(TBcd)); }
};

// Covers date-time, date and time fields: the type set at construction picks the width, 8 bytes
// for date-time and 4 otherwise, and the parser and formatter; callers get TDateTime values after
// DataConvert.
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* AOwner);
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& Value) { displayFormat_ = Value; }
    void SetValue(const Variant& Value) override;
    void SetAsString(const std::string& Value) override;
    // A field-side TDateTime, which SetData converts to the native form.
    void SetAsDateTime(TDateTime Value) override { SetData(&Value, false); }
    // The double is taken directly as a TDateTime value.
    void SetAsFloat(double Value) override { SetAsDateTime(Value); }

protected:
    TDateTimeField(TComponent* AOwner, TFieldType Type);
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    TDateTime GetAsDateTime() const override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    void GetText(std::string& Text, bool DisplayText) const override;
    Integer GetDataSize() const override { return DataType() == ftDateTime ? 8 : 4; }

private:
    std::string displayFormat_;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* AOwner) : TDateTimeField(AOwner, ftDate) {}
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftTime) {}
};

// Fixed-length bytes; the value is a byte array.
class TBytesField : public TField {
public:
    // The default size is 16.
    explicit TBytesField(TComponent* AOwner);
    void SetValue(const Variant& Value) override;

protected:
    TBytesField(TComponent* AOwner, TFieldType Type);
    Variant GetAsVariant() const override;
    // No string or text form; values go through SetValue and the byte-array variant.
    std::string GetAsString() const override { return {}; }
    void GetText(std::string& Text, bool DisplayText) const override { Text.clear(), (void)DisplayText; }
    void CheckTypeSize(Integer Value) const override;
    // Exactly Size bytes, with no length stored.
    Integer GetDataSize() const override { return Size(); }
    // The value's bytes, without a length prefix.
    virtual std::string ReadBytes() const;
    virtual void WriteBytes(std::string_view Bytes);
};

// Up to Size bytes after a uint16 length.
class TVarBytesField : public TBytesField {
public:
    // Size limits the payload; DataSize adds the 2-byte length.
    explicit TVarBytesField(TComponent* AOwner) : TBytesField(AOwner, ftVarBytes) {}

protected:
    Integer GetDataSize() const override { return Size() + 2; }
    std::string ReadBytes() const override;
    void WriteBytes(std::string_view Bytes) override;
};

// Values only through the dataset's blob streams.
class TBlobField : public TField {
public:
    // The default type is ftBlob; the memo and graphic subclasses only change the type.
    explicit TBlobField(TComponent* AOwner);
    // The blob type is simply the data type.
    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType Value) { SetDataType(Value); }
    // A flag kept for the dataset; FreeBuffers resets it.
    bool Modified() const { return modified_; }
    void SetModified(bool Value) { modified_ = Value; }
    bool IsBlob() const override { return true; }
    void FreeBuffers() override { modified_ = false; }
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
    void SetValue(const Variant& Value) override;
    void SetAsString(const std::string& Value) override;

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    void GetText(std::string& Text, bool DisplayText) const override;
    void CheckTypeSize(Integer Value) const override;

private:
    bool modified_ = false;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* AOwner);

protected:
    void GetText(std::string& Text, bool DisplayText) const override;
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* AOwner);
};

// The dataset's fields in order; the dataset destroys them.
class TFields {
public:
    Integer Count() const { return static_cast<Integer>(list_.size()); }
    // Uses at(), so an index outside 0 to Count() - 1 throws std::out_of_range.
    TField* operator[](Integer Index) const { return list_.at(static_cast<std::size_t>(Index)); }
    Integer IndexOf(const TField* Field) const;
    TField* FindField(std::string_view Name) const;
    std::vector<TField*>::const_iterator begin() const { return list_.begin(); }
    std::vector<TField*>::const_iterator end() const { return list_.end(); }

private:
    friend class TDataSet;
    // Non-owning pointers in field order; TFields has no mutators, so only the friend TDataSet
    // changes the list.
    std::vector<TField*> list_;
};

} // namespace plat
