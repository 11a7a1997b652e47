// Scaled integers, BCD records, the old BCD value text of a field, display formats, time stamps, component paths,
// the loading test, the timer component under a fake clock, variant bytes into a stream, and the bad input of each.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "dataaccess/core/connection/Timer.h"
#include "dataaccess/core/util/Numbers.h"
#include "platform/component.h"
#include "platform/db/fields.h"
#include "platform/hostui.h"
#include "platform/streaming.h"
#include "platform/streams.h"
#include "platform/system.h"
#include "platform/variant.h"
#include "tests/support/Expect.h"
#include "tests/support/FakeClockTest.h"
#include "tests/support/mem_dataset.h"

using namespace plat;
using namespace varenta;

namespace {

// The conversion is checked with EXPECT, so a refusal fails the current test, but the record is
// still returned.
TBcd Bcd(Integer places, Int64 v) {
    TBcd b;
    EXPECT_TRUE(Int64ToBCD(places, b, v));
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Scaled integers and BCD

TEST(DACNumbers, ScaledIntegerTexts) {
    // The value is scaled down by 10^places, and trailing fraction zeros are dropped: 1500 at 3
    // places is "1.5", and 100 at 2 is "1". Negative places print the integer unscaled, and the
    // Int64 minimum at 2 places comes out exactly.
    const struct {
        Integer places;
        Int64 value;
        const char* expected;
    } cases[] = {
        {2, 12345, "123.45"},
        {2, 5, "0.05"},
        {3, 1500, "1.5"},
        {2, 100, "1"},
        {2, -5, "-0.05"},
        {0, 0, "0"},
        {4, 0, "0"},
        {0, -7, "-7"},
        {-2, 15, "15"},
        {18, 1, "0.000000000000000001"},
        {2, std::numeric_limits<Int64>::min(), "-92233720368547758.08"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ScaledInt64ToText(c.places, '.', c.value), c.expected);
    }
    // The separator argument replaces the dot. The Dot variant fixes it as '.'.
    EXPECT_EQ(ScaledInt64ToText(2, ',', 12345), "123,45");
    EXPECT_EQ(ScaledInt64ToTextDot(1, 15), "1.5");

    EXPECT_EQ(Int64ToText(std::numeric_limits<Int64>::min()), "-9223372036854775808");
    EXPECT_EQ(Int64ToText(std::numeric_limits<Int64>::max()), "9223372036854775807");
    EXPECT_EQ(Int64ToText(999999999999999999), "999999999999999999");
    EXPECT_EQ(Int64ToText(-1000000000000000000), "-1000000000000000000");
}

TEST(DACNumbers, PowersDigitsAndRounding) {
    // IntDigits counts the digits before the decimal point, ignoring the sign. 0.5 counts as 1,
    // 999.9 as 3, and NaN as 0.
    EXPECT_EQ(IntDigits(0.5L), 1);
    EXPECT_EQ(IntDigits(1000), 4);
    EXPECT_EQ(IntDigits(999.9L), 3);
    EXPECT_EQ(IntDigits(-12345), 5);
    EXPECT_EQ(IntDigits(1e20L), 21);
    EXPECT_EQ(IntDigits(NAN), 0);
    // Up to 10^18 either way the powers compare exactly. Beyond that they are only near.
    EXPECT_EQ(PowerOfTen(-2), 0.01L);
    EXPECT_EQ(PowerOfTen(18), 1e18L);
    EXPECT_NEAR(static_cast<double>(PowerOfTen(25)), 1e25, 1e10);
    EXPECT_NEAR(static_cast<double>(PowerOfTen(-25)), 1e-25, 1e-35);
    // RoundToDecimals keeps two decimals here: 1.2345 becomes 1.23. NaN passes through, and 1e30
    // comes back unchanged.
    EXPECT_NEAR(static_cast<double>(RoundToDecimals(2, 1.2345L)), 1.23, 1e-12);
    EXPECT_TRUE(std::isnan(RoundToDecimals(2, NAN)));
    EXPECT_EQ(RoundToDecimals(2, 1e30L), 1e30L);
}

// NUMERIC(18,2) 12.34 being edited to 99.99: the text is the value from before the edit.
TEST(DACNumbers, OldBCDValueTextReadsTheValueBeforeTheEdit) {
    vtest::TMemDataSet ds;
    ds.AddColumn("PRICE", ftBCD, 2);
    // Currency raw values carry four implied decimals, so 123400 is 12.34 and 999900 below is
    // 99.99.
    ds.AppendRow({Variant(Currency::FromRaw(123400))});
    ds.AppendRow({Variant::Null()});
    ds.Open();
    TField& price = *ds.FieldByName("PRICE");
    ds.Edit();
    price.SetAsCurrency(Currency::FromRaw(999900));
    TFormatSettings comma = FormatSettings();
    comma.DecimalSeparator = ',';
    struct Case {
        bool Dot;
        const TFormatSettings& Settings;
        const char* Text;
    };
    const Case cases[] = {
        {false, comma, "12,34"},
        {true, comma, "12.34"},
        {false, FormatSettings(), "12.34"},
    };
    for (const Case& c : cases) {
        // With Dot set, '.' is used whatever the settings. Otherwise the settings' separator is
        // used.
        Variant text = OldBCDValueText(price, c.Dot, c.Settings);
        EXPECT_EQ(text.VarType(), varString);
        EXPECT_EQ(text.AsString(), c.Text);
    }
    // Without settings, the default format gives a '.'.
    EXPECT_EQ(OldBCDValueText(price, false).AsString(), "12.34");
    // Reading the old value neither posts nor cancels the edit.
    EXPECT_EQ(price.AsString(), "99.99"); // the edit is left as it was
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();

    ds.Next();
    ds.Edit();
    price.SetAsCurrency(Currency::FromRaw(10000));
    // The second row was null before its edit, so the old text is Null even though the field now
    // holds 1.00.
    EXPECT_TRUE(OldBCDValueText(price, true).IsNull());
    ds.Cancel();

    TBCDField alone(nullptr);
    // A field outside any dataset also yields Null.
    EXPECT_TRUE(OldBCDValueText(alone, true).IsNull());
}

TEST(DACNumbers, BcdRoundTripsAndRefusals) {
    TBcd b;
    ASSERT_TRUE(Int64ToBCD(2, b, -12345));
    // -12345 at 2 places stores the sign and the place count in one byte, 0x82, whose low bits
    // hold the 2.
    EXPECT_EQ(b.SignSpecialPlaces, 0x82);
    EXPECT_EQ(BCDToTextDot(b), "-123.45");
    EXPECT_EQ(BCDToText(b), "-123.45");
    Int64 v = 0;
    Integer places = 0;
    ASSERT_TRUE(BCDToInt64(b, v, places));
    EXPECT_EQ(v, -12345);
    EXPECT_EQ(places, 2);
    EXPECT_NEAR(static_cast<double>(BCDToExtended(b)), -123.45, 1e-12);
    // The platform reads the same layout.
    EXPECT_EQ(BCDToCurr(b).Raw, -1234500);

    // Both Int64 extremes round-trip at 4 places.
    for (Int64 x : {std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::max(), Int64{0}, Int64{7}}) {
        ASSERT_TRUE(BCDToInt64(Bcd(4, x), v, places));
        EXPECT_EQ(v, x);
    }
    // The comparison goes by value across scales: 1.25 is below 1.5, and 1.5 equals 1.50.
    EXPECT_EQ(CompareBCD(Bcd(2, 125), Bcd(1, 15)), -1);
    EXPECT_EQ(CompareBCD(Bcd(1, 15), Bcd(2, 125)), 1);
    EXPECT_EQ(CompareBCD(Bcd(1, 15), Bcd(2, 150)), 0);

    TBcd bad = Bcd(2, 5);
    // Every reader refuses a record with this byte: the integer conversion returns false, both
    // texts are empty, and the extended value is 0.
    bad.SignSpecialPlaces = 64;
    EXPECT_FALSE(BCDToInt64(bad, v, places));
    EXPECT_EQ(BCDToText(bad), "");
    EXPECT_EQ(BCDToTextDot(bad), "");
    EXPECT_EQ(BCDToExtended(bad), 0);

    TBcd tooBig; // twenty nines do not fit
    // Twenty nines exceed the 19 digits of the Int64 maximum.
    tooBig.Precision = 20;
    tooBig.Fraction.fill(0x99);
    EXPECT_FALSE(BCDToInt64(tooBig, v, places));
    TBcd notDecimal = Bcd(0, 12);
    // The low nibble A is not a decimal digit.
    notDecimal.Fraction[0] = 0x1A;
    EXPECT_FALSE(BCDToInt64(notDecimal, v, places));
    // A place count of 64 is refused when building the record.
    EXPECT_FALSE(Int64ToBCD(64, b, 1));
}

TEST(DACNumbers, TextToScaledIntegerAndItsBadInput) {
    EXPECT_EQ(StrToScaledInt("123"), 123);
    // Surrounding spaces are ignored, and halves go to the even neighbour: -2.5 gives -2, while
    // 3.5 gives 4.
    EXPECT_EQ(StrToScaledInt(" -2.5 "), -2);
    EXPECT_EQ(StrToScaledInt("3.5"), 4);
    EXPECT_EQ(StrToScaledInt("-9223372036854775808"), std::numeric_limits<Int64>::min());
    // Each of these raises the same EConvertError: text that is not a number, values out of range,
    // non-finite values, an empty string, one past the Int64 maximum, and a second decimal point.
    for (const char* text : {"x", "1e30", "-1e30", "NaN", "INF", "", "9223372036854775808", "1.2.3"}) {
        EXPECT_EQ(vtest::MessageOf<EConvertError>([&] { StrToScaledInt(text); }), "Invalid comp value") << text;
    }
}

TEST(DACNumbers, SqlLiteralWordsAndSmallRoutines) {
    for (const char* w :
         {"CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_DATE", "NULL", "NOW", "TODAY", "TOMORROW", "YESTERDAY"})
        EXPECT_TRUE(IsSqlLiteralWord(w)) << w;
    // The match is exact: lower case, a trailing space and the empty string are all rejected.
    EXPECT_FALSE(IsSqlLiteralWord("now"));
    EXPECT_FALSE(IsSqlLiteralWord("NOW "));
    EXPECT_FALSE(IsSqlLiteralWord(""));

    EXPECT_EQ(MinInt(-3, 2), -3);
    EXPECT_EQ(SignOf(-0.5L), -1);
    EXPECT_EQ(SignOf(0), 0);
    EXPECT_EQ(SignOf(7), 1);
    // NaN has sign 0.
    EXPECT_EQ(SignOf(NAN), 0);
    // Bits are numbered from 1, so bit 8 is 0x80. Bits 0 and 9 lie outside the byte and read
    // false.
    EXPECT_TRUE(TestBit(0x80, 8));
    EXPECT_FALSE(TestBit(0x80, 7));
    EXPECT_FALSE(TestBit(0xFF, 0));
    EXPECT_FALSE(TestBit(0xFF, 9));
    EXPECT_EQ(FlipBit(0x01, 1), 0x00);
    EXPECT_EQ(FlipBit(0x00, 8), 0x80);
    // Flipping a bit number outside the byte leaves the value unchanged.
    EXPECT_EQ(FlipBit(0x12, 40), 0x12);
    for (Integer n : {1, 9, 10, 25}) {
        std::string digits = RandomDigits(n);
        EXPECT_EQ(static_cast<Integer>(digits.size()), n);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    }
    // Zero and negative counts give an empty string.
    EXPECT_EQ(RandomDigits(0), "");
    EXPECT_EQ(RandomDigits(-1), "");
}

TEST(DACNumbers, TimeStamps) {
    // 43200000 ms is half a day, giving 0.5. A date of DateDelta + 1 adds one day, giving 1.5.
    EXPECT_EQ(TimeStampToDateTimeEx(TTimeStamp{43200000, 0}), 0.5);
    EXPECT_EQ(TimeStampToDateTimeEx(TTimeStamp{0, 0}), 0);
    EXPECT_EQ(TimeStampToDateTimeEx(TTimeStamp{43200000, DateDelta + 1}), 1.5);
    EXPECT_EQ(DaysToDateTime(693594), 0);
    EXPECT_EQ(DaysToDateTime(693594 + 36526), EncodeDate(2000, 1, 1));
    // A negative time raises instead of being converted.
    EXPECT_THROW(TimeStampToDateTimeEx(TTimeStamp{-1, 0}), EConvertError);
}

// ---------------------------------------------------------------------------------------------------------
// ScaledToText

TEST(DACNumbers, ScaledToTextExamples) {
    // Every case formats at a stored scale of 2. A second section such as "(0.00)" is used for
    // negatives with no minus sign. Trailing '#' digits vanish when zero. Literal text such as "
    // EUR" is copied as it stands.
    const struct {
        const char* format;
        Extended value;
        const char* expected;
    } cases[] = {
        {"0.00", 12.5L, "12.50"},
        {"#,##0.##", 1234.5L, "1,234.5"},
        {"0.0", 2.96L, "3.0"},
        {"0.00", -0.5L, "-0.50"},
        {"0.00", 0.9999L, "1.00"},
        {"0.00", -0.9999L, "-1.00"},
        {"0.00;(0.00)", -1.25L, "(1.25)"},
        {"0.00;(0.00)", -0.5L, "(0.50)"},
        {"0.00;(0.00)", 1.25L, "1.25"},
        {"0.00; ", -1.25L, "-1.25"}, // a blank negative section counts as none
        {"0", 2.7L, "2"},
        {"0.##", 2.5L, "2.5"},
        {"0.##", 2.0L, "2"},
        {"0.0#", 2.1L, "2.1"},
        {"0.0#", 2.15L, "2.15"},
        {"0.00 EUR", 3.5L, "3.50 EUR"},
        {"0.0", 9.96L, "10.0"}, // the rounding carries into the integer part
        {"0.0", -9.96L, "-10.0"},
        {"0.0", -0.04L, "-0.0"},
        {".00", 0.5L, ".50"},
        {".00", -0.5L, "-.50"},
        {".00", 12.5L, "12.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(static_cast<double>(c.value)));
        EXPECT_EQ(ScaledToText(c.format, 2, c.value), c.expected);
    }
    // Decimals beyond the stored scale are zeros, however long the pattern.
    const std::string longPattern = "0." + std::string(25, '0');
    // With 25 zeros in the pattern but a scale of 2, the 23 places past the scale are zeros.
    EXPECT_EQ(ScaledToText(longPattern, 2, 1.25L), "1.25" + std::string(23, '0'));
    EXPECT_EQ(ScaledToText("0." + std::string(20, '#'), 2, 1.25L), "1.25");
    // With "," as the decimal separator and "." for thousands.
    TFormatSettings de = DefaultFormatSettings();
    de.DecimalSeparator = ',';
    de.ThousandSeparator = '.';
    // Grouping uses the thousand separator from the settings and the point uses the decimal one:
    // 1234.5 gives "1.234,50".
    EXPECT_EQ(ScaledToText("#,##0.00", 2, 1234.5L, de), "1.234,50");
}

TEST(DACNumbers, ScaledToTextHandsOverWhatItCannotComputeExactly) {
    const struct {
        const char* format;
        Extended value;
    } cases[] = {
        {"0.00E+00", 1234.5L}, {"0.00;0.00E+00", -3.5L}, {"0.00", 0},     {"0.00;(0.00);zero", 0}, {"0.00", NAN},
        {"0.00", INFINITY},    {"0.00", -INFINITY},      {"0.00", 1e19L}, {"0.00", -1e30L},
    };
    // For each of these, the result must equal FormatFloat's for the same pattern and value. The
    // cases are exponent patterns, zero with or without a zero section, non-finite values, and
    // magnitudes beyond the Int64 range.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(ScaledToText(c.format, 2, c.value), FormatFloat(c.format, c.value));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Components

namespace {

// Records what HasLoadingOwner says of its child while its own property is read from a stream.
class TForm : public TComponent {
public:
    explicit TForm(TComponent* AOwner) : TComponent(AOwner) {}
    // The property list is built once. It inherits TComponent's properties and adds Tag, which is
    // read back through SetTag, so loading calls SetTag.
    const TPropList& PublishedProperties() const override {
        static const TPropList props =
            TPropList::Inherit(TComponent::PublishedProperties()).Int<TForm>("Tag", &TForm::Tag, &TForm::SetTag, 0);
        return props;
    }
    void SetTag(Integer Value) {
        Tag = Value;
        // Samples HasLoadingOwner for the child at the moment the stream sets Tag.
        if (Child) ChildLoadingWhileRead = HasLoadingOwner(Child);
    }
    Integer Tag = 0;
    TComponent* Child = nullptr;
    bool ChildLoadingWhileRead = false;
};

} // namespace

TEST(DACComponents, PathAndLoadingOwner) {
    // A null component has an empty path.
    EXPECT_EQ(ComponentPath(nullptr), "");
    TForm form(nullptr);
    form.SetName("Form1");
    auto* frame = new TComponent(&form);
    auto* query = new TComponent(frame);
    query->SetName("Query1");
    EXPECT_EQ(ComponentPath(query), "Form1.Query1"); // the unnamed frame adds nothing
    frame->SetName("Frame");
    EXPECT_EQ(ComponentPath(query), "Form1.Frame.Query1");
    EXPECT_EQ(ComponentPath(&form), "Form1");

    form.Child = query;
    EXPECT_FALSE(HasLoadingOwner(query));
    EXPECT_FALSE(HasLoadingOwner(nullptr));
    TMemoryStream stream;
    form.Tag = 5;
    WriteComponentToStream(&form, stream);
    stream.SetPosition(0);
    // Reading the form back calls SetTag mid-load, when the child's owner chain is loading. Once
    // reading ends, the query no longer has a loading owner.
    ReadComponentFromStream(&form, stream);
    EXPECT_TRUE(form.ChildLoadingWhileRead);
    EXPECT_FALSE(HasLoadingOwner(query));
}

// ---------------------------------------------------------------------------------------------------------
// TDACTimer

namespace {

class TTicks : public TObject {
public:
    void OnTick(TObject* Sender) { Senders.push_back(Sender); }
    // Frees the timer from inside its own event.
    void FreeTimer(TObject* Sender) {
        Senders.push_back(Sender);
        // Deletes the timer while its own event is running. The pointer is cleared so the test can
        // see that this happened.
        delete Owned;
        Owned = nullptr;
    }
    std::vector<TObject*> Senders;
    TDACTimer* Owned = nullptr;
};

// Each test gets the fixture's fake clock, which only moves when advanced, and a fresh TTicks.
class DACTimerTest : public vtest::FakeClockTest {
protected:
    TTicks ticks;
};

} // namespace

TEST_F(DACTimerTest, ArmsOnlyWithIntervalAndHandler) {
    const Integer before = TimerCount();
    TDACTimer timer(nullptr);
    // The defaults are an interval of 1000 and enabled, yet the timer stays unarmed, with an id of
    // 0, until a handler is set.
    EXPECT_EQ(timer.Interval(), 1000);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.TimerId(), 0u); // no handler
    timer.SetInterval(0);
    timer.SetOnTimer(TNotifyEvent(&ticks, &TTicks::OnTick));
    // An interval of 0 keeps it unarmed even with a handler.
    EXPECT_EQ(timer.TimerId(), 0u); // no interval
    EXPECT_EQ(TimerCount(), before);
    timer.SetInterval(100);
    // With both a handler and an interval set, one timer is created.
    EXPECT_NE(timer.TimerId(), 0u);
    EXPECT_EQ(TimerCount(), before + 1);
    // Clearing the handler releases the timer.
    timer.SetOnTimer(TNotifyEvent());
    EXPECT_EQ(TimerCount(), before);
}

TEST_F(DACTimerTest, FiresOncePerPumpAfterEachIntervalUntilStopped) {
    const Integer before = TimerCount();
    {
        TDACTimer timer(nullptr);
        timer.SetInterval(100);
        timer.SetOnTimer(TNotifyEvent(&ticks, &TTicks::OnTick));
        // Pumping before the interval has passed fires nothing. 99 ms is still short.
        ProcessMessages();
        EXPECT_TRUE(ticks.Senders.empty());
        clock.Advance(99);
        ProcessMessages();
        EXPECT_TRUE(ticks.Senders.empty());
        clock.Advance(1);
        ProcessMessages();
        // At exactly 100 ms the timer fires once. The second pump finds nothing more due.
        ProcessMessages();
        ASSERT_EQ(ticks.Senders.size(), 1u);
        EXPECT_EQ(ticks.Senders[0], &timer);
        clock.Advance(350); // missed periods are not replayed
        ProcessMessages();
        EXPECT_EQ(ticks.Senders.size(), 2u);

        // Disabling kills the timer, and re-enabling creates it again.
        timer.SetEnabled(false);
        clock.Advance(1000);
        ProcessMessages();
        EXPECT_EQ(ticks.Senders.size(), 2u);
        EXPECT_EQ(TimerCount(), before);
        timer.SetEnabled(true);
        EXPECT_EQ(TimerCount(), before + 1);
    }
    EXPECT_EQ(TimerCount(), before); // destroyed: its timer is killed
    clock.Advance(1000);
    ProcessMessages();
    EXPECT_EQ(ticks.Senders.size(), 2u);
}

TEST_F(DACTimerTest, FiresOnlyInTheArmingThreadsPump) {
    TDACTimer timer(nullptr);
    timer.SetInterval(10);
    timer.SetOnTimer(TNotifyEvent(&ticks, &TTicks::OnTick));
    clock.Advance(10);
    // Pumping in another thread does not deliver it.
    std::thread other([] { ProcessMessages(); });
    other.join();
    EXPECT_TRUE(ticks.Senders.empty());
    ProcessMessages();
    EXPECT_EQ(ticks.Senders.size(), 1u);
}

TEST_F(DACTimerTest, HandlerMayFreeItsOwnTimer) {
    const Integer before = TimerCount();
    ticks.Owned = new TDACTimer(nullptr);
    ticks.Owned->SetInterval(10);
    ticks.Owned->SetOnTimer(TNotifyEvent(&ticks, &TTicks::FreeTimer));
    clock.Advance(10);
    // One pump runs the handler, which frees the timer. Its slot is released, and later pumps fire
    // nothing more.
    ProcessMessages();
    EXPECT_EQ(ticks.Senders.size(), 1u);
    EXPECT_EQ(ticks.Owned, nullptr);
    EXPECT_EQ(TimerCount(), before);
    clock.Advance(10);
    ProcessMessages();
    EXPECT_EQ(ticks.Senders.size(), 1u);
}

TEST_F(DACTimerTest, RefusedTimerRaisesAndOwnerFreesIt) {
    std::vector<TTimerId> others;
    while (TimerCount() < MaxTimersPerThread) others.push_back(SetTimer(1000, [] {}));
    TComponent owner(nullptr);
    auto* timer = new TDACTimer(&owner);
    // The refusal raises, and the timer stays unarmed. It is owned by owner, so it is freed with
    // that component.
    EXPECT_EQ(vtest::MessageOf<EOutOfResources>([&] { timer->SetOnTimer(TNotifyEvent(&ticks, &TTicks::OnTick)); }),
              "Not enough timers available");
    EXPECT_EQ(timer->TimerId(), 0u);
    KillTimer(others.back());
    // With one slot free again, setting the interval arms the timer.
    timer->SetInterval(50); // room again
    EXPECT_NE(timer->TimerId(), 0u);
    for (TTimerId id : others) KillTimer(id);
}

// ---------------------------------------------------------------------------------------------------------
// Variant bytes

TEST(DACVariantBytes, TypedArraysWriteTheirBytes) {
    // Three Integer elements give 3 × 4 = 12 bytes, written little-endian.
    Variant ints = VarArrayCreate({{0, 2}}, varInteger);
    for (Integer i = 0; i < 3; ++i) ints.PutElement({i}, Variant(i + 1));
    TMemoryStream stream;
    stream.WriteBuffer("leftover bytes that go away");
    // The earlier contents are discarded. Size becomes 12 and the position ends at 12.
    VariantBytesToStream(ints, stream);
    ASSERT_EQ(stream.Size(), 12);
    EXPECT_EQ(stream.Position(), 12);
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadInt32LE(), 1);
    EXPECT_EQ(stream.ReadInt32LE(), 2);
    EXPECT_EQ(stream.ReadInt32LE(), 3);

    // The bounds may start anywhere: 5 to 6 gives 2 bytes, and the 12 written earlier are cut to
    // these 2.
    Variant bytes = VarArrayCreate({{5, 6}}, varByte);
    bytes.PutElement({5}, Variant(Byte{0xAB}));
    bytes.PutElement({6}, Variant(Byte{0xCD}));
    VariantBytesToStream(bytes, stream);
    ASSERT_EQ(stream.Size(), 2);
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadByte(), 0xAB);
}

TEST(DACVariantBytes, AnythingElseLeavesTheStream) {
    TMemoryStream stream;
    stream.WriteBuffer("keep");
    // Null, an empty variant, a scalar, an array with no elements (0 to -1), and an array of
    // variants each leave the stream's size and position at 4.
    const Variant cases[] = {Null(), Variant(), Variant(5), VarArrayCreate({{0, -1}}, varInteger),
                             VarArrayOf({Variant(1), Variant("x")})};
    for (const Variant& v : cases) {
        VariantBytesToStream(v, stream);
        EXPECT_EQ(stream.Size(), 4);
        EXPECT_EQ(stream.Position(), 4);
    }
}
