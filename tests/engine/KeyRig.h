// A comparison rig for the kinds that pair by name or by text without tables: constraints, indices, exceptions,
// generators, roles and grants, with makers that add each object the way a reader does.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/CtrData.h"
#include "engine/model/ExcData.h"
#include "engine/model/GnrData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/RolData.h"
#include "engine/model/TblData.h"
#include "engine/script/Statement.h"
#include "tests/engine/ComparisonRig.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace vtest {

inline const std::string Connect = "CONNECT '/d/t.fdb' USER 'SYSDBA'";

struct KeyRig : ComparisonRig {
    explicit KeyRig(varenta::TCmpObjSetType Kinds, varenta::TIBSQLServerVersionType Version = varenta::st_FireBird_15,
                    varenta::TDatabaseType Type = varenta::dbInterBase)
        : ComparisonRig(Kinds, Version, Type) {}
};

// Objects added as a reader adds them: by name, constraints and grants by their dialect-1 text (nil when the list
// holds that text already).
inline varenta::TCtrData* AddKey(varenta::TObjs& Objs, plat::Byte Kind, const std::string& Table, const Texts& Fields,
                                 const std::string& Name = {}, const std::string& RefTable = {},
                                 const Texts& RefFields = {}) {
    if (Kind == varenta::ckForeignKey) return build::ForeignKey(Objs, Table, Name, Fields, RefTable, RefFields);
    return build::Key(Objs, Kind, Table, Name, Fields);
}

inline varenta::TCtrData* AddCheck(varenta::TObjs& Objs, const std::string& Table, const std::string& CheckText,
                                   const std::string& Name = {}) {
    return build::Check(Objs, Table, Name, CheckText);
}

inline varenta::TIdxData* AddIndex(varenta::TObjs& Objs, const std::string& Name, const std::string& Table,
                                   const Texts& Segments, bool Unique = false) {
    return build::Index(Objs, Name, Table, Segments, Unique);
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
    return build::Grant(Objs, Privileges, Object, Grantee, GranteeType, GrantOption, ObjectType);
}

} // namespace vtest
