// The headless design-time window: BMP pictures (good, bad and mangled), embedded files per module, the image list
// drawing with transparency, the canvas, the window's bounds, and the window a control's factory makes in
// Initialize.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kt/ActiveXControl.h"
#include "kt/Controls.h"
#include "kt/Graphics.h"
#include "kt/Resources.h"
#include "platform/system.h"
#include "toy.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr kt::TColor Magenta = 0xFFFF00FF; // the toolbox pictures' background

Bytes ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes ToolboxFile(int N) {
    return ReadFile(std::string(KT_TOOLBOX_DIR) + "/toolbox-" + std::to_string(N) + ".bmp");
}

void Put16(Bytes& B, std::size_t At, std::uint32_t V) {
    B[At] = static_cast<unsigned char>(V);
    B[At + 1] = static_cast<unsigned char>(V >> 8);
}

void Put32(Bytes& B, std::size_t At, std::uint32_t V) {
    Put16(B, At, V & 0xFFFF);
    Put16(B, At + 2, V >> 16);
}

// An uncompressed 24-bit BMP of Rows (top row first, 0xRRGGBB), stored bottom-up or top-down, every row padded to
// four bytes.
Bytes MakeBmp(const std::vector<std::vector<kt::TColor>>& Rows, bool TopDown = false) {
    const int h = static_cast<int>(Rows.size()), w = static_cast<int>(Rows[0].size());
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    Bytes b(54 + stride * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(w));
    Put32(b, 22, static_cast<std::uint32_t>(TopDown ? -h : h));
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    for (int r = 0; r < h; ++r) {
        const auto& row = Rows[static_cast<std::size_t>(TopDown ? r : h - 1 - r)];
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &b[54 + stride * r + static_cast<std::size_t>(x) * 3];
            p[0] = static_cast<unsigned char>(row[static_cast<std::size_t>(x)]);
            p[1] = static_cast<unsigned char>(row[static_cast<std::size_t>(x)] >> 8);
            p[2] = static_cast<unsigned char>(row[static_cast<std::size_t>(x)] >> 16);
        }
    }
    return b;
}

// Three by two, no two pixels alike, so a flipped or shifted row shows; 9 bytes a row, padded to 12.
const std::vector<std::vector<kt::TColor>> Small = {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x010203}};

void ExpectPixels(const kt::TBitmap& B, const std::vector<std::vector<kt::TColor>>& Rows) {
    ASSERT_EQ(B.Height(), static_cast<int>(Rows.size()));
    ASSERT_EQ(B.Width(), static_cast<int>(Rows[0].size()));
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            EXPECT_EQ(B.Pixel(x, y), 0xFF000000 | Rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                << x << "," << y;
}

// The message of what Load throws, "" when it loads; any other exception fails the test.
std::string LoadError(kt::TBitmap& B, const Bytes& Data) {
    try {
        B.LoadFromMemory(Data.data(), Data.size());
        return "";
    } catch (const kt::EInvalidGraphic& e) {
        return e.Message;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Pictures

TEST(Bitmap, ReadsTheToolboxPicturesEmbeddedInTheProgram) {
    std::vector<std::vector<kt::TColor>> seen;
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        kt::TBitmap fromResource, fromFile;
        fromResource.LoadFromResource(n);
        const Bytes file = ToolboxFile(n);
        fromFile.LoadFromMemory(file.data(), file.size());
        EXPECT_EQ(fromResource.Width(), 24);
        EXPECT_EQ(fromResource.Height(), 24);
        EXPECT_EQ(fromResource.TransparentColor(), Magenta);
        // The background sits in every corner; the picture itself has pixels of other colours.
        EXPECT_EQ(fromResource.Pixel(0, 0), Magenta);
        EXPECT_EQ(fromResource.Pixel(23, 0), Magenta);
        std::vector<kt::TColor> pixels;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                pixels.push_back(fromResource.Pixel(x, y));
                EXPECT_EQ(fromResource.Pixel(x, y), fromFile.Pixel(x, y));
            }
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](kt::TColor c) { return c != Magenta; }), 40);
        for (const auto& other : seen) EXPECT_NE(pixels, other);
        seen.push_back(pixels);
    }
    // The first picture's blue box is near the top: a picture read upside down would have background there.
    kt::TBitmap first;
    first.LoadFromResource(1);
    EXPECT_EQ(first.Pixel(1, 3), 0xFF0040C0u);
    EXPECT_EQ(first.Pixel(1, 20), Magenta);
}

TEST(Bitmap, RowsBottomUpAndTopDownReadAlike) {
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown);
        kt::TBitmap b;
        const Bytes file = MakeBmp(Small, topDown);
        b.LoadFromMemory(file.data(), file.size());
        ExpectPixels(b, Small);
        EXPECT_EQ(b.TransparentColor(), 0xFFA0B0C0u);
        EXPECT_EQ(b.Pixel(-1, 0), 0u);
        EXPECT_EQ(b.Pixel(3, 0), 0u);
        EXPECT_EQ(b.Pixel(0, 2), 0u);
    }
    // Four pixels a row need no padding; a single pixel needs three bytes of it.
    for (const auto& rows : std::vector<std::vector<std::vector<kt::TColor>>>{
             {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, {{0xFFFFFF}}}) {
        kt::TBitmap b;
        const Bytes file = MakeBmp(rows);
        b.LoadFromMemory(file.data(), file.size());
        ExpectPixels(b, rows);
    }
}

TEST(Bitmap, AcceptsWhatOtherWritersLeaveDifferent) {
    // A file size field of 0, a later info header (V5, 124 bytes) with a colour table gap before the pixels, and a
    // last row without its padding: all read as the plain file does.
    Bytes plain = MakeBmp(Small);
    Bytes sizeZero = plain;
    Put32(sizeZero, 2, 0);
    Bytes v5(14 + 124 + 8, 0);
    std::copy_n(plain.begin(), 54, v5.begin());
    Put32(v5, 10, static_cast<std::uint32_t>(v5.size()));
    Put32(v5, 14, 124);
    v5.insert(v5.end(), plain.begin() + 54, plain.end());
    Bytes unpadded(plain.begin(), plain.end() - 3);
    for (const Bytes* file : {&sizeZero, &v5, &unpadded}) {
        kt::TBitmap b;
        ASSERT_EQ(LoadError(b, *file), "");
        ExpectPixels(b, Small);
    }
}

TEST(Bitmap, RefusesWhatIsNoUncompressed24BitPicture) {
    const Bytes good = MakeBmp(Small);
    struct Case {
        const char* What;
        std::function<void(Bytes&)> Spoil;
    };
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"a GIF",
         [](Bytes& b) {
             b.assign({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
         }},
        {"text", [](Bytes& b) { b.assign(60, 'x'); }},
        {"signature MB", [](Bytes& b) { std::swap(b[0], b[1]); }},
        {"headers cut short", [](Bytes& b) { b.resize(53); }},
        {"pixels cut short", [](Bytes& b) { b.resize(b.size() - 4); }},
        {"8-bit", [](Bytes& b) { Put16(b, 28, 8); }},
        {"16-bit", [](Bytes& b) { Put16(b, 28, 16); }},
        {"32-bit", [](Bytes& b) { Put16(b, 28, 32); }},
        {"RLE8", [](Bytes& b) { Put32(b, 30, 1); }},
        {"bit fields", [](Bytes& b) { Put32(b, 30, 3); }},
        {"embedded PNG", [](Bytes& b) { Put32(b, 30, 5); }},
        {"two planes", [](Bytes& b) { Put16(b, 26, 2); }},
        {"width 0", [](Bytes& b) { Put32(b, 18, 0); }},
        {"negative width", [](Bytes& b) { Put32(b, 18, static_cast<std::uint32_t>(-3)); }},
        {"height 0", [](Bytes& b) { Put32(b, 22, 0); }},
        {"lowest height", [](Bytes& b) { Put32(b, 22, 0x80000000u); }},
        {"width beyond the file", [](Bytes& b) { Put32(b, 18, 0x7FFFFFFF); }},
        {"height beyond the file", [](Bytes& b) { Put32(b, 22, 0x7FFFFFFF); }},
        {"top-down height beyond the file", [](Bytes& b) { Put32(b, 22, static_cast<std::uint32_t>(-0x7FFFFFFF)); }},
        {"one row more than there is", [](Bytes& b) { Put32(b, 22, 3); }},
        {"pixels past the end", [](Bytes& b) { Put32(b, 10, static_cast<std::uint32_t>(b.size())); }},
        {"pixels inside the headers", [](Bytes& b) { Put32(b, 10, 40); }},
        {"offset far away", [](Bytes& b) { Put32(b, 10, 0xFFFFFFF0u); }},
        {"core header (12 bytes)", [](Bytes& b) { Put32(b, 14, 12); }},
        {"info header larger than the file", [](Bytes& b) { Put32(b, 14, 0xFFFFFF00u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Bytes bad = good;
        c.Spoil(bad);
        // A refused picture leaves the bitmap as it was.
        kt::TBitmap b;
        b.LoadFromMemory(good.data(), good.size());
        EXPECT_EQ(LoadError(b, bad), "Bitmap image is not valid");
        ExpectPixels(b, Small);
    }
    kt::TBitmap b;
    EXPECT_THROW(b.LoadFromMemory(nullptr, 0), kt::EInvalidGraphic);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.TransparentColor(), 0u);
}

// Every length of a file cut short, and every header byte set to a handful of values: each either loads, with a
// size the file can hold, or is refused with EInvalidGraphic; nothing else comes out (under ASan nothing reads
// outside the data either).
TEST(Bitmap, MangledFilesLoadOrAreRefused) {
    const Bytes good = ToolboxFile(4);
    int loaded = 0, refused = 0;
    auto tryLoad = [&](const Bytes& Data) {
        // A copy of exactly the bytes given, so that a read past them is a read outside the allocation.
        auto copy = std::make_unique<unsigned char[]>(Data.size() + 1);
        std::copy(Data.begin(), Data.end(), copy.get());
        kt::TBitmap b;
        try {
            b.LoadFromMemory(copy.get(), Data.size());
            ++loaded;
            EXPECT_GT(b.Width(), 0);
            EXPECT_GT(b.Height(), 0);
            EXPECT_LE(static_cast<std::size_t>(b.Width()) * b.Height() * 3, Data.size());
            (void)b.Pixel(b.Width() - 1, b.Height() - 1);
        } catch (const kt::EInvalidGraphic&) {
            ++refused;
        }
    };
    for (std::size_t n = 0; n < good.size(); ++n) tryLoad(Bytes(good.begin(), good.begin() + n));
    for (std::size_t at = 0; at < 54; ++at) {
        for (const unsigned char v : {0x00, 0x01, 0x02, 0x18, 0x7F, 0x80, 0xFE, 0xFF}) {
            Bytes b = good;
            b[at] = v;
            tryLoad(b);
            b[at] = static_cast<unsigned char>(good[at] + 1);
            tryLoad(b);
        }
    }
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 1000);
}

// ---------------------------------------------------------------------------------------------------------------
// Embedded files

TEST(Resources, EachEmbeddedFileKeepsItsBytes) {
    for (int n = 1; n <= 7; ++n) {
        const auto data = kt::FindModuleResource(n);
        ASSERT_TRUE(data);
        EXPECT_EQ(Bytes(data->begin(), data->end()), ToolboxFile(n));
    }
    // A second set of the same program: a file that is no picture.
    const auto text = kt::FindModuleResource(100);
    ASSERT_TRUE(text);
    EXPECT_EQ(Bytes(text->begin(), text->end()), ReadFile(KT_TOY_KTIDL));
    EXPECT_FALSE(kt::FindModuleResource(0));
    EXPECT_FALSE(kt::FindModuleResource(8));
}

TEST(Resources, LoadFromResourceRefusesMissingFilesAndFilesThatAreNoPicture) {
    kt::TBitmap b;
    b.LoadFromResource(2);
    try {
        b.LoadFromResource(99);
        FAIL() << "loaded a file the program does not embed";
    } catch (const kt::EResNotFound& e) {
        EXPECT_EQ(e.Message, "Resource 99 not found");
    }
    try {
        b.LoadFromResource(100);
        FAIL() << "loaded a text as a picture";
    } catch (const kt::EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "Bitmap image is not valid");
    }
    // Still the second picture.
    EXPECT_EQ(b.Width(), 24);
    EXPECT_EQ(b.TransparentColor(), Magenta);
}

// Two modules embed different pictures under the same numbers: each finds its own, neither the program's nor the
// other's, and both unload, three times over.
TEST(Resources, EachModuleSeesOnlyItsOwnFiles) {
    using TPicturePixel = int (*)(int, int, int, std::uint32_t*);
    kt::TBitmap first, third;
    first.LoadFromResource(1);
    third.LoadFromResource(3);
    ASSERT_NE(first.Pixel(1, 3), third.Pixel(1, 3));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        void* a = plat::LoadLibrary(KT_WINDOW_PICS_A);
        void* b = plat::LoadLibrary(KT_WINDOW_PICS_B);
        ASSERT_TRUE(a && b) << plat::LastLoaderError();
        auto pixelA = reinterpret_cast<TPicturePixel>(plat::GetProcAddress(a, "WtPicturePixel"));
        auto pixelB = reinterpret_cast<TPicturePixel>(plat::GetProcAddress(b, "WtPicturePixel"));
        ASSERT_TRUE(pixelA && pixelB);
        std::uint32_t p = 0;
        EXPECT_EQ(pixelA(1, 1, 3, &p), 0);
        EXPECT_EQ(p, first.Pixel(1, 3));
        EXPECT_EQ(pixelA(2, 1, 3, &p), 0);
        EXPECT_EQ(pixelB(1, 1, 3, &p), 0);
        EXPECT_EQ(p, third.Pixel(1, 3));
        EXPECT_EQ(pixelB(2, 1, 3, &p), 1);
        EXPECT_EQ(pixelA(3, 1, 3, &p), 1);
        EXPECT_EQ(pixelA(100, 1, 3, &p), 1);
        EXPECT_TRUE(plat::FreeLibrary(a));
        EXPECT_TRUE(plat::FreeLibrary(b));
        EXPECT_EQ(plat::LoadLibraryNoLoad(KT_WINDOW_PICS_A), nullptr);
        EXPECT_EQ(plat::LoadLibraryNoLoad(KT_WINDOW_PICS_B), nullptr);
    }
    // The program's own files are untouched by the modules' coming and going.
    EXPECT_TRUE(kt::FindModuleResource(7));
    EXPECT_FALSE(kt::FindModuleResource(8));
}

// ---------------------------------------------------------------------------------------------------------------
// Canvas and image list

TEST(Canvas, ResizeKeepsWhatBothSizesShareAndClipsOutside) {
    kt::TCanvas c;
    EXPECT_EQ(c.Width(), 0);
    c.Resize(3, 2);
    EXPECT_EQ(c.Pixel(2, 1), 0xFFFFFFFFu); // a new canvas is white
    c.Fill(0xFF112233);
    c.SetPixel(1, 1, 0xFF000001);
    c.SetPixel(3, 0, 0xFF000002); // outside: nothing
    c.SetPixel(-1, 0, 0xFF000002);
    c.Resize(2, 4);
    EXPECT_EQ(c.Width(), 2);
    EXPECT_EQ(c.Height(), 4);
    EXPECT_EQ(c.Pixel(1, 1), 0xFF000001u);
    EXPECT_EQ(c.Pixel(0, 0), 0xFF112233u);
    EXPECT_EQ(c.Pixel(1, 3), 0xFF112233u); // added rows take the background
    EXPECT_EQ(c.Pixel(2, 0), 0u);
    EXPECT_EQ(c.Pixel(0, -1), 0u);
    c.Resize(-5, 7);
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.Height(), 7);
    EXPECT_EQ(c.Pixel(0, 0), 0u);
}

// What a canvas should hold after Draw: the picture's pixel where it is opaque, the background elsewhere.
void ExpectDrawn(const kt::TCanvas& C, const kt::TBitmap& B, int X, int Y, kt::TColor Background) {
    for (int y = 0; y < C.Height(); ++y)
        for (int x = 0; x < C.Width(); ++x) {
            const int bx = x - X, by = y - Y;
            const bool inside = bx >= 0 && by >= 0 && bx < B.Width() && by < B.Height();
            const kt::TColor want = inside && B.Pixel(bx, by) != B.TransparentColor() ? B.Pixel(bx, by) : Background;
            ASSERT_EQ(C.Pixel(x, y), want) << x << "," << y;
        }
}

TEST(ImageList, DrawsOpaquePixelsOnlyAndClipsAtTheEdges) {
    kt::TImageList list;
    EXPECT_EQ(list.Width(), 16);
    EXPECT_EQ(list.Height(), 16);
    kt::TBitmap picture;
    picture.LoadFromResource(7);
    list.SetWidth(24);
    list.SetHeight(24);
    EXPECT_EQ(list.AddMasked(picture, picture.TransparentColor()), 0);
    EXPECT_EQ(list.Count(), 1);
    constexpr kt::TColor Background = 0xFF336699;
    struct At {
        int X, Y;
    };
    // Whole, shifted, partly outside on each side, wholly outside, and at the ends of int.
    for (const At at : {At{0, 0}, At{5, 3}, At{-10, -7}, At{20, 25}, At{40, 0}, At{INT_MIN, INT_MIN},
                        At{INT_MAX, INT_MAX}, At{INT_MAX - 3, 0}}) {
        SCOPED_TRACE(std::to_string(at.X) + "," + std::to_string(at.Y));
        kt::TCanvas canvas;
        canvas.Resize(30, 30);
        canvas.Fill(Background);
        list.Draw(canvas, at.X, at.Y, 0);
        const bool far = at.X > 30 || at.Y > 30 || at.X < -30 || at.Y < -30;
        ExpectDrawn(canvas, picture, far ? 1000 : at.X, far ? 1000 : at.Y, Background);
    }
    kt::TCanvas canvas;
    canvas.Resize(24, 24);
    EXPECT_THROW(list.Draw(canvas, 0, 0, 1), plat::EListError);
    EXPECT_THROW(list.Draw(canvas, 0, 0, -1), plat::EListError);
}

TEST(ImageList, DisabledDrawsGreyAndTheMaskComparesColourOnly) {
    kt::TImageList list;
    list.SetWidth(3);
    list.SetHeight(2);
    kt::TBitmap b;
    const Bytes file = MakeBmp(Small);
    b.LoadFromMemory(file.data(), file.size());
    // The mask's alpha does not matter: 0x00A0B0C0 masks the opaque pixel 0xFFA0B0C0.
    list.AddMasked(b, 0x00A0B0C0);
    kt::TCanvas c;
    c.Resize(3, 2);
    c.Fill(0xFF000000);
    list.Draw(c, 0, 0, 0, false);
    EXPECT_EQ(c.Pixel(0, 1), 0xFF000000u);
    for (const auto& [x, y] : std::initializer_list<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}}) {
        const kt::TColor p = c.Pixel(x, y), source = b.Pixel(x, y);
        EXPECT_EQ(p >> 24, 0xFFu);
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
        // Brighter sources stay brighter.
        EXPECT_NE(p, source);
    }
    EXPECT_LT(c.Pixel(0, 0) & 0xFF, c.Pixel(1, 1) & 0xFF);
}

TEST(ImageList, CutsStripsIntoImagesAndEmptiesOnANewSize) {
    // Two 2x1 images side by side, and a picture narrower than the list, padded transparent.
    kt::TBitmap strip, narrow, empty;
    const Bytes s = MakeBmp({{0x000001, 0x000002, 0x000003, 0x000004, 0x000005}});
    strip.LoadFromMemory(s.data(), s.size());
    const Bytes n = MakeBmp({{0x000009}});
    narrow.LoadFromMemory(n.data(), n.size());
    kt::TImageList list;
    list.SetWidth(2);
    list.SetHeight(1);
    EXPECT_EQ(list.AddMasked(strip, 0x000002), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.AddMasked(narrow, 0), 2);
    EXPECT_EQ(list.AddMasked(empty, 0), -1);
    EXPECT_EQ(list.Count(), 3);
    kt::TCanvas c;
    c.Resize(2, 1);
    const std::vector<std::pair<kt::TColor, kt::TColor>> want = {
        {0xFF000001, 0xFFEEEEEE}, {0xFF000003, 0xFF000004}, {0xFF000009, 0xFFEEEEEE}};
    for (int i = 0; i < 3; ++i) {
        c.Fill(0xFFEEEEEE);
        list.Draw(c, 0, 0, i);
        EXPECT_EQ(c.Pixel(0, 0), want[static_cast<std::size_t>(i)].first) << i;
        EXPECT_EQ(c.Pixel(1, 0), want[static_cast<std::size_t>(i)].second) << i;
    }
    list.SetWidth(2); // the same size keeps the images
    EXPECT_EQ(list.Count(), 3);
    list.SetHeight(3);
    EXPECT_EQ(list.Count(), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// The window

// A window as a library's control window is written: its picture loaded after construction, where the derived
// class's number is reached; its size held to the picture's.
class TPictureWindow : public kt::TCustomControl {
public:
    using kt::TCustomControl::TCustomControl;
    ~TPictureWindow() override { ++Destroyed; }

    void AfterConstruction() override {
        kt::TCustomControl::AfterConstruction();
        if (BitmapID() <= 0) return;
        kt::TBitmap picture;
        picture.LoadFromResource(BitmapID());
        Images.SetWidth(picture.Width());
        Images.SetHeight(picture.Height());
        Images.AddMasked(picture, picture.TransparentColor());
        SetBounds(Left(), Top(), Images.Width(), Images.Height());
    }
    void SetBounds(int L, int T, int, int) override {
        kt::TCustomControl::SetBounds(L, T, Images.Width(), Images.Height());
    }
    void Paint() override { Images.Draw(Canvas(), 0, 0, 0, true); }
    virtual int BitmapID() const { return 0; }

    kt::TImageList Images;
    static inline int Destroyed = 0;
};

template <int N> class TNumberedWindow : public TPictureWindow {
public:
    using TPictureWindow::TPictureWindow;
    int BitmapID() const override { return N; }
};

// The window's bounds, and a canvas of its size.
void ExpectBounds(const kt::TCustomControl& W, int Left, int Top, int Width, int Height) {
    EXPECT_EQ(W.Left(), Left);
    EXPECT_EQ(W.Top(), Top);
    EXPECT_EQ(W.Width(), Width);
    EXPECT_EQ(W.Height(), Height);
    EXPECT_EQ(W.Canvas().Width(), Width);
    EXPECT_EQ(W.Canvas().Height(), Height);
}

TEST(Window, BoundsAndCanvasFollowSetBounds) {
    kt::TCustomControl w;
    ExpectBounds(w, 0, 0, 0, 0);
    w.SetBounds(10, 20, 500, 300);
    ExpectBounds(w, 10, 20, 500, 300);
    w.SetWidth(7);
    w.SetHeight(-4);
    w.SetLeft(-3);
    w.SetTop(2);
    ExpectBounds(w, -3, 2, 7, 0);
    // The base paints nothing.
    w.SetBounds(0, 0, 2, 2);
    w.Canvas().Fill(0xFF010203);
    w.Paint();
    EXPECT_EQ(w.Canvas().Pixel(1, 1), 0xFF010203u);
}

TEST(Window, APictureWindowTakesItsPictureAfterConstruction) {
    // Made but not yet past AfterConstruction: the constructor cannot reach the derived number.
    TNumberedWindow<3> made;
    EXPECT_EQ(made.Images.Count(), 0);
    made.AfterConstruction();
    ExpectBounds(made, 0, 0, 24, 24);
    // Every path to a new size keeps the picture's.
    made.SetBounds(10, 20, 500, 500);
    ExpectBounds(made, 10, 20, 24, 24);
    made.SetWidth(100);
    made.SetHeight(1);
    ExpectBounds(made, 10, 20, 24, 24);
    made.Canvas().Fill(0xFF445566);
    made.Paint();
    kt::TBitmap picture;
    picture.LoadFromResource(3);
    ExpectDrawn(made.Canvas(), picture, 0, 0, 0xFF445566);
    // An owner frees its window.
    const int destroyed = TPictureWindow::Destroyed;
    {
        plat::TComponent owner(nullptr);
        new TNumberedWindow<1>(&owner);
    }
    EXPECT_EQ(TPictureWindow::Destroyed, destroyed + 1);
}

// ---------------------------------------------------------------------------------------------------------------
// A control's window through its factory

class TWindowControl : public kt::TActiveXControl {
public:
    TWindowControl() : kt::TActiveXControl(toy::CLSID_Toy, toy::IID_IToy, nullptr) {}
    static inline TWindowControl* Last = nullptr;
    // What Initialize found when the derived part ran: the window is made before the control's own step.
    bool WindowBeforeOwnStep = false;

protected:
    void* GetInterface(REFIID Iid) override {
        if (Iid == toy::IID_IToy) return static_cast<IPersistStreamInit*>(this);
        return kt::TActiveXControl::GetInterface(Iid);
    }
    void Initialize() override {
        kt::TActiveXControl::Initialize();
        WindowBeforeOwnStep = Window() != nullptr;
    }
};

class ControlWindow : public ::testing::Test {
protected:
    // One factory of the toy's control class at a time in this program's server.
    void UseFactory(std::unique_ptr<kt::TActiveXControlFactory> Factory) {
        kt::TComServer::Instance().ClearFactories();
        kt::TComServer::Instance().AddFactory(std::move(Factory));
    }
    void TearDown() override { kt::TComServer::Instance().ClearFactories(); }

    static kt::TComObjectFactory::TCreator Creator() {
        return [] { return TWindowControl::Last = new TWindowControl(); };
    }
    static IUnknown* Create() {
        IUnknown* object = nullptr;
        const HRESULT hr = kt::TComServer::Instance()
                               .FindFactory(toy::CLSID_Toy)
                               ->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
        EXPECT_EQ(hr, S_OK);
        return object;
    }
};

TEST_F(ControlWindow, InitializeMakesTheFactorysWindowAndTheControlOwnsIt) {
    UseFactory(std::make_unique<kt::TActiveXControlFactory>(
        toy::CLSID_Toy, "Toy", Creator(), [] { return std::make_unique<TNumberedWindow<5>>(); }, 5));
    const int destroyed = TPictureWindow::Destroyed;
    IUnknown* object = Create();
    ASSERT_TRUE(object);
    TWindowControl* control = TWindowControl::Last;
    ASSERT_TRUE(control->Window());
    EXPECT_TRUE(control->WindowBeforeOwnStep);
    // AfterConstruction ran: the picture is loaded and the window has its size.
    EXPECT_EQ(control->Window()->Width(), 24);
    EXPECT_EQ(static_cast<TPictureWindow*>(control->Window())->Images.Count(), 1);
    object->Release();
    EXPECT_EQ(TPictureWindow::Destroyed, destroyed + 1);
    EXPECT_EQ(kt::TComServer::Instance().ObjectCount(), 0u);
}

TEST_F(ControlWindow, NoWindowWithoutACreator) {
    UseFactory(std::make_unique<kt::TActiveXControlFactory>(toy::CLSID_Toy, "Toy", Creator(), 1));
    IUnknown* object = Create();
    ASSERT_TRUE(object);
    EXPECT_EQ(TWindowControl::Last->Window(), nullptr);
    EXPECT_FALSE(TWindowControl::Last->WindowBeforeOwnStep);
    object->Release();
}

TEST_F(ControlWindow, AWindowThatFailsLeavesNoControlAndNoWindow) {
    // Its picture is not embedded: AfterConstruction throws, and creation fails as a throwing Initialize does.
    UseFactory(std::make_unique<kt::TActiveXControlFactory>(
        toy::CLSID_Toy, "Toy", Creator(), [] { return std::make_unique<TNumberedWindow<42>>(); }, 42));
    const int destroyed = TPictureWindow::Destroyed;
    IUnknown* object = nullptr;
    EXPECT_EQ(kt::TComServer::Instance()
                  .FindFactory(toy::CLSID_Toy)
                  ->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
              E_UNEXPECTED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(TPictureWindow::Destroyed, destroyed + 1);
    EXPECT_EQ(kt::TComServer::Instance().ObjectCount(), 0u);
}

} // namespace
