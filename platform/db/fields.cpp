/*
 * Implements typed access to a dataset's record values. Each typed getter or setter converts
 * between its C++ type and the field's native bytes, and reads and writes pass through GetData and
 * SetData, which call the dataset's GetFieldData, SetFieldData and DataConvert. Types listed by
 * IsConverted are converted through a ScratchBuffer between the record's native form and a
 * field-side form. While Validate runs OnValidate, GetData serves the pending buffer instead of
 * the record, so the getters see the value being written. Blob fields skip GetData and go through
 * the dataset's blob streams, and TFields finds fields by linear scan.
 */
#include "platform/db/fields.h"

#include <array>
#include <cstring>

#include "platform/db/dataset.h"
#include "platform/text.h"

namespace plat {

namespace {

// Types whose field side differs from the record's native form.
bool IsConverted(TFieldType t) {
    // Dates, times, BCD and wide strings: GetData and SetData pass these through DataConvert
    // unless NativeFormat is true; every other type is copied as it is.
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftBCD || t == ftWideString;
}

// A scratch buffer for one native value: on the stack for the usual sizes.
class ScratchBuffer {
public:
    // Sizes up to 64 bytes use the inline array; larger ones, such as a 200-character string field
    // needing 201 bytes, allocate large_ instead.
    explicit ScratchBuffer(std::size_t size) {
        if (size > small_.size()) large_.resize(size);
    }
    // large_ is non-empty only when the constructor resized it, so its emptiness tells which
    // storage is live.
    void* data() { return large_.empty() ? small_.data() : large_.data(); }

private:
    std::array<Byte, 64> small_{};
    std::vector<Byte> large_;
};

// Setters pass their input through here; when the trimmed result is empty they clear the field
// instead of parsing it.
std::string TextOrEmpty(const std::string& s) {
    return Trim(s);
}

} // namespace

// ---- TField ----

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// Destroying runs before the field leaves its dataset's list, and dataSet_ is nulled afterwards so
// nothing later reaches the dataset through it.
TField::~TField() {
    Destroying();
    if (dataSet_) dataSet_->removeField(this);
    dataSet_ = nullptr;
}

// The duplicate check runs only when the name changes and the field belongs to a dataset; finding
// the field itself is allowed, and a field without a dataset accepts any name.
void TField::SetFieldName(const std::string& Value) {
    if (dataSet_ && Value != fieldName_) {
        TField* other = dataSet_->fields_.FindField(Value);
        if (other && other != this) DatabaseError(Format(dbmsg::DuplicateFieldName, Value), dataSet_);
    }
    fieldName_ = Value;
}

// With a dataset attached, the kind changes only after CheckInactive returns.
void TField::SetFieldKind(TFieldKind Value) {
    if (dataSet_) dataSet_->CheckInactive();
    fieldKind_ = Value;
}

// An explicit width wins; otherwise string fields and their subclasses report their Size, 20 for a
// new TStringField, and every other field reports 10.
Integer TField::DisplayWidth() const {
    if (displayWidth_ > 0) return displayWidth_;
    return dynamic_cast<const TStringField*>(this) ? size_ : 10;
}

void TField::SetSize(Integer Value) {
    CheckTypeSize(Value);
    size_ = Value;
}

// The base accepts only 0, so a class that does not override this cannot take a size; subclasses
// widen the accepted range.
void TField::CheckTypeSize(Integer Value) const {
    if (Value != 0) DatabaseError(dbmsg::InvalidFieldSize);
}

// Position in the dataset's field list, or -1 when the field is detached or not listed.
Integer TField::Index() const {
    return dataSet_ ? dataSet_->fields_.IndexOf(this) : -1;
}

// The old dataset must be inactive, the field then joins the new dataset and only afterwards
// leaves the old; if CheckInactive or addField raises, dataSet_ still names the old dataset.
void TField::SetDataSet(TDataSet* Value) {
    if (Value == dataSet_) return;
    if (dataSet_) dataSet_->CheckInactive();
    if (Value) {
        Value->addField(this);
    }
    if (dataSet_) dataSet_->removeField(this);
    dataSet_ = Value;
}

// Unregisters from the old lookup dataset and registers for free notification on the new one, so
// Notification can drop the pointer when that dataset is removed.
void TField::SetLookupDataSet(TDataSet* Value) {
    if (Value == lookupDataSet_) return;
    if (lookupDataSet_) lookupDataSet_->RemoveFreeNotification(this);
    lookupDataSet_ = Value;
    if (Value) Value->FreeNotification(this);
}

// Only the lookup dataset reference is cleared here; every other removal is left to the base
// class.
void TField::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == lookupDataSet_) lookupDataSet_ = nullptr;
}

// Writable only when not read-only, a plain data field rather than calculated or lookup, attached,
// and the dataset itself allows edits.
bool TField::CanModify() const {
    return !readOnly_ && fieldKind_ == fkData && dataSet_ && dataSet_->CanModify();
}

// Without a handler nothing is recorded. The Reset guard clears validating_ and validatingSet_ on
// every exit, including when OnValidate raises, so later GetData calls read the record again.
void TField::Validate(const void* Buffer) {
    if (!OnValidate) return;
    struct Reset {
        TField* f;
        ~Reset() {
            f->validating_ = nullptr;
            f->validatingSet_ = false;
        }
    } reset{this};
    validating_ = Buffer;
    validatingSet_ = true;
    OnValidate(this);
}

// Rejects control bytes below 32; bytes from 128 up, taken as unsigned char, pass, so multi-byte
// UTF-8 text is accepted byte by byte.
bool TField::IsValidChar(char C) const {
    return static_cast<unsigned char>(C) >= 32;
}

// During validation, a null pending buffer means the incoming value is null and gives false, a
// null Buffer only asks whether a value exists and gives true, and otherwise the pending native
// bytes are copied or converted. Outside validation a missing or closed dataset reads as null.
bool TField::GetData(void* Buffer, bool NativeFormat) const {
    if (validatingSet_) {
        if (!validating_) return false;
        if (!Buffer) return true;
        // DataSize bytes are copied, so Buffer must hold the full native size, for example 8 for a
        // TFloatField.
        if (NativeFormat || !IsConverted(dataType_))
            std::memcpy(Buffer, validating_, static_cast<std::size_t>(DataSize()));
        else
            dataSet_->DataConvert(const_cast<TField*>(this), validating_, Buffer, false);
        return true;
    }
    if (!dataSet_ || !dataSet_->Active()) return false;
    auto* self = const_cast<TField*>(this);
    // A null Buffer is only a presence test, so it needs no conversion and goes straight to the
    // dataset.
    if (NativeFormat || !IsConverted(dataType_) || !Buffer) return dataSet_->GetFieldData(self, Buffer);
    // Native bytes land in scratch space first; DataConvert with false then turns them into the
    // field-side form in the caller's Buffer.
    ScratchBuffer tmp(static_cast<std::size_t>(DataSize()));
    if (!dataSet_->GetFieldData(self, tmp.data())) return false;
    dataSet_->DataConvert(self, tmp.data(), Buffer, false);
    return true;
}

void TField::SetData(const void* Buffer, bool NativeFormat) {
    // Writing needs an open dataset; calculated and lookup fields may be written only while the
    // dataset's state is dsCalcFields.
    if (!dataSet_ || !dataSet_->Active()) DatabaseError(dbmsg::DataSetClosed, dataSet_);
    if ((Calculated() || Lookup()) && dataSet_->State() != dsCalcFields)
        FieldError(Format(dbmsg::FieldReadOnly, DisplayName()));
    // Null writes from Clear and types without conversion go straight to the dataset.
    if (NativeFormat || !IsConverted(dataType_) || !Buffer) {
        dataSet_->SetFieldData(this, Buffer);
        return;
    }
    ScratchBuffer tmp(static_cast<std::size_t>(DataSize()));
    // Converts the caller's field-side value into native form, with true as the direction, before
    // storing it.
    dataSet_->DataConvert(this, Buffer, tmp.data(), true);
    dataSet_->SetFieldData(this, tmp.data());
}

// The message names the field by DisplayName and the type the caller asked for.
void TField::AccessError(TFieldType Wanted) const {
    FieldError(Format(dbmsg::FieldAccessError, DisplayName(), FieldTypeName(Wanted)));
}

void TField::FieldError(const std::string& Message) const {
    DatabaseError(Message, dataSet_);
}

std::string TField::Text() const {
    std::string s;
    GetText(s, false);
    return s;
}

std::string TField::DisplayText() const {
    std::string s;
    GetText(s, true);
    return s;
}

// The default text is the string form, so display and edit text are the same unless a subclass
// overrides this.
void TField::GetText(std::string& Text, bool) const {
    Text = GetAsString();
}

// Base accessors raise an access error naming the requested type; each subclass overrides just the
// conversions it supports.
Variant TField::GetAsVariant() const {
    AccessError(ftUnknown);
}
std::string TField::GetAsString() const {
    AccessError(ftString);
}
Integer TField::GetAsInteger() const {
    AccessError(ftInteger);
}
Int64 TField::GetAsLargeInt() const {
    AccessError(ftLargeint);
}
double TField::GetAsFloat() const {
    AccessError(ftFloat);
}
// Goes through the float getter, so a field that overrides only GetAsFloat also answers currency;
// with neither, the error names ftFloat.
Currency TField::GetAsCurrency() const {
    return Currency::FromDouble(GetAsFloat());
}
bool TField::GetAsBoolean() const {
    AccessError(ftBoolean);
}
TDateTime TField::GetAsDateTime() const {
    AccessError(ftDateTime);
}
// Built from the currency value, so the result inherits Currency's fixed scale.
TBcd TField::GetAsBCD() const {
    TBcd bcd;
    CurrToBCD(GetAsCurrency(), bcd);
    return bcd;
}

void TField::SetValue(const Variant&) {
    AccessError(ftUnknown);
}
void TField::SetAsString(const std::string&) {
    AccessError(ftString);
}
void TField::SetAsInteger(Integer) {
    AccessError(ftInteger);
}
void TField::SetAsLargeInt(Int64) {
    AccessError(ftLargeint);
}
void TField::SetAsFloat(double) {
    AccessError(ftFloat);
}
// Delegates to SetAsFloat, so an unsupported currency write reports ftFloat.
void TField::SetAsCurrency(Currency Value) {
    SetAsFloat(Value.ToDouble());
}
void TField::SetAsBoolean(bool) {
    AccessError(ftBoolean);
}
void TField::SetAsDateTime(TDateTime) {
    AccessError(ftDateTime);
}
// BCD writes fall back to the currency path and from there to float.
void TField::SetAsBCD(const TBcd& Value) {
    SetAsCurrency(BCDToCurr(Value));
}

// Null when detached; otherwise the dataset supplies the value for the named state. The same holds
// for NewValue and CurValue.
Variant TField::OldValue() const {
    return dataSet_ ? dataSet_->GetStateFieldValue(dsOldValue, const_cast<TField*>(this)) : Variant::Null();
}
Variant TField::NewValue() const {
    return dataSet_ ? dataSet_->GetStateFieldValue(dsNewValue, const_cast<TField*>(this)) : Variant::Null();
}
Variant TField::CurValue() const {
    return dataSet_ ? dataSet_->GetStateFieldValue(dsCurValue, const_cast<TField*>(this)) : Variant::Null();
}

// ---- TStringField ----

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    // SetSize here calls TStringField::CheckTypeSize, because virtual calls made during
    // construction resolve to this class; a TGuidField passes through 20 before its own
    // constructor sets 38.
    SetDataType(ftString);
    SetSize(20);
}

// Any non-negative length is accepted, 0 included.
void TStringField::CheckTypeSize(Integer Value) const {
    if (Value < 0) DatabaseError(dbmsg::InvalidFieldSize);
}

// GetData fills Size + 1 zeroed bytes; strnlen bounded by Size keeps the result to at most Size
// characters even without a terminator, and a null value gives an empty string.
std::string TStringField::GetAsString() const {
    ScratchBuffer buf(static_cast<std::size_t>(Size()) + 1);
    auto* p = static_cast<char*>(buf.data());
    std::memset(p, 0, static_cast<std::size_t>(Size()) + 1);
    if (!GetData(p)) return {};
    return std::string(p, strnlen(p, static_cast<std::size_t>(Size())));
}

Variant TStringField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(GetAsString());
}

// Feeds the numeric, boolean and date getters declared in the header, so they convert the text as
// Variant does.
Variant TStringField::textVariant() const {
    return GetAsVariant();
}

void TStringField::GetText(std::string& Text, bool) const {
    Text = GetAsString();
}

// Longer input is cut to Size bytes: with Size 5, "abcdefg" is stored as "abcde". The zeroed
// buffer supplies the terminator at index Size.
void TStringField::SetAsString(const std::string& Value) {
    auto size = static_cast<std::size_t>(Size());
    ScratchBuffer buf(size + 1);
    auto* p = static_cast<char*>(buf.data());
    std::memset(p, 0, size + 1);
    std::memcpy(p, Value.data(), std::min(size, Value.size()));
    SetData(p);
}

// Null or empty variants clear the field; anything else is stored as its string form.
void TStringField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsString(Value.AsString());
}

// ---- TWideStringField ----

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) {
    // Keeps the inherited size; only the data type changes, which makes GetData and SetData
    // convert through DataConvert.
    SetDataType(ftWideString);
}

// Reads with NativeFormat false, so DataConvert writes UTF-16 into Size + 1 zeroed units; the
// result ends at the first zero unit.
WideString TWideStringField::AsWideString() const {
    std::vector<char16_t> buf(static_cast<std::size_t>(Size()) + 1, 0);
    if (!GetData(buf.data(), false)) return {};
    return WideString(buf.data());
}

// Passes UTF-16 with NativeFormat false, so SetData converts it back to the native form before
// storing it.
void TWideStringField::SetAsWideString(const WideString& Value) {
    WideString w = Value; // the field side is zero-terminated
    SetData(w.c_str(), false);
}

void TWideStringField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsWideString(Value.AsWideString());
}

// Returns the UTF-16 text rather than the byte string that TStringField would give.
Variant TWideStringField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsWideString());
}

// ---- TGuidField ----

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
    // Replaces the inherited size 20 with 38; CheckTypeSize below rejects any other size.
    SetDataType(ftGuid);
    SetSize(38);
}

void TGuidField::CheckTypeSize(Integer Value) const {
    if (Value != 38) DatabaseError(dbmsg::InvalidFieldSize);
}

// Empty text, which includes a null field, gives GUID_NULL; any other text is parsed by
// StringToGUID.
TGUID TGuidField::AsGuid() const {
    std::string s = AsString();
    return s.empty() ? GUID_NULL : StringToGUID(s);
}

// ---- TIntegerField ----

TIntegerField::TIntegerField(TComponent* AOwner) : TIntegerField(AOwner, ftInteger, INT32_MIN, INT32_MAX) {}

// minValue_ and maxValue_ bound every write through SetAsLargeInt; the type chooses the native
// width.
TIntegerField::TIntegerField(TComponent* AOwner, TFieldType Type, Integer MinValue, Integer MaxValue)
    : TNumericField(AOwner), minValue_(MinValue), maxValue_(MaxValue) {
    SetDataType(Type);
}

// Smallint and Word take 2 bytes; every other type, Integer and AutoInc included, takes 4.
Integer TIntegerField::GetDataSize() const {
    return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

// Reads the native width for the type and widens it: a Word of 65535 stays 65535 and a Smallint of
// -1 stays -1. On a null field it returns false and leaves Value untouched.
bool TIntegerField::readValue(Integer& Value) const {
    switch (DataType()) {
    case ftSmallint: {
        SmallInt v = 0;
        if (!GetData(&v)) return false;
        Value = v;
        return true;
    }
    case ftWord: {
        Word v = 0;
        if (!GetData(&v)) return false;
        Value = v;
        return true;
    }
    default: {
        Integer v = 0;
        if (!GetData(&v)) return false;
        Value = v;
        return true;
    }
    }
}

// Null reads as 0; GetAsVariant is the way to tell null from zero.
Integer TIntegerField::GetAsInteger() const {
    Integer v = 0;
    return readValue(v) ? v : 0;
}

Variant TIntegerField::GetAsVariant() const {
    Integer v = 0;
    if (!readValue(v)) return Variant::Null();
    // Smallint values keep a 16-bit variant type; Word and Integer values become 32-bit variants.
    if (DataType() == ftSmallint) return Variant(static_cast<SmallInt>(v));
    return Variant(v);
}

std::string TIntegerField::GetAsString() const {
    Integer v = 0;
    return readValue(v) ? IntToStr(v) : std::string();
}

// Null gives empty text; with a format chosen by FormatFor the value goes through FormatFloat,
// otherwise through IntToStr.
void TIntegerField::GetText(std::string& Text, bool DisplayText) const {
    Integer v = 0;
    if (!readValue(v)) {
        Text.clear();
        return;
    }
    const std::string& fmt = FormatFor(DisplayText);
    Text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, v);
}

// The range is checked before narrowing, so the casts below stay within the type: on a TWordField,
// 70000 or -1 raises a range error citing 0 and 65535.
void TIntegerField::SetAsLargeInt(Int64 Value) {
    if (Value < minValue_ || Value > maxValue_)
        FieldError(
            Format(dbmsg::FieldRangeError, IntToStr(Value), DisplayName(), IntToStr(minValue_), IntToStr(maxValue_)));
    switch (DataType()) {
    case ftSmallint: {
        auto v = static_cast<SmallInt>(Value);
        SetData(&v);
        break;
    }
    case ftWord: {
        auto v = static_cast<Word>(Value);
        SetData(&v);
        break;
    }
    default: {
        auto v = static_cast<Integer>(Value);
        SetData(&v);
        break;
    }
    }
}

// Blank text clears the field; other text is parsed as a 64-bit integer, so out-of-range values
// reach the range check instead of being narrowed first.
void TIntegerField::SetAsString(const std::string& Value) {
    std::string s = TextOrEmpty(Value);
    if (s.empty())
        Clear();
    else
        SetAsLargeInt(StrToInt64(s));
}

// Null or empty clears; other variants convert to Int64 and then pass the range check.
void TIntegerField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsLargeInt(Value.AsInt64());
}

// Same range and 4-byte width as a plain integer field, under its own data type.
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner, ftAutoInc, INT32_MIN, INT32_MAX) {}

// ---- TLargeintField ----

TLargeintField::TLargeintField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftLargeint);
}

// Null reads as 0.
Int64 TLargeintField::GetAsLargeInt() const {
    Int64 v = 0;
    return GetData(&v) ? v : 0;
}

// Narrowing to Integer uses Variant's own Int64-to-Integer conversion.
Integer TLargeintField::GetAsInteger() const {
    return Variant(GetAsLargeInt()).AsInteger();
}

Variant TLargeintField::GetAsVariant() const {
    Int64 v = 0;
    if (!GetData(&v)) return Variant::Null();
    return Variant(v);
}

std::string TLargeintField::GetAsString() const {
    Int64 v = 0;
    return GetData(&v) ? IntToStr(v) : std::string();
}

// When a format applies, the value is converted to Extended for FormatFloat; otherwise IntToStr
// keeps all 64 bits.
void TLargeintField::GetText(std::string& Text, bool DisplayText) const {
    Int64 v = 0;
    if (!GetData(&v)) {
        Text.clear();
        return;
    }
    const std::string& fmt = FormatFor(DisplayText);
    Text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, static_cast<Extended>(v));
}

// No range check here: any value StrToInt64 accepts is stored.
void TLargeintField::SetAsString(const std::string& Value) {
    std::string s = TextOrEmpty(Value);
    if (s.empty())
        Clear();
    else
        SetAsLargeInt(StrToInt64(s));
}

void TLargeintField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsLargeInt(Value.AsInt64());
}

// ---- TBooleanField ----

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBoolean);
}

// Splits displayValues_ at the first ';': "Yes;No" gives "Yes" for true and "No" for false; with
// no ';' the whole string is the true text and false has no text.
std::string TBooleanField::part(bool Value) const {
    auto semi = displayValues_.find(';');
    if (semi == std::string::npos) return Value ? displayValues_ : std::string();
    return Value ? displayValues_.substr(0, semi) : displayValues_.substr(semi + 1);
}

// The native form is a SmallInt; any non-zero value is true, and null reads as false.
bool TBooleanField::GetAsBoolean() const {
    SmallInt v = 0;
    return GetData(&v) && v != 0;
}

Variant TBooleanField::GetAsVariant() const {
    SmallInt v = 0;
    if (!GetData(&v)) return Variant::Null();
    return Variant(v != 0);
}

// The text comes from DisplayValues: with "Y;N", a true value reads as "Y".
std::string TBooleanField::GetAsString() const {
    SmallInt v = 0;
    if (!GetData(&v)) return {};
    return part(v != 0);
}

void TBooleanField::GetText(std::string& Text, bool) const {
    Text = GetAsString();
}

void TBooleanField::SetAsBoolean(bool Value) {
    SmallInt v = Value ? 1 : 0;
    SetData(&v);
}

// Blank text clears the field. Otherwise the text is compared with the true text and then the
// false text, skipping an empty one, so with DisplayValues "Yes" only "Yes" is accepted and any
// other text raises. The error message quotes the untrimmed input.
void TBooleanField::SetAsString(const std::string& Value) {
    std::string s = TextOrEmpty(Value);
    if (s.empty()) {
        Clear();
        return;
    }
    std::string t = part(true), f = part(false);
    if (!t.empty() && SameText(s, t))
        SetAsBoolean(true);
    else if (!f.empty() && SameText(s, f))
        SetAsBoolean(false);
    else
        FieldError(Format(dbmsg::InvalidBoolValue, Value, DisplayName()));
}

void TBooleanField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsBoolean(Value.AsBoolean());
}

// ---- TFloatField, TCurrencyField ----

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftFloat);
}

// Null reads as 0.
double TFloatField::GetAsFloat() const {
    double v = 0;
    return GetData(&v) ? v : 0;
}

Variant TFloatField::GetAsVariant() const {
    double v = 0;
    if (!GetData(&v)) return Variant::Null();
    return Variant(v);
}

std::string TFloatField::GetAsString() const {
    double v = 0;
    return GetData(&v) ? FloatToStr(v) : std::string();
}

// Null gives empty text; a format from FormatFor goes to FormatFloat, otherwise FloatToStr is
// used.
void TFloatField::GetText(std::string& Text, bool DisplayText) const {
    double v = 0;
    if (!GetData(&v)) {
        Text.clear();
        return;
    }
    const std::string& fmt = FormatFor(DisplayText);
    Text = fmt.empty() ? FloatToStr(v) : FormatFloat(fmt, v);
}

// Blank text clears; other text is parsed by StrToFloat.
void TFloatField::SetAsString(const std::string& Value) {
    std::string s = TextOrEmpty(Value);
    if (s.empty())
        Clear();
    else
        SetAsFloat(static_cast<double>(StrToFloat(s)));
}

void TFloatField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsFloat(Value.AsDouble());
}

// Stores a double like TFloatField; only the data type and the variant type differ.
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftCurrency);
}

// The double becomes Currency, so the variant carries Currency's fixed scale.
Variant TCurrencyField::GetAsVariant() const {
    double v = 0;
    if (!GetData(&v)) return Variant::Null();
    return Variant(Currency::FromDouble(v));
}

// ---- TBCDField ----

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    // The initial size 4 is checked against the BCD range while the object is constructed.
    SetDataType(ftBCD);
    SetSize(4);
}

// Size is the scale here, and 0 to 32 is accepted.
void TBCDField::CheckTypeSize(Integer Value) const {
    if (Value < 0 || Value > 32) DatabaseError(dbmsg::InvalidFieldSize);
}

// Reads with NativeFormat false, so DataConvert turns the stored TBcd into Currency; a null field
// gives a default Currency.
Currency TBCDField::GetAsCurrency() const {
    Currency c;
    return GetData(&c, false) ? c : Currency();
}

// Reads the native TBcd directly; on a null field bcd stays default-constructed.
TBcd TBCDField::GetAsBCD() const {
    TBcd bcd;
    GetData(&bcd);
    return bcd;
}

Variant TBCDField::GetAsVariant() const {
    Currency c;
    if (!GetData(&c, false)) return Variant::Null();
    return Variant(c);
}

std::string TBCDField::GetAsString() const {
    Currency c;
    return GetData(&c, false) ? CurrToStr(c) : std::string();
}

// With a format, the Currency goes through double into FormatFloat; without one, CurrToStr formats
// the Currency value itself.
void TBCDField::GetText(std::string& Text, bool DisplayText) const {
    Currency c;
    if (!GetData(&c, false)) {
        Text.clear();
        return;
    }
    const std::string& fmt = FormatFor(DisplayText);
    Text = fmt.empty() ? CurrToStr(c) : FormatFloat(fmt, c.ToDouble());
}

// Passes Currency with NativeFormat false, so SetData converts it into the native TBcd.
void TBCDField::SetAsCurrency(Currency Value) {
    SetData(&Value, false);
}

// Blank text clears; other text is parsed by Variant's string-to-Currency conversion.
void TBCDField::SetAsString(const std::string& Value) {
    std::string s = TextOrEmpty(Value);
    if (s.empty())
        Clear();
    else
        SetAsCurrency(Variant(s).AsCurrency());
}

void TBCDField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsCurrency(Value.AsCurrency());
}

// ---- TDateTimeField, TDateField, TTimeField ----

TDateTimeField::TDateTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftDateTime) {}

// The type chooses the native width and which parser and formatter the text methods use.
TDateTimeField::TDateTimeField(TComponent* AOwner, TFieldType Type) : TField(AOwner) {
    SetDataType(Type);
}

// Reads with NativeFormat false, so the stored form is converted to a TDateTime; a null field
// gives 0.
TDateTime TDateTimeField::GetAsDateTime() const {
    TDateTime v = 0;
    return GetData(&v, false) ? v : 0;
}

Variant TDateTimeField::GetAsVariant() const {
    TDateTime v = 0;
    if (!GetData(&v, false)) return Variant::Null();
    return Variant::FromDate(v);
}

// Same text as Text(): the display format does not apply.
std::string TDateTimeField::GetAsString() const {
    std::string s;
    GetText(s, false);
    return s;
}

// DisplayFormat applies only to display text; edit text and AsString use the type's default, which
// is date only, time only or both.
void TDateTimeField::GetText(std::string& Text, bool DisplayText) const {
    TDateTime v = 0;
    if (!GetData(&v, false)) {
        Text.clear();
        return;
    }
    if (DisplayText && !displayFormat_.empty())
        Text = FormatDateTime(displayFormat_, v);
    else if (DataType() == ftDate)
        Text = DateToStr(v);
    else if (DataType() == ftTime)
        Text = TimeToStr(v);
    else
        Text = DateTimeToStr(v);
}

// Blank text clears; other text is parsed as a date, a time or a date and time according to the
// data type.
void TDateTimeField::SetAsString(const std::string& Value) {
    std::string s = TextOrEmpty(Value);
    if (s.empty()) {
        Clear();
        return;
    }
    TDateTime v = DataType() == ftDate ? StrToDate(s) : DataType() == ftTime ? StrToTime(s) : StrToDateTime(s);
    SetAsDateTime(v);
}

void TDateTimeField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsDateTime(Value.AsDateTime());
}

// ---- TBytesField, TVarBytesField ----

TBytesField::TBytesField(TComponent* AOwner) : TBytesField(AOwner, ftBytes) {}

// The initial size 16 is checked by TBytesField::CheckTypeSize even for a TVarBytesField, whose
// own overrides are not active yet during this constructor.
TBytesField::TBytesField(TComponent* AOwner, TFieldType Type) : TField(AOwner) {
    SetDataType(Type);
    SetSize(16);
}

// Size must be 1 to 65535; for a TVarBytesField this is the payload, and the record holds 2 more
// bytes of length.
void TBytesField::CheckTypeSize(Integer Value) const {
    if (Value <= 0 || Value > 65535) DatabaseError(dbmsg::InvalidFieldSize);
}

// Exactly DataSize bytes; a null field gives an empty string.
std::string TBytesField::ReadBytes() const {
    std::string s(static_cast<std::size_t>(DataSize()), '\0');
    if (!GetData(s.data())) return {};
    return s;
}

// Short input is zero-padded and long input cut to DataSize bytes: with Size 4, "ab" is stored as
// a, b, 0, 0.
void TBytesField::WriteBytes(std::string_view Bytes) {
    std::string s(static_cast<std::size_t>(DataSize()), '\0');
    std::memcpy(s.data(), Bytes.data(), std::min(s.size(), Bytes.size()));
    SetData(s.data());
}

// The first 2 bytes hold the length in host byte order; it is clamped to Size before the payload
// is taken from offset 2.
std::string TVarBytesField::ReadBytes() const {
    std::string s(static_cast<std::size_t>(DataSize()), '\0');
    if (!GetData(s.data())) return {};
    Word len = 0;
    std::memcpy(&len, s.data(), 2);
    return s.substr(2, std::min<std::size_t>(len, static_cast<std::size_t>(Size())));
}

// Writes min(input length, Size) as the length prefix and zero-fills the rest: with Size 16 and 20
// input bytes, the length is 16 and the last 4 bytes are dropped.
void TVarBytesField::WriteBytes(std::string_view Bytes) {
    std::string s(static_cast<std::size_t>(DataSize()), '\0');
    auto len = static_cast<Word>(std::min<std::size_t>(Bytes.size(), static_cast<std::size_t>(Size())));
    std::memcpy(s.data(), &len, 2);
    std::memcpy(s.data() + 2, Bytes.data(), len);
    SetData(s.data());
}

// Builds a one-dimensional byte array indexed from 0, one element per byte ReadBytes returns; for
// a TVarBytesField that is only the stored length.
Variant TBytesField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    std::string bytes = ReadBytes();
    Variant v = VarArrayCreate({{0, static_cast<Integer>(bytes.size()) - 1}}, varByte);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        v.PutElement({static_cast<Integer>(i)}, Variant(static_cast<Byte>(bytes[i])));
    return v;
}

// A non-array variant is written as its string bytes. For an array, each element of dimension 1 is
// converted to an integer and kept as its low byte, so 300 becomes 44.
void TBytesField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty()) {
        Clear();
        return;
    }
    if (!Value.IsArray()) {
        WriteBytes(Value.AsString());
        return;
    }
    std::string bytes;
    for (Integer i = VarArrayLowBound(Value, 1); i <= VarArrayHighBound(Value, 1); ++i)
        bytes.push_back(static_cast<char>(Value.GetElement({i}).AsInteger()));
    WriteBytes(bytes);
}

// ---- TBlobField, TMemoField, TGraphicField ----

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBlob);
}

// Any non-negative size is accepted.
void TBlobField::CheckTypeSize(Integer Value) const {
    if (Value < 0) DatabaseError(dbmsg::InvalidFieldSize);
}

// Nothing is written when the field is detached or when the dataset returns no stream.
void TBlobField::SaveToStream(TStream& Stream) const {
    if (!DataSet()) return;
    std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    if (blob) Stream.CopyFrom(*blob, 0);
}

// Unlike SaveToStream, loading raises unless the dataset is active; if the dataset returns no
// stream, nothing is loaded.
void TBlobField::LoadFromStream(TStream& Stream) {
    if (!DataSet() || !DataSet()->Active()) DatabaseError(dbmsg::DataSetClosed, DataSet());
    std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(this, bmWrite);
    if (blob) blob->CopyFrom(Stream, 0);
}

// Reads the whole blob from position 0; an inactive or missing dataset, or no stream, gives an
// empty string.
std::string TBlobField::GetAsString() const {
    if (!DataSet() || !DataSet()->Active()) return {};
    std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    if (!blob) return {};
    blob->SetPosition(0);
    return blob->ReadBytes(blob->Size());
}

Variant TBlobField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(GetAsString());
}

// Plain blobs show no text; TMemoField overrides this to show the content.
void TBlobField::GetText(std::string& Text, bool) const {
    Text.clear();
}

// Writes through a write-mode blob stream, and raises unless the dataset is active.
void TBlobField::SetAsString(const std::string& Value) {
    if (!DataSet() || !DataSet()->Active()) DatabaseError(dbmsg::DataSetClosed, DataSet());
    std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(this, bmWrite);
    if (blob) blob->WriteBuffer(Value);
}

// Null or empty clears through SetData(nullptr); other variants are written as their string bytes.
void TBlobField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsString(Value.AsString());
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) {
    SetBlobType(ftMemo);
}

// Memo text is the stored content, unlike the empty text of other blobs.
void TMemoField::GetText(std::string& Text, bool) const {
    Text = GetAsString();
}

TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) {
    SetBlobType(ftGraphic);
}

// ---- TFields ----

Integer TFields::IndexOf(const TField* Field) const {
    // Compares pointers, so only the same field object matches; gives -1 when absent.
    for (std::size_t i = 0; i < list_.size(); ++i)
        if (list_[i] == Field) return static_cast<Integer>(i);
    return -1;
}

// Returns the first field whose name matches under SameText; a later field with a matching name is
// never returned.
TField* TFields::FindField(std::string_view Name) const {
    for (TField* f : list_)
        if (SameText(f->FieldName(), Name)) return f;
    return nullptr;
}

} // namespace plat
