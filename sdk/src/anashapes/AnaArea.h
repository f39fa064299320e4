// What the ellipse and the polygon share: the area mask that turns the shape into pixel
// runs, the runs of the last measurement (for the frequency table), the statistics of the
// runs and the markers at their hottest and coldest pixel.
#pragma once

#include <memory>
#include <vector>

#include "anageom/AreaMask.h"
#include "anashapes/PointShape.h"
#include "anatools/AnaTool.h"

inline constexpr DWORD TAG_ANAAREA = 1008;
inline constexpr DWORD kAreaMembers = 0x3C1DC;

class CAnaArea : public CAnaTool {
public:
    CAnaArea(IAnaToolOwner* owner, const RECT& bounds, LONG type, bool withLabel);
    ~CAnaArea() override;

    // The tool object, then the area's own object (record 1008).
    void Serialize(CQelArchive& ar) override;
    // 9 without an image, 4 before a measurement found runs, else the image's table of
    // the runs.
    LONG GetFreqTable(QelFreqTable& table, CIRImage* image) override;
    // Min, max, average and deviation, the parameters, and the first point; width and
    // height come from the concrete shape (AreaSize).
    bool GetValue(DWORD member, AnaValue& out, CIRImage* image) override;

    void SetShowMarkers(bool showMax, bool showMin) { SetMarkerFlags(showMax, showMin); }
    CExtremumMarker* GetMaxMarker() const { return m_pMax.get(); }
    CExtremumMarker* GetMinMarker() const { return m_pMin.get(); }
    const std::vector<AnaSpan>* GetCurrentSpans() const { return m_pSpans; }

protected:
    // Makes the markers the flags ask for; then, with an image, measures the runs (null:
    // none, result 4) into the measurement block and moves the markers. 9 without image.
    LONG Measure(CIRImage* image, const std::vector<AnaSpan>* spans);
    CAreaMask& Mask() { return m_mask; }
    // x2 - x1 + 1 and y2 - y1 + 1 of the shape's extent; false with fewer than two points.
    virtual bool AreaSize(LONG& width, LONG& height) = 0;

private:
    CAreaMask m_mask;
    const std::vector<AnaSpan>* m_pSpans = nullptr;
    std::unique_ptr<CExtremumMarker> m_pMax;
    std::unique_ptr<CExtremumMarker> m_pMin;
};
