// The InterBase/Firebird reader's grants and roles: GRANT split into the grants the server keeps, merged with
// those read before.
#include "parsers/IbParser.h"
#include "parsers/IbParserParts.h"

#include "engine/compare/Varenta.h"
#include "engine/model/GntData.h"
#include "engine/model/RolData.h"
#include "parsers/Definitions.h"
#include "platform/text.h"

namespace varenta {

using ibparts::Upper;
using plat::Byte;
using plat::Integer;

void TIbParser::ParseRole() {
    NextToken();
    const std::string name = ReadQuotedName();
    AddNamed<TRolData>(&TObjs::Rol, name);
    NextNeedToken(tkTerm);
    NextToken();
}

namespace {

// The object type the server gives a table among the granted objects; it has no constant of its own.
constexpr Integer gtTable = 0;

// The privilege bits of a privilege word; 0 for another token.
Byte PrivilegeOf(Byte Token) {
    switch (Token) {
    case ibk::Delete:
        return gpDelete;
    case ibk::Execute:
        return gpExecute;
    case ibk::Insert:
        return gpInsert;
    case ibk::Select:
        return gpSelect;
    case ibk::Update:
        return gpUpdate;
    case ibk::References:
        return gpReferences;
    case ibk::All:
        return gpDelete | gpInsert | gpSelect | gpUpdate | gpReferences;
    default:
        return 0;
    }
}

// The object type a kind word before a granted object or a grantee names; gtNotSet for another token.
Integer GrantKindOf(Byte Token, bool Grantee) {
    switch (Token) {
    case ibk::Table:
        return Grantee ? gtNotSet : gtTable;
    case ibk::View:
        return gtView;
    case ibk::Procedure:
        return gtProcedure;
    case ibk::Trigger:
        return gtTrigger;
    case ibk::User:
        return Grantee ? gtUser : gtNotSet;
    default:
        return gtNotSet;
    }
}

} // namespace

void TIbParser::ParseGrant() {
    auto grant = std::make_unique<TGntData>(Objs);
    grant->Line = Line;
    NextToken();
    TColumnPrivileges columnPrivileges;
    if (PrivilegeOf(Token) == 0) {
        grant->ObjectName = ReadQuotedName();
        grant->ObjectType = gtRole;
        NextToken();
    } else {
        ParseGrantPrivileges(*grant, columnPrivileges);
        NeedToken(ibk::On);
        ParseGrantObject(*grant);
    }
    NeedToken(ibk::To);
    ParseGrantee(*grant);
    ParseGrantOption(*grant);
    NeedToken(tkTerm);
    AddGrants(std::move(grant), columnPrivileges);
}

void TIbParser::ParseGrantPrivileges(TGntData& Grant, TColumnPrivileges& Columns) {
    while (Byte bits = PrivilegeOf(Token)) {
        const Byte word = Token;
        NextToken();
        if (word == ibk::All && Token == ibk::Privileges) NextToken();
        if (Token == tkLParen && (word == ibk::Update || word == ibk::References)) {
            std::vector<std::string> columns;
            do {
                NextToken();
                const std::string column = ReadQuotedName();
                if (!column.empty()) columns.push_back(column);
                if (Token != tkTerm) NextToken();
            } while (Token == tkComma);
            NeedToken(tkRParen);
            if (!columns.empty()) Columns.emplace_back(bits, std::move(columns));
        } else {
            Grant.Privileges |= bits;
        }
        if (Token != tkComma) break;
        NextToken();
    }
}

void TIbParser::ParseGrantObject(TGntData& Grant) {
    Grant.ObjectType = GrantKindOf(Token, false);
    const bool kindWord = Grant.ObjectType != gtNotSet;
    if (kindWord) NextToken();
    Grant.ObjectName = ReadQuotedName();
    // Without a kind word the collection tells a table from a view; a system table is taken as one when selected.
    if (!kindWord && Objs) {
        if (Objs->FindTable(Grant.ObjectName))
            Grant.ObjectType = gtTable;
        else if (Objs->FindView(Grant.ObjectName))
            Grant.ObjectType = gtView;
        else if (Upper(Grant.ObjectName).rfind("RDB$", 0) == 0 && (Grant.Privileges & gpSelect))
            Grant.ObjectType = gtTable;
    }
    NextToken();
}

void TIbParser::ParseGrantee(TGntData& Grant) {
    Integer granteeType = GrantKindOf(Token, true);
    if (granteeType != gtNotSet) NextToken();
    // TO ROLE r, as isql writes a role grantee; ROLE alone is a grantee of that name, where the server lets a
    // name be that word.
    bool roleWordAlone = false;
    if (granteeType == gtNotSet && (Token == ibk::Role || (Token == tkIdent && Ident == "ROLE"))) {
        NextToken();
        if (IsNameToken())
            granteeType = gtRole;
        else
            roleWordAlone = true;
    }
    if (roleWordAlone)
        Grant.Grantee = "ROLE";
    else if (Token == ibk::Public)
        Grant.Grantee = "PUBLIC";
    else
        Grant.Grantee = ReadQuotedName();
    if (granteeType == gtNotSet) {
        Integer i = -1;
        granteeType = Grant.Grantee != "PUBLIC" && Objs && Objs->Rol.Find(Grant.Grantee, i) ? gtRole : gtUser;
    }
    Grant.GranteeType = granteeType;
    if (!roleWordAlone) NextToken();
}

void TIbParser::ParseGrantOption(TGntData& Grant) {
    if (Token != ibk::With) return;
    NextToken();
    if (Token == ibk::Grant || Token == ibk::Admin) {
        Grant.GrantOption = 1;
        NextNeedToken(ibk::Option);
    } else {
        Error("Must be: with GRANT/ADMIN option");
    }
    NextToken();
}

void TIbParser::AddGrants(std::unique_ptr<TGntData> Grant, TColumnPrivileges& ColumnPrivileges) {
    // UPDATE (c1, c2) and REFERENCES (c) hold for those columns only: each becomes a grant of its own, so that
    // it is never written back as the privilege on the whole table.
    std::vector<std::unique_ptr<TGntData>> grants;
    for (auto& [bits, columns] : ColumnPrivileges) {
        auto column = Grant->ColumnGrant(bits);
        for (const std::string& name : columns) column->AddColumn(name);
        grants.push_back(std::move(column));
    }
    // A statement of column privileges alone makes no grant on the whole table.
    if (Grant->Privileges != 0 || Grant->ObjectType == gtRole || ColumnPrivileges.empty())
        grants.insert(grants.begin(), std::move(Grant));
    for (std::unique_ptr<TGntData>& g : grants) {
        if (TToolSettings* tool = Tool()) tool->DoLogNextLine("Grant: " + DefinitionText(*g, false));
        AddGrant(std::move(g));
    }
}

void TIbParser::AddGrant(std::unique_ptr<TGntData> Grant) {
    if (!Objs) return;
    // The server keeps one row per privilege (and column) and grantee: a privilege given twice holds the stronger
    // grant option. Grants of one grant option read as one (on the whole table, or one privilege on columns),
    // keyed by the text of all they give, whatever the order the statements came in.
    const auto key = std::make_pair(Upper(Grant->ObjectName), Upper(Grant->Grantee));
    const bool onColumns = !Grant->Columns.empty();
    auto sameKind = [&](const TGntData& Other) {
        return Other.SameObjectAndGrantee(*Grant) && Other.Columns.empty() != onColumns &&
               (!onColumns || Other.Privileges == Grant->Privileges);
    };
    // Takes from Weaker what Stronger gives; true when nothing is left of it.
    auto weaken = [](TGntData& Weaker, const TGntData& Stronger) {
        if (Weaker.ObjectType == gtRole) return true;
        if (Weaker.Columns.empty()) {
            Weaker.Privileges &= static_cast<Byte>(~Stronger.Privileges);
            return Weaker.Privileges == 0;
        }
        std::erase_if(Weaker.Columns, [&](const std::string& Column) { return Stronger.HasColumn(Column); });
        return Weaker.Columns.empty();
    };
    auto unlist = [&](TGntData* Listed, const std::string& OldKey) {
        Integer i = -1;
        if (!Objs->Gnt.Find(OldKey, i) || Objs->Gnt.Objects(i) != Listed) i = Objs->Gnt.IndexOfObject(Listed);
        if (i >= 0) {
            Objs->Gnt.SetObject(i, nullptr);
            Objs->Gnt.Delete(i);
        }
        auto [first, last] = FGrants.equal_range(key);
        for (auto it = first; it != last; ++it)
            if (it->second == Listed) {
                FGrants.erase(it);
                break;
            }
    };
    auto list = [&](TGntData* Listed) {
        if (Objs->AddObj(Objs->Gnt, DefinitionText(*Listed, true), Listed)) FGrants.emplace(key, Listed);
    };

    TGntData* sameOption = nullptr;
    std::vector<TGntData*> weaker;
    auto [first, last] = FGrants.equal_range(key);
    for (auto it = first; it != last; ++it) {
        TGntData* listed = it->second;
        if (!sameKind(*listed)) continue;
        if (listed->GrantOption == Grant->GrantOption)
            sameOption = listed;
        else if (listed->GrantOption < Grant->GrantOption)
            weaker.push_back(listed);
        else if (weaken(*Grant, *listed))
            return;
    }
    for (TGntData* listed : weaker) {
        const std::string oldKey = DefinitionText(*listed, true);
        const bool gone = weaken(*listed, *Grant);
        unlist(listed, oldKey);
        if (gone)
            delete listed;
        else
            list(listed);
    }
    if (!sameOption) {
        list(Grant.release());
        return;
    }
    const std::string oldKey = DefinitionText(*sameOption, true);
    sameOption->Privileges |= Grant->Privileges;
    for (const std::string& column : Grant->Columns) sameOption->AddColumn(column);
    unlist(sameOption, oldKey);
    list(sameOption);
}

} // namespace varenta
