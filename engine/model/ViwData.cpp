// Views: the data model, the CREATE text, the recreate flag shared by both sides and the view's own steps.
#include "engine/model/ViwData.h"

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/model/GntData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/Walk.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"

namespace varenta {

namespace {

// The same-named views of the master and the target collection; nil where a side lacks one.
std::pair<TViwData*, TViwData*> BothSides(const TViwData& View) {
    TObjs* master = View.Objs ? View.Objs->MasterObjs() : nullptr;
    TObjs* target = View.Objs ? View.Objs->TargetObjs() : nullptr;
    return {master ? master->FindView(View.ObjName) : nullptr, target ? target->FindView(View.ObjName) : nullptr};
}

// The view has to be written before its user: it is missing, or the script has still to write the master's text.
bool UsedViewNeedsWork(const TViwData& View) {
    if (!View.ObjCreated() || View.ObjDropped()) return true;
    auto [master, target] = BothSides(View);
    return master && target && master->CurrentDefinition != target->CurrentDefinition;
}

// The view a dependency entry leads to when it is dropped: the view itself, or the view of a view column.
TViwData* DroppedViewOf(const TDependObj& E) {
    if (auto* view = dynamic_cast<TViwData*>(E.DependObj)) return view;
    if (E.DependObj && E.DependObj->ObjType == otField) return dynamic_cast<TViwData*>(E.FieldOwner);
    return nullptr;
}

// Depth-first over the views reachable from Start, without recursion; Children gives the views one object leads
// to. Each view is reached once; Visit runs when everything below a view was visited, with the view and the
// object that led to it.
template <class ChildrenFn, class VisitFn>
void WalkViewsDeepestFirst(TDbObj& Start, ChildrenFn&& Children, VisitFn&& Visit) {
    struct Frame {
        TDbObj* Obj;
        TDbObj* From;
        std::vector<TViwData*> Next;
        std::size_t Index = 0;
    };
    std::unordered_set<TDbObj*> seen{&Start};
    std::vector<Frame> stack;
    stack.push_back({&Start, nullptr, Children(Start)});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.Index < top.Next.size()) {
            TViwData* view = top.Next[top.Index++];
            if (seen.insert(view).second) {
                TDbObj* from = top.Obj;
                stack.push_back({view, from, Children(*view)});
            }
            continue;
        }
        TDbObj* obj = top.Obj;
        TDbObj* from = top.From;
        stack.pop_back();
        if (from) Visit(*static_cast<TViwData*>(obj), *from);
    }
}

// The views that CreateUsedView would reach from User, deepest first, each with the object that uses it.
std::vector<std::pair<TViwData*, TDbObj*>> UsedViewsDeepestFirst(TDbObj& User) {
    std::vector<std::pair<TViwData*, TDbObj*>> order;
    WalkViewsDeepestFirst(
        User,
        [](TDbObj& obj) {
            std::vector<TViwData*> used;
            for (TDependObj* e : Entries(obj.UseOf))
                if (auto* view = dynamic_cast<TViwData*>(e->DependObj); view && UsedViewNeedsWork(*view))
                    used.push_back(view);
            return used;
        },
        [&](TViwData& view, TDbObj& from) { order.emplace_back(&view, &from); });
    return order;
}

// The views that stand on View in the script so far: the target's users not dropped yet, and the master's users
// of the same-named view that the run created already.
std::vector<TViwData*> ViewUsers(TDbObj& View) {
    std::vector<TViwData*> users;
    auto collect = [&](const TDbObj& Of, bool Master) {
        for (TDependObj* e : Entries(Of.UseIn)) {
            TViwData* user = e && (e->Pending || Master) ? DroppedViewOf(*e) : nullptr;
            if (user && user != &View && !user->ObjDropped() && (!Master || user->ObjCreated())) users.push_back(user);
        }
    };
    collect(View, false);
    TObjs* master = View.Objs ? View.Objs->MasterObjs() : nullptr;
    if (TViwData* own = master ? master->FindView(View.ObjName) : nullptr; own && own != &View) collect(*own, true);
    return users;
}

} // namespace

TViwData::TViwData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otView;
    ImageIndex = 2;
}

TViwData::~TViwData() = default;

void TViwData::SetRecreate(bool Value) {
    FRecreate = Value;
    // Only the raw flag of the partner: setting it through SetRecreate would bounce back here.
    if (auto* other = dynamic_cast<TViwData*>(RefObj); other != nullptr && other != this && other->FRecreate != Value)
        other->FRecreate = Value;
}

TFldData* TViwData::FindColumn(const std::string& Name) const {
    const plat::Integer i = Columns.IndexOf(Name);
    return i < 0 ? nullptr : Column(i);
}

TFldData* TViwData::AddColumn(const std::string& Name) {
    auto fld = std::make_unique<TFldData>(Objs);
    fld->ObjName = Name;
    fld->TblName = ObjName;
    Columns.AddObject(Name, fld.get());
    return fld.release();
}

std::string TViwData::GetDefinition() const {
    std::string columns;
    for (plat::Integer i = 0; i < Columns.Count(); ++i)
        columns += (i ? "," : "") + CRLF + FormatName(Columns.Strings(i));
    if (!columns.empty()) columns = "(" + columns + ")";
    return "CREATE VIEW " + FormatName(ObjName) + columns + CRLF + " AS " + CRLF + SelectText;
}

std::string TViwData::GetDropSQL() const {
    return "DROP VIEW " + FormatName(ObjName);
}

void TViwData::WriteEmptyTriggers(bool All) {
    TObjs* master = Objs ? Objs->MasterObjs() : nullptr;
    TObjs* target = Objs ? Objs->TargetObjs() : nullptr;
    if (!master) return;
    TCustomSQLExec* exec = SQLExec();
    for (TTrgData* trigger : master->TriggersOn(ObjName)) {
        TTrgData* other = target ? target->FindTrigger(trigger->ObjName) : nullptr;
        if (All ? trigger->ObjCreated() && !trigger->ObjDropped() : trigger->ObjCreated() || other) continue;
        // The body may use what is not there yet; the trigger phase writes it once it is.
        const std::string text = trigger->EmptyBodyDefinition();
        if (exec && !text.empty()) exec->Add(text, stTrigger, trigger->ObjName, dboTrigger, odbEmptyCreate);
        trigger->NeedRestore = true;
        trigger->SetObjCreated(true);
        trigger->SetObjDropped(false);
        // A trigger made again over its dropped namesake lost that one's description, whatever the kinds. The
        // target's trigger stands for what the database holds now, so the trigger phase does not write it twice.
        const bool describe = other || CompareObjects().Contains(coDescription);
        if (exec && !text.empty() && describe && !trigger->Description.empty() && DatabaseType() == dbInterBase)
            exec->AddDescription(trigger->Description, dboTrigger, trigger->ObjName, {});
        if (other) {
            other->CurrentDefinition = text;
            other->Description = trigger->Description;
        }
    }
}

void TViwData::CreateDependDef() {
    if (ObjDropped()) SetObjCreated(false);
    if (ObjCreated()) WriteEmptyTriggers(false);
    bool replaces = false;
    if (TObjs* target = Objs ? Objs->TargetObjs() : nullptr)
        if (TViwData* other = target->FindView(ObjName)) {
            SetObjCreated(!other->ObjDropped());
            replaces = true;
        }
    if (ObjCreated()) return;

    CreateDependencies();
    if (ObjCreated()) return;
    if (TCustomSQLExec* exec = SQLExec()) {
        exec->AddComment(CommentText("Create view: " + ObjName + " (ViwData.CreateDependDef)"));
        exec->Add(GetCreateSQL(), stStatement, ObjName, dboView, odbCreate);
    }
    SetObjCreated(true);
    SetObjDropped(false);
    NeedCreate = false;
    WriteEmptyTriggers(true);
    // The drop of the target's namesake took its description: it comes back whatever the kinds.
    if (TCustomSQLExec* exec = SQLExec(); exec && (replaces || CompareObjects().Contains(coDescription)))
        AddCreateDescriptions(*exec);
    AfterCreate();
}

void TViwData::AddCreateDescriptions(TCustomSQLExec& Exec) {
    if (!Description.empty()) Exec.AddDescription(Description, dboView, ObjName, {});
}

void TViwData::CreateDependencies() {
    // What the view uses, written deepest first, so that each of the calls below finds its own prerequisites.
    for (auto [used, user] : UsedViewsDeepestFirst(*this))
        if (user != this) CreateUsedView(*user, *used, "view");

    TDbObj::CreateDependencies();
    TObjs* target = Objs ? Objs->TargetObjs() : nullptr;
    for (TDependObj* e : Entries(UseOf)) {
        if (!e || !e->DependObj) continue;
        if (auto* view = dynamic_cast<TViwData*>(e->DependObj)) {
            if (view != this) CreateUsedView(*this, *view, "view");
            continue;
        }
        // The server takes no view over a procedure without SUSPEND: one this run wrote with its empty body gets its
        // own body first.
        if (auto* procedure = dynamic_cast<TPrcData*>(e->DependObj)) {
            if (!procedure->NeedRestore || !procedure->ObjCreated() || procedure->OutParams.Count() == 0) continue;
            procedure->NeedRestore = false;
            procedure->CreateDependencies();
            const std::string text = procedure->GetAlterSQL();
            if (TCustomSQLExec* exec = SQLExec(); exec && !text.empty()) {
                exec->AddComment(CommentText("Procedure body for view: " + ObjName));
                exec->Add(text, stProcedure, procedure->ObjName, dboProcedure, odbAlter);
            }
            continue;
        }
        // A column the target lost since is added back before the view that selects it.
        if (e->DependObj->ObjType != otTable || e->FieldName.empty() || !target) continue;
        auto* table = dynamic_cast<TTblData*>(e->DependObj);
        TFldData* field = table ? table->FindField(e->FieldName) : nullptr;
        TFldData* other = target->FindTableField(e->DependObj->ObjName, e->FieldName);
        if (!field || !other || other->ObjCreated() || field->UseOf.Count() > 0) continue;
        field->CreateDependDef();
        field->SetObjCreated(true);
        other->SetObjCreated(true);
    }
}

void TViwData::AfterCreate() {
    TDbObj::AfterCreate();
    // A view or domain user was dropped with this view: it must be written again after it.
    for (TDependObj* e : Entries(UseIn)) {
        TDbObj* user = e->DependObj;
        if (!user || (user->ObjType != otView && user->ObjType != otDomain)) continue;
        e->Pending = true;
        for (TDependObj* back : Entries(user->UseOf))
            if (back->DependObj == this) back->Pending = true;
    }
}

void TViwData::DropViewUsers() {
    std::vector<TViwData*> users;
    WalkViewsDeepestFirst(*this, ViewUsers, [&](TViwData& view, TDbObj&) { users.push_back(&view); });
    for (TViwData* view : users)
        if (!view->ObjDropped()) view->DropDependDef();
}

void TViwData::DropDependants() {
    DropViewUsers();
    for (TDependObj* e : Entries(UseIn)) {
        if (!e || !e->Pending || !e->DependObj || e->DependObj == this) continue;
        if (auto* trigger = dynamic_cast<TTrgData*>(e->DependObj)) {
            trigger->AssignEmptyBody();
            e->Pending = false;
        } else if (auto* procedure = dynamic_cast<TPrcData*>(e->DependObj)) {
            procedure->AssignEmptyBody(true);
            e->Pending = false;
        }
    }
    if (TObjs* target = Objs ? Objs->TargetObjs() : nullptr)
        for (TTrgData* trigger : target->TriggersOn(ObjName)) {
            if (!trigger->ObjDropped()) trigger->DropDependDef();
            trigger->SetObjCreated(false);
        }
    // The server drops the view's triggers with it, also those this run wrote: they are written again with it.
    if (TObjs* master = Objs ? Objs->MasterObjs() : nullptr)
        for (TTrgData* trigger : master->TriggersOn(ObjName)) trigger->SetObjCreated(false);
    TDbObj::DropDependants();
}

void TViwData::SetObjCreated(bool Value) {
    TDbObj::SetObjCreated(Value);
    MirrorFlag(true, Value);
}

void TViwData::SetObjDropped(bool Value) {
    TDbObj::SetObjDropped(Value);
    MirrorFlag(false, Value);
}

void TViwData::MirrorFlag(bool Created, bool Value) {
    // A view dropped or created on one side counts for both: the view phases look at whichever side they hold.
    if (!Objs) return;
    for (TCustomObjs* side :
         {static_cast<TCustomObjs*>(Objs->MasterObjs()), static_cast<TCustomObjs*>(Objs->TargetObjs())}) {
        if (!side) continue;
        plat::Integer i = -1;
        if (!side->Viw.Find(ObjName, i)) continue;
        auto* view = dynamic_cast<TViwData*>(side->Viw.Objects(i));
        if (!view || view == this) continue;
        (Created ? view->FObjCreated : view->FObjDropped) = Value;
    }
}

void TViwData::AfterDrop() {
    if (TObjs* master = Objs ? Objs->MasterObjs() : nullptr)
        if (TViwData* view = master->FindView(ObjName); view && view != this) view->SetObjDropped(true);
    TDbObj::AfterDrop();
    // The server deletes the privileges on the view and those granted to it: both are given again once the view
    // is back.
    if (TObjs* master = Objs ? Objs->MasterObjs() : nullptr) {
        for (TGntData* grant : master->GrantsOn(ObjName)) grant->SetObjDropped(true);
        for (TGntData* grant : master->GrantsTo(ObjName))
            if (grant->GranteeType == gtView) grant->SetObjDropped(true);
    }
    if (!NeedDrop) {
        NeedCreate = true;
        SetObjCreated(false);
    }
}

void CreateUsedView(TDbObj& User, TViwData& Used, const std::string& UserKind) {
    TCustomSQLExec* exec = User.SQLExec();
    const std::string forUser = Used.ObjName + " for " + UserKind + ": " + User.ObjName;
    auto comment = [&](const std::string& Text) {
        if (exec) exec->AddComment(User.CommentText(Text + forUser));
    };
    if (!Used.ObjCreated() || Used.ObjDropped()) {
        comment("Create view: ");
        Used.CreateDependDef();
    }
    auto [master, target] = BothSides(Used);
    if (!master || !target || master->CurrentDefinition == target->CurrentDefinition) return;
    comment("Alter view (drop/create): ");
    comment("Alter view (drop): ");
    target->DropDependDef();
    comment("Alter view (create): ");
    master->CreateDependDef();
    target->CurrentDefinition = master->CurrentDefinition;
}

void TViwData::MarkPartsDropped() {
    for (plat::Integer i = 0; i < ColumnCount(); ++i)
        if (TFldData* col = Column(i)) col->SetObjDropped(true);
}

} // namespace varenta
