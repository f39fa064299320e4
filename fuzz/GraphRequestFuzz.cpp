// The graph controls' request stream as the SDK hands it back: the IR values along a line
// read by count and index, and a frequency answer read back over a request of as many
// classes as the answer's header states. Seeds are written by the SDK's own writers.
#include "FuzzSupport.h"
#include "GraphEngine.h"
#include "anastream/AnaDataStream.h"

namespace qelfuzz {

namespace {

// The answer's bytes replace whatever the request stream held.
bool Answer(CAnaRequestStore& store, std::span<const std::uint8_t> data)
{
    IStream* stream = store.GetStream();
    if (!stream) return false;
    ULARGE_INTEGER zero{};
    LARGE_INTEGER start{};
    if (FAILED(stream->SetSize(zero)) || FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) return false;
    ULONG written = 0;
    return data.empty() || SUCCEEDED(stream->Write(data.data(), static_cast<ULONG>(data.size()), &written));
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    using namespace qel::anadata;
    const AnaDataValue values[] = {{20.5, 2, 0}, {0.0, 1, 0}, {21.25, 2, 0}};
    CComPtr<IStream> ir = StreamOf({});
    if (SUCCEEDED(WriteAnaIRValues(ir, values))) seeds.Add("irvalues.req", StreamBytes(ir));

    CAnaRequestStore freq;
    if (SUCCEEDED(freq.ResetFrequency(8)) && SUCCEEDED(freq.WriteRecord()) &&
        FillAnaFreqTable(freq.GetStream(), [](FreqTableBlock& block) {
            for (std::uint32_t& c : block.classes) c = 3;
            return LONG{0};
        }) == 0)
        seeds.Add("freqtable.req", StreamBytes(freq.GetStream()));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    CAnaRequestStore ir;
    if (Answer(ir, data)) {
        const std::uint32_t n = ir.ReadCount();
        QelStatedValue v;
        for (std::uint32_t i = 0; i <= n && i < 4096; ++i) (void)ir.GetValue(i, v);
        (void)ir.GetValue(0xFFFFFFFFu, v);
    }

    // A frequency request sized by the answer's own data size, then the answer read back.
    std::uint32_t dataSize = 0;
    if (data.size() >= 16)
        dataSize = static_cast<std::uint32_t>(data[12]) | static_cast<std::uint32_t>(data[13]) << 8 |
                   static_cast<std::uint32_t>(data[14]) << 16 | static_cast<std::uint32_t>(data[15]) << 24;
    const std::uint32_t classes = dataSize > 84 ? std::min<std::uint32_t>((dataSize - 84) / 4, 1u << 16) : 0;
    CAnaRequestStore freq;
    if (SUCCEEDED(freq.ResetFrequency(classes)) && Answer(freq, data)) {
        const std::span<std::uint8_t> record = freq.ReadRecord();
        std::uint32_t sum = 0;
        for (const std::uint8_t b : record) sum += b;
        (void)sum;
        (void)freq.WriteRecord();
    }
}

}  // namespace qelfuzz
