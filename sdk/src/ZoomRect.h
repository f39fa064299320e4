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
    const RECT& GetView() const { return m_rcView; }
    LONG GetImageWidth() const { return m_nImageWidth; }
    LONG GetImageHeight() const { return m_nImageHeight; }

protected:
    // The pan state and the document (for its disabled-items word) serve the zoom
    // operations that come with the drawing work.
    DWORD m_bZoomActive = 0;
    DWORD m_bPanStarted = 0;
    RECT m_rcView{0, 0, 0, 0};
    LONG m_nImageWidth = 0;
    LONG m_nImageHeight = 0;
    POINT m_ptLastPan{0, 0};
    CQelDocument* m_pDoc;
};
