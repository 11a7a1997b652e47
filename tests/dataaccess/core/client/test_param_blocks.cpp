// Parameter lines turned into database and transaction parameter blocks.
#include <gtest/gtest.h>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/client/ParamBlocks.h"

using namespace varenta;

namespace {

// Each int becomes one char, so 255 is stored as the byte 0xFF and 0 as a real zero byte inside
// the string.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

std::string Dpb(std::initializer_list<const char*> lines) {
    plat::TStringList l;
    for (const char* s : lines) l.Add(s);
    std::string block;
    GenerateDPB(l, block);
    return block;
}

} // namespace

// Names are matched with or without the "isc_dpb_" prefix and in any case; lines are trimmed and
// empty lines skipped.
TEST(ParamBlocks, DatabaseBlocks) {
    struct Case {
        std::vector<const char*> lines;
        std::string bytes;
    };
    const Case cases[] = {
        {{"isc_dpb_user_name=ADMIN"}, Bytes({1, 28, 5}) + "ADMIN"},
        {{"USER_NAME=ADMIN"}, Bytes({1, 28, 5}) + "ADMIN"},
        {{"sql_dialect=3"}, Bytes({1, 63, 1, 3})},
        {{"sweep_interval=20000"}, Bytes({1, 22, 4, 0x20, 0x4E, 0, 0})},
        {{"num_buffers=255"}, Bytes({1, 5, 1, 255})},
        // Beyond a byte the value goes as four bytes instead of wrapping to 232.
        {{"num_buffers=1000"}, Bytes({1, 5, 4, 0xE8, 0x03, 0, 0})},
        {{"garbage_collect=anything"}, Bytes({1, 8, 1, 0})},
        {{"sweep"}, Bytes({1, 10, 1, 2})},
        {{"  password=it's \"x\"  ", "", "lc_ctype=WIN1251"},
         Bytes({1, 29, 8}) + "it's \"x\"" + Bytes({48, 7}) + "WIN1251"},
        {{"sql_role_name=Rôle"}, Bytes({1, 60, 5}) + "Rôle"},
        {{}, Bytes({1})},
    };
    for (const Case& c : cases) {
        plat::TStringList l;
        for (const char* s : c.lines) l.Add(s);
        std::string block;
        GenerateDPB(l, block);
        EXPECT_EQ(block, c.bytes) << (c.lines.empty() ? "" : c.lines[0]);
    }
}

TEST(ParamBlocks, TransactionBlocks) {
    struct Case {
        std::vector<const char*> lines;
        std::string bytes;
    };
    // Unlike a database block, an empty list gives an empty block, which replaces the "old"
    // contents; flag lines add only their code byte, while lock lines add a length and a table
    // name.
    const Case cases[] = {
        {{"concurrency", "", "nowait"}, Bytes({3, 2, 7})},
        {{}, ""},
        {{"isc_tpb_read_committed", "REC_VERSION", "write"}, Bytes({3, 15, 17, 9})},
        {{"lock_read=T1"}, Bytes({3, 10, 2, 'T', '1'})},
        {{"lock_write=\"Type\""}, Bytes({3, 11, 6}) + "\"Type\""},
    };
    for (const Case& c : cases) {
        plat::TStringList l;
        for (const char* s : c.lines) l.Add(s);
        std::string block = "old";
        GenerateTPB(l, block);
        EXPECT_EQ(block, c.bytes) << (c.lines.empty() ? "" : c.lines[0]);
    }
}

// The first bad line raises before the block is assigned, so the caller's block keeps its previous
// contents; lines already visited have been trimmed in place in the list.
TEST(ParamBlocks, BadLinesRaiseAtTheFirstAndKeepTheBlock) {
    struct Case {
        bool dpb;
        std::vector<const char*> lines;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {true, {" user_name=a ", "page_size=8192", "nosuch=1"}, 8, "DPB Constant (isc_dpb_page_size) is unsupported."},
        {true, {" user_name=a ", "isc_dpb_nosuch=1", "page_size=1"}, 9, "DPB Constant (nosuch) is unknown."},
        // Blanks around "=" belong to the name.
        {true, {" user_name=a ", "user_name = x"}, 9, "DPB Constant (user_name ) is unknown."},
        {false, {" write ", "verb_time"}, 10, "TPB Constant (isc_tpb_verb_time) is unsupported."},
        {false, {" write ", "Isc_Tpb_Serializable"}, 11, "TPB Constant (serializable) is unknown."},
    };
    for (const Case& c : cases) {
        plat::TStringList l;
        for (const char* s : c.lines) l.Add(s);
        std::string block = "previous";
        try {
            if (c.dpb)
                GenerateDPB(l, block);
            else
                GenerateTPB(l, block);
            ADD_FAILURE() << c.message;
        } catch (const EDACClientError& e) {
            EXPECT_EQ(e.SQLCode, c.code);
            EXPECT_EQ(e.Message, c.message);
        }
        EXPECT_EQ(block, "previous");
        EXPECT_EQ(l[0], c.dpb ? "user_name=a" : "write") << "the line before was not trimmed";
    }
}

TEST(ParamBlocks, BadValues) {
    plat::TStringList l;
    l.Add("num_buffers=x");
    std::string block;
    // A number that does not parse raises the platform's conversion error, not a client error.
    try {
        GenerateDPB(l, block);
        FAIL();
    } catch (const plat::EConvertError& e) {
        EXPECT_EQ(e.Message, "'x' is not a valid integer value");
    }

    // One byte over the limit: values longer than 255 bytes raise with SQLCode -1 and the full
    // prefixed name.
    std::string longValue(256, 'a');
    struct Case {
        bool dpb;
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {true, "password=" + longValue, "Value of isc_dpb_password is longer than 255 bytes."},
        {false, "lock_read=" + longValue, "Value of isc_tpb_lock_read is longer than 255 bytes."},
    };
    for (const Case& c : cases) {
        plat::TStringList lines;
        lines.Add(c.line);
        try {
            if (c.dpb)
                GenerateDPB(lines, block);
            else
                GenerateTPB(lines, block);
            ADD_FAILURE() << c.message;
        } catch (const EDACClientError& e) {
            EXPECT_EQ(e.SQLCode, -1);
            EXPECT_EQ(e.Message, c.message);
        }
    }
    // 255 bytes still fit.
    EXPECT_EQ(Dpb({("password=" + std::string(255, 'b')).c_str()}).size(), 1u + 2u + 255u);
}

TEST(ParamBlocks, NameTables) {
    EXPECT_EQ(DPBCode("cdd_pathname"), 1);
    EXPECT_EQ(DPBCode("gstat_attach"), 67);
    EXPECT_EQ(DPBCode("sql_role_name"), 60);
    EXPECT_EQ(DPBName(63), "sql_dialect");
    // Codes past the end of the table give an empty name, and an unknown TPB name gives 0.
    EXPECT_EQ(DPBName(68), "");
    EXPECT_EQ(TPBCode("no_auto_undo"), 20);
    EXPECT_EQ(TPBCode("lock_timeout"), 0);
    EXPECT_EQ(TPBName(10), "lock_read");

    void* buffer = nullptr;
    // Growing from a null buffer allocates, and the new bytes are zeroed; the next call keeps the
    // old bytes and zeroes only the added part. The test releases the buffer with std::free.
    DACReallocMem(buffer, 0, 8);
    EXPECT_EQ(static_cast<char*>(buffer)[7], 0);
    static_cast<char*>(buffer)[0] = 'x';
    DACReallocMem(buffer, 8, 16);
    EXPECT_EQ(static_cast<char*>(buffer)[0], 'x');
    EXPECT_EQ(static_cast<char*>(buffer)[15], 0);
    std::free(buffer);
}
