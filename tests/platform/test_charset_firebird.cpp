// The single-byte tables against Firebird itself: for every single-byte set the server has and the tool reads,
// each byte decodes to the character the server makes of it, and a byte the server turns into NUL (a byte the
// set leaves undefined) is refused.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "platform/charset.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

namespace {

std::string Hex(const std::string& Bytes) {
    std::string hex;
    for (const char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += "0123456789ABCDEF"[b >> 4];
        hex += "0123456789ABCDEF"[b & 15];
    }
    return hex;
}

std::string Unhex(const std::string& Hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < Hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(CharSetOnServer, SingleByteTablesAgreeWithTheServer) {
    VTEST_REQUIRE_FIREBIRD();
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    const std::string db = sandbox.CreateDatabase("sets.fdb");
    const vtest::ProcessResult listed = sandbox.RunIsql(
        db, "SET LIST ON;\nSELECT TRIM(RDB$CHARACTER_SET_NAME) AS CS FROM RDB$CHARACTER_SETS WHERE "
            "RDB$BYTES_PER_CHARACTER = 1 AND RDB$CHARACTER_SET_NAME NOT IN ('NONE', 'OCTETS', 'ASCII');\n");
    ASSERT_EQ(listed.exitCode, 0) << listed.out << listed.err;

    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::istringstream names(listed.out);
    std::string word, query = "SET LIST ON;\n";
    std::vector<std::string> sets;
    while (names >> word) {
        if (word == "CS") continue;
        sets.push_back(word);
        // The server's UTF-8 for bytes 1-255 in the set, as hex (OCTETS).
        query +=
            "SELECT '" + word + "' AS CS, CAST(CAST(_" + word + " x'" + Hex(all) +
            "' AS VARCHAR(255) CHARACTER SET UTF8) AS VARCHAR(1020) CHARACTER SET OCTETS) AS H FROM RDB$DATABASE;\n";
    }
    ASSERT_GT(sets.size(), 30u) << listed.out;
    const vtest::ProcessResult answered = sandbox.RunIsql(db, query);
    ASSERT_EQ(answered.exitCode, 0) << answered.out << answered.err;

    std::map<std::string, std::string> server;
    std::istringstream rows(answered.out);
    std::string name;
    while (rows >> word) {
        if (word == "CS") rows >> name;
        if (word == "H") rows >> server[name];
    }
    int read = 0;
    for (const std::string& set : sets) {
        const plat::TCharSet* ours = plat::TCharSet::Find(set);
        // DOS864 maps bytes below 0x80 to other characters: a script in it is not read.
        if (!ours) {
            EXPECT_EQ(set, "DOS864");
            continue;
        }
        ++read;
        const std::string expected = Unhex(server[set]);
        ASSERT_GE(expected.size(), 255u) << set << "\n" << answered.out;
        std::string decoded;
        std::size_t at = 0;
        for (int b = 1; b < 256; ++b) {
            std::string one;
            std::size_t bad = 0;
            const bool defined = ours->Decode(std::string(1, static_cast<char>(b)), one, bad);
            // The server's character for byte b, from its UTF-8 answer.
            std::size_t length = 1;
            ASSERT_LT(at, expected.size()) << set;
            const auto lead = static_cast<unsigned char>(expected[at]);
            if (lead >= 0xF0)
                length = 4;
            else if (lead >= 0xE0)
                length = 3;
            else if (lead >= 0xC0)
                length = 2;
            const std::string theirs = expected.substr(at, length);
            at += length;
            if (theirs == std::string(1, '\0'))
                EXPECT_FALSE(defined) << set << " byte " << b;
            else
                EXPECT_EQ(one, theirs) << set << " byte " << b;
        }
    }
    EXPECT_GT(read, 30);
}

} // namespace
