// Triggers: the type text, the CREATE and ALTER texts, the empty body and the trigger's own steps.
#include "engine/model/TrgData.h"

#include <cstdint>

#include "engine/base/ToolSettings.h"
#include "engine/model/GntData.h"
#include "engine/model/Objs.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

namespace {

const char* ActionWord(std::uint32_t Group) {
    switch (Group & 3u) {
    case 1:
        return "INSERT";
    case 2:
        return "UPDATE";
    case 3:
        return "DELETE";
    default:
        return "";
    }
}

} // namespace

TTrgData::TTrgData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    Active = true;
    ObjType = otTrigger;
    ImageIndex = 5;
}

TTrgData::~TTrgData() = default;

std::string TTrgData::TypeText(plat::Integer TriggerType) {
    // Unsigned: any code read from a database gives some text, none an overflow.
    const std::uint32_t v = static_cast<std::uint32_t>(TriggerType) + 1u;
    // The code is shifted up by one before decoding, so bit 0 chooses the timing. For example, 17
    // gives v = 18 (binary 10010): bit 0 is clear, so the text starts "BEFORE ".
    std::string text = (v & 1u) ? "AFTER " : "BEFORE ";
    // Bits 1–2 give the first action. For v = 18, v >> 1 = 9 and 9 & 3 = 1, giving INSERT.
    text += ActionWord(v >> 1);
    // The two-bit groups at bits 3–4 and 5–6 each add " OR " and their action when nonzero. For v
    // = 18 the first group is 2 (UPDATE) and the second is 0, so the result is "BEFORE INSERT OR
    // UPDATE".
    for (unsigned shift : {3u, 5u})
        if ((v >> shift) & 3u) text += std::string(" OR ") + ActionWord(v >> shift);
    return text;
}

// Only the InterBase header formats the names and uses the server type code. The SQL Anywhere
// header writes the names as they stand and takes its timing and events from Timing and Events.
std::string TTrgData::DefinitionWithBody(const std::string& X) const {
    switch (DatabaseType()) {
    case dbInterBase:
        if (RelationName.empty()) return {};
        return "CREATE TRIGGER " + FormatName(ObjName) + " FOR " + FormatName(RelationName) + CRLF +
               (Active ? "ACTIVE " : "INACTIVE ") + TypeText(TriggerType) + " POSITION " + plat::IntToStr(Position) +
               " " + CRLF + ScriptBody(X);
    case dbSQLAnywhere: {
        if (RelationName.empty()) return {};
        std::string events;
        // Events are listed in insert, update, delete order and joined by commas. For example,
        // Events = 10 (teInsert | teDelete) gives "INSERT, DELETE".
        for (auto [bit, word] : {std::pair{teInsert, "INSERT"}, {teUpdate, "UPDATE"}, {teDelete, "DELETE"}})
            if (Events & bit) events += (events.empty() ? "" : ", ") + std::string(word);
        // A Timing that is neither ttBefore nor ttAfter writes no timing word.
        const char* timing = Timing == ttBefore ? "BEFORE " : Timing == ttAfter ? "AFTER " : "";
        return "CREATE TRIGGER " + CRLF + ObjName + " " + timing + events + " ORDER " + plat::IntToStr(Position) +
               " ON" + CRLF + RelationName + CRLF + ScriptBody(X);
    }
    default:
        return {};
    }
}

std::string TTrgData::GetDefinition() const {
    return DefinitionWithBody(Body);
}

std::string TTrgData::GetSourceDefinition() const {
    // The body as first read, kept from the first time it is asked for.
    auto& self = const_cast<TTrgData&>(*this);
    if (self.SourceBody.empty()) self.SourceBody = Body;
    return DefinitionWithBody(SourceBody);
}

std::string TTrgData::EmptyBodyDefinition() const {
    return DefinitionWithBody(EmptyBody());
}

std::string TTrgData::GetAlterSQL() const {
    const TDatabaseType type = DatabaseType();
    if (type != dbInterBase && type != dbSQLAnywhere) return {};
    const TToolSettings* tool = Varenta();
    // Without tool settings the body is written exactly as stored. Otherwise it is trimmed and
    // passed through ScriptBody unless KeepLines is set.
    const bool keep = !tool || tool->KeepLines;
    return "ALTER TRIGGER " + FormatName(ObjName) + CRLF + (keep ? Body : ScriptBody(plat::Trim(Body)));
}

std::string TTrgData::AlterHeaderSQL() const {
    if (DatabaseType() != dbInterBase) return {};
    return "ALTER TRIGGER " + FormatName(ObjName) + CRLF + (Active ? "ACTIVE " : "INACTIVE ") + TypeText(TriggerType) +
           " POSITION " + plat::IntToStr(Position) + " " + CRLF + ScriptBody(Body);
}

std::string TTrgData::GetDropSQL() const {
    return "DROP TRIGGER " + FormatName(ObjName);
}

void TTrgData::AssignEmptyBody() {
    // Returning early keeps a second call from writing another ALTER or changing any flags.
    if (Body == EmptyBody()) return;
    Body = EmptyBody();
    for (TDependObj* e : Entries(UseOf)) e->Pending = false;
    if (TObjs* master = Objs ? Objs->MasterObjs() : nullptr)
        if (TTrgData* own = master->FindTrigger(ObjName)) own->NeedRestore = true;
    // A dropped trigger still gets the empty body and the flags above, but no statement is written
    // for it.
    if (ObjDropped()) return;
    TCustomSQLExec* exec = SQLExec();
    // GetAlterSQL is empty for other database types, so in that case nothing is added.
    const std::string text = exec ? GetAlterSQL() : std::string();
    if (!text.empty()) exec->Add(text, stTrigger, ObjName, dboTrigger, odbAlter);
}

void TTrgData::AddCreateStatement(TCustomSQLExec& Exec, const std::string& Text) {
    Exec.Add(Text, stTrigger, ObjName, dboTrigger, odbCreate);
}

void TTrgData::NoteCreated() {
    CreatedBody = Body;
    // The created body no longer waits on its users: their entries are cleared.
    for (TDependObj* e : Entries(UseIn)) e->Pending = false;
}

void TTrgData::DropDependDef() {
    TDbObj::DropDependDef();
}

void TTrgData::DropDependants() {
    // Other triggers whose bodies use the view this trigger belongs to are emptied first.
    if (TObjs* target = Objs ? Objs->TargetObjs() : nullptr)
        if (TViwData* view = target->FindView(RelationName))
            for (TDependObj* e : Entries(view->UseIn)) {
                // Only pending entries that lead to a trigger are considered.
                auto* other = e->Pending ? dynamic_cast<TTrgData*>(e->DependObj) : nullptr;
                // The trigger itself is skipped by name (case ignored), as are triggers the script
                // has not created and triggers whose body is already empty.
                if (!other || plat::SameText(other->ObjName, ObjName) || !other->ObjCreated() ||
                    other->Body == EmptyBody())
                    continue;
                other->AssignEmptyBody();
                e->Pending = false;
            }
    // The base steps run only after the other triggers have been emptied.
    TDbObj::DropDependants();
}

void TTrgData::AfterDrop() {
    TDbObj::AfterDrop();
    // Only grants whose grantee type is a trigger are marked. A grant to the same name with
    // another grantee type is left as it is.
    if (TObjs* master = Objs ? Objs->MasterObjs() : nullptr)
        for (TGntData* grant : master->GrantsTo(ObjName))
            if (grant->GranteeType == gtTrigger) grant->SetObjDropped(true);
}

std::string TTrgData::ActivitySQL() const {
    return "ALTER TRIGGER " + FormatName(ObjName) + (Active ? " ACTIVE" : " INACTIVE");
}

} // namespace varenta
