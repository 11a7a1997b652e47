// A module carrying the engine and the data-access core whole, as an in-process server does: its entry point
// makes each process-wide object those libraries keep (the dependency-entry pool, the database, client-library
// and statement-pool lists, the monitor's and the blob validations' state), and its destructor function lets them
// go. The client library's file must outlive the module.
#include <exception>
#include <string>

#include "dataaccess/core/blob/BlobCacheValidation.h"
#include "dataaccess/core/client/ClientLibrary.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/monitor/SQLMonitor.h"
#include "dataaccess/core/statement/CachedQueries.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "platform/base.h"
#include "platform/module.h"

#define ES_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

__attribute__((destructor)) void Unload() {
    plat::FinalizeModule();
}

} // namespace

// One dependency between two objects of a structure, one database that loads ClientLibrary (none when nil), and
// the other lists touched. 0 when each step behaved, -1 when all did but the client library could not be
// loaded, else the number of the first step that did not.
ES_EXPORT int EsUse(const char* ClientLibrary) {
    using namespace varenta;
    plat::InitializeUnits();
    {
        TDBStructure structure(nullptr);
        auto* objs = dynamic_cast<TObjs*>(structure.Obj());
        if (!objs) return 1;
        TTblData table(objs);
        table.ObjName = "T";
        TViwData view(objs);
        view.ObjName = "V";
        AddDependency(&view, &table);
        if (view.UseOf.Count() != 1 || table.UseIn.Count() != 1) return 2;
    }
    if (CacheList().PoolCount() != 0) return 3;
    if (RunningBlobCacheValidations() != 0) return 4;
    SetSqlMonitorChannelPrefix("varenta-module-test");
    if (SqlMonitorChannelPrefix() != "varenta-module-test") return 5;
    bool clientLoaded = false;
    {
        TDACDatabase db(nullptr);
        if (TDACDatabase::AllDatabases().size() != 1) return 6;
        if (ClientLibrary) {
            db.SetLibraryName(ClientLibrary);
            try {
                db.ClientLibrary();
                clientLoaded = true;
            } catch (const std::exception&) {
            }
            if (clientLoaded && ClientLibraryCount() != 1) return 7;
        }
    }
    if (!TDACDatabase::AllDatabases().empty()) return 8;
    return ClientLibrary && !clientLoaded ? -1 : 0;
}
