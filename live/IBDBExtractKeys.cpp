// The live reader's steps 10-16: unique, primary, foreign and check constraints, roles, grants and the
// dependencies between the objects read.
#include "engine/model/CtrData.h"
#include "engine/model/Objs.h"
#include "live/IBDBExtract.h"

namespace varenta {

using plat::Integer;

void TIBDBExtract::ApplyConstraintName(TCtrData&, const std::string&) {}

std::string TIBDBExtract::ConstraintIndexClause(const std::string&, const std::string&, Integer) const {
    return {};
}

void TIBDBExtract::ExtractUniques() {
    LogLine("Extract unique constraints...");
}

void TIBDBExtract::ExtractPrimaryKeys() {
    LogLine("Extract primary keys...");
}

void TIBDBExtract::ExtractForeignKeys() {
    LogLine("Extract foreign keys...");
}

void TIBDBExtract::ExtractChecks() {
    LogLine("Extract check constraints...");
}

void TIBDBExtract::ExtractRoles() {
    LogLine("Extract roles...");
}

void TIBDBExtract::ExtractGrants() {
    LogLine("Extract grants...");
}

void TIBDBExtract::ExtractDependencies() {
    LogLine("Extract Dependencies...");
}

std::vector<TLiveQueryText> TIBDBExtract::KeyQueryTexts(Integer) {
    return {};
}

} // namespace varenta
