// Indices: the data model and its segment list.
#include "engine/model/IdxData.h"

#include <memory>

#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"

namespace varenta {

TIdxData::TIdxData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otIndex;
    ImageIndex = 8;
}

TIdxData::~TIdxData() = default;

// A segment without a sort order stays a bare name, and only an ordered one gets a TFldData, so
// GetDefinition writes ASC or DESC just where a reader set them.
void TIdxData::AddSegment(const std::string& FieldName, plat::Integer SortOrder) {
    if (SortOrder == soNone) {
        Segments.Add(FieldName);
        return;
    }
    auto fld = std::make_unique<TFldData>(Objs);
    fld->ObjName = FieldName;
    fld->TblName = TableName;
    fld->SortOrder = SortOrder;
    Segments.AddObject(FieldName, fld.get());
    // Segments owns its objects, so the unique_ptr gives up the field only after AddObject has
    // taken it.
    fld.release();
}

std::string TIdxData::GetDefinition() const {
    std::string text = "CREATE ";
    if (Unique) text += "UNIQUE ";
    if (Descending) text += "DESC ";
    text += "INDEX " + FormatName(ObjName) + " ON " + FormatName(TableName);
    // The expression follows COMPUTED BY with no space added, so the stored text must bring its
    // own leading space or parenthesis.
    if (!ComputedBy.empty()) return text + " COMPUTED BY" + ComputedBy;
    text += "(";
    for (plat::Integer i = 0; i < Segments.Count(); ++i) {
        if (i > 0) text += ",";
        text += FormatName(Segments.Strings(i));
        // Example: segment A without an object and segment B with soDesc give "(A,B DESC)".
        if (auto* fld = Segments.ObjectAs<TFldData>(i)) {
            if (fld->SortOrder == soAsc) text += " ASC";
            if (fld->SortOrder == soDesc) text += " DESC";
        }
    }
    return text + ")";
}

void TIdxData::DropDependants() {
    TDbObj::DropDependants();
    // The server refuses to drop an index that the open connection has in use: the DROP INDEX goes on a fresh one.
    if (DatabaseType() != dbInterBase) return;
    TCustomSQLExec* exec = SQLExec();
    TObjs* target = Objs ? Objs->TargetObjs() : nullptr;
    // The reconnect is added only when both an executor and a target collection exist, and it uses
    // the target's CONNECT text.
    if (exec && target) exec->AddConnect(target->DbConnectStr());
}

std::string TIdxData::ActivitySQL() const {
    return "ALTER INDEX " + FormatName(ObjName) + (Active ? " ACTIVE" : " INACTIVE");
}

} // namespace varenta
