/*
 * Defines a base visual control as a platform component whose position and size are stored, with
 * the size clamped at zero and a canvas kept at that size.
 */
#include "kt/Controls.h"

#include <algorithm>

namespace kt {

TCustomControl::TCustomControl(plat::TComponent* Owner) : plat::TComponent(Owner) {}

TCustomControl::~TCustomControl() {
    Destroying();
}

void TCustomControl::SetBounds(int Left, int Top, int Width, int Height) {
    left_ = Left;
    top_ = Top;
    width_ = std::max(Width, 0);
    height_ = std::max(Height, 0);
    canvas_.Resize(width_, height_);
}

} // namespace kt
