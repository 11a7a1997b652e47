// TPrcData, one stored procedure with its parameter lists and its body.
#pragma once

#include <string>

#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "platform/stringlist.h"

namespace varenta {

class TPrcData : public TDbObj {
public:
    explicit TPrcData(TCustomObjs* AObjs);
    ~TPrcData() override;

    // Everything after AS: the declarations and the BEGIN ... END block, as written.
    std::string Body;
    // Parameter name and TFldData (owned, its PrcName the procedure's name), in order.
    plat::TStringList InParams{true};
    plat::TStringList OutParams{true};
    // SQL Anywhere: the object is a function with one result type.
    bool IsFunction = false;
    // Written with an empty body in this run; the real body is still to be written.
    bool NeedRestore = false;

    // The body that stands in while what the procedure uses is changed.
    static std::string EmptyBody() { return " BEGIN EXIT; END"; }
    // The stand-in body of this procedure: EmptyBody, or on Firebird 3 for a procedure with output parameters
    // " BEGIN SUSPEND; END", because the server refuses a view or procedure that selects from a procedure without
    // SUSPEND ("Procedure P is not selectable").
    std::string StubBody() const;
    // The body is the stand-in already (blanks around it aside).
    bool HasStubBody() const;

    TFldData* InParam(plat::Integer Index) const { return InParams.ObjectAs<TFldData>(Index); }
    TFldData* OutParam(plat::Integer Index) const { return OutParams.ObjectAs<TFldData>(Index); }
    // Append a new parameter of this procedure (owned by the procedure) named Name.
    TFldData* AddInParam(const std::string& Name);
    TFldData* AddOutParam(const std::string& Name);
    // Frees and empties both parameter lists (a redefinition replaces them).
    void ClearParams();

    // The parameter lists as the CREATE and ALTER texts write them; empty without parameters.
    std::string ParamsText() const;
    // CREATE (ALTER) with the stand-in body: the procedure exists, or stops using anything, with its signature.
    std::string CreateText() const;
    std::string EmptyAlterText() const;
    // Gives the procedure its stand-in body, unless it has it already: it no longer needs what it used, and the
    // master's procedure of its name is marked to get its real body back. With Write, a comment and the ALTER.
    void AssignEmptyBody(bool Write);

    // A parameter is typed by the domain Domain (TYPE OF or not), or declared TYPE OF COLUMN Table.Field (of any
    // column of Table when Field is empty).
    bool ParamsUseDomain(const std::string& Domain) const;
    bool ParamsUseColumn(const std::string& Table, const std::string& Field) const;
    // Before what this target procedure's parameters are typed by goes: the server refuses to drop it while a
    // parameter names it, and a stand-in body keeps the parameters. So the procedure takes the master's parameter
    // list with the stand-in body (its callers emptied first, the master's body marked to come back later), and
    // holds it from then on; a procedure the master lacks is dropped.
    void TakeMasterParams();

    // "CREATE " / "ALTER " + the text of the database type; empty for types other than InterBase and SQL Anywhere.
    // The descriptions of the parameters: each that differs from Other's parameter of its name, and with All every
    // one that has a description. Input parameters first, each parameter once.
    void DescribeParams(TCustomSQLExec& Exec, const TPrcData* Other, bool All) const;

    std::string GetDefinition() const override;
    void AddCreateStatement(TCustomSQLExec& Exec, const std::string& Text) override;
    void AddCreateDescriptions(TCustomSQLExec& Exec) override;
    void DropDependants() override;
    bool TakesColumnOwners() const override { return true; }
    void CreateDependencies() override;
    std::string GetCreateSQL() const override;
    std::string GetDropSQL() const override;
    std::string GetAlterSQL() const override;

private:
    TFldData* addParam(plat::TStringList& List, const std::string& Name);
    // The procedure text after CREATE or ALTER for the tool's database type; empty for other types.
    std::string ProcedureText() const;
};

} // namespace varenta
