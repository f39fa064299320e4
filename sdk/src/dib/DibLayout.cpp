/*
 * Places the image, the colour scale and the slider inside a client rectangle whose y axis grows
 * upward, so top edges are larger than bottom edges. Layout takes the slider's strip from the
 * image first, then the scale's strip from its right side. It then fits the aspect with FitAspect
 * and may shift the image for alignment. The slider rectangle, the covered area and the pixel
 * transform are all taken from that final image rectangle. LayoutOffscreen runs only the aspect
 * and transform steps, and the remaining functions are standalone size helpers.
 */
#include "dib/DibLayout.h"

#include <algorithm>
#include <cstdlib>

namespace dib {

namespace {

// Taken as an absolute value because, with y growing upward, bottom lies below top and the plain
// difference is negative.
LONG Height(const RECT& rc) { return std::labs(rc.bottom - rc.top); }

bool WithinReach(const RECT& rc)
{
    // Every edge must lie within ±kMaxCoordinate; a single edge out of range refuses the whole
    // rectangle.
    for (const LONG v : {rc.left, rc.top, rc.right, rc.bottom})
        if (v < -kMaxCoordinate || v > kMaxCoordinate) return false;
    return true;
}

bool ImageSizeWithinReach(LONG w, LONG h) { return w > 0 && h > 0 && w <= kMaxCoordinate && h <= kMaxCoordinate; }

RECT Union(const RECT& a, const RECT& b)
{
    // y grows upward: the top is the larger coordinate.
    return RECT{std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

}  // namespace

void FitAspect(RECT& image, LONG imageWidth, LONG imageHeight)
{
    // Non-positive image sizes leave the rectangle unchanged, which also keeps the ratio below
    // from dividing by zero.
    if (imageWidth <= 0 || imageHeight <= 0) return;
    const LONG w = image.right - image.left;
    const LONG h = Height(image);
    // A rectangle without height has no aspect to keep.
    if (h == 0) return;
    const float r = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
    // Wider than the image: the height stays and the width is truncated; a 320 × 240 image in a
    // 1000 × 600 rectangle has 1.67 > 1.33, so right becomes left + 800.
    if (static_cast<float>(w) / static_cast<float>(h) > r) {
        image.right = image.left + static_cast<LONG>(r * static_cast<float>(h));
        return;
    }
    // Otherwise the width stays and the height is rounded, pulling the bottom edge up toward the
    // top; an 800 × 900 rectangle gives 800 / 1.33 + 0.5 ≈ 600.5, so bottom becomes top − 600.
    image.bottom = image.top - static_cast<LONG>(static_cast<float>(w) / r + 0.5f);
}

ViewTransform MakeTransform(const RECT& image, LONG imageWidth, LONG imageHeight)
{
    ViewTransform t;
    t.image = image;
    if (imageWidth <= 0 || imageHeight <= 0) return t;
    // Scales are view units per pixel and each offset adds half a pixel, so pixel centres are
    // mapped; 3200 units over 320 pixels gives sx 10 and ox left + 5. sy is negative when bottom
    // lies below top.
    t.sx = static_cast<double>(image.right - image.left) / imageWidth;
    t.ox = image.left + t.sx / 2;
    t.sy = static_cast<double>(image.bottom - image.top) / imageHeight;
    t.oy = image.top + t.sy / 2;
    return t;
}

LayoutResult Layout(const LayoutInput& in)
{
    LayoutResult out;
    const RECT& c = in.client;
    // A zero bottom means the client has no height; coordinates and image size are checked before
    // any arithmetic on them.
    if (c.bottom == 0 || !ImageSizeWithinReach(in.imageWidth, in.imageHeight) || !WithinReach(c)) return out;
    RECT image = c;
    LONG a = kScaleWidth;

    // The slider takes its strip from the image's side.
    if (in.sliderVisible) {
        // Left and top sliders take 43 units from the image and a bottom slider 20; a right slider
        // instead widens the scale strip to 208 so that it sits at the strip's far end.
        switch (in.sliderPlacement) {
        case kSliderLeft: image.left += kSliderBreadth; break;
        case kSliderTop: image.top -= kSliderBreadth; break;
        case kSliderBottom: image.bottom += kSliderBottomBreadth; break;
        case kSliderRight: a = kScaleWidthRightSlider; break;
        default: a = kScaleWidth; break;
        }
    }
    // The colour scale needs room in both directions.
    const LONG cw = c.right - c.left;
    const LONG ch = Height(c);
    // The scale strip is taken only when its width is smaller than both the client's width and
    // height; otherwise the image keeps the full width and scaleLaidOut stays false.
    if (in.showScale && a < cw && a < ch) {
        image.right -= a;
        out.scaleLaidOut = true;
    }
    if (in.keepAspect) FitAspect(image, in.imageWidth, in.imageHeight);
    // Alignment 1 moves the image right by half the space left beyond the scale strip, if any, and
    // down when e is negative; client bottom −1000 and image bottom −600 give e = (−400 + 20) / 2
    // = −190, lowering both edges by 190.
    if (in.alignment == 1 && out.scaleLaidOut) {
        const LONG d = (c.right - image.right - a) / 2;
        if (d > 0) {
            image.left += d;
            image.right += d;
        }
        const LONG e = (c.bottom - image.bottom + 20) / 2;
        if (e < 0) {
            image.top += e;
            image.bottom += e;
        }
    }
    // The scale strip runs from the image's top to its bottom, or ends kCommentIconDrop units
    // higher when the image has a comment.
    out.scale = RECT{image.right, image.top, image.right + a,
                     in.hasComment ? image.bottom + kCommentIconDrop : image.bottom};
    if (in.sliderVisible) {
        switch (in.sliderPlacement) {
        case kSliderLeft: out.slider = RECT{c.left, image.top, c.left + kSliderBreadth, image.bottom}; break;
        case kSliderRight:
            // The right slider starts kScaleWidth past the image, filling the last kSliderBreadth
            // units of the 208-unit strip (165 + 43).
            out.slider = RECT{image.right + kScaleWidth, image.top, image.right + kScaleWidth + kSliderBreadth,
                              image.bottom};
            break;
        // Top and bottom sliders span the image's width and keep top above bottom: 43 units above
        // the image or 20 units below it.
        case kSliderTop: out.slider = RECT{image.left, image.top + kSliderBreadth, image.right, image.top}; break;
        case kSliderBottom:
            out.slider = RECT{image.left, image.bottom, image.right, image.bottom - kSliderBottomBreadth};
            break;
        default: break;
        }
    }
    out.image = image;
    out.scaleWidth = a;
    // Made from the final image rectangle, after the aspect fit and the alignment shift.
    out.transform = MakeTransform(image, in.imageWidth, in.imageHeight);
    out.covered = image;
    // The scale and the slider join the covered area only when a slider is visible.
    if (in.sliderVisible) {
        if (out.scaleLaidOut) out.covered = Union(out.covered, out.scale);
        out.covered = Union(out.covered, out.slider);
    }
    out.ok = true;
    return out;
}

LayoutResult LayoutOffscreen(const RECT& rc, LONG imageWidth, LONG imageHeight, bool keepAspect)
{
    LayoutResult out;
    // Unlike Layout, a zero bottom edge is not refused here.
    if (!WithinReach(rc) || !ImageSizeWithinReach(imageWidth, imageHeight)) return out;
    RECT image = rc;
    if (keepAspect) FitAspect(image, imageWidth, imageHeight);
    out.image = image;
    out.covered = image;
    out.transform = MakeTransform(image, imageWidth, imageHeight);
    out.ok = true;
    return out;
}

BitmapLayoutResult BitmapLayout(const RECT& o, bool showScale)
{
    BitmapLayoutResult r;
    // With the scale shown the bitmap widens by kScaleWidth, and the scale is always its last
    // kScaleWidth units; o = {0, 0, 1000, −800} with the scale gives bitmap {0, 0, 1165, −815},
    // scale {1000, −15, 1165, −800}, image {15, −15, 1000, −800}.
    r.bitmap = RECT{o.left, o.top, showScale ? o.right + kScaleWidth : o.right, o.bottom - 15};
    r.scale = RECT{r.bitmap.right - kScaleWidth, o.top - 15, r.bitmap.right, o.bottom};
    r.image = RECT{o.left + 15, o.top - 15, o.right, o.bottom};
    return r;
}

SIZE OutputSize(LONG lDimensions, LONG w, LONG h)
{
    // Integer division and the cast truncate toward zero: 101 × 75 gives 50 × 37 for 1 and 252 ×
    // 187 for 3.
    switch (lDimensions) {
    case 1: return SIZE{w / 2, h / 2};
    case 2: return SIZE{w * 2, h * 2};
    case 3: return SIZE{static_cast<LONG>(w * 2.5), static_cast<LONG>(h * 2.5)};
    default: return SIZE{w, h};
    }
}

// Non-positive values come back unchanged; 5 becomes 8 and 8 stays 8.
LONG RoundUpTo4(LONG v) { return v <= 0 ? v : ((v + 3) / 4) * 4; }

}  // namespace dib
