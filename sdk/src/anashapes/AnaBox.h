// The box: minimum, maximum, average and standard deviation of an axis-parallel rectangle,
// with optional markers at its hottest and coldest pixel.
#pragma once

#include <memory>

#include "anashapes/PointShape.h"
#include "anashapes/ShapeTool.h"
#include "image/FreqTable.h"

inline constexpr DWORD TAG_ANABOX = 1003;
inline constexpr DWORD kBoxMembers = 0x3C1DC;

class CAnaBox : public CShapeTool<CAnaShape> {
public:
    CAnaBox(IAnaToolOwner* owner, const RECT& bounds, bool withLabel = true);
    ~CAnaBox() override;

    // Shape object, tool object, then record 1003. The markers are not stored.
    void Serialize(CQelArchive& ar) override;

    // Statistics of the rectangle (corners included, clipped to the image); the markers
    // that the flags ask for are made and moved to the hottest and coldest valid pixel.
    LONG Recalculate(CIRImage* image, DWORD& changes) override;
    bool GetValue(DWORD member, AnaValue& out, CIRImage* image) override;
    // The frequency table of the rectangle: 9 without an image, 4 with fewer than two points.
    LONG GetFreqTable(QelFreqTable& table, CIRImage* image) override;
    void CopyFrom(const CAnaTool& other) override;

    void SetShowMarkers(bool showMax, bool showMin) { SetMarkerFlags(showMax, showMin); }
    CExtremumMarker* GetMaxMarker() const { return m_pMax.get(); }
    CExtremumMarker* GetMinMarker() const { return m_pMin.get(); }

private:
    std::unique_ptr<CExtremumMarker> m_pMax;
    std::unique_ptr<CExtremumMarker> m_pMin;
};
