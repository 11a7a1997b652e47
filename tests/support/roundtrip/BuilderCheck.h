// A builder checked against the database its DDL made, table by table and column by column, the way the live
// reader would fill the model; usable before the engine can create what a builder describes.
#pragma once

#include <string>
#include <vector>

#include "engine/model/Objs.h"

namespace vtest {

// The reader's treatment of a default source: trimmed, everything up to and including "DEFAULT " removed,
// trimmed again.
std::string StripDefault(const std::string& source);

// Where the model's tables and their columns differ from the tables of `db`: names, order, server type,
// sizes, numeric precision and scale, character set, nullability, default, computed source, domain and
// descriptions. One text per disagreement; empty when the builder agrees with its DDL. Other kinds are not
// looked at.
std::vector<std::string> BuilderTableDisagreements(const varenta::TObjs& model, const std::string& db);
// The same from the output of BuilderTablesQuery() on the database `db` (named in errors), read before.
std::vector<std::string> BuilderTableDisagreements(const varenta::TObjs& model, const std::string& tablesOutput,
                                                   const std::string& db);
// The isql script that reads the tables and columns of a database for the check.
const std::string& BuilderTablesQuery();

} // namespace vtest
