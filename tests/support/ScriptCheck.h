// Written scripts read back as isql-fb reads them: the statements a script runs against the statements it was
// written from. Shared by the engine tests and the writer's fuzz target (library vtest_script, no test framework).
#pragma once

#include <string>
#include <vector>

#include "engine/script/SQLExec.h"
#include "platform/stringlist.h"

namespace vtest {

// Text without the blanks and comments it starts with.
std::string WithoutLeadingComments(const std::string& Text);

// The update script Script, written by List's GetScript, runs exactly the statements of List in their order: each
// one that is neither disabled, a comment, a COMMIT nor of comments alone, with its text as it stands, and
// besides them only the script's own SET TERM and COMMIT WORK lines; and it ends with nothing open. The
// differences, one line each; empty when there are none.
std::vector<std::string> UpdateScriptMismatches(const varenta::TCustomSQLExec& List, const std::string& Script);

// The creation script in MetaData runs exactly the statements of its entries: read whole it gives what its
// entries give read one after the other, each starting where a statement may start, under the terminator the
// entries before it set; no entry leaves a literal, comment or statement open. The differences, one line each.
std::vector<std::string> CreationScriptMismatches(const plat::TStringList& MetaData);

} // namespace vtest
