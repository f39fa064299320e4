// The text box of an analysis label: its two committed points are the corners of the box
// in image pixels. It shows a display text in one or more lines, anchored at one of four
// positions around the owner's corner points or placed freely.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "anageom/AnaShape.h"
#include "qeldc/QelDC.h"

namespace qelana {

// The lines of a display text. Lines end at CR LF, a lone CR or a lone LF; a text with
// 22 or more CR characters has no lines (the label then shows only its background).
std::vector<std::u16string> SplitLabelLines(std::u16string_view text);

inline constexpr DWORD kLabelShapeTag = 1016;
inline constexpr DWORD kLabelShapeVersion = 2;
inline constexpr DWORD kLabelShapeSize = 44;

// Where the box sits relative to its anchor point.
enum LabelAnchorType : LONG {
    ANCHOR_ABOVE_LEFT = 0,
    ANCHOR_ABOVE_RIGHT = 1,
    ANCHOR_BELOW_LEFT = 2,
    ANCHOR_BELOW_RIGHT = 3,
};

}  // namespace qelana

class CLabelShape : public CAnaShape {
public:
    // Display texts longer than this keep the old box.
    static constexpr std::size_t kMaxLayoutChars = 64;

    CLabelShape();
    ~CLabelShape() override;

    // The box level (records 1014 and 104), then record 1016 and the anchor points.
    void Serialize(CQelArchive& ar) override;
    void Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles) override;
    bool Track(POINT pt, const RECT* pRect = nullptr) override;
    // Any hit on the box is the body: a label has no resize handles.
    LONG HitTest(POINT pt) const override;
    LONG GetCursor(LONG nHit) const override;
    virtual void SetAnchors(const std::vector<POINT>& anchors);
    // The display text inside the box (committed, or tracking with bFromTracking).
    virtual void DrawText(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking);

    // An empty text changes nothing; otherwise the lines are split and the default layout runs.
    void SetText(const std::u16string& text);
    const std::u16string& GetText() const { return m_displayText; }
    const std::vector<std::u16string>& GetLines() const { return m_lines; }
    void Measure(CQelDC* pDC, const CViewTransform& vt);
    // The box at the origin with the extent of the display text on a screen context.
    void DefaultLayout();
    bool PlaceAtAnchor(LONG type, LONG index, bool toTracking);
    bool HitAnchor(POINT pt, LONG& type, LONG& index) const;
    void SetFontSize(LONG kind, bool negativeHeight);

    const std::vector<POINT>& GetAnchors() const { return m_anchors; }
    bool IsAnchored() const { return m_bAnchored != 0; }
    LONG GetAnchorType() const { return m_nAnchorType; }
    LONG GetAnchorIndex() const { return m_nAnchorIndex; }
    bool NeedsMeasure() const { return m_bNeedsMeasure != 0; }
    LONG GetFontSize() const { return m_nFontSize; }
    const CQelFont& GetFont() const { return m_font; }
    COLORREF GetBackColor() const { return m_backColor; }
    void SetBackColor(COLORREF c) { m_backColor = c; }
    bool SolidBackground() const { return m_bSolidBack != 0; }
    void SetSolidBackground(bool b) { m_bSolidBack = b ? 1 : 0; }
    bool SolidFill() const { return m_bSolidFill != 0; }
    void SetSolidFill(bool b) { m_bSolidFill = b ? 1 : 0; }

    // Where the lines of DrawText go inside a view rectangle: x of every line, the y of the
    // first line, and the step subtracted for each next line (the view's y axis points up).
    struct TextPlacement {
        std::vector<int> x;
        int y = 0;
        int step = 0;
    };
    TextPlacement PlaceLines(CQelDC& dc, const RECT& viewRect);

protected:
    // Shows the display text as it was stored, without lines until the owner reports data.
    void SetLoadedText(const std::u16string& text);
    // Places the box again at its anchor (current type and index, then types 0 to 3 at
    // index 0), else lays it out afresh and frees it.
    void ReAnchor();

private:
    void PaintText(CQelDC& dc, const RECT& viewRect);

    std::vector<POINT> m_anchors;
    std::u16string m_displayText;
    CQelFont m_font;
    std::vector<std::u16string> m_lines;
    LONG m_nFontSize = 1;
    LONG m_bSolidBack = 1;
    COLORREF m_backColor = 0xE1FFFF;
    LONG m_bNeedsMeasure = 1;
    LONG m_bAnchored = 1;
    LONG m_nAnchorIndex = 0;
    LONG m_nAnchorType = 0;
    LONG m_nMarginX = 5;
    LONG m_nMarginY = 5;
    CViewTransform m_cachedView{0.0, 0.0, 0.0, 0.0};
};
