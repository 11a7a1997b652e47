// The constraint phases of the comparison run: keys and checks the master lacks are dropped (foreign keys first),
// the master's new ones created in key order, and the keys on a column cleared for its type change.
#include <optional>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/compare/internal/PhaseRun.h"
#include "engine/compare/internal/Phases.h"
#include "engine/model/CtrData.h"
#include "engine/model/DbObj.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/text.h"

namespace varenta {

using plat::Integer;
using plat::SameText;

namespace {

bool HasField(const plat::TStringList& Fields, const std::string& Field) {
    for (Integer i = 0; i < Fields.Count(); ++i)
        if (SameText(Fields.Strings(i), Field)) return true;
    return false;
}

// The key fields of the target's primary key on Table; a foreign key without a field list references them.
const plat::TStringList* PrimaryKeyFields(const std::vector<TCtrData*>& Constraints, const std::string& Table) {
    for (TCtrData* key : Constraints)
        if (key->Kind == ckPrimaryKey && SameText(key->TableName, Table)) return &key->KeyFields;
    return nullptr;
}

TCmpObjType SelectorOf(plat::Byte Kind) {
    switch (Kind) {
    case ckPrimaryKey:
        return coPrimaryKey;
    case ckUnique:
        return coUnique;
    case ckCheck:
        return coCheck;
    default:
        return coForeignKey;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Constraints

// Constraints pair by their dialect-1 text: one without a partner is absent from the other side.
bool Absent(const TCtrData& Ctr) {
    return Ctr.RefObj == nullptr;
}

// A master constraint whose target partner the run dropped on the way of another change and has not written
// again.
bool DroppedByRun(const TCtrData& M) {
    return !Absent(M) && M.ObjDropped() && !M.ObjCreated();
}

// A primary key the server did not name and that has no name of its own: the foreign keys on its table go
// first, then the key by its generated name, by the name Firebird 3 gave it, or by a system-table delete on older
// servers.
void DropUnnamedPrimaryKey(const TPhaseRun& Run, TCtrData& Key) {
    for (Integer i = Run.T.Ctr.Count() - 1; i >= 0; --i) {
        auto* fk = Run.T.Ctr.ObjectAs<TCtrData>(i);
        if (!fk || fk->Kind != ckForeignKey || fk->ObjDropped() || !plat::SameText(fk->RefTableName, Key.TableName))
            continue;
        fk->AddDropComment();
        fk->DropDependDef();
        Run.Connect();
    }
    if (!Key.GeneratedName.empty()) {
        Key.WriteDrop(Key.GetDropSQL(), stStatement);
    } else if (Key.DropsByLookup()) {
        Key.WriteLookupDrop();
    } else if (Run.InterBase() && !Run.Tool.Fb3Forms()) {
        Key.WriteDrop("Delete from Rdb$Relation_Constraints" + CRLF + "where Rdb$Relation_Name=" +
                          QuoteStr(Key.TableName) + CRLF + "and Rdb$Constraint_Type='PRIMARY KEY'",
                      stStatement);
    }
    if (Run.InterBase()) Run.Connect();
}

} // namespace

void DropConstraints(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        if (run.Selected(coForeignKey))
            for (Integer i = run.T.Ctr.Count() - 1; i >= 0; --i) {
                auto* fk = run.T.Ctr.ObjectAs<TCtrData>(i);
                if (!fk || fk->Kind != ckForeignKey || !Absent(*fk) || fk->ObjDropped()) continue;
                fk->DropDependDef();
                run.Connect();
            }

        TSection section(run, "/* Drop Constraints... */");
        for (TCtrData* ctr : Each<TCtrData>(run.T.Ctr)) {
            // A plain key is an index of its table, no constraint to drop.
            if (ctr->Kind == ckForeignKey || ctr->Kind == ckKey || !Absent(*ctr) ||
                !run.Selected(SelectorOf(ctr->Kind)))
                continue;
            // A key dropped on the way of an earlier drop needs nothing more.
            if (ctr->ObjDropped()) continue;
            section.Open();
            if (!ctr->ConstraintName.empty()) {
                // Keys go with the foreign keys that reference them; a check stands alone.
                ctr->DropDependDef();
            } else {
                TStatement* comment = ctr->AddDropComment();
                if (ctr->Kind == ckPrimaryKey) {
                    DropUnnamedPrimaryKey(run, *ctr);
                } else {
                    if (!ctr->GeneratedName.empty() || ctr->DropsByLookup())
                        ctr->DropDependDef();
                    else
                        ctr->WarnNotDropped(comment);
                    run.Connect();
                }
            }
            run.EmptyLine();
        }
        section.Close();
    });
}

bool ConstraintsToRestore(TVarenta& Tool) {
    const std::optional<TPhaseRun> run = OpenPhaseRun(Tool);
    return run && AnyOf<TCtrData>(run->M.Ctr, [&](const TCtrData& M) {
               return M.Kind != ckKey && run->OnlyRestores(SelectorOf(M.Kind)) && DroppedByRun(M);
           });
}

void CreateConstraints(TVarenta& Tool) {
    WithRun(Tool, [](const TPhaseRun& run) {
        struct TPass {
            plat::Byte Kind;
            const char* Heading;
        };
        static constexpr TPass Passes[] = {
            {ckPrimaryKey, "/* Create Primary Key... */"},
            {ckUnique, "/* Create Unique... */"},
            {ckForeignKey, "/* Create Foreign Key... */"},
            {ckCheck, "/* Create Check... */"},
        };
        bool checks = false;
        for (const TPass& pass : Passes) {
            // A kind that is not selected gets back only what the run dropped.
            const bool restoreOnly = run.OnlyRestores(SelectorOf(pass.Kind));
            bool first = true;
            for (TCtrData* ctr : Each<TCtrData>(run.M.Ctr)) {
                // Absent from the target, or dropped there by this run on the way of another change.
                if (ctr->Kind != pass.Kind || !(Absent(*ctr) || ctr->ObjDropped())) continue;
                if (restoreOnly && !DroppedByRun(*ctr)) continue;
                if (first) {
                    run.Exec.AddComment(pass.Heading);
                    // A foreign key checks its referenced key: on a fresh attachment that sees the keys just made.
                    if (pass.Kind == ckForeignKey) run.Connect();
                    first = false;
                }
                ctr->CreateDependDef();
                if (pass.Kind == ckCheck) checks = true;
            }
        }
        if (checks) run.EmptyLine();
    });
}

// ---------------------------------------------------------------------------------------------------------
// Key drops

void DropKeysOnColumn(TVarenta& Tool, const std::string& Table, const std::string& Field) {
    auto* target = dynamic_cast<TObjs*>(Tool.TObj());
    if (!target) return;
    // Looked up by table: a run alters columns of every table, and a walk of all keys per column adds up.
    const std::vector<TCtrData*> constraints = target->ConstraintsOnOrReferencing(Table);
    const plat::TStringList* primaryKey = PrimaryKeyFields(constraints, Table);
    std::vector<TCtrData*> foreignKeys;
    std::vector<TCtrData*> keys;
    for (TCtrData* ctr : constraints) {
        if (ctr->ObjDropped()) continue;
        if (ctr->Kind == ckForeignKey) {
            const bool onColumn = SameText(ctr->TableName, Table) && HasField(ctr->KeyFields, Field);
            // Without a field list a foreign key references the primary key's fields.
            const plat::TStringList* referenced = ctr->RefFields.Count() > 0 ? &ctr->RefFields : primaryKey;
            const bool referencing = SameText(ctr->RefTableName, Table) && referenced && HasField(*referenced, Field);
            if (onColumn || referencing) foreignKeys.push_back(ctr);
        } else if ((ctr->Kind == ckPrimaryKey || ctr->Kind == ckUnique) && SameText(ctr->TableName, Table) &&
                   HasField(ctr->KeyFields, Field)) {
            keys.push_back(ctr);
        }
    }
    // Foreign keys first: the server refuses to drop a key that one still references.
    for (TCtrData* ctr : foreignKeys)
        if (!ctr->ObjDropped()) ctr->DropDependDef();
    for (TCtrData* ctr : keys)
        if (!ctr->ObjDropped()) ctr->DropDependDef();
}

} // namespace varenta
