// The line and polyline tools' stored forms: the tool's own object handed a loading archive
// (first byte 0 a line, 1 a polyline), or an older-stream record applied to a polyline
// (first byte 2). The loaded line is measured on an image, its cursor is moved by index,
// by dragging and by keys, its data record is made, it is drawn and stored again.
#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "ToolSupport.h"
#include "anashapes/AnaLine.h"
#include "anashapes/ImageAnaItem.h"

namespace qelfuzz {

namespace {

// Stored vertices may lie anywhere in the 32-bit range: a step from one is saturated.
LONG Shifted(LONG v, LONG d)
{
    const std::int64_t r = static_cast<std::int64_t>(v) + d;
    return static_cast<LONG>(std::min<std::int64_t>(r, std::numeric_limits<LONG>::max()));
}

void Use(CAnaLine& line, CIRImage* image)
{
    MeasureTool(line, image);
    std::array<std::uint8_t, qelana::kAnaDataRecordSize> record{};
    AnaValue value;
    (void)line.GetValue(VM_LINE_CURSOR, value, image);
    RecordingDC dc;
    const CViewTransform vt = ToolView();
    line.SetSelected(true);
    line.Draw(&dc, vt, TRUE);
    // The cursor is grabbed where it stands, dragged, stepped and set by index.
    const POINT at = line.GetCursorPoint();
    if (line.HitTest(at) == 9) {
        (void)line.Track(POINT{Shifted(at.x, 7), Shifted(at.y, 3)}, nullptr);
        (void)line.MoveByKey(39);
        (void)line.EndTrack();
    }
    (void)line.SetCursorIndex(Shifted(line.GetCursorIndex(), 3));
    (void)line.GetAnaData(record, image);
    CImageAnaItem item;
    (void)line.ExchangeImageItem(&item, false);
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    ToolOwner& owner = TheOwner();
    for (const LONG type : {ANA_LINE, ANA_POLYLINE}) {
        CAnaLine line(&owner, kToolBounds, type);
        (void)line.SetPoints({{2, 3}, {20, 3}, {20, 15}, {5, 20}});
        (void)line.SetCursorIndex(25);
        line.SetShowMarkers(true, true);
        seeds.Add(type == ANA_LINE ? "line.tool" : "polyline.tool",
                  KindInput(type == ANA_LINE ? 0 : 1, StoredObject(static_cast<CAnaTool&>(line))));
    }
    // An older-stream record of three vertices with its cursor on at index 5.
    qel::ByteWriter w;
    w.u8(2);
    w.u32(320 + 24);  // 0 size
    w.u32(3);         // 4 version
    w.zeros(152 - 8);
    w.u32(1);  // 152 solid label background
    w.zeros(184 - 156);
    w.u32(0x00FF00);  // 184 shape colour
    w.zeros(292 - 188);
    w.u32(1);   // 292 cursor flag
    w.u32(5);   // 296 cursor index
    w.u32(24);  // 300 bytes of point data
    w.zeros(320 - 304);
    for (const std::int32_t v : {1, 1, 8, 1, 8, 6}) w.i32(v);
    seeds.Add("polyline.legacy", w.take());
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    ToolOwner& owner = TheOwner();
    const std::uint8_t mode = data[0] % 3;
    CAnaLine line(&owner, kToolBounds, mode == 0 ? ANA_LINE : ANA_POLYLINE);
    if (mode == 2) {
        CAnaLegacyRecord rec;
        if (CAnaLegacyRecord::Parse(data.subspan(1), rec) != 0) return;
        (void)line.ApplySettings(&rec);
    } else if (!LoadObject(static_cast<CAnaTool&>(line), data.subspan(1))) {
        return;
    }
    Use(line, owner.GetImage());
    (void)StoredObject(static_cast<CAnaTool&>(line));
}

}  // namespace qelfuzz
