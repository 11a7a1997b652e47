// TDACGuidField: a 16-byte binary column shown as a GUID.
#pragma once

#include "platform/db/fields.h"

namespace varenta {

// The record holds the GUID's 16 raw bytes (the platform's TGUID layout), never its text; the text form exists
// only at the string interface. Size is 16 (the column) or 38 (the text); any other size is refused.
class TDACGuidField : public plat::TGuidField {
public:
    explicit TDACGuidField(plat::TComponent* AOwner) : TGuidField(AOwner) {}
    // "" clears the field; other text is parsed (EConvertError for a malformed one, nothing stored) and its 16
    // bytes stored, the all-zero GUID included.
    void SetAsString(const std::string& Value) override;
    // The all-zero GUID clears the field.
    void SetAsGuid(const plat::TGUID& Value) override;

protected:
    std::string GetAsString() const override;
    void CheckTypeSize(plat::Integer Value) const override;
    plat::Integer GetDataSize() const override { return 16; }
};

} // namespace varenta
