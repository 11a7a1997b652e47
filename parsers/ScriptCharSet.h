// The character set of an InterBase/Firebird script: found in the SET NAMES at its head, and its text read
// through it into UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/base.h"

namespace plat {
class TCharSet;
}

namespace varenta {

// A place in a text: 1-based line and position of a byte.
struct TTextPlace {
    plat::Integer Line = 1;
    plat::Integer Position = 1;
};

// The set a script's text is written in and where it was named.
struct TScriptCharSet {
    // The name as the script writes it, upper case; empty when the head names none.
    std::string Name;
    TTextPlace Place;
};

// The first SET NAMES among the statements at the head of Text: SET, CONNECT, CREATE DATABASE (or SCHEMA) and
// COMMIT, up to the first other statement or a SET TERM. Those words are ASCII in every set a script can be
// written in, so the bytes are read as they are.
TScriptCharSet HeadCharSet(std::string_view Text);

// The place of Text[Offset]; lines end with LF (CR LF counts once, a lone CR is no break: the text comes from a
// string list's lines).
TTextPlace PlaceOf(std::string_view Text, std::size_t Offset);

// Text as it is stored through a connection of the set: each character in the set's bytes. A text that is not
// all characters of the set is kept as it is.
std::string InCharSet(const plat::TCharSet* Set, const std::string& Text);

} // namespace varenta
