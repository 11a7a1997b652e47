/*
 * Turns lines of name=value text into the byte blocks the client takes at attachment (DPB) and at
 * transaction start (TPB). A name's code is its 1-based position in DPBNames or TPBNames, looked
 * up through a name-sorted index built once. GenerateDPB and GenerateTPB trim each line in place,
 * drop the isc_dpb_ or isc_tpb_ prefix, and append the code, then a length and value in the shape
 * that the code's case selects. A name missing from the table raises the "unknown" client error; a
 * listed name with no case raises the "unsupported" one. DACReallocMem is a separate zero-filling
 * reallocation helper.
 */
#include "dataaccess/core/client/ParamBlocks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "dataaccess/core/client/Errors.h"
#include "platform/convert.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

// The order here fixes each code: num_buffers is 5th, so its code is 5, and sql_dialect is 63rd.
// Inserting or removing an entry renumbers every later name and breaks the case labels in
// GenerateDPB.
const std::vector<std::string>& DPBNames() {
    static const std::vector<std::string> names = {"cdd_pathname",
                                                   "allocation",
                                                   "journal",
                                                   "page_size",
                                                   "num_buffers",
                                                   "buffer_length",
                                                   "debug",
                                                   "garbage_collect",
                                                   "verify",
                                                   "sweep",
                                                   "enable_journal",
                                                   "disable_journal",
                                                   "dbkey_scope",
                                                   "number_of_users",
                                                   "trace",
                                                   "no_garbage_collect",
                                                   "damaged",
                                                   "license",
                                                   "sys_user_name",
                                                   "encrypt_key",
                                                   "activate_shadow",
                                                   "sweep_interval",
                                                   "delete_shadow",
                                                   "force_write",
                                                   "begin_log",
                                                   "quit_log",
                                                   "no_reserve",
                                                   "user_name",
                                                   "password",
                                                   "password_enc",
                                                   "sys_user_name_enc",
                                                   "interp",
                                                   "online_dump",
                                                   "old_file_size",
                                                   "old_num_files",
                                                   "old_file",
                                                   "old_start_page",
                                                   "old_start_seqno",
                                                   "old_start_file",
                                                   "drop_walfile",
                                                   "old_dump_id",
                                                   "wal_backup_dir",
                                                   "wal_chkptlen",
                                                   "wal_numbufs",
                                                   "wal_bufsize",
                                                   "wal_grp_cmt_wait",
                                                   "lc_messages",
                                                   "lc_ctype",
                                                   "cache_manager",
                                                   "shutdown",
                                                   "online",
                                                   "shutdown_delay",
                                                   "reserved",
                                                   "overwrite",
                                                   "sec_attach",
                                                   "disable_wal",
                                                   "connect_timeout",
                                                   "dummy_packet_interval",
                                                   "gbak_attach",
                                                   "sql_role_name",
                                                   "set_page_buffers",
                                                   "working_directory",
                                                   "sql_dialect",
                                                   "set_db_readonly",
                                                   "set_db_sql_dialect",
                                                   "gfix_attach",
                                                   "gstat_attach"};
    return names;
}

// As with DPBNames, position is the code: lock_read is 10th and lock_write is 11th, matching the
// string cases in GenerateTPB.
const std::vector<std::string>& TPBNames() {
    static const std::vector<std::string> names = {"consistency", "concurrency",    "shared",           "protected",
                                                   "exclusive",   "wait",           "nowait",           "read",
                                                   "write",       "lock_read",      "lock_write",       "verb_time",
                                                   "commit_time", "ignore_limbo",   "read_committed",   "autocommit",
                                                   "rec_version", "no_rec_version", "restart_requests", "no_auto_undo"};
    return names;
}

// Names sorted for a binary search, each with its code.
using TNameIndex = std::vector<std::pair<std::string_view, Integer>>;
// Each pair's code is the name's position counted from 1, assigned before sorting, so the sort
// reorders names without changing their codes.
TNameIndex MakeIndex(const std::vector<std::string>& Names) {
    TNameIndex index;
    for (std::size_t i = 0; i < Names.size(); ++i) index.emplace_back(Names[i], static_cast<Integer>(i + 1));
    std::sort(index.begin(), index.end());
    return index;
}

// Returns 0 when the name is absent; 0 is never a real code because codes start at 1.
Integer Lookup(const TNameIndex& Index, std::string_view Name) {
    auto it = std::lower_bound(Index.begin(), Index.end(), Name,
                               [](const auto& e, std::string_view n) { return e.first < n; });
    return it != Index.end() && it->first == Name ? it->second : 0;
}

const std::string& NameOf(const std::vector<std::string>& Names, Integer Code) {
    static const std::string none;
    // Codes outside 1..size, including 0, give an empty name.
    return Code >= 1 && Code <= static_cast<Integer>(Names.size()) ? Names[static_cast<std::size_t>(Code - 1)] : none;
}

struct TLine {
    bool Empty = true;
    std::string Name; // lower case, prefix dropped
    std::string Value;
};

// Trims line I in place and splits it.
TLine ReadLine(TStrings& Lines, Integer I, std::string_view Prefix) {
    // The trimmed text is written back only when it differs, so the caller's list ends up trimmed.
    std::string trimmed = Trim(Lines[I]);
    if (trimmed != Lines[I]) Lines.SetStrings(I, trimmed);
    TLine line;
    if (trimmed.empty()) return line;
    line.Empty = false;
    auto eq = trimmed.find('=');
    // Without '=', the whole line becomes the name and the value stays empty. Lower-casing happens
    // before the prefix check, so "ISC_DPB_User_Name=x" becomes "user_name".
    line.Name = LowerCase(trimmed.substr(0, eq));
    if (eq != std::string::npos) line.Value = trimmed.substr(eq + 1);
    if (line.Name.starts_with(Prefix)) line.Name.erase(0, Prefix.size());
    return line;
}

void AppendString(std::string& Block, Integer Code, const std::string& Value, const char* Kind,
                  const std::string& Name) {
    // The length travels in one byte, so a value longer than 255 bytes is rejected rather than
    // truncated.
    if (Value.size() > 255) DACClientErrorFmt("Value of isc_%s_%s is longer than 255 bytes.", Kind, Name);
    Block += static_cast<char>(Code);
    Block += static_cast<char>(Value.size());
    Block += Value;
}

// The value is written least-significant byte first; a negative value goes out as its
// two's-complement bytes.
void AppendInt32(std::string& Block, Integer Value) {
    auto v = static_cast<std::uint32_t>(Value);
    for (int i = 0; i < 4; ++i) Block += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

Integer DPBCode(std::string_view Name) {
    static const TNameIndex index = MakeIndex(DPBNames());
    return Lookup(index, Name);
}

Integer TPBCode(std::string_view Name) {
    static const TNameIndex index = MakeIndex(TPBNames());
    return Lookup(index, Name);
}

const std::string& DPBName(Integer Code) {
    return NameOf(DPBNames(), Code);
}

const std::string& TPBName(Integer Code) {
    return NameOf(TPBNames(), Code);
}

void GenerateDPB(TStrings& Lines, std::string& Block) {
    // The version byte leads even when no lines are given, so an empty list still produces a
    // one-byte block.
    std::string dpb(1, static_cast<char>(1)); // isc_dpb_version1
    for (Integer i = 0; i < Lines.Count(); ++i) {
        TLine line = ReadLine(Lines, i, "isc_dpb_");
        if (line.Empty) continue;
        Integer code = DPBCode(line.Name);
        switch (code) {
        // Numeric options. For example, "isc_dpb_num_buffers=300" gives code 5; 300 is above 255,
        // so the bytes are 05 04 2C 01 00 00.
        case 5:
        case 9:
        case 13:
        case 17:
        case 24:
        case 27:
        case 57:
        case 58: {
            // Values beyond a byte go as a 4-byte integer: the server reads 1 to 4 bytes.
            Integer v = StrToInt(line.Value);
            dpb += static_cast<char>(code);
            // Negative values also take the 4-byte form, because they fail the 0..255 test.
            if (v >= 0 && v <= 255) {
                dpb += static_cast<char>(1);
                dpb += static_cast<char>(v);
            } else {
                dpb += static_cast<char>(4);
                AppendInt32(dpb, v);
            }
            break;
        }
        // Flag options: code, length 1, value 0, whatever the line's value says.
        case 8:
        case 16:
        case 21:
        case 23:
        case 25:
        case 26:
            dpb += static_cast<char>(code);
            dpb += static_cast<char>(1);
            dpb += static_cast<char>(0);
            break;
        case 10:
            // sweep (code 10) is always written with the fixed value 2 and ignores the line's
            // value.
            dpb += "\x0A\x01\x02";
            break;
        case 22:
            // sweep_interval (code 22) is always 4 bytes, even for small values.
            dpb += static_cast<char>(22);
            dpb += static_cast<char>(4);
            AppendInt32(dpb, StrToInt(line.Value));
            break;
        case 18:
        case 19:
        case 20:
        case 28:
        case 29:
        case 30:
        case 47:
        case 48:
        case 60:
        case 63: {
            std::string value = line.Value;
            // sql_dialect's first character is turned from a digit into its number, so "3" is sent
            // as the single byte 3 with length 1.
            if (code == 63 && !value.empty()) value[0] = static_cast<char>(value[0] - '0');
            AppendString(dpb, code, value, "dpb", DPBName(code));
            break;
        }
        // DACClientError never returns, so neither case falls through. Code 0 means the name is
        // not in the table (error 9, reporting the name as written); any other code is a known
        // name with no case here, such as page_size, and gets error 8.
        case 0:
            DACClientError(9, line.Name);
        default:
            DACClientError(8, DPBName(code));
        }
    }
    Block = std::move(dpb);
}

void GenerateTPB(TStrings& Lines, std::string& Block) {
    std::string tpb;
    // An empty list gives an empty block with no version byte; a list of only blank lines still
    // gets the version byte.
    if (Lines.Count() > 0) tpb += static_cast<char>(3); // isc_tpb_version3
    for (Integer i = 0; i < Lines.Count(); ++i) {
        TLine line = ReadLine(Lines, i, "isc_tpb_");
        if (line.Empty) continue;
        Integer code = TPBCode(line.Name);
        switch (code) {
        // Single-byte options carry just their code. Codes 12, 13, 16 and 19 (verb_time,
        // commit_time, autocommit, restart_requests) are left out and end in the unsupported
        // error.
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 14:
        case 15:
        case 17:
        case 18:
        case 20:
            tpb += static_cast<char>(code);
            break;
        // lock_read and lock_write carry the line's value as a counted string after the code.
        case 10:
        case 11:
            AppendString(tpb, code, line.Value, "tpb", TPBName(code));
            break;
        case 0:
            DACClientError(11, line.Name);
        default:
            DACClientError(10, TPBName(code));
        }
    }
    Block = std::move(tpb);
}

void DACReallocMem(void*& Buffer, std::size_t OldSize, std::size_t NewSize) {
    // A zero size is raised to 1, so malloc and realloc always get a real request; a null Buffer
    // means a fresh allocation.
    void* p = Buffer ? std::realloc(Buffer, NewSize ? NewSize : 1) : std::malloc(NewSize ? NewSize : 1);
    // On failure Buffer is left unchanged; a failed realloc does not free the original block, so
    // it stays valid.
    if (!p) throw std::bad_alloc();
    if (NewSize > OldSize)
        std::memset(static_cast<char*>(p) + (Buffer ? OldSize : 0), 0, NewSize - (Buffer ? OldSize : 0));
    Buffer = p;
}

} // namespace varenta
