// The table phases of the comparison run: dropping fields and tables the master lacks, altering fields that
// differ, adding missing fields, creating missing tables and writing the field order again.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/compare/Fb3Types.h"
#include "engine/compare/Varenta.h"
#include "engine/compare/internal/PhaseRun.h"
#include "engine/compare/internal/Phases.h"
#include "engine/compare/internal/TypeChangeSteps.h"
#include "engine/model/CtrData.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using plat::Integer;
using plat::IntToStr;
using plat::SameText;

namespace {

// What every table phase works on, with the statement that alters a column.
struct TTableRun : TPhaseRun {
    TStatement* FieldStatement(const std::string& Text, const std::string& Table, const std::string& Field) const {
        return Exec.Add(Text, stStatement, Field, dboField, odbAlter, Table);
    }
};

std::optional<TTableRun> OpenRun(TVarenta& Tool) {
    return OpenRunAs<TTableRun>(Tool);
}

// The WHERE clause that reaches a column's own RDB$FIELDS row.
std::string FieldSourceWhere(const std::string& Table, const std::string& Field) {
    return CRLF + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
           "  WHERE RDB$FIELD_NAME=" + QuoteStr(Field) + " AND RDB$RELATION_NAME=" + QuoteStr(Table) + ")";
}

std::string TableField(const std::string& Table, const std::string& Field) {
    return " /" + Table + "(" + Field + ")/";
}

// The field's domain, found by name in the field's own collection; its position in a sorted list says nothing
// across two collections.
const TDmnData* DomainOf(const TFldData& Field) {
    return Field.Domain();
}

std::string DomainDefault(const TFldData& Field) {
    const TDmnData* domain = DomainOf(Field);
    return domain ? domain->FieldData->DefaultText() : std::string();
}

bool IsFloating(plat::Byte Code) {
    return Code == ftcFloat || Code == ftcDoublePrecision || Code == ftcDouble;
}

// Views that use a table or one of its fields must be written again once the table's columns change: the
// readers record a view's use of a column on the column, of the whole table on the table.
void MarkViewsOf(const TDbObj& Used) {
    for (TDependObj* entry : Entries(Used.UseIn)) {
        auto* view = dynamic_cast<TViwData*>(entry->DependObj);
        if (!view) view = dynamic_cast<TViwData*>(entry->FieldOwner);
        if (view) view->SetRecreate(true);
    }
}

void MarkViewsOfTable(const TTblData* Table) {
    if (!Table) return;
    MarkViewsOf(*Table);
    for (Integer i = 0; i < Table->FieldCount(); ++i)
        if (const TFldData* field = Table->Field(i)) MarkViewsOf(*field);
}

// Two computed columns of one expression whose results have other sets: the server keeps a computed column's set
// with its type, so the column is made again. An untyped column of a script has no set to compare.
bool ComputedSetDiffers(const TVarenta& Tool, const TFldData& F, const TFldData& TF) {
    if (!Tool.IBServerOptions().FldCharsetCompare || !F.IsComputed() || !TF.IsComputed()) return false;
    if (!F.IsTextType() || !TF.IsTextType() || F.CharSet.empty() || TF.CharSet.empty()) return false;
    return !SameText(F.EffectiveCharSet(), TF.EffectiveCharSet());
}

// The domain that carries the set of a column converted to text: a name that neither structure holds, so it
// can neither meet a user's domain nor drop one.
std::string TextDomainName(const TTableRun& Run) {
    const std::string base = "VARENTA$TEXT_TYPE";
    std::string name = base;
    for (Integer n = 1; Run.M.FindDomain(name) || Run.T.FindDomain(name); ++n) name = base + IntToStr(n);
    return name;
}

// ---------------------------------------------------------------------------------------------------------
// Field alteration

// The alteration of one master field F against its target namesake TF.
class TFieldAlteration : private TTypeChangeSteps {
public:
    TFieldAlteration(const TTableRun& Run, TTblData& M, TTblData& T, TFldData& F, TFldData& TF)
        : TTypeChangeSteps(Run.Tool, F, TF), run_(Run), M_(M), T_(T), F_(F), TF_(TF), t_(T.ObjName), f_(TF.ObjName) {}

    // Runs the type step and the steps after it; returns true when a step wrote what earns the alteration its
    // closing empty line.
    bool Run() {
        TypeStep();
        BlobSteps();
        DomainDefinedStep();
        NullabilityStep();
        DefaultStep();
        DescriptionStep();
        DomainChangeSteps();
        // Last: the collation the column ends with depends on the type statement written before.
        CollationStep();
        return counts_;
    }

private:
    std::string AlterColumn() const { return "ALTER TABLE " + run_.Q(t_) + " ALTER COLUMN " + run_.Q(f_); }
    void MarkViews() const {
        MarkViewsOfTable(&M_);
        MarkViewsOfTable(&T_);
    }
    std::string AlterHead() const override { return AlterColumn(); }
    std::string FieldsUpdate(const std::string& Assignment) const override {
        return "UPDATE RDB$FIELDS SET " + Assignment + FieldSourceWhere(t_, f_);
    }
    TStatement* Statement(const std::string& Text) override { return run_.FieldStatement(Text, t_, f_); }
    TStatement* Comment(const std::string& Text) override { return run_.Comment(F_, Text); }
    void Report(const std::string& What, TStatement* Explained) override {
        run_.Warn("DataType conversion: " + What + TableField(t_, f_), Explained);
    }
    // A key segment refuses a type change; the keys come back with "Create constraints...".
    void ClearForTypeChange() override {
        TF_.DropDependants();
        if (run_.Fb3()) DropKeysOnColumn(run_.Tool, t_, f_);
    }

    // A column that had no characters before: Firebird 3 gives it the set NONE, whatever its CHARACTER SET clause
    // says. Through a domain of the master's set and collation it takes both, and its plain type then keeps them.
    bool NeedsTextDomain() const {
        if (!run_.Fb3() || F_.FieldType == ftcDomain || !IsCharTypeCode(F_.FieldType) || F_.IsComputed()) return false;
        if (IsCharTypeCode(ResolvedFieldType(TF_).FieldType)) return false;
        return !SameText(F_.EffectiveCharSet(), "NONE") || !F_.OwnCollation().empty();
    }

    TStatement* TypeChange(const std::string& Clause) override {
        if (!NeedsTextDomain()) return TTypeChangeSteps::TypeChange(Clause);
        const std::string domain = run_.Q(TextDomainName(run_));
        const std::string collation = F_.OwnCollation();
        Statement("CREATE DOMAIN " + domain + " AS " + F_.TypeText() + " CHARACTER SET " + F_.EffectiveCharSet() +
                  (collation.empty() ? std::string() : " COLLATE " + collation));
        TStatement* st = Statement(AlterColumn() + " TYPE " + domain);
        Statement(AlterColumn() + " TYPE " + F_.TypeText());
        Statement("DROP DOMAIN " + domain);
        textDomain_ = true;
        return st;
    }

    // The change into the master's type: nothing when the type texts are equal; only shown for BLOB columns and
    // shorter character lengths. Returns true when the ALTER was written.
    bool AlterType() {
        typeAltered_ = true;
        const std::string newType = F_.TypeText();
        const std::string oldType = TF_.TypeText();
        if (newType == oldType) return false;
        const std::string what = oldType + " -> " + newType;

        const TFldData& resolvedNew = ResolvedFieldType(F_);
        const TFldData& resolvedOld = ResolvedFieldType(TF_);
        auto lengthOf = [](const TFldData& Field, const TFldData& Resolved) {
            if (&Resolved != &Field) return IsCharTypeCode(Resolved.FieldType) ? Resolved.Length : 0;
            return IsCharTypeCode(Field.FieldType) && !Field.IsComputed() ? Field.Length : 0;
        };
        const Integer newLength = lengthOf(F_, resolvedNew);
        const Integer oldLength = lengthOf(TF_, resolvedOld);

        if (F_.FieldType == ftcBlob || TF_.FieldType == ftcBlob || resolvedNew.FieldType == ftcBlob ||
            resolvedOld.FieldType == ftcBlob) {
            Report(what, NotSupported("BLOB-datatype conversion not supported:"));
            return false;
        }
        if (newLength > 0 && oldLength > 0 && newLength < oldLength) {
            Report(what, NotSupported("String-length truncation not supported:"));
            return false;
        }
        typeWritten_ = WriteTypeChange(what);
        return typeWritten_;
    }

    void TypeStep() {
        const bool stored = !F_.IsComputed() && !TF_.IsComputed();
        if (stored && F_.FieldType != ftcDomain && TF_.FieldType != ftcDomain && (F_.IsArray() || TF_.IsArray()) &&
            F_.TypeText() != TF_.TypeText()) {
            ArrayChanged();
            return;
        }
        // A computed column on either side is no stored type to convert: it is dropped and added again below.
        if (F_.FieldType != TF_.FieldType && stored && F_.FieldType != ftcDomain) {
            const bool floatAndTimestamp = (IsFloating(F_.FieldType) && TF_.FieldType == ftcTimeStamp) ||
                                           (IsFloating(TF_.FieldType) && F_.FieldType == ftcTimeStamp);
            // Firebird 3 refuses every system-table write: only ALTER COLUMN remains.
            if (run_.Fb3() || (run_.AlterByDdl() && !floatAndTimestamp))
                AlterType();
            else
                SystemTableConversion();
            return;
        }
        if (F_.FieldType == ftcDomain && TF_.FieldType == ftcDomain && !SameText(F_.DomainName, TF_.DomainName)) {
            DomainReplaced();
        } else if (F_.ComputedSource != TF_.ComputedSource || ComputedSetDiffers(run_.Tool, F_, TF_)) {
            ComputedChanged();
        } else if (!F_.IsComputed() && F_.FieldType == TF_.FieldType && IsCharTypeCode(F_.FieldType) &&
                   F_.Length != TF_.Length) {
            LengthChanged();
            // The new length keeps the column's set: a set that differs too would go unnoticed.
            if (run_.Fb3() && CharsetDiffers()) CharsetChanged();
        } else if (CharsetDiffers()) {
            CharsetChanged();
        } else if (run_.Fb3() && !F_.IsComputed() && (F_.Precision != TF_.Precision || F_.Scale != TF_.Scale) &&
                   (F_.FieldType == ftcNumeric || F_.FieldType == ftcDecimal)) {
            // NUMERIC(9,2) to NUMERIC(18,2) keeps the type code: without this the change would go unwritten.
            AlterType();
        }
    }

    // No server changes an array column's element type, its size or its dimensions in place ("Changing datatype is
    // not supported for BLOB or ARRAY columns"), and a system-table update would leave the stored slices unreadable:
    // the change is shown, the column keeps its rows.
    void ArrayChanged() {
        const std::string what = TF_.TypeText() + " -> " + F_.TypeText();
        Report(what, NotSupported(what + " conversion not supported:"));
    }

    // Sets compare as the server has them: a column without one has its database's, NONE and none are one.
    bool CharsetDiffers() const {
        if (!run_.Tool.IBServerOptions().FldCharsetCompare || !IsCharTypeCode(F_.FieldType)) return false;
        const std::string theirs = TF_.EffectiveCharSet();
        return !theirs.empty() && !SameText(F_.EffectiveCharSet(), theirs);
    }

    void DomainReplaced() {
        if (run_.AlterByDdl()) {
            AlterType();
        } else {
            TStatement* st =
                Statement("UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE=" + QuoteStr(F_.DomainName) +
                          " WHERE RDB$FIELD_NAME=" + QuoteStr(f_) + " AND RDB$RELATION_NAME=" + QuoteStr(t_));
            run_.Warn("DataType conversion: replace DOMAIN /" + t_ + " (" + f_ + ")/", st);
        }
        MarkViews();
    }

    void ComputedChanged() {
        Comment("Alter Field (Computed)...");
        TF_.DropDependDef();
        F_.SetObjCreated(false);
        F_.CreateDependDef();
        MarkViews();
        counts_ = true;
        // The column now stands as the master has it: nothing is left for the domain steps to convert.
        typeAltered_ = true;
    }

    void LengthChanged() {
        Comment("Alter Field (Length): from " + IntToStr(TF_.Length) + " to " + IntToStr(F_.Length) + "...");
        if (run_.Fb3()) {
            MarkViews();
            if (AlterType()) counts_ = true;
            return;
        }
        if (!run_.InterBase()) return;
        if (F_.Length < TF_.Length) {
            // A shorter length in RDB$FIELDS leaves longer stored values cut or unreadable: not written.
            TruncationNotSupported();
            return;
        }
        TStatement* st = Statement(LengthUpdate("(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
                                                "  WHERE RDB$RELATION_NAME=" + QuoteStr(t_) +
                                                " AND  RDB$FIELD_NAME=" + QuoteStr(f_) + ")"));
        run_.Warn("DataType conversion: field LENGTH change" + TableField(t_, f_) + " from " + IntToStr(TF_.Length) +
                      " to " + IntToStr(F_.Length),
                  st);
        MarkViews();
        counts_ = true;
    }

    void TruncationNotSupported() {
        Report(TF_.TypeText() + " -> " + F_.TypeText(), NotSupported("String-length truncation not supported:"));
    }

    void CharsetChanged() {
        if (run_.Fb3()) {
            // ALTER COLUMN TYPE ignores a CHARACTER SET clause, and a domain's new set would not convert stored
            // rows.
            Report("Charset difference", CharsetNotSupported());
            return;
        }
        TStatement* st = nullptr;
        const bool masterNone = F_.CharSet.empty() || SameText(F_.CharSet, "NONE");
        if (masterNone && !SameText(TF_.CharSet, "NONE")) {
            st = Statement("UPDATE RDB$FIELDS SET RDB$Character_Set_ID = NULL" + CRLF +
                           "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
                           "  WHERE RDB$RELATION_NAME=" + QuoteStr(t_) + " and RDB$FIELD_NAME=" + QuoteStr(f_) + ")");
        } else if (!masterNone) {
            st = Statement(FieldsUpdate("RDB$Character_Set_ID =" + CRLF + CharacterSetId(F_.CharSet)));
        }
        Report("Charset difference", st);
        MarkViews();
    }

    // Conversions written into RDB$FIELDS, for servers without ALTER COLUMN TYPE and for the pairs whose DDL
    // conversion the server refuses.
    void SystemTableConversion() {
        const plat::Byte from = TF_.FieldType;
        const plat::Byte to = F_.FieldType;
        const bool ib = run_.InterBase();
        auto convert = [&](const char* CommentLine, bool Written, const std::string& Assignment, bool Views,
                           const char* What) {
            if (CommentLine) Comment(CommentLine);
            if (!Written) return;
            TStatement* st = Statement(FieldsUpdate(Assignment));
            Report(What, st);
            if (Views) MarkViews();
        };
        auto toCharacter = [&](const char* TypeNumber, const char* What) {
            // A shorter character length in RDB$FIELDS would cut longer stored values.
            if (IsCharTypeCode(from) && F_.Length < TF_.Length) {
                if (ib) TruncationNotSupported();
                return;
            }
            convert(nullptr, ib,
                    "RDB$FIELD_LENGTH=" + IntToStr(F_.FieldSize) + "," + "RDB$CHARACTER_LENGTH=" + IntToStr(F_.Length) +
                        "," + CRLF + " RDB$FIELD_TYPE=" + TypeNumber,
                    true, What);
        };

        if (from == ftcFloat && to == ftcDoublePrecision) {
            convert("Alter Field (Float -> Double Precision)...", ib, "RDB$FIELD_LENGTH=8, RDB$FIELD_TYPE=27", false,
                    "FLOAT > DOUBLE PRECISION");
        } else if (from == ftcDoublePrecision && to == ftcFloat) {
            convert("Alter Field (Double Precision -> Float)...", ib, "RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=10", false,
                    "DOUBLE PRECISION > FLOAT");
        } else if (from == ftcSmallInt && to == ftcInteger) {
            convert(nullptr, true, "RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8", true, "SMALLINT > INTEGER");
        } else if (from == ftcInteger && to == ftcSmallInt) {
            convert(nullptr, true, "RDB$FIELD_LENGTH=2, RDB$FIELD_TYPE=7", true, "INTEGER > SMALLINT");
        } else if ((from == ftcInteger || from == ftcChar) && to == ftcVarChar) {
            toCharacter("37", "...to VARCHAR(...)");
        } else if ((from == ftcInteger || from == ftcVarChar) && to == ftcChar) {
            toCharacter("14", "...to CHAR(...)");
        } else if (IsDateTimeCode(from) && to == ftcFloat) {
            convert("Alter Field (Date/Time/TimeStamp -> Float)...", ib, "RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=10", true,
                    "Date/Time/TimeStamp > FLOAT");
        } else if (IsDateTimeCode(from) && to == ftcDoublePrecision) {
            convert("Alter Field (Date/Time/TimeStamp -> Double Precision)...", ib,
                    "RDB$FIELD_LENGTH=8, RDB$FIELD_TYPE=27", true, "Date/Time/TimeStamp > DOUBLE PRECISION");
        } else if ((IsFloating(from) || IsDateTimeCode(from)) && IsDateTimeCode(to)) {
            convert(nullptr, run_.Tool.IBServerOptions().SQLDialect == 3,
                    std::string("RDB$FIELD_TYPE=") + DateTimeTypeNumber(to), true, "DATE/TIME/TIMESTAMP");
        }
    }

    void BlobSteps() { TTypeChangeSteps::BlobSteps("Blob SUB_TYPE", "Blob SEGMENT_SIZE"); }

    // The set and collation the target's column has once the type statement written for it has run: an ALTER to a
    // domain gives the domain's and drops the column's own collation; a text column keeps its own through a
    // change of its plain type; one that had no characters gets what its new type says.
    std::pair<std::string, std::string> TextAfterTypeChange() const {
        if (!typeWritten_) return {TF_.EffectiveCharSet(), TF_.EffectiveCollation()};
        if (F_.FieldType == ftcDomain) {
            const TDmnData* domain = F_.Domain();
            if (!domain) return {};
            return {domain->FieldData->EffectiveCharSet(), domain->FieldData->EffectiveCollation()};
        }
        if (IsCharTypeCode(ResolvedFieldType(TF_).FieldType)) return {TF_.EffectiveCharSet(), TF_.EffectiveCollation()};
        if (textDomain_) return {F_.EffectiveCharSet(), F_.EffectiveCollation()};
        return {"NONE", "NONE"};
    }

    // Firebird 3 has no statement that changes a column's collation, and making the column again would lose its
    // rows: the change is shown, never left out silently. Collations compare as the server applies them (the
    // column's own, else its domain's, else its set's default); a set that differs is the set step's.
    void CollationStep() {
        if (!run_.Fb3() || !run_.Tool.IBServerOptions().FldCharsetCompare) return;
        if (F_.IsComputed() || TF_.IsComputed()) return;
        const std::string wanted = F_.EffectiveCollation();
        const auto [set, collation] = TextAfterTypeChange();
        if (wanted.empty() || collation.empty() || !SameText(F_.EffectiveCharSet(), set)) return;
        if (SameText(wanted, collation)) return;
        Report("Collation difference", CollationNotSupported(wanted));
        counts_ = true;
    }

    void DomainDefinedStep() {
        if (F_.FieldType != ftcField || TF_.FieldType != ftcField) return;
        const TDmnData* mine = DomainOf(F_);
        const TDmnData* theirs = DomainOf(TF_);
        const std::string mineName = mine ? mine->ObjName : std::string();
        const std::string theirName = theirs ? theirs->ObjName : std::string();
        if (SameText(mineName, theirName)) return;
        run_.Tool.WrnScript().Add("-- Table: " + t_ + " Field: " + f_ + " [Domain-defined Field's difference]");
    }

    void NullabilityStep() {
        if (F_.Nullable == TF_.Nullable) return;
        Comment("Alter Field (Null / Not Null)...");
        if (!run_.InterBase()) return;
        TStatement* st = nullptr;
        if (run_.Fb3())
            st = NullabilityDdl();
        else
            st = Statement("UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = " + std::string(F_.Nullable ? "NULL" : "1") +
                           " WHERE RDB$FIELD_NAME=" + QuoteStr(f_) + " AND RDB$RELATION_NAME=" + QuoteStr(t_));
        Report("Nullable difference", st);
        counts_ = true;
    }

    void DefaultStep() {
        if (!run_.InterBase() || F_.DefaultText() == TF_.DefaultText()) return;
        if (run_.Fb3()) {
            Fb3Default();
            return;
        }
        // The server has no DDL for a column's own default: it is made on a temporary domain and copied from
        // there into the column's row.
        auto temp = std::make_unique<TFldData>(&run_.M);
        temp->Assign(F_);
        const TDmnData* domain = DomainOf(F_);
        if (domain) temp->Assign(*domain->FieldData);
        temp->ObjName = "IBCXXX";
        temp->DefaultValue = F_.DefaultText();
        Statement("CREATE DOMAIN " + temp->GetDefinition());
        TStatement* update = Statement(
            "UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=" + CRLF +
            "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')," + CRLF +
            "RDB$DEFAULT_VALUE=" + CRLF + "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')" +
            CRLF + "WHERE RDB$FIELD_NAME=" + QuoteStr(f_) + " AND RDB$RELATION_NAME=" + QuoteStr(t_));
        Statement("DROP DOMAIN IBCXXX");
        // A plain column's type row is its own: its default there would come back, so only the column keeps one.
        if (!domain)
            Statement("UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL," + CRLF +
                      "RDB$DEFAULT_SOURCE = '' WHERE RDB$FIELD_NAME =" + CRLF +
                      "(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
                      "WHERE RDB$FIELD_NAME = " + QuoteStr(f_) + " AND RDB$RELATION_NAME = " + QuoteStr(t_) + ")");
        Report("DEFAULT difference", update);
    }

    void Fb3Default() {
        const std::string fd = F_.DefaultText();
        const std::string td = TF_.DefaultText();
        TStatement* st = nullptr;
        if (!fd.empty() && fd != DomainDefault(F_)) {
            st = Statement(AlterColumn() + " SET DEFAULT " + fd);
        } else if (!td.empty() && td != DomainDefault(TF_)) {
            // The column then takes its domain's default.
            st = Statement(AlterColumn() + " DROP DEFAULT");
        } else {
            // The default belongs to the domain, which "Alter domains..." changes; DROP DEFAULT on a column
            // without a default of its own is refused.
            return;
        }
        Report("DEFAULT difference", st);
    }

    void DescriptionStep() {
        if (!run_.Describe() || F_.Description == TF_.Description) return;
        run_.Exec.AddDescription(F_.Description, dboField, t_, f_);
    }

    void DomainChangeSteps() {
        const bool mine = DomainOf(F_) != nullptr;
        const bool theirs = DomainOf(TF_) != nullptr;
        if (mine == theirs) return;
        if (run_.Fb3()) {
            if (!typeAltered_) AlterType();
            return;
        }
        if (mine) {
            TStatement* st =
                Statement("Update rdb$Relation_Fields set Rdb$Field_Source = " + QuoteStr(F_.DomainName) + CRLF +
                          "WHERE RDB$FIELD_NAME=" + QuoteStr(f_) + " AND RDB$RELATION_NAME=" + QuoteStr(t_));
            run_.Warn("SimpleType > Domain conversion", st);
            MarkViews();
            return;
        }
        // The plain type is made on a temporary column and its type row handed to the field.
        auto temp = std::make_unique<TFldData>(&run_.M);
        temp->Assign(F_);
        temp->ObjName = "IBCTEMP";
        Statement("Alter Table " + run_.Q(t_) + " ADD " + temp->GetDefinition());
        TStatement* st =
            Statement("Update Rdb$Relation_Fields Set Rdb$Field_Source=" + CRLF +
                      "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R" + CRLF +
                      "where R.Rdb$Relation_Name = " + QuoteStr(t_) + " and R.Rdb$Field_Name='" + "IBCTEMP" + "')" +
                      CRLF + "WHERE RDB$FIELD_NAME=" + QuoteStr(f_) + " AND RDB$RELATION_NAME=" + QuoteStr(t_));
        Statement("Alter Table " + run_.Q(t_) + " DROP " + "IBCTEMP");
        run_.Warn("Domain > SimpleType conversion", st);
        MarkViews();
    }

    const TTableRun& run_;
    TTblData& M_;
    TTblData& T_;
    TFldData& F_;
    TFldData& TF_;
    // Statements address the target's column by the names the target stores.
    const std::string t_;
    const std::string f_;
    bool counts_ = false;
    bool typeAltered_ = false;
    // The type statement ran, through the domain that gives a new text column its set.
    bool typeWritten_ = false;
    bool textDomain_ = false;
};

// Table attributes that differ: the description, and the temporary kind, which only a new CREATE TABLE changes.
// SQL Anywhere's reload scripts make the table again; Firebird's rows would go with it, so there the change is
// shown and warned about.
void AlterTableAttributes(const TTableRun& Run, TTblData& M, TTblData& T) {
    if (Run.Describe() && Run.InterBase() && M.Description != T.Description)
        Run.Exec.AddDescription(M.Description, dboTable, M.ObjName, {});
    if (Run.InterBase() && M.KindText() != T.KindText()) {
        const std::string what = T.KindText() + " -> " + M.KindText();
        TStatement* shown = Run.Comment(M, "Table kind conversion not supported: " + what + CRLF + M.GetDefinition());
        Run.Warn("Table kind conversion: " + what + " /" + T.ObjName + "/", shown);
    }
    if (Run.Tool.DatabaseType != dbSQLAnywhere || M.GlobalTemporary == T.GlobalTemporary) return;
    AddDropWithLossNote(T, Run.Exec, [&] {
        return Run.Exec.Add("DROP TABLE " + M.ObjName, stStatement, M.ObjName, dboTable, odbDrop);
    });
    Run.Exec.Add(M.GetDefinition(), stStatement, M.ObjName, dboTable, odbCreate);
    if (!Run.Describe()) return;
    for (Integer i = 0; i < M.FieldCount(); ++i) {
        const TFldData* field = M.Field(i);
        if (!field || field->Description.empty()) continue;
        Run.Exec.Add("COMMENT ON COLUMN " + M.ObjName + "." + field->ObjName + " IS " +
                         Run.Tool.QuoteStr(field->Description),
                     stStatement, M.ObjName, dboTable, odbDescription);
    }
}

// A table whose fields are all in the target but in another order.
bool OrderDiffers(const TTblData& M, const TTblData& T) {
    if (M.FieldCount() != T.FieldCount()) return false;
    for (Integer i = 0; i < M.FieldCount(); ++i) {
        const TFldData* field = M.Field(i);
        if (!field) continue;
        const TFldData* other = T.FindField(field->ObjName);
        // The drop and add phases mark a table with a missing field.
        if (!other) return false;
        if (field->Position != other->Position) return true;
    }
    return false;
}

// The name of the field's domain, empty without one. Domain positions mean nothing across two collections,
// so fields are compared by the domain each one finds in its own collection.
std::string DomainNameOf(const TFldData& Field) {
    const TDmnData* domain = DomainOf(Field);
    return domain ? domain->ObjName : std::string{};
}

// A master field of a paired table whose target namesake the run dropped on the way of another change (a computed
// field over a view or procedure that went) and has not added again.
bool DroppedByRun(const TFldData& F) {
    return F.ObjDropped() && !F.ObjCreated();
}

bool SameField(const TVarenta& Tool, const TFldData& F, const TFldData& TF) {
    if (F.Nullable != TF.Nullable) return false;
    if (F.IsComputed()) return F.ComputedSource == TF.ComputedSource && !ComputedSetDiffers(Tool, F, TF);
    if (!plat::SameText(DomainNameOf(F), DomainNameOf(TF))) return false;
    if (F.DefaultText() != TF.DefaultText()) return false;
    if (F.FieldType == ftcDomain && TF.FieldType == ftcDomain) return plat::SameText(F.DomainName, TF.DomainName);
    return F.FieldType == TF.FieldType && F.FieldSize == TF.FieldSize && F.Dimensions == TF.Dimensions;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Preparation

void PrepareTables(TVarenta& Tool) {
    TCustomObjs* master = Tool.MObj();
    TCustomObjs* target = Tool.TObj();
    if (!master || !target) return;
    const bool sqlAnywhere = Tool.DatabaseType == dbSQLAnywhere;
    for (TTblData* M : Each<TTblData>(master->Tbl)) {
        auto* T = dynamic_cast<TTblData*>(M->RefObj);
        // Set on every run, not only when paired: a table the target lost since an earlier run is no longer in
        // the other structure.
        M->InOther = T != nullptr;
        M->Same = false;
        M->NeedPositionUpdate = false;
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
        if (Tool.DatabaseType == dbInterBase && M->KindText() != T->KindText()) M->Same = false;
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
            F->Same = SameField(Tool, *F, *TF);
            if (!F->Same) M->Same = false;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Phases

void DropTables(TVarenta& Tool) {
    const std::optional<TTableRun> opened = OpenRun(Tool);
    if (!opened) return;
    const TTableRun& run = *opened;

    bool dropFields = false;
    for (TTblData* T : Each<TTblData>(run.T.Tbl)) {
        TTblData* M = run.M.FindTable(T->ObjName);
        if (!M) continue;
        for (Integer f = 0; f < T->FieldCount(); ++f) {
            TFldData* TF = T->Field(f);
            if (!TF || TF->ObjDropped() || M->FindField(TF->ObjName)) continue;
            if (!dropFields) run.Comment(*T, "Drop Fields on Table...");
            dropFields = true;
            TF->DropDependDef();
            M->NeedPositionUpdate = true;
        }
    }
    if (dropFields) run.EmptyLine();

    bool dropTables = false;
    for (TTblData* T : Each<TTblData>(run.T.Tbl)) {
        if (T->ObjDropped() || run.M.FindTable(T->ObjName)) continue;
        if (!dropTables) {
            // A new attachment first: one that has used a table during the script keeps it "in use" and the
            // server refuses to drop it.
            run.Exec.AddConnect(run.T.DbConnectStr());
            run.Comment(*T, "Drop Tables...");
        }
        dropTables = true;
        T->DropDependDef();
    }
    if (dropTables) run.EmptyLine();
}

void AlterTables(TVarenta& Tool) {
    const std::optional<TTableRun> opened = OpenRun(Tool);
    if (!opened) return;
    const TTableRun& run = *opened;

    for (TTblData* M : Each<TTblData>(run.M.Tbl)) {
        auto* T = dynamic_cast<TTblData*>(M->RefObj);
        if (T && M->InOther && !M->Same) AlterTableAttributes(run, *M, *T);
    }

    bool closing = false;
    for (TTblData* M : Each<TTblData>(run.M.Tbl)) {
        auto* T = dynamic_cast<TTblData*>(M->RefObj);
        if (!T) continue;
        for (Integer f = 0; f < M->FieldCount(); ++f) {
            TFldData* F = M->Field(f);
            TFldData* TF = F ? T->FindField(F->ObjName) : nullptr;
            if (!TF) continue;
            if (TFieldAlteration(run, *M, *T, *F, *TF).Run()) closing = true;
        }
    }
    if (closing) run.EmptyLine();

    for (TTblData* M : Each<TTblData>(run.M.Tbl)) {
        auto* T = dynamic_cast<TTblData*>(M->RefObj);
        if (T && OrderDiffers(*M, *T)) M->NeedPositionUpdate = true;
    }
}

namespace {

// The master's fields that the target's table lacks, or with DroppedOnly those whose target namesake the run
// dropped. Stored fields first, computed ones in a second pass, once every field their expressions use exists. Each
// field is tried once: a stored field that failed is not tried again with the computed ones.
void AddFields(const TTableRun& run, bool DroppedOnly) {
    for (const bool deferComputed : {true, false}) {
        for (TTblData* M : Each<TTblData>(run.M.Tbl)) {
            TTblData* T = run.T.FindTable(M->ObjName);
            if (!T) continue;
            M->DeferComputed = deferComputed;
            for (Integer f = 0; f < M->FieldCount(); ++f) {
                TFldData* F = M->Field(f);
                if (!F || F->ObjCreated() || F->IsComputed() == deferComputed) continue;
                const TFldData* own = run.T.FindTableField(T->ObjName, F->ObjName);
                if (own && !own->ObjDropped()) continue;
                if (DroppedOnly && !DroppedByRun(*F)) continue;
                // One field the host refuses must not cost the others.
                try {
                    F->CreateDependDef();
                    M->NeedPositionUpdate = true;
                } catch (const std::exception& e) {
                    ShowMsg("Create field: " + M->ObjName + "/" + F->ObjName + ": " + plat::ExceptionMessage(e));
                }
            }
        }
    }
}

bool AnyFieldToRestore(const TTblData& M) {
    for (Integer f = 0; f < M.FieldCount(); ++f)
        if (const TFldData* F = M.Field(f); F && DroppedByRun(*F)) return true;
    return false;
}

} // namespace

bool FieldsToRestore(TVarenta& Tool) {
    return AnyInMaster<TTblData>(Tool, &TCustomObjs::Tbl, AnyFieldToRestore);
}

bool PositionsToRestore(TVarenta& Tool) {
    return AnyInMaster<TTblData>(Tool, &TCustomObjs::Tbl,
                                 [](const TTblData& M) { return M.NeedPositionUpdate || AnyFieldToRestore(M); });
}

void AddTableFields(TVarenta& Tool) {
    if (const std::optional<TTableRun> run = OpenRun(Tool)) AddFields(*run, run->OnlyRestores(coTable));
}

void CreateTables(TVarenta& Tool) {
    const std::optional<TTableRun> opened = OpenRun(Tool);
    if (!opened) return;
    const TTableRun& run = *opened;

    bool created = false;
    for (TTblData* M : Each<TTblData>(run.M.Tbl)) {
        if (M->ObjCreated()) continue;
        if (!created) run.Comment(*M, "Create Table...");
        created = true;
        M->CreateDependDef();
        if (!run.Describe()) continue;
        if (!M->Description.empty()) {
            if (run.Tool.DatabaseType == dbSQLAnywhere)
                run.Exec.Add("COMMENT ON TABLE " + M->ObjName + " IS " + run.Tool.QuoteStr(M->Description), stStatement,
                             M->ObjName, dboTable, odbDescription);
            else if (run.InterBase())
                run.Exec.AddDescription(M->Description, dboTable, M->ObjName, {});
        }
        if (!run.InterBase()) continue;
        for (Integer f = 0; f < M->FieldCount(); ++f) {
            const TFldData* F = M->Field(f);
            if (F && !F->Description.empty()) run.Exec.AddDescription(F->Description, dboField, M->ObjName, F->ObjName);
        }
    }
    if (created) run.EmptyLine();
}

void UpdateFieldPositions(TVarenta& Tool) {
    const std::optional<TTableRun> opened = OpenRun(Tool);
    if (!opened) return;
    const TTableRun& run = *opened;
    // Fields that phases after "Add table fields..." dropped (a computed field over a view written again) come back
    // now that everything they use exists.
    AddFields(run, true);
    if (!run.InterBase()) return;

    // Without tables selected the master's fields the target still lacks stay out of the order.
    const bool restoreOnly = run.OnlyRestores(coTable);
    for (TTblData* M : Each<TTblData>(run.M.Tbl)) {
        if (!M->NeedPositionUpdate) continue;
        // The statements address the target's columns: its stored names win where a name differs in case.
        const TTblData* T = run.T.FindTable(M->ObjName);
        const std::string table = T ? T->ObjName : M->ObjName;
        Integer position = 0;
        for (Integer f = 0; f < M->FieldCount(); ++f) {
            const TFldData* F = M->Field(f);
            if (!F || (restoreOnly && !F->ObjCreated())) continue;
            ++position;
            const TFldData* TF = T ? T->FindField(F->ObjName) : nullptr;
            const std::string field = TF ? TF->ObjName : F->ObjName;
            const std::string n = IntToStr(position);
            if (run.AlterByDdl())
                run.FieldStatement("ALTER TABLE " + run.Q(table) + " ALTER COLUMN " + run.Q(field) + " POSITION " + n,
                                   table, field);
            else
                run.FieldStatement("UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION=" + n + CRLF +
                                       " WHERE RDB$RELATION_NAME=" + QuoteStr(table) +
                                       " AND RDB$FIELD_NAME=" + QuoteStr(field),
                                   table, field);
        }
    }
}

} // namespace varenta
