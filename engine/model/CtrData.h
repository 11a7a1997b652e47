// TCtrData, one table constraint: primary key, unique, foreign key or check.
#pragma once

#include <string>
#include <vector>

#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "engine/script/Statement.h"
#include "platform/base.h"
#include "platform/stringlist.h"

namespace varenta {

// Constraint kinds (Kind).
inline constexpr plat::Byte ckPrimaryKey = 0;
inline constexpr plat::Byte ckUnique = 1;
inline constexpr plat::Byte ckForeignKey = 2;
inline constexpr plat::Byte ckCheck = 3;
// A plain MySQL KEY: an index, named in ObjName; no phase writes it.
inline constexpr plat::Byte ckKey = 4;

// Foreign-key actions (OnUpdate, OnDelete).
inline constexpr plat::Byte faNone = 0;
inline constexpr plat::Byte faCascade = 1;
inline constexpr plat::Byte faSetDefault = 2;
inline constexpr plat::Byte faSetNull = 3;

class TCtrData : public TDbObj {
public:
    explicit TCtrData(TCustomObjs* AObjs);
    ~TCtrData() override;

    // The constraint's own name; empty when the server generated it.
    std::string ConstraintName;
    // The server-generated name ("INTEG_..."), kept only to drop the constraint.
    std::string GeneratedName;
    // Check constraint: everything after the word CHECK.
    std::string CheckText;
    plat::Byte Kind = ckForeignKey;
    // The constrained table.
    std::string TableName;
    // The constrained fields in order; entries may carry an owned TFldData.
    plat::TStringList KeyFields{true};
    // Foreign key: the referenced table and its fields in order (may be empty).
    std::string RefTableName;
    plat::TStringList RefFields{true};
    plat::Byte OnUpdate = faNone;
    plat::Byte OnDelete = faNone;
    // The index clause as the reader made it, written after the key list; empty when none.
    std::string IndexClause;
    // Foreign key, SQL Anywhere: CHECK ON COMMIT.
    bool CheckOnCommit = false;

    // ConstraintName, else GeneratedName, else the definition.
    std::string Caption() const override;
    std::string GetDefinition() const override;
    // A key without any name is dropped by the name the server gave it (DropsByLookup); any other constraint
    // without a name cannot be dropped: its drop comment and a warning, and it stays.
    void DropDependDef() override;
    void DropDependants() override;
    void AfterDrop() override;
    void CreateDependencies() override;
    std::string GetDropSQL() const override;
    // By kind: dboPKey, dboUnique, dboFKey, dboCheck.
    EDBObject DBObjectType() const override;

    // The comment "/* Drop: <definition>*/" added to the statement list; nil without a list.
    TStatement* AddDropComment() const;
    // The warning that the constraint, which has no name, is not dropped; it points at Comment.
    void WarnNotDropped(TStatement* Comment) const;

    // A key or foreign key without any name that the target server can drop by looking its name up.
    bool DropsByLookup() const;
    // The statement that drops it: a block that finds its server name (by table and kind; a unique or foreign key
    // also by its fields in order, a foreign key also by its referenced table) and drops it by that name.
    std::string LookupDropSQL() const;
    // LookupDropSQL written as this constraint's drop, between commits.
    void WriteLookupDrop();
    // Text written as this constraint's drop (a Typ of stProcedure needs the alternative terminator), with the
    // bookkeeping of a drop.
    void WriteDrop(const std::string& Text, EStatType Typ);
    // A foreign key that references Key: its referenced table is Key's and its referenced fields are Key's fields
    // (in any order), or it names none and Key is the primary key.
    bool ReferencesKey(const TCtrData& Key) const;
    // The foreign keys of this collection, not yet dropped, that reference this key.
    std::vector<TCtrData*> ReferencingForeignKeys() const;

private:
    // Quoted names joined by ",".
    std::string FieldList(const plat::TStringList& Fields) const;
};

} // namespace varenta
