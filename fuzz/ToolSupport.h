// What the measurement-tool targets share: the item that owns their tools, the image
// bounds the tools are made for, the first steps of using a loaded tool, and inputs made of
// a kind byte followed by a tool's stored bytes.
#pragma once

#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "anatools/AnaTool.h"

namespace qelfuzz {

// The item that owns the tools: it hands out the image of an SDK object that opened a
// synthetic file, kept for the process (tools only read it).
class ToolOwner : public IAnaToolOwner {
public:
    ToolOwner();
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

// The one owner of the process.
ToolOwner& TheOwner();

// The image the tools are made for.
inline constexpr RECT kToolBounds{0, 0, 32, 24};

// The view of a 640 × 480 client, y growing upward, as the bitmap component lays it out.
CViewTransform ToolView();

// What an owner asks of a tool first: measured on the image, its data record and its
// tooltip made.
void MeasureTool(CAnaTool& tool, CIRImage* image);

// An input: the kind byte, then the bytes.
Bytes KindInput(std::uint8_t kind, std::span<const std::uint8_t> rest);

}  // namespace qelfuzz
