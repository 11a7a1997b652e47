// The statement list and its script text.
#include "engine/script/SQLExec.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/ToolSettings.h"
#include "engine/script/SqlText.h"
#include "platform/text.h"

namespace varenta {

using namespace plat;

// ---------------------------------------------------------------------------------------------------------
// TCustomSQLExec

TCustomSQLExec::TCustomSQLExec(TComponent* AOwner) : TComponent(AOwner) {}

TCustomSQLExec::~TCustomSQLExec() {
    Destroying();
    FStatements.clear();
}

void TCustomSQLExec::LogNextLine(const std::string& Text) {
    if (OnLogNextLine)
        OnLogNextLine(this, Text);
    else if (FVarenta)
        FVarenta->DoLogNextLine(Text);
}

void TCustomSQLExec::ProgressUpdate(Integer Value, Integer MaxValue) {
    if (OnProgressUpdate)
        OnProgressUpdate(this, Value, MaxValue);
    else if (FVarenta)
        FVarenta->DoProgressUpdate(Value, MaxValue);
}

void TCustomSQLExec::ErrorMessage(const std::string& Text) {
    if (OnErrorMessage)
        OnErrorMessage(this, Text);
    else if (FVarenta && FVarenta->OnErrorMessage)
        FVarenta->OnErrorMessage(this, Text);
    else
        ShowMsg(Text);
}

bool TCustomSQLExec::ShowFullLog() const {
    return FVarenta ? FVarenta->ShowFullLog() : true;
}

void TCustomSQLExec::DoBeforeStatementExecute(Integer Index) {
    if (OnBeforeStatementExecute) OnBeforeStatementExecute(this, Index);
}

void TCustomSQLExec::DoAfterStatementExecute(Integer Index) {
    if (OnAfterStatementExecute) OnAfterStatementExecute(this, Index);
}

std::unique_ptr<TStatement> TCustomSQLExec::CreateStatement() {
    if (OnStatementCreate) {
        // The host hands over a fresh statement; from here on the list owns it.
        std::unique_ptr<TStatement> supplied(OnStatementCreate(this));
        if (supplied) {
            if (!supplied->Owner) supplied->Owner = this;
            return supplied;
        }
    }
    return std::make_unique<TStatement>(this);
}

TStatement* TCustomSQLExec::Add(const std::string& Text, EStatType Typ, const std::string& ObjName, EDBObject ObjType,
                                EDbOperation Operation, const std::string& TblName, const std::string& Term) {
    std::unique_ptr<TStatement> st = CreateStatement();
    st->SetText(Text);
    st->Typ = Typ;
    st->ObjName = ObjName;
    st->TblName = TblName;
    st->ObjType = ObjType;
    st->Operation = Operation;
    st->Len = st->Lines.Count();
    if (!Term.empty())
        st->Term = Term;
    else if (Typ != stComment)
        st->Term = ";" + std::string(sLineBreak);
    return Accept(std::move(st));
}

TStatement* TCustomSQLExec::Accept(std::unique_ptr<TStatement> Statement) {
    bool accept = true;
    // A handler that throws leaves the list as it was; the statement goes with the unique_ptr.
    if (OnStatementAdd) OnStatementAdd(Statement.get(), accept);
    if (!accept) return nullptr;
    FStatements.push_back(std::move(Statement));
    TStatement* st = FStatements.back().get();
    TotalLines += st->Len + 1;
    switch (st->Typ) {
    case stStatement:
    case stProcedure:
    case stTrigger:
    case stDescription:
        IsUpdateScript = true;
        break;
    default:
        break;
    }
    return st;
}

void TCustomSQLExec::Clear() {
    FStatements.clear();
    TotalLines = 0;
    IsUpdateScript = false;
}

void TCustomSQLExec::Delete(Integer Index) {
    if (Index < 0 || Index >= StatementsCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    // Out of the list before it is freed, so nothing can reach it half-destroyed.
    std::unique_ptr<TStatement> st = std::move(FStatements[static_cast<std::size_t>(Index)]);
    FStatements.erase(FStatements.begin() + Index);
}

TStatement* TCustomSQLExec::Statements(Integer Index) const {
    if (Index < 0 || Index >= StatementsCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FStatements[static_cast<std::size_t>(Index)].get();
}

Integer TCustomSQLExec::IndexOf(const TStatement* Statement) const {
    for (std::size_t i = 0; i < FStatements.size(); ++i)
        if (FStatements[i].get() == Statement) return static_cast<Integer>(i);
    return -1;
}

void TCustomSQLExec::SelectAll(bool Value) {
    for (auto& st : FStatements) st->Select = Value;
}

void TCustomSQLExec::SetVarenta(TToolSettings* Value) {
    if (Value == FVarenta) return;
    TToolSettings* old = FVarenta;
    FVarenta = Value;
    if (Value) FreeNotification(Value);
    // The pair's notification is shared with the tool's own link; keep it while the tool still holds us.
    if (old && old->SQLExec() != this) RemoveFreeNotification(old);
}

namespace {

// What a drop or create statement drops or makes, as one key; empty for the statements that neither drop nor
// make an object. A table has one primary key: a new one replaces the old whatever their names.
std::string ReplaceKey(const TStatement& Statement) {
    if (Statement.Typ != stStatement && Statement.Typ != stProcedure) return {};
    if (Statement.Operation != odbDrop && Statement.Operation != odbCreate) return {};
    if (Statement.ObjType == dboUnknown || Statement.ObjType == dboGrant || Statement.ObjType == dboDatabase) return {};
    std::string key(1, static_cast<char>(Statement.ObjType));
    key += Statement.TblName;
    if (Statement.ObjType == dboPKey) return Statement.TblName.empty() ? std::string() : key;
    return key + '\0' + Statement.ObjName;
}

} // namespace

std::vector<TStatementSpan> TCustomSQLExec::ReplaceSpans() const {
    std::unordered_map<std::string, Integer> dropped; // key: index of its first drop
    std::vector<TStatementSpan> spans;
    // Tables whose primary or unique key is replaced: the span of each replacement.
    std::unordered_map<std::string, std::vector<TStatementSpan>> keyTables;
    for (Integer i = 0; i < StatementsCount(); ++i) {
        const TStatement& st = *FStatements[static_cast<std::size_t>(i)];
        if (st.Disabled) continue;
        std::string key = ReplaceKey(st);
        if (key.empty()) continue;
        if (st.Operation == odbDrop) {
            dropped.emplace(std::move(key), i);
        } else if (const auto found = dropped.find(key); found != dropped.end()) {
            spans.push_back({found->second, i});
            if (st.ObjType == dboPKey || st.ObjType == dboUnique) keyTables[st.TblName].push_back(spans.back());
        }
    }
    // The foreign keys on a replaced key are dropped before it and made again after it, whatever their names:
    // they go with it.
    if (!keyTables.empty())
        for (Integer i = 0; i < StatementsCount(); ++i) {
            const TStatement& st = *FStatements[static_cast<std::size_t>(i)];
            if (st.Disabled || st.ObjType != dboFKey || (st.Operation != odbDrop && st.Operation != odbCreate))
                continue;
            const auto found = keyTables.find(st.RefTable.str());
            if (found == keyTables.end()) continue;
            for (const TStatementSpan& key : found->second)
                spans.push_back({std::min(i, key.First), std::max(i, key.Last)});
        }
    std::sort(spans.begin(), spans.end(),
              [](const TStatementSpan& A, const TStatementSpan& B) { return A.First < B.First; });
    std::vector<TStatementSpan> joined;
    for (const TStatementSpan& span : spans) {
        if (!joined.empty() && span.First <= joined.back().Last)
            joined.back().Last = std::max(joined.back().Last, span.Last);
        else
            joined.push_back(span);
    }
    return joined;
}

void TCustomSQLExec::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && AComponent == FVarenta) FVarenta = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// TSQLExec

namespace {

const char* DescriptionKindWord(EDBObject ObjType) {
    switch (ObjType) {
    case dboUnknown:
        return "??? ";
    case dboTable:
    case dboField:
        return "TABLE ";
    case dboProcedure:
    case dboParam:
        return "PROCEDURE ";
    case dboTrigger:
        return "TRIGGER ";
    case dboFunction:
        return "EXTERNAL FUNCTION ";
    case dboException:
        return "EXCEPTION ";
    case dboIndex:
        return "INDEX ";
    case dboDomain:
        return "DOMAIN ";
    case dboView:
        return "VIEW ";
    case dboDatabase:
        return "DATABASE ";
    case dboGenerator:
        return "SEQUENCE ";
    case dboRole:
        return "ROLE ";
    default:
        return "";
    }
}

constexpr TDescribedKind Kinds[] = {
    {dboTable, "TABLE", "Rdb$Relations", "Rdb$Relation_Name"},
    // A view is no table to COMMENT ON ("Table V not found").
    {dboView, "VIEW", "Rdb$Relations", "Rdb$Relation_Name"},
    {dboProcedure, "PROCEDURE", "Rdb$Procedures", "Rdb$Procedure_Name"},
    {dboTrigger, "TRIGGER", "Rdb$Triggers", "Rdb$Trigger_Name"},
    {dboFunction, "EXTERNAL FUNCTION", "Rdb$Functions", "Rdb$Function_Name"},
    {dboException, "EXCEPTION", "Rdb$Exceptions", "Rdb$Exception_Name"},
    {dboIndex, "INDEX", "Rdb$Indices", "Rdb$Index_Name"},
    {dboDomain, "DOMAIN", "Rdb$Fields", "Rdb$Field_Name"},
    {dboGenerator, "SEQUENCE", "Rdb$Generators", "Rdb$Generator_Name"},
    {dboRole, "ROLE", "Rdb$Roles", "Rdb$Role_Name"},
};

} // namespace

std::span<const TDescribedKind> DescribedKinds() {
    return Kinds;
}

const TDescribedKind* DescribedKind(EDBObject ObjType) {
    for (const TDescribedKind& kind : Kinds)
        if (kind.Kind == ObjType) return &kind;
    return nullptr;
}

std::string CommentOnSQL(EDBObject ObjType, const std::string& ObjName, const std::string& FldName,
                         const std::string& Description, const std::function<std::string(const std::string&)>& Quote) {
    // An empty description takes the stored one away; the server keeps none as NULL.
    const std::string is = " IS " + (Description.empty() ? std::string("NULL") : QuoteStr(Description));
    if (const TDescribedKind* kind = DescribedKind(ObjType))
        return "COMMENT ON " + std::string(kind->CommentOn) + " " + Quote(ObjName) + is;
    if (ObjType == dboField) return "COMMENT ON COLUMN " + Quote(ObjName) + "." + Quote(FldName) + is;
    if (ObjType == dboParam) return "COMMENT ON PARAMETER " + Quote(ObjName) + "." + Quote(FldName) + is;
    if (ObjType == dboDatabase) return "COMMENT ON DATABASE" + is;
    return {};
}

namespace {

const char* DescribeKind(EDBObject ObjType) {
    switch (ObjType) {
    case dboTable:
        return "TABLE";
    case dboProcedure:
        return "PROCEDURE";
    case dboTrigger:
        return "TRIGGER";
    case dboFunction:
        return "FUNCTION";
    case dboException:
        return "EXCEPTION";
    case dboIndex:
        return "INDEX";
    case dboDomain:
        return "DOMAIN";
    case dboView:
        return "VIEW";
    default:
        return nullptr;
    }
}

// Appends Text to Lines split at every line break (CR LF, LF or CR), the piece after the last break included:
// a text that ends with a break leaves an empty line.
void WriteText(TStrings& Lines, std::string_view Text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        char c = Text[i];
        if (c != '\r' && c != '\n') continue;
        Lines.Add(std::string(Text.substr(start, i - start)));
        if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    Lines.Add(std::string(Text.substr(start)));
}

} // namespace

TDatabaseType TSQLExec::ToolDatabaseType() const {
    return Varenta() ? Varenta()->DatabaseType : dbAbstract;
}

bool TSQLExec::ToolGenerateCOMMIT() const {
    return Varenta() && Varenta()->GenerateCOMMIT;
}

TUpdateDescriptionType TSQLExec::ToolDescriptionMode() const {
    return Varenta() ? Varenta()->IBServerOptions().UpdateDescriptionMode : udSysTables;
}

bool TSQLExec::ToolFb3Forms() const {
    return Varenta() && Varenta()->Fb3Forms();
}

std::string TSQLExec::ToolQuoteName(const std::string& Name) const {
    return Varenta() ? Varenta()->QuoteName(Name) : Name;
}

std::string TSQLExec::ToolTermString() const {
    return TermString(ToolDatabaseType());
}

TStatement* TSQLExec::AddComment(const std::string& Text) {
    return Add(Text, stComment, "/*  */", dboUnknown, odbComment, {}, {});
}

TStatement* TSQLExec::Add_Commit() {
    if (ToolDatabaseType() == dbSQLAnywhere)
        return Add("Commit Work" + std::string(sLineBreak) + "go", st_Commit, "Commit Work", dboUnknown, odbCommit);
    return Add("COMMIT WORK;", st_Commit, "COMMIT WORK", dboUnknown, odbCommit);
}

TStatement* TSQLExec::AddDescription(const std::string& Description, EDBObject ObjType, const std::string& ObjName,
                                     const std::string& FldName) {
    const std::string L = sLineBreak;
    std::unique_ptr<TStatement> st = CreateStatement();

    std::string inner = "Update description " + std::string(DescriptionKindWord(ObjType)) + ObjName;
    if (ObjType == dboField)
        inner += " FIELD " + FldName;
    else if (ObjType == dboParam)
        inner += " PARAM " + FldName;
    inner += ":" + L + Description + L;
    const std::string comment = "/* " + CommentSafe(inner) + "*/";

    const TDatabaseType dbType = ToolDatabaseType();
    const std::string desc = QuoteStr(Description);
    std::string update;
    if (ToolFb3Forms()) {
        // Firebird 3 refuses writes to its system tables: descriptions go through COMMENT ON.
        update = CommentOnSQL(ObjType, ObjName, FldName, Description,
                              [this](const std::string& n) { return ToolQuoteName(n); });
    } else {
        const std::string set = " set Rdb$Description =" + L + desc + L + "where ";
        const TDescribedKind* kind = DescribedKind(ObjType);
        if (ObjType == dboView && dbType == dbSQLAnywhere)
            update = "COMMENT ON VIEW " + ObjName + " IS " + desc + ToolTermString();
        else if (ObjType == dboField && dbType == dbSQLAnywhere)
            update = "COMMENT ON COLUMN " + ObjName + "." + FldName + " IS " + desc + ToolTermString();
        else if (ObjType == dboView && dbType != dbInterBase)
            update.clear();
        else if (kind)
            update = "Update " + std::string(kind->Table) + set + kind->NameColumn + "=" + QuoteStr(ObjName);
        else if (ObjType == dboField && dbType == dbInterBase)
            update = "Update Rdb$Relation_Fields" + set + "Rdb$Relation_Name=" + QuoteStr(ObjName) +
                     " and Rdb$Field_Name=" + QuoteStr(FldName);
        else if (ObjType == dboParam)
            update = "Update Rdb$Procedure_Parameters" + set + "Rdb$Procedure_Name=" + QuoteStr(ObjName) +
                     " and Rdb$Parameter_Name=" + QuoteStr(FldName);
        else if (ObjType == dboDatabase)
            update = "Update Rdb$DataBase set Rdb$Description =" + L + desc;
    }

    st->Lines.SetText((update.empty() ? comment : update) + L);
    st->Typ = stDescription;
    st->Len = st->Lines.Count();
    st->Line = TotalLines;
    st->Description = Description;
    st->ObjType = ObjType;
    st->DescObjName = ObjName;
    st->ObjName = ObjName;
    st->DescFldName = FldName;
    st->Operation = odbDescription;
    st->Term.clear();
    return Accept(std::move(st));
}

std::string TSQLExec::DescriptionSQL(const TStatement* Statement) const {
    if (!Statement || Statement->Typ != stDescription) return {};
    if (ToolDatabaseType() != dbInterBase) return {};
    const std::string L = sLineBreak;
    const std::string desc = QuoteStr(Statement->Description);
    const EDBObject kind = Statement->ObjType;
    const std::string& obj = Statement->DescObjName;
    const std::string& fld = Statement->DescFldName;
    if (ToolFb3Forms()) {
        // No DESCRIBE on Firebird 3: both modes write COMMENT ON.
        return CommentOnSQL(kind, obj, fld, Statement->Description,
                            [this](const std::string& n) { return ToolQuoteName(n); });
    }
    if (ToolDescriptionMode() == udSysTables) return {};
    if (const char* word = DescribeKind(kind))
        return "DESCRIBE " + std::string(word) + " " + ToolQuoteName(obj) + L + desc;
    if (kind == dboField) return "DESCRIBE FIELD " + ToolQuoteName(fld) + " TABLE " + ToolQuoteName(obj) + L + desc;
    if (kind == dboParam)
        return "DESCRIBE PARAMETER " + ToolQuoteName(fld) + " PROCEDURE " + ToolQuoteName(obj) + L + desc;
    // Generators, roles and the database have no DESCRIBE form; Firebird 2 describes them with COMMENT ON.
    if (Varenta() && Varenta()->CommentOnForms())
        return CommentOnSQL(kind, obj, fld, Statement->Description,
                            [this](const std::string& n) { return ToolQuoteName(n); });
    return {};
}

void TSQLExec::GetScript(TStrings& Lines, bool LineReNumber) {
    const TDatabaseType dbType = ToolDatabaseType();
    const bool interBase = dbType == dbInterBase;
    const bool sqlAnywhere = dbType == dbSQLAnywhere;
    const bool generateCommit = ToolGenerateCOMMIT() && interBase;
    const bool describe = interBase && ToolDescriptionMode() == udDescribe;
    const std::string L = sLineBreak;
    bool insideSetTerm = false;
    bool connected = false;
    const Integer linesBefore = Lines.Count();
    const TScriptNames names(Varenta());
    std::vector<std::string> refused; // the statements not written, by caption

    TotalLines = Lines.Count();
    {
        for (Integer i = 0; i < StatementsCount(); ++i) {
            TStatement* st = Statements(i);
            if (LineReNumber) st->Line = Lines.Count();
            if (st->Disabled) continue;
            // Only InterBase has a connect text; a lone terminator in its place would say nothing.
            if (st->Typ == stConnect && Trim(st->Text()).empty()) continue;
            const bool body = st->Typ == stProcedure || st->Typ == stTrigger;
            if (body && !insideSetTerm) {
                if (!sqlAnywhere) {
                    WriteText(Lines, "SET TERM ^ ;" + L);
                    if (LineReNumber) st->Line = Lines.Count();
                }
                insideSetTerm = true;
            } else if (!body && st->Typ != stComment && insideSetTerm) {
                // A comment between procedure and trigger texts does not end the block.
                if (!sqlAnywhere) {
                    WriteText(Lines, "SET TERM ; ^" + L);
                    if (LineReNumber) st->Line = Lines.Count();
                }
                insideSetTerm = false;
            }
            if (st->Typ == stConnect && interBase) {
                // isql rolls back uncommitted work at a CONNECT: description and system-table updates written
                // before it would be lost.
                if (connected) {
                    WriteText(Lines, "COMMIT WORK;");
                    if (LineReNumber) st->Line = Lines.Count();
                }
                connected = true;
            }

            const std::string text = ScriptText(*st, interBase, describe);
            // isql must read the text as the one statement it is (a comment as none): a name, description or
            // definition that closes a literal, a comment or the statement early would run as SQL of its own.
            if (interBase && !IsWholeStatement(text, insideSetTerm ? "^" : ";", st->Typ == stComment)) {
                refused.push_back(st->Caption());
                continue;
            }
            WriteText(Lines, text);

            if (generateCommit && (body || st->Typ == stStatement || st->Typ == stDescription))
                WriteText(Lines, insideSetTerm ? "COMMIT WORK ^" : "COMMIT WORK;");
        }
    }
    TotalLines = Lines.Count();

    DropUnsafeScript(Lines, linesBefore, refused);
}

std::string TSQLExec::ScriptText(TStatement& St, bool InterBase, bool Describe) {
    const std::string L = sLineBreak;
    std::string text;
    switch (St.Typ) {
    case stProcedure:
    case stTrigger:
        if (InterBase)
            text = St.Text() + "^" + L;
        else
            text = Trim(St.Text()) + ToolTermString();
        break;
    case stDescription:
        if (Describe) {
            std::string replaced = DescriptionSQL(&St);
            // Kinds without a DESCRIBE form keep their own text rather than lose it.
            if (!replaced.empty()) St.Lines.SetText(replaced);
        }
        text = Trim(St.Text()) + ";" + L;
        break;
    default:
        if (St.ObjType == dboView) {
            // A text of several lines gets its terminator on a line of its own.
            text = Trim(St.Text()) + (St.Lines.Count() > 1 ? L : std::string()) + ";" + L;
        } else if (St.Typ == st_Commit || St.Typ == stComment) {
            text = Trim(St.Text());
        } else {
            // A text that ends in a "--" comment (a check's condition kept as the server stores it) gets
            // its terminator on a line of its own.
            text = EndLineComment(Trim(St.Text())) + St.Term;
        }
        break;
    }
    return text;
}

void TSQLExec::DropUnsafeScript(TStrings& Lines, Integer LinesBefore, const std::vector<std::string>& Refused) {
    std::vector<std::string> errors;
    for (const std::string& caption : Refused) errors.push_back(UnsafeStatementMessage(caption));
    if (TToolSettings* tool = Varenta())
        for (const std::string& name : tool->RefusedNames()) errors.push_back(tool->RefusedNameMessage(name));
    if (errors.empty()) return;
    // Part of a script is worse than none: it would leave the target half changed.
    while (Lines.Count() > LinesBefore) Lines.Delete(Lines.Count() - 1);
    TotalLines = Lines.Count();
    for (const std::string& error : errors) ErrorMessage(error);
}

std::string UnsafeStatementMessage(const std::string& What) {
    return "Statement not written: as isql reads it, its text is not one statement: " + What;
}

} // namespace varenta
