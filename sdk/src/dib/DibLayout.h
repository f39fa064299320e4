// Where the bitmap component puts the image, the colour scale and the scale slider inside
// a client rectangle. Logical units of the drawing context (0.1 mm), origin at the client
// rectangle's top-left corner, y pointing up (bottom edges are negative).
#pragma once

#include "win/types.h"

namespace dib {

// Slider placements (the scale slider's own codes).
inline constexpr LONG kSliderLeft = 1;
inline constexpr LONG kSliderRight = 2;
inline constexpr LONG kSliderTop = 4;
inline constexpr LONG kSliderBottom = 8;

inline constexpr LONG kScaleWidth = 165;
inline constexpr LONG kScaleWidthRightSlider = 208;
inline constexpr LONG kSliderBreadth = 43;
inline constexpr LONG kSliderBottomBreadth = 20;
inline constexpr LONG kCommentIconDrop = 23;

// The largest coordinate a layout takes (ten kilometres in 0.1 mm): beyond it a client
// rectangle is refused, so no later step of the layout or the drawing can overflow.
inline constexpr LONG kMaxCoordinate = 100'000'000;

struct LayoutInput {
    RECT client{0, 0, 0, 0};
    LONG imageWidth = 320;
    LONG imageHeight = 240;
    bool sliderVisible = false;  // the slider exists and is visible
    LONG sliderPlacement = kSliderBottom;
    bool showScale = true;
    bool keepAspect = true;
    LONG alignment = 0;
    bool hasComment = false;  // the image has a text or a voice comment
};

// The image-to-view transform: a pixel's centre (px, py) maps to (px × sx + ox, py × sy + oy).
struct ViewTransform {
    double sx = 1.0;
    double ox = 0.0;
    double sy = 1.0;
    double oy = 0.0;
    RECT image{0, 0, 0, 0};
};

struct LayoutResult {
    bool ok = false;
    RECT image{0, 0, 0, 0};
    RECT scale{0, 0, 0, 0};
    RECT slider{0, 0, 0, 0};
    RECT covered{0, 0, 0, 0};
    bool scaleLaidOut = false;
    LONG scaleWidth = kScaleWidth;
    ViewTransform transform;
};

// The full layout. Fails (ok false) when the client's bottom, the image width or height is 0,
// or a coordinate lies beyond kMaxCoordinate.
LayoutResult Layout(const LayoutInput& in);
// Only the aspect step and the transform, on the whole rectangle (no scale, no slider);
// fails as Layout does for a rectangle beyond kMaxCoordinate.
LayoutResult LayoutOffscreen(const RECT& rc, LONG imageWidth, LONG imageHeight, bool keepAspect);
// Keeps the image's aspect inside I (truncated as the drawing does).
void FitAspect(RECT& image, LONG imageWidth, LONG imageHeight);
ViewTransform MakeTransform(const RECT& image, LONG imageWidth, LONG imageHeight);

// The three rectangles of a bitmap with colour scale made from O (logical units).
struct BitmapLayoutResult {
    RECT bitmap{0, 0, 0, 0};
    RECT scale{0, 0, 0, 0};
    RECT image{0, 0, 0, 0};
};
BitmapLayoutResult BitmapLayout(const RECT& o, bool showScale);

// The output size GetBitmap produces for lDimensions: 1 half, 2 double, 3 two and a half
// times (truncated), anything else the image's own size.
SIZE OutputSize(LONG lDimensions, LONG w, LONG h);
// The next multiple of 4 at or above v (v itself when it is one; 0 stays 0).
LONG RoundUpTo4(LONG v);

// Strict on every edge.
inline bool InsideStrict(const RECT& rc, POINT pt)
{
    const LONG top = rc.top > rc.bottom ? rc.top : rc.bottom;
    const LONG bottom = rc.top > rc.bottom ? rc.bottom : rc.top;
    return pt.x > rc.left && pt.x < rc.right && pt.y < top && pt.y > bottom;
}

}  // namespace dib
