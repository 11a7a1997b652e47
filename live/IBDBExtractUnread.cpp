// What the live reader leaves out: objects and attributes of a database that the structure model does not carry,
// each named in one warning, so that an update written without them says so.
#include "live/IBDBExtract.h"
#include "live/QueryLines.h"

#include "engine/compare/Varenta.h"
#include "engine/model/GntData.h"
#include "engine/model/Objs.h"
#include "platform/convert.h"
#include "platform/text.h"

#include <array>
#include <functional>

namespace varenta {

using plat::Integer;

namespace {

using sql::Lines;

// Grantee types the model cannot write: it would grant to a user of that name.
constexpr Integer GranteeFunction = 15;
constexpr Integer GranteePackage = 18;

const char* const PackagesSQL = "select RDB$PACKAGE_NAME from RDB$PACKAGES where RDB$SYSTEM_FLAG = 0 or "
                                "RDB$SYSTEM_FLAG is null order by RDB$PACKAGE_NAME";

const char* const IdentityColumnsSQL = "select RDB$RELATION_NAME, RDB$FIELD_NAME from RDB$RELATION_FIELDS where "
                                       "RDB$IDENTITY_TYPE is not null order by RDB$RELATION_NAME, RDB$FIELD_POSITION";

// The grants the grants step does not read: on objects other than relations, procedures and roles, and to
// functions and packages. An owner's own rows name the owner as grantor too, and the server's have none.
const char* const UnreadPrivilegesSQL =
    "select P.RDB$USER, P.RDB$USER_TYPE, P.RDB$PRIVILEGE, P.RDB$GRANT_OPTION, P.RDB$RELATION_NAME, "
    "P.RDB$OBJECT_TYPE, P.RDB$FIELD_NAME from RDB$USER_PRIVILEGES P where P.RDB$USER <> P.RDB$GRANTOR and "
    "(P.RDB$OBJECT_TYPE not in (0, 5, 13) or P.RDB$USER_TYPE in (15, 18)) order by P.RDB$OBJECT_TYPE, "
    "P.RDB$RELATION_NAME, P.RDB$USER_TYPE, P.RDB$USER, P.RDB$GRANT_OPTION, P.RDB$FIELD_NAME, P.RDB$PRIVILEGE";

const char* const CollationsSQL = "select RDB$COLLATION_NAME from RDB$COLLATIONS where RDB$SYSTEM_FLAG = 0 order by "
                                  "RDB$COLLATION_NAME";

const char* const MappingsSQL = "select RDB$MAP_NAME from RDB$AUTH_MAPPING where RDB$SYSTEM_FLAG = 0 or "
                                "RDB$SYSTEM_FLAG is null order by RDB$MAP_NAME";

const char* const BlobFiltersSQL = "select RDB$FUNCTION_NAME from RDB$FILTERS where RDB$SYSTEM_FLAG = 0 or "
                                   "RDB$SYSTEM_FLAG is null order by RDB$FUNCTION_NAME";

const char* const SequenceOptionsSQL =
    "select RDB$GENERATOR_NAME, RDB$INITIAL_VALUE, RDB$GENERATOR_INCREMENT from RDB$GENERATORS where "
    "(RDB$SYSTEM_FLAG = 0 or RDB$SYSTEM_FLAG is null) and (RDB$INITIAL_VALUE <> 0 or RDB$GENERATOR_INCREMENT <> 1) "
    "order by RDB$GENERATOR_NAME";

// Descriptions the model has no place for: of character sets.
const char* const UnreadDescriptionsSQL = "select 'CHARACTER SET' KIND, RDB$CHARACTER_SET_NAME NAME from "
                                          "RDB$CHARACTER_SETS where RDB$DESCRIPTION is not null";

// A character set whose default collation was changed from its own (ALTER CHARACTER SET … SET DEFAULT COLLATION).
const char* const DefaultCollationsSQL = "select RDB$CHARACTER_SET_NAME, RDB$DEFAULT_COLLATE_NAME from "
                                         "RDB$CHARACTER_SETS where RDB$DEFAULT_COLLATE_NAME <> RDB$CHARACTER_SET_NAME "
                                         "order by RDB$CHARACTER_SET_NAME";

std::string PrivilegeWord(const std::string& Code) {
    static const std::array<std::pair<char, const char*>, 10> words = {{{'S', "SELECT"},
                                                                        {'I', "INSERT"},
                                                                        {'U', "UPDATE"},
                                                                        {'D', "DELETE"},
                                                                        {'R', "REFERENCES"},
                                                                        {'X', "EXECUTE"},
                                                                        {'G', "USAGE"},
                                                                        {'C', "CREATE"},
                                                                        {'L', "ALTER ANY"},
                                                                        {'O', "DROP ANY"}}};
    for (const auto& [code, word] : words)
        if (Code.size() == 1 && Code[0] == code) return word;
    return Code;
}

// The object of a grant as GRANT names it; for the privileges to create, alter or drop a kind of object, the
// kind (the catalogue names it SQL$TABLES, SQL$CHARSETS ...).
std::string GrantedObject(Integer ObjectType, const std::string& Name) {
    switch (ObjectType) {
    case 5:
        return "PROCEDURE " + Name;
    case 7:
        return "EXCEPTION " + Name;
    case 9:
        return "DOMAIN " + Name;
    case 11:
        return "CHARACTER SET " + Name;
    case 14:
        return "SEQUENCE " + Name;
    case 15:
        return "FUNCTION " + Name;
    case 17:
        return "COLLATION " + Name;
    case 18:
        return "PACKAGE " + Name;
    default:
        break;
    }
    if (ObjectType < 20) return Name;
    std::string kind = Name.rfind("SQL$", 0) == 0 ? Name.substr(4) : Name;
    if (kind == "CHARSETS") return "CHARACTER SET";
    if (!kind.empty() && kind.back() == 'S') kind.pop_back();
    return kind;
}

std::string GranteeText(Integer Type, const std::string& Name) {
    switch (Type) {
    case gtView:
        return "VIEW " + Name;
    case gtTrigger:
        return "TRIGGER " + Name;
    case gtProcedure:
        return "PROCEDURE " + Name;
    case gtRole:
        return "ROLE " + Name;
    case gtUser:
        // As the extract writes a user grantee; PUBLIC stands alone.
        return Name == "PUBLIC" ? Name : "USER " + Name;
    case GranteeFunction:
        return "FUNCTION " + Name;
    case GranteePackage:
        return "PACKAGE " + Name;
    default:
        return Name;
    }
}

} // namespace

bool TIBDBExtract::UnreadGrantee(Integer GranteeType) {
    return GranteeType == GranteeFunction || GranteeType == GranteePackage;
}

std::string TIBDBExtract::TableLessTriggerWarning(plat::Int64 TriggerType, const std::string& Name) {
    static constexpr std::array<const char*, 5> events = {"ON CONNECT", "ON DISCONNECT", "ON TRANSACTION START",
                                                          "ON TRANSACTION COMMIT", "ON TRANSACTION ROLLBACK"};
    if (TriggerType >= 8192 && TriggerType < 8192 + static_cast<plat::Int64>(events.size()))
        return "Database trigger not read: " + Name + " (" + events[static_cast<std::size_t>(TriggerType - 8192)] + ")";
    // DDL triggers carry the bit 16384 beside the statement kinds they fire on.
    if ((TriggerType & 16384) != 0) return "DDL trigger not read: " + Name;
    return "Trigger without table not read: " + Name;
}

void TIBDBExtract::Warning(const std::string& Text) {
    if (TToolSettings* tool = Varenta())
        tool->WrnScript().Add(Text);
    else
        LogLine("Warning: " + Text);
}

std::vector<TLiveQueryText> TIBDBExtract::UnreadQueryTexts(Integer ODS) {
    std::vector<TLiveQueryText> texts;
    if (ODS >= 11) {
        texts.push_back({"collations", CollationsSQL});
        texts.push_back({"unread descriptions", UnreadDescriptionsSQL});
        texts.push_back({"default collations", DefaultCollationsSQL});
    }
    if (ODS >= 12) {
        texts.push_back({"packages", PackagesSQL});
        texts.push_back({"identity columns", IdentityColumnsSQL});
        texts.push_back({"sequence options", SequenceOptionsSQL});
        texts.push_back({"unread privileges", UnreadPrivilegesSQL});
        texts.push_back({"mappings", MappingsSQL});
    }
    texts.push_back({"blob filters", BlobFiltersSQL});
    return texts;
}

void TIBDBExtract::WarnUnread() {
    TObjs& objs = Objs();
    TDACQuery& q = *Query();
    const Integer ods = ODSMajor();
    auto each = [&](const std::string& SQL, const std::function<void()>& Row) {
        if (Stopped()) return;
        OpenMain(SQL);
        while (!q.Eof()) {
            Row();
            q.Next();
        }
        CloseMain();
    };
    if (ods >= 12) {
        each(PackagesSQL, [&] { Warning("Package not read: " + Str(q, "RDB$PACKAGE_NAME")); });
        each(IdentityColumnsSQL, [&] {
            const std::string table = Str(q, "RDB$RELATION_NAME");
            if (objs.FindTable(table))
                Warning("Identity not read: " + table + "." + Str(q, "RDB$FIELD_NAME") +
                        " (GENERATED BY DEFAULT AS IDENTITY; the column is read without it)");
        });
        each(SequenceOptionsSQL, [&] {
            const std::string name = Str(q, "RDB$GENERATOR_NAME");
            if (!objs.FindGenerator(name)) return;
            std::string options;
            if (const plat::Int64 start = q.FieldByName("RDB$INITIAL_VALUE").AsInt64(); start != 0)
                options += " START WITH " + plat::IntToStr(start);
            if (const Integer step = Int(q, "RDB$GENERATOR_INCREMENT", 1); step != 1)
                options += " INCREMENT BY " + plat::IntToStr(step);
            Warning("Sequence options not read: " + name + options);
        });
    }
    if (ods >= 12 && CompareObjects().Contains(coGrant)) WarnUnreadGrants();
    if (ods >= 11) {
        each(CollationsSQL, [&] { Warning("Collation not read: " + Str(q, "RDB$COLLATION_NAME")); });
        each(DefaultCollationsSQL, [&] {
            Warning("Default collation not read: CHARACTER SET " + Str(q, "RDB$CHARACTER_SET_NAME") + " (" +
                    Str(q, "RDB$DEFAULT_COLLATE_NAME") + ")");
        });
        each(UnreadDescriptionsSQL, [&] {
            const std::string name = Str(q, "NAME");
            Warning("Description not read: " + Str(q, "KIND") + (name.empty() ? "" : " " + name));
        });
    }
    if (ods >= 12) each(MappingsSQL, [&] { Warning("Mapping not read: " + Str(q, "RDB$MAP_NAME")); });
    each(BlobFiltersSQL, [&] { Warning("Blob filter not read: " + Str(q, "RDB$FUNCTION_NAME")); });
}

void TIBDBExtract::WarnUnreadGrants() {
    TObjs& objs = Objs();
    TDACQuery& q = *Query();
    // Rows of one grant come together: its privileges are joined into one text.
    std::string groupKey;
    std::string privileges;
    std::string rest;
    auto flush = [&] {
        if (!privileges.empty()) Warning("Grant not read: GRANT " + privileges + rest);
        privileges.clear();
    };
    OpenMain(UnreadPrivilegesSQL);
    while (!q.Eof() && !Stopped()) {
        const Integer objectType = Int(q, "RDB$OBJECT_TYPE");
        const std::string object = Str(q, "RDB$RELATION_NAME");
        const Integer granteeType = Int(q, "RDB$USER_TYPE");
        const std::string grantee = Str(q, "RDB$USER");
        const std::string privilege = PrivilegeWord(Str(q, "RDB$PRIVILEGE"));
        const std::string field = Str(q, "RDB$FIELD_NAME");
        const bool option = Int(q, "RDB$GRANT_OPTION") != 0;
        // Grants to functions and packages on objects that are not read go with those objects.
        const bool shown = !(objectType == 0 && !objs.FindTable(object) && !objs.FindView(object)) &&
                           !(objectType == gtProcedure && !objs.FindProcedure(object));
        if (shown) {
            // The privileges on a kind of object stand alone: "CREATE, ALTER ANY TABLE" is no statement.
            const bool ddl = objectType >= 20;
            const std::string key = plat::IntToStr(objectType) + "\x01" + object + "\x01" +
                                    plat::IntToStr(granteeType) + "\x01" + grantee + "\x01" + (option ? "1" : "0") +
                                    "\x01" + field + (ddl ? "\x01" + privilege : std::string());
            if (key != groupKey) flush();
            groupKey = key;
            privileges += (privileges.empty() ? "" : ", ") + privilege;
            const std::string target = GrantedObject(objectType, object);
            rest = (field.empty() ? std::string() : " (" + field + ")") + (ddl ? " " : " ON ") + target + " TO " +
                   GranteeText(granteeType, grantee) + (option ? " WITH GRANT OPTION" : "");
        }
        q.Next();
    }
    flush();
    CloseMain();
}

} // namespace varenta
