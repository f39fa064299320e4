// The measurement tools' stored form (spot, box and ellipse, each with its label) as the analysis
// that holds them loads it: the tool's own object handed a loading archive. The loaded
// tool is then measured on an image, its data record and tooltip are made, it is drawn
// with its label and handles and stored again. The first input byte picks the tool (its
// value modulo 3: spot, box, ellipse).
#include <array>
#include <memory>

#include "FuzzSupport.h"
#include "anashapes/AnaBox.h"
#include "anashapes/AnaEllipse.h"
#include "anashapes/AnaSpot.h"
#include "anatools/AnaLabel.h"

namespace qelfuzz {

namespace {

// The item that owns the tools: it hands out the image of an SDK object that opened a
// synthetic file, kept for the process (tools only read it).
class Owner : public IAnaToolOwner {
public:
    Owner()
    {
        if (OpenImage(*sdk_, "tool.fff", fffsynth::BuildFff({})) == 0) image_ = sdk_->CQelImage::GetImage();
    }
    DWORD GetItemId() const override { return id_; }
    void SetItemId(DWORD id) override { id_ = id; }
    void RegisterTool(CAnaTool*) override {}
    void OnToolChanged(CAnaTool*, DWORD) override {}
    CIRImage* GetImage() const override { return image_; }

private:
    Sdk sdk_;
    CIRImage* image_ = nullptr;
    DWORD id_ = 0;
};

Owner& TheOwner()
{
    static Owner owner;
    return owner;
}

constexpr RECT kBounds{0, 0, 32, 24};

std::unique_ptr<CAnaTool> MakeTool(Owner& owner, int kind)
{
    if (kind == 1) return std::make_unique<CAnaBox>(&owner, kBounds);
    if (kind == 2) return std::make_unique<CAnaEllipse>(&owner, kBounds);
    return std::make_unique<CAnaSpot>(&owner, kBounds);
}

void Use(CAnaTool& tool, CIRImage* image)
{
    DWORD changes = ~DWORD{0};
    (void)tool.UpdateFromImage(image, changes);
    std::array<std::uint8_t, qelana::kAnaDataRecordSize> record{};
    (void)tool.GetAnaData(record, image);
    (void)tool.GetTooltipText(image);
    RecordingDC dc;
    // The view of a 640 × 480 client, y growing upward, as the bitmap component lays it out.
    const CViewTransform vt(0.0, 20.0, 0.0, -20.0);
    for (CAnaTool* t : {&tool, static_cast<CAnaTool*>(tool.GetLabel())}) {
        if (!t || !t->GetShape()) continue;
        t->GetShape()->Draw(&dc, vt, TRUE);
    }
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    Owner& owner = TheOwner();
    const char* const names[] = {"spot.tool", "box.tool", "ellipse.tool"};
    for (int kind = 0; kind < 3; ++kind) {
        auto tool = MakeTool(owner, kind);
        if (kind == 2) (void)tool->GetShape()->SetPoints({POINT{3, 2}, POINT{20, 15}});
        Use(*tool, owner.GetImage());
        Bytes input{static_cast<std::uint8_t>(kind)};
        const Bytes stored = StoredObject(*tool);
        input.insert(input.end(), stored.begin(), stored.end());
        seeds.Add(names[kind], input);
    }
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    Owner& owner = TheOwner();
    auto tool = MakeTool(owner, data[0] % 3);
    if (!LoadObject(*tool, data.subspan(1))) return;
    Use(*tool, owner.GetImage());
    (void)StoredObject(*tool);
}

}  // namespace qelfuzz
