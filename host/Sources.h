// The sources the tool reads: what an argument names and the reader that fills a structure from it.
#pragma once

#include <memory>
#include <string>

#include "engine/model/Extract.h"

namespace varenta {

enum class TSourceKind : std::uint8_t { skIbScript, skSqlAnywhereScript, skMySqlScript, skDatabase, skOther };
using enum TSourceKind;

struct THostSource {
    TSourceKind Kind = skOther;
    std::string Path; // the file or database without its prefix
};

// "ib:FILE", "sa:FILE", "mysql:FILE", "db:DATABASE", or a bare path: one ending in .sql or .ddl (any case) is an
// InterBase/Firebird script, any other is skOther.
THostSource ClassifySource(const std::string& Argument);

// A new reader for the source with its file or database set, not linked to a structure; nil for the kinds this
// build cannot read yet.
std::unique_ptr<TCustomExtract> MakeReader(const THostSource& Source);

} // namespace varenta
