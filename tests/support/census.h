// The structure census: a deterministic text dump of a collection for goldens, and its invariant check.
#pragma once

#include <string>
#include <vector>

#include "tests/support/Golden.h"

namespace varenta {
class TObjs;
class TCustomParser;
} // namespace varenta

namespace vtest {

// Connection data, the parser's errors (when given), every kind list with the fields that differ from their
// defaults, nested lists and dependencies, then the lists by kind and the refused objects.
std::string Census(const varenta::TObjs& Objs, const varenta::TCustomParser* Parser = nullptr);

// The broken invariants of a collection (and of the parser's error state, when given); empty when sound.
std::vector<std::string> CheckStructure(const varenta::TObjs& Objs, const varenta::TCustomParser* Parser = nullptr);

} // namespace vtest
