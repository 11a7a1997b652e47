// The steps a domain alteration and a column alteration share: the BLOB steps, the comments that show a change
// the server cannot take, and the type change written or shown. Each side says how it heads its ALTER, how it
// writes an RDB$FIELDS update for its row and a statement or a comment, and in which words it reports a
// difference: the texts stay each side's own.
#pragma once

#include <string>

#include "platform/base.h"

namespace varenta {

class TVarenta;
class TFldData;
class TStatement;

// DATE, TIME and TIMESTAMP.
bool IsDateTimeCode(plat::Byte Code);
// The RDB$FIELD_TYPE number of DATE, TIME or TIMESTAMP (dialect 3).
const char* DateTimeTypeNumber(plat::Byte Code);
// The subquery that gives the RDB$CHARACTER_SET_ID of the character set Name.
std::string CharacterSetId(const std::string& Name);

// The base of the domain and the column alteration: the steps run on the master's type Master and the target's
// type Target, in the order the alteration calls them.
class TTypeChangeSteps {
public:
    TTypeChangeSteps(TVarenta& Tool, TFldData& Master, TFldData& Target)
        : tool_(Tool), master_(Master), target_(Target) {}
    virtual ~TTypeChangeSteps() = default;
    TTypeChangeSteps(const TTypeChangeSteps&) = delete;
    TTypeChangeSteps& operator=(const TTypeChangeSteps&) = delete;

protected:
    // "ALTER DOMAIN D", "ALTER TABLE T ALTER COLUMN C".
    virtual std::string AlterHead() const = 0;
    // The update of the side's own RDB$FIELDS row that sets Assignment.
    virtual std::string FieldsUpdate(const std::string& Assignment) const = 0;
    virtual TStatement* Statement(const std::string& Text) = 0;
    virtual TStatement* Comment(const std::string& Text) = 0;
    // Reports the difference What; the report points at Explained (nil when there is nothing to point at).
    virtual void Report(const std::string& What, TStatement* Explained) = 0;
    // Takes what would block a type change of the target out of the way.
    virtual void ClearForTypeChange() = 0;
    // Writes the change into the master's type, Clause after the type; returns the statement the report points
    // at. A side may need more than one statement.
    virtual TStatement* TypeChange(const std::string& Clause);

    bool Fb3() const;

    // A comment that shows the master's type as the ALTER would write it (followed by Clause), under Why.
    TStatement* NotSupported(const std::string& Why, const std::string& Clause = {});
    // Firebird 3 changes a character set without converting the stored rows: the change is only shown, with the
    // master's set (its database's default when it names none).
    TStatement* CharsetNotSupported();
    // No ALTER of Firebird 3 takes a COLLATE clause: the master's collation is only shown.
    TStatement* CollationNotSupported(const std::string& Collation);
    // Sub-type and segment size of two BLOBs, reported as SubTypeWhat and SegmentWhat. Firebird 3 converts no
    // BLOB: one comment shows the change, each difference is reported with it.
    void BlobSteps(const std::string& SubTypeWhat, const std::string& SegmentWhat);
    // Firebird 3's NOT NULL switch of the master's nullability.
    TStatement* NullabilityDdl();
    // The RDB$FIELDS update of a longer character length for the row RDB$FIELD_NAME=Row.
    std::string LengthUpdate(const std::string& Row) const;
    // Writes the type change, reported as What, once the target is cleared for it; on Firebird 3 only shows it
    // where the server refuses it, where it would change stored values or where Refused says so. Clause follows
    // the type. Returns true when the ALTER was written.
    bool WriteTypeChange(const std::string& What, const std::string& Clause = {}, bool Refused = false);

private:
    TVarenta& tool_;
    TFldData& master_;
    TFldData& target_;
};

} // namespace varenta
