// The shared type-change steps: one text for what both alterations write, the side-specific parts asked of the
// side.
#include "engine/compare/internal/TypeChangeSteps.h"

#include "engine/compare/Fb3Types.h"
#include "engine/compare/Varenta.h"
#include "engine/model/FldData.h"
#include "engine/script/SqlText.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using plat::IntToStr;

// True only for the three date and time field codes; DateTimeTypeNumber below does no such check
// of its own.
bool IsDateTimeCode(plat::Byte Code) {
    return Code == ftcDate || Code == ftcTime || Code == ftcTimeStamp;
}

const char* DateTimeTypeNumber(plat::Byte Code) {
    // Any code other than ftcDate or ftcTime yields "35", so a code that is not a date or time
    // code is not rejected here.
    return Code == ftcDate ? "12" : Code == ftcTime ? "13" : "35";
}

// Returns a parenthesised subselect rather than a number, so the id is looked up by name on the
// server when the script runs; the name goes through QuoteStr.
std::string CharacterSetId(const std::string& Name) {
    return "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + CRLF +
           "where C.Rdb$Character_Set_Name=" + QuoteStr(Name) + ")";
}

bool TTypeChangeSteps::Fb3() const {
    return tool_.Fb3Forms();
}

// The reason line and the would-be ALTER ... TYPE are written together as one comment, so the
// script shows the skipped change without running it.
TStatement* TTypeChangeSteps::NotSupported(const std::string& Why, const std::string& Clause) {
    return Comment(Why + CRLF + AlterHead() + " TYPE " + master_.TypeText() + Clause);
}

TStatement* TTypeChangeSteps::CharsetNotSupported() {
    const std::string set = master_.EffectiveCharSet();
    // An empty effective charset is spelled out, so an empty set gives " CHARACTER SET NONE".
    return NotSupported("Charset conversion not supported:", " CHARACTER SET " + (set.empty() ? "NONE" : set));
}

TStatement* TTypeChangeSteps::CollationNotSupported(const std::string& Collation) {
    // An empty collation leaves the COLLATE clause off entirely, not written with an empty name.
    return NotSupported("Collation change not supported:", Collation.empty() ? std::string() : " COLLATE " + Collation);
}

TStatement* TTypeChangeSteps::TypeChange(const std::string& Clause) {
    return Statement(AlterHead() + " TYPE " + master_.TypeText() + Clause);
}

void TTypeChangeSteps::BlobSteps(const std::string& SubTypeWhat, const std::string& SegmentWhat) {
    // Both sides must be blobs; any other pair leaves both reports unwritten.
    if (master_.FieldType != ftcBlob || target_.FieldType != ftcBlob) return;
    TStatement* fb3Comment = nullptr;
    // Builds the not-supported comment at most once, so when subtype and segment size both differ
    // under Fb3 forms, both reports share the same statement.
    auto shown = [&]() {
        if (!fb3Comment) fb3Comment = NotSupported("BLOB-datatype conversion not supported:");
        return fb3Comment;
    };
    // Outside Fb3 forms each difference becomes a direct update through FieldsUpdate that writes
    // the master's value.
    if (master_.SubType != target_.SubType)
        Report(SubTypeWhat,
               Fb3() ? shown() : Statement(FieldsUpdate("RDB$FIELD_SUB_TYPE = " + IntToStr(master_.SubType))));
    if (master_.SegmentSize != target_.SegmentSize)
        Report(SegmentWhat,
               Fb3() ? shown() : Statement(FieldsUpdate("RDB$SEGMENT_LENGTH = " + IntToStr(master_.SegmentSize))));
}

TStatement* TTypeChangeSteps::NullabilityDdl() {
    // The master is the wanted state: a nullable master drops NOT NULL on the target, any other
    // sets it.
    return Statement(AlterHead() + (master_.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
}

// Row is appended after WHERE as given, so the caller must pass it already quoted; with FieldSize
// 40 and Length 10 the text reads RDB$FIELD_LENGTH=40, RDB$CHARACTER_LENGTH=10.
std::string TTypeChangeSteps::LengthUpdate(const std::string& Row) const {
    return "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + IntToStr(master_.FieldSize) + ", " +
           "RDB$CHARACTER_LENGTH=" + IntToStr(master_.Length) + CRLF + "  WHERE RDB$FIELD_NAME=" + Row;
}

bool TTypeChangeSteps::WriteTypeChange(const std::string& What, const std::string& Clause, bool Refused) {
    // Nothing is cleared for a change the server refuses or that would change stored values.
    if (Fb3() && (Fb3ClassifyTypeChange(target_, master_) != TFb3TypeChange::Write || Refused)) {
        Report(What,
               NotSupported(target_.TypeText() + " -> " + master_.TypeText() + " conversion not supported:", Clause));
        return false;
    }
    // ClearForTypeChange runs only on the path that writes the ALTER, and before that statement is
    // reported; the return value tells the caller which path was taken.
    ClearForTypeChange();
    Report(What, TypeChange(Clause));
    return true;
}

} // namespace varenta
