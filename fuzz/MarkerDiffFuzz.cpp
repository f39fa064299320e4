// The marker's and the difference tool's stored forms as the analysis that holds them loads
// them: the tool's own object handed a loading archive. The loaded tool is then updated
// from an image, its data record, tooltip and image item are made, it is drawn with its
// handles and stored again. The first input byte picks the tool.
#include <array>
#include <memory>

#include "FuzzSupport.h"
#include "anashapes/AnaDiff.h"
#include "anashapes/AnaMarker.h"
#include "anatools/AnaLabel.h"

namespace qelfuzz {

namespace {

// The item that owns the tools: it hands out the image of an SDK object that opened a
// synthetic file, kept for the process (tools only read it).
class Owner : public IAnaToolOwner {
public:
    Owner()
    {
        if (OpenImage(*sdk_, "markerdiff.fff", fffsynth::BuildFff({})) == 0) image_ = sdk_->CQelImage::GetImage();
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

std::unique_ptr<CAnaTool> MakeTool(Owner& owner, bool diff)
{
    if (diff) return std::make_unique<CAnaDiff>(&owner, kBounds);
    return std::make_unique<CAnaMarker>(&owner, kBounds);
}

void Use(CAnaTool& tool, CIRImage* image)
{
    DWORD changes = ~DWORD{0};
    (void)tool.UpdateFromImage(image, changes);
    std::array<std::uint8_t, qelana::kAnaDataRecordSize> record{};
    (void)tool.GetAnaData(record, image);
    (void)tool.GetTooltipText(image);
    CImageAnaItem item;
    (void)tool.ExchangeImageItem(&item, false);
    RecordingDC dc;
    const CViewTransform vt(0.0, 20.0, 0.0, -20.0);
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
    Owner& owner = TheOwner();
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
        Bytes input{static_cast<std::uint8_t>(diff ? 1 : 0)};
        const Bytes stored = StoredObject(*tool);
        input.insert(input.end(), stored.begin(), stored.end());
        seeds.Add(diff ? "diff.tool" : "marker.tool", input);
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
