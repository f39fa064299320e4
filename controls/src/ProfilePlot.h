// The plot of the profile control: the value axis with its three ranging modes, the layout
// of axis, curves and result table in the control's logical rectangle, the curves with
// their cursor marks and the table's rows; and the records in which plot and axis are kept.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "GraphEngine.h"
#include "ProfileLine.h"
#include "QELSDK.h"
#include "archive/QelArchive.h"
#include "com/ptr.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"
#include "win/types.h"

// ---- the value axis -------------------------------------------------------------------------

// How the profile's axis finds its limits.
enum ProfileAxisMode : LONG {
    AXIS_FIXED = 0,    // set by the user
    AXIS_AUTO = 1,     // from the lines' statistics
    AXIS_IRSCALE = 2,  // the viewer's colour scale
};

// What the value axes of both graph controls share: the viewer's image, the unit of the
// limits, the limits and the ranging mode (whose values each graph names itself).
class CValueAxis {
public:
    CValueAxis() = default;
    virtual ~CValueAxis() = default;
    CValueAxis(const CValueAxis&) = delete;
    CValueAxis& operator=(const CValueAxis&) = delete;

    // Holds the image (null lets it go).
    void SetImage(IQelImage* image);
    IQelImage* Image() const { return image_; }

    // Limits that are not finite numbers are refused (false) and nothing changes: a
    // document or a settings field cannot give the plot an endless axis.
    bool Set(LONG mode, const QelStatedValue& minimum, const QelStatedValue& maximum);
    void Get(LONG& mode, QelStatedValue& minimum, QelStatedValue& maximum) const;

    LONG Mode() const { return mode_; }
    const QelStatedValue& Minimum() const { return min_; }
    const QelStatedValue& Maximum() const { return max_; }
    short TempUnit() const { return tempUnit_; }
    void SetTempUnit(short unit) { tempUnit_ = unit; }

protected:
    CComPtr<IQelImage> image_;
    short tempUnit_ = 1;  // Fahrenheit until the first image says otherwise
    QelStatedValue min_{10.0, kQelStatePlain, 0};
    QelStatedValue max_{40.0, kQelStatePlain, 0};
    LONG mode_ = AXIS_IRSCALE;
};

class CProfileAxis : public CValueAxis {
public:
    // Record 1002 of the control's archive.
    static constexpr DWORD kRecordTag = 1002;

    // Takes the image's unit and unit text; a fixed axis converts its limits into a new
    // unit. Nothing without an image.
    void RefreshUnit();
    // The largest value count of the active lines and, by mode, the limits. 0 without an
    // image (nothing changes) or when the walk met a missing line; 1 otherwise.
    int ComputeRange(const ProfileLineList& lines);

    // -1 until the first ComputeRange with an image.
    LONG LargestCount() const { return largestCount_; }
    const std::u16string& UnitText() const { return unitText_; }

    // Writes or reads the axis object: begin, record 1002, end.
    void Serialize(CQelArchive& archive);
    // Record 1002 as written; reading one sets mode, limits and (from version 2) the unit.
    std::vector<std::uint8_t> Record() const;
    void ReadRecord(const QelRecord& record);

private:
    LONG largestCount_ = -1;
    std::u16string unitText_ = u"\u00B0F";
};

// ---- the plot -------------------------------------------------------------------------------

inline constexpr int kProfileColumns = 7;

class CProfilePlot {
public:
    // Record 1001 of the control's archive.
    static constexpr DWORD kRecordTag = 1001;

    // The table's columns take their titles from the resource library (the module of
    // resources; null gives the built-in words).
    CProfilePlot(CProfileAxis* axis, HMODULE resources);
    ~CProfilePlot();
    CProfilePlot(const CProfilePlot&) = delete;
    CProfilePlot& operator=(const CProfilePlot&) = delete;

    // The table's columns: titles, widths, alignment and the default choice of shown ones.
    void BuildTableColumns();
    // The table's line for rows that do not fit: resource text 1438 or "More...".
    void SetMoreText();

    // Lays out and draws axis, curves and table into rect. 1, or 0 when there are no
    // lines or the walk met a missing one.
    int Draw(CQelDC& dc, const RECT& rect, ProfileLineList& lines);

    void SetPlotColor(COLORREF color);
    void SetTextColor(COLORREF color) { textColor_ = color; }
    void SetAxesColor(COLORREF color);
    COLORREF GetPlotColor() const { return plotColor_; }
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF GetAxesColor() const { return axesColor_; }

    // The analysis id of the table row under a logical point, or -1.
    LONG HitTestTable(int x, int y) const;

    bool IsColumnShown(int column) const { return table_.IsColumnShown(column); }
    void SetColumnShown(int column, bool shown) { table_.SetColumnShown(column, shown); }
    COLORREF GetTableBackColor() const { return table_.BackColor(); }
    COLORREF GetTableTextColor() const { return table_.TextColor(); }
    void SetTableBackColor(COLORREF color) { table_.SetBackColor(color); }
    void SetTableTextColor(COLORREF color) { table_.SetTextColor(color); }
    CGraphTable& Table() { return table_; }
    const CGraphTable& Table() const { return table_; }

    CQelFont& Font() { return font_; }
    // The plot's rectangle as the last draw laid it out.
    const RECT& PlotRect() const { return plotRect_; }
    CProfileAxis* Axis() const { return axis_; }

    // Writes or reads the plot object: begin, record 1001, end.
    void Serialize(CQelArchive& archive);
    std::vector<std::uint8_t> Record() const;
    void ReadRecord(const QelRecord& record);
    // The plot's and axis's fields of an older stream's 2019 block: flags, colours, axis
    // mode and limits, font and (from version 2) the column flags. Fields the block is too
    // short for stay as they are; false for a block without its version.
    bool ApplyLegacyBlock(std::span<const std::uint8_t> block);

    LONG gridLines = 1;
    LONG tableFlag = 1;  // BST_CHECKED shows the table
    LONG hideInactive = 0;

private:
    void DrawAxis(CQelDC& dc);
    void DrawLine(CQelDC& dc, CProfileLine& line);
    void DrawTableRow(int row, CProfileLine& line);

    RECT plotRect_{};
    COLORREF plotColor_ = 0xFFFFFF;
    HBRUSH plotBrush_ = nullptr;
    COLORREF textColor_ = 0;
    COLORREF axesColor_ = 0;
    HPEN axesPen_ = nullptr;
    CQelFont font_;
    CGraphTable table_;
    HMODULE resources_;
    CProfileAxis* axis_;
};
