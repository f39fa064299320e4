// What the graph controls (histogram and profile) share: the drawing space in tenths of a
// millimetre, the result table under the plot, the snapshot of a viewer's measurements,
// the series that follows one measurement and the request stream through which the SDK
// fills in a curve. Everything here runs on the control's UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qeldc/QelDC.h"
#include "anadata/AnaDataStream.h"
#include "anadata/AnaDataSubscription.h"
#include "win/gdi.h"
#include "win/types.h"

// ---- the drawing space ----------------------------------------------------------------------

// The mapping of one draw: window extent in screen pixels, viewport extent in device pixels.
struct GraphSpace {
    SIZE window{};
    SIZE viewport{};
};

// The control's extent in screen pixels (extentPixels) mapped so that one logical unit is
// 0.1 mm on a device of that resolution at the container's zoom; each viewport extent is
// at least 1. A zero zoom denominator counts as 1.
GraphSpace ComputeGraphSpace(SIZE extentPixels, int logPixelsX, int logPixelsY, int zoomNumX, int zoomDenomX,
                             int zoomNumY, int zoomDenomY);
// MM_ANISOTROPIC with that mapping and the viewport origin at the control's top-left corner.
void ApplyGraphSpace(CQelDC& dc, const GraphSpace& space, POINT origin);

// Logical units per device pixel in x and y, from the control's rectangle in device
// pixels and its extent in logical units; 0 along an empty side.
struct GraphScale {
    float x = 0.0f;
    float y = 0.0f;
};
GraphScale ComputeGraphScale(const RECT& devicePixels, SIZE logicalExtent);
// A mouse position in device pixels as a logical point, rounded half away from zero.
POINT GraphPointFromMouse(POINT devicePixels, const GraphScale& scale);

// ---- values ---------------------------------------------------------------------------------

// A value with its QelValueState (2 plain value, 1 invalid); 16 bytes as stored.
struct QelStatedValue {
    double value = 0.0;
    LONG state = 0;
    LONG reserved = 0;
    bool operator==(const QelStatedValue&) const = default;
};
inline constexpr LONG kQelStateInvalid = 1;
inline constexpr LONG kQelStatePlain = 2;

// ---- the result table -----------------------------------------------------------------------

inline constexpr LONG kGraphAlignLeft = 0;
inline constexpr LONG kGraphAlignCentre = 6;
inline constexpr std::size_t kGraphTextUnits = 260;
// A cell keeps 63 characters and its terminator: longer texts (a full measurement label,
// or one with the profile's "R " in front) are cut there.
inline constexpr std::size_t kGraphCellUnits = 64;

struct GraphColumn {
    LONG align = kGraphAlignLeft;
    LONG shown = 0;
    std::u16string title;
    LONG width = 0;
};

struct GraphCell {
    COLORREF textColor = 0;
    COLORREF backColor = 0;
    std::array<char16_t, kGraphCellUnits> text{};
    std::u16string_view Text() const;
};

// What a caller gives for a new row.
struct GraphRowRecord {
    LONG shown = 1;
    LONG itemId = 0;
    COLORREF color = 0;
    LONG checked = 0;
};

struct GraphRow {
    LONG size = 0;  // 36 + 136 x columns: the record and its cells as laid out
    GraphRowRecord record;
    RECT checkRect{};  // set when the row is drawn
    std::vector<GraphCell> cells;
};

class CGraphTable {
public:
    // columnCount slots (10 for the histogram, 7 for the profile); the line sample and the
    // check-box set (1: bitmaps 5073/5074, 0: 402/403).
    CGraphTable(int columnCount, bool lineSample, bool bitmapSet);
    ~CGraphTable();
    CGraphTable(const CGraphTable&) = delete;
    CGraphTable& operator=(const CGraphTable&) = delete;

    // Check-box bitmaps from the resource library, a hidden column for every empty slot and
    // the table's fonts (Arial unless the Japanese face is in use).
    void LoadResources(HMODULE resourceModule);

    // False for an index outside the table's slots.
    bool SetColumn(int index, std::u16string_view title, LONG width, LONG align);
    // -1: every column.
    void SetColumnShown(int index, bool shown);
    bool IsColumnShown(int index) const;
    bool GetColumn(int index, GraphColumn& out) const;

    // Replaces a row of that number; its cells start empty.
    void AddRow(int rowNumber, const GraphRowRecord& record);
    // 0 when no column or row of such a position can exist (see the table's rules); 1 otherwise,
    // also when no row has that number (nothing changes then).
    int SetCellText(int rowNumber, int column, std::u16string_view text);
    void ClearRows();
    void SetOverflowText(std::u16string_view text);
    void SetBackColor(COLORREF color);
    void SetTextColor(COLORREF color) { textColor_ = color; }

    // Places the table at the bottom of area for rowCount rows and moves area.bottom up to
    // it; an area too small for a plot above it leaves the table out.
    void Layout(CQelDC* dc, int rowCount, RECT& area);
    void Draw(CQelDC& dc);
    // The item id of the first row whose drawn check box holds the point, or -1.
    LONG HitTest(int x, int y) const;

    int ColumnCount() const { return columnCount_; }
    int RowsShown() const { return rowsShown_; }
    bool AllFit() const { return allFit_ != 0; }
    bool Visible() const { return visible_ != 0; }
    const RECT& Rect() const { return rect_; }
    int TableTop() const { return tableTop_; }
    COLORREF BackColor() const { return backColor_; }
    COLORREF TextColor() const { return textColor_; }
    const std::u16string& OverflowText() const { return overflowText_; }
    const GraphRow* Row(int rowNumber) const;
    std::size_t RowCount() const { return rows_.size(); }
    void SetUseBitmaps(bool use) { useBitmaps_ = use ? 1 : 0; }
    CQelFont& BodyFont() { return bodyFont_; }
    CQelFont& HeaderFont() { return headerFont_; }

private:
    void DrawHeader(CQelDC& dc);
    int DrawRows(CQelDC& dc);

    int columnCount_;
    CQelFont bodyFont_;
    CQelFont headerFont_;
    int rowsShown_ = 0;
    int allFit_ = 1;
    int visible_ = 0;
    RECT rect_{};
    int reserved_ = 0;
    int tableTop_ = 0;
    std::map<int, GraphColumn> columns_;
    std::map<int, std::unique_ptr<GraphRow>> rows_;
    COLORREF backColor_;
    COLORREF textColor_;
    HBRUSH backBrush_ = nullptr;
    HBRUSH headerBrush_ = nullptr;
    HBITMAP checkedBitmap_ = nullptr;
    HBITMAP uncheckedBitmap_ = nullptr;
    int useBitmaps_ = 1;
    std::u16string overflowText_;
    int lineSample_;
    int bitmapSet_;
};

// ---- the request stream ---------------------------------------------------------------------

// One request record over a stream on global memory: the store header, one record head and
// the record. The frequency table is laid out by ResetFrequency; the IR values along a line
// are written by the SDK as a count followed by one value per point.
class CAnaRequestStore : public qel::anadata::CAnaDataStream {
public:
    CAnaRequestStore() : CAnaDataStream(0) {}

    // The stream to hand to the SDK, made on first use (null when it cannot be made).
    IStream* GetStream();

    // A zeroed frequency request for `classes` classes. E_INVALIDARG for a class count the
    // stream cannot hold, E_FAIL when the stream fails.
    HRESULT ResetFrequency(std::uint32_t classes);
    // The request record as the stream holds it now; empty without a stream or a request.
    std::span<std::uint8_t> ReadRecord();
    // Stamps the record's size and marker and writes head and record to the stream.
    HRESULT WriteRecord();
    // The request record as held (what ReadRecord read last, or ResetFrequency zeroed).
    std::span<std::uint8_t> Record() { return GetBuffer(); }

    // IR-value layout: the number of values the stream holds now (0 when the header cannot
    // be read or names no record). A stated count beyond the stream's bytes is cut to the
    // values really there.
    std::uint32_t ReadCount();
    // Value i of the last ReadCount; false for i outside it or when the stream fails.
    bool GetValue(std::uint32_t i, QelStatedValue& out);

private:
    std::uint32_t valueCount_ = 0;
    std::uint32_t valueOffset_ = 0;
};

// ---- the analysis series --------------------------------------------------------------------

// A snapshot of a viewer's measurements filtered by analysis type (record type bits).
class CAnaList : public qel::anadata::CAnaDataSubscription {
public:
    explicit CAnaList(IUnknown* analysis);

    // Keeps a copy of every record whose type has a bit in the mask, by analysis id (the
    // first of a repeated id wins); true when any was kept.
    bool Select(LONG typeMask);
    // The kept records with a type bit in the mask, by ascending key (+8), equal keys by
    // ascending analysis id; true when any.
    bool SortedByKey(LONG typeMask, std::vector<qel::anadata::AnaDataRecord>& out) const;
    // The n-th kept record in ascending analysis-id order.
    bool GetAt(std::size_t n, qel::anadata::AnaDataRecord& out) const;
    std::size_t Count() const { return selected_.size(); }

private:
    std::map<LONG, qel::anadata::AnaDataRecord> selected_;
};

// One curve: follows one measurement of the viewer by its analysis id and owns the request
// stream the SDK fills in for it.
class CAnaSeries : public qel::anadata::CAnaDataSubscription {
public:
    CAnaSeries(IUnknown* analysis, LONG analysisId);
    virtual ~CAnaSeries();

    // Finds the record again (null when the measurement is gone); the record stays valid
    // until the next refresh.
    virtual void Refresh();
    virtual std::u16string GetLabel() const;
    virtual LONG GetCursorEnabled() const;
    virtual LONG GetCursorIndex() const;
    virtual POINT GetCursorPos() const;
    // Minimum, maximum and average first; zeros without a record.
    virtual std::array<QelStatedValue, 9> GetStatistics() const;

    LONG AnalysisId() const { return analysisId_; }
    const qel::anadata::AnaDataRecord* Record() const { return record_; }
    IStream* GetStream() { return request_.GetStream(); }
    CAnaRequestStore& Request() { return request_; }

protected:
    LONG analysisId_;
    const qel::anadata::AnaDataRecord* record_ = nullptr;
    CAnaRequestStore request_;
};
