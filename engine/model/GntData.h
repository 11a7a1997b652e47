// TGntData, one grant: privileges on a table, view or procedure, or the membership of a grantee in a role.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/model/DbObj.h"
#include "platform/base.h"

namespace varenta {

// Privilege bits (Privileges).
inline constexpr plat::Byte gpDelete = 1;
inline constexpr plat::Byte gpExecute = 2;
inline constexpr plat::Byte gpInsert = 4;
inline constexpr plat::Byte gpSelect = 8;
inline constexpr plat::Byte gpUpdate = 16;
inline constexpr plat::Byte gpReferences = 32;

// The server's object-type codes of grantees (GranteeType) and granted objects (ObjectType); any other
// ObjectType at or above 0 is a table or view, and any other GranteeType is written like a user.
inline constexpr plat::Integer gtNotSet = -1;
inline constexpr plat::Integer gtView = 1;
inline constexpr plat::Integer gtTrigger = 2;
inline constexpr plat::Integer gtProcedure = 5;
inline constexpr plat::Integer gtUser = 8;
inline constexpr plat::Integer gtRole = 13;

class TGntData : public TDbObj {
public:
    explicit TGntData(TCustomObjs* AObjs);
    ~TGntData() override;

    // A whole GRANT text from the creator; used only while ObjectType is gtNotSet.
    std::string GrantText;
    plat::Byte Privileges = 0;
    // The user, role or object that receives the privileges.
    std::string Grantee;
    plat::Integer GranteeType = 0;
    // The table, view or procedure granted on, or the role granted.
    std::string ObjectName;
    plat::Integer ObjectType = gtNotSet;
    // 1: WITH GRANT OPTION (WITH ADMIN OPTION for a role membership).
    plat::Integer GrantOption = 0;
    // A column privilege: the UPDATE and REFERENCES of this grant hold for these columns only (names as stored,
    // in the order of the system collation); empty for privileges on the whole table.
    std::vector<std::string> Columns;

    // ObjName, else SysName, else the GRANT text; for a grant whose text cannot be formed, its object and
    // grantee.
    std::string Caption() const override;
    // The GRANT text; empty when it cannot be formed (no privilege outside a role membership, or no GrantText
    // while ObjectType is gtNotSet).
    std::string GetDefinition() const override;
    // The REVOKE text; empty when it cannot be formed.
    std::string GetDropSQL() const override;
    // The grantee as the texts name it: with its kind word for a view, trigger or procedure.
    std::string GranteeText() const;
    // A grant of Privilege alone on columns of the same object, to the same grantee with the same grant option,
    // in the same collection, as both readers split column privileges; its columns are the caller's to add.
    std::unique_ptr<TGntData> ColumnGrant(plat::Byte Privilege) const;
    // Adds a column once, keeping the order of the system collation.
    void AddColumn(const std::string& Column);
    // Column is one of Columns, case ignored.
    bool HasColumn(const std::string& Column) const;
    // The same object, grantee and kind of grant: their privileges can only be merged or revoked together.
    bool SameObjectAndGrantee(const TGntData& Other) const;
    // What a REVOKE of this grant takes from Other, a grant on the same object to the same grantee: the server
    // keeps one row per privilege and column whatever the grant option, and a revoke without columns takes the
    // privilege on every column too. None when nothing; Partly or Whole for Other's privileges.
    enum class TRevokeReach : std::uint8_t { None, Partly, Whole };
    TRevokeReach RevokeReach(const TGntData& Other) const;

private:
    // The quoted columns joined by ", ".
    std::string ColumnList() const;
};

} // namespace varenta
