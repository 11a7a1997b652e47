// Base unit: class names, method pointers, sets, GUIDs, money and BCD, rounding.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/base.h"

using namespace plat;

namespace outer::inner {
// Sits in a nested namespace, next to a template, so the class-name tests can show that the
// namespace and template arguments are stripped; Hits counts calls to Handle, Other has the same
// signature but is a different member, and Flip writes back through a reference.
class TFoo : public TObject {
public:
    int Hits = 0;
    void Handle(TObject*) { ++Hits; }
    void Other(TObject*) {}
    void Flip(bool& value) { value = !value; }
};
template <class T> class TBox : public TObject {};
} // namespace outer::inner

class TDerivedFoo : public outer::inner::TFoo {};

// ClassName reports the dynamic type, so the derived object seen through a base reference still
// gives "TDerivedFoo".
TEST(Base, ClassNameHasNoNamespaceOrTemplateArguments) {
    outer::inner::TFoo foo;
    outer::inner::TBox<int> box;
    TDerivedFoo derived;
    TObject& asBase = derived;
    EXPECT_EQ(foo.ClassName(), "TFoo");
    EXPECT_EQ(box.ClassName(), "TBox");
    EXPECT_EQ(asBase.ClassName(), "TDerivedFoo");
    EXPECT_EQ(EConvertError("x").ClassName(), "EConvertError");
}

// Two method values are equal only when both the target object and the member match; an unset one
// tests false and equals a default-constructed one, and Data returns the target.
TEST(Base, MethodEqualityFollowsTargetAndMember) {
    outer::inner::TFoo a, b;
    TNotifyEvent unset;
    TNotifyEvent a1(&a, &outer::inner::TFoo::Handle), a2(&a, &outer::inner::TFoo::Handle);
    TNotifyEvent b1(&b, &outer::inner::TFoo::Handle), aOther(&a, &outer::inner::TFoo::Other);
    EXPECT_FALSE(unset);
    EXPECT_TRUE(a1);
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, b1);
    EXPECT_NE(a1, aOther);
    EXPECT_NE(a1, unset);
    EXPECT_EQ(unset, TNotifyEvent());
    EXPECT_EQ(a1.Data(), &a);
    TNotifyEvent copy = a1;
    EXPECT_EQ(copy, a1);
    copy(nullptr);
    EXPECT_EQ(a.Hits, 1);
}

// A base-class member bound to a derived object keeps the derived object as its target and calls
// into it.
TEST(Base, MethodBoundThroughBaseMemberOnDerivedTarget) {
    TDerivedFoo d;
    TNotifyEvent e(&d, &outer::inner::TFoo::Handle);
    EXPECT_EQ(e.Data(), &d);
    e(nullptr);
    EXPECT_EQ(d.Hits, 1);
}

TEST(Base, MethodPassesReferenceParametersBack) {
    outer::inner::TFoo a;
    TMethod<void(bool&)> flip(&a, &outer::inner::TFoo::Flip);
    bool value = false;
    flip(value);
    EXPECT_TRUE(value);
}

// Wrapped functions without a tag are equal only to copies of themselves, even with the same body;
// two that share a tag pointer compare equal. Data is null for wrapped functions, and wrapping
// nullptr gives an unset method.
TEST(Base, FunctionMethodsCompareByIdentity) {
    int calls = 0;
    auto f1 = TNotifyEvent::Function([&](TObject*) { ++calls; });
    auto f2 = TNotifyEvent::Function([&](TObject*) { ++calls; });
    static const int tag = 0;
    auto t1 = TNotifyEvent::Function([](TObject*) {}, &tag), t2 = TNotifyEvent::Function([](TObject*) {}, &tag);
    EXPECT_NE(f1, f2);
    EXPECT_EQ(f1, TNotifyEvent(f1));
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(f1.Data(), nullptr);
    EXPECT_FALSE(TNotifyEvent::Function(nullptr));
    f1(nullptr);
    EXPECT_EQ(calls, 1);
}

enum class TColor : std::uint8_t { Red, Green, Blue };
enum class TBit16 : std::uint8_t { B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12, B13, B14, B15 };

// Red, Green and Blue map to bits 1, 2 and 4, so {Red, Green} is 3 and {Green, Blue} is 6: union
// 7, difference 1, intersection 2. Including a member twice or excluding one that is absent
// changes nothing.
TEST(Base, SetOperations) {
    using TColors = TSet<TColor, 3>;
    TColors rg{TColor::Red, TColor::Green}, gb{TColor::Green, TColor::Blue};
    EXPECT_TRUE(rg.Contains(TColor::Red));
    EXPECT_FALSE(rg.Contains(TColor::Blue));
    EXPECT_EQ((rg + gb).ToBits(), 7u);
    EXPECT_EQ((rg - gb).ToBits(), 1u);
    EXPECT_EQ((rg * gb).ToBits(), 2u);
    EXPECT_TRUE(TColors().Empty());
    EXPECT_EQ(TColors::FromBits(0xFF).ToBits(), 7u); // bits beyond the set are dropped
    EXPECT_EQ((TSet<TBit16, 16>::All().ToBits()), 0xFFFFu);
    TColors s;
    s.Include(TColor::Blue).Include(TColor::Blue).Exclude(TColor::Red);
    EXPECT_EQ(s, TColors{TColor::Blue});
}

// The text is 38 characters with braces. Index 15 is the first digit of the third group, after
// '{', eight digits, '-', four digits and '-'. Parsing accepts mixed case, while output is upper
// case.
TEST(Base, GuidTextRoundTrip) {
    TGUID g = CreateGUID();
    std::string text = GUIDToString(g);
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text[0], '{');
    EXPECT_EQ(text[15], '4'); // version 4
    EXPECT_EQ(StringToGUID(text), g);
    EXPECT_NE(CreateGUID(), g);
    TGUID parsed = StringToGUID("{0a1b2c3d-4E5F-6a7b-8C9D-0e1f2a3b4c5d}");
    EXPECT_EQ(parsed.D1, 0x0A1B2C3Du);
    EXPECT_EQ(parsed.D2, 0x4E5F);
    EXPECT_EQ(parsed.D4[7], 0x5D);
    EXPECT_EQ(GUIDToString(parsed), "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}");
    EXPECT_EQ(GUIDToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Base, BadGuidTextRaisesConvertError) {
    // An empty string, missing braces, a non-hex digit, a wrong separator and a missing closing
    // brace must each raise EConvertError quoting the input; ADD_FAILURE marks any that parse.
    for (const char* bad : {"", "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5G}",
                            "{0A1B2C3D+4E5F-6A7B-8C9D-0E1F2A3B4C5D}", "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D"}) {
        try {
            StringToGUID(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, "'" + std::string(bad) + "' is not a valid GUID value");
        }
    }
}

// Exact halves round to the even neighbour, 2.5 to 2 and -1.5 to -2, and 1e15 + 0.5 goes to the
// even 1e15; 1e300 does not fit an Int64 and raises. Trunc and Int cut toward zero, and Frac keeps
// the sign.
TEST(Base, RoundHalvesToEven) {
    struct Case {
        Extended in;
        Int64 out;
    } cases[] = {
        {0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {2.4999L, 2}, {1e15L + 0.5L, 1000000000000000}};
    for (auto c : cases) EXPECT_EQ(Round(c.in), c.out) << static_cast<double>(c.in);
    EXPECT_THROW(Round(1e300L), EConvertError);
    EXPECT_EQ(Trunc(-2.7L), -2);
    EXPECT_DOUBLE_EQ(static_cast<double>(Frac(-2.75L)), -0.75);
    EXPECT_DOUBLE_EQ(static_cast<double>(Int(-2.75L)), -2.0);
}

TEST(Base, CurrencyAndBcd) {
    Currency c = Currency::FromDouble(12.3456);
    EXPECT_EQ(c.Raw, 123456);
    EXPECT_EQ(Currency::FromDouble(0.03125).Raw, 312); // exact halves go to even
    EXPECT_EQ(Currency::FromDouble(0.09375).Raw, 938);
    EXPECT_THROW(Currency::FromDouble(1e300), EConvertError);

    TBcd bcd;
    ASSERT_TRUE(CurrToBCD(Currency::FromRaw(-123456), bcd));
    EXPECT_EQ(bcd.SignSpecialPlaces, 0x84);
    EXPECT_EQ(bcd.Precision, 6);
    EXPECT_EQ(bcd.Fraction[0], 0x12);
    EXPECT_EQ(bcd.Fraction[1], 0x34);
    EXPECT_EQ(bcd.Fraction[2], 0x56);
    EXPECT_EQ(BCDToCurr(bcd).Raw, -123456);

    for (Int64 raw : {Int64{0}, Int64{1}, Int64{-99990000}, Int64{9223372036854775807}}) {
        ASSERT_TRUE(CurrToBCD(Currency::FromRaw(raw), bcd));
        EXPECT_EQ(BCDToCurr(bcd).Raw, raw);
    }
    TBcd tooWide;
    // With the narrower limits passed, the conversion reports failure by returning false instead
    // of raising.
    EXPECT_FALSE(CurrToBCD(Currency::FromRaw(123456789), tooWide, 4, 4));
}

// ExceptionMessage reads both standard and platform exceptions, and changing Message also changes
// what(). rfind with position 0 checks that the OS error text begins with the given prefix.
TEST(Base, ExceptionMessagesAndOsErrors) {
    std::runtime_error plain("plain text");
    EConvertError ours("our text");
    EXPECT_EQ(ExceptionMessage(plain), "plain text");
    EXPECT_EQ(ExceptionMessage(ours), "our text");
    ours.Message = "changed";
    EXPECT_STREQ(ours.what(), "changed");
    EXPECT_EQ(EAbort().Message, "Operation aborted");
    try {
        RaiseLastOSError(2);
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_EQ(e.Message.rfind("System Error.  Code: 2.\r\n", 0), 0u) << e.Message;
    }
}
