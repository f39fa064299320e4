// The histogram's plot: layout, axes, bars, thresholds, table rows, record 1001 and the
// plot's part of the older settings block.
#include "HistogramPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "bytes/ByteCursor.h"
#include "resmodule/ValueFormatter.h"
#include "win/dialog.h"
#include "win/module.h"

using qel::anadata::FreqTableBlock;

namespace {

// Drawing coordinates from computed doubles: rounded half away from zero, a value that is
// not a number as 0 and anything beyond the logical space held at its edge, so that no
// document value can make a conversion overflow.
constexpr double kCoordLimit = 1.0e9;

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3. An infinity or 3e12 is held at
// 1000000000, which still fits a 32-bit LONG.
LONG ToCoord(double v)
{
    if (std::isnan(v)) return 0;
    return static_cast<LONG>(std::clamp(std::round(v), -kCoordLimit, kCoordLimit));
}

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. The axis code adds 0.5 before calling,
// which rounds non-negative offsets half up.
LONG TruncCoord(double v)
{
    if (std::isnan(v)) return 0;
    return static_cast<LONG>(std::clamp(std::trunc(v), -kCoordLimit, kCoordLimit));
}

// No axis draws more ticks than this, whatever limits a document gives.
constexpr int kMaxTicks = 1000;

// Returns an empty string when there is no module or no string for the id. A longer string is cut
// to fit the buffer, which LoadStringW terminates.
std::u16string LoadText(HMODULE module, UINT id)
{
    WCHAR text[kGraphTextUnits] = {};
    if (!module || LoadStringW(module, id, text, static_cast<int>(kGraphTextUnits)) <= 0) return {};
    return text;
}

constexpr DWORD kPlotTag = 1001;
constexpr DWORD kPlotSize = 96;
constexpr DWORD kPlotVersion = 1;

// The column flags of record 1001 and of the older settings block, in their stored order.
constexpr int kStoredColumnOrder[kHistColumnCount] = {0, 1, 3, 2, 6, 5, 4, 7, 8, 9};

}  // namespace

// ---- the plot -------------------------------------------------------------------------------

namespace {

// One table column: its HistColumn index, the string resource id of its title, its minimum width
// in logical units, its alignment, and whether InitTable shows it.
struct ColumnDef {
    int column;
    UINT textId;
    LONG minWidth;
    LONG align;
    bool shown;
};

// Only the label, largest, min, max and average columns start shown. The range and threshold
// columns wait for SetStep, SetBandLow, SetBandHigh or a stored record to show them.
constexpr ColumnDef kColumns[kHistColumnCount] = {
    {HCOL_LABEL, 504, 240, kGraphAlignLeft, true},
    {HCOL_LARGEST, 2101, 150, kGraphAlignCentre, true},
    {HCOL_BELOW_RANGE, 2102, 210, kGraphAlignCentre, false},
    {HCOL_ABOVE_RANGE, 2103, 210, kGraphAlignCentre, false},
    {HCOL_ABOVE_THRESHOLD, 2104, 150, kGraphAlignCentre, false},
    {HCOL_BETWEEN, 2105, 160, kGraphAlignCentre, false},
    {HCOL_BELOW_THRESHOLD, 2106, 150, kGraphAlignCentre, false},
    {HCOL_MIN, 2108, 150, kGraphAlignCentre, true},
    {HCOL_MAX, 2109, 150, kGraphAlignCentre, true},
    {HCOL_AVG, 2110, 150, kGraphAlignCentre, true},
};

// Resource ids of the table's overflow text and the class-width caption; InitTable keeps the
// English defaults when these are missing.
constexpr UINT kOverflowTextId = 1438;
constexpr UINT kClassWidthCaptionId = 2120;

// Tick step and label step of the temperature axis.
struct TickPair {
    double tick;
    double label;
};
// DrawTemperatureAxis takes the first pair whose tick covers at least 20 logical units, and the
// last pair when none does. With a span of 30 over 1500 units, 20 units hold 0.4 degrees, so ticks
// fall every 0.5 and labels every 2.
constexpr TickPair kTickPairs[] = {{0.1, 1},    {0.2, 1},     {0.5, 2},      {1, 5},        {2, 10},
                                   {5, 20},     {10, 50},     {20, 100},     {50, 200},     {100, 500},
                                   {200, 1000}, {500, 2000},  {1000, 5000}};

// Percentage tick steps; DrawPercentAxis takes the first one that spans at least 20 logical units
// of height, and 100 when none does.
constexpr double kPercentSteps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100};

// A null result from the formatter becomes an empty string, so callers can always concatenate.
std::u16string Formatted(CValueFormatterW& formatter, double value, LONG state, int unitIndex)
{
    const char16_t* text = formatter.Format(QelValueWithState{value, state}, unitIndex);
    return text ? std::u16string(text) : std::u16string();
}

// Draws text at a point with the given alignment.
void TextAt(CQelDC& dc, int x, int y, UINT align, std::u16string_view text)
{
    // The alignment stays set on the DC after the call, so each caller passes its own.
    dc.SetTextAlign(align);
    dc.TextOut(x, y, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()));
}

// Width in logical units of the text in the font currently selected into the DC.
int TextWidth(CQelDC& dc, std::u16string_view text)
{
    return dc.GetTextExtent(reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size())).cx;
}

}  // namespace

CHistogramPlot::CHistogramPlot(CHistogramAxis* axis, ThresholdState* thresholds)
    : axis_(axis), table_(kHistColumnCount, false, true), thresholds_(thresholds)
{
    // Brush and pen are made from the default colours, a white plot and black scale lines. The
    // Set…Color methods replace them.
    plotBrush_ = CreateSolidBrush(plotColor_);
    scalePen_ = CreatePen(PS_SOLID, 1, scaleColor_);
    // Starts from the font's current LOGFONT with height -22 (a character height of 22 units) and
    // weight 100. The old handle is deleted first so that CreateFromLogFont does not overwrite a
    // live one.
    LOGFONTW lf = font_.m_logFont;
    lf.lfHeight = -22;
    lf.lfWeight = 100;
    if (font_.m_hFont) {
        DeleteObject(font_.m_hFont);
        font_.m_hFont = nullptr;
    }
    font_.CreateFromLogFont(lf);
    // English texts for use until InitTable loads them from resources.
    classWidthCaption_ = u"Class width:";
    table_.SetOverflowText(u"More...");
}

CHistogramPlot::~CHistogramPlot()
{
    if (plotBrush_) DeleteObject(plotBrush_);
    if (scalePen_) DeleteObject(scalePen_);
}

// InitTable resets every column's shown flag to its kColumns default. Called after a record or
// legacy block was applied, it overrides the loaded column flags.
void CHistogramPlot::InitTable(HMODULE resourceModule)
{
    resourceModule_ = resourceModule;
    table_.LoadResources(resourceModule);
    // abs turns a negative lfWidth into a positive per-character estimate. A width of 0 makes each
    // column its minimum width.
    const LONG charWidth = std::abs(font_.m_logFont.lfWidth);
    for (const ColumnDef& def : kColumns) {
        const std::u16string title = LoadText(resourceModule, def.textId);
        if (title.empty()) {
            table_.SetColumnShown(def.column, false);
            continue;
        }
        // Width is the larger of the minimum and (title length + 2) characters. A 7-character
        // title at 30 units per character gives 270, above a minimum of 150.
        const LONG width = std::max<LONG>(def.minWidth, charWidth * (static_cast<LONG>(title.size()) + 2));
        table_.SetColumn(def.column, title, width, def.align);
        table_.SetColumnShown(def.column, def.shown);
    }
    std::u16string more = LoadText(resourceModule, kOverflowTextId);
    table_.SetOverflowText(more.empty() ? u"More..." : more);
    std::u16string caption = LoadText(resourceModule, kClassWidthCaptionId);
    classWidthCaption_ = caption.empty() ? u"Class width:" : caption;
}

// Half the height of the DC's selected font, rounded: 23 gives 12. It uses 32, so 16, when there
// is no attribute DC or its metrics fail.
int CHistogramPlot::TextHalf(CQelDC& dc) const
{
    TEXTMETRICW tm{};
    LONG height = 32;
    // The metrics come from the attribute DC, the one whose font was selected by Draw.
    if (dc.m_hAttribDC && GetTextMetricsW(dc.m_hAttribDC, &tm)) height = tm.tmHeight;
    return ToCoord(0.5 * height);
}

int CHistogramPlot::Draw(CQelDC& dc, const RECT& rect, const HistogramCurveList& curves)
{
    const HGDIOBJ oldFont = dc.SelectObject(font_.m_hFont);
    // The font height in logical units, 22 from the constructor unless a legacy block gave another
    // font.
    const int fh = std::abs(static_cast<int>(font_.m_logFont.lfHeight));
    plotRect_ = rect;

    const bool showClassWidth = showClassWidth_ != 0;
    bool classWidthFound = false;
    double classWidth = 0.0;
    double largest = 0.0;
    int active = 0;
    // The class width comes from the first active curve with classes, and only when it is shown. A
    // range of 20 to 40 at 64 classes gives 0.3125. The largest share is taken over all active
    // curves.
    for (const auto& curve : curves) {
        if (!curve || !curve->style.active) continue;
        if (showClassWidth && !classWidthFound && curve->ClassCount() != 0) {
            classWidth = (curve->RangeMax() - curve->RangeMin()) / curve->ClassCount();
            classWidthFound = true;
        }
        largest = std::max(largest, curve->LargestShare());
        ++active;
    }
    // Room below the plot for the tick labels: 80 units, or fh + 90 (112 at fh 22) with the
    // class-width line.
    const int reserve = showClassWidth ? fh + 90 : 80;
    // Without hiding, every list entry counts as a row, null entries included.
    const int rows = hideInactive_ ? active : static_cast<int>(curves.size());

    // Unless the percentage axis is fixed, its top follows the largest share: 0.237 gives 0.238.
    // Without active curves it is 0.5.
    if (axis_->PercentFixed() != 1) axis_->SetPercentMax(active ? static_cast<float>(largest + 0.001) : 0.5f);

    RECT area = rect;
    // The table is laid out before the plot is sized because the plot's bottom depends on
    // TableTop.
    table_.Layout(&dc, rows, area);
    const bool tableShown = tableShown_ == BST_CHECKED;
    // The plot ends above the table only when the table is shown and there are curves; otherwise
    // it ends at the bottom of rect.
    const LONG bottomEdge = (!curves.empty() && tableShown) ? table_.TableTop() : rect.bottom;
    plotRect_.bottom = bottomEdge - reserve;
    classWidthLineY_ = plotRect_.bottom + 80;
    // Rows from the last draw are dropped; FillRow adds them again below, numbered from 0.
    table_.ClearRows();

    // Margins: a text line plus 20 at the top for threshold labels, and 90 on each side for axis
    // labels and the unit.
    plotRect_.top = rect.top + fh + 20;
    plotRect_.left = rect.left + 90;
    plotRect_.right = rect.right - 90;

    // The whole rect is painted first, so later steps draw over it. The band comes before the bars
    // and the step line after them.
    dc.FillRect(rect, plotBrush_);

    if (showClassWidth) {
        CValueFormatterW formatter;
        formatter.Init(false, true, 3, false);
        std::u16string caption = classWidthCaption_;
        // The caption brings its own colon; the separator does not double it.
        if (!caption.empty() && caption.back() == u':') caption.pop_back();
        // "Class width:" becomes "Class width: " followed by the formatted width, in the axis's
        // temperature unit.
        const std::u16string text =
            caption + u": " + Formatted(formatter, classWidth, kQelStatePlain, axis_->TempUnit());
        dc.SetTextColor(textColor_);
        dc.SetBkMode(TRANSPARENT);
        TextAt(dc, rect.left + 90, classWidthLineY_, TA_LEFT | TA_TOP, text);
    }

    if (thresholds_ && thresholds_->mode == HTHRESH_BAND) DrawBand(dc);

    int result = 1;
    bool drawn = false;
    int row = 0;
    const bool withRows = tableShown && rows > 0;
    // A null entry stops the loop and makes Draw return 0. Rows after it are not filled, but the
    // axes and table are still drawn.
    for (const auto& curve : curves) {
        if (!curve) {
            result = 0;
            break;
        }
        const bool isActive = curve->style.active != 0;
        if (hideInactive_ && !isActive) continue;
        // The row index advances only for curves that get a row, so the indexes stay dense when
        // inactive curves are hidden.
        if (withRows) FillRow(row++, *curve);
        // Only the first active curve's bars are drawn; the others appear only as table rows.
        if (isActive && !drawn) {
            DrawBars(dc, *curve);
            drawn = true;
        }
    }

    if (thresholds_ && thresholds_->mode == HTHRESH_STEP) DrawStep(dc);

    DrawTemperatureAxis(dc);
    DrawPercentAxis(dc);

    // The table is drawn last, over the plot's background.
    if (withRows) {
        table_.Draw(dc);
    }
    dc.SelectObject(oldFont);
    return result;
}

// Nothing is drawn for fewer than 2 or more than 10000 classes.
void CHistogramPlot::DrawBars(CQelDC& dc, const CHistogramCurve& curve)
{
    const LONG n = curve.ClassCount();
    if (n < 2 || n > kHistMaxDrawnClasses) return;
    const HGDIOBJ oldPen = dc.SelectObject(curve.style.pen ? static_cast<HGDIOBJ>(curve.style.pen)
                                                            : GetStockObject(BLACK_PEN));
    const HGDIOBJ oldBrush = dc.SelectObject(curve.style.brush ? static_cast<HGDIOBJ>(curve.style.brush)
                                                                : GetStockObject(BLACK_BRUSH));
    // The null pen selected last makes each bar a filled rectangle without an outline. oldPen
    // still holds the pen from before the call and is restored at the end.
    dc.SelectObject(GetStockObject(NULL_PEN));

    const LONG top = plotRect_.top;
    const LONG base = plotRect_.bottom;
    // A percentage top of 0 is treated as 0.5, so the scale never divides by zero.
    const double percentMax = axis_->PercentMax() == 0.0f ? 0.5 : axis_->PercentMax();
    // Logical units per unit of share: a plot 600 high with a top of 0.25 gives 2400, so a share
    // of 0.1 draws 240 units tall.
    const double scale = static_cast<double>(base - top) / percentMax;
    const double width = std::abs(static_cast<double>(plotRect_.right) - plotRect_.left);
    // Each class's x spacing, passed through float precision: 1500 units over 64 classes gives
    // 23.4375. A bar is at least 5 units wide even when the spacing is smaller.
    const double step = static_cast<float>(width / n);
    const LONG w = std::max<LONG>(ToCoord(step), 5);

    // The class shares as ClassShare gives them, read once for all classes: a redraw at
    // thousands of classes runs this loop for every one.
    const FreqTableBlock* answer = curve.Answer();
    const bool counted = answer && answer->counted != 0;
    // A class's share is its count over the valid values plus those below and above the range.
    // Without a counted answer, `have` is 0 and every class sits at the base.
    const double all = counted ? static_cast<double>(answer->counted) + answer->belowRange + answer->aboveRange : 1.0;
    const std::size_t have = counted ? answer->classes.size() : 0;
    // std::min keeps clamp's bounds ordered when top lies below base. A share above the axis top
    // is cut at the plot's top.
    const LONG highest = std::min(top, base);
    const auto yOf = [&](LONG i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // Classes the answer has no count for, or counts of zero, give the base, that is, no bar.
        if (k >= have || answer->classes[k] == 0) return base;
        return std::clamp(base - ToCoord(answer->classes[k] / all * scale), highest, base);
    };
    // Classes that land on the same x are one bar, as tall as the tallest of them.
    LONG groupX = plotRect_.left + 2;
    LONG groupY = yOf(0);
    // Class i starts at left + 2 + round(i × step). At a step of 0.4, classes 0 and 1 share offset
    // 0 and classes 2 and 3 share offset 1. The pass at i == n uses groupX + 1 only to force the
    // last group out.
    for (LONG i = 1; i <= n; ++i) {
        const LONG x = i < n ? plotRect_.left + 2 + ToCoord(i * step) : groupX + 1;
        if (x == groupX) {
            groupY = std::min(groupY, yOf(i));
            continue;
        }
        // A smaller y is a taller bar, and a group whose tallest class is empty is skipped.
        if (groupY < base) dc.Rectangle(groupX, groupY, groupX + w, base);
        if (i == n) break;
        groupX = x;
        groupY = yOf(i);
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// The row record carries the analysis id, the curve colour and its active flag as the check box,
// which HitTest reports back.
void CHistogramPlot::FillRow(int row, const CHistogramCurve& curve)
{
    GraphRowRecord record;
    record.shown = 1;
    record.itemId = curve.AnalysisId();
    record.color = curve.style.color;
    record.checked = curve.style.active;
    table_.AddRow(row, record);

    CValueFormatterW formatter;
    formatter.Init(true, false, 1, false);
    const int unit = axis_->TempUnit();
    // The largest share shows "-" at zero, below zero or not a number. The range shares show "-"
    // only when negative. Shares are converted to percent first: 0.125 becomes 12.5.
    const auto share = [&](double v, bool dashUnlessPositive) {
        if (dashUnlessPositive ? !(v > 0.0) : v < 0.0) return std::u16string(u"-");
        return Formatted(formatter, v, kQelStatePlain, unit);
    };
    table_.SetCellText(row, HCOL_LABEL, curve.GetLabel());
    table_.SetCellText(row, HCOL_LARGEST, share(curve.LargestShare() * 100.0, true));
    table_.SetCellText(row, HCOL_BELOW_RANGE, share(curve.BelowRangeShare() * 100.0, false));
    table_.SetCellText(row, HCOL_ABOVE_RANGE, share(curve.AboveRangeShare() * 100.0, false));

    // Threshold cells are formatted only in step or band mode. Step mode has no band, so its
    // between cell is "-".
    const LONG mode = thresholds_ ? thresholds_->mode : HTHRESH_NONE;
    if (mode == HTHRESH_BAND || mode == HTHRESH_STEP) {
        QelStatedValue below;
        QelStatedValue above;
        QelStatedValue between;
        curve.GetShares(below, above, between);
        table_.SetCellText(row, HCOL_ABOVE_THRESHOLD, Formatted(formatter, above.value, above.state, unit));
        table_.SetCellText(row, HCOL_BETWEEN, mode == HTHRESH_BAND
                                                  ? Formatted(formatter, between.value, between.state, unit)
                                                  : std::u16string(u"-"));
        table_.SetCellText(row, HCOL_BELOW_THRESHOLD, Formatted(formatter, below.value, below.state, unit));
    } else {
        for (int column : {HCOL_ABOVE_THRESHOLD, HCOL_BETWEEN, HCOL_BELOW_THRESHOLD})
            table_.SetCellText(row, column, u"-");
    }

    // The three statistics are taken in order as minimum, maximum and average, matching
    // statColumns.
    const auto stats = curve.GetStatistics();
    const int statColumns[3] = {HCOL_MIN, HCOL_MAX, HCOL_AVG};
    for (std::size_t k = 0; k < 3; ++k)
        table_.SetCellText(row, statColumns[k], Formatted(formatter, stats[k].value, stats[k].state, unit));
}

// The span is at least 0.1. With an axis of 20 to 40 and a plot from 90 to 1590, v = 25 maps to 90
// + round(1500 / 20 × 5) = 465.
int CHistogramPlot::ValueToX(double v) const
{
    const double range = std::max(axis_->Maximum().value - axis_->Minimum().value, kHistMinSpan);
    const double width = std::abs(static_cast<double>(plotRect_.right) - plotRect_.left);
    return plotRect_.left + ToCoord(width / range * (v - axis_->Minimum().value));
}

// The inverse of ValueToX: x = 465 gives 20 + 20 × 375 / 1500 = 25. Only the value changes; the
// minimum's other fields are kept.
QelStatedValue CHistogramPlot::XToValue(int x) const
{
    QelStatedValue value = axis_->Minimum();
    // Computed in 64 bits so that right minus left of extreme rectangles cannot overflow.
    const long long width = static_cast<long long>(plotRect_.right) - plotRect_.left;
    // A plot of no width (a control too narrow for its margins) has no scale to read.
    if (width <= 0) return value;
    const double range = std::max(axis_->Maximum().value - axis_->Minimum().value, kHistMinSpan);
    value.value = axis_->Minimum().value + range * (static_cast<double>(x) - plotRect_.left) / static_cast<double>(width);
    return value;
}

// The same condition as XToValue's guard, so a drag is offered only when x can be turned back into
// a temperature.
bool CHistogramPlot::CanDragThresholds() const
{
    return plotRect_.right > plotRect_.left;
}

namespace {

// ValueToX held within the plot: the left edge up to one unit right of the right edge.
LONG ClampedX(const CHistogramPlot& plot, double v)
{
    const RECT& r = plot.PlotRect();
    const LONG x = plot.ValueToX(v);
    // The upper bound max(left, right + 1) keeps clamp's bounds ordered. With left 90 and right
    // 80, every value lands on 90.
    return std::clamp(x, r.left, std::max(r.left, r.right + 1));
}

}  // namespace

void CHistogramPlot::DrawBand(CQelDC& dc)
{
    LONG x1 = ClampedX(*this, thresholds_->bandLow.value);
    LONG x2 = ClampedX(*this, thresholds_->bandHigh.value);
    // The band reaches 10 units above the plot, where DrawStep's line also ends, and 2 units past
    // the high edge.
    RECT band{x1, plotRect_.top - 10, x2 + 2, plotRect_.bottom};
    // At least one device pixel wide, however small the scale.
    RECT device = band;
    // When the band is under one device pixel wide, its right edge becomes that of one pixel in
    // logical units. std::max means it can only widen.
    if (dc.LPtoDP(&device) && std::abs(device.right - device.left) < 1) {
        device.right = device.left + 1;
        RECT logical = device;
        if (dc.DPtoLP(&logical)) band.right = std::max(band.right, logical.right);
    }
    // A brush is made for each draw and deleted after it; if CreateSolidBrush fails, the fill is
    // skipped.
    if (HBRUSH brush = CreateSolidBrush(thresholds_->bandColor)) {
        dc.FillRect(band, brush);
        DeleteObject(brush);
    }

    CValueFormatterW formatter;
    formatter.Init(false, false, 1, false);
    const int unit = axis_->TempUnit();
    const std::u16string low = Formatted(formatter, thresholds_->bandLow.value, kQelStatePlain, unit);
    const std::u16string high = Formatted(formatter, thresholds_->bandHigh.value, kQelStatePlain, unit);
    TEXTMETRICW tm{};
    LONG avg = 0;
    // The average character width sets the label margins; it is 0 without an attribute DC.
    if (dc.m_hAttribDC && GetTextMetricsW(dc.m_hAttribDC, &tm)) avg = tm.tmAveCharWidth;
    const LONG lowWidth = TextWidth(dc, low);
    const LONG highWidth = TextWidth(dc, high);
    // The low label is centred on its edge but starts no further left than one character inside
    // the plot. The high label is centred too, but starts at least two characters after the low
    // one ends.
    LONG lowX = std::max<LONG>(x1 - lowWidth / 2, plotRect_.left + avg);
    // With avg 8, a low label 40 wide at x1 = 100 and plot left 90: lowX = max(80, 98) = 98, so
    // highX is at least 98 + 40 + 16 = 154.
    LONG highX = std::max<LONG>(lowX + lowWidth + 2 * avg, x2 - highWidth / 2);
    // A high label running past the right edge ends there instead, and the low label moves left to
    // keep the two-character gap.
    if (highX + highWidth > plotRect_.right) {
        highX = plotRect_.right - highWidth;
        if (lowX + lowWidth + 2 * avg > highX) lowX = highX - 2 * avg - lowWidth;
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(textColor_);
    // y = 5 is absolute in logical units, not measured from rect.top.
    TextAt(dc, lowX, 5, TA_LEFT | TA_TOP, low);
    TextAt(dc, highX, 5, TA_LEFT | TA_TOP, high);
}

// The step threshold is a one-pen vertical line at its temperature, with its value centred above
// it.
void CHistogramPlot::DrawStep(CQelDC& dc)
{
    const LONG x = ClampedX(*this, thresholds_->step.value);
    if (HPEN pen = CreatePen(PS_SOLID, 1, thresholds_->stepColor)) {
        const HGDIOBJ old = dc.SelectObject(pen);
        // From one unit above the axis line to 10 above the plot, the same height as the band.
        dc.MoveTo(x, plotRect_.bottom - 1);
        dc.LineTo(x, plotRect_.top - 10);
        dc.SelectObject(old);
        DeleteObject(pen);
    }
    CValueFormatterW formatter;
    formatter.Init(false, false, 1, false);
    const std::u16string text = Formatted(formatter, thresholds_->step.value, kQelStatePlain, axis_->TempUnit());
    TEXTMETRICW tm{};
    LONG avg = 0;
    if (dc.m_hAttribDC && GetTextMetricsW(dc.m_hAttribDC, &tm)) avg = tm.tmAveCharWidth;
    // The label is centred on the line but starts no further left than one character inside the
    // plot.
    const LONG textX = std::max<LONG>(x - TextWidth(dc, text) / 2, plotRect_.left + avg);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(textColor_);
    TextAt(dc, textX, 5, TA_LEFT | TA_TOP, text);
}

// Draws the axis lines, the "%" caption, ticks with labels on the label step and the unit text.
void CHistogramPlot::DrawTemperatureAxis(CQelDC& dc)
{
    const HGDIOBJ oldPen = dc.SelectObject(scalePen_);
    dc.SetTextColor(textColor_);
    dc.SetBkMode(TRANSPARENT);
    const int half = TextHalf(dc);
    const LONG left = plotRect_.left;
    const LONG right = plotRect_.right;
    const LONG top = plotRect_.top;
    const LONG bottom = plotRect_.bottom;

    const double min = axis_->Minimum().value;
    const double max = axis_->Maximum().value;
    double range = max - min;
    const double width = std::abs(static_cast<double>(right) - left);
    // Temperature per logical unit, from the raw span before the 0.1 floor is applied; it picks
    // the tick pair.
    const double perUnit = range / width;
    // The negated test also replaces a span that is not a number.
    if (!(range >= kHistMinSpan)) range = kHistMinSpan;

    TickPair pair = kTickPairs[std::size(kTickPairs) - 1];
    for (const TickPair& p : kTickPairs) {
        if (p.tick >= 20.0 * perUnit) {
            pair = p;
            break;
        }
    }
    // One decimal only for sub-degree ticks (0.1, 0.2 or 0.5); otherwise whole numbers.
    const char* format = pair.tick < 1.0 ? "%.1f" : "%.0f";

    dc.MoveTo(left, top);
    dc.LineTo(left, bottom);
    // The bottom line goes one unit past right, to the same end that ClampedX allows.
    dc.LineTo(right + 1, bottom);
    TextAt(dc, left, top - 8, TA_BOTTOM | TA_CENTER, u"%");

    if (std::isfinite(min) && std::isfinite(max)) {
        // The first multiple of the tick at or above the minimum: a minimum of 21.3 with tick 2
        // starts at 22. At most 1000 ticks are drawn.
        const double first = std::ceil(min / pair.tick) * pair.tick;
        // A hair of tolerance, so that a last tick reached by adding steps is not lost to
        // the rounding of the additions.
        const double end = max + pair.tick * 1e-9;
        for (int k = 0; k < kMaxTicks; ++k) {
            const double v = first + k * pair.tick;
            if (!(v <= end)) break;
            // The 0.5 added before truncation rounds non-negative offsets half up.
            const LONG x = left + TruncCoord((v - min) / range * width + 0.5);
            // A tick is long and labelled when |v| is a multiple of the label step. With tick 2
            // and label 10, v = 20 gives t = 20 and is labelled, while 22 gives 22 and gets a
            // short tick. The ×10 and +0.5 absorb sums like 0.30000000000000004.
            const double t = std::trunc(std::abs(v) / pair.label * 10.0 + 0.5);
            if (std::fmod(t, 10.0) == 0.0) {
                dc.MoveTo(x, bottom + 10);
                dc.LineTo(x, bottom);
                char number[64] = {};
                std::snprintf(number, sizeof number, format, v);
                const std::u16string label(number, number + std::strlen(number));
                // The label ends half a line right of its tick and starts half a line plus 10
                // below the axis.
                TextAt(dc, x + half, bottom + half + 10, TA_RIGHT | TA_TOP, label);
            } else {
                dc.MoveTo(x, bottom + 6);
                dc.LineTo(x, bottom);
            }
        }
    }
    // The unit text sits 15 units past the end of the axis.
    TextAt(dc, right + 15, bottom + half, TA_LEFT | TA_BOTTOM, axis_->UnitText());
    dc.SelectObject(oldPen);
}

// The percentage axis: ticks from 0 up to the top in percent, with optional grid lines across the
// plot.
void CHistogramPlot::DrawPercentAxis(CQelDC& dc)
{
    const HGDIOBJ oldPen = dc.SelectObject(scalePen_);
    dc.SetTextColor(textColor_);
    dc.SetBkMode(TRANSPARENT);
    const int half = TextHalf(dc);
    const LONG left = plotRect_.left;
    const LONG right = plotRect_.right;
    const LONG bottom = plotRect_.bottom;

    double pct = static_cast<double>(axis_->PercentMax()) * 100.0;
    // A top below 0.1 % (or not a number) is drawn as 0.1 %, and the axis's stored top is reset to
    // its 0.001 minimum.
    if (!(pct >= 0.1)) {
        pct = 0.1;
        axis_->SetPercentMax(kHistMinPercentMax);
    }
    const double height = std::abs(static_cast<double>(bottom) - plotRect_.top);
    double step = 100.0;
    for (double s : kPercentSteps) {
        // With a plot 600 high and a top of 23.8 %, 20 units hold 0.79 %, so the step is 1 and
        // ticks go from 0 to 23.
        if (s >= pct / height * 20.0) {
            step = s;
            break;
        }
    }
    // One decimal for sub-percent steps. A stored top below 0.01 forces 2 decimals, and one below
    // 0.1 forces 1.
    LONG decimals = step < 1.0 ? 1 : 0;
    if (axis_->PercentMax() < 0.01f)
        decimals = 2;
    else if (axis_->PercentMax() < 0.1f)
        decimals = 1;

    CValueFormatterW formatter;
    formatter.Init(false, false, decimals, false);
    for (int k = 0; k < kMaxTicks; ++k) {
        const double v = k * step;
        // The top comes from a 32-bit fraction (0.005 is 0.49999999 %): a step that meets it
        // within that precision is the top's own label.
        if (!(v <= pct * (1.0 + 1e-6))) break;
        // Ticks are measured upward from the bottom: v/pct of the height, rounded half up.
        const LONG y = bottom - TruncCoord(v / pct * height + 0.5);
        dc.MoveTo(left - 10, y);
        // With grid lines, each tick runs across the plot; without them it is only the 10-unit
        // stub left of the axis.
        dc.LineTo(gridLines_ ? right : left, y);
        // The label is right-aligned 15 units left of the axis and centred on its tick by the
        // half-height offset.
        TextAt(dc, left - 15, y - half, TA_RIGHT | TA_TOP, Formatted(formatter, v, kQelStatePlain, 24));
    }
    dc.SelectObject(oldPen);
}

// Only the shared threshold state and the column flags change here; the curves' shares follow once
// they take the new thresholds.
void CHistogramPlot::SetStep(double value)
{
    if (!thresholds_) return;
    thresholds_->mode = HTHRESH_STEP;
    table_.SetColumnShown(HCOL_ABOVE_THRESHOLD, true);
    table_.SetColumnShown(HCOL_BELOW_THRESHOLD, true);
    table_.SetColumnShown(HCOL_BETWEEN, false);
    thresholds_->step.value = value;
}

// Switches to band mode; bandHigh keeps whatever value it had, even one left from before a step.
void CHistogramPlot::SetBandLow(double value)
{
    if (!thresholds_) return;
    thresholds_->mode = HTHRESH_BAND;
    for (int column : {HCOL_ABOVE_THRESHOLD, HCOL_BETWEEN, HCOL_BELOW_THRESHOLD}) table_.SetColumnShown(column, true);
    thresholds_->bandLow.value = value;
}

// Like SetBandLow, but for the upper edge; bandLow keeps its value.
void CHistogramPlot::SetBandHigh(double value)
{
    if (!thresholds_) return;
    thresholds_->mode = HTHRESH_BAND;
    for (int column : {HCOL_ABOVE_THRESHOLD, HCOL_BETWEEN, HCOL_BELOW_THRESHOLD}) table_.SetColumnShown(column, true);
    thresholds_->bandHigh.value = value;
}

// The threshold mode is left as it is; only the three columns are hidden.
void CHistogramPlot::HideThresholdColumns()
{
    for (int column : {HCOL_ABOVE_THRESHOLD, HCOL_BETWEEN, HCOL_BELOW_THRESHOLD}) table_.SetColumnShown(column, false);
}

// The fill brush is made again so that the next Draw paints in the new colour.
void CHistogramPlot::SetPlotColor(COLORREF color)
{
    plotColor_ = color;
    if (plotBrush_) DeleteObject(plotBrush_);
    plotBrush_ = CreateSolidBrush(color);
}

// There is no GDI object for text; Draw sets the colour on the DC each time.
void CHistogramPlot::SetTextColor(COLORREF color)
{
    textColor_ = color;
}

void CHistogramPlot::SetScaleColor(COLORREF color)
{
    scaleColor_ = color;
    if (scalePen_) DeleteObject(scalePen_);
    scalePen_ = CreatePen(PS_SOLID, 1, color);
}

// Three flags, five colours, ten column flags, then the class-width flag, all as 4-byte values, in
// the order ApplyRecord reads them.
std::vector<std::uint8_t> CHistogramPlot::RecordBytes() const
{
    QelRecordWriter w(kPlotTag, kPlotVersion);
    qel::ByteWriter& out = w.out();
    out.i32(gridLines_);
    out.i32(tableShown_);
    out.i32(hideInactive_);
    out.u32(plotColor_);
    out.u32(textColor_);
    out.u32(scaleColor_);
    out.u32(table_.BackColor());
    out.u32(table_.TextColor());
    // Entry k holds column kStoredColumnOrder[k]: the third flag stored is column 3 (above range),
    // the fifth is column 6 (above threshold).
    for (int column : kStoredColumnOrder) out.i32(table_.IsColumnShown(column) ? 1 : 0);
    out.i32(showClassWidth_);
    return w.bytes();
}

// Every field is read into locals before anything is assigned. A short or failed read throws with
// the plot unchanged, and the setters then make new GDI objects.
void CHistogramPlot::ApplyRecord(const QelRecord& record)
{
    if (record.tag != kPlotTag) throw CQelArchiveError{36, "record 1001 expected"};
    // A version below 1 is passed over without error and leaves every field as it is.
    if (record.version < 1) return;
    if (record.bytes.size() < kPlotSize) throw CQelArchiveError{36, "record 1001 is shorter than its 96 bytes"};
    qel::ByteReader in = record.fields();
    const LONG grid = in.i32();
    const LONG table = in.i32();
    const LONG hide = in.i32();
    const COLORREF plot = in.u32();
    const COLORREF text = in.u32();
    const COLORREF scale = in.u32();
    const COLORREF tableBack = in.u32();
    const COLORREF tableText = in.u32();
    LONG shown[kHistColumnCount] = {};
    for (LONG& s : shown) s = in.i32();
    const LONG classWidth = in.i32();
    if (in.failed()) throw CQelArchiveError{36, "record 1001 is shorter than its 96 bytes"};
    gridLines_ = grid;
    tableShown_ = table;
    hideInactive_ = hide;
    SetPlotColor(plot);
    SetTextColor(text);
    SetScaleColor(scale);
    table_.SetBackColor(tableBack);
    table_.SetTextColor(tableText);
    for (int k = 0; k < kHistColumnCount; ++k) table_.SetColumnShown(kStoredColumnOrder[k], shown[k] != 0);
    showClassWidth_ = classWidth;
}

void CHistogramPlot::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        ar.WriteRecord(RecordBytes());
        ar.WriteEndObject();
        return;
    }
    // While loading, only records tagged 1001 are applied; the lambda ignores any other record in
    // the object.
    ar.ReadObject([this](const QelRecord& rec) {
        if (rec.tag == kPlotTag) ApplyRecord(rec);
    });
}

// Each section reads with its own reader at a fixed offset: header at 8, font at 82, columns at
// 178, class width at 224. A block too short for one section leaves it and every later one as they
// are.
void CHistogramPlot::ApplyLegacyBlock(std::span<const std::uint8_t> block)
{
    qel::ByteReader head(block);
    // The version word at offset 4 sets which sections exist; a block with no readable version, or
    // version 0, changes nothing.
    if (!head.seek(4)) return;
    const std::uint32_t version = head.u32();
    if (head.failed() || version < 1) return;

    qel::ByteReader in(block);
    // 32 bytes: three flags and five colours, in the same order as record 1001.
    if (in.seek(8) && in.has(32)) {
        gridLines_ = in.i32();
        tableShown_ = in.i32();
        hideInactive_ = in.i32();
        SetPlotColor(in.u32());
        SetTextColor(in.u32());
        SetScaleColor(in.u32());
        table_.SetBackColor(in.u32());
        table_.SetTextColor(in.u32());
    }
    // The font's fields: five i32, eight bytes and a face of 32 wide characters (92 bytes,
    // up to +178).
    qel::ByteReader font(block);
    // The word at 82 must be non-zero and all 92 font bytes must be present. The 92 are twenty
    // bytes of heights and angles, eight single bytes and 64 for the face.
    if (font.seek(82) && font.has(4) && font.i32() != 0 && font.has(92)) {
        LOGFONTW lf = font_.m_logFont;
        lf.lfHeight = font.i32();
        lf.lfWidth = font.i32();
        lf.lfEscapement = font.i32();
        lf.lfOrientation = font.i32();
        lf.lfWeight = font.i32();
        lf.lfItalic = font.u8();
        lf.lfUnderline = font.u8();
        lf.lfStrikeOut = font.u8();
        lf.lfCharSet = font.u8();
        lf.lfOutPrecision = font.u8();
        lf.lfClipPrecision = font.u8();
        lf.lfQuality = font.u8();
        lf.lfPitchAndFamily = font.u8();
        // The font is replaced only when every field, the face included, was read.
        const std::u16string face = font.fixedWideString(32);
        if (!font.failed()) {
            std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
            // At most 31 characters of the face are copied; the fill before it leaves the
            // terminator in place.
            std::copy_n(face.begin(), std::min<std::size_t>(face.size(), std::size(lf.lfFaceName) - 1),
                        lf.lfFaceName);
            if (font_.m_hFont) {
                DeleteObject(font_.m_hFont);
                font_.m_hFont = nullptr;
            }
            font_.CreateFromLogFont(lf);
        }
    }
    // Column flags come in from version 2, at 178 as ten 4-byte values in stored order.
    if (version < 2) return;
    qel::ByteReader columns(block);
    if (columns.seek(178) && columns.has(40)) {
        for (int column : kStoredColumnOrder) table_.SetColumnShown(column, columns.i32() != 0);
    }
    if (version < 3) return;
    qel::ByteReader tail(block);
    // The class-width flag comes in from version 3, at offset 224.
    if (tail.seek(224) && tail.has(4)) showClassWidth_ = tail.i32();
}
