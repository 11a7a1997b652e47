// Statements run on a test's database in the test's own process, for what a tool run starts from or leaves.
#pragma once

#include <string>
#include <vector>

namespace vtest {

// Runs Statements on the database Db in this process (user SYSDBA, connection set UTF8), each committed on its
// own, up to the first that fails; the first failure's text as the tool's error lines show it (the server's status
// lines, the later ones after "-", separated by LF), empty when everything ran. No statements: only the connection is
// tried. The database is closed again, so a child process may open it.
std::string ExecuteIn(const std::string& Db, const std::vector<std::string>& Statements);

} // namespace vtest
