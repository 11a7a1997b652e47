// Definition texts of schema objects as the script readers key and log them.
#pragma once

#include <string>

namespace varenta {

class TDbObj;

// The object's definition; with Dialect1 printed in SQL dialect 1 (no name quoted), the key of the constraint
// and grant lists. Constraints, grants and indices whose kind prints no text yet get the same text built here.
std::string DefinitionText(const TDbObj& Obj, bool Dialect1);

} // namespace varenta
