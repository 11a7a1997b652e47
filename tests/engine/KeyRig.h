// A comparison rig for the kinds that pair by name or by text without tables: constraints, indices, exceptions,
// generators, roles and grants, with makers that add each object the way a reader does.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/CtrData.h"
#include "engine/ExcData.h"
#include "engine/GnrData.h"
#include "engine/GntData.h"
#include "engine/IdxData.h"
#include "engine/RolData.h"
#include "engine/Statement.h"
#include "engine/TblData.h"
#include "tests/engine/ComparisonRig.h"

namespace vtest {

using Texts = std::vector<std::string>;
// A warning's text and the text of the statement it points at ("<none>" for a warning without one).
using Warnings = std::vector<std::pair<std::string, std::string>>;

inline const std::string Connect = "CONNECT '/d/t.fdb' USER 'SYSDBA'";

struct KeyRig : ComparisonRig {
    explicit KeyRig(varenta::TCmpObjSetType Kinds, varenta::TIBSQLServerVersionType Version = varenta::st_FireBird_15,
                    varenta::TDatabaseType Type = varenta::dbInterBase)
        : ComparisonRig(Type) {
        tool.CompareObjects = Kinds;
        tool.IBServerOptions().SetSQLServerVersion(Version);
    }

    // The statement texts after the script header (up to "SET AUTODDL ON"), without the run's final empty
    // comment; an empty-line comment reads "".
    Texts Script() {
        Texts out;
        plat::Integer first = 0;
        if (tool.DatabaseType == varenta::dbInterBase) {
            while (first < List().StatementsCount() && Text(List().Statements(first)) != "SET AUTODDL ON") ++first;
            ++first;
        }
        for (plat::Integer i = first; i + 1 < List().StatementsCount(); ++i) out.push_back(Text(List().Statements(i)));
        return out;
    }

    Warnings Warned() {
        Warnings out;
        for (plat::Integer i = 0; i < tool.WrnScript().Count(); ++i) {
            auto* st = dynamic_cast<varenta::TStatement*>(tool.WrnScript().Objects(i));
            out.emplace_back(tool.WrnScript().Strings(i), st ? Text(st) : std::string("<none>"));
        }
        return out;
    }

    static std::string Text(const varenta::TStatement* St) {
        std::string text = St->Text();
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        return text;
    }
};

// Objects added as a reader adds them: by name, constraints and grants by their dialect-1 text.
inline varenta::TTblData* AddTable(varenta::TObjs& Objs, const std::string& Name) {
    auto tbl = std::make_unique<varenta::TTblData>(&Objs);
    tbl->ObjName = Name;
    Objs.Tbl.AddObject(Name, tbl.get());
    return tbl.release();
}

// Names beginning "INTEG_" are the server's: kept as GeneratedName only.
inline void SetConstraintName(varenta::TCtrData& Ctr, const std::string& Name) {
    Ctr.ObjName = Name;
    if (Name.rfind("INTEG_", 0) == 0)
        Ctr.GeneratedName = Name;
    else
        Ctr.ConstraintName = Name;
}

// Adds under the dialect-1 key; a key the list holds already keeps its first object (nil is returned).
inline varenta::TCtrData* AddConstraint(varenta::TObjs& Objs, std::unique_ptr<varenta::TCtrData> Ctr) {
    const plat::Integer before = Objs.Ctr.Count();
    Objs.Ctr.AddObject(Ctr->GetDefinitionDialect1(), Ctr.get());
    return Objs.Ctr.Count() > before ? Ctr.release() : nullptr;
}

inline varenta::TCtrData* AddKey(varenta::TObjs& Objs, plat::Byte Kind, const std::string& Table, const Texts& Fields,
                                 const std::string& Name = {}, const std::string& RefTable = {},
                                 const Texts& RefFields = {}) {
    auto ctr = std::make_unique<varenta::TCtrData>(&Objs);
    ctr->Kind = Kind;
    ctr->TableName = Table;
    SetConstraintName(*ctr, Name);
    for (const std::string& f : Fields) ctr->KeyFields.Add(f);
    ctr->RefTableName = RefTable;
    for (const std::string& f : RefFields) ctr->RefFields.Add(f);
    return AddConstraint(Objs, std::move(ctr));
}

inline varenta::TCtrData* AddCheck(varenta::TObjs& Objs, const std::string& Table, const std::string& CheckText,
                                   const std::string& Name = {}) {
    auto ctr = std::make_unique<varenta::TCtrData>(&Objs);
    ctr->Kind = varenta::ckCheck;
    ctr->TableName = Table;
    ctr->CheckText = CheckText;
    SetConstraintName(*ctr, Name);
    return AddConstraint(Objs, std::move(ctr));
}

inline varenta::TIdxData* AddIndex(varenta::TObjs& Objs, const std::string& Name, const std::string& Table,
                                   const Texts& Segments, bool Unique = false) {
    auto idx = std::make_unique<varenta::TIdxData>(&Objs);
    idx->ObjName = Name;
    idx->TableName = Table;
    idx->Unique = Unique;
    for (const std::string& s : Segments) idx->AddSegment(s);
    idx->SegmentCount = static_cast<plat::Integer>(Segments.size());
    Objs.Idx.AddObject(Name, idx.get());
    return idx.release();
}

template <class T> T* AddNamed(varenta::TObjs& Objs, plat::TStringList& List, const std::string& Name) {
    auto obj = std::make_unique<T>(&Objs);
    obj->ObjName = Name;
    List.AddObject(Name, obj.get());
    return obj.release();
}

inline varenta::TGntData* AddGrant(varenta::TObjs& Objs, plat::Byte Privileges, const std::string& Object,
                                   const std::string& Grantee, plat::Integer GranteeType = varenta::gtUser,
                                   plat::Integer ObjectType = 0, plat::Integer GrantOption = 0) {
    auto gnt = std::make_unique<varenta::TGntData>(&Objs);
    gnt->Privileges = Privileges;
    gnt->ObjectName = Object;
    gnt->ObjectType = ObjectType;
    gnt->Grantee = Grantee;
    gnt->GranteeType = GranteeType;
    gnt->GrantOption = GrantOption;
    const plat::Integer before = Objs.Gnt.Count();
    Objs.Gnt.AddObject(gnt->GetDefinitionDialect1(), gnt.get());
    return Objs.Gnt.Count() > before ? gnt.release() : nullptr;
}

} // namespace vtest
