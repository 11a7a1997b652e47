/*
 * Holds 32-bit ARGB pixels for a resizable canvas, for bitmaps decoded from uncompressed 24-bit
 * BMP bytes held in memory or registered as module resources, and for image lists that cut a
 * bitmap into equal tiles. AddMasked leaves mask-coloured pixels at zero, so their alpha byte is
 * clear, and Draw skips exactly those when painting a tile onto a canvas, optionally greyed.
 * Changing the list's tile size drops every stored tile, so sizes are set before bitmaps are
 * added.
 */
#include "kt/Graphics.h"

#include <algorithm>
#include <string>

#include "kt/Resources.h"

namespace kt {

namespace {

// Alpha byte of a colour: decoded bitmap pixels always carry it, and masked-out tiles never do.
constexpr TColor Opaque = 0xFF000000;
constexpr TColor RgbMask = 0x00FFFFFF;

[[noreturn]] void InvalidBitmap() {
    throw EInvalidGraphic("Bitmap image is not valid");
}

// Little-endian readers: byte 0 is the lowest, so the bytes 0x36 0x00 give 54 whatever the host's
// byte order.
std::uint32_t U16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t U32(const unsigned char* p) {
    return U16(p) | U16(p + 2) << 16;
}

std::int32_t I32(const unsigned char* p) {
    return static_cast<std::int32_t>(U32(p));
}

// Luma with weights 299, 587 and 114 per thousand, rounded by adding 500, with alpha kept. Pure
// red 0xFFFF0000 gives (255·299+500)/1000 = 76 = 0x4C, so the result is 0xFF4C4C4C.
TColor Grey(TColor C) {
    const std::uint32_t r = (C >> 16) & 0xFF, g = (C >> 8) & 0xFF, b = C & 0xFF;
    const std::uint32_t y = (r * 299 + g * 587 + b * 114 + 500) / 1000;
    return (C & Opaque) | y << 16 | y << 8 | y;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

TColor TCanvas::Pixel(int X, int Y) const {
    // Out-of-range reads give 0, a colour with no alpha, rather than failing.
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(Y) * width_ + X];
}

void TCanvas::SetPixel(int X, int Y, TColor C) {
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return;
    pixels_[static_cast<std::size_t>(Y) * width_ + X] = C;
}

void TCanvas::Fill(TColor C) {
    background_ = C;
    std::fill(pixels_.begin(), pixels_.end(), C);
}

// Keeps the top-left overlap of the old and new sizes, and new area takes the colour of the last
// Fill. Resizing 4×4 to 2×6 keeps two columns of the first four rows and fills rows 4 and 5.
void TCanvas::Resize(int W, int H) {
    W = std::max(W, 0);
    H = std::max(H, 0);
    if (W == width_ && H == height_) return;
    std::vector<TColor> pixels(static_cast<std::size_t>(W) * H, background_);
    const int keepW = std::min(W, width_), keepH = std::min(H, height_);
    for (int y = 0; y < keepH; ++y)
        std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_, keepW,
                    pixels.begin() + static_cast<std::ptrdiff_t>(y) * W);
    pixels_ = std::move(pixels);
    width_ = W;
    height_ = H;
}

// ---------------------------------------------------------------------------------------------------------------

void TBitmap::LoadFromResource(int Id) {
    const auto data = FindModuleResource(Id);
    if (!data) throw EResNotFound("Resource " + std::to_string(Id) + " not found");
    LoadFromMemory(data->data(), data->size());
}

void TBitmap::LoadFromMemory(const void* Data, std::size_t Size) {
    // The file header (14 bytes) and at least the 40 bytes every info header since the first Windows one has.
    constexpr std::size_t FileHeader = 14, InfoHeader = 40;
    const auto* p = static_cast<const unsigned char*>(Data);
    if (!p || Size < FileHeader + InfoHeader || p[0] != 'B' || p[1] != 'M') InvalidBitmap();
    // Offsets 10, 14, 18 and 22 hold the pixel data start, the info header size, and the signed
    // width and height. Offset and size are widened to 64 bits so the sums below cannot wrap.
    const std::uint64_t offset = U32(p + 10), infoSize = U32(p + 14);
    const std::int32_t width = I32(p + 18), height = I32(p + 22);
    if (infoSize < InfoHeader || offset < FileHeader + infoSize || offset > Size) InvalidBitmap();
    if (U16(p + 26) != 1 || U16(p + 28) != 24 || U32(p + 30) != 0 /* BI_RGB */) InvalidBitmap();
    // A negative height stores the rows top-down. Each pixel takes three bytes, so a size beyond the file's is a
    // lie, refused before anything is multiplied or allocated.
    if (width <= 0 || height == 0 || height == INT32_MIN) InvalidBitmap();
    const bool topDown = height < 0;
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h =
        topDown ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(height)) : static_cast<std::uint64_t>(height);
    if (w > Size || h > Size) InvalidBitmap();
    // Rows are padded to four bytes; the last one needs only its pixels.
    const std::uint64_t stride = (w * 3 + 3) & ~std::uint64_t{3};
    // For width 5 the stride is (15+3)&~3 = 16, so with height 3 the data needs offset + 16·2 + 15
    // bytes.
    if (offset + stride * (h - 1) + w * 3 > Size) InvalidBitmap();

    std::vector<TColor> pixels(static_cast<std::size_t>(w * h));
    for (std::uint64_t row = 0; row < h; ++row) {
        const unsigned char* src = p + offset + stride * row;
        // Bottom-up files store the image's last row first, so file row 0 lands at y = h-1.
        const std::uint64_t y = topDown ? row : h - 1 - row;
        TColor* dst = pixels.data() + y * w;
        for (std::uint64_t x = 0; x < w; ++x, src += 3)
            dst[x] = Opaque | static_cast<TColor>(src[2]) << 16 | static_cast<TColor>(src[1]) << 8 | src[0];
    }
    // Fields change only after the whole decode, so a throw leaves the previous image intact.
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = static_cast<int>(h);
}

TColor TBitmap::Pixel(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(Y) * width_ + X];
}

TColor TBitmap::TransparentColor() const {
    // The bottom-left pixel, or 0 for an empty bitmap.
    return Empty() ? 0 : Pixel(0, height_ - 1);
}

// ---------------------------------------------------------------------------------------------------------------

void TImageList::SetWidth(int W) {
    // Sizes below 1 become 1, and any actual change clears the stored tiles, whose layout depends
    // on the size.
    W = std::max(W, 1);
    if (W == width_) return;
    width_ = W;
    images_.clear();
}

void TImageList::SetHeight(int H) {
    H = std::max(H, 1);
    if (H == height_) return;
    height_ = H;
    images_.clear();
}

// A bitmap 48 wide with 16-wide tiles yields three tiles, while one narrower than a tile yields a
// single zero-padded tile. Only RGB is compared with the mask. Returns the first new index, or -1
// for an empty bitmap.
int TImageList::AddMasked(const TBitmap& Bitmap, TColor MaskColor) {
    if (Bitmap.Empty()) return -1;
    const int first = Count();
    const int pieces = std::max(1, Bitmap.Width() / width_);
    for (int i = 0; i < pieces; ++i) {
        std::vector<TColor> image(static_cast<std::size_t>(width_) * height_, 0);
        for (int y = 0; y < height_ && y < Bitmap.Height(); ++y) {
            for (int x = 0; x < width_ && i * width_ + x < Bitmap.Width(); ++x) {
                const TColor c = Bitmap.Pixel(i * width_ + x, y);
                if ((c & RgbMask) != (MaskColor & RgbMask)) image[static_cast<std::size_t>(y) * width_ + x] = c;
            }
        }
        images_.push_back(std::move(image));
    }
    return first;
}

void TImageList::Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled) const {
    if (Index < 0 || Index >= Count())
        throw plat::EListError("List index out of bounds (" + std::to_string(Index) + ")");
    const std::vector<TColor>& image = images_[static_cast<std::size_t>(Index)];
    // Only the part that falls on the canvas, worked out wide so that no position overflows.
    const auto from = [](int At, int Size) {
        return static_cast<int>(std::clamp<std::int64_t>(-std::int64_t{At}, 0, Size));
    };
    const auto to = [](int At, int Size, int Limit) {
        return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{Limit} - At, 0, Size));
    };
    // With X = -3, tile width 16 and a canvas 10 wide, tile columns 3 to 12 are drawn at canvas x
    // 0 to 9.
    const int x0 = from(X, width_), x1 = to(X, width_, Canvas.Width());
    const int y0 = from(Y, height_), y1 = to(Y, height_, Canvas.Height());
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const TColor c = image[static_cast<std::size_t>(y) * width_ + x];
            // Zero-alpha pixels are the masked ones and stay transparent.
            if ((c & Opaque) == 0) continue;
            Canvas.SetPixel(X + x, Y + y, Enabled ? c : Grey(c));
        }
    }
}

} // namespace kt
