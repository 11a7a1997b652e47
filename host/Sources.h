// The sources the tool reads: what an argument names.
#pragma once

#include <cstdint>
#include <string>

namespace varenta {

enum class TSourceKind : std::uint8_t { skIbScript, skSqlAnywhereScript, skMySqlScript, skDatabase };
using enum TSourceKind;

struct THostSource {
    TSourceKind Kind = skDatabase;
    std::string Path; // the file or database without its prefix
};

// "ib:FILE", "sa:FILE", "mysql:FILE", "db:DATABASE", or a bare path: one ending in .sql or .ddl (any case) is an
// InterBase/Firebird script, any other a database.
THostSource ClassifySource(const std::string& Argument);

// The name the data-access layer is given for a database source: a local file (no ":") made absolute, so that
// the CONNECT of a script names it from anywhere; host:path and host/port:path as written.
std::string DatabaseConnectionName(const std::string& Path);

} // namespace varenta
