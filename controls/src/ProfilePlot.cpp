/*
 * The value axis and the plot of the profile control. The axis holds a mode, two limits and a
 * temperature unit taken from the image: ComputeRange fills the limits from the active lines or
 * from the image's scale and records the largest value count. Draw then uses those limits and that
 * count. Draw lays out plotRect_, draws the ticks (which may move the left edge), then each active
 * line and its table row. Both the axis and the plot write one record each in the archive, and the
 * plot also reads the fixed byte block of the older layout, which carries the axis limits and the
 * font.
 */
#include "ProfilePlot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "QELSDK.h"
#include "com/bstr.h"
#include "resmodule/ValueFormatter.h"
#include "win/text.h"

namespace {

// The largest finite double; the range search starts its lowest value here and its highest at the
// negative, so the first finite statistic replaces each.
constexpr double kLargestDouble = 1.7976931348623157e308;
// However wide a stored range is, one axis never draws more ticks than this.
constexpr int kMaxTicks = 1000;

// Only the number is judged; the value's state is not looked at.
bool Finite(const QelStatedValue& v)
{
    return std::isfinite(v.value);
}

// A coordinate from a computed double: NaN counts as 0 and the value is held inside the
// range of a logical coordinate, so that no conversion is undefined.
LONG ToCoord(double v)
{
    if (std::isnan(v)) return 0;
    // 1 << 30 is 1073741824, so for example 1e12 becomes 1073741824 and -1e12 becomes -1073741824.
    constexpr double limit = 1 << 30;
    return static_cast<LONG>(std::clamp(v, -limit, limit));
}

LONG RoundCoord(double v)
{
    // std::round takes halves away from zero.
    return ToCoord(std::round(v));
}

// Reads a string resource of at most 259 characters. Without a module, or when LoadStringW finds
// no string and returns 0, the fallback text is used instead.
std::u16string LoadText(HMODULE module, UINT id, std::u16string_view fallback)
{
    WCHAR text[260] = {};
    const int length = module ? LoadStringW(module, id, text, 260) : 0;
    if (length <= 0) return std::u16string(fallback);
    return std::u16string(text, static_cast<std::size_t>(length));
}

// Each byte becomes one code unit of its own, which keeps ASCII digits, signs and points
// unchanged; it is used only for numbers formatted here.
std::u16string Widen(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return out;
}

// The length is passed explicitly, so the view needs no terminating zero.
void Text(CQelDC& dc, int x, int y, std::u16string_view text)
{
    dc.TextOut(x, y, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()));
}

// Little-endian fields of an older stream's block, each present only when the block holds
// all of its bytes.
class BlockFields {
public:
    explicit BlockFields(std::span<const std::uint8_t> block) : block_(block) {}
    // For a 40-byte block, Has(36, 4) holds and Has(38, 4) does not.
    bool Has(std::size_t offset, std::size_t size) const { return offset + size <= block_.size(); }
    bool I32(std::size_t offset, LONG& out) const
    {
        if (!Has(offset, 4)) return false;
        out = static_cast<LONG>(U(offset, 4));
        return true;
    }
    // I16, F64 and U8 do not check bounds themselves; every caller first checks the span with Has.
    std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U(offset, 2)); }
    double F64(std::size_t offset) const
    {
        const std::uint64_t bits = U(offset, 8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::uint8_t U8(std::size_t offset) const { return block_[offset]; }

private:
    std::uint64_t U(std::size_t offset, std::size_t size) const
    {
        std::uint64_t v = 0;
        // Bytes are assembled lowest first, so the bytes 0x01 0x02 read as 0x0201, that is 513.
        for (std::size_t i = 0; i < size; ++i) v |= std::uint64_t{block_[offset + i]} << (8 * i);
        return v;
    }
    std::span<const std::uint8_t> block_;
};

}  // namespace

// ---- the value axis -------------------------------------------------------------------------

void CValueAxis::SetImage(IQelImage* image)
{
    // RefreshUnit and ComputeRange do nothing while no image is set.
    image_ = image;
}

bool CValueAxis::Set(LONG mode, const QelStatedValue& minimum, const QelStatedValue& maximum)
{
    // Either limit being no finite number refuses the whole call, and mode and limits stay as they
    // were. The order of minimum and maximum is not checked.
    if (!Finite(minimum) || !Finite(maximum)) return false;
    mode_ = mode;
    min_ = minimum;
    max_ = maximum;
    return true;
}

void CValueAxis::Get(LONG& mode, QelStatedValue& minimum, QelStatedValue& maximum) const
{
    mode = mode_;
    minimum = min_;
    maximum = max_;
}

void CProfileAxis::RefreshUnit()
{
    // A failed read of the unit changes nothing at all; the unit text is taken only when its own
    // read succeeds.
    if (!image_) return;
    const short oldUnit = tempUnit_;
    short unit = 0;
    if (FAILED(image_->get_TempUnit(&unit))) return;
    CComBSTR text;
    if (SUCCEEDED(image_->get_OutputUnitStr(&text))) unitText_.assign(text.View());
    // The new unit is recorded before the mode check, so an axis that is not fixed still tracks
    // the unit and needs no conversion of its own.
    tempUnit_ = unit;
    if (unit == oldUnit || mode_ != AXIS_FIXED) return;
    double scaleMin = 0.0;
    double scaleMax = 0.0;
    std::array<double, 2> limits{min_.value, max_.value};
    LONG error = 0;
    // The two limits are converted in place from the old unit. If the call fails, the limits are
    // left unchanged.
    if (FAILED(image_->CvtToNewScaleIRVal(oldUnit, &scaleMin, &scaleMax, limits.data(), 2, 0, &error))) return;
    // A conversion that gives no number leaves the limits in the old unit rather than
    // making the axis endless.
    if (!std::isfinite(limits[0]) || !std::isfinite(limits[1])) return;
    min_.value = limits[0];
    max_.value = limits[1];
}

int CProfileAxis::ComputeRange(const ProfileLineList& lines)
{
    // Returns 0 without an image or when a null line ends the walk, and 1 otherwise. Lines after a
    // null entry count neither for the value count nor for the range.
    if (!image_) return 0;
    int result = 1;
    largestCount_ = 0;
    QelStatedValue lowest{kLargestDouble, kQelStatePlain, 0};
    QelStatedValue highest{-kLargestDouble, kQelStatePlain, 0};
    for (const auto& line : lines) {
        if (!line) {
            result = 0;
            break;
        }
        if (!line->Pen().active) continue;
        // The count is held at the largest LONG, so a count above it cannot turn negative.
        largestCount_ = std::max<LONG>(largestCount_, static_cast<LONG>(std::min<std::uint32_t>(
                                                          line->GetValueCount(), std::numeric_limits<LONG>::max())));
        if (mode_ != AXIS_AUTO) continue;
        const auto stats = line->GetStatistics();
        // The statistics are taken whatever their state; only values that are no number
        // at all stay out of the range.
        if (Finite(stats[0]) && stats[0].value < lowest.value) lowest = stats[0];
        if (Finite(stats[1]) && stats[1].value > highest.value) highest = stats[1];
    }
    switch (mode_) {
    case AXIS_AUTO:
        // No finite statistic was found, so lowest still sits above highest; the range falls back
        // to 10 .. 50.
        if (lowest.value > highest.value) {
            lowest = QelStatedValue{10.0, kQelStatePlain, 0};
            highest = QelStatedValue{50.0, kQelStatePlain, 0};
        }
        // A range narrower than 0.1 is widened to one unit: lowest 20.0 and highest 20.05 give
        // 20.0 .. 21.0.
        if (std::fabs(lowest.value - highest.value) < 0.1) highest = QelStatedValue{lowest.value + 1.0, kQelStatePlain, 0};
        min_ = lowest;
        max_ = highest;
        break;
    // The image's scale is a pair of floats; it replaces only the limits' values, and their states
    // stay.
    case AXIS_IRSCALE: {
        float fmin = 0.0f;
        float fmax = 0.0f;
        short scaleType = 0;
        LONG error = 0;
        if (SUCCEEDED(image_->GetScale(&fmin, &fmax, &scaleType, &error)) && std::isfinite(fmin) &&
            std::isfinite(fmax)) {
            min_.value = fmin;
            max_.value = fmax;
        }
        break;
    }
    // The fixed mode keeps the limits given by Set, ReadRecord or RefreshUnit.
    default:
        break;
    }
    return result;
}

std::vector<std::uint8_t> CProfileAxis::Record() const
{
    // Version 2 fields in order: mode, maximum with its state, minimum with its state, each state
    // followed by a zero word, and finally the unit.
    QelRecordWriter writer(kRecordTag, 2);
    qel::ByteWriter& out = writer.out();
    out.i16(static_cast<std::int16_t>(mode_));
    out.f64(max_.value);
    out.i32(max_.state);
    out.u32(0);
    out.f64(min_.value);
    out.i32(min_.state);
    out.u32(0);
    out.i16(tempUnit_);
    return writer.bytes();
}

void CProfileAxis::ReadRecord(const QelRecord& record)
{
    // Every field is read before anything is applied, so a short record throws and leaves the axis
    // untouched. A version-1 record carries no unit and keeps the current one.
    if (record.version < 1) return;
    qel::ByteReader in = record.fields();
    const LONG mode = in.i16();
    QelStatedValue maximum;
    maximum.value = in.f64();
    maximum.state = in.i32();
    (void)in.u32();
    QelStatedValue minimum;
    minimum.value = in.f64();
    minimum.state = in.i32();
    (void)in.u32();
    if (in.failed()) throw CQelArchiveError{36, "record 1002 is shorter than its 54 bytes"};
    short unit = tempUnit_;
    if (record.version >= 2) {
        unit = in.i16();
        if (in.failed()) throw CQelArchiveError{36, "record 1002 of version 2 is shorter than its 56 bytes"};
    }
    // Limits that are no numbers are refused; the axis keeps its mode and limits then.
    (void)Set(mode, minimum, maximum);
    // The unit is taken even when Set refused the limits.
    tempUnit_ = unit;
}

void CProfileAxis::Serialize(CQelArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteBeginObject();
        archive.WriteRecord(Record());
        archive.WriteEndObject();
        return;
    }
    // Records with any other tag in the object are passed over.
    archive.ReadObject([this](const QelRecord& record) {
        if (record.tag == kRecordTag) ReadRecord(record);
    });
}

// ---- the plot -------------------------------------------------------------------------------

CProfilePlot::CProfilePlot(CProfileAxis* axis, HMODULE resources)
    : table_(kProfileColumns, true, false), resources_(resources), axis_(axis)
{
    // The brush and pen start from the member colours; SetPlotColor and SetAxesColor replace them
    // later.
    plotBrush_ = CreateSolidBrush(plotColor_);
    axesPen_ = CreatePen(PS_SOLID, 1, axesColor_);
    // The font keeps the held log font except for a height of 22 logical units (negative means
    // character height) and weight 100. The old handle is deleted and cleared first.
    LOGFONTW font = font_.m_logFont;
    font.lfHeight = -22;
    font.lfWeight = 100;
    if (font_.m_hFont) {
        DeleteObject(font_.m_hFont);
        font_.m_hFont = nullptr;
    }
    font_.CreateFromLogFont(font);
    table_.LoadResources(resources_);
    BuildTableColumns();
    SetMoreText();
}

CProfilePlot::~CProfilePlot()
{
    if (plotBrush_) DeleteObject(plotBrush_);
    if (axesPen_) DeleteObject(axesPen_);
}

// Each column gets its title from the resources, or the English fallback when none is found, plus
// its width and default visibility. Column 0 is aligned left and all others centred.
void CProfilePlot::BuildTableColumns()
{
    struct Column {
        UINT text;
        std::u16string_view fallback;
        LONG width;
        bool shown;
    };
    static constexpr std::array<Column, kProfileColumns> columns = {{
        {504, u"Label", 240, true},
        {2004, u"Cursor", 190, true},
        {2108, u"Min", 150, true},
        {2109, u"Max", 150, true},
        {2110, u"Avg", 150, false},
        {2008, u"Cursor X", 230, false},
        {2009, u"Cursor Y", 230, false},
    }};
    for (int i = 0; i < kProfileColumns; ++i) {
        const Column& c = columns[static_cast<std::size_t>(i)];
        table_.SetColumn(i, LoadText(resources_, c.text, c.fallback), c.width, i == 0 ? kGraphAlignLeft : kGraphAlignCentre);
    }
    for (int i = 0; i < kProfileColumns; ++i)
        if (!columns[static_cast<std::size_t>(i)].shown) table_.SetColumnShown(i, false);
}

void CProfilePlot::SetMoreText()
{
    // The overflow text is loaded from the resources like the column titles, with its own
    // fallback.
    table_.SetOverflowText(LoadText(resources_, 1438, u"More..."));
}

void CProfilePlot::SetPlotColor(COLORREF color)
{
    plotColor_ = color;
    // The old brush is deleted before the new one is made, so only one is ever held.
    if (plotBrush_) DeleteObject(plotBrush_);
    plotBrush_ = CreateSolidBrush(color);
}

void CProfilePlot::SetAxesColor(COLORREF color)
{
    axesColor_ = color;
    if (axesPen_) DeleteObject(axesPen_);
    axesPen_ = CreatePen(PS_SOLID, 1, color);
}

LONG CProfilePlot::HitTestTable(int x, int y) const
{
    return table_.HitTest(x, y);
}

int CProfilePlot::Draw(CQelDC& dc, const RECT& rect, ProfileLineList& lines)
{
    // Rows are counted over every non-null line, and only over active ones when inactive lines are
    // hidden; the table is drawn only when its flag is checked and at least one row results.
    const bool onlyActive = hideInactive != 0;
    int rows = 0;
    for (const auto& line : lines)
        if (line && (!onlyActive || line->Pen().active)) ++rows;
    const bool useTable = tableFlag == BST_CHECKED && !lines.empty() && rows > 0;

    RECT area = rect;
    if (useTable) {
        table_.Layout(&dc, rows, area);
        table_.ClearRows();
        // The plot ends 40 units above the table, or 40 above the rect's bottom without one.
        plotRect_.bottom = table_.TableTop() - 40;
    } else {
        // No rows are drawn, so none may answer a click from an earlier draw.
        table_.ClearRows();
        plotRect_.bottom = rect.bottom - 40;
    }
    // With the font height of 22 set in the constructor, the plot starts 42 units below the rect's
    // top, leaving room for the unit text.
    plotRect_.top = rect.top + std::abs(font_.m_logFont.lfHeight) + 20;
    plotRect_.right = rect.right - 10;
    // Labels of three digits get a margin of 80; for limits 0 .. 1200 the margin grows to 115 to
    // make room for four digits.
    plotRect_.left = rect.left + (axis_->Maximum().value < 999 && axis_->Minimum().value > -999 ? 80 : 115);

    // The whole rect, table area included, is filled before the table draws over it.
    dc.FillRect(rect, plotBrush_);
    DrawAxis(dc);

    // 0 for an empty list or when a null entry stops the walk, otherwise 1.
    int result = lines.empty() ? 0 : 1;
    int row = 0;
    for (auto& line : lines) {
        if (!line) {
            result = 0;
            break;
        }
        if (useTable && (!onlyActive || line->Pen().active)) DrawTableRow(row++, *line);
        // With one value or none there is nothing to spread along x, so lines are drawn only when
        // the largest count is above 1.
        if (line->Pen().active && axis_->LargestCount() > 1) DrawLine(dc, *line);
    }
    if (useTable) table_.Draw(dc);
    return result;
}

void CProfilePlot::DrawAxis(CQelDC& dc)
{
    const HGDIOBJ oldPen = dc.SelectObject(axesPen_);
    const HGDIOBJ oldFont = dc.SelectObject(font_.m_hFont);
    dc.SetTextColor(textColor_);
    dc.SetBkMode(TRANSPARENT);
    TEXTMETRICW metrics{};
    const HDC attrib = dc.m_hAttribDC ? dc.m_hAttribDC : dc.m_hDC;
    // Half the text height centres each label on its tick; without metrics a height of 32 is
    // assumed, giving 16.
    const LONG halfText = (attrib && GetTextMetricsW(attrib, &metrics) ? metrics.tmHeight : 32) / 2;

    const double minimum = axis_->Minimum().value;
    const double maximum = axis_->Maximum().value;
    const double height = std::abs(static_cast<double>(plotRect_.bottom) - plotRect_.top);
    const double valuePerPixel = (maximum - minimum) / height;
    // The floor of 0.1 keeps the tick positions from dividing by zero, while the step choice uses
    // the raw difference.
    const double range = std::max(maximum - minimum, 0.1);
    static constexpr std::array<double, 13> steps = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    double step = 1000;
    for (const double s : steps) {
        // The first step at least 20 pixels apart is taken: limits 0 .. 100 over 400 pixels give
        // 0.25 per pixel, so step 5 and 21 ticks.
        if (s >= 20 * valuePerPixel) {
            step = s;
            break;
        }
    }
    const char* format = "%.0f";
    if (step < 1) {
        format = "%.1f";
        // One-decimal labels are wider; the move also shifts every line drawn after this, and Draw
        // recomputes left on each call, so the shift does not add up.
        plotRect_.left += 25;
    }

    const LONG left = plotRect_.left;
    const LONG top = plotRect_.top;
    const LONG bottom = plotRect_.bottom;
    dc.MoveTo(left, top);
    dc.LineTo(left, bottom);
    dc.LineTo(plotRect_.right + 1, bottom);

    const std::u16string& unit = axis_->UnitText();
    dc.SetTextAlign(TA_BOTTOM | TA_CENTER);
    Text(dc, left, top - 8, unit);

    if (std::isfinite(minimum) && std::isfinite(maximum)) {
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        // The first tick is the smallest multiple of the step at or above the minimum: minimum
        // 12.3 with step 5 gives 3, so the first tick is at 15.
        const double first = std::ceil(minimum / step);
        // Ticks are counted from the first one rather than summed up, and the top one is
        // not lost to the last bit of a decimal step.
        const double slack = step * 1e-9;
        for (int k = 0; k < kMaxTicks; ++k) {
            const double value = (first + k) * step;
            if (value > maximum + slack) break;
            // With 0 .. 100 over 400 pixels, the tick at 25 lies 100 pixels above the bottom.
            const LONG y = bottom - ToCoord(std::floor((value - minimum) / range * height + 0.5));
            dc.MoveTo(left - 10, y);
            // A tick reaches 10 units left of the axis, and right across the plot when grid lines
            // are on.
            dc.LineTo(gridLines ? plotRect_.right : left, y);
            char label[64];
            std::snprintf(label, sizeof label, format, value);
            // Labels end 15 units left of the axis, right-aligned.
            Text(dc, left - 15, y - halfText, Widen(label));
        }
    }
    dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
}

void CProfilePlot::DrawLine(CQelDC& dc, CProfileLine& line)
{
    const HGDIOBJ oldPen = dc.SelectObject(line.Pen().Pen());
    dc.SetBkMode(TRANSPARENT);

    const double minimum = axis_->Minimum().value;
    const double maximum = axis_->Maximum().value;
    const LONG left = plotRect_.left;
    const LONG right = plotRect_.right;
    const LONG top = plotRect_.top;
    const LONG bottom = plotRect_.bottom;
    const double width = static_cast<double>(right) - left;
    const double height = std::abs(static_cast<double>(bottom) - top);
    // Equal limits use a range of 1 so that y needs no division by zero.
    const double range = maximum == minimum ? 1.0 : maximum - minimum;
    const LONG n = axis_->LargestCount();
    // Points spread over the largest count of any active line. With a width of 400 and a count of
    // 5, the offsets are 0, 100, 200, 300 and 400, so a line of 3 values ends at 200.
    const double divisor = std::max<LONG>(n - 1, 1);
    const bool reversed = line.Pen().reversed != 0;
    const bool hasCursor = line.GetCursorEnabled() != 0;
    const LONG cursorIndex = line.GetCursorIndex();
    // The lowest row inside the plot, held at top when the plot has no height.
    const LONG lowY = std::max(top, bottom - 1);

    // Positions are rebuilt on every draw, and only while the cursor is on; otherwise they stay
    // empty.
    line.ClearDrawnX();
    LONG cursorX = -1;

    // The current stroke goes out as one polyline when it ends.
    std::vector<POINT> stroke;
    const auto flush = [&dc, &stroke] {
        if (stroke.size() >= 2) dc.Polyline(stroke.data(), static_cast<int>(stroke.size()));
        stroke.clear();
    };
    // Up means no point is in the stroke, In means the last point lay inside the limits, and Out
    // means it lay beyond one of them.
    enum class Pen { Up, In, Out };
    Pen pen = Pen::Up;
    LONG edge = 0;

    const std::uint32_t count = line.GetValueCount();
    const bool finiteAxis = std::isfinite(minimum) && std::isfinite(maximum);
    for (std::uint32_t i = 0; i < count; ++i) {
        QelStatedValue v;
        // A value that cannot be read ends the line, and the later values are not drawn.
        if (!line.GetValue(i, v)) break;
        const LONG offset = RoundCoord(static_cast<double>(i) * width / divisor);
        const LONG x = std::clamp<LONG>(reversed ? right - offset : left + offset, std::min(left, right),
                                        std::max(left, right));
        if (hasCursor) {
            line.AddDrawnX(x);
            if (static_cast<LONG>(i) == cursorIndex) cursorX = x;
        }
        // A value that is invalid or no number breaks the stroke, and so does an axis that is not
        // finite. A single point between two breaks is never drawn, since flush needs two points.
        if (v.state == kQelStateInvalid || !std::isfinite(v.value) || !finiteAxis) {
            flush();
            pen = Pen::Up;
            continue;
        }
        // With an axis of 0 .. 50, values 10 then 60 draw a segment from the point of 10 to the
        // top edge at the x of 60, where the stroke ends.
        if (v.value < minimum || v.value > maximum) {
            const LONG y = v.value < minimum ? lowY : top;
            if (pen == Pen::In) {
                stroke.push_back(POINT{x, y});
                flush();
            }
            // Later points of the run are not drawn; the way back in starts at the edge
            // the run last stood on.
            pen = Pen::Out;
            edge = y;
            continue;
        }
        // With limits 0 .. 50, a height of 400 and bottom 500, the value 25 lands at y 299.
        const LONG y = std::clamp<LONG>(RoundCoord(bottom - 1 - (v.value - minimum) * height / range), top, lowY);
        // Coming back in, the new stroke starts at this point's x on the edge the run left from,
        // giving a vertical segment up or down to the point.
        if (pen == Pen::Out) {
            flush();
            stroke.push_back(POINT{x, edge});
        } else if (pen == Pen::Up) {
            flush();
        }
        stroke.push_back(POINT{x, y});
        pen = Pen::In;
    }
    flush();

    // The mark is drawn only when the cursor index lay among the values actually drawn; otherwise
    // -1 is stored, meaning no mark.
    if (hasCursor && cursorIndex >= 0 && static_cast<std::uint32_t>(cursorIndex) < count && cursorX != -1) {
        // A one-unit pen in the line's colour is made and deleted for each mark.
        const HPEN mark = CreatePen(PS_SOLID, 1, line.Pen().Color());
        const HGDIOBJ previous = dc.SelectObject(mark);
        dc.MoveTo(cursorX, bottom - 1);
        dc.LineTo(cursorX, top - 1);
        dc.SelectObject(previous);
        DeleteObject(mark);
    } else {
        cursorX = -1;
    }
    line.SetCursorX(cursorX);
    dc.SelectObject(oldPen);
}

void CProfilePlot::DrawTableRow(int row, CProfileLine& line)
{
    GraphRowRecord record;
    record.shown = 1;
    // The row is checked exactly when the line is active.
    record.itemId = line.AnalysisId();
    record.color = line.Pen().Color();
    record.checked = line.Pen().active;
    table_.AddRow(row, record);

    CValueFormatterW formatter;
    formatter.Init(true, false, 1, true);
    const auto format = [&formatter](const QelStatedValue& v) -> std::u16string {
        // Values in the invalid state show as a dash; a formatter that returns no text leaves the
        // cell empty.
        if (v.state == kQelStateInvalid) return u"-";
        const char16_t* text = formatter.Format(QelValueWithState{v.value, v.state}, 24);
        return text ? std::u16string(text) : std::u16string();
    };

    std::u16string label = line.GetLabel();
    // Reversed lines are marked with an "R " in front of their label.
    if (line.Pen().reversed) label.insert(0, u"R ");
    table_.SetCellText(row, 0, label);

    const bool hasCursor = line.GetCursorEnabled() != 0;
    const LONG index = line.GetCursorIndex();
    QelStatedValue atCursor;
    // The cursor cell shows a value only when the cursor is on and its index is one GetValue can
    // read.
    if (hasCursor && index >= 0 && line.GetValue(static_cast<std::uint32_t>(index), atCursor))
        table_.SetCellText(row, 1, format(atCursor));
    else
        table_.SetCellText(row, 1, u"-");

    const auto stats = line.GetStatistics();
    // Columns 2 to 4 take the three statistics in order: minimum, maximum and average, as their
    // titles name them.
    for (int c = 0; c < 3; ++c) table_.SetCellText(row, 2 + c, format(stats[static_cast<std::size_t>(c)]));

    if (hasCursor) {
        const POINT at = line.GetCursorPos();
        table_.SetCellText(row, 5, Widen(std::to_string(at.x).c_str()));
        table_.SetCellText(row, 6, Widen(std::to_string(at.y).c_str()));
    } else {
        table_.SetCellText(row, 5, u"-");
        table_.SetCellText(row, 6, u"-");
    }
}

// ---- the plot's records ---------------------------------------------------------------------

std::vector<std::uint8_t> CProfilePlot::Record() const
{
    // All fields are 32-bit: the three flags, five colours, then one visibility flag per column.
    QelRecordWriter writer(kRecordTag, 1);
    qel::ByteWriter& out = writer.out();
    out.i32(gridLines);
    out.i32(tableFlag);
    out.i32(hideInactive);
    out.u32(plotColor_);
    out.u32(textColor_);
    out.u32(axesColor_);
    out.u32(table_.BackColor());
    out.u32(table_.TextColor());
    for (int i = 0; i < kProfileColumns; ++i) out.i32(table_.IsColumnShown(i) ? 1 : 0);
    return writer.bytes();
}

void CProfilePlot::ReadRecord(const QelRecord& record)
{
    if (record.version < 1) return;
    // Every field is read before any is applied, so a short record throws and leaves the plot
    // unchanged.
    qel::ByteReader in = record.fields();
    const LONG grid = in.i32();
    const LONG table = in.i32();
    const LONG hide = in.i32();
    const COLORREF plot = in.u32();
    const COLORREF text = in.u32();
    const COLORREF axes = in.u32();
    const COLORREF tableBack = in.u32();
    const COLORREF tableText = in.u32();
    std::array<LONG, kProfileColumns> shown{};
    for (LONG& s : shown) s = in.i32();
    if (in.failed()) throw CQelArchiveError{36, "record 1001 is shorter than its 80 bytes"};
    gridLines = grid;
    tableFlag = table;
    hideInactive = hide;
    // Colours with GDI objects go through their setters so that the brush and pen are rebuilt.
    SetPlotColor(plot);
    textColor_ = text;
    SetAxesColor(axes);
    table_.SetBackColor(tableBack);
    table_.SetTextColor(tableText);
    for (int i = 0; i < kProfileColumns; ++i) table_.SetColumnShown(i, shown[static_cast<std::size_t>(i)] != 0);
}

void CProfilePlot::Serialize(CQelArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteBeginObject();
        archive.WriteRecord(Record());
        archive.WriteEndObject();
        return;
    }
    archive.ReadObject([this](const QelRecord& record) {
        if (record.tag == kRecordTag) ReadRecord(record);
    });
}

bool CProfilePlot::ApplyLegacyBlock(std::span<const std::uint8_t> block)
{
    // Each field is applied only when all of its bytes are in the block; fields that are missing
    // keep their present values.
    const BlockFields f(block);
    LONG version = 0;
    // False only when the block cannot even hold the version; a version below 1 is accepted but
    // applies nothing.
    if (!f.I32(4, version)) return false;
    if (version < 1) return true;
    LONG v = 0;
    if (f.I32(8, v)) gridLines = v;
    if (f.I32(12, v)) tableFlag = v;
    if (f.I32(16, v)) hideInactive = v;
    if (f.I32(20, v)) SetPlotColor(static_cast<COLORREF>(v));
    if (f.I32(24, v)) textColor_ = static_cast<COLORREF>(v);
    if (f.I32(28, v)) SetAxesColor(static_cast<COLORREF>(v));
    if (f.I32(32, v)) table_.SetBackColor(static_cast<COLORREF>(v));
    if (f.I32(36, v)) table_.SetTextColor(static_cast<COLORREF>(v));
    // The axis part covers bytes 40 to 69: the mode at 40, the maximum at 42 with its state at 50,
    // and the minimum at 58 with its state at 66. Set refuses limits that are no numbers.
    if (f.Has(40, 30)) {
        QelStatedValue maximum{f.F64(42), 0, 0};
        QelStatedValue minimum{f.F64(58), 0, 0};
        (void)f.I32(50, maximum.state);
        (void)f.I32(66, minimum.state);
        (void)axis_->Set(f.I16(40), minimum, maximum);
    }
    // The font takes 92 bytes: five 32-bit fields, eight single bytes, then the face name as 32
    // little-endian UTF-16 units.
    if (f.Has(78, 92)) {
        LOGFONTW font{};
        (void)f.I32(78, font.lfHeight);
        (void)f.I32(82, font.lfWidth);
        (void)f.I32(86, font.lfEscapement);
        (void)f.I32(90, font.lfOrientation);
        (void)f.I32(94, font.lfWeight);
        font.lfItalic = f.U8(98);
        font.lfUnderline = f.U8(99);
        font.lfStrikeOut = f.U8(100);
        font.lfCharSet = f.U8(101);
        font.lfOutPrecision = f.U8(102);
        font.lfClipPrecision = f.U8(103);
        font.lfQuality = f.U8(104);
        font.lfPitchAndFamily = f.U8(105);
        for (std::size_t i = 0; i < LF_FACESIZE; ++i)
            font.lfFaceName[i] = static_cast<WCHAR>(f.U8(106 + 2 * i) | f.U8(107 + 2 * i) << 8);
        // The last unit is forced to zero, so even a full stored name is terminated.
        font.lfFaceName[LF_FACESIZE - 1] = 0;
        if (font_.m_hFont) {
            DeleteObject(font_.m_hFont);
            font_.m_hFont = nullptr;
        }
        font_.CreateFromLogFont(font);
    }
    // Column visibility follows the font from offset 170, one 32-bit flag per column, only in
    // version 2 and later.
    if (version >= 2)
        for (int i = 0; i < kProfileColumns; ++i)
            if (f.I32(170 + 4 * static_cast<std::size_t>(i), v)) table_.SetColumnShown(i, v != 0);
    return true;
}
