// A stand-in client library exporting a chosen part of the client API, for the loader's failure paths. The
// entries only have to exist; none is meant to be called except the two version entries.
#define STUB_ENTRY(name)                                                                                               \
    extern "C" __attribute__((visibility("default"))) int name() {                                                     \
        return 0;                                                                                                      \
    }

#ifndef STUB_NO_FETCH
// STUB_ENTRY defines an extern "C" function with default visibility that takes no arguments and
// returns 0, so only its exported name matters. Defining STUB_NO_FETCH at build time leaves out
// isc_dsql_fetch alone. Defining STUB_VERSION5 drops the whole later block of rollback-retaining,
// service, SQL date and time, timestamp and portable-integer entries.
STUB_ENTRY(isc_dsql_fetch)
#endif
STUB_ENTRY(BLOB_get)
STUB_ENTRY(BLOB_put)
STUB_ENTRY(isc_sqlcode)
STUB_ENTRY(isc_sql_interprete)
STUB_ENTRY(isc_interprete)
STUB_ENTRY(isc_vax_integer)
STUB_ENTRY(isc_blob_info)
STUB_ENTRY(isc_open_blob2)
STUB_ENTRY(isc_close_blob)
STUB_ENTRY(isc_get_segment)
STUB_ENTRY(isc_put_segment)
STUB_ENTRY(isc_create_blob2)
STUB_ENTRY(isc_decode_date)
STUB_ENTRY(isc_encode_date)
STUB_ENTRY(isc_dsql_free_statement)
STUB_ENTRY(isc_dsql_execute2)
STUB_ENTRY(isc_dsql_execute)
STUB_ENTRY(isc_dsql_set_cursor_name)
STUB_ENTRY(isc_dsql_sql_info)
STUB_ENTRY(isc_dsql_alloc_statement2)
STUB_ENTRY(isc_dsql_prepare)
STUB_ENTRY(isc_dsql_describe_bind)
STUB_ENTRY(isc_dsql_describe)
STUB_ENTRY(isc_dsql_execute_immediate)
STUB_ENTRY(isc_dsql_exec_immed2)
STUB_ENTRY(isc_drop_database)
STUB_ENTRY(isc_detach_database)
STUB_ENTRY(isc_attach_database)
STUB_ENTRY(isc_database_info)
STUB_ENTRY(isc_start_multiple)
STUB_ENTRY(isc_commit_transaction)
STUB_ENTRY(isc_commit_retaining)
STUB_ENTRY(isc_rollback_transaction)
STUB_ENTRY(isc_cancel_events)
STUB_ENTRY(isc_que_events)
STUB_ENTRY(isc_event_counts)
STUB_ENTRY(isc_event_block)
STUB_ENTRY(isc_free)
STUB_ENTRY(isc_array_lookup_bounds)
STUB_ENTRY(isc_array_get_slice)
STUB_ENTRY(isc_array_put_slice)
STUB_ENTRY(isc_wait_for_event)
STUB_ENTRY(isc_transaction_info)

#ifndef STUB_VERSION5
STUB_ENTRY(isc_rollback_retaining)
STUB_ENTRY(isc_service_attach)
STUB_ENTRY(isc_service_detach)
STUB_ENTRY(isc_service_query)
STUB_ENTRY(isc_service_start)
STUB_ENTRY(isc_decode_sql_date)
STUB_ENTRY(isc_decode_sql_time)
STUB_ENTRY(isc_decode_timestamp)
STUB_ENTRY(isc_encode_sql_date)
STUB_ENTRY(isc_encode_sql_time)
STUB_ENTRY(isc_encode_timestamp)
STUB_ENTRY(isc_portable_integer)
#endif

#ifdef STUB_CLIENT_VERSION
STUB_ENTRY(isc_get_client_version)
extern "C" __attribute__((visibility("default"))) int isc_get_client_major_version() {
    // These entries are exported only when STUB_CLIENT_VERSION is defined. isc_get_client_version
    // above still returns 0 like every STUB_ENTRY, while this major-version entry returns 7.
    return 7;
}
extern "C" __attribute__((visibility("default"))) int isc_get_client_minor_version() {
    // The minor entry returns 2. Together with the major entry, these are the only functions in
    // this library whose result is not 0, so a caller reading both sees 7 and 2.
    return 2;
}
#endif
