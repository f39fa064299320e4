// Record 110, the state record every display control keeps in its archive, as the archive
// hands it over: a record whose size word is its length, at least the 20 bytes of its head.
// What reads is written again and must read back the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ControlShared.h"
#include "FuzzSupport.h"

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
    std::fprintf(stderr, "control state: %s\n", what);
    std::abort();
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    ControlStateRecord state;
    seeds.Add("defaults.rec", state.Bytes());
    state.extentWidth = 8731;
    state.extentHeight = 5503;
    state.borderVisible = -1;
    state.borderColor = 0x00FF0000;
    seeds.Add("viewer.rec", state.Bytes());
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.size() < 20) return;
    const QelRecord record = RecordOf(data);
    if (record.size != data.size()) return;
    ControlStateRecord state;
    try {
        if (!state.Read(record)) return;
    } catch (const CQelArchiveError&) {
        return;
    }
    const std::vector<std::uint8_t> written = state.Bytes();
    ControlStateRecord again;
    if (!again.Read(RecordOf(written))) Fail("a written record does not read");
    if (again.Bytes() != written) Fail("a record reads back otherwise");
}

}  // namespace qelfuzz
