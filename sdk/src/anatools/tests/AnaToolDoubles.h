// A recording owner item, a minimal tool over a plain rectangle shape, and archive
// storing and loading, for the tool framework's tests.
#pragma once

#include <utility>
#include <vector>

#include "../../../tests/SdkTestSupport.h"
#include "QelError.h"
#include "testing/support.h"

#include "anageom/AnaShape.h"
#include "anatools/AnaLabel.h"
#include "anatools/AnaTool.h"

class CFakeOwner : public IAnaToolOwner {
public:
    DWORD GetItemId() const override { return id; }
    void SetItemId(DWORD n) override { id = n; }
    void RegisterTool(CAnaTool* tool) override { registered.push_back(tool); }
    void OnToolChanged(CAnaTool* tool, DWORD changes) override
    {
        told.emplace_back(tool, changes);
        // The item informs every analysis of it; the label is one of them.
        for (CAnaTool* t : registered)
            if (t != tool) t->OnAnalysisChanged(tool, changes);
    }
    CIRImage* GetImage() const override { return image; }

    DWORD id = 0;
    CIRImage* image = nullptr;
    std::vector<CAnaTool*> registered;
    std::vector<std::pair<CAnaTool*, DWORD>> told;
};

class CTestTool : public CAnaTool {
public:
    CTestTool(IAnaToolOwner* owner, LONG type, bool withLabel, DWORD allowed = 0,
              const RECT& bounds = RECT{0, 0, 320, 240})
        : CAnaTool(owner, bounds, type, withLabel)
    {
        SetAllowedMembers(allowed);
        shape.SetBounds(bounds);
    }
    CAnaShape* GetShape() override { return &shape; }
    bool GetValue(DWORD member, AnaValue& out, CIRImage*) override
    {
        if (!(member & delivers)) return false;
        out = value;
        return true;
    }
    void SetColors(const CAnaColors&) override {}
    LONG Recalculate(CIRImage* image, DWORD& changes) override
    {
        ++recalculations;
        seenChanges = changes;
        return image ? 0 : 9;
    }
    using CAnaTool::Values;

    CAnaShape shape;
    DWORD delivers = 0;
    AnaValue value{36.64, 2, 0};
    int recalculations = 0;
    DWORD seenChanges = 0;
};

namespace anatest {

// The uncompressed archive an object stores.
template <class Obj>
sdktest::Bytes Save(Obj& obj)
{
    CComPtr<IStream> stream;
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    CQelArchive ar(true, "IRSDK");
    EXPECT_TRUE(ar.Attach(stream));
    obj.Serialize(ar);
    ar.Finish();
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

// Loads an object from uncompressed archive bytes; the archive error's code, or 0.
template <class Obj>
LONG Load(Obj& obj, const sdktest::Bytes& archive)
{
    const CComPtr<IStream> stream = sdktest::StreamOf(sdktest::Container(archive));
    try {
        CQelArchive ar(false, "IRSDK");
        if (!ar.Attach(stream)) return QERR_FAILED;
        obj.Serialize(ar);
    } catch (const CQelArchiveError& e) {
        return e.code;
    }
    return QERR_OK;
}

// A data record written whole.
inline sdktest::ArchiveBuilder& Data(sdktest::ArchiveBuilder& b, const sdktest::Bytes& record)
{
    return b.Header(102, static_cast<std::uint32_t>(record.size())).Raw(record);
}

}  // namespace anatest
