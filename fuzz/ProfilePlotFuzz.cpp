// The profile's plot and value axis as a document hands them over: records 1001 and 1002
// as the archive gives them (a record whose size word is its length), or an older stream's
// 2019 block of any length. The first byte picks the form. Whatever was read is drawn, so
// that stored limits reach the axis and its ticks, and a record read is written again and
// must read back the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "ProfilePlot.h"

namespace qelfuzz {

namespace {

QelRecord RecordOf(std::span<const std::uint8_t> data)
{
    QelRecord r;
    r.bytes = data;
    std::uint32_t head[5] = {};
    std::memcpy(head, data.data(), sizeof head);
    r.size = head[0];
    r.tag = head[1];
    r.version = head[2];
    r.reserved1 = head[3];
    r.reserved2 = head[4];
    return r;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "profile plot: %s\n", what);
    std::abort();
}

std::vector<std::uint8_t> WithForm(std::uint8_t form, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> out{form};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

void Draw(CProfilePlot& plot)
{
    ProfileLineList none;
    CQelMetaFileDC dc;
    if (!dc.Create()) return;
    (void)plot.Draw(dc, RECT{0, 0, 3300, 1650}, none);
    const HMETAFILE mf = dc.Close();
    if (mf) DeleteMetaFile(mf);
}

// A record read, written and read again gives the same bytes.
template <class Object>
void CheckAgain(Object& object, Object& again)
{
    const std::vector<std::uint8_t> written = object.Record();
    again.ReadRecord(RecordOf(written));
    if (again.Record() != written) Fail("a record read back differs");
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    CProfileAxis axis;
    CProfilePlot plot(&axis, nullptr);
    seeds.Add("plot.rec", WithForm(0, plot.Record()));
    seeds.Add("axis.rec", WithForm(0, axis.Record()));
    (void)axis.Set(AXIS_FIXED, QelStatedValue{20.0, 2, 0}, QelStatedValue{20.6, 2, 0});
    seeds.Add("axis-fixed.rec", WithForm(0, axis.Record()));

    std::vector<std::uint8_t> block(198, 0);
    block[4] = 2;
    block[40] = 1;
    seeds.Add("legacy-2019.blk", WithForm(1, block));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    const std::span<const std::uint8_t> rest = data.subspan(1);
    CProfileAxis axis;
    CProfilePlot plot(&axis, nullptr);
    if (data[0] & 1) {
        (void)plot.ApplyLegacyBlock(rest);
        Draw(plot);
        return;
    }
    if (rest.size() < 20) return;
    const QelRecord record = RecordOf(rest);
    if (record.size != rest.size()) return;
    try {
        if (record.tag == CProfilePlot::kRecordTag) {
            plot.ReadRecord(record);
            CProfileAxis otherAxis;
            CProfilePlot again(&otherAxis, nullptr);
            CheckAgain(plot, again);
        } else if (record.tag == CProfileAxis::kRecordTag) {
            axis.ReadRecord(record);
            CProfileAxis again;
            CheckAgain(axis, again);
        } else {
            return;
        }
    } catch (const CQelArchiveError&) {
        return;
    }
    Draw(plot);
}

}  // namespace qelfuzz
