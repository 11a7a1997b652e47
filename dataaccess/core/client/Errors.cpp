/*
 * Builds the core's exceptions from failed client calls and keeps the per-thread status vector
 * that every client call fills. A caller passes StatusVector() to the client, then
 * CheckClientStatus restores the FPU control word and, on a positive status, DACInterBaseError
 * turns the vector into an EDACInterBaseError through isc_sqlcode, isc_sql_interprete and
 * isc_interprete. StatusCodeIn and ConnectionLostIn walk the same vector cluster by cluster to
 * test for given codes. ClientErrorText holds the format strings that DACClientError fills for
 * errors the core raises itself.
 */
#include "dataaccess/core/client/Errors.h"

#include <array>
#include <utility>

#include "dataaccess/core/util/Numbers.h"
#include "platform/component.h"
#include "platform/system.h"

using namespace plat;

namespace varenta {

namespace {
// The message prefix is the component path plus a line break; a sender that is null, not a
// component, or whose path is empty gives no prefix.
std::string PrefixOf(TObject* Sender) {
    auto* c = dynamic_cast<TComponent*>(Sender);
    if (!c) return {};
    std::string path = ComponentPath(c);
    return path.empty() ? std::string() : path + ":" + sLineBreak;
}
} // namespace

// IBErrorCode reads slot 1 of this thread's vector, the value after the first cluster's kind, so
// it reflects whatever the last client call on this thread left there.
EDACError::EDACError(Integer ASQLCode, TObject* ASender, const std::string& Msg)
    : EDatabaseError(PrefixOf(ASender) + Msg), SQLCode(ASQLCode), IBErrorCode(static_cast<Integer>(StatusVector()[1])),
      Sender(ASender) {}

EDACInterBaseError::EDACInterBaseError(Integer ASQLCode, TObject* ASender, const std::string& ASQLMessage,
                                       const std::string& AIBMessage)
    : EDACError(ASQLCode, ASender, ASQLMessage + AIBMessage) {
    // The base constructor only builds the combined text, so the two parts are stored separately
    // here.
    SQLMessage = ASQLMessage;
    IBMessage = AIBMessage;
}

// Code is masked to its low 7 bits, then checked against the table size. For example, 128 & 127 =
// 0 and -1 & 127 = 127; 127 is past the 78 entries, so it falls back to "Unknown error.".
const std::string& ClientErrorText(Integer Code) {
    static const std::array<std::string, ClientErrorCount> texts = {
        "Unknown error.",
        "Unsupported feature.",
        "Not permitted.",
        "Temporary file access error.",
        "Database connection timed out.",
        "Cannot set database.",
        "Cannot set transaction.",
        "Operation cancelled at user's request.",
        "DPB Constant (isc_dpb_%s) is unsupported.",
        "DPB Constant (%s) is unknown.",
        "TPB Constant (isc_tpb_%s) is unsupported.",
        "TPB Constant (%s) is unknown.",
        "%s: Cannot perform operation -- DB is not open.",
        "Cannot perform operation -- DB is currently open.",
        "Database name is missing.",
        "%s :Transaction is not active.",
        "%s :Transaction is active.",
        "Timeout values cannot be negative.",
        "%s :No databases are listed in transaction component.",
        "%s :Updating wrong database.",
        "%s :Updating wrong transaction.",
        "Database not assigned for %s.",
        "Transaction not assigned for %s.",
        "XSQLDA index out of range.",
        "XSQLDA name does not exist (%s).",
        "End of file.",
        "Beginning of file.",
        "%s:Invalid statement handle.",
        "Can't %s because %s dataset open.",
        "Can't %s because %s dataset closed.",
        "Unknown SQL Data type (%d).",
        "Invalid column index (index exceeds permitted range).",
        "Invalid parameter index (index exceeds permitted range).",
        "Invalid data conversion.",
        "Column cannot be set to null (%s)",
        "Blob stream cannot be read.",
        "Blob stream cannot be written.",
        "Can't %s , because  query is empty",
        "Can't \"open\" a non-select statement. Use ExecQuery.",
        "No access to field \"%s\".",
        "Field \"%s\" is read-only.",
        "Field \"%s\" not found.",
        "DataSet not in Edit or Insert mode.(%s)",
        "Not editing.",
        "Can't insert into dataset. (%s)",
        "Can't post. (%s) ",
        "Can't update. (%s)",
        "Can't delete from dataset. (%s)",
        "Can't refresh row. (%s)",
        "Buffer not set.",
        "Circular references not permitted.(%s)",
        "SQL Parse Error in :%s \r\n\r\n%s",
        "User abort.",
        "Data set is uni-directional.",
        "Cannot create shared resource. (Windows error %d)",
        "Windows API error. (Windows error %d [$%.8x])",
        "Column lists do not match.",
        "Column types don't match. (From index: %d, To index: %d)",
        "Can't end a shared transaction unless it is forced and equal to the transaction's TimeoutAction.",
        "Column types \"%s\" is not array field",
        "Dimension %d don't exist in \"%s\" ",
        "SQL Dialect invalid",
        "Client library libfbclient.so.2 not found in the path. Please install Firebird to use this functionality",
        "%s is an InterBase6 function. Please upgrade to InterBase6 to use this functonality",
        "Install library not found in the path. Please install Firebird to use this functionality",
        "Cannot perform operation -- service is not attached",
        "Cannot perform operation -- service is attached",
        "Server Name Missing",
        "Query Parameters missing or incorrect",
        "Start Parameters missing or incorrect",
        "Unexpected Output buffer value",
        "Generic ServiceStart not applicable: Use Specific Procedures to set configuration params",
        "SPB Constant Not supported",
        "SPB Constant Unknown",
        "Field Size too small. Field %s.%s",
        "%s. Can't use limited cache. \r\nCachedUpdates must be False,\r\nSelect must have \"Order by\" clause ,\r\n"
        "All order fields must exist in fields section\r\nSelect can't use params with prefix \"NEW_\"\r\n"
        "UpdateTransaction must be equel Transaction or AutoCommit=True ",
        "Error in %s. FieldList is empty.",
        "%s can't use field \"%s\"",
    };
    auto i = static_cast<std::size_t>(Code & 127);
    return i < texts.size() ? texts[i] : texts[0];
}

ISC_STATUS* StatusVector() {
    // Each thread gets its own zero-filled array, so concurrent client calls on different threads
    // never overwrite each other's errors.
    thread_local ISC_STATUS_ARRAY vector = {};
    return vector;
}

bool StatusCodeIn(std::initializer_list<ISC_STATUS> Codes) {
    return StatusCodeIn(StatusVector(), Codes);
}

// A vector is a run of clusters, each a kind followed by its values, and ends at isc_arg_end. For
// example, {isc_arg_gds, isc_network_error, isc_arg_end} matches isc_network_error at i = 0.
bool StatusCodeIn(const ISC_STATUS* Vector, std::initializer_list<ISC_STATUS> Codes) {
    // The walk also ends at the array's end, for a vector that lost its terminator.
    for (int i = 0; i < ISC_STATUS_LENGTH && Vector[i] != isc_arg_end;) {
        ISC_STATUS kind = Vector[i];
        if (kind == isc_arg_gds || kind == isc_arg_number) {
            // A kind in the last slot has no value slot left to read, so the walk stops without a
            // match.
            if (i + 1 >= ISC_STATUS_LENGTH) return false;
            for (ISC_STATUS c : Codes)
                if (Vector[i + 1] == c) return true;
        }
        // An isc_arg_cstring cluster holds a length and a pointer, taking 3 slots; every other
        // kind takes 2.
        i += kind == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

EDACInterBaseError MakeDACInterBaseError(IIBClientLibrary& Library, TObject* Sender) {
    ISC_STATUS* status = StatusVector();
    // The SQLCODE is derived before any interpretation, while the vector is still as the failed
    // call left it.
    auto sqlCode = static_cast<Integer>(Library.isc_sqlcode(status));
    std::string sqlMessage;
    std::string ibMessage;
    // DACErrorOptions is 6, so bit 4 (the SQL text) and bit 2 (the server lines) are both set and
    // both branches run.
    if (DACErrorOptions & 4) {
        char buffer[2048] = {};
        Library.isc_sql_interprete(static_cast<short>(sqlCode), buffer, 512);
        sqlMessage = buffer;
        // A period is added only when the text does not already end with one; an empty text stays
        // empty.
        if (!sqlMessage.empty() && sqlMessage.back() != '.') sqlMessage += '.';
    }
    std::vector<std::string> lines;
    if (DACErrorOptions & 2) {
        // The client writes up to 1024 bytes per line, terminator included, and is told no length.
        char buffer[4096];
        ISC_STATUS* cursor = status;
        // isc_interprete advances cursor past each message it writes and returns 0 or less once
        // none is left; guard caps the loop at the vector's length.
        for (int guard = 0; guard < ISC_STATUS_LENGTH; ++guard) {
            buffer[0] = 0;
            if (Library.isc_interprete(buffer, &cursor) <= 0) break;
            std::string line(buffer);
            // An empty line is dropped from both StatusLines and IBMessage, but the loop keeps
            // going because the cursor has already moved.
            if (line.empty()) continue;
            lines.push_back(line);
            ibMessage += line;
            if (ibMessage.back() != '.') ibMessage += '.';
            ibMessage += sLineBreak;
        }
    }
    EDACInterBaseError error(sqlCode, Sender, sqlMessage, ibMessage);
    error.StatusLines = std::move(lines);
    // Only isc_arg_gds clusters add to StatusCodes; isc_arg_number values are stepped over, unlike
    // in StatusCodeIn.
    for (int i = 0; i < ISC_STATUS_LENGTH && status[i] != isc_arg_end;) {
        const ISC_STATUS kind = status[i];
        if (kind == isc_arg_gds && i + 1 < ISC_STATUS_LENGTH) error.StatusCodes.push_back(status[i + 1]);
        i += kind == isc_arg_cstring ? 3 : 2;
    }
    return error;
}

void DACInterBaseError(IIBClientLibrary& Library, TObject* Sender) {
    throw MakeDACInterBaseError(Library, Sender);
}

bool ConnectionLostIn(const ISC_STATUS* Vector) {
    return StatusCodeIn(Vector, {isc_att_shutdown, isc_lost_db_connection, isc_network_error, isc_net_read_err,
                                 isc_net_write_err, isc_shutdown});
}

ISC_STATUS CheckClientStatus(ISC_STATUS Status, bool RaiseError, IIBClientLibrary& Library, TObject* Sender) {
    // Runs on every call, before the status is checked, so that a successful call also leaves the
    // FPU in the process default.
    ResetFPUControlWord();
    // Only a positive status counts as failure; 0 and negative values are returned unchanged.
    if (RaiseError && Status > 0) DACInterBaseError(Library, Sender);
    return Status;
}

} // namespace varenta
