// A module with embedded pictures of its own, for the window tests: what LoadFromResource finds inside it.
#include <cstdint>

#include "kt/Graphics.h"

// 0 loaded (Pixel the picture's pixel at X, Y), 1 not embedded, 2 not a picture.
extern "C" __attribute__((visibility("default"))) int WtPicturePixel(int Id, int X, int Y, std::uint32_t* Pixel) {
    try {
        kt::TBitmap bitmap;
        bitmap.LoadFromResource(Id);
        *Pixel = bitmap.Pixel(X, Y);
        return 0;
    } catch (const kt::EResNotFound&) {
        return 1;
    } catch (const kt::EInvalidGraphic&) {
        return 2;
    }
}
