// The line and polyline tools: minimum, maximum, average and standard deviation of the
// pixels along an open path, the value of every path pixel, and a cursor that reads one.
#pragma once

#include <memory>

#include "anashapes/PolyShape.h"
#include "anatools/AnaTool.h"
#include "image/FreqTable.h"

inline constexpr DWORD TAG_ANALINE = 1010;
inline constexpr DWORD kLineMembers = 0xF401DC;

// The most pixels a path may join; far beyond any image, and low enough that a damaged
// file cannot make the value array take all memory.
inline constexpr std::int64_t kMaxLinePath = std::int64_t{1} << 22;

class CAnaLine : public CAnaTool, public CPolyShape {
public:
    // nType: ANA_LINE (64) or ANA_POLYLINE (128).
    CAnaLine(IAnaToolOwner* owner, const RECT& bounds, LONG nType, bool withLabel = true);
    ~CAnaLine() override;

    // Shape object, poly-shape object (record 1020), tool object, the cursor's objects
    // when there is a cursor, then record 1010.
    void Serialize(CQelArchive& ar) override;
    // One record of the older stream; 36 for a damaged one.
    LONG LegacyLoad(CLegacyStream& stream) override;
    void Bind() override {}

    CAnaShape* GetShape() override { return this; }
    bool GetShapeFacts(AnaShapeFacts& facts) override;
    bool GetShapePoints(std::vector<POINT>& points) override
    {
        GetPoints(points);
        return true;
    }
    // Statistics along the path and the value of each path pixel; 9 without an image or
    // without vertices, 4 for a path too long to measure.
    LONG Recalculate(CIRImage* image, DWORD& changes) override;
    bool GetValue(DWORD member, AnaValue& out, CIRImage* image) override;
    // The common record, and the cursor's index, value and pixel when there is a cursor.
    LONG GetAnaData(std::span<std::uint8_t, qelana::kAnaDataRecordSize> record, CIRImage* image) override;
    // The frequency table along the path: 9 without an image, 4 with fewer than two
    // vertices.
    LONG GetFreqTable(QelFreqTable& table, CIRImage* image) override;
    void SetColors(const CAnaColors& colors) override;
    LONG ExchangeImageItem(CImageAnaItem* item, bool toTool) override;
    LONG ApplySettings(const CAnaLegacyRecord* record) override;
    void CopyFrom(const CAnaTool& other) override;

    void SetShowMarkers(bool showMax, bool showMin) { SetMarkerFlags(showMax, showMin); }
    CExtremumMarker* GetMaxMarker() const { return m_pMax.get(); }
    CExtremumMarker* GetMinMarker() const { return m_pMin.get(); }

    // The type of both halves.
    LONG GetType() const { return CAnaTool::GetType(); }

protected:
    void CursorChanged(DWORD bits) override;

private:
    // The sides of the measured path (tracking while dragged); empty with fewer than two
    // vertices or a path longer than kMaxLinePath.
    bool BuildSides(std::vector<CLineSegment>& sides, std::int64_t& length) const;
    void ApplyLegacyCursor(const CAnaLegacyRecord& rec);

    std::unique_ptr<CExtremumMarker> m_pMax;
    std::unique_ptr<CExtremumMarker> m_pMin;
};
