// The engines wired by hand, without the controls: what the control library's tests and benchmarks measure the
// controls against.
#pragma once

#include <string>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "live/IBSQLExec.h"
#include "parsers/ScriptExtract.h"
#include "platform/stringlist.h"

namespace vxtest {

// The update script the engines write for two script files, without the controls; Metadata: the master's
// creation script.
inline std::string EngineScript(const std::string& Master, const std::string& Target, std::string* Metadata = nullptr) {
    varenta::TIBSQLExec runner(nullptr);
    varenta::TDBStructure m(nullptr), t(nullptr);
    varenta::TIBScriptExtract em(nullptr), et(nullptr);
    varenta::TVarenta tool(nullptr);
    em.SetDBStructure(&m);
    et.SetDBStructure(&t);
    tool.SetDBStructureMaster(&m);
    tool.SetDBStructureTarget(&t);
    tool.SetSQLExec(&runner);
    em.ScriptFileName = Master;
    et.ScriptFileName = Target;
    em.ExtractDatabase();
    et.ExtractDatabase();
    tool.CompareDatabases();
    plat::TStringList lines;
    runner.GetScript(lines, true);
    tool.SetSQLExec(nullptr);
    if (Metadata) {
        m.Obj()->ExtractMetadata();
        *Metadata = m.Obj()->MetaData.Text();
    }
    return lines.Text();
}

} // namespace vxtest
