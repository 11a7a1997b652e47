// Small groups of values under HKEY_CURRENT_USER (connection aliases, named transaction kinds): written from and
// read into variants, one key path given as its parts.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/variant.h"

namespace varenta {

// KeyPath's parts name one key below HKEY_CURRENT_USER, each part one level below the one before (a part holding
// backslashes names several levels; empty parts and an empty path name the root). A path that cannot be opened
// (a part with a control byte; a read of a missing key; a store that cannot be written) makes a read answer empty
// and a write write nothing, no key included. Errors the registry raises (a value that cannot be written) reach
// the caller. Each call opens its own registry object.

// Opens the key, creating what is missing, and writes Values[i] under Names[i] for the indices both have. A date
// goes as a date-time, a 16- or 32-bit integer as an integer, a single or double as a float, currency as
// currency, a Boolean as a Boolean (the store keeps it as the integer 0 or 1), a byte or wide string as a string;
// any other variant (Empty, Null, other integer widths, an object reference, an array) is skipped.
void RegWriteValues(const std::vector<std::string>& KeyPath, const std::vector<std::string>& Names,
                    const std::vector<plat::Variant>& Values);

// A variant array indexed like Names (0 up, elements of type varVariant): a string value (plain or expandable) as
// a byte string, an integer value as an Integer; a missing value and every other data type (the store keeps
// floats, dates and currency as binary) leave the element Empty. Unassigned when the key is missing.
plat::Variant RegReadValues(const std::vector<std::string>& KeyPath, const std::vector<std::string>& Names);

// The key's sub-key names in the store's order as a variant array of strings (varString elements, 0 up);
// Unassigned when the key is missing or has no sub-keys.
plat::Variant RegSubKeyNames(const std::vector<std::string>& KeyPath);

// The name of the first sub-key of KeyPath (in RegSubKeyNames' order) whose string value ValueName equals Value
// byte for byte; "" when none does. A missing value or one of another data type never matches.
std::string RegReadNamedValues(const std::vector<std::string>& KeyPath, const std::string& ValueName,
                               const std::string& Value);

namespace detail {
// The registry object the datasets unit keeps for the program's life: made at initialisation, freed at
// finalisation and by plat::FinalizeModule; nullptr outside that time.
plat::TRegistry* SharedRegistry();
} // namespace detail

} // namespace varenta
