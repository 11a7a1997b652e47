// Grants: the data model and the GRANT and REVOKE texts.
#include "engine/GntData.h"

namespace varenta {

namespace {

// The privilege words of a set, in the order the texts write them; EXECUTE last.
std::string PrivilegeWords(plat::Byte Privileges, const char* Execute) {
    std::string text;
    auto add = [&](plat::Byte Bit, const char* Word) {
        if (Privileges & Bit) text += Word;
    };
    add(gpDelete, "DELETE, ");
    add(gpInsert, "INSERT, ");
    add(gpSelect, "SELECT, ");
    add(gpUpdate, "UPDATE, ");
    add(gpReferences, "REFERENCES, ");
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

std::string TGntData::GetDefinition() const {
    if (ObjectType == gtNotSet) return GrantText;
    if (ObjectType == gtRole)
        return "GRANT " + FormatName(ObjectName) + " TO " + UserText(*this) +
               (GrantOption == 1 ? " WITH ADMIN OPTION" : "");
    const std::string words = PrivilegeWords(Privileges, "EXECUTE, ");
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
    const std::string words = PrivilegeWords(Privileges, "EXECUTE ON PROCEDURE  ");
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
