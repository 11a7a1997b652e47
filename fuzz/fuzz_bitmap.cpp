// Fuzz target for the design-time window's picture reader: any bytes either load, as a picture the data can hold,
// or are refused with EInvalidGraphic; nothing reads outside the data. A loaded picture draws through an image list
// onto a small canvas at a position taken from the data, partly outside it as often as not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kt/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    kt::TBitmap bitmap;
    try {
        bitmap.LoadFromMemory(Data, Size);
    } catch (const kt::EInvalidGraphic&) {
        return 0;
    }
    if (bitmap.Empty() || static_cast<std::size_t>(bitmap.Width()) * bitmap.Height() * 3 > Size) std::abort();
    kt::TImageList list;
    list.SetWidth(Size > 30 ? Data[30] % 40 + 1 : 24);
    list.SetHeight(Size > 31 ? Data[31] % 40 + 1 : 24);
    if (list.AddMasked(bitmap, bitmap.TransparentColor()) != 0) std::abort();
    kt::TCanvas canvas;
    canvas.Resize(32, 32);
    const int x = Size > 32 ? static_cast<std::int8_t>(Data[32]) : 0;
    const int y = Size > 33 ? static_cast<std::int8_t>(Data[33]) : 0;
    for (int i = 0; i < list.Count(); ++i) list.Draw(canvas, x, y, i, i % 2 == 0);
    return 0;
}
