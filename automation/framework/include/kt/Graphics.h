// The pictures of the headless design-time window: a canvas of pixels, bitmaps read from uncompressed 24-bit BMP
// files, and an image list that draws them with a transparent colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base.h"

namespace kt {

// A picture that is not an uncompressed 24-bit BMP: "Bitmap image is not valid".
class EInvalidGraphic : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// A file the module does not embed: "Resource <id> not found".
class EResNotFound : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// Colours are 0xAARRGGBB; a bitmap's pixels are opaque (alpha 0xFF).
using TColor = std::uint32_t;

// Width x Height pixels, the top row y = 0. A new canvas and the part a resize adds have the background colour,
// opaque white until Fill sets another. Drawing clips at the edges: a pixel outside is not written and reads 0.
class TCanvas {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    TColor Pixel(int X, int Y) const;
    void SetPixel(int X, int Y, TColor C);
    // Sets the background colour and paints the whole canvas with it.
    void Fill(TColor C);
    TColor Background() const { return background_; }
    // Keeps the pixels the old and new sizes share; a negative size counts as 0.
    void Resize(int W, int H);

private:
    int width_ = 0;
    int height_ = 0;
    TColor background_ = 0xFFFFFFFF;
    std::vector<TColor> pixels_;
};

class TBitmap {
public:
    // The module's embedded file Id (kt_add_resources): EResNotFound when there is none, EInvalidGraphic when it is
    // no picture this class reads.
    void LoadFromResource(int Id);
    // An uncompressed 24-bit BMP file, rows bottom-up or top-down; anything else raises EInvalidGraphic "Bitmap
    // image is not valid" and leaves the bitmap as it was.
    void LoadFromMemory(const void* Data, std::size_t Size);

    bool Empty() const { return width_ == 0 || height_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The top row is y = 0; outside the picture 0.
    TColor Pixel(int X, int Y) const;
    // The bottom-left pixel, which the toolbox pictures paint in their background colour; 0 for an empty bitmap.
    TColor TransparentColor() const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<TColor> pixels_;
};

// Images of one size (16 x 16 until set). A changed size empties the list.
class TImageList {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int W);
    void SetHeight(int H);
    int Count() const { return static_cast<int>(images_.size()); }
    void Clear() { images_.clear(); }

    // Cuts the bitmap into images of the list's width, left to right (one at least; a narrower or shorter bitmap is
    // padded with transparent pixels); pixels of MaskColor's RGB are transparent. Returns the index of the first
    // image added, -1 for an empty bitmap (nothing added).
    int AddMasked(const TBitmap& Bitmap, TColor MaskColor);
    // Paints the opaque pixels of image Index with its top-left corner at (X, Y); disabled, each in the grey of its
    // brightness. An index outside the list raises plat::EListError "List index out of bounds (%d)".
    void Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled = true) const;

private:
    int width_ = 16;
    int height_ = 16;
    // Width x Height pixels per image, alpha 0 where transparent.
    std::vector<std::vector<TColor>> images_;
};

} // namespace kt
