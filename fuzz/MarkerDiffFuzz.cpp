// The marker's and the difference tool's stored forms as the analysis that holds them loads
// them: the tool's own object handed a loading archive. The loaded tool is then updated
// from an image, its data record, tooltip and image item are made, it is drawn with its
// handles and stored again. The first input byte picks the tool.
#include <memory>

#include "ToolSupport.h"
#include "anashapes/AnaDiff.h"
#include "anashapes/AnaMarker.h"
#include "anatools/AnaLabel.h"

namespace qelfuzz {

namespace {

std::unique_ptr<CAnaTool> MakeTool(ToolOwner& owner, bool diff)
{
    if (diff) return std::make_unique<CAnaDiff>(&owner, kToolBounds);
    return std::make_unique<CAnaMarker>(&owner, kToolBounds);
}

void Use(CAnaTool& tool, CIRImage* image)
{
    MeasureTool(tool, image);
    CImageAnaItem item;
    (void)tool.ExchangeImageItem(&item, false);
    RecordingDC dc;
    const CViewTransform vt = ToolView();
    if (CAnaShape* shape = tool.GetShape()) {
        shape->SetSelected(true);
        shape->Draw(&dc, vt, TRUE);
        (void)shape->HitTest(POINT{5, 5});
        (void)shape->Transform(1, TRUE);
    }
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    ToolOwner& owner = TheOwner();
    for (const bool diff : {false, true}) {
        auto tool = MakeTool(owner, diff);
        if (diff) {
            auto* d = static_cast<CAnaDiff*>(tool.get());
            (void)d->AddPoint(POINT{20, 12}, FALSE);
            (void)d->SetExpression(u"abs([ana.Sp1.temp]-[ana.Sp2.temp])", false);
        } else {
            (void)tool->GetShape()->SetPoints({POINT{25, 5}, POINT{3, 20}});
        }
        Use(*tool, owner.GetImage());
        seeds.Add(diff ? "diff.tool" : "marker.tool", KindInput(diff ? 1 : 0, StoredObject(*tool)));
    }
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    ToolOwner& owner = TheOwner();
    auto tool = MakeTool(owner, (data[0] & 1) != 0);
    if (!LoadObject(*tool, data.subspan(1))) return;
    Use(*tool, owner.GetImage());
    (void)StoredObject(*tool);
}

}  // namespace qelfuzz
