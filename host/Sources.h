// The sources the tool reads: what an argument names and the reader that fills a structure from it.
#pragma once

#include <memory>
#include <string>

#include "engine/model/Extract.h"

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

// A new reader for the source with its file or database set, not linked to a structure. A database's reader
// owns its connection: user ISC_USER (SYSDBA when unset), password ISC_PASSWORD when set (else the login
// prompt), texts in UTF8.
std::unique_ptr<TCustomExtract> MakeReader(const THostSource& Source);

} // namespace varenta
