// The graphic half of every analysis tool: the points in image pixels, their mapping to
// the drawing surface, outline and selection handles, hit testing, moving and resizing with
// a rubber-band copy of the points, arrow-key moves, image turns and mirrors, and storage of
// colours and points. Every point is kept inside the image bounds.
#pragma once

#include <vector>

#include "QelObject.h"
#include "anageom/ViewTransform.h"

class CQelDC;

// Handle numbers used by hit testing, cursors and resizing.
enum AnaHandle : LONG {
    HANDLE_NONE = -1,
    HANDLE_TOPLEFT = 0,
    HANDLE_TOPRIGHT = 1,
    HANDLE_BOTTOMRIGHT = 2,
    HANDLE_BOTTOMLEFT = 3,
    HANDLE_TOP = 4,
    HANDLE_RIGHT = 5,
    HANDLE_BOTTOM = 6,
    HANDLE_LEFT = 7,
    HANDLE_BODY = 8,
};

// Record tags of the shape's object.
inline constexpr DWORD TAG_ANASHAPE = 1014;
inline constexpr DWORD TAG_ANAPOINTS = 104;

class CAnaShape : public CQelObject {
public:
    CAnaShape();
    ~CAnaShape() override;

    // Record 1014 (size, colours, visible flag) and record 104 (the committed points).
    void Serialize(CQelArchive& ar) override;

    virtual void Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles);
    // The first two tracking points when tracking, else the first two committed points.
    virtual void GetPoints(std::vector<POINT>& list) const;
    virtual bool Track(POINT pt, const RECT* pRect = nullptr);
    virtual bool MoveByKey(UINT nKey, const RECT* pRect = nullptr);
    // nHandle is updated to the handle that lies under the mouse after the rectangle was
    // ordered. 1 when a new rectangle was computed.
    virtual LONG Resize(POINT pt, LONG& nHandle, BOOL bKeepAspect);
    virtual LONG AddPoint(POINT pt, BOOL bToTracking);
    virtual LONG SetPoints(const std::vector<POINT>& list, LONG nUnused = 0);
    virtual RECT GetRect() const;
    virtual LONG HitRect(const RECT& rc) const;
    virtual LONG HitTest(POINT pt) const;
    virtual LONG GetCursor(LONG nHit) const;
    virtual LONG EndTrack();
    virtual LONG CancelTrack();
    virtual LONG Clear();
    virtual LONG AddVertex(POINT pt);
    virtual void SetColor(COLORREF cr);
    virtual void SetBounds(const RECT& rc);
    virtual void SetSize(LONG n);
    virtual bool Transform(LONG nKind, BOOL bNormalize);
    virtual void DrawOutline(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking);
    virtual void DrawHandles(CQelDC* pDC, const CViewTransform& vt);
    // Not clamped: the corners are taken as given.
    virtual LONG SetRect(const RECT& rc);
    virtual bool CanMoveX(POINT pt) const;
    virtual bool CanMoveY(POINT pt) const;
    virtual void ClampDelta(POINT& delta, POINT pt, POINT first, POINT second) const;
    virtual void KeyDelta(POINT& delta, UINT nKey, POINT first, POINT second) const;
    virtual double AspectRatio(POINT first, POINT second) const;

    // Cohen-Sutherland against the bounds' inner box; 1 and both points replaced when the
    // clipped segment lies inside, else 0 and the points untouched.
    LONG ClipSegment(POINT& p1, POINT& p2) const;
    // Orders the tracking rectangle; gives back the handle now under the mouse.
    LONG NormalizeTracking(LONG nHandle);
    const RECT& GetBounds() const { return m_rcBounds; }
    COLORREF GetColor() const { return m_crOutline; }

    // The point list record (104): u32 n, then n pairs of i32. Reading throws
    // CQelArchiveError(36) for a record shorter than its count says.
    static void WritePointsRecord(CQelArchive& ar, const std::vector<POINT>& points);
    static std::vector<POINT> ReadPointsRecord(const QelRecord& rec);

    // The point moved into [left, right - 1] x [top, bottom - 1] (the bounds' left/top when
    // the bounds are empty).
    POINT ClampToBounds(POINT pt) const;

    // State the tools and subclasses read and set.
    const std::vector<POINT>& GetCommitted() const { return m_points; }
    const std::vector<POINT>& GetTracking() const { return m_tracking; }
    bool IsTracking() const { return !m_tracking.empty(); }
    const RECT& GetHandleRect(int n) const { return m_rcHandles[n]; }
    bool IsSelected() const { return m_bSelected != 0; }
    void SetSelected(bool b) { m_bSelected = b ? 1 : 0; }
    bool IsVisible() const { return m_bVisible != 0; }
    void SetVisible(bool b) { m_bVisible = b ? 1 : 0; }
    LONG GetSize() const { return m_nSize; }
    COLORREF GetTrackColor() const { return m_crTrack; }
    POINT GetLastMouse() const { return m_ptLast; }
    POINT GetAnchor() const { return m_ptAnchor; }
    // The extremum markers (owned by the tool, drawn with the shape); null when absent.
    void SetSubShapes(CAnaShape* pFirst, CAnaShape* pSecond)
    {
        m_pSub[0] = pFirst;
        m_pSub[1] = pSecond;
    }

protected:
    // Recomputes the eight handle rectangles from the committed points.
    void UpdateHandles();
    void ClearDrag();
    // The move of the first two of pts that compute gives on the caller's rectangle or on
    // those points, kept inside the image; pts are moved by it.
    template <class Compute>
    POINT MoveDelta(const RECT* pRect, std::vector<POINT>& pts, Compute&& compute) const;

    RECT m_rcBounds{0, 0, 0, 0};
    LONG m_nSize = 4;
    LONG m_nHitMargin = 10;
    LONG m_nHandleWidth = 9;
    LONG m_nHandleHeight = 9;
    LONG m_nPenWidth = 2;
    LONG m_nTrackPenWidth = 1;
    POINT m_ptLast{0, 0};
    POINT m_ptAnchor{0, 0};
    COLORREF m_crOutline = 0xFFFF00;
    COLORREF m_crTrack = 0xFFFF00;
    LONG m_bSelected = 0;
    LONG m_bVisible = 1;
    LONG m_nReserved1 = 0;
    LONG m_bSolidFill = 0;
    std::vector<POINT> m_points;
    std::vector<POINT> m_tracking;
    RECT m_rcHandles[8]{};
    CAnaShape* m_pSub[2]{nullptr, nullptr};
};
