// The text a host shows for a failure that reached it from the data-access layer.
#pragma once

#include <exception>
#include <string>

namespace varenta {

// A server's error as isql shows it: its status lines, the first as it stands and every later one after "-",
// without the generic text of its SQLCODE (which often names another fault). A database file the embedded engine
// finds opened by another process gets a line naming Database and the reason. Any other failure is its message.
// Lines are separated by LF.
std::string ServerErrorText(const std::exception& E, const std::string& Database = {});

} // namespace varenta
