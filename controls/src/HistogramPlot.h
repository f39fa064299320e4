// The histogram's data and plot: the frequency table the SDK computes for one measurement,
// the temperature and percentage axes, the bars of the active curve, the step and band
// thresholds, the result table's rows, and the plot's and axis's records in the control's
// archive. Everything here runs on the control's UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "GraphEngine.h"
#include "ProfilePlot.h"
#include "QELSDK.h"
#include "anadata/AnaDataRecord.h"
#include "archive/QelArchive.h"
#include "com/ptr.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"
#include "win/types.h"

// ---- thresholds -----------------------------------------------------------------------------

enum HistThresholdMode : LONG {
    HTHRESH_NONE = 0,
    HTHRESH_STEP = 1,
    HTHRESH_BAND = 2,
};

// The thresholds of one histogram, owned by the control; the plot and every curve read it.
struct ThresholdState {
    // Step colour from the system's active-caption colour, band colour from the button face.
    ThresholdState();

    LONG mode = HTHRESH_NONE;
    QelStatedValue step{};
    QelStatedValue bandLow{};
    QelStatedValue bandHigh{};
    COLORREF stepColor = 0;
    COLORREF bandColor = 0;
};

// ---- the temperature axis -------------------------------------------------------------------

enum HistAxisMode : LONG {
    HAXIS_FIXED = 0,
    HAXIS_AUTO = 1,
    HAXIS_IRSCALE = 2,
};

// The frequency request's range modes (offset 24 of the request record).
enum FreqRangeMode : LONG {
    FREQ_RANGE_GIVEN = 0,     // automatic axis
    FREQ_RANGE_SCALE = 1,     // the colour scale's range, filled in by the SDK
    FREQ_RANGE_FIXED = 2,     // fixed axis
};

// The smallest span ticks, bars and the value mapping work with.
inline constexpr double kHistMinSpan = 0.1;
// The percentage axis never ends below this fraction.
inline constexpr float kHistMinPercentMax = 0.001f;
// The most classes the class count is ever set to, and the most bars drawn.
inline constexpr LONG kHistMaxClassCount = 9999;
inline constexpr LONG kHistMaxDrawnClasses = 10000;
// The class-count setting and the count a curve starts with.
inline constexpr LONG kHistClassCountSetting = 64;
// The class width the SDK reports until asked (its finest frequency resolution).
inline constexpr double kHistDefaultClassWidth = 0.05;

// The histogram's temperature axis: the value axis it shares with the profile (image, unit,
// limits, mode, with their Set and Get), the percentage axis's top and the unit text.
class CHistogramAxis : public CValueAxis {
public:
    CHistogramAxis();
    ~CHistogramAxis() override;

    void GetLimits(QelStatedValue& minimum, QelStatedValue& maximum) const;

    // Stores the larger of f and 0.001.
    void SetPercentMax(float f);
    float PercentMax() const { return percentMax_; }
    void SetPercentFixed(LONG fixed) { percentFixed_ = fixed; }
    LONG PercentFixed() const { return percentFixed_; }

    // Unit and unit text from the image; a fixed axis converts its limits into a new unit;
    // then ReadIRScale. Nothing without an image.
    void RefreshFromImage();
    // Not for a fixed axis: the colour scale's limits, or 10 to 40 without an image.
    void ReadIRScale();

    const std::u16string& UnitText() const { return unitText_; }
    void SetUnitText(std::u16string text) { unitText_ = std::move(text); }

    // Record 1002 (62 bytes, version 2) as stored.
    std::vector<std::uint8_t> RecordBytes() const;
    // Applies a record 1002 of version 1 or more (the unit from version 2). A record too
    // short for what its version promises, or with limits or a percentage that are not
    // finite numbers, throws CQelArchiveError(36) and changes nothing.
    void ApplyRecord(const QelRecord& record);
    // Storing: begin, record 1002, end. Loading: the object that follows, its record 1002
    // applied, other records passed over, nested objects skipped.
    void Serialize(CQelArchive& ar);
    // The axis fields of an older stream's settings block (type 2017, from its length word
    // on): mode and limits from version 1, percentFixed and percentMax from version 3.
    // Fields the block is too short for stay as they are; limits or a percentage that are
    // not finite numbers are not taken.
    void ApplyLegacyBlock(std::span<const std::uint8_t> block);

private:
    LONG percentFixed_ = 0;
    float percentMax_ = 0.5f;
    // Fahrenheit, as the unit the axis starts with, until an image gives its own.
    std::u16string unitText_ = u"\u00B0F";
};

// ---- the frequency series -------------------------------------------------------------------

// One measurement's frequency table: the request it writes for the SDK and the last answer.
class CFreqSeries : public CAnaSeries {
public:
    CFreqSeries(IUnknown* analysis, LONG analysisId, LONG classes, ThresholdState* thresholds);
    ~CFreqSeries() override;

    // Writes the request, finds the measurement again, asks the SDK and keeps its answer
    // (with the range asked for, unless the colour scale's range was asked for).
    void Refresh() override;
    // Only once the measurement was found: the request's fields into the stream.
    void WriteRequest();

    // Ignored below 2.
    void SetClassCount(LONG n);
    void SetRange(const QelStatedValue& minimum, const QelStatedValue& maximum);
    // An axis mode (HistAxisMode) as the request's range mode.
    void SetRangeMode(LONG axisMode);
    // t1 null or not a plain value: no threshold. Otherwise threshold 1 := t1, and unless
    // the mode is step, threshold 2 := t2 when that is a plain value, else step mode.
    void SetThresholds(const QelStatedValue* t1, const QelStatedValue* t2);
    void ApplyStep(bool on, const QelStatedValue& value);
    void ApplyBand(bool on, const QelStatedValue& low, const QelStatedValue& high);

    // The answer's total of valid values, 0 without answer.
    LONG GetCount() const;
    double ClassShare(LONG i) const;
    double LargestShare() const;
    double BelowRangeShare() const;
    double AboveRangeShare() const;
    // Threshold shares in percent by the thresholds' mode; zero states when there is
    // nothing to say.
    void GetShares(QelStatedValue& below, QelStatedValue& above, QelStatedValue& between) const;

    double RangeMin() const { return rangeMin_; }
    double RangeMax() const { return rangeMax_; }
    const QelStatedValue& RangeMinStated() const { return rangeMinStated_; }
    const QelStatedValue& RangeMaxStated() const { return rangeMaxStated_; }
    LONG RangeMode() const { return rangeMode_; }
    LONG ClassCount() const { return classes_; }
    LONG ThresholdMode() const { return thresholdMode_; }
    double Threshold1() const { return threshold1_; }
    double Threshold2() const { return threshold2_; }
    // The last answer, null until the first refresh.
    const qel::anadata::FreqTableBlock* Answer() const { return hasAnswer_ ? &answer_ : nullptr; }
    ThresholdState* Thresholds() const { return thresholds_; }

protected:
    // The answer's fields and the class counts the record has room for; false for a record
    // too short for its fixed part or for the classes it states.
    static bool ReadAnswer(std::span<const std::uint8_t> record, qel::anadata::FreqTableBlock& out);

    double rangeMin_ = 0.0;
    double rangeMax_ = 1.0;
    QelStatedValue rangeMinStated_{0.0, 2, 0};
    QelStatedValue rangeMaxStated_{1.0, 2, 0};
    LONG rangeMode_ = FREQ_RANGE_GIVEN;
    LONG classes_ = 0;
    LONG thresholdMode_ = HTHRESH_NONE;
    double threshold1_ = 0.0;
    double threshold2_ = 0.0;
    bool hasAnswer_ = false;
    qel::anadata::FreqTableBlock answer_;
    ThresholdState* thresholds_;
    CComPtr<IQelAnalysis3> analysis_;
};

// How a curve is drawn: its pen and solid brush, made from colour, width and pen style.
class CCurveStyle {
public:
    CCurveStyle();
    ~CCurveStyle();
    CCurveStyle(const CCurveStyle&) = delete;
    CCurveStyle& operator=(const CCurveStyle&) = delete;

    // Width or style given as -1 stay as they are; pen and brush are made again.
    void Set(COLORREF color, LONG width, LONG style);
    void Get(COLORREF& color, LONG& width, LONG& style) const;

    LONG active = 1;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    COLORREF color = 0;
    LONG width = 2;
    LONG penStyle = PS_SOLID;
};

// One measurement shown by the histogram.
class CHistogramCurve : public CFreqSeries {
public:
    // 64 classes; the thresholds in force taken over (each only when a plain value); one
    // refresh.
    CHistogramCurve(IUnknown* analysis, LONG analysisId, ThresholdState* thresholds,
                    LONG classes = kHistClassCountSetting);

    CCurveStyle style;
};

using HistogramCurveList = std::vector<std::unique_ptr<CHistogramCurve>>;

// The class count for a range at a class width: trunc(span / width) capped at 9999 (64 for
// a width of 0 or less), then the smaller of it and the setting (capped at 9999). Below 2
// the curves keep the count they have.
LONG HistogramClassCount(double minimum, double maximum, double classWidth,
                         LONG setting = kHistClassCountSetting);

// The automatic axis's range (HAXIS_AUTO): every curve asks for the working range; each
// active one is refreshed and widens it to its statistics plus 5 % of the working span (the
// first sets it); then 5 % of the result more on each side. Every curve gets that range and
// the axis is set to it in HAXIS_AUTO. Statistics that are not finite numbers are passed over.
void UpdateAutoRange(CHistogramAxis& axis, const HistogramCurveList& curves);

// ---- the plot -------------------------------------------------------------------------------

// Result table columns.
enum HistColumn : int {
    HCOL_LABEL = 0,
    HCOL_LARGEST = 1,
    HCOL_BELOW_RANGE = 2,
    HCOL_ABOVE_RANGE = 3,
    HCOL_BELOW_THRESHOLD = 4,
    HCOL_BETWEEN = 5,
    HCOL_ABOVE_THRESHOLD = 6,
    HCOL_MIN = 7,
    HCOL_MAX = 8,
    HCOL_AVG = 9,
};
inline constexpr int kHistColumnCount = 10;

class CHistogramPlot {
public:
    CHistogramPlot(CHistogramAxis* axis, ThresholdState* thresholds);
    ~CHistogramPlot();
    CHistogramPlot(const CHistogramPlot&) = delete;
    CHistogramPlot& operator=(const CHistogramPlot&) = delete;

    // The table's resources and columns, overflow text and class-width caption from the
    // resource library (the built-in English words where it has none).
    void InitTable(HMODULE resourceModule);

    // The plot, bars of the first active curve, thresholds, axes and table into rect
    // (logical units). 0 when the list holds a missing curve.
    int Draw(CQelDC& dc, const RECT& rect, const HistogramCurveList& curves);
    void DrawBars(CQelDC& dc, const CHistogramCurve& curve);
    // Row `row` of the table for this curve.
    void FillRow(int row, const CHistogramCurve& curve);

    // Temperatures and x positions on the plot of the last draw. A plot of no width maps
    // every x to the axis minimum.
    int ValueToX(double v) const;
    QelStatedValue XToValue(int x) const;
    // False while the plot has no width: the thresholds cannot be dragged then.
    bool CanDragThresholds() const;

    void SetStep(double value);
    void SetBandLow(double value);
    void SetBandHigh(double value);
    // Thresholds switched off: the threshold columns are hidden.
    void HideThresholdColumns();

    void SetPlotColor(COLORREF color);
    void SetTextColor(COLORREF color);
    void SetScaleColor(COLORREF color);
    COLORREF PlotColor() const { return plotColor_; }
    COLORREF TextColor() const { return textColor_; }
    COLORREF ScaleColor() const { return scaleColor_; }

    LONG GridLines() const { return gridLines_; }
    void SetGridLines(LONG on) { gridLines_ = on; }
    LONG TableShown() const { return tableShown_; }
    void SetTableShown(LONG shown) { tableShown_ = shown; }
    LONG HideInactive() const { return hideInactive_; }
    void SetHideInactive(LONG hide) { hideInactive_ = hide; }
    LONG ShowClassWidth() const { return showClassWidth_; }
    void SetShowClassWidth(LONG show) { showClassWidth_ = show; }

    CGraphTable& Table() { return table_; }
    const CGraphTable& Table() const { return table_; }
    // The analysis id of the row whose check box holds the point, or -1.
    LONG HitTest(int x, int y) const { return table_.HitTest(x, y); }
    const RECT& PlotRect() const { return plotRect_; }
    int ClassWidthLineY() const { return classWidthLineY_; }
    CQelFont& Font() { return font_; }
    const std::u16string& ClassWidthCaption() const { return classWidthCaption_; }

    // Record 1001 (96 bytes, version 1) as stored.
    std::vector<std::uint8_t> RecordBytes() const;
    // Applies a record 1001 of version 1 or more; one too short throws CQelArchiveError(36)
    // and changes nothing.
    void ApplyRecord(const QelRecord& record);
    // Storing: begin, record 1001, end. Loading: the object that follows.
    void Serialize(CQelArchive& ar);
    // The plot fields of an older stream's settings block (type 2017): flags, colours and
    // the font from version 1, the column flags from version 2, show class width from
    // version 3. Fields the block is too short for stay as they are.
    void ApplyLegacyBlock(std::span<const std::uint8_t> block);

private:
    void DrawTemperatureAxis(CQelDC& dc);
    void DrawPercentAxis(CQelDC& dc);
    void DrawBand(CQelDC& dc);
    void DrawStep(CQelDC& dc);
    int TextHalf(CQelDC& dc) const;

    RECT plotRect_{};
    int classWidthLineY_ = 0;
    LONG gridLines_ = 1;
    LONG tableShown_ = 1;
    LONG hideInactive_ = 0;
    LONG showClassWidth_ = 0;
    COLORREF plotColor_ = 0xFFFFFF;
    HBRUSH plotBrush_ = nullptr;
    COLORREF textColor_ = 0;
    COLORREF scaleColor_ = 0;
    HPEN scalePen_ = nullptr;
    CQelFont font_;
    CHistogramAxis* axis_;
    CGraphTable table_;
    std::u16string classWidthCaption_;
    ThresholdState* thresholds_;
    HMODULE resourceModule_ = nullptr;
};
