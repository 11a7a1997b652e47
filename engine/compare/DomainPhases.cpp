// The domain phases of the comparison run: domains created, altered (by ALTER DOMAIN where the server has it, by
// RDB$FIELDS updates on the older servers) and dropped.
#include <optional>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/compare/internal/PhaseRun.h"
#include "engine/compare/internal/Phases.h"
#include "engine/compare/internal/TypeChangeSteps.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using plat::Integer;
using plat::SameText;

namespace {

// ---------------------------------------------------------------------------------------------------------
// Domain alteration

// The alteration of one master domain M against its target namesake T.
class TDomainAlteration : private TTypeChangeSteps {
public:
    TDomainAlteration(const TPhaseRun& Run, TDmnData& M, TDmnData& T)
        : TTypeChangeSteps(Run.Tool, *M.FieldData, *T.FieldData), run_(Run), M_(M), T_(T), MF_(*M.FieldData),
          TF_(*T.FieldData) {}

    // Runs the checks in their order; true when anything was written.
    bool Run() {
        CheckStep();
        DefaultStep();
        LengthStep();
        CharsetStep();
        CollationStep();
        BlobSteps();
        NullabilityStep();
        TypeStep();
        DescriptionStep();
        return wrote_;
    }

private:
    // Statements address the domain by the name the target stores.
    const std::string& Name() const { return T_.ObjName; }
    std::string Q() const { return run_.Q(Name()); }
    std::string Where() const { return "where Rdb$Field_Name=" + QuoteStr(Name()); }
    std::string AlterDomain() const { return "ALTER DOMAIN " + Q(); }

    std::string AlterHead() const override { return AlterDomain(); }
    std::string FieldsUpdate(const std::string& Assignment) const override {
        return "Update Rdb$Fields set " + Assignment + CRLF + Where();
    }
    TStatement* Statement(const std::string& Text) override {
        wrote_ = true;
        return run_.Exec.Add(Text, stStatement, Name(), dboDomain, odbAlter);
    }
    TStatement* Comment(const std::string& Text) override {
        wrote_ = true;
        return run_.Comment(M_, Text);
    }
    void Report(const std::string& What, TStatement* Explained) override {
        run_.Warn("Domain " + Q() + ": " + What, Explained);
    }
    // A key segment refuses a type change of its domain; the keys come back with "Create constraints...".
    void ClearForTypeChange() override {
        T_.DropDependants();
        if (run_.Fb3()) DropKeysOnDomainColumns();
    }

    // The master's definition under the temporary name IBC$TEMP, the update that copies an attribute from there
    // into the target's row, and the temporary domain dropped again. The master domain keeps the target's spelling
    // of the name afterwards. Returns the update.
    TStatement* TemporaryExchange(const std::string& Update) {
        std::string definition;
        {
            struct TNameBack {
                TDmnData& Domain;
                std::string Name;
                ~TNameBack() { Domain.ObjName = Name; }
            } back{M_, T_.ObjName};
            M_.ObjName = "IBC$TEMP";
            definition = M_.GetDefinition();
        }
        Statement(definition);
        TStatement* update = Statement(Update);
        Statement("DROP DOMAIN IBC$TEMP");
        return update;
    }

    void CheckStep() {
        if (MF_.Check == TF_.Check) return;
        Comment("Alter Domain: " + Name() + " - Check(...)");
        TStatement* st = nullptr;
        if (run_.Fb3()) {
            if (!TF_.Check.empty()) st = Statement(AlterDomain() + " DROP CONSTRAINT");
            if (!MF_.Check.empty()) st = Statement(AlterDomain() + " ADD CONSTRAINT CHECK" + EndLineComment(MF_.Check));
        } else {
            st = TemporaryExchange("Update RDB$Fields set Rdb$Validation_Source =" + CRLF +
                                   "(Select Rdb$Validation_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," +
                                   CRLF + "Rdb$Validation_BLR =" + CRLF +
                                   "(Select Rdb$Validation_BLR from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" +
                                   CRLF + "where RDB$FIELD_NAME=" + QuoteStr(Name()));
        }
        Report("check expression alter", st);
    }

    void DefaultStep() {
        if (MF_.DefaultText() == TF_.DefaultText()) return;
        if (run_.AlterByDdl()) {
            AlterDefault();
            return;
        }
        TStatement* st =
            TemporaryExchange("Update RDB$Fields set Rdb$Default_Source =" + CRLF +
                              "(Select Rdb$Default_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," + CRLF +
                              "Rdb$Default_Value =" + CRLF +
                              "(Select Rdb$Default_Value from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" + CRLF +
                              "where RDB$FIELD_NAME=" + QuoteStr(Name()));
        Report("Default-value alter", st);
    }

    void AlterDefault() {
        const std::string def = MF_.DefaultText();
        if (!run_.AlterByDdl() || def == TF_.DefaultText()) return;
        if (!def.empty())
            Report("set default", Statement(AlterDomain() + " SET DEFAULT " + def));
        else
            Report("drop default", Statement(AlterDomain() + " DROP DEFAULT"));
    }

    void LengthStep() {
        if (!IsCharTypeCode(MF_.FieldType) || TF_.FieldType != MF_.FieldType || MF_.Length == TF_.Length) return;
        if (run_.Tool.DatabaseType != dbInterBase) return;
        if (run_.AlterByDdl()) {
            AlterType();
            return;
        }
        // A shorter length in RDB$FIELDS leaves longer stored values cut or unreadable: only shown.
        Report("character length alter", MF_.Length < TF_.Length
                                             ? NotSupported("String-length truncation not supported:")
                                             : Statement(LengthUpdate(QuoteStr(Name()))));
    }

    // Sets compare as the server has them: a domain without one has its database's, NONE and none are one. A
    // type that gains its characters gets the master's set with the type.
    bool CharsetDiffers() const {
        if (!run_.Tool.IBServerOptions().FldCharsetCompare || !MF_.IsTextType() || !TF_.IsTextType()) return false;
        return !SameText(MF_.EffectiveCharSet(), TF_.EffectiveCharSet());
    }

    void CharsetStep() {
        if (!CharsetDiffers()) return;
        TStatement* st = nullptr;
        if (run_.Fb3()) {
            st = CharsetNotSupported();
        } else if (MF_.CharSet.empty()) {
            if (!SameText(TF_.CharSet, "NONE")) st = Statement(FieldsUpdate("Rdb$Character_Set_ID = NULL"));
        } else if (!SameText(MF_.CharSet, "NONE")) {
            st = Statement(FieldsUpdate("Rdb$Character_Set_ID =" + CRLF + CharacterSetId(MF_.CharSet)));
        }
        Report("CharSet difference", st);
    }

    // Firebird 3's ALTER DOMAIN takes no COLLATE: a changed collation is shown, not left out. Older servers
    // change it with the type. Collations compare as the server applies them (a collation named like its set is
    // the set's default); a set that differs is the set step's.
    void CollationStep() {
        if (!run_.Fb3() || !run_.Tool.IBServerOptions().FldCharsetCompare) return;
        const std::string wanted = MF_.EffectiveCollation();
        if (wanted.empty() || TF_.EffectiveCollation().empty()) return;
        if (!SameText(MF_.EffectiveCharSet(), TF_.EffectiveCharSet())) return;
        if (SameText(wanted, TF_.EffectiveCollation())) return;
        Report("Collation difference", CollationNotSupported(wanted));
    }

    void BlobSteps() { TTypeChangeSteps::BlobSteps("Blob SUB_TYPE difference", "Blob SEGMENT SIZE difference"); }

    void NullabilityStep() {
        if (MF_.Nullable == TF_.Nullable) return;
        Report("Nullable difference",
               run_.Fb3() ? NullabilityDdl()
                          : Statement(FieldsUpdate("Rdb$Null_Flag = " + std::string(MF_.Nullable ? "NULL" : "1"))));
    }

    // Only a different type (or, before Firebird 3, character set or collation) is a type change: the default,
    // the nullability and the check have their own steps, and a type statement for them would drop the domain's
    // dependants for nothing.
    void TypeStep() {
        if (typeAltered_) return;
        const bool collationDiffers =
            run_.Tool.IBServerOptions().FldCharsetCompare && !SameText(MF_.Collation, TF_.Collation);
        const bool differs =
            MF_.TypeText() != TF_.TypeText() || (!run_.Fb3() && (CharsetDiffers() || collationDiffers));
        if (!differs) return;
        if (run_.AlterByDdl())
            AlterType();
        else
            ConvertDateTime();
    }

    void AlterType() {
        typeAltered_ = true;
        if (MF_.FieldType == ftcBlob && TF_.FieldType == ftcBlob) return;
        std::string characterSet;
        bool collated = false;
        bool gainsText = false;
        if (run_.Fb3()) {
            // The character set and the collation are the character-set step's; only the type counts here.
            if (MF_.TypeText() == TF_.TypeText()) return;
            // Without its clause ALTER DOMAIN TYPE gives a character domain the database's set, and it always
            // drops the collation, while the stored rows stay as they are: the set is kept, a collation refuses.
            const bool character = IsCharTypeCode(MF_.FieldType) && IsCharTypeCode(TF_.FieldType);
            if (character && !TF_.CharSet.empty()) characterSet = " CHARACTER SET " + TF_.CharSet;
            collated = character && !TF_.Collation.empty();
            // A type that had no characters takes the set its clause names, else the database's default.
            gainsText = IsCharTypeCode(MF_.FieldType) && !TF_.IsTextType();
            if (gainsText) {
                const std::string set = MF_.EffectiveCharSet();
                if (!SameText(set, TargetDbCharsetAfterCompare(run_.Tool))) characterSet = " CHARACTER SET " + set;
            }
        }
        const bool written = WriteTypeChange(
            "DataType conversion " + TF_.FieldDefinition() + " -> " + MF_.FieldDefinition(), characterSet, collated);
        // The new text has its set's default collation: ALTER DOMAIN takes no COLLATE.
        const std::string collation = MF_.EffectiveCollation();
        if (written && gainsText && run_.Tool.IBServerOptions().FldCharsetCompare &&
            !SameText(collation, MF_.EffectiveCharSet()))
            Report("Collation difference", CollationNotSupported(collation));
    }

    void DropKeysOnDomainColumns() {
        // Through the target's grouping: a walk of every column per domain would grow with their product.
        for (const auto& [table, field] : run_.T.ColumnsOfDomain(Name()))
            DropKeysOnColumn(run_.Tool, table->ObjName, field->ObjName);
    }

    // Servers before ALTER DOMAIN TYPE: only a change between DATE, TIME and TIMESTAMP in dialect 3 is written.
    void ConvertDateTime() {
        if (!IsDateTimeCode(MF_.FieldType) || !IsDateTimeCode(TF_.FieldType)) return;
        if (run_.Tool.IBServerOptions().SQLDialect != 3) return;
        T_.DropDependants();
        TStatement* st =
            Statement(std::string("UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=") + DateTimeTypeNumber(MF_.FieldType) + CRLF +
                      "  WHERE RDB$FIELD_NAME=" + QuoteStr(Name()));
        Report("Date/Time/TimeStamp conversion", st);
    }

    void DescriptionStep() {
        if (!run_.Describe() || M_.Description == T_.Description) return;
        wrote_ = true;
        run_.Exec.AddDescription(M_.Description, dboDomain, Name(), {});
    }

    const TPhaseRun& run_;
    TDmnData& M_;
    TDmnData& T_;
    TFldData& MF_;
    TFldData& TF_;
    bool wrote_ = false;
    bool typeAltered_ = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Preparation

void PrepareDomains(TVarenta& Tool) {
    TCustomObjs* master = Tool.MObj();
    TCustomObjs* target = Tool.TObj();
    if (!master || !target) return;
    for (TDmnData* M : Each<TDmnData>(master->Dmn)) {
        if (M->RefObj) continue;
        M->NeedCreate = true;
        M->SetObjCreated(false);
    }
    for (TDmnData* T : Each<TDmnData>(target->Dmn)) {
        if (T->RefObj) continue;
        T->NeedDrop = true;
        T->SetObjDropped(false);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Domains

void CreateDomains(TVarenta& Tool) {
    const std::optional<TPhaseRun> opened = OpenPhaseRun(Tool);
    if (!opened) return;
    const TPhaseRun& run = *opened;
    bool created = false;
    for (TDmnData* M : Each<TDmnData>(run.M.Dmn)) {
        if (M->RefObj) continue;
        if (!created) run.Exec.AddComment("/* Create Domain... */");
        created = true;
        M->CreateDependDef();
        if (!run.Describe()) continue;
        if (!M->FieldData->Description.empty())
            run.Exec.AddDescription(M->FieldData->Description, dboDomain, M->ObjName, {});
        if (!M->Description.empty()) run.Exec.AddDescription(M->Description, dboDomain, M->ObjName, {});
    }
    if (created) run.EmptyLine();
}

void AlterDomains(TVarenta& Tool) {
    const std::optional<TPhaseRun> opened = OpenPhaseRun(Tool);
    if (!opened) return;
    const TPhaseRun& run = *opened;
    bool wrote = false;
    for (TDmnData* M : Each<TDmnData>(run.M.Dmn)) {
        TDmnData* T = run.T.FindDomain(M->ObjName);
        if (T && TDomainAlteration(run, *M, *T).Run()) wrote = true;
    }
    if (wrote) run.EmptyLine();
}

void DropDomains(TVarenta& Tool) {
    const std::optional<TPhaseRun> opened = OpenPhaseRun(Tool);
    if (!opened) return;
    const TPhaseRun& run = *opened;
    auto toDrop = [](const TDmnData* T) { return T && T->NeedDrop && !T->ObjDropped(); };

    // Master views that use a domain about to go are written again once it has gone.
    for (TDmnData* T : Each<TDmnData>(run.T.Dmn)) {
        if (!toDrop(T)) continue;
        for (TDependObj* e : Entries(T->UseIn)) {
            if (!e->DependObj || e->DependObj->ObjType != otView) continue;
            if (TViwData* view = run.M.FindView(e->DependObj->ObjName)) view->SetRecreate(true);
        }
    }

    bool dropped = false;
    for (TDmnData* T : Each<TDmnData>(run.T.Dmn)) {
        if (!toDrop(T)) continue;
        if (!dropped) run.Exec.AddComment("/* Drop Domain... */");
        dropped = true;
        T->DropDependDef();
    }

    bool recreated = false;
    for (TViwData* T : Each<TViwData>(run.T.Viw)) {
        if (!T->Recreate()) continue;
        recreated = true;
        T->DropDependDef();
        if (auto* M = dynamic_cast<TViwData*>(T->RefObj)) {
            M->CreateDependDef();
            T->CurrentDefinition = M->CurrentDefinition;
            M->SetRecreate(false);
        }
        T->SetRecreate(false);
    }
    if (dropped || recreated) run.EmptyLine();
}

} // namespace varenta
