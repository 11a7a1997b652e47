// Typed columns: the field-type name table, the type and definition texts, copies and server type numbers.
#include "engine/model/FldData.h"

#include <array>

#include "engine/base/ToolSettings.h"
#include "engine/model/CtrData.h"
#include "engine/model/DmnData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using plat::IntToStr;

std::string_view FieldTypeName(plat::Byte Code) {
    static constexpr std::array<std::string_view, FieldTypeNameCount + 1> Names = {
        "-- field",  "INTEGER",    "BIGINT",   "FLOAT",    "DOUBLE PRECISION", "TINYINT",
        "REAL",      "DOUBLE",     "VARCHAR",  "CHAR",     "LONG VARCHAR",     "DATE",
        "TIME",      "TIMESTAMP",  "BLOB",     "BINARY",   "LONG BINARY",      "NUMERIC",
        "DECIMAL",   "TEXT",       "SMALLINT", "QUAD",     "CSTRING",          "NATIONAL CHAR",
        "MEDIUMINT", "YEAR",       "DATETIME", "TINYBLOB", "MEDIUMBLOB",       "LONGBLOB",
        "TINYTEXT",  "MEDIUMTEXT", "LONGTEXT", "ENUM",     "BOOLEAN",          "#",
    };
    return Code < Names.size() ? Names[Code] : std::string_view{};
}

bool IsCharTypeCode(plat::Byte Code) {
    return Code == ftcVarChar || Code == ftcChar || Code == ftcCString;
}

plat::Byte TypeFromServerType(plat::Integer Code, TIBSQLDialectType Dialect) {
    switch (Code) {
    case 7:
        return ftcSmallInt;
    case 8:
        return ftcInteger;
    case 9:
        return ftcQuad;
    case 10:
        return ftcFloat;
    case 12:
        return ftcDate;
    case 13:
        return ftcTime;
    case 14:
        return ftcChar;
    case 16:
        return ftcBigInt;
    case 17: // the boolean of the older servers
    case 23: // Firebird 3 stores BOOLEAN as 23
        return ftcBoolean;
    case 27:
        return ftcDoublePrecision;
    case 35:
        return Dialect == 3 ? ftcTimeStamp : ftcDate;
    case 37:
        return ftcVarChar;
    case 40:
        return ftcCString;
    case 261:
        return ftcBlob;
    default:
        return ftcField;
    }
}

std::string ArrayDimensionsText(const std::vector<TArrayBound>& Bounds) {
    if (Bounds.empty()) return {};
    std::string text = "[";
    for (const auto& [lower, upper] : Bounds) {
        if (text.size() > 1) text += ", ";
        if (lower != 1) text += IntToStr(lower) + ":";
        text += IntToStr(upper);
    }
    return text + "]";
}

namespace {

// The name of a type code; codes outside the table print as an unknown type.
std::string TypeNameOf(plat::Byte Code) {
    const std::string_view name = Code == ftcDomain ? std::string_view{} : FieldTypeName(Code);
    return std::string(name.empty() ? FieldTypeName(ftcField) : name);
}

} // namespace

TFldData::TFldData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otField;
    ImageIndex = 0;
}

TFldData::~TFldData() = default;

bool TFldData::HasDomain() const {
    if (DomainIndex < 0) return false;
    return !Objs || DomainIndex < Objs->Dmn.Count();
}

TDmnData* TFldData::Domain() const {
    if (!HasDomain()) return nullptr;
    auto* objs = dynamic_cast<const TObjs*>(Objs);
    return objs ? objs->FindDomain(DomainName) : nullptr;
}

void TFldData::Assign(const TFldData& Source) {
    if (&Source == this) {
        DefaultValue = DefaultText();
        return;
    }
    ObjName = Source.ObjName;
    FieldType = Source.FieldType;
    FieldSize = Source.FieldSize;
    Length = Source.Length;
    ServerType = Source.ServerType;
    Precision = Source.Precision;
    Scale = Source.Scale;
    Nullable = Source.Nullable;
    DefaultUser = Source.DefaultUser;
    Position = Source.Position;
    DefaultValue = Source.DefaultText();
    InOther = Source.InOther;
    Same = Source.Same;
    DomainIndex = Source.DomainIndex;
    DomainName = Source.DomainName;
    CharSet = Source.CharSet;
    CharSetId = Source.CharSetId;
    ComputedSource = Source.ComputedSource;
    ComputedTyped = Source.ComputedTyped;
    Check = Source.Check;
    Collation = Source.Collation;
    CollationId = Source.CollationId;
    SetDescription(Source.Description);
    SubType = Source.SubType;
    SubTypeName = Source.SubTypeName;
    SegmentSize = Source.SegmentSize;
    ParamMode = Source.ParamMode;
    ByValue = Source.ByValue;
    ByDescriptor = Source.ByDescriptor;
    PassNull = Source.PassNull;
    Dimensions = Source.Dimensions;
    TypeOf = Source.TypeOf;
    TypeOfRelation = Source.TypeOfRelation;
    TypeOfField = Source.TypeOfField;
    ParamNo = Source.ParamNo;
    SortOrder = Source.SortOrder;
}

plat::Byte TFldData::TypeFromServerType(plat::Integer Code) const {
    const TToolSettings* tool = Varenta();
    return varenta::TypeFromServerType(Code, tool ? tool->IBServerOptions().SQLDialect : 3);
}

void TFldData::SetCharsetCollate(plat::Integer ACharSetId, const std::string& ACharSetName, plat::Integer ACollationId,
                                 const std::string& ACollationName) {
    const bool textBlob = FieldType == ftcBlob && (SubType == 1 || plat::SameText(SubTypeName, "TEXT"));
    bool keepCollation = false;
    if (IsCharTypeCode(FieldType) || textBlob) {
        CharSetId = ACharSetId;
        CharSet = ACharSetId == 0 ? std::string("NONE") : ACharSetName;
        const std::string collation = ACollationId == 0 ? std::string("NONE") : ACollationName;
        // The default collation of a set is not written: it would differ from a field that names none.
        keepCollation = !collation.empty() && !plat::SameText(collation, "NONE") && !plat::SameText(collation, CharSet);
        CollationId = keepCollation ? ACollationId : 0;
        Collation = keepCollation ? collation : std::string();
    }
    if (!keepCollation) {
        CollationId = 0;
        Collation.clear();
    }
}

bool TFldData::IsTextType() const {
    return IsCharTypeCode(FieldType) || (FieldType == ftcBlob && (SubType == 1 || plat::SameText(SubTypeName, "TEXT")));
}

namespace {

bool IsNoneSet(const std::string& Set) {
    return Set.empty() || plat::SameText(Set, "NONE");
}

} // namespace

std::string TFldData::EffectiveCharSet() const {
    if (FieldType == ftcDomain || HasDomain()) {
        const TDmnData* domain = Domain();
        return domain ? domain->FieldData->EffectiveCharSet() : CharSet;
    }
    if (!IsTextType()) return {};
    if (!IsNoneSet(CharSet)) return CharSet;
    // A column that names no set has the database's; NONE and no set at all are one set.
    if (CharSet.empty() && Objs && !IsNoneSet(Objs->DbCharSet)) return Objs->DbCharSet;
    return "NONE";
}

std::string TFldData::EffectiveCollation() const {
    if (IsComputed()) return {};
    const bool domainTyped = FieldType == ftcDomain || HasDomain();
    const TDmnData* domain = domainTyped ? Domain() : nullptr;
    if (!domainTyped && !IsTextType()) return {};
    if (!Collation.empty() && !plat::SameText(Collation, "NONE")) return Collation;
    if (domain) return domain->FieldData->EffectiveCollation();
    return EffectiveCharSet();
}

bool TFldData::WritesComputedType() const {
    if (!IsComputed()) return false;
    if (ComputedTyped) return true;
    if (!IsTextType() || CharSet.empty()) return false;
    // A typed computed column takes its set's default collation; one of another collation has it from a column in
    // its expression, which gives it that column's set too.
    if (!Collation.empty() && !IsNoneSet(Collation) && !plat::SameText(Collation, CharSet)) return false;
    // Without SET NAMES the connection's set is NONE.
    const std::string connection = Objs ? Objs->TextCharSet : std::string();
    return IsNoneSet(CharSet) ? !IsNoneSet(connection) : !plat::SameText(CharSet, connection);
}

std::string TFldData::OwnCollation() const {
    if (Collation.empty() || IsComputed() || plat::SameText(Collation, "NONE")) return {};
    const bool ownType = !HasDomain() && FieldType != ftcDomain;
    const TDmnData* domain = ownType ? nullptr : Domain();
    if (ownType || domain) {
        const TFldData& type = domain ? *domain->FieldData : *this;
        const std::string& given = !domain || type.Collation.empty() ? type.CharSet : type.Collation;
        if (plat::SameText(Collation, given)) return {};
    }
    return Collation;
}

std::string TFldData::DefaultText() const {
    const std::string& v = DefaultValue;
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return v;
    // A dialect-1 string in double quotes: its value, with each doubled double quote single again, becomes the
    // literal.
    std::string value;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        value += v[i];
        if (v[i] == '"' && i + 2 < v.size() && v[i + 1] == '"') ++i;
    }
    return QuoteStr(value);
}

std::string TFldData::TypeText() const {
    if (ParamNo != 0) return "PARAMETER " + IntToStr(ParamNo);
    if (!TypeOfRelation.empty()) return "TYPE OF COLUMN " + FormatName(TypeOfRelation) + "." + FormatName(TypeOfField);
    if (FieldType == ftcDomain) return (TypeOf ? "TYPE OF " : "") + FormatName(DomainName);
    if (IsComputed() && !WritesComputedType()) return "COMPUTED BY " + ComputedSource;

    std::string text = TypeNameOf(FieldType);
    if (IsCharTypeCode(FieldType)) {
        text += "(" + IntToStr(Length) + ")";
    } else if (FieldType == ftcBlob) {
        if (!SubTypeName.empty())
            text += " SUB_TYPE " + SubTypeName;
        else if (SubType != 0)
            text += " SUB_TYPE " + IntToStr(SubType);
        if (SegmentSize != 0) text += " SEGMENT SIZE " + IntToStr(SegmentSize);
    } else if (FieldType == ftcNumeric || FieldType == ftcDecimal) {
        text += "(" + IntToStr(Precision) + "," + IntToStr(Scale) + ")";
    } else if (DatabaseType() == dbSQLAnywhere) {
        // Without them SQL Anywhere makes BINARY(1) and a FLOAT of its default precision.
        if (FieldType == ftcBinary) text += "(" + IntToStr(Length) + ")";
        if (FieldType == ftcFloat && Precision > 0) text += "(" + IntToStr(Precision) + ")";
    }

    if (DatabaseType() == dbInterBase) {
        const TToolSettings* tool = Varenta();
        // Dialect 1 has one DATE type that holds date and time; dialect 3 calls that type TIMESTAMP.
        if (tool->IBServerOptions().SQLDialect != 3) {
            if (FieldType == ftcTime || FieldType == ftcTimeStamp) text = "DATE";
        } else if (FieldType == ftcDate && Objs && Objs->SqlDialect == 1) {
            text = "TIMESTAMP";
        }
    }
    // The dimensions follow the element type; a CHARACTER SET clause comes after them.
    text += Dimensions;
    if (IsComputed()) text += " COMPUTED BY " + ComputedSource;
    return text;
}

std::string TFldData::FieldDefinition() const {
    return DatabaseType() == dbMySQL ? MySQLDefinition() : InterBaseDefinition();
}

std::string TFldData::InterBaseDefinition() const {
    std::string text = TypeText();
    if (ParamNo != 0) return text;

    if (ByDescriptor) text += " BY DESCRIPTOR";
    if (ByValue) text += " BY VALUE";

    const TToolSettings* tool = Varenta();
    const bool charsetCompare = tool && tool->IBServerOptions().FldCharsetCompare;
    // A domain-typed field takes its set and collation from the domain, even when its index is stale.
    const bool ownType = !HasDomain() && FieldType != ftcDomain;
    if (ownType && (!IsComputed() || WritesComputedType()) && charsetCompare) {
        // A set equal to the database default is left out, so that it follows the database; the default is the
        // one the script's header leaves, which may be the master's. A field that names no set has its own
        // database's default, which the target's may not be.
        const TObjs* target = Objs ? Objs->TargetObjs() : nullptr;
        const std::string set = target ? EffectiveCharSet() : CharSet;
        if (!set.empty() && (!target || !plat::SameText(set, tool->TargetDbCharset()))) {
            // A computed column's set belongs to its type, before COMPUTED BY.
            const std::size_t at = IsComputed() ? text.rfind(" COMPUTED BY ") : std::string::npos;
            text.insert(at == std::string::npos ? text.size() : at, " CHARACTER SET " + set);
        }
    }
    if (PassNull) text += " NULL";

    const std::string def = DefaultText();
    // A procedure parameter's default goes last, the one place the server takes it.
    std::string lastDefault;
    switch (DatabaseType()) {
    case dbSQLAnywhere:
        text += Nullable ? " NULL" : " NOT NULL";
        if (!def.empty()) text += " DEFAULT " + def;
        if (DefaultUser) text += " DEFAULT USER";
        break;
    case dbInterBase: {
        // A default that the domain already gives is not repeated on a column. A parameter takes none from its
        // domain: its own makes it optional for callers, so it stays even when the domain's is the same.
        const bool parameter = !PrcName.empty();
        const TDmnData* domain = parameter ? nullptr : Domain();
        const std::string domainDefault = domain ? domain->FieldData->DefaultText() : std::string();
        std::string clause;
        if (!def.empty() && def != domainDefault) clause += " DEFAULT " + def;
        if (DefaultUser) clause += " DEFAULT USER";
        (parameter ? lastDefault : text) += clause;
        if (!Nullable) text += " NOT NULL";
        break;
    }
    default:
        break;
    }

    if (!Check.empty()) text += " CHECK" + EndLineComment(Check);
    // A domain's field may name a collation of its own: without it a case-insensitive column turns binary.
    if (const std::string collation = OwnCollation(); !collation.empty() && charsetCompare)
        text += " COLLATE " + collation;
    return text + lastDefault;
}

std::string TFldData::MySQLDefinition() const {
    std::string text = TypeNameOf(FieldType);
    const std::string precision = "(" + IntToStr(Precision) + ")";
    switch (FieldType) {
    case ftcVarChar:
        text += precision;
        break;
    case ftcEnum: {
        text += "(";
        for (plat::Integer i = 0; i < EnumValues.Count(); ++i) text += (i ? ", " : "") + EnumValues.Strings(i);
        text += ")";
        break;
    }
    case ftcFloat:
    case ftcDouble:
    case ftcNumeric:
    case ftcDecimal:
        // Without a declared size the type stands alone: "DOUBLE(0)" is not a type.
        if (Scale != 0)
            text += "(" + IntToStr(Precision) + "," + IntToStr(Scale) + ")";
        else if (Precision != 0)
            text += precision;
        break;
    default:
        if (Precision != 0) text += precision;
        break;
    }
    if (Unsigned) text += " UNSIGNED";
    if (Zerofill) text += " ZEROFILL";
    if (Binary) text += " BINARY";
    if (!Nullable) text += " NOT NULL";
    const std::string def = DefaultText();
    if (!def.empty()) text += " DEFAULT " + def;
    if (AutoIncrement) text += " AUTO_INCREMENT";
    return text;
}

std::string TFldData::Caption() const {
    return ObjName;
}

std::string TFldData::GetDefinition() const {
    std::string text = ObjName.empty() ? std::string() : FormatName(ObjName) + " ";
    return text + FieldDefinition();
}

void TFldData::DropDependants() {
    TCustomSQLExec* exec = SQLExec();
    const std::string dropped = TblName + "(" + ObjName + ")";
    for (TDependObj* e : Entries(UseIn)) {
        TDbObj* user = e->DependObj;
        if (!user || !e->Pending) continue;
        // A user dropped by an earlier step needs nothing more, not even its comment.
        if (user->ObjDropped()) {
            e->Pending = false;
            continue;
        }
        // A parameter declared TYPE OF COLUMN keeps the column from going: the procedure takes the master's
        // parameters first, unless the master keeps the column (a type change, which the server takes).
        if (auto* procedure = dynamic_cast<TPrcData*>(user);
            procedure && procedure->ParamsUseColumn(TblName, ObjName) && !MasterKeepsColumn()) {
            procedure->TakeMasterParams();
            e->Pending = false;
            continue;
        }
        if (auto* procedure = dynamic_cast<TPrcData*>(user); procedure && !procedure->HasStubBody()) {
            if (exec) exec->AddComment(CommentText("Empty " + procedure->ObjName + " for drop " + dropped));
            procedure->AssignEmptyBody(true);
            e->Pending = false;
            continue;
        }
        if (auto* computed = dynamic_cast<TFldData*>(user); computed && computed->IsComputed()) {
            if (exec)
                exec->AddComment(
                    CommentText("Drop " + computed->TblName + "(" + computed->ObjName + ") for drop " + dropped));
            computed->DropDependDef();
            e->Pending = false;
            continue;
        }
        if (user->ObjType == otIndex || dynamic_cast<TCtrData*>(user)) {
            user->DropDependDef();
            e->Pending = false;
        }
    }

    // Views that use the table go too; the view phases write them again from the master. Found through the
    // target's grouping: a walk of every view per dropped column would grow with their product.
    if (TObjs* target = Objs ? Objs->TargetObjs() : nullptr) {
        for (TViwData* view : target->ViewsOnTable(TblName)) {
            bool usesTable = false;
            for (TDependObj* e : Entries(view->UseOf)) {
                if (!e->Pending) continue;
                const bool namesTable =
                    e->DependObj ? e->DependObj->ObjType == otTable && plat::SameText(e->DependObj->ObjName, TblName)
                                 : plat::SameText(e->ObjName, TblName);
                if (!namesTable) continue;
                e->Pending = false;
                usesTable = true;
            }
            if (usesTable) view->DropDependDef();
        }
    }

    TDbObj::DropDependants();
}

bool TFldData::MasterKeepsColumn() const {
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    return !master || master->FindTableField(TblName, ObjName);
}

void TFldData::AfterDrop() {
    TDbObj::AfterDrop();
    // The master's field of this name has to be added again, and its table's field order written again.
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    TTblData* table = master ? master->FindTable(TblName) : nullptr;
    if (!table) return;
    if (TFldData* own = table->FindField(ObjName)) {
        own->SetObjCreated(false);
        own->SetObjDropped(true);
    }
    table->NeedPositionUpdate = true;
}

void TFldData::CreateDependencies() {
    // A field is added to a table that exists by then: its own table is no prerequisite.
    for (TDependObj* e : Entries(UseOf))
        if (OwnRelationEntry(*e)) e->Pending = false;
    TDbObj::CreateDependencies();
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    if (FieldType == ftcDomain && master) {
        TDmnData* domain = master->FindDomain(DomainName);
        if (domain && domain->NeedCreate && !domain->ObjCreated()) domain->CreateDependDef();
    }
    if (!IsComputed()) return;
    // The expression calls its external functions: they are declared first.
    for (TDependObj* e : Entries(UseOf)) {
        if (!e->Pending || !e->DependObj || e->DependObj->ObjType != otFunction) continue;
        e->DependObj->CreateDependDef();
        e->Pending = false;
    }
}

std::string TFldData::GetCreateSQL() const {
    return "ALTER TABLE " + FormatName(TblName) + " ADD " + GetDefinition();
}

void TFldData::AddCreateDescriptions(TCustomSQLExec& Exec) {
    if (!Description.empty()) Exec.AddDescription(Description, dboField, TblName, ObjName);
}

std::string TFldData::DescriptionText() const {
    if (Description.empty()) return {};
    if (Fb3Forms()) {
        // Firebird 3 has no DESCRIBE and refuses system-table writes: COMMENT ON in both modes.
        auto quote = [this](const std::string& n) { return FormatName(n); };
        if (!TblName.empty()) return CommentOnSQL(dboField, TblName, ObjName, Description, quote);
        if (!PrcName.empty()) return CommentOnSQL(dboParam, PrcName, ObjName, Description, quote);
        return {};
    }
    if (UpdateDescriptionMode() == udSysTables) return CommentText(Description);
    const std::string literal = QuoteStr(Description);
    if (!TblName.empty())
        return "DESCRIBE FIELD " + FormatName(ObjName) + " TABLE " + FormatName(TblName) + "\r\n" + literal;
    if (!PrcName.empty())
        return "DESCRIBE PARAMETER " + FormatName(ObjName) + " PROCEDURE " + FormatName(PrcName) + "\r\n" + literal;
    return {};
}

// A computed column holds nothing; neither does a column of a table the target does not have (a view's).
std::optional<TDataAtStake> TFldData::DataAtStake(const TObjs& Target, TDataCounter* Counter) const {
    if (IsComputed() || !Target.FindTable(TblName)) return std::nullopt;
    TDataAtStake stake{"column " + TblName + "." + ObjName, "value", std::nullopt, true};
    if (Counter) stake.Count = Counter->ValueCount(TblName, ObjName);
    return stake;
}

std::string TFldData::GetDropSQL() const {
    return "ALTER TABLE " + FormatName(TblName) + " DROP " + FormatName(ObjName);
}

} // namespace varenta
