#include "ProfileLine.h"

#include "QELSDK.h"

ProfileLineSettings FindLineSettings(const ProfileLineSettingsMap& map, LONG lineKey)
{
    const auto it = map.find(lineKey);
    return it != map.end() ? it->second : ProfileLineSettings{};
}

CLinePen::CLinePen()
{
    pen_ = CreatePen(style_, width_, color_);
}

CLinePen::~CLinePen()
{
    if (pen_) DeleteObject(pen_);
}

void CLinePen::Set(COLORREF color, LONG width, LONG style)
{
    color_ = color;
    if (width != -1) width_ = width;
    if (style != -1) style_ = style;
    if (pen_) DeleteObject(pen_);
    pen_ = CreatePen(style_, width_, color_);
}

CIRValueSeries::CIRValueSeries(IUnknown* analysis, LONG analysisId) : CAnaSeries(analysis, analysisId)
{
    if (analysis) analysis->QueryInterface(IID_IQelAnalysis3, reinterpret_cast<void**>(&analysis_));
}

void CIRValueSeries::Update()
{
    CAnaSeries::Refresh();
}

bool CIRValueSeries::GetValue(std::uint32_t i, QelStatedValue& out)
{
    if (i >= valueCount_) return false;
    return request_.GetValue(i, out);
}

CProfileLine::CProfileLine(IUnknown* analysis, LONG analysisId) : CIRValueSeries(analysis, analysisId)
{
    CProfileLine::RefreshKey();
}

CProfileLine::~CProfileLine() = default;

void CProfileLine::RefreshKey()
{
    ClearDrawnX();
    Update();
    if (record_) lineKey_ = record_->number;
}

ProfileLineSettings CProfileLine::Settings() const
{
    return ProfileLineSettings{pen_.reversed, pen_.active, pen_.Color(), pen_.Style(), lineKey_};
}

void CProfileLine::Apply(const ProfileLineSettings& settings)
{
    pen_.Set(settings.color, -1, settings.style);
    pen_.reversed = settings.reversed;
    pen_.active = settings.active;
}

LONG CProfileLine::NearestIndex(LONG) const
{
    return -1;
}
