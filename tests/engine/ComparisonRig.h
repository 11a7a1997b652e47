// A comparison tool linked to a master and a target structure, as the engine tests build it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"

namespace vtest {

using Texts = std::vector<std::string>;
// A warning's text and the text of the statement it points at ("<none>" for a warning without one).
using Warnings = std::vector<std::pair<std::string, std::string>>;

// The structures are declared before the tool and unlinked first, so their notifications reach a whole tool.
struct ComparisonRig {
    varenta::TDBStructure master{nullptr};
    varenta::TDBStructure target{nullptr};
    varenta::TVarenta tool{nullptr};

    explicit ComparisonRig(varenta::TDatabaseType Type = varenta::dbInterBase) {
        tool.SetDBStructureMaster(&master);
        tool.SetDBStructureTarget(&target);
        tool.DatabaseType = Type;
        for (varenta::TObjs* objs : {&M(), &T()}) {
            objs->UserName = "SYSDBA";
            objs->Password.clear();
            objs->SqlDialect = 3;
        }
        M().DatabaseName = "/d/m.fdb";
        T().DatabaseName = "/d/t.fdb";
    }
    // Comparing only Kinds, for the server Version.
    ComparisonRig(varenta::TCmpObjSetType Kinds, varenta::TIBSQLServerVersionType Version,
                  varenta::TDatabaseType Type = varenta::dbInterBase)
        : ComparisonRig(Type) {
        tool.CompareObjects = Kinds;
        tool.IBServerOptions().SetSQLServerVersion(Version);
    }
    ~ComparisonRig() {
        tool.SetDBStructureMaster(nullptr);
        tool.SetDBStructureTarget(nullptr);
    }
    ComparisonRig(const ComparisonRig&) = delete;
    ComparisonRig& operator=(const ComparisonRig&) = delete;

    varenta::TObjs& M() { return *dynamic_cast<varenta::TObjs*>(master.Obj()); }
    varenta::TObjs& T() { return *dynamic_cast<varenta::TObjs*>(target.Obj()); }
    varenta::TCustomSQLExec& List() { return *tool.SQLExec(); }

    // The statement texts after the script header (up to "SET AUTODDL ON"), without the run's final empty
    // comment; an empty-line comment reads "".
    Texts Script() {
        Texts out;
        plat::Integer first = 0;
        if (tool.DatabaseType == varenta::dbInterBase) {
            while (first < List().StatementsCount() && Text(List().Statements(first)) != "SET AUTODDL ON") ++first;
            ++first;
        }
        for (plat::Integer i = first; i + 1 < List().StatementsCount(); ++i) out.push_back(Text(List().Statements(i)));
        return out;
    }

    Warnings Warned() {
        Warnings out;
        for (plat::Integer i = 0; i < tool.WrnScript().Count(); ++i) {
            auto* st = dynamic_cast<varenta::TStatement*>(tool.WrnScript().Objects(i));
            out.emplace_back(tool.WrnScript().Strings(i), st ? Text(st) : std::string("<none>"));
        }
        return out;
    }

    static std::string Text(const varenta::TStatement* St) {
        std::string text = St->Text();
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        return text;
    }
};

} // namespace vtest
