// Roles: the data model.
#include "engine/model/RolData.h"

#include "engine/script/SqlText.h"

namespace varenta {

TRolData::TRolData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otRole;
    ImageIndex = 9;
}

TRolData::~TRolData() = default;

std::string TRolData::GetDefinition() const {
    std::string text;
    if (!OwnerName.empty())
        text = "/* Role: " + CommentSafe(ObjName) + ", Owner: " + CommentSafe(OwnerName) + " */\r\n";
    return text + "CREATE ROLE " + FormatName(ObjName);
}

std::string TRolData::GetCreateSQL() const {
    return GetDefinition();
}

std::string TRolData::GetDropSQL() const {
    return "DROP ROLE " + FormatName(ObjName);
}

} // namespace varenta
