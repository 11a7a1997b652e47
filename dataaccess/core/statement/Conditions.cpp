// The statement's switchable WHERE fragments.
#include "dataaccess/core/statement/Conditions.h"

#include "dataaccess/core/statement/Query.h"
#include "dataaccess/core/statement/SQLParser.h"
#include "platform/streaming.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {
// Separates name, text and enabled flag in the lines of SaveToString and LoadFromString;
// LoadFromString skips 4 characters past each marker it finds, which is this marker's length.
const char* const kMarker = "#$#$";
// In a "Data" list, a name equal to this mark is not a condition: every name read after it is one
// to remove.
const char* const kDeleted = "#@DELETED";
} // namespace

// --- TCondition ---------------------------------------------------------------------------------------------

TCondition::~TCondition() {
    // When Delete or Clear is deleting this object, the line is already handled, so it is skipped;
    // an ownerless condition has no line to remove.
    if (FDestroying || !FOwner) return;
    Integer i = Index();
    // Calls the base Delete directly, because TConditions::Delete would delete this object a
    // second time.
    if (i >= 0) FOwner->TStringList::Delete(i);
    FOwner->NotApplied();
}

Integer TCondition::Index() const {
    // A linear search through the list's objects, so each Name, Text and SetText call costs a pass
    // over the list.
    return FOwner ? FOwner->IndexOfObject(this) : -1;
}

std::string TCondition::Name() const {
    Integer i = Index();
    return i < 0 ? std::string() : FOwner->Names(i);
}

std::string TCondition::Text() const {
    Integer i = Index();
    return i < 0 ? std::string() : FOwner->ValueFromIndex(i);
}

void TCondition::SetText(const std::string& Value) {
    // Clearing the flag before the equality check means even an unchanged value counts as the
    // user's, so a later stream no longer overrides it.
    FTextFromStream = false;
    Integer i = Index();
    if (i < 0 || FOwner->ValueFromIndex(i) == Value) return;
    // The whole "name=text" line is rebuilt; the name part is kept as it was.
    FOwner->SetStrings(i, FOwner->Names(i) + "=" + Value);
    FOwner->NotApplied();
}

void TCondition::SetEnabled(bool Value) {
    // Like SetText, this marks the flag as user-set before checking whether the value actually
    // changes.
    FEnabledFromStream = false;
    if (FEnabled == Value) return;
    FEnabled = Value;
    if (FOwner) FOwner->NotApplied();
}

// --- TConditions --------------------------------------------------------------------------------------------

TConditions::~TConditions() {
    Clear();
}

TCondition* TConditions::AddCondition(const std::string& Name, const std::string& Text, bool Enabled) {
    // Both branches end with SetEnabled, so a condition made or changed here always counts as
    // user-set and is never overridden by a stream.
    TCondition* c = FindCondition(Name);
    if (c) {
        c->SetText(Text);
    } else {
        // Add goes through this class's AddObject, which creates the TCondition for the new line.
        c = Condition(Add(Name + "=" + Text));
    }
    c->SetEnabled(Enabled);
    // AddCondition always clears the applied state, even when text and flag were already equal.
    NotApplied();
    return c;
}

TCondition* TConditions::FindCondition(const std::string& Name) const {
    Integer i = IndexOfName(Name);
    return i < 0 ? nullptr : Condition(i);
}

void TConditions::RemoveCondition(const std::string& Name) {
    Integer i = IndexOfName(Name);
    if (i < 0) return;
    // This class's Delete also destroys the line's TCondition.
    Delete(i);
    NotApplied();
}

TCondition* TConditions::Condition(Integer Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    // The dynamic_cast gives nullptr for a line whose object was cleared, as Clear does before
    // emptying the list.
    return dynamic_cast<TCondition*>(Objects(Index));
}

Integer TConditions::Add(std::string S) {
    return AddObject(std::move(S), nullptr);
}

Integer TConditions::AddObject(std::string S, TObject* AObject) {
    auto* c = dynamic_cast<TCondition*>(AObject);
    // A foreign object is refused: nothing is added and -1 is answered.
    if (AObject && !c) return -1;
    if (!c) c = new TCondition(this);
    // A condition passed in is re-owned by this list, whatever owner it had.
    c->FOwner = this;
    NotApplied();
    return TStringList::AddObject(std::move(S), c);
}

void TConditions::Insert(Integer Index, std::string S) {
    InsertObject(Index, std::move(S), nullptr);
}

void TConditions::InsertObject(Integer Index, std::string S, TObject* AObject) {
    auto* c = dynamic_cast<TCondition*>(AObject);
    // As in AddObject, a foreign object is refused, here silently with nothing inserted.
    if (AObject && !c) return;
    if (!c) c = new TCondition(this);
    c->FOwner = this;
    NotApplied();
    TStringList::InsertObject(Index, std::move(S), c);
}

void TConditions::Delete(Integer Index) {
    // The object is fetched before the line is removed, because afterwards the index names the
    // following line.
    TCondition* c = Condition(Index);
    TStringList::Delete(Index);
    if (c) {
        // The flag stops the destructor from searching for its line and calling NotApplied a
        // second time.
        c->FDestroying = true;
        delete c;
    }
    NotApplied();
}

void TConditions::Clear() {
    for (Integer i = 0; i < Count(); ++i) {
        if (TCondition* c = Condition(i)) {
            c->FDestroying = true;
            delete c;
            // The object slot is nulled so the base Clear never sees a deleted pointer.
            SetObject(i, nullptr);
        }
    }
    TStringList::Clear();
    NotApplied();
}

void TConditions::Assign(const TPersistent* Source) {
    auto* list = dynamic_cast<const TStringList*>(Source);
    // A source that is no string list goes to the base Assign unchanged.
    if (!list) {
        TStringList::Assign(Source);
        return;
    }
    auto* other = dynamic_cast<const TConditions*>(Source);
    // BeginUpdate and EndUpdate stay paired even when an Add throws.
    BeginUpdate();
    try {
        Clear();
        for (Integer i = 0; i < list->Count(); ++i) {
            // Each line gets a fresh TCondition from Add; the enabled flag is copied only from
            // another TConditions, so lines from a plain string list start disabled.
            TCondition* c = Condition(Add(list->Strings(i)));
            if (other && other->Condition(i)) c->FEnabled = other->Condition(i)->Enabled();
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TConditions::JoinedText() const {
    std::string joined;
    for (Integer i = 0; i < Count(); ++i) {
        TCondition* c = Condition(i);
        // Disabled conditions and those whose text is blank add nothing to the result.
        if (!c || !c->Enabled()) continue;
        std::string text = ValueFromIndex(i);
        if (Trim(text).empty()) continue;
        joined += "(" + text + ")\r\n\r\n and ";
    }
    if (!joined.empty()) joined.resize(joined.size() - 7);
    return joined;
}

void TConditions::Apply() {
    if (!FQuery) return;
    // The csApplying bit makes Busy true, so the SQLChanging caused by this method's own SetText
    // does not forget the saved text.
    FState |= csApplying;
    // BeginSQLChange defers the parameter rebuild until EndSQLChange, so the statement is
    // re-parsed once, after the final text is in place.
    FQuery->BeginSQLChange();
    try {
        std::string joined = JoinedText();
        // The first Apply keeps the plain text; a later one first restores it through CancelApply,
        // so conditions are never ANDed in twice.
        if (!FHasSaved) {
            FSavedSQL = FQuery->SQL().Text();
            FHasSaved = true;
        } else {
            CancelApply();
        }
        if (!Trim(joined).empty()) {
            TSQLParser parser(FQuery->SQL().Text());
            Integer main = parser.MainWhereIndex();
            // Without a main WHERE the parser adds one; otherwise the existing clause keeps its
            // text and gets the joined conditions after an "and" on a new line.
            if (main < 0) {
                parser.AndCondition(joined);
            } else {
                parser.ReplaceWhereClause(main, parser.WhereClause(main) + "\r\nand " + joined);
            }
            FQuery->SQL().SetText(parser.Text());
        }
        // Set even when nothing was joined; the text then equals the saved one.
        FApplied = true;
    } catch (...) {
        // The state bit is cleared and EndSQLChange called on both paths, so the change lock stays
        // balanced.
        FState &= static_cast<Byte>(~csApplying);
        FQuery->EndSQLChange();
        throw;
    }
    FState &= static_cast<Byte>(~csApplying);
    FQuery->EndSQLChange();
}

void TConditions::CancelApply() {
    // The previous state is restored rather than zeroed, because Apply calls this while its
    // csApplying bit must stay set.
    Byte was = FState;
    FState |= csRestoring;
    try {
        FApplied = false;
        // The text is set only when it differs, which avoids a change event that would free the
        // prepared statement.
        if (FQuery && FHasSaved && FSavedSQL != FQuery->SQL().Text()) FQuery->SQL().SetText(FSavedSQL);
    } catch (...) {
        FState = was;
        throw;
    }
    FState = was;
}

void TConditions::CancelApplyIfApplied() {
    // Runs only when the conditions are applied and no apply, cancel or restore is in progress, so
    // it cannot re-enter one of them.
    if (!FApplied || FState != 0) return;
    FState |= csCancelling;
    try {
        CancelApply();
    } catch (...) {
        FState = 0;
        throw;
    }
    FState = 0;
}

void TConditions::ForgetApplied() {
    // After this, the next Apply saves the statement's current text as its new base.
    FApplied = false;
    FHasSaved = false;
    FSavedSQL.clear();
}

std::string TConditions::SaveToString() const {
    std::string out;
    for (Integer i = 0; i < Count(); ++i) {
        TCondition* c = Condition(i);
        // A missing condition object is written as disabled.
        out += Names(i) + kMarker + ValueFromIndex(i) + kMarker + (c && c->Enabled() ? "1" : "0") + "\r\n";
    }
    return out;
}

void TConditions::LoadFromString(const std::string& Value) {
    TStringList lines;
    lines.SetText(Value);
    BeginUpdate();
    try {
        Clear();
        for (Integer i = 0; i < lines.Count(); ++i) {
            const std::string& line = lines[i];
            // Blank lines, such as the one after the final line break, are skipped.
            if (line.empty()) continue;
            std::size_t first = line.find(kMarker);
            // A line without a marker becomes a condition with that whole line as its name, an
            // empty text, and disabled.
            std::string name = line.substr(0, first);
            std::string text, enabled;
            if (first != std::string::npos) {
                // The offset 4 is the marker's length.
                std::size_t from = first + 4;
                std::size_t second = line.find(kMarker, from);
                text = line.substr(from, second == std::string::npos ? std::string::npos : second - from);
                if (second != std::string::npos) enabled = line.substr(second + 4);
            }
            // Loading through AddCondition means a repeated name replaces the earlier line, and
            // loaded conditions count as user-set.
            AddCondition(name, text, Trim(enabled) == "1");
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TConditions::DefineProperties(TFiler& Filer) {
    TPersistent::DefineProperties(Filer);
    Filer.DefineProperty(
        "Strings", [this](TReader& r) { ReadStrings(r); }, nullptr, false);
    Filer.DefineProperty(
        "Enabled", [this](TReader& r) { ReadEnabled(r); }, nullptr, false);
    // "Strings" and "Enabled" have no writer, so only "Data" is ever written, and only while the
    // list holds conditions.
    Filer.DefineProperty(
        "Data", [this](TReader& r) { ReadData(r); }, [this](TWriter& w) { WriteData(w); }, Count() > 0);
}

void TConditions::ReadStrings(TReader& Reader) {
    Reader.ReadListBegin();
    BeginUpdate();
    try {
        // All lines read here start disabled until "Enabled" is read.
        Clear();
        while (!Reader.EndOfList()) Add(Reader.ReadString());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    Reader.ReadListEnd();
}

void TConditions::ReadEnabled(TReader& Reader) {
    std::string flags = Reader.ReadString();
    for (Integer i = 0; i < Count(); ++i) {
        // Condition i takes the character at 2*i+1: condition 0 reads position 1, condition 2
        // position 5. A shorter string leaves the remaining flags unchanged.
        auto at = static_cast<std::size_t>(2 * i + 1);
        if (at >= flags.size()) break;
        if (TCondition* c = Condition(i)) c->FEnabled = flags[at] == '1';
    }
    NotApplied();
}

// Without an ancestor every condition is written whole; an empty text goes as "'" so that it is not taken for
// the "unchanged" mark "0".
void TConditions::WriteData(TWriter& Writer) {
    // Each entry is written as three values: name, text, enabled flag.
    Writer.WriteListBegin();
    for (Integer i = 0; i < Count(); ++i) {
        TCondition* c = Condition(i);
        std::string text = ValueFromIndex(i);
        Writer.WriteString(Names(i));
        Writer.WriteString(text.empty() ? "'" : text);
        Writer.WriteBoolean(c && c->Enabled());
    }
    Writer.WriteListEnd();
}

void TConditions::ReadData(TReader& Reader) {
    Reader.ReadListBegin();
    // After the deletion mark each entry is a bare name, with no text or flag to read.
    bool deleted = false;
    while (!Reader.EndOfList()) {
        std::string name = Reader.ReadString();
        if (!deleted && name == kDeleted) {
            deleted = true;
            continue;
        }
        if (deleted) {
            RemoveCondition(name);
            continue;
        }
        std::string text = Reader.ReadString();
        bool enabled = Reader.ReadBoolean();
        // Undoes the writer's "'" for an empty text.
        if (text == "'") text.clear();
        // For an existing condition, stream values replace only those still marked as coming from
        // a stream; the text "0" means unchanged.
        if (TCondition* c = FindCondition(name)) {
            if (c->FEnabledFromStream) c->FEnabled = enabled;
            if (text != "0" && c->FTextFromStream) {
                // SetText clears the stream flag, so it is set again after the call.
                c->SetText(text);
                c->FTextFromStream = true;
            }
        } else if (text != "0") {
            TCondition* added = Condition(Add(name + "=" + text));
            added->FEnabled = enabled;
            added->FEnabledFromStream = added->FTextFromStream = true;
        }
    }
    Reader.ReadListEnd();
    NotApplied();
}

} // namespace varenta
