// A drawing recorded on a metafile, and the line segments it drew, for the tests of this
// folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "qeldc/QelDC.h"
#include "win/gdi.h"

namespace anashapestest {

inline std::vector<win::MetaRecord> Record(const std::function<void(CQelDC&)>& draw)
{
    HDC hdc = CreateMetaFileW(nullptr);
    EXPECT_NE(nullptr, hdc);
    {
        CQelDC dc;
        dc.Attach(hdc);
        draw(dc);
        dc.Detach();
    }
    HMETAFILE mf = CloseMetaFile(hdc);
    std::vector<win::MetaRecord> records;
    EXPECT_TRUE(win::GetMetaFileRecords(mf, records));
    DeleteMetaFile(mf);
    return records;
}

// A line segment a drawing recorded: a MoveTo followed by a LineTo.
struct Segment {
    POINT a;
    POINT b;
};

inline std::vector<Segment> Lines(const std::vector<win::MetaRecord>& records)
{
    std::vector<Segment> out;
    POINT cur{};
    for (const win::MetaRecord& r : records) {
        if (r.function == win::MetaFunction::MoveToEx) cur = POINT{r.params[0], r.params[1]};
        if (r.function == win::MetaFunction::LineTo) {
            const POINT to{r.params[0], r.params[1]};
            out.push_back(Segment{cur, to});
            cur = to;
        }
    }
    return out;
}

inline bool HasSegment(const std::vector<Segment>& segs, POINT a, POINT b)
{
    return std::any_of(segs.begin(), segs.end(), [&](const Segment& s) {
        return s.a.x == a.x && s.a.y == a.y && s.b.x == b.x && s.b.y == b.y;
    });
}

}  // namespace anashapestest
