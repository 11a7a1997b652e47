// Firing events without allocating per event: a text buffer lent to one event at a time, and a host sink whose
// handlers may replace themselves while they run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kt/Events.h"
#include "kt/OleText.h"

namespace {

const IID EventsIid{0x1A2B3C4D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(FrameworkEvents, ABufferedTextIsLentToOneEventAtATime) {
    kt::TTextBuffer buffer;
    kt::TEventSink sink(EventsIid);
    std::vector<std::string> seen;
    std::vector<BSTR> strings;
    int depth = 0;
    sink.On(3, [&](const DISPPARAMS& Params) {
        const BSTR text = Params.rgvarg[0].bstrVal;
        strings.push_back(text);
        seen.push_back(kt::ArgBstr(Params, 0));
        // The sink causes the same event again inside its handler: the inner text is a string of its own.
        if (depth++ == 0) kt::FireEventHeld(&sink, 3, kt::TBufferedText{buffer, "inner \xC3\xA9 line"});
        seen.push_back(kt::FromBstr(text));
    });
    kt::FireEventHeld(&sink, 3, kt::TBufferedText{buffer, "outer line"});
    EXPECT_EQ(seen,
              (std::vector<std::string>{"outer line", "inner \xC3\xA9 line", "inner \xC3\xA9 line", "outer line"}));
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_NE(strings[0], strings[1]);

    // Once free again, the buffer serves the next event in the same string, whatever the bytes.
    seen.clear();
    strings.clear();
    depth = 1;
    const std::string texts[] = {"a shorter one", "caf\xE9", std::string("a\0b", 3), std::string()};
    for (const std::string& text : texts) kt::FireEventHeld(&sink, 3, kt::TBufferedText{buffer, text});
    EXPECT_EQ(seen, (std::vector<std::string>{"a shorter one", "a shorter one", "caf\xE9", "caf\xE9",
                                              std::string("a\0b", 3), std::string("a\0b", 3), "", ""}));
    ASSERT_EQ(strings.size(), 4u);
    for (BSTR s : strings) EXPECT_EQ(s, strings[0]);
}

TEST(FrameworkEvents, AHandlerMayReplaceItselfAndOthersWhileItRuns) {
    kt::TEventSink sink(EventsIid);
    std::vector<std::string> calls;
    // The handler's captured state must outlive its own replacement (ASan watches).
    const std::string name = "first handler with a name too long for any small-string buffer";
    sink.On(1, [&sink, &calls, name](const DISPPARAMS&) {
        sink.On(1, [&calls](const DISPPARAMS&) { calls.push_back("second"); });
        sink.On(2, [&calls](const DISPPARAMS&) { calls.push_back("other"); });
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        sink.Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
        calls.push_back(name);
    });
    kt::FireEventHeld(&sink, 1);
    kt::FireEventHeld(&sink, 1);
    kt::FireEventHeld(&sink, 2);
    // An event the sink has no handler for answers S_OK.
    EXPECT_EQ(kt::FireEventHeld(&sink, 9), S_OK);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", name, "second", "other"}));
}

TEST(FrameworkEvents, ABooleanComesBackFromTheSink) {
    kt::TEventSink sink(EventsIid);
    sink.On(7, [](const DISPPARAMS& Params) { kt::SetArgBool(Params, 1, false); });
    bool accept = true;
    EXPECT_EQ(kt::FireEventHeld(&sink, 7, std::int32_t{5}, &accept), S_OK);
    EXPECT_FALSE(accept);
    EXPECT_EQ(kt::FireEventHeld(nullptr, 7, std::int32_t{5}, &accept), S_OK);
}

} // namespace
