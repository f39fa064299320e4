// The vertex shape: an open polyline (lines, polylines, markers) or a closed polygon, with
// an optional cursor that slides along the path of an open one to read one pixel.
#pragma once

#include <memory>
#include <vector>

#include "anageom/AnaShape.h"
#include "anageom/LineSegment.h"
#include "anashapes/PointShape.h"

inline constexpr DWORD TAG_POLYSHAPE = 1020;
inline constexpr DWORD kPolyShapeRecordSize = 40;

// The change bits a cursor change announces to the owner item.
inline constexpr DWORD kCursorMoved = 0xC00;
inline constexpr DWORD kCursorOn = 0x10000C00;
inline constexpr DWORD kCursorOff = 0x20000800;

class CPolyShape : public CAnaShape {
public:
    // The square around a vertex that grabs it, and the distance from a side that still
    // hits the path, in image pixels.
    static constexpr LONG kVertexHalf = 4;
    static constexpr LONG kSideReach = 5;

    explicit CPolyShape(LONG nType = 64);
    ~CPolyShape() override;

    // The shape's object (points), then record 1020 (type, cursor state).
    void Serialize(CQelArchive& ar) override;
    void Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles) override;
    // Every vertex (tracking while tracking); a polygon repeats its first vertex at the end.
    void GetPoints(std::vector<POINT>& list) const override;
    // Slides the cursor while it is dragged; otherwise moves every vertex.
    bool Track(POINT pt, const RECT* pRect = nullptr) override;
    bool MoveByKey(UINT nKey, const RECT* pRect = nullptr) override;
    // Moves the current vertex; the first call of a new shape starts it with two vertices.
    LONG Resize(POINT pt, LONG& nHandle, BOOL bKeepAspect) override;
    // Each side clipped to the bounds; bToTracking chooses the list. 0 (nothing changes)
    // for fewer than two points or when no side lies in the image.
    LONG SetPoints(const std::vector<POINT>& list, LONG bToTracking = 0) override;
    RECT GetRect() const override;
    // 0 a vertex (it becomes the current one), 9 the path or the cursor, 8 inside a
    // polygon, -1 nothing.
    LONG HitTest(POINT pt) const override;
    LONG EndTrack() override;
    LONG CancelTrack() override;
    LONG Clear() override;
    LONG AddVertex(POINT pt) override;
    void SetColor(COLORREF cr) override;
    void SetBounds(const RECT& rc) override;
    bool Transform(LONG nKind, BOOL bNormalize) override;
    void DrawHandles(CQelDC* pDC, const CViewTransform& vt) override;

    virtual LONG Reserved() { return 0; }
    // Puts the cursor on the pixel of that index of the joined path (making a cursor
    // first when there is none); 0 and the cursor unchanged beyond the path.
    virtual LONG SetCursorIndex(LONG nIndex);
    // Deletes the cursor; with the flag a new one starts on the first vertex.
    virtual LONG EnableCursor(BOOL bEnable);
    // Snaps the mouse to the nearest pixel of the cursor's side, hopping to the next or
    // previous side at its ends.
    virtual LONG TrackCursor(POINT pt);

    // The vertices s - 1 and s of side s (1-based); false when there is no such side.
    bool GetSide(LONG nSide, POINT& first, POINT& second, bool bFromTracking) const;
    // The cursor's position in the joined path; -1 without a cursor.
    LONG GetCursorIndex() const;
    // The cursor's pixel; (0, 0) without a cursor.
    POINT GetCursorPoint() const;
    void DrawPath(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking);

    LONG GetType() const { return m_nType; }
    bool HasCursor() const { return m_pCursor != nullptr; }
    const CPointShape* GetCursorShape() const { return m_pCursor.get(); }
    LONG GetCursorSide() const { return m_nCursorSide; }
    LONG GetCursorPos() const { return m_nCursorPos; }
    LONG GetCurrentVertex() const { return m_nCurVertex; }
    bool IsCreating() const { return m_bCreating != 0; }
    bool IsCursorDragging() const { return m_bCursorDragging != 0; }

    // Length of the path joined from the sides of a vertex list (each shared vertex once):
    // 1 + the sum of (pixels - 1); 0 for fewer than two vertices.
    static std::int64_t PathLength(const std::vector<POINT>& vertices);

protected:
    // The owner hears of a cursor change; the line tool passes it to its item.
    virtual void CursorChanged(DWORD /*bits*/) {}
    // The vertices that are being shown: tracking while tracking, else committed.
    const std::vector<POINT>& ActiveVertices() const { return m_tracking.empty() ? m_points : m_tracking; }
    // Makes or deletes the cursor without telling anybody.
    void SwitchCursor(bool bOn);
    // Holds the cursor's side and position on the given vertices (side 1..sides, position
    // 0..the side's last pixel) and puts its point (tracking or committed) on that pixel.
    void PlaceCursor(bool bOnTracking);
    // Copies the vertex state of another shape (lists, current vertex, creating flag,
    // cursor side and position).
    void CopyVertexState(const CPolyShape& other);

    LONG m_nType;
    std::vector<POINT> m_spare;
    mutable LONG m_nCurVertex = 0;
    LONG m_bCreating = 1;
    LONG m_nCursorSide = 0;
    mutable LONG m_nSavedCursorSide = 0;
    mutable LONG m_bCursorDragging = 0;
    LONG m_nCursorPos = -1;
    mutable LONG m_nSavedCursorPos = -1;
    std::unique_ptr<CPointShape> m_pCursor;

private:
    bool MoveCursorByKey(UINT nKey);
};
