#include "anageom/ViewTransform.h"

#include <cmath>

#include "ZoomRect.h"
#include "dib/DibLayout.h"
#include "util/Saturate.h"

using qelsdk::PixelCast;
using qelsdk::SaturateCast;

LONG RoundToLong(double value)
{
    if (value != value) return 0;
    return SaturateCast<LONG>(value >= 0.0 ? value + 0.5 : value - 0.5);
}

CViewTransform::CViewTransform(const dib::ViewTransform& t)
    : m_xoffset(t.ox), m_xscale(t.sx), m_yoffset(t.oy), m_yscale(t.sy)
{
}

// View and image points are held in pixel range: stored tools may lie anywhere, and the
// drawing around them (handles, crosses, labels) offsets and averages their corners.
POINT CViewTransform::ImageToView(POINT pt) const
{
    return POINT{PixelCast(pt.x * m_xscale + m_xoffset), PixelCast(pt.y * m_yscale + m_yoffset)};
}

RECT CViewTransform::ImageToView(const RECT& rc) const
{
    const POINT a = ImageToView(POINT{rc.left, rc.top});
    const POINT b = ImageToView(POINT{rc.right, rc.bottom});
    return RECT{a.x, a.y, b.x, b.y};
}

namespace {

// A zero scale would divide by zero; such a view shows nothing, so every view point is
// taken for pixel 0.
LONG ToPixel(LONG v, double offset, double scale)
{
    if (scale == 0.0) return 0;
    return PixelCast((v - offset) / scale + 0.5);
}

}  // namespace

POINT CViewTransform::ViewToImage(POINT pt) const
{
    return POINT{ToPixel(pt.x, m_xoffset, m_xscale), ToPixel(pt.y, m_yoffset, m_yscale)};
}

RECT CViewTransform::ViewToImage(const RECT& rc) const
{
    const POINT a = ViewToImage(POINT{rc.left, rc.top});
    const POINT b = ViewToImage(POINT{rc.right, rc.bottom});
    return RECT{a.x, a.y, b.x, b.y};
}

POINT ApplyZoom(POINT pt, const CZoomRect& zoom)
{
    const LONG w = zoom.GetImageWidth();
    const LONG h = zoom.GetImageHeight();
    if (!zoom.IsZoomActive() || w <= 0 || h <= 0) return pt;
    const RECT& v = zoom.GetView();
    // In doubles: the products of two LONGs may not fit in one.
    const double vw = static_cast<double>(v.right) - v.left;
    const double vh = static_cast<double>(v.bottom) - v.top;
    return POINT{PixelCast(v.left + std::trunc(pt.x * vw / w)), PixelCast(v.top + std::trunc(pt.y * vh / h))};
}
