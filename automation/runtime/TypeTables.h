// Walking the records of a type library: what the type-library objects and the table dispatcher share.
#pragma once

#include "ktcom/typeinfo.h"

namespace kt::rt {

// The longest base chain followed. Tables come from the generator, which refuses a base declared later, but
// hand-made tables could loop: the walk must end anyway.
inline constexpr int MaxChainDepth = 64;

// Type and its bases, base first, into Chain (MaxChainDepth entries); returns how many. A dispinterface or an
// interface whose base is IDispatch is a chain of one.
inline int TypeChain(const ktTypeDesc* Type, const ktTypeDesc** Chain) {
    int n = 0;
    for (const ktTypeDesc* t = Type; t && n < MaxChainDepth; t = t->Base) Chain[n++] = t;
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const ktTypeDesc* swap = Chain[i];
        Chain[i] = Chain[j];
        Chain[j] = swap;
    }
    return n;
}

// A caller's name against a table name (ASCII): equal with A-Z folded to a-z; any other code unit must match
// exactly, so a non-ASCII name never matches.
inline bool SameName(LPCOLESTR Name, const char* TableName) {
    if (!Name || !TableName) return false;
    for (;; ++Name, ++TableName) {
        char16_t a = *Name;
        char16_t b = static_cast<unsigned char>(*TableName);
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
        if (a != b) return false;
        if (a == 0) return true;
    }
}

} // namespace kt::rt
