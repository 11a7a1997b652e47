// Grants: the data model and the GRANT and REVOKE texts.
#include "engine/model/GntData.h"

#include "platform/text.h"

namespace varenta {

namespace {

// The privilege words of a set, in the order the texts write them; EXECUTE last. A column privilege names its
// columns after UPDATE and REFERENCES.
std::string PrivilegeWords(plat::Byte Privileges, const std::string& Execute, const std::string& Columns) {
    std::string text;
    auto add = [&](plat::Byte Bit, const std::string& Word) {
        if (Privileges & Bit) text += Word;
    };
    const std::string columns = Columns.empty() ? std::string() : " (" + Columns + ")";
    add(gpDelete, "DELETE, ");
    add(gpInsert, "INSERT, ");
    add(gpSelect, "SELECT, ");
    add(gpUpdate, "UPDATE" + columns + ", ");
    add(gpReferences, "REFERENCES" + columns + ", ");
    add(gpExecute, Execute);
    // Every word ends in two characters that are not part of the list.
    if (text.size() >= 2) text.resize(text.size() - 2);
    return text;
}

// The grantee as a user: a name like any other, quoted where it needs it. PUBLIC is the word for every user; a
// user named "public" is someone else.
std::string UserText(const TGntData& Grant) {
    return Grant.Grantee == "PUBLIC" ? Grant.Grantee : Grant.FormatName(Grant.Grantee);
}

} // namespace

TGntData::TGntData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otGrant;
    ImageIndex = 15;
}

TGntData::~TGntData() = default;

std::string TGntData::GranteeText() const {
    switch (GranteeType) {
    case gtView:
        return "VIEW " + FormatName(Grantee);
    case gtTrigger:
        return "TRIGGER " + FormatName(Grantee);
    case gtProcedure:
        return "PROCEDURE " + FormatName(Grantee);
    case gtRole:
        return FormatName(Grantee);
    default:
        return UserText(*this);
    }
}

std::string TGntData::ColumnList() const {
    std::string text;
    for (const std::string& column : Columns) {
        if (!text.empty()) text += ", ";
        text += FormatName(column);
    }
    return text;
}

bool TGntData::HasColumn(const std::string& Column) const {
    for (const std::string& c : Columns)
        if (plat::SameText(c, Column)) return true;
    return false;
}

std::unique_ptr<TGntData> TGntData::ColumnGrant(plat::Byte Privilege) const {
    auto column = std::make_unique<TGntData>(Objs);
    column->Line = Line;
    column->Privileges = Privilege;
    column->ObjectName = ObjectName;
    column->ObjectType = ObjectType;
    column->Grantee = Grantee;
    column->GranteeType = GranteeType;
    column->GrantOption = GrantOption;
    return column;
}

void TGntData::AddColumn(const std::string& Column) {
    if (HasColumn(Column)) return;
    auto at = Columns.begin();
    while (at != Columns.end() && plat::CompareText(*at, Column) < 0) ++at;
    Columns.insert(at, Column);
}

bool TGntData::SameObjectAndGrantee(const TGntData& Other) const {
    return (ObjectType == gtRole) == (Other.ObjectType == gtRole) &&
           (ObjectType == gtProcedure) == (Other.ObjectType == gtProcedure) && GranteeType == Other.GranteeType &&
           plat::SameText(ObjectName, Other.ObjectName) && plat::SameText(Grantee, Other.Grantee);
}

TGntData::TRevokeReach TGntData::RevokeReach(const TGntData& Other) const {
    using enum TRevokeReach;
    if (&Other == this || ObjectType == gtNotSet || Other.ObjectType == gtNotSet || !SameObjectAndGrantee(Other))
        return None;
    if (ObjectType == gtRole) return Whole;
    const plat::Byte common = Privileges & Other.Privileges;
    if (common == 0) return None;
    const bool everyPrivilege = (Other.Privileges & ~common) == 0;
    if (Columns.empty()) return everyPrivilege ? Whole : Partly;
    // A revoke of columns leaves the privilege on the whole table.
    if (Other.Columns.empty()) return None;
    bool any = false;
    bool every = true;
    for (const std::string& column : Other.Columns) {
        const bool taken = HasColumn(column);
        any = any || taken;
        every = every && taken;
    }
    if (!any) return None;
    return every && everyPrivilege ? Whole : Partly;
}

std::string TGntData::GetDefinition() const {
    if (ObjectType == gtNotSet) return GrantText;
    if (ObjectType == gtRole)
        return "GRANT " + FormatName(ObjectName) + " TO " + UserText(*this) +
               (GrantOption == 1 ? " WITH ADMIN OPTION" : "");
    const std::string words = PrivilegeWords(Privileges, "EXECUTE, ", ColumnList());
    // No privilege, no statement: "GRANT  ON ..." is no text the server takes.
    if (words.empty()) return {};
    return "GRANT " + words + " ON " + (ObjectType == gtProcedure ? "PROCEDURE " : "") + FormatName(ObjectName) +
           " TO " + GranteeText() + (GrantOption == 1 ? " WITH GRANT OPTION" : "");
}

std::string TGntData::GetDropSQL() const {
    // A grant known only by its text has no parts to revoke.
    if (ObjectType == gtNotSet) return {};
    if (ObjectType == gtRole) return "REVOKE " + FormatName(ObjectName) + " FROM " + UserText(*this);
    // The privileges themselves, not only their grant option: the option alone would leave a privilege the
    // master lacks.
    const std::string words = PrivilegeWords(Privileges, "EXECUTE ON PROCEDURE  ", ColumnList());
    if (words.empty()) return {};
    std::string text = "REVOKE " + words;
    text +=
        (Privileges & gpExecute) ? " " + FormatName(ObjectName) + " FROM " : " ON " + FormatName(ObjectName) + " FROM ";
    return text + GranteeText();
}

std::string TGntData::Caption() const {
    std::string caption = TDbObj::Caption();
    if (!caption.empty()) return caption;
    // A grant without a text of its own still needs a name in warnings.
    return "ON " + ObjectName + " TO " + Grantee;
}

} // namespace varenta
