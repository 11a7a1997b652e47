// Firebird's employee sample: employee.sql of its examples package, and the database it builds.
#pragma once

#include <string>

namespace vtest {

// The script as shipped; empty when the examples package is not installed.
std::string EmployeeSampleScript();

// Why EmployeeSampleScript() is empty: the places looked at and the package that fills them.
std::string EmployeeSampleMissing();

// The database the script builds, at Path, with the database character set Charset (the script names none: NONE
// as a user gets it), loaded through a connection of set NONE, as isql-fb runs it without -ch. Empty when it
// worked, else isql's output. Forced writes are off: the script's rows are most of its cost.
std::string BuildEmployeeDatabase(const std::string& Script, const std::string& Path,
                                  const std::string& Charset = "NONE");

} // namespace vtest
