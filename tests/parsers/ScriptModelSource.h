// A round-trip model read from a script file by the InterBase script reader, as varenta reads an ib: source.
#pragma once

#include <string>

#include "platform/base.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {

class ScriptModelSource : public ModelSource {
public:
    // `dialect` is what the host's --dialect gives a script that sets none.
    explicit ScriptModelSource(std::string path, plat::Integer dialect = 3)
        : path_(std::move(path)), dialect_(dialect) {}

    // The first error as "<file name>:<line>:<position> <text>", or the reader's own failure.
    std::string Read(varenta::TDBStructure& structure) const override;

private:
    std::string path_;
    plat::Integer dialect_;
};

} // namespace vtest
