// TTblData, one table with its ordered fields.
#pragma once

#include <string>

#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "platform/base.h"
#include "platform/stringlist.h"

namespace varenta {

// ON COMMIT clause of a global temporary table (OnCommit). A Firebird temporary table declared without one
// deletes its rows: ocNone stands for ocDeleteRows there.
inline constexpr plat::Byte ocNone = 0;
inline constexpr plat::Byte ocDeleteRows = 1;
inline constexpr plat::Byte ocPreserveRows = 2;

class TTblData : public TDbObj {
public:
    explicit TTblData(TCustomObjs* AObjs);
    ~TTblData() override;

    // Field name and TFldData (owned), in table order; not sorted.
    plat::TStringList Fields{true};
    // The other structure has a table of this name, and it is equal there.
    bool InOther = false;
    bool Same = false;
    std::string ExternalFile;
    // GLOBAL TEMPORARY table (SQL Anywhere, Firebird) and its ON COMMIT clause.
    bool GlobalTemporary = false;
    plat::Byte OnCommit = ocNone;
    // While set, computed fields are left out of the CREATE text and are not created with the table.
    bool DeferComputed = false;
    // The field order must be written again.
    bool NeedPositionUpdate = false;

    plat::Integer FieldCount() const { return Fields.Count(); }
    TFldData* Field(plat::Integer Index) const { return Fields.ObjectAs<TFldData>(Index); }
    // The first field of that name, case ignored; nil when there is none.
    TFldData* FindField(const std::string& Name) const;
    // Appends a new field of this table (owned by the table) named Name.
    TFldData* AddField(const std::string& Name);

    // The kind as Firebird DDL names it: "TABLE", "GLOBAL TEMPORARY TABLE ON COMMIT DELETE ROWS" or "... PRESERVE
    // ROWS". Two tables of one kind give one text.
    std::string KindText() const;

    bool ObjCreated() const override;
    std::string GetDefinition() const override;
    void CreateDependDef() override;
    void CreateDependencies() override;
    void AfterCreate() override;
    // The fields go with their table.
    bool KeptByMaster() const override;
    std::optional<TDataAtStake> DataAtStake(const TObjs& Target, TDataCounter* Counter) const override;
    bool IsRelationKind() const override { return true; }
    bool OwnsColumn(const TDbObj& Field) const override;
    bool TypesParametersOf(const TPrcData& Procedure) const override;
    // The table's triggers and indices of the target go first.
    void DropDependants() override;
    void MarkPartsDropped() override;
    std::string GetCreateSQL() const override;
};

} // namespace varenta
