// The platform behaviour the readers rely on, pinned where the readers depend on it.
#include <gtest/gtest.h>

#include "platform/convert.h"
#include "platform/hostui.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "platform/text.h"
#include "tests/parsers/ParseRig.h"
#include "tests/support/Expect.h"

namespace {

// Only ASCII letters change: the bytes above 0x7F pass through as they are, so a multi-byte
// sequence survives upper-casing unaltered.
TEST(PlatformReliance, UpperCasingTouchesAsciiLettersOnly) {
    EXPECT_EQ(plat::UpperCase("abc_$9\xE4\xC3\xA9"), "ABC_$9\xE4\xC3\xA9");
}

// "1E5" is refused rather than read as a number in exponent form, and 2147483648, one past
// 2147483647, raises the same error, while 2147483647 itself converts.
TEST(PlatformReliance, StrToIntRaisesTheConversionErrorOnBadOrLargeText) {
    EXPECT_EQ(vtest::MessageOf<plat::EConvertError>([] { plat::StrToInt("1E5"); }),
              "'1E5' is not a valid integer value");
    EXPECT_EQ(vtest::MessageOf<plat::EConvertError>([] { plat::StrToInt("2147483648"); }),
              "'2147483648' is not a valid integer value");
    EXPECT_EQ(plat::StrToInt("2147483647"), 2147483647);
}

TEST(PlatformReliance, ASortedListRefusesADuplicateAndStoresNothing) {
    plat::TStringList list(true);
    list.SetSorted(true);
    auto* first = new plat::TObject;
    list.AddObject("Name", first);
    plat::TObject second;
    // "NAME" counts as a duplicate of "Name", so the sorted list compares without case and keeps
    // only the first entry at index 0.
    list.AddObject("NAME", &second);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Objects(0), first);
}

TEST(PlatformReliance, LinesSplitAtEveryBreakAndTextEndsEachWithCrLf) {
    vtest::TempDir dir;
    // CR LF, a lone CR and a lone LF each end a line, and the final "d" without a break still
    // counts: four lines.
    vtest::WriteFile(dir.path() + "/s.sql", "a\r\nb\rc\nd");
    plat::TStringList lines;
    lines.LoadFromFile(dir.path() + "/s.sql");
    EXPECT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines.Text(), "a\r\nb\r\nc\r\nd\r\n");
}

// A directory is not a file here, so FileExists is false for the temporary directory itself.
TEST(PlatformReliance, FileExistsIsForRegularFilesOnly) {
    vtest::TempDir dir;
    EXPECT_FALSE(plat::FileExists(dir.path()));
    vtest::WriteFile(dir.path() + "/f", "");
    EXPECT_TRUE(plat::FileExists(dir.path() + "/f"));
    EXPECT_FALSE(plat::FileExists(dir.path() + "/missing"));
}

TEST(PlatformReliance, TheMessageBoxSinkReturnsWithoutAHost) {
    plat::THostHooks saved = plat::GetHostHooks();
    // With empty hooks the call must return instead of blocking. The saved hooks are restored so
    // that later tests see the host again.
    plat::SetHostHooks({});
    plat::ShowMessageBox("Error: shown on stderr, and the call returns");
    plat::SetHostHooks(saved);
    SUCCEED();
}

} // namespace
