// One curve of the profile control: the values the SDK reports along one line or polyline
// measurement of the viewer, the pen it is drawn with and where its points and its cursor
// mark were last drawn; and the appearance a line keeps by its line key while it is gone.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "GraphEngine.h"
#include "com/ptr.h"
#include "win/gdi.h"
#include "win/types.h"
#include "word/wrappers.h"

struct IQelAnalysis3;

// The appearance of one line as the control keeps it by line key.
struct ProfileLineSettings {
    LONG reversed = 0;
    LONG active = 1;
    COLORREF color = 0;
    LONG style = 0;
    LONG lineKey = 0;
    bool operator==(const ProfileLineSettings&) const = default;
};

// Saved appearances by line key, walked in ascending key order.
using ProfileLineSettingsMap = std::map<LONG, ProfileLineSettings>;

// The settings held for a key; a key without any reads as {0, 1, 0, 0, 0}.
ProfileLineSettings FindLineSettings(const ProfileLineSettingsMap& map, LONG lineKey);

// The pen of one line with its direction and visibility.
class CLinePen {
public:
    CLinePen();
    ~CLinePen();
    CLinePen(const CLinePen&) = delete;
    CLinePen& operator=(const CLinePen&) = delete;

    // Recreates the pen; -1 for width or style keeps the one held.
    void Set(COLORREF color, LONG width, LONG style);
    void SetColor(COLORREF color) { Set(color, -1, -1); }

    HPEN Pen() const { return pen_; }
    COLORREF Color() const { return color_; }
    LONG Width() const { return width_; }
    LONG Style() const { return style_; }

    LONG reversed = 0;
    LONG active = 1;

private:
    HPEN pen_ = nullptr;
    COLORREF color_ = 0;
    LONG width_ = 2;
    LONG style_ = PS_SOLID;
};

// The values along one measurement line, read through the SDK's IR-value request.
class CIRValueSeries : public CAnaSeries {
public:
    CIRValueSeries(IUnknown* analysis, LONG analysisId);

    // Finds the record again and has the SDK write the line's values into the request
    // stream. A failed call into the SDK throws _com_error; a line the SDK does not know
    // keeps the values it had.
    virtual void Update();

    // The number of values of the last Update.
    std::uint32_t GetValueCount() const { return valueCount_; }
    // Value i of the last Update; false outside 0 .. count - 1.
    bool GetValue(std::uint32_t i, QelStatedValue& out);

protected:
    CComPtr<IQelAnalysis3> analysis_;
    std::uint32_t valueCount_ = 0;
};

class CProfileLine : public CIRValueSeries {
public:
    // Reads its record and values at once (see RefreshKey).
    CProfileLine(IUnknown* analysis, LONG analysisId);
    ~CProfileLine() override;

    // Forgets where the points were drawn, updates the values and, when the measurement
    // is still there, takes its line key again.
    virtual void RefreshKey();
    void Refresh() override { RefreshKey(); }

    LONG LineKey() const { return lineKey_; }
    CLinePen& Pen() { return pen_; }
    const CLinePen& Pen() const { return pen_; }

    // The appearance as the control saves it under the line key.
    ProfileLineSettings Settings() const;
    // Takes colour and style (width kept) and the reversed and active flags.
    void Apply(const ProfileLineSettings& settings);

    // Where the plot drew the cursor mark, in logical units (-1 when it drew none).
    LONG CursorX() const { return cursorX_; }
    void SetCursorX(LONG x) { cursorX_ = x; }
    bool Dragging() const { return dragging_; }
    void SetDragging(bool dragging) { dragging_ = dragging; }

    // The x at which each value was last drawn, by value index: the plot stores the
    // points in order from index 0, so the positions are one vector.
    void ClearDrawnX() { drawnX_.clear(); }
    void AddDrawnX(LONG x) { drawnX_.push_back(x); }
    const std::vector<LONG>& DrawnX() const { return drawnX_; }
    // The index of the value drawn at x, or the nearer of the two around it (ties to the
    // lower index); 0 before the first point, the last index beyond the last one, -1
    // when nothing was drawn. A reversed line runs the other way.
    LONG NearestIndex(LONG x) const;

private:
    LONG lineKey_ = 0;
    CLinePen pen_;
    LONG cursorX_ = -1;
    bool dragging_ = false;
    std::vector<LONG> drawnX_;
};

// The control's lines in list order; a null entry stands for a line whose record went
// missing and ends the walks over the list.
using ProfileLineList = std::vector<std::unique_ptr<CProfileLine>>;
