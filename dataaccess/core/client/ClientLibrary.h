// IIBClientLibrary, the run-time binding of the Firebird client library, and ClientLibraryFor, the process's
// one instance per library file name.
#pragma once

#include <ibase.h>

#include <csignal>
#include <memory>
#include <string>
#include <utility>

#include "platform/base.h"

namespace varenta {

// Every entry of the client API that the core may call, in slot order. isc_interprete stands apart: the header
// declares it deprecated, so its type is written out by hand.
#define DAC_CLIENT_ENTRIES_BEFORE_INTERPRETE(X)                                                                        \
    X(isc_attach_database)                                                                                             \
    X(isc_array_get_slice)                                                                                             \
    X(isc_array_lookup_bounds)                                                                                         \
    X(isc_array_lookup_desc)                                                                                           \
    X(isc_array_set_desc)                                                                                              \
    X(isc_array_put_slice)                                                                                             \
    X(isc_blob_info)                                                                                                   \
    X(isc_blob_lookup_desc)                                                                                            \
    X(isc_blob_set_desc)                                                                                               \
    X(isc_cancel_blob)                                                                                                 \
    X(isc_cancel_events)                                                                                               \
    X(isc_que_events)                                                                                                  \
    X(isc_wait_for_event)                                                                                              \
    X(isc_close_blob)                                                                                                  \
    X(isc_create_blob2)                                                                                                \
    X(isc_commit_retaining)                                                                                            \
    X(isc_commit_transaction)                                                                                          \
    X(isc_transaction_info)                                                                                            \
    X(isc_database_info)                                                                                               \
    X(isc_decode_date)                                                                                                 \
    X(isc_decode_sql_date)                                                                                             \
    X(isc_decode_sql_time)                                                                                             \
    X(isc_decode_timestamp)                                                                                            \
    X(isc_detach_database)                                                                                             \
    X(isc_drop_database)                                                                                               \
    X(isc_dsql_alloc_statement2)                                                                                       \
    X(isc_dsql_describe)                                                                                               \
    X(isc_dsql_describe_bind)                                                                                          \
    X(isc_dsql_execute)                                                                                                \
    X(isc_dsql_execute2)                                                                                               \
    X(isc_dsql_execute_immediate)                                                                                      \
    X(isc_dsql_exec_immed2)                                                                                            \
    X(isc_dsql_fetch)                                                                                                  \
    X(isc_dsql_free_statement)                                                                                         \
    X(isc_dsql_prepare)                                                                                                \
    X(isc_dsql_set_cursor_name)                                                                                        \
    X(isc_dsql_sql_info)                                                                                               \
    X(isc_encode_date)                                                                                                 \
    X(isc_encode_sql_date)                                                                                             \
    X(isc_encode_sql_time)                                                                                             \
    X(isc_encode_timestamp)                                                                                            \
    X(isc_event_block)                                                                                                 \
    X(isc_event_counts)                                                                                                \
    X(isc_free)                                                                                                        \
    X(isc_get_segment)                                                                                                 \
    X(isc_put_segment)
#define DAC_CLIENT_ENTRIES_AFTER_INTERPRETE(X)                                                                         \
    X(isc_open_blob2)                                                                                                  \
    X(isc_prepare_transaction2)                                                                                        \
    X(isc_rollback_retaining)                                                                                          \
    X(isc_rollback_transaction)                                                                                        \
    X(isc_start_multiple)                                                                                              \
    X(isc_sqlcode)                                                                                                     \
    X(isc_sql_interprete)                                                                                              \
    X(isc_vax_integer)                                                                                                 \
    X(isc_add_user)                                                                                                    \
    X(isc_delete_user)                                                                                                 \
    X(isc_modify_user)                                                                                                 \
    X(isc_prepare_transaction)                                                                                         \
    X(BLOB_put)                                                                                                        \
    X(BLOB_get)                                                                                                        \
    X(isc_service_attach)                                                                                              \
    X(isc_service_detach)                                                                                              \
    X(isc_service_query)                                                                                               \
    X(isc_service_start)                                                                                               \
    X(isc_get_client_version)                                                                                          \
    X(isc_get_client_major_version)                                                                                    \
    X(isc_get_client_minor_version)                                                                                    \
    X(isc_portable_integer)
#define DAC_CLIENT_ENTRIES(X)                                                                                          \
    DAC_CLIENT_ENTRIES_BEFORE_INTERPRETE(X) X(isc_interprete) DAC_CLIENT_ENTRIES_AFTER_INTERPRETE(X)

enum class TClientEntry : int {
#define DAC_ENTRY_SLOT(name) name,
    DAC_CLIENT_ENTRIES(DAC_ENTRY_SLOT)
#undef DAC_ENTRY_SLOT
        Count
};

namespace detail {
// The type of each entry as the header declares it; isc_event_block, being variadic, is called through
// EventBlock.
template <TClientEntry E> struct TEntryType;
#define DAC_ENTRY_TYPE(name)                                                                                           \
    template <> struct TEntryType<TClientEntry::name> { using Type = decltype(&::name); };
DAC_CLIENT_ENTRIES_BEFORE_INTERPRETE(DAC_ENTRY_TYPE)
DAC_CLIENT_ENTRIES_AFTER_INTERPRETE(DAC_ENTRY_TYPE)
#undef DAC_ENTRY_TYPE
template <> struct TEntryType<TClientEntry::isc_interprete> { using Type = ISC_LONG (*)(ISC_SCHAR*, ISC_STATUS**); };

const char* ClientEntryName(TClientEntry Entry);
} // namespace detail

// The client library as the core sees it: one operation per entry, each taking the entry's own parameters
// (status vector first where the API has one) and returning its result unchanged. An entry the library does not
// bind raises Exception "Can't find procedure %s in %s".
class IIBClientLibrary {
public:
    virtual ~IIBClientLibrary() = default;

    virtual const std::string& GetLibraryName() const = 0;
    virtual plat::Integer GetClientMajorVersion() const = 0;
    virtual plat::Integer GetClientMinorVersion() const = 0;
    // Releases the library file; a second call does nothing.
    virtual void UnloadLibrary() = 0;

#define DAC_ENTRY_OPERATION(name)                                                                                      \
    template <class... A> auto name(A&&... Args) {                                                                     \
        return Call<TClientEntry::name>(std::forward<A>(Args)...);                                                     \
    }
    DAC_CLIENT_ENTRIES(DAC_ENTRY_OPERATION)
#undef DAC_ENTRY_OPERATION

    // isc_event_block with the names as an array: at most 15 reach the entry, which reads only Count of them.
    ISC_LONG EventBlock(ISC_UCHAR** EventBuffer, ISC_UCHAR** ResultBuffer, ISC_USHORT Count, const char* const* Names);

protected:
    // The bound entry, or nullptr.
    virtual void* Entry(TClientEntry E) const = 0;

private:
    [[noreturn]] void NotBound(TClientEntry E) const;

    template <TClientEntry E, class... A> auto Call(A&&... Args) {
        using Fn = typename detail::TEntryType<E>::Type;
        auto fn = reinterpret_cast<Fn>(Entry(E));
        if (!fn) NotBound(E);
        // Around entries that may attach: the client installs SIGINT and SIGTERM handlers at its first
        // attachment, and the host alone decides what an interrupt does.
        if constexpr (E == TClientEntry::isc_attach_database || E == TClientEntry::isc_dsql_execute_immediate ||
                      E == TClientEntry::isc_dsql_exec_immed2 || E == TClientEntry::isc_service_attach) {
            TSignalGuard guard;
            return fn(std::forward<A>(Args)...);
        } else {
            return fn(std::forward<A>(Args)...);
        }
    }

    // Saves the SIGINT and SIGTERM dispositions and puts them back when it ends.
    class TSignalGuard {
    public:
        TSignalGuard();
        ~TSignalGuard();
        TSignalGuard(const TSignalGuard&) = delete;
        TSignalGuard& operator=(const TSignalGuard&) = delete;

    private:
        struct sigaction int_ {};
        struct sigaction term_ {};
    };
};

using IIBClientLibraryPtr = std::shared_ptr<IIBClientLibrary>;

// The library file loaded at run time. Raises Exception "Can't load library %s " when the file does not load,
// EOSError with the loader's text when a required entry is missing.
class TIBClientLibrary : public IIBClientLibrary {
public:
    explicit TIBClientLibrary(std::string LibraryName);
    ~TIBClientLibrary() override;

    const std::string& GetLibraryName() const override { return FLibraryName; }
    plat::Integer GetClientMajorVersion() const override { return FMajor; }
    plat::Integer GetClientMinorVersion() const override { return FMinor; }
    void UnloadLibrary() override;

protected:
    void* Entry(TClientEntry E) const override { return FEntries[static_cast<int>(E)]; }

private:
    void Bind(TClientEntry E, bool Required);

    std::string FLibraryName;
    void* FHandle = nullptr;
    plat::Integer FMajor = 0;
    plat::Integer FMinor = 0;
    void* FEntries[static_cast<int>(TClientEntry::Count)] = {};
};

// The process's instance for a file name (exact comparison), loaded on first request; a failed load keeps
// nothing, so the next request tries again. Safe from any thread.
IIBClientLibraryPtr ClientLibraryFor(const std::string& LibraryName);
// Libraries loaded so far.
plat::Integer ClientLibraryCount();
// Drops the process's references, leaving the files mapped; the core's unit calls it at finalisation.
void FreeClientLibraries();

} // namespace varenta
