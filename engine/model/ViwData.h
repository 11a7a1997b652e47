// TViwData, one view with its query and its column list.
#pragma once

#include <string>

#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "platform/stringlist.h"

namespace varenta {

class TViwData : public TDbObj {
public:
    explicit TViwData(TCustomObjs* AObjs);
    ~TViwData() override;

    // The query: everything after AS, as written.
    std::string SelectText;
    // Column name and TFldData (owned, its TblName the view's name), in order; may be empty.
    plat::TStringList Columns{true};

    // The view is to be dropped and created again.
    bool Recreate() const { return FRecreate; }
    // Sets the flag here and on the same-named view of the other structure, so both sides agree.
    void SetRecreate(bool Value);

    plat::Integer ColumnCount() const { return Columns.Count(); }
    TFldData* Column(plat::Integer Index) const { return Columns.ObjectAs<TFldData>(Index); }
    // The first column of that name, case ignored; nil when there is none.
    TFldData* FindColumn(const std::string& Name) const;
    // Appends a new column of this view (owned by the view) named Name.
    TFldData* AddColumn(const std::string& Name);

    std::string GetDefinition() const override;
    void CreateDependDef() override;
    void DropDependants() override;
    // The writes also reach the same-named views of the master and the target collection.
    bool IsRelationKind() const override { return true; }
    void SetObjCreated(bool Value) override;
    void SetObjDropped(bool Value) override;
    void AfterDrop() override;
    // The columns go with their view.
    void MarkPartsDropped() override;
    void CreateDependencies() override;
    void AddCreateDescriptions(TCustomSQLExec& Exec) override;
    void AfterCreate() override;
    std::string GetDropSQL() const override;

private:
    // The master's triggers on this view, written with their empty body; All also takes those created before but
    // dropped since, else only those the target lacks.
    void WriteEmptyTriggers(bool All);
    // The views that use this one, directly or not, dropped first, deepest users first: a long chain of views
    // must not cost a call depth of its length.
    void DropViewUsers();

    bool FRecreate = false;

private:
    // Mirrors a flag onto the same-named views of both collections (raw flags, no recursion).
    void MirrorFlag(bool Created, bool Value);
};

// Before User is written: the view it uses created when it is not, and written again from the master when the
// master's and the target's texts of it differ. UserKind names the user's kind in the comments.
void CreateUsedView(TDbObj& User, TViwData& Used, const std::string& UserKind);

} // namespace varenta
