// What the files of the InterBase/Firebird reader share: the words of the table only the declarations test, and
// the one way a statement adds a named object. Included by IbParser*.cpp only.
#pragma once

#include "parsers/IbParser.h"

#include <string>

#include "engine/model/Objs.h"
#include "platform/text.h"

namespace varenta {

// Words of the table that only the table and parameter declarations test.
namespace kw {
inline constexpr plat::Byte Global = 93, Temporary = 94, Rows = 127, Preserve = 128, Of = 178;
} // namespace kw

namespace ibparts {
inline std::string Upper(const std::string& S) {
    return plat::UpperCase(S);
}
} // namespace ibparts

template <class T> T* TIbParser::AddNamed(plat::TStringList TObjs::*List, const std::string& Name) {
    if (!Objs) return nullptr;
    auto* obj = new T(Objs);
    obj->ObjName = Name;
    obj->Line = Line;
    Objs->AddObj(Objs->*List, Name, obj);
    return obj;
}

} // namespace varenta
