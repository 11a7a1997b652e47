// Exceptions: the data model.
#include "engine/model/ExcData.h"

#include "engine/script/SqlText.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

namespace {

// The server keeps a message in no character set, as the bytes the connection sent. Bytes that are not UTF-8 (a
// WIN1251 connection's, say) would be refused as a malformed string after SET NAMES UTF8: a hex literal stores
// exactly them under any connection set. A NUL stays in a quoted literal, which the writer refuses, since the
// server would cut the message there.
std::string MessageLiteral(const std::string& Message) {
    if (plat::IsUTF8(Message) || Message.find('\0') != std::string::npos) return QuoteStr(Message);
    std::string hex = "x'";
    for (const char c : Message) hex += plat::IntToHex(static_cast<unsigned char>(c), 2);
    return hex + "'";
}

} // namespace

TExcData::TExcData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otException;
    ImageIndex = 7;
}

TExcData::~TExcData() = default;

std::string TExcData::GetDefinition() const {
    return "CREATE EXCEPTION " + FormatName(ObjName) + " " + MessageLiteral(Message);
}

std::string TExcData::GetAlterSQL() const {
    return "ALTER EXCEPTION " + FormatName(ObjName) + " " + MessageLiteral(Message);
}

} // namespace varenta
