// The mapping between image pixels and the logical coordinates of the drawing context
// (0.1 mm units, y pointing up, so the y scale is usually negative). It belongs to the
// view; the shapes only read it.
#pragma once

#include "win/types.h"

namespace dib {
struct ViewTransform;
}
class CZoomRect;

// Halves away from zero (x + 0.5 or x - 0.5, then truncated), saturated to the LONG range;
// NaN gives 0.
LONG RoundToLong(double value);

class CViewTransform {
public:
    CViewTransform() = default;
    CViewTransform(double xoffset, double xscale, double yoffset, double yscale)
        : m_xoffset(xoffset), m_xscale(xscale), m_yoffset(yoffset), m_yscale(yscale)
    {
    }
    // The bitmap component's layout carries the same four numbers under its own names;
    // converting lets its transform be handed straight to the shapes.
    CViewTransform(const dib::ViewTransform& t);  // NOLINT(google-explicit-constructor)

    double GetXOffset() const { return m_xoffset; }
    double GetXScale() const { return m_xscale; }
    double GetYOffset() const { return m_yoffset; }
    double GetYScale() const { return m_yscale; }

    // Image pixel to view: trunc(x * xscale + xoffset), trunc(y * yscale + yoffset).
    POINT ImageToView(POINT pt) const;
    // Corner by corner.
    RECT ImageToView(const RECT& rc) const;
    // View to image pixel: trunc((x' - xoffset) / xscale + 0.5), likewise for y. A zero
    // scale gives 0 on that axis rather than a division by zero.
    POINT ViewToImage(POINT pt) const;
    RECT ViewToImage(const RECT& rc) const;

    bool operator==(const CViewTransform&) const = default;

private:
    double m_xoffset = 0.0;
    double m_xscale = 1.0;
    double m_yoffset = 0.0;
    double m_yscale = 1.0;
};

// A pixel of the whole-image drawing to the image pixel shown there when the zoom view is
// on: view.left + trunc(x * view width / image width), likewise for y; the point unchanged
// while zoom is off or the zoom state has no image size.
POINT ApplyZoom(POINT pt, const CZoomRect& zoom);
