/*
 * Loads a database client shared library, looks up its entry points by name into a table, and
 * keeps one loaded instance per library name for the whole process. The TIBClientLibrary
 * constructor binds the required entries, then uses optional ones to choose a major and minor
 * version; any failure unloads the library and rethrows. ClientLibraryFor hands out the shared
 * instance under the list's mutex. FreeClientLibraries empties the list at module finalisation but
 * loads each file once more, so the code stays mapped after the objects are gone.
 */
#include "dataaccess/core/client/ClientLibrary.h"

#include <mutex>
#include <vector>

#include "platform/convert.h"
#include "platform/module.h"
#include "platform/system.h"

using namespace plat;

namespace varenta {

namespace detail {
// The names come from the same entry list macro as the enum, so entry i maps to its exported
// symbol name; a value outside the list gives "".
const char* ClientEntryName(TClientEntry Entry) {
    static const char* const names[] = {
#define DAC_ENTRY_NAME(name) #name,
        DAC_CLIENT_ENTRIES(DAC_ENTRY_NAME)
#undef DAC_ENTRY_NAME
    };
    auto i = static_cast<std::size_t>(Entry);
    return i < std::size(names) ? names[i] : "";
}
} // namespace detail

// ---------------------------------------------------------------------------------------------------------
// IIBClientLibrary

void IIBClientLibrary::NotBound(TClientEntry E) const {
    // Raised when a call reaches an entry whose slot holds nullptr, naming both the symbol and the
    // library.
    throw Exception(Format("Can't find procedure %s in %s", detail::ClientEntryName(E), GetLibraryName()));
}

ISC_LONG IIBClientLibrary::EventBlock(ISC_UCHAR** EventBuffer, ISC_UCHAR** ResultBuffer, ISC_USHORT Count,
                                      const char* const* Names) {
    using Fn = ISC_LONG (*)(ISC_UCHAR**, ISC_UCHAR**, ISC_USHORT, ...);
    auto fn = reinterpret_cast<Fn>(Entry(TClientEntry::isc_event_block));
    if (!fn) NotBound(TClientEntry::isc_event_block);
    // The variadic call always passes 15 name slots: at most the first 15 names are used, and
    // unused slots stay nullptr. For example, Count 3 passes three names and twelve nullptrs.
    if (Count > 15) Count = 15;
    const char* n[15] = {};
    for (ISC_USHORT i = 0; i < Count; ++i) n[i] = Names[i];
    return fn(EventBuffer, ResultBuffer, Count, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10],
              n[11], n[12], n[13], n[14]);
}

// Records the current SIGINT and SIGTERM handlers; the destructor puts them back, undoing any
// handler installed while the guard lived.
IIBClientLibrary::TSignalGuard::TSignalGuard() {
    sigaction(SIGINT, nullptr, &int_);
    sigaction(SIGTERM, nullptr, &term_);
}

IIBClientLibrary::TSignalGuard::~TSignalGuard() {
    sigaction(SIGINT, &int_, nullptr);
    sigaction(SIGTERM, &term_, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// TIBClientLibrary

TIBClientLibrary::TIBClientLibrary(std::string LibraryName) : FLibraryName(std::move(LibraryName)) {
    FHandle = LoadLibrary(FLibraryName);
    // A library that cannot be loaded never yields an object, so every constructed instance has a
    // handle.
    if (!FHandle) throw Exception(Format("Can't load library %s ", FLibraryName));
    try {
        using enum TClientEntry;
        // Each of these is required: one that is missing makes Bind throw, and the catch below
        // unloads the library.
        for (TClientEntry e : {BLOB_get,
                               BLOB_put,
                               isc_sqlcode,
                               isc_sql_interprete,
                               isc_interprete,
                               isc_vax_integer,
                               isc_blob_info,
                               isc_open_blob2,
                               isc_close_blob,
                               isc_get_segment,
                               isc_put_segment,
                               isc_create_blob2,
                               isc_decode_date,
                               isc_encode_date,
                               isc_dsql_free_statement,
                               isc_dsql_execute2,
                               isc_dsql_execute,
                               isc_dsql_set_cursor_name,
                               isc_dsql_fetch,
                               isc_dsql_sql_info,
                               isc_dsql_alloc_statement2,
                               isc_dsql_prepare,
                               isc_dsql_describe_bind,
                               isc_dsql_describe,
                               isc_dsql_execute_immediate,
                               isc_dsql_exec_immed2,
                               isc_drop_database,
                               isc_detach_database,
                               isc_attach_database,
                               isc_database_info,
                               isc_start_multiple,
                               isc_commit_transaction,
                               isc_commit_retaining,
                               isc_rollback_transaction,
                               isc_cancel_events,
                               isc_que_events,
                               isc_event_counts,
                               isc_event_block,
                               isc_free,
                               isc_array_lookup_bounds,
                               isc_array_get_slice,
                               isc_array_put_slice,
                               isc_wait_for_event,
                               isc_transaction_info})
            Bind(e, true);
        // Whether isc_rollback_retaining exists decides the version: with it the major version is
        // 6 and the service and SQL date/time entries become required; without it the major
        // version is 5.
        Bind(isc_rollback_retaining, false);
        if (Entry(isc_rollback_retaining)) {
            FMajor = 6;
            for (TClientEntry e : {isc_service_attach, isc_service_detach, isc_service_query, isc_service_start,
                                   isc_decode_sql_date, isc_decode_sql_time, isc_decode_timestamp, isc_encode_sql_date,
                                   isc_encode_sql_time, isc_encode_timestamp, isc_portable_integer})
                Bind(e, true);
        } else {
            FMajor = 5;
        }
        FMinor = 0;
        Bind(isc_get_client_version, false);
        // When the library can report its own version, that report replaces the guess made above.
        if (Entry(isc_get_client_version)) {
            Bind(isc_get_client_major_version, true);
            Bind(isc_get_client_minor_version, true);
            FMajor = this->isc_get_client_major_version();
            FMinor = this->isc_get_client_minor_version();
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the handle must be freed here or
        // it would stay loaded.
        UnloadLibrary();
        throw;
    }
    // A freshly loaded library may have changed the precision bits.
    SetFPUExtendedPrecision();
}

TIBClientLibrary::~TIBClientLibrary() {
    UnloadLibrary();
}

void TIBClientLibrary::Bind(TClientEntry E, bool Required) {
    // Optional entries store nullptr, which is how Entry reports that they are absent.
    void* p = GetProcAddress(FHandle, detail::ClientEntryName(E));
    if (!p && Required) throw EOSError(LastLoaderError(), 0);
    FEntries[static_cast<int>(E)] = p;
}

void TIBClientLibrary::UnloadLibrary() {
    // Can be called twice (from the catch and from the destructor). Clearing the table leaves no
    // entry pointing into the freed library.
    if (!FHandle) return;
    FreeLibrary(FHandle);
    FHandle = nullptr;
    for (void*& p : FEntries) p = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// The process's libraries

namespace {
struct TLibraryList {
    std::mutex Lock;
    std::vector<IIBClientLibraryPtr> Items;
};
// Lives through a program's exit (units finalise during it); a module frees it at unload, last of the core's
// lists: the databases hold its libraries.
plat::detail::TModuleObject<TLibraryList> g_libraries;
TLibraryList& Libraries() {
    return g_libraries.Get();
}
} // namespace

// An exact-name linear search. The creation also happens under the lock, so two threads asking for
// the same name get one object; a constructor that throws leaves the list unchanged.
IIBClientLibraryPtr ClientLibraryFor(const std::string& LibraryName) {
    TLibraryList& list = Libraries();
    std::lock_guard guard(list.Lock);
    for (const IIBClientLibraryPtr& lib : list.Items)
        if (lib->GetLibraryName() == LibraryName) return lib;
    auto lib = std::make_shared<TIBClientLibrary>(LibraryName);
    list.Items.push_back(lib);
    return lib;
}

Integer ClientLibraryCount() {
    // Find rather than Get, so that counting never creates the list.
    TLibraryList* list = g_libraries.Find();
    if (!list) return 0;
    std::lock_guard guard(list->Lock);
    return static_cast<Integer>(list->Items.size());
}

void FreeClientLibraries() {
    // The items are moved out under the lock and released after it. Each library is destroyed when
    // its last holder lets go, which can happen after this function returns.
    std::vector<IIBClientLibraryPtr> old;
    if (TLibraryList* list = g_libraries.Find()) {
        std::lock_guard guard(list->Lock);
        old.swap(list->Items);
    }
    // The files stay mapped until the process ends, also after a module that loaded them is gone: the client's
    // thread-local data and its engine threads outlive our objects, and code still running in an unmapped
    // library brings the process down at exit.
    for (const IIBClientLibraryPtr& lib : old) LoadLibrary(lib->GetLibraryName());
}

namespace {
// Also when the units never ran: the objects go, the files stay.
const plat::detail::TModuleFinalizer LibrariesFinalizer{30, [] {
                                                            // The libraries go before the list object that held
                                                            // them.
                                                            FreeClientLibraries();
                                                            g_libraries.Free();
                                                        }};
} // namespace

} // namespace varenta
