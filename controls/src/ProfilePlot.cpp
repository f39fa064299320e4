#include "ProfilePlot.h"

bool CValueAxis::Set(LONG, const QelStatedValue&, const QelStatedValue&) { return false; }
void CValueAxis::Get(LONG& mode, QelStatedValue& minimum, QelStatedValue& maximum) const
{
    mode = mode_;
    minimum = min_;
    maximum = max_;
}
void CValueAxis::SetImage(IQelImage* image) { image_ = image; }
void CProfileAxis::RefreshUnit() {}
int CProfileAxis::ComputeRange(const ProfileLineList&) { return 0; }
void CProfileAxis::Serialize(CQelArchive&) {}
std::vector<std::uint8_t> CProfileAxis::Record() const { return {}; }
void CProfileAxis::ReadRecord(const QelRecord&) {}

CProfilePlot::CProfilePlot(CProfileAxis* axis, HMODULE resources)
    : table_(kProfileColumns, true, false), resources_(resources), axis_(axis)
{
}
CProfilePlot::~CProfilePlot() = default;
void CProfilePlot::BuildTableColumns() {}
void CProfilePlot::SetMoreText() {}
int CProfilePlot::Draw(CQelDC&, const RECT&, ProfileLineList&) { return 0; }
void CProfilePlot::SetPlotColor(COLORREF color) { plotColor_ = color; }
void CProfilePlot::SetAxesColor(COLORREF color) { axesColor_ = color; }
LONG CProfilePlot::HitTestTable(int x, int y) const { return table_.HitTest(x, y); }
void CProfilePlot::Serialize(CQelArchive&) {}
std::vector<std::uint8_t> CProfilePlot::Record() const { return {}; }
void CProfilePlot::ReadRecord(const QelRecord&) {}
bool CProfilePlot::ApplyLegacyBlock(std::span<const std::uint8_t>) { return false; }
void CProfilePlot::DrawAxis(CQelDC&) {}
void CProfilePlot::DrawLine(CQelDC&, CProfileLine&) {}
void CProfilePlot::DrawTableRow(int, CProfileLine&) {}
