/*
 * Holds one line of the profile graph: a GDI pen with its reversed and active flags, the IR values
 * read through IQelAnalysis3, and the key under which the line's saved settings are kept.
 * CProfileLine builds on CIRValueSeries. RefreshKey clears the drawn positions, reloads the values
 * and takes the key from the record. NearestIndex turns a mouse x into a value index through those
 * drawn positions.
 */
#include "ProfileLine.h"

#include "QELSDK.h"

ProfileLineSettings FindLineSettings(const ProfileLineSettingsMap& map, LONG lineKey)
{
    const auto it = map.find(lineKey);
    // A key that is not in the map gives default settings.
    return it != map.end() ? it->second : ProfileLineSettings{};
}

// ---- the pen --------------------------------------------------------------------------------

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
    // -1 keeps the current width or style; Apply passes -1 for the width, so only the colour and
    // style change.
    if (width != -1) width_ = width;
    if (style != -1) style_ = style;
    // The old pen is deleted first, so the line owns one handle at a time.
    if (pen_) DeleteObject(pen_);
    pen_ = CreatePen(style_, width_, color_);
}

// ---- the values along a line ----------------------------------------------------------------

CIRValueSeries::CIRValueSeries(IUnknown* analysis, LONG analysisId) : CAnaSeries(analysis, analysisId)
{
    // Without that interface analysis_ stays null, and Update only refreshes the base series.
    if (analysis) (void)analysis->QueryInterface(IID_IQelAnalysis3, reinterpret_cast<void**>(&analysis_));
}

void CIRValueSeries::Update()
{
    CAnaSeries::Refresh();
    if (!analysis_) return;
    IStream* stream = request_.GetStream();
    if (!stream) return;
    LONG error = 0;
    const HRESULT hr = analysis_->GetAnaIRValues(analysisId_, &stream, &error);
    // A failure throws a _com_error, so the count keeps its earlier value.
    if (FAILED(hr)) _com_issue_error(hr);
    valueCount_ = request_.ReadCount();
}

bool CIRValueSeries::GetValue(std::uint32_t i, QelStatedValue& out)
{
    if (i >= valueCount_) return false;
    return request_.GetValue(i, out);
}

// ---- the profile line -----------------------------------------------------------------------

CProfileLine::CProfileLine(IUnknown* analysis, LONG analysisId) : CIRValueSeries(analysis, analysisId)
{
    CProfileLine::RefreshKey();
}

CProfileLine::~CProfileLine() = default;

void CProfileLine::RefreshKey()
{
    ClearDrawnX();
    Update();
    // Without a record the previous key stays.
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

LONG CProfileLine::NearestIndex(LONG x) const
{
    // Returns -1 when nothing was drawn, and the caller then skips SetCursorIndex.
    if (drawnX_.empty()) return -1;
    // A reversed line is drawn from the right, so its positions fall as the index grows:
    // measuring distances along the drawing direction makes both cases one walk.
    const bool reversed = pen_.reversed != 0;
    const auto ahead = [reversed, x](LONG position) {
        const long long d = static_cast<long long>(position) - x;
        return reversed ? -d : d;
    };
    for (std::size_t i = 0; i < drawnX_.size(); ++i) {
        const long long d = ahead(drawnX_[i]);
        if (d == 0) return static_cast<LONG>(i);
        if (d > 0) {
            // Example: drawnX_ {10,20,30}, x 24: index 2 is 6 ahead and index 1 is 4 back, so the
            // result is 1. A tie goes to the earlier index, and an x past the end gives the last
            // index.
            if (i == 0) return 0;
            const long long back = -ahead(drawnX_[i - 1]);
            return static_cast<LONG>(back <= d ? i - 1 : i);
        }
    }
    return static_cast<LONG>(drawnX_.size() - 1);
}
