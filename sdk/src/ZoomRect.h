// The zoom state shared by the bitmap and the analysis components: whether zoom is on,
// the part of the image shown (in image pixels) and the image size it was set for.
#pragma once

#include "QelObject.h"

class CQelDocument;

class CZoomRect : public CQelObject {
public:
    explicit CZoomRect(CQelDocument* doc);

    // One nested object: {24, 1000, 1, 0, 0, u32 zoom-active flag}, a rectangle record
    // with the view and a point record with the image width and height.
    void Serialize(CQelArchive& ar) override;

    bool IsZoomActive() const { return m_bZoomActive != 0; }
    bool IsPanStarted() const { return m_bPanStarted != 0; }
    const RECT& GetView() const { return m_rcView; }
    LONG GetImageWidth() const { return m_nImageWidth; }
    LONG GetImageHeight() const { return m_nImageHeight; }
    POINT GetLastPanPoint() const { return m_ptLastPan; }

    // Zoom off: both flags 0, the view empty, the image size and the last pan point 0.
    // Returns 0.
    LONG Reset();
    // Shows 1/factor of the image (the bounds: 0, 0, image width, image height) with its
    // centre moved by (panX, panY) image pixels; the view keeps the bounds' aspect and
    // stays inside them. Zoom goes off (Reset, 0) when zooming is disabled in the
    // document, the factor is not above 1, or the bounds are empty. 1 when zoom is on.
    LONG SetZoom(float factor, const RECT& bounds, float panX, float panY);
    // Zoom on with the view (image pixels) fitted to the bounds' aspect; the zoom rectangle
    // a user draws. Reset (0) when zooming is disabled or the view or bounds are empty.
    LONG ZoomTo(const RECT& bounds, RECT view);
    // Gives the view the aspect of the bounds, then shifts it (keeping its size) into
    // them. 0, and the view unchanged, for bounds without width or height.
    LONG FitAspect(const RECT& bounds, RECT& view) const;
    // One step of a drag: the first call remembers the point, later ones move the view by
    // the point's offset, kept inside the image. 0 when zoom is off or nothing moved.
    LONG Pan(POINT pt);
    // Ends a drag: the last pan point (0, 0), the pan-started flag 0. Returns 1.
    LONG EndPan();
    // Follows n quarter turns of the image (1 or -3, 2 or -2, 3 or -1): the view turns
    // with it, and the image width and height swap for an odd turn. 0, and nothing
    // changed, for any other n.
    LONG Turn(LONG n);

    // ((left + right) / 2, (top + bottom) / 2) in integer division.
    static POINT MidPoint(const RECT& rc);
    // Whether both corners (left, top) and (right, bottom) of rc lie inside `bounds`; a
    // point lies inside when left <= x < right and top <= y < bottom.
    static bool CornersInside(const RECT& bounds, const RECT& rc);

private:
    DWORD m_bZoomActive = 0;
    DWORD m_bPanStarted = 0;
    RECT m_rcView{0, 0, 0, 0};
    LONG m_nImageWidth = 0;
    LONG m_nImageHeight = 0;
    POINT m_ptLastPan{0, 0};
    CQelDocument* m_pDoc;
};
