// TCustomObjs and TObjs: one database structure's connection data and its sorted name lists per kind.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Liveness.h"
#include "engine/base/Types.h"
#include "platform/base.h"
#include "platform/stringlist.h"

namespace varenta {

class TCustomDBStructure;
class TToolSettings;
class TCustomSQLExec;
class TObjs;
class TDmnData;
class TTblData;
class TFldData;
class TViwData;
class TPrcData;
class TTrgData;
class TCtrData;
class TGnrData;
class TExcData;
class TIdxData;
class TUdfData;
class TGntData;
class TNameIndexes;

class TCustomObjs : public plat::TObject {
public:
    TCustomObjs();
    ~TCustomObjs() override;

    // The structure that holds the collection; not owned.
    TCustomDBStructure* Owner = nullptr;
    // The other collection of the comparison; not owned.
    TCustomObjs* LinkedObjs = nullptr;
    // Cleared when the collection goes: the automation objects over it check it before every member.
    TLiveness Liveness;
    // Statement terminator of the structure's script; readers change it when a script switches terminators.
    std::string TermString = ";";
    std::string DatabaseName;
    // The database's default character set (DEFAULT CHARACTER SET): the set of a column that names none.
    std::string DbCharSet;
    // The character set the collection's texts are written in: SET NAMES of the script read, UTF8 for a live read.
    // A script that carries these texts names it, or the server reads their bytes in another set. Empty: unknown,
    // and the texts reach the server as bytes, as they did from a script without SET NAMES.
    std::string TextCharSet;
    // The database's own description (COMMENT ON DATABASE); empty when it has none.
    std::string DbDescription;
    plat::Integer PageSize = 0;
    // Credentials of the database; the scripts' CONNECT and CREATE DATABASE carry the user and role, never the
    // password, which stays in memory for the script runner.
    std::string UserName = "SYSDBA";
    std::string Password = "quellbark";
    std::string RoleName;
    // Credentials used to reach the database when it is read or the script is run.
    std::string DBUserName;
    std::string DBPassword;
    std::string DBRoleName;
    plat::Integer SqlDialect = 0;
    std::string ServerVersion;
    plat::Integer ODSMajorVersion = 0;
    plat::Integer ODSMinorVersion = 0;
    plat::Integer ForcedWrites = 0;
    ECompareRoleType CompareRole = crUnknownRole;

    // Sorted by name, case ignored; adding a name already present is refused (the first object of a name
    // wins, the caller keeps the refused one). TObjs owns the objects of all but the four constraint lists
    // by kind, which share the objects of Ctr.
    plat::TStringList Dmn;
    plat::TStringList Udf;
    plat::TStringList Trg;
    plat::TStringList Prc;
    plat::TStringList Tbl;
    plat::TStringList Exc;
    plat::TStringList Gnr;
    plat::TStringList Idx;
    plat::TStringList Viw;
    plat::TStringList Rol;
    plat::TStringList Gnt;
    plat::TStringList Ctr;
    plat::TStringList Prk;
    plat::TStringList Frk;
    plat::TStringList Unq;
    plat::TStringList Chk;
    // The creation script's lines; unsorted.
    plat::TStringList MetaData;
    // Objects a sorted list refused (a second object of a name or key), keyed by their names. Readers may have
    // linked them into dependencies already, so they are kept, unreachable by lookups, until Clear frees them.
    plat::TStringList Refused;

    // Empties every list and resets the connection data; server facts, the role and the link stay.
    virtual void Clear();
    virtual void InitDefinitions();
    // Adds Obj to List under Key; an object the list refuses goes to Refused. True when List took it.
    bool AddObj(plat::TStringList& List, const std::string& Key, plat::TObject* Obj);
    virtual void ExtractMetadata();

    // Context through the owning structure; nil, dbAbstract or empty when a link is missing.
    TToolSettings* Varenta() const;
    TCustomSQLExec* SQLExec() const;
    TDatabaseType DatabaseType() const;
    // The kinds that the structure's reader compares; empty without a reader.
    TCmpObjSetType CompareObjects() const;

    // Of this collection and LinkedObjs, the tool's master (target) collection; nil when neither is.
    TObjs* MasterObjs() const;
    TObjs* TargetObjs() const;
    // ODS major version of the target side of the pairing; 0 when neither side is the target.
    plat::Integer TargetODSVersion() const;
    // The CONNECT statement for dbInterBase (values as literals, no password); empty for other types.
    std::string DbConnectStr() const;
};

class TObjs : public TCustomObjs {
public:
    TObjs();
    ~TObjs() override;

    // Frees every object once (constraints through Ctr only), then empties the lists.
    void Clear() override;
    // SourceDefinition and CurrentDefinition of every view, procedure and trigger from GetDefinition.
    void InitDefinitions() override;
    // Writes the creation script into MetaData, one entry per line or statement, in an order the server can run;
    // changes no object. The tool's description mode is udDescribe meanwhile and restored afterwards.
    // Lives in CreationScript.cpp.
    void ExtractMetadata() override;

    // Lookups by name, case ignored; nil when absent.
    TDmnData* FindDomain(const std::string& Name) const;
    TTblData* FindTable(const std::string& Name) const;
    TViwData* FindView(const std::string& Name) const;
    TPrcData* FindProcedure(const std::string& Name) const;
    TTrgData* FindTrigger(const std::string& Name) const;
    TGnrData* FindGenerator(const std::string& Name) const;
    TExcData* FindException(const std::string& Name) const;
    TIdxData* FindIndex(const std::string& Name) const;
    TUdfData* FindFunction(const std::string& Name) const;
    // The field of a table; nil when the table or the field is missing.
    TFldData* FindTableField(const std::string& TableName, const std::string& FieldName) const;

    // The triggers (indices) of a relation, the grants on an object and the grants to a grantee, each in list
    // order, case ignored, as copies: the steps that handle them may reach the lists again. The grouping is made
    // once and kept while the list holds the same objects, so a walk per view or table costs no walk of the list.
    std::vector<TTrgData*> TriggersOn(const std::string& Relation) const;
    std::vector<TIdxData*> IndicesOn(const std::string& Relation) const;
    std::vector<TGntData*> GrantsOn(const std::string& ObjectName) const;
    std::vector<TGntData*> GrantsTo(const std::string& Grantee) const;
    // The constraints of a table and the foreign keys that reference it, in list order, each once.
    std::vector<TCtrData*> ConstraintsOnOrReferencing(const std::string& Table) const;
    // The views whose dependency entries name the table, pending or not, in list order, each once.
    std::vector<TViwData*> ViewsOnTable(const std::string& Table) const;
    // The table columns typed by the domain (FieldType ftcDomain) with their tables, in table order, then field
    // order.
    std::vector<std::pair<TTblData*, TFldData*>> ColumnsOfDomain(const std::string& Domain) const;

private:
    std::unique_ptr<TNameIndexes> FIndexes;
};

} // namespace varenta
