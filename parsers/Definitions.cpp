// Definition texts of constraints, grants and indices for the readers' keys and log lines.
#include "parsers/Definitions.h"

#include "engine/CtrData.h"
#include "engine/FldData.h"
#include "engine/GntData.h"
#include "engine/IdxData.h"
#include "engine/Objs.h"
#include "engine/Varenta.h"

namespace varenta {

namespace {

std::string NameList(const TDbObj& Obj, const plat::TStringList& List) {
    std::string text;
    for (plat::Integer i = 0; i < List.Count(); ++i) {
        if (i > 0) text += ",";
        text += Obj.FormatName(List.Strings(i));
    }
    return text;
}

std::string ActionWord(plat::Byte Action) {
    switch (Action) {
    case faCascade:
        return "CASCADE";
    case faSetDefault:
        return "SET DEFAULT";
    case faSetNull:
        return "SET NULL";
    default:
        return {};
    }
}

std::string ConstraintText(const TCtrData& C) {
    std::string text = "ALTER TABLE " + C.FormatName(C.TableName) + " ADD ";
    if (!C.ConstraintName.empty()) text += "CONSTRAINT " + C.FormatName(C.ConstraintName) + " ";
    const std::string clause = C.IndexClause.empty() ? std::string() : " " + C.IndexClause;
    switch (C.Kind) {
    case ckPrimaryKey:
        return text + "PRIMARY KEY (" + NameList(C, C.KeyFields) + ")" + clause;
    case ckUnique:
        return text + "UNIQUE (" + NameList(C, C.KeyFields) + ")" + clause;
    case ckCheck:
        return text + "CHECK" + C.CheckText;
    default:
        break;
    }
    text += "FOREIGN KEY (" + NameList(C, C.KeyFields) + ") REFERENCES " + C.FormatName(C.RefTableName);
    if (C.RefFields.Count() > 0) text += "(" + NameList(C, C.RefFields) + ")";
    const plat::Integer ods = C.Objs ? C.Objs->TargetODSVersion() : 0;
    if (ods == 0 || ods >= 9) {
        if (C.OnUpdate != faNone) text += " ON UPDATE " + ActionWord(C.OnUpdate);
        if (C.OnDelete != faNone) text += " ON DELETE " + ActionWord(C.OnDelete);
    }
    text += clause;
    if (C.CheckOnCommit) text += " CHECK ON COMMIT";
    return text;
}

std::string GranteeText(const TGntData& G) {
    switch (G.GranteeType) {
    case gtView:
        return "VIEW " + G.FormatName(G.Grantee);
    case gtTrigger:
        return "TRIGGER " + G.FormatName(G.Grantee);
    case gtProcedure:
        return "PROCEDURE " + G.FormatName(G.Grantee);
    case gtRole:
        return G.FormatName(G.Grantee);
    default:
        return G.Grantee;
    }
}

std::string GrantText(const TGntData& G) {
    if (G.ObjectType == gtNotSet) return G.GrantText;
    if (G.ObjectType == gtRole)
        return "GRANT " + G.FormatName(G.ObjectName) + " TO " + G.Grantee +
               (G.GrantOption == 1 ? " WITH ADMIN OPTION" : "");
    std::string words;
    const std::pair<plat::Byte, const char*> order[] = {{gpDelete, "DELETE, "},         {gpInsert, "INSERT, "},
                                                        {gpSelect, "SELECT, "},         {gpUpdate, "UPDATE, "},
                                                        {gpReferences, "REFERENCES, "}, {gpExecute, "EXECUTE, "}};
    for (const auto& [bit, word] : order)
        if (G.Privileges & bit) words += word;
    if (words.size() >= 2) words.resize(words.size() - 2);
    return "GRANT " + words + " ON " + (G.ObjectType == gtProcedure ? "PROCEDURE " : "") + G.FormatName(G.ObjectName) +
           " TO " + GranteeText(G) + (G.GrantOption == 1 ? " WITH GRANT OPTION" : "");
}

std::string IndexText(const TIdxData& I) {
    std::string text = "CREATE ";
    if (I.Unique) text += "UNIQUE ";
    if (I.Descending) text += "DESC ";
    text += "INDEX " + I.FormatName(I.ObjName) + " ON " + I.FormatName(I.TableName);
    if (!I.ComputedBy.empty()) return text + " COMPUTED BY" + I.ComputedBy;
    text += "(";
    for (plat::Integer i = 0; i < I.Segments.Count(); ++i) {
        if (i > 0) text += ",";
        text += I.FormatName(I.Segments.Strings(i));
        if (auto* segment = I.Segments.ObjectAs<TFldData>(i)) {
            if (segment->SortOrder == soAsc) text += " ASC";
            if (segment->SortOrder == soDesc) text += " DESC";
        }
    }
    return text + ")";
}

std::string Definition(const TDbObj& Obj) {
    std::string text = Obj.GetDefinition();
    if (!text.empty()) return text;
    if (auto* c = dynamic_cast<const TCtrData*>(&Obj)) return ConstraintText(*c);
    if (auto* g = dynamic_cast<const TGntData*>(&Obj)) return GrantText(*g);
    if (auto* i = dynamic_cast<const TIdxData*>(&Obj)) return IndexText(*i);
    return text;
}

} // namespace

std::string DefinitionText(const TDbObj& Obj, bool Dialect1) {
    TCustomVarenta* tool = Obj.Varenta();
    if (!Dialect1 || !tool) return Definition(Obj);
    TIBServerOptions& options = tool->IBServerOptions();
    const TIBSQLDialectType saved = options.SQLDialect;
    options.SQLDialect = 1;
    struct Restore {
        TIBServerOptions& Options;
        TIBSQLDialectType Dialect;
        ~Restore() { Options.SQLDialect = Dialect; }
    } restore{options, saved};
    return Definition(Obj);
}

} // namespace varenta
