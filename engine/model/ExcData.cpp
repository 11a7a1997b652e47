// Exceptions: the data model.
#include "engine/model/ExcData.h"

#include "engine/script/SqlText.h"

namespace varenta {

TExcData::TExcData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otException;
    ImageIndex = 7;
}

TExcData::~TExcData() = default;

std::string TExcData::GetDefinition() const {
    return "CREATE EXCEPTION " + FormatName(ObjName) + " " + QuoteStr(Message);
}

std::string TExcData::GetAlterSQL() const {
    return "ALTER EXCEPTION " + FormatName(ObjName) + " " + QuoteStr(Message);
}

} // namespace varenta
