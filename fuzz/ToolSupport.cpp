/*
 * Implements the tool targets' shared helpers. One owner, made on first use, opens a synthetic
 * image through its SDK object and keeps it for every tool. If the image fails to open, the image
 * stays null.
 */
#include "ToolSupport.h"

namespace qelfuzz {

ToolOwner::ToolOwner()
{
    if (OpenImage(*sdk_, "tool.fff", fffsynth::BuildFff({})) == 0) image_ = sdk_->CQelImage::GetImage();
}

ToolOwner& TheOwner()
{
    static ToolOwner owner;
    return owner;
}

CViewTransform ToolView() { return CViewTransform(0.0, 20.0, 0.0, -20.0); }

void MeasureTool(CAnaTool& tool, CIRImage* image)
{
    // Every bit is set, so the update treats every aspect of the tool as changed.
    DWORD changes = ~DWORD{0};
    (void)tool.UpdateFromImage(image, changes);
    std::array<std::uint8_t, qelana::kAnaDataRecordSize> record{};
    (void)tool.GetAnaData(record, image);
    (void)tool.GetTooltipText(image);
}

Bytes KindInput(std::uint8_t kind, std::span<const std::uint8_t> rest)
{
    Bytes input{kind};
    input.insert(input.end(), rest.begin(), rest.end());
    return input;
}

}  // namespace qelfuzz
