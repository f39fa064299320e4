#include "HistogramPlot.h"

ThresholdState::ThresholdState() : stepColor(GetSysColor(2)), bandColor(GetSysColor(COLOR_BTNFACE)) {}

CHistogramAxis::CHistogramAxis() = default;
CHistogramAxis::~CHistogramAxis() = default;
void CHistogramAxis::Set(LONG mode, const QelStatedValue& minimum, const QelStatedValue& maximum)
{
    mode_ = mode;
    minimum_ = minimum;
    maximum_ = maximum;
}
void CHistogramAxis::Get(LONG& mode, QelStatedValue& minimum, QelStatedValue& maximum) const
{
    mode = mode_;
    minimum = minimum_;
    maximum = maximum_;
}
void CHistogramAxis::GetLimits(QelStatedValue& minimum, QelStatedValue& maximum) const
{
    minimum = minimum_;
    maximum = maximum_;
}
void CHistogramAxis::SetPercentMax(float f) { percentMax_ = f < kHistMinPercentMax ? kHistMinPercentMax : f; }
void CHistogramAxis::SetImage(IQelImage* image) { image_ = image; }
void CHistogramAxis::RefreshFromImage() {}
void CHistogramAxis::ReadIRScale() {}
std::vector<std::uint8_t> CHistogramAxis::RecordBytes() const { return {}; }
void CHistogramAxis::ApplyRecord(const QelRecord&) {}
void CHistogramAxis::Serialize(CQelArchive&) {}
void CHistogramAxis::ApplyLegacyBlock(std::span<const std::uint8_t>) {}

CFreqSeries::CFreqSeries(IUnknown* analysis, LONG analysisId, LONG classes, ThresholdState* thresholds)
    : CAnaSeries(analysis, analysisId), classes_(classes), thresholds_(thresholds)
{
}
CFreqSeries::~CFreqSeries() = default;
void CFreqSeries::Refresh() { CAnaSeries::Refresh(); }
void CFreqSeries::WriteRequest() {}
void CFreqSeries::SetClassCount(LONG) {}
void CFreqSeries::SetRange(const QelStatedValue&, const QelStatedValue&) {}
void CFreqSeries::SetRangeMode(LONG) {}
void CFreqSeries::SetThresholds(const QelStatedValue*, const QelStatedValue*) {}
void CFreqSeries::ApplyStep(bool, const QelStatedValue&) {}
void CFreqSeries::ApplyBand(bool, const QelStatedValue&, const QelStatedValue&) {}
LONG CFreqSeries::GetCount() const { return 0; }
double CFreqSeries::ClassShare(LONG) const { return 0.0; }
double CFreqSeries::LargestShare() const { return 0.0; }
double CFreqSeries::BelowRangeShare() const { return 0.0; }
double CFreqSeries::AboveRangeShare() const { return 0.0; }
void CFreqSeries::GetShares(QelStatedValue& below, QelStatedValue& above, QelStatedValue& between) const
{
    below = above = between = QelStatedValue{};
}

CCurveStyle::CCurveStyle() = default;
CCurveStyle::~CCurveStyle() = default;
void CCurveStyle::Set(COLORREF, LONG, LONG) {}
void CCurveStyle::Get(COLORREF& c, LONG& w, LONG& s) const
{
    c = color;
    w = width;
    s = penStyle;
}

CHistogramCurve::CHistogramCurve(IUnknown* analysis, LONG analysisId, ThresholdState* thresholds, LONG classes)
    : CFreqSeries(analysis, analysisId, classes, thresholds)
{
}

LONG HistogramClassCount(double, double, double, LONG setting) { return setting; }

CHistogramPlot::CHistogramPlot(CHistogramAxis* axis, ThresholdState* thresholds)
    : axis_(axis), table_(kHistColumnCount, false, true), thresholds_(thresholds)
{
}
CHistogramPlot::~CHistogramPlot() = default;
void CHistogramPlot::InitTable(HMODULE module) { resourceModule_ = module; }
int CHistogramPlot::Draw(CQelDC&, const RECT&, const HistogramCurveList&) { return 1; }
void CHistogramPlot::DrawBars(CQelDC&, const CHistogramCurve&) {}
void CHistogramPlot::FillRow(int, const CHistogramCurve&) {}
int CHistogramPlot::ValueToX(double) const { return plotRect_.left; }
QelStatedValue CHistogramPlot::XToValue(int) const { return axis_->Minimum(); }
bool CHistogramPlot::CanDragThresholds() const { return plotRect_.right > plotRect_.left; }
void CHistogramPlot::SetStep(double) {}
void CHistogramPlot::SetBandLow(double) {}
void CHistogramPlot::SetBandHigh(double) {}
void CHistogramPlot::HideThresholdColumns() {}
void CHistogramPlot::SetPlotColor(COLORREF c) { plotColor_ = c; }
void CHistogramPlot::SetTextColor(COLORREF c) { textColor_ = c; }
void CHistogramPlot::SetScaleColor(COLORREF c) { scaleColor_ = c; }
std::vector<std::uint8_t> CHistogramPlot::RecordBytes() const { return {}; }
void CHistogramPlot::ApplyRecord(const QelRecord&) {}
void CHistogramPlot::Serialize(CQelArchive&) {}
void CHistogramPlot::ApplyLegacyBlock(std::span<const std::uint8_t>) {}
void CHistogramPlot::DrawTemperatureAxis(CQelDC&) {}
void CHistogramPlot::DrawPercentAxis(CQelDC&) {}
void CHistogramPlot::DrawBand(CQelDC&) {}
void CHistogramPlot::DrawStep(CQelDC&) {}
int CHistogramPlot::TextHalf(CQelDC&) const { return 16; }
