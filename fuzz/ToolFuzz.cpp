// The measurement tools' stored form (spot and box, each with its label) as the analysis
// that holds them loads it: the tool's own object handed a loading archive. The loaded
// tool is then measured on an image, its data record and tooltip are made, it is drawn
// with its label and handles and stored again. The first input byte picks the tool.
#include <array>
#include <memory>

#include "FuzzSupport.h"
#include "anashapes/AnaBox.h"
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

std::unique_ptr<CAnaTool> MakeTool(Owner& owner, bool box)
{
    if (box) return std::make_unique<CAnaBox>(&owner, kBounds);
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
    for (const bool box : {false, true}) {
        auto tool = MakeTool(owner, box);
        Use(*tool, owner.GetImage());
        Bytes input{static_cast<std::uint8_t>(box ? 1 : 0)};
        const Bytes stored = StoredObject(*tool);
        input.insert(input.end(), stored.begin(), stored.end());
        seeds.Add(box ? "box.tool" : "spot.tool", input);
    }
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    Owner& owner = TheOwner();
    auto tool = MakeTool(owner, (data[0] & 1) != 0);
    if (!LoadObject(*tool, data.subspan(1))) return;
    Use(*tool, owner.GetImage());
    (void)StoredObject(*tool);
}

}  // namespace qelfuzz
