// The measurement tools' stored form (spot, box and ellipse, each with its label) as the analysis
// that holds them loads it: the tool's own object handed a loading archive. The loaded
// tool is then measured on an image, its data record and tooltip are made, it is drawn
// with its label and handles and stored again. The first input byte picks the tool (its
// value modulo 3: spot, box, ellipse).
#include <memory>

#include "ToolSupport.h"
#include "anashapes/AnaBox.h"
#include "anashapes/AnaEllipse.h"
#include "anashapes/AnaSpot.h"
#include "anatools/AnaLabel.h"

namespace qelfuzz {

namespace {

std::unique_ptr<CAnaTool> MakeTool(ToolOwner& owner, int kind)
{
    if (kind == 1) return std::make_unique<CAnaBox>(&owner, kToolBounds);
    if (kind == 2) return std::make_unique<CAnaEllipse>(&owner, kToolBounds);
    return std::make_unique<CAnaSpot>(&owner, kToolBounds);
}

void Use(CAnaTool& tool, CIRImage* image)
{
    MeasureTool(tool, image);
    RecordingDC dc;
    const CViewTransform vt = ToolView();
    for (CAnaTool* t : {&tool, static_cast<CAnaTool*>(tool.GetLabel())}) {
        if (!t || !t->GetShape()) continue;
        t->GetShape()->Draw(&dc, vt, TRUE);
    }
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    ToolOwner& owner = TheOwner();
    const char* const names[] = {"spot.tool", "box.tool", "ellipse.tool"};
    for (int kind = 0; kind < 3; ++kind) {
        auto tool = MakeTool(owner, kind);
        if (kind == 2) (void)tool->GetShape()->SetPoints({POINT{3, 2}, POINT{20, 15}});
        Use(*tool, owner.GetImage());
        seeds.Add(names[kind], KindInput(static_cast<std::uint8_t>(kind), StoredObject(*tool)));
    }
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    ToolOwner& owner = TheOwner();
    auto tool = MakeTool(owner, data[0] % 3);
    if (!LoadObject(*tool, data.subspan(1))) return;
    Use(*tool, owner.GetImage());
    (void)StoredObject(*tool);
}

}  // namespace qelfuzz
