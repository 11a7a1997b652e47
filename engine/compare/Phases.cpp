// The preparation of tables: pairs master and target fields and marks what the table phases must change.
#include "engine/compare/internal/Phases.h"

#include <string>

#include "engine/compare/Varenta.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "platform/text.h"

namespace varenta {

namespace {

// The name of the field's domain, empty without one. Domain positions mean nothing across two collections,
// so fields are compared by the domain each one finds in its own collection.
std::string DomainOf(const TFldData& Field) {
    const TDmnData* domain = Field.Domain();
    return domain ? domain->ObjName : std::string{};
}

bool SameField(const TFldData& F, const TFldData& TF) {
    if (F.Nullable != TF.Nullable) return false;
    if (F.IsComputed()) return F.ComputedSource == TF.ComputedSource;
    if (!plat::SameText(DomainOf(F), DomainOf(TF))) return false;
    if (F.DefaultText() != TF.DefaultText()) return false;
    if (F.FieldType == ftcDomain && TF.FieldType == ftcDomain) return plat::SameText(F.DomainName, TF.DomainName);
    return F.FieldType == TF.FieldType && F.FieldSize == TF.FieldSize;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Preparation

void PrepareTables(TVarenta& Tool) {
    TCustomObjs* master = Tool.MObj();
    TCustomObjs* target = Tool.TObj();
    if (!master || !target) return;
    const bool sqlAnywhere = Tool.DatabaseType == dbSQLAnywhere;
    for (plat::Integer i = 0; i < master->Tbl.Count(); ++i) {
        auto* M = master->Tbl.ObjectAs<TTblData>(i);
        if (!M) continue;
        auto* T = dynamic_cast<TTblData*>(M->RefObj);
        // Set on every run, not only when paired: a table the target lost since an earlier run is no longer in
        // the other structure.
        M->InOther = T != nullptr;
        M->Same = false;
        for (plat::Integer f = 0; f < M->FieldCount(); ++f)
            if (TFldData* F = M->Field(f)) {
                F->InOther = false;
                F->Same = false;
                F->RefPosition = -1;
            }
        if (!T) continue;

        M->SetObjCreated(true);
        M->Same = M->Description == T->Description;
        if (sqlAnywhere && (M->GlobalTemporary != T->GlobalTemporary || M->OnCommit != T->OnCommit)) M->Same = false;
        for (plat::Integer f = 0; f < M->FieldCount(); ++f) {
            TFldData* F = M->Field(f);
            if (!F) continue;
            TFldData* TF = T->FindField(F->ObjName);
            if (!TF) {
                M->Same = false;
                continue;
            }
            F->InOther = true;
            F->SetObjCreated(true);
            TF->SetObjCreated(true);
            F->RefPosition = TF->Position;
            TF->RefPosition = F->Position;
            F->Same = SameField(*F, *TF);
            if (!F->Same) M->Same = false;
        }
    }
}

} // namespace varenta
