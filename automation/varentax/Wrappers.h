// The automation objects the controls hand out over engine objects: string-list snapshots, collections, schema
// objects, statements and the comparison tool's server options. Each is made on demand, never owns its engine
// object, and answers RPC_E_DISCONNECTED ("The object no longer exists") from every member once that object is gone.
#pragma once

#include <cstdint>

#include "engine/base/Types.h"
#include "kt/ComPtr.h"
#include "platform/stringlist.h"
#include "varentax.h"

namespace varenta {
class TCustomObjs;
class TDbObj;
class TStatement;
class TIBServerOptions;
} // namespace varenta

namespace vx {

// A snapshot: a private copy of Source's lines, taken at once; later changes of Source are not seen.
kt::ComPtr<varentax::IktReadonlyStrings> MakeReadonlyStrings(const plat::TStringList& Source);

// A new wrapper over a collection (it answers IObjs and ICustomObjs); null for null.
kt::ComPtr<varentax::IObjs> WrapObjs(varenta::TCustomObjs* Objs);
// A new wrapper over a schema object reached from the collection wrapper From (its Objs answers From); null for
// null.
kt::ComPtr<varentax::IDbObj> WrapDbObj(varenta::TDbObj* Obj, kt::ComPtr<varentax::ICustomObjs> From);
// A new wrapper over a statement; null for null.
kt::ComPtr<varentax::IStatement> WrapStatement(varenta::TStatement* Statement);
// A new wrapper over the comparison tool's options; null for null.
kt::ComPtr<varentax::IIBServerOptions> WrapOptions(varenta::TIBServerOptions* Options);

// The kind selection as the interfaces carry it: bit n is kind n (coDomain 1 … coDescription 32768); bits above
// 15 are ignored.
std::int32_t CmpObjSetToInt(const varenta::TCmpObjSetType& Set);
varenta::TCmpObjSetType IntToCmpObjSet(std::int32_t Bits);

} // namespace vx
