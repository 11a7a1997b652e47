// kt::TCustomControl: a control's design-time window without a window system: its bounds and a canvas it paints
// into. Nothing is ever shown.
#pragma once

#include "kt/Graphics.h"
#include "platform/component.h"

namespace kt {

class TCustomControl : public plat::TComponent {
public:
    explicit TCustomControl(plat::TComponent* Owner = nullptr);
    ~TCustomControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Every change of position or size comes here, so a derived window can hold its size; a negative size counts
    // as 0. The canvas follows the size.
    virtual void SetBounds(int Left, int Top, int Width, int Height);
    void SetLeft(int Value) { SetBounds(Value, top_, width_, height_); }
    void SetTop(int Value) { SetBounds(left_, Value, width_, height_); }
    void SetWidth(int Value) { SetBounds(left_, top_, Value, height_); }
    void SetHeight(int Value) { SetBounds(left_, top_, width_, Value); }

    // Draws the window onto its canvas over what is there; the base draws nothing.
    virtual void Paint() {}
    TCanvas& Canvas() { return canvas_; }
    const TCanvas& Canvas() const { return canvas_; }

    // Called by whoever creates the window right after the constructor, where a derived class's virtuals are
    // reached (a constructor would reach the base's).
    virtual void AfterConstruction() {}

private:
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    TCanvas canvas_;
};

} // namespace kt
