// The core's exceptions: the client-error table, the component prefix, status vectors turned into messages,
// and the walk over a vector's clusters.
#include <gtest/gtest.h>

#include <thread>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "platform/component.h"

using namespace varenta;

namespace {

// Catches only EDACError, so any other exception fails the test through gtest; if nothing is
// thrown, a failure is recorded and an empty error is returned so the caller's checks then fail
// visibly.
template <class Fn> EDACError Raised(Fn fn) {
    try {
        fn();
    } catch (const EDACError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return EDACError(0, nullptr, "");
}

// Clears the whole status vector before copying the values in, so every slot after the given ones
// is zero and the walk ends there.
void FillVector(std::initializer_list<ISC_STATUS> values) {
    ISC_STATUS* v = StatusVector();
    std::fill(v, v + ISC_STATUS_LENGTH, 0);
    std::copy(values.begin(), values.end(), v);
}

} // namespace

// The expected texts are kept as the table holds them, including doubled blanks, trailing blanks,
// "\r\n" breaks and misspellings.
TEST(ClientErrors, TableTextsKeepTheirOddities) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "Unknown error."},
        {7, "Operation cancelled at user's request."},
        {13, "Cannot perform operation -- DB is currently open."},
        {37, "Can't %s , because  query is empty"},
        {38, "Can't \"open\" a non-select statement. Use ExecQuery."},
        {45, "Can't post. (%s) "},
        {51, "SQL Parse Error in :%s \r\n\r\n%s"},
        {58, "Can't end a shared transaction unless it is forced and equal to the transaction's TimeoutAction."},
        {60, "Dimension %d don't exist in \"%s\" "},
        {61, "SQL Dialect invalid"},
        {75, "%s. Can't use limited cache. \r\nCachedUpdates must be False,\r\nSelect must have \"Order by\" clause ,"
             "\r\nAll order fields must exist in fields section\r\nSelect can't use params with prefix \"NEW_\"\r\n"
             "UpdateTransaction must be equel Transaction or AutoCommit=True "},
        {77, "%s can't use field \"%s\""},
        // Beyond the table after masking, and masked into it.
        {78, "Unknown error."},
        {127, "Unknown error."},
        {128 + 7, "Operation cancelled at user's request."},
    };
    for (const Case& c : cases) EXPECT_EQ(ClientErrorText(c.code), c.text) << c.code;
    for (int code = 0; code < ClientErrorCount; ++code) EXPECT_FALSE(ClientErrorText(code).empty()) << code;
    // Every text of the table differs from its neighbours: no slot is shifted or doubled.
    for (int code = 1; code < ClientErrorCount; ++code) EXPECT_NE(ClientErrorText(code), ClientErrorText(code - 1));

    // The code's text is used as a format: "open" fills the %s, the doubled blank is kept, and
    // SQLCode carries the code.
    EDACError e = Raised([] { DACClientError(37, "open"); });
    EXPECT_EQ(e.Message, "Can't open , because  query is empty");
    EXPECT_EQ(e.SQLCode, 37);
    // A message formatted directly, with no table entry, always reports SQLCode -1.
    e = Raised([] { DACClientErrorFmt("Value of isc_dpb_%s is longer than 255 bytes.", "user_name"); });
    EXPECT_EQ(e.SQLCode, -1);
}

// The prefix joins the names of the named owners with "." and ends with ":\r\n"; an owner with no
// name is left out, so inner gets only "Query1".
TEST(ClientErrors, PrefixIsTheSendersComponentPath) {
    plat::TComponent form(nullptr);
    form.SetName("Form1");
    auto* query = new plat::TComponent(&form);
    query->SetName("Query1");
    plat::TComponent unnamed(nullptr);
    auto* inner = new plat::TComponent(&unnamed);
    inner->SetName("Query1");
    plat::TObject plain;

    EXPECT_EQ(EDACError(1, query, "x").Message, "Form1.Query1:\r\nx");
    EXPECT_EQ(EDACError(1, inner, "x").Message, "Query1:\r\nx");
    // No sender, a sender that is not a component, or an unnamed component: in each case the
    // message has no prefix.
    EXPECT_EQ(EDACError(1, nullptr, "x").Message, "x");
    EXPECT_EQ(EDACError(1, &plain, "x").Message, "x");
    EXPECT_EQ(EDACError(1, &unnamed, "x").Message, "x");

    // Opening with no database name raises code 14 with no sender, so the message has no "DB1"
    // prefix even though the database is named.
    TDACDatabase db(nullptr);
    db.SetName("DB1");
    EDACError e = Raised([&] { db.Open(); });
    EXPECT_EQ(e.SQLCode, 14);
    EXPECT_EQ(e.Message, "Database name is missing.");
    EXPECT_EQ(e.Sender, nullptr);
}

// DACInterBaseError reads the calling thread's status vector through the library: SQLCode and both
// texts come from the server's error code, and Message is the sender prefix followed by SQLMessage
// and IBMessage joined with no separator.
TEST(ClientErrors, StatusVectorBecomesTheServersMessages) {
    IIBClientLibraryPtr lib = ClientLibraryFor("libfbclient.so.2");
    plat::TComponent owner(nullptr);
    owner.SetName("Q");
    FillVector({1, 335544577, 0});
    try {
        DACInterBaseError(*lib, &owner);
        FAIL();
    } catch (const EDACInterBaseError& e) {
        EXPECT_EQ(e.SQLCode, -501);
        EXPECT_EQ(e.IBErrorCode, 335544577);
        EXPECT_EQ(e.SQLMessage, "The cursor identified in a FETCH or CLOSE statement is not open.");
        EXPECT_EQ(e.IBMessage, "Attempt to reclose a closed cursor.\r\n");
        EXPECT_EQ(e.Message, "Q:\r\nThe cursor identified in a FETCH or CLOSE statement is not open."
                             "Attempt to reclose a closed cursor.\r\n");
        EXPECT_EQ(e.Sender, &owner);
    }
}

TEST(ClientErrors, StatusCodeInWalksEveryCluster) {
    static const char text[] = "abc";
    // The pointer to a real static string stands in the string slot, as a counted string in a
    // status vector would hold.
    const auto p = reinterpret_cast<ISC_STATUS>(text);
    struct Case {
        const char* what;
        std::vector<ISC_STATUS> vector;
        ISC_STATUS code;
        bool found;
    };
    // Each code is looked up among {code, 42}, so a match on any member of the list counts.
    const Case cases[] = {
        {"deep in fetch after close", {1, 335544436, 4, -504, 1, 335544572, 1, 336003095, 0}, 336003095, true},
        {"a number cluster", {1, 335544436, 4, -504, 0}, -504, true},
        {"first code", {1, 335544436, 4, -504, 0}, 335544436, true},
        // A counted string spans three slots: its length must not be read as a kind.
        {"after a counted string", {1, 335544344, 3, 1, p, 1, 335544721, 0}, 335544721, true},
        {"string value is no code", {1, 335544344, 2, 335544721, 0}, 335544721, false},
        {"errno value is no code", {1, 335544344, 7, 2, 0}, 2, false},
        {"empty vector", {0, 1, 335544344}, 335544344, false},
        {"absent", {1, 335544344, 0}, 335544345, false},
    };
    for (const Case& c : cases) {
        ISC_STATUS v[ISC_STATUS_LENGTH] = {};
        std::copy(c.vector.begin(), c.vector.end(), v);
        EXPECT_EQ(StatusCodeIn(v, {c.code, 42}), c.found) << c.what;
    }
    // A vector without terminator ends at the array's end.
    ISC_STATUS full[ISC_STATUS_LENGTH];
    // Read as pairs, each cluster has kind 2 and a string value, so nothing is a code; the walk
    // must stop after the last slot rather than read past it.
    std::fill(full, full + ISC_STATUS_LENGTH, 2);
    EXPECT_FALSE(StatusCodeIn(full, {2}));
}

// IBErrorCode is taken from the status vector of the thread that raises, so the error code set on
// this thread shows up, while a new thread's vector is still zero.
TEST(ClientErrors, IBErrorCodeIsTheThreadsLastCall) {
    FillVector({1, 335544344, 0});
    EXPECT_EQ(Raised([] { DACClientError(14); }).IBErrorCode, 335544344);
    plat::Integer onFreshThread = -1;
    std::thread([&] { onFreshThread = Raised([] { DACClientError(14); }).IBErrorCode; }).join();
    EXPECT_EQ(onFreshThread, 0);
    // Resets this thread's vector so later tests do not see the error code left here.
    FillVector({0});
}
