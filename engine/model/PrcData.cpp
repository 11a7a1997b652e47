// Stored procedures: parameter lists, the CREATE and ALTER texts, the empty body and the procedure's own steps.
#include "engine/model/PrcData.h"

#include <memory>

#include "engine/model/Objs.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/text.h"

namespace varenta {

namespace {

// Parameters joined by ",\r\n"; Item gives one parameter's text.
template <class Fn> std::string JoinParams(const plat::TStringList& List, Fn&& Item) {
    // Builds the separator before every item but the first, so two parameters typed INTEGER and
    // VARCHAR(10) give "A INTEGER,\r\nB VARCHAR(10)". A slot without an object is skipped and
    // writes no separator, and an empty list gives an empty string.
    std::string text;
    for (plat::Integer i = 0; i < List.Count(); ++i) {
        auto* param = List.ObjectAs<TFldData>(i);
        if (!param) continue;
        if (!text.empty()) text += "," + CRLF;
        text += Item(*param, List.Strings(i));
    }
    return text;
}

// Any mode other than pmOut and pmInOut, pmIn included, writes "In ".
const char* ModeWord(plat::Byte Mode) {
    switch (Mode) {
    case pmOut:
        return "Out ";
    case pmInOut:
        return "InOut ";
    default:
        return "In ";
    }
}

} // namespace

TPrcData::TPrcData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otProcedure;
    ImageIndex = 4;
}

TPrcData::~TPrcData() = default;

// The unique_ptr frees the field if AddObject throws, and it is released only once the list holds
// it. From then on the parameter list owns the field.
TFldData* TPrcData::addParam(plat::TStringList& List, const std::string& Name) {
    auto fld = std::make_unique<TFldData>(Objs);
    fld->ObjName = Name;
    fld->PrcName = ObjName;
    List.AddObject(Name, fld.get());
    return fld.release();
}

TFldData* TPrcData::AddInParam(const std::string& Name) {
    return addParam(InParams, Name);
}
TFldData* TPrcData::AddOutParam(const std::string& Name) {
    return addParam(OutParams, Name);
}

void TPrcData::ClearParams() {
    InParams.Clear();
    OutParams.Clear();
}

std::string TPrcData::ParamsText() const {
    std::string text;
    // SQL Anywhere writes each input parameter with its mode word, and writes results either as
    // RETURNS of the first output parameter (a function) or as a Result(...) list. For example,
    // one input x INTEGER gives "(In x INTEGER)\r\n".
    if (DatabaseType() == dbSQLAnywhere) {
        if (InParams.Count() > 0)
            text += "(" +
                    JoinParams(InParams,
                               [](const TFldData& p, const std::string& name) {
                                   return ModeWord(p.ParamMode) + name + " " + p.TypeText();
                               }) +
                    ")" + CRLF;
        if (OutParams.Count() > 0) {
            if (IsFunction) {
                if (TFldData* result = OutParam(0)) text += "RETURNS " + result->TypeText();
            } else {
                text += " Result(" +
                        JoinParams(OutParams, [](const TFldData& p,
                                                 const std::string& name) { return name + " " + p.TypeText(); }) +
                        ")" + CRLF;
            }
        }
        return text;
    }
    // The other database types take each parameter's own definition text, in a bracketed input
    // list followed by a RETURNS(...) list.
    auto definition = [](const TFldData& p, const std::string&) { return p.GetDefinition(); };
    if (InParams.Count() > 0) text += "(" + JoinParams(InParams, definition) + ")" + CRLF;
    if (OutParams.Count() > 0) text += " RETURNS(" + JoinParams(OutParams, definition) + ")" + CRLF;
    return text;
}

std::string TPrcData::ProcedureText() const {
    switch (DatabaseType()) {
    case dbInterBase:
        // For InterBase this gives "PROCEDURE <name>(<params>)\r\n AS\r\n" followed by the
        // scripted body, and GetDefinition and GetAlterSQL put their verb in front of it.
        return "PROCEDURE " + FormatName(ObjName) + ParamsText() + " AS" + CRLF + ScriptBody(Body);
    case dbSQLAnywhere:
        return std::string(IsFunction ? "FUNCTION " : "PROCEDURE ") + ObjName + ParamsText() + CRLF + ScriptBody(Body);
    default:
        // No text of its own: the steps write no statement for it.
        return {};
    }
}

std::string TPrcData::GetDefinition() const {
    const std::string text = ProcedureText();
    // Keeps an empty text empty, so that a database type without procedure text never yields a
    // bare "CREATE ".
    return text.empty() ? text : "CREATE " + text;
}

std::string TPrcData::GetCreateSQL() const {
    return GetDefinition();
}

std::string TPrcData::GetAlterSQL() const {
    const std::string text = ProcedureText();
    return text.empty() ? text : "ALTER " + text;
}

std::string TPrcData::GetDropSQL() const {
    return "DROP PROCEDURE " + FormatName(ObjName);
}

std::string TPrcData::StubBody() const {
    // The SUSPEND form is used only when Fb3Forms holds and the procedure has output parameters;
    // every other case gets EmptyBody.
    return Fb3Forms() && OutParams.Count() > 0 ? std::string(" BEGIN SUSPEND; END") : EmptyBody();
}

bool TPrcData::HasStubBody() const {
    return plat::Trim(Body) == plat::Trim(StubBody());
}

std::string TPrcData::CreateText() const {
    return "CREATE PROCEDURE " + FormatName(ObjName) + ParamsText() + " AS" + CRLF + StubBody();
}

std::string TPrcData::EmptyAlterText() const {
    return "ALTER PROCEDURE " + FormatName(ObjName) + ParamsText() + " AS" + CRLF + StubBody();
}

void TPrcData::AssignEmptyBody(bool Write) {
    if (HasStubBody()) return;
    Body = StubBody();
    for (TDependObj* e : Entries(UseOf)) e->Pending = false;
    // The master's procedure gets its real body back in the restore phase.
    if (TObjs* master = Objs ? Objs->MasterObjs() : nullptr)
        if (TPrcData* own = master->FindProcedure(ObjName)) own->NeedRestore = true;
    // Without Write the model alone changes; TakeMasterParams calls it this way after it has
    // already written its own ALTER.
    if (!Write) return;
    TCustomSQLExec* exec = SQLExec();
    const std::string text = exec ? GetAlterSQL() : std::string();
    if (text.empty()) return;
    exec->AddComment(CommentText("AssignEmptyBody proc"));
    exec->Add(text, stProcedure, ObjName, dboProcedure, odbEmpty);
}

bool TPrcData::ParamsUseDomain(const std::string& Domain) const {
    for (const plat::TStringList* list : {&InParams, &OutParams})
        for (const TFldData* param : Each<TFldData>(*list))
            if (param->FieldType == ftcDomain && param->TypeOfRelation.empty() &&
                plat::SameText(param->DomainName, Domain))
                return true;
    return false;
}

bool TPrcData::ParamsUseColumn(const std::string& Table, const std::string& Field) const {
    for (const plat::TStringList* list : {&InParams, &OutParams})
        for (const TFldData* param : Each<TFldData>(*list))
            if (!param->TypeOfRelation.empty() && plat::SameText(param->TypeOfRelation, Table) &&
                (Field.empty() || plat::SameText(param->TypeOfField, Field)))
                return true;
    return false;
}

void TPrcData::TakeMasterParams() {
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    TPrcData* own = master ? master->FindProcedure(ObjName) : nullptr;
    // A procedure the master lacks is dropped instead of being reshaped.
    if (!own) {
        DropDependDef();
        return;
    }
    for (TDependObj* e : Entries(UseIn)) {
        if (!e->Pending || e->DependObj == this) continue;
        if (auto* caller = dynamic_cast<TPrcData*>(e->DependObj)) {
            if (!caller->HasStubBody()) caller->AssignEmptyBody(true);
            e->Pending = false;
        } else if (auto* trigger = dynamic_cast<TTrgData*>(e->DependObj)) {
            trigger->AssignEmptyBody();
            e->Pending = false;
        }
    }
    if (TCustomSQLExec* exec = SQLExec()) {
        exec->AddComment(CommentText("Alter empty procedure " + ObjName + " with new param-list"));
        exec->Add(own->EmptyAlterText(), stProcedure, ObjName, dboProcedure, odbEmpty);
    }
    AssignEmptyBody(false);
    own->NeedRestore = true;
    // The procedure now has the master's parameters: the later phases find no parameter change left to write.
    ClearParams();
    for (const bool output : {false, true})
        for (const TFldData* param : Each<TFldData>(output ? own->OutParams : own->InParams)) {
            TFldData* copy = output ? AddOutParam(param->ObjName) : AddInParam(param->ObjName);
            copy->Assign(*param);
            plat::Integer at = -1;
            // The copied DomainIndex is looked up again in this collection's Dmn, and set to -1
            // when the domain is absent there.
            copy->DomainIndex = Objs->Dmn.Find(copy->DomainName, at) ? at : -1;
        }
    // Recomputed so that the later comparison finds the definition already matching the master's
    // parameters.
    CurrentDefinition = GetDefinition();
}

void TPrcData::DescribeParams(TCustomSQLExec& Exec, const TPrcData* Other, bool All) const {
    for (const bool output : {false, true}) {
        const plat::TStringList& params = output ? OutParams : InParams;
        for (plat::Integer i = 0; i < params.Count(); ++i) {
            auto* param = params.ObjectAs<TFldData>(i);
            if (!param) continue;
            const TFldData* other = nullptr;
            if (Other) {
                const plat::TStringList& theirs = output ? Other->OutParams : Other->InParams;
                // Parameters are paired with Other's by name, not by position. A parameter Other
                // lacks is described only when All is set and it has a description.
                const plat::Integer j = theirs.IndexOf(params.Strings(i));
                other = j >= 0 ? theirs.ObjectAs<TFldData>(j) : nullptr;
            }
            const bool differs = other && param->Description != other->Description;
            if (differs || (All && !param->Description.empty()))
                Exec.AddDescription(param->Description, dboParam, ObjName, param->ObjName);
        }
    }
}

void TPrcData::AddCreateStatement(TCustomSQLExec& Exec, const std::string& Text) {
    Exec.Add(Text, stProcedure, ObjName, dboProcedure, odbCreate);
}

void TPrcData::AddCreateDescriptions(TCustomSQLExec& Exec) {
    if (!Description.empty()) Exec.AddDescription(Description, dboProcedure, ObjName, {});
    DescribeParams(Exec, nullptr, true);
}

void TPrcData::DropDependants() {
    // The base class's dependants are handled first; only then is the body emptied and the users
    // dropped.
    TDbObj::DropDependants();
    // Only the model's body changes here and no ALTER is written, since the DROP follows.
    if (!HasStubBody()) {
        // The DROP itself follows; an emptied body no longer needs what it used.
        Body = StubBody();
        for (TDependObj* e : Entries(UseOf)) e->Pending = false;
    }
    for (TDependObj* e : Entries(UseIn)) {
        TDbObj* user = e->DependObj;
        // A procedure that calls itself goes with its own drop.
        if (!e || !e->Pending || !user || user == this || user->ObjDropped()) continue;
        // A user that is not a field drops itself. For a field user, the entry's FieldOwner is
        // dropped instead, and a field entry without a FieldOwner stays pending.
        if (user->ObjType != otField) {
            user->DropDependDef();
            e->Pending = false;
        } else if (e->FieldOwner) {
            e->FieldOwner->DropDependDef();
            e->Pending = false;
        }
    }
    // When Objs is not a TObjs, own is null and table entries cannot be resolved to their fields,
    // so only direct computed-field users are dropped.
    TObjs* own = dynamic_cast<TObjs*>(Objs);
    // Computed fields that call the procedure would keep the server from dropping it.
    for (TDependObj* e : Entries(UseIn)) {
        if (!e->Pending || !e->DependObj) continue;
        if (auto* fld = dynamic_cast<TFldData*>(e->DependObj); fld && fld->IsComputed()) {
            fld->DropDependDef();
            e->Pending = false;
            continue;
        }
        // A table entry that names a field is resolved through FindTableField, and only a computed
        // field found that way is dropped.
        if (e->DependObj->ObjType == otTable && !e->FieldName.empty() && own)
            if (TFldData* fld = own->FindTableField(e->DependObj->ObjName, e->FieldName); fld && fld->IsComputed()) {
                fld->DropDependDef();
                e->Pending = false;
            }
    }
}

void TPrcData::CreateDependencies() {
    // The base class's dependencies come first; then each view the procedure uses is handed to
    // CreateUsedView.
    TDbObj::CreateDependencies();
    for (TDependObj* e : Entries(UseOf)) {
        if (auto* view = dynamic_cast<TViwData*>(e->DependObj)) CreateUsedView(*this, *view, "procedure");
    }
}

} // namespace varenta
