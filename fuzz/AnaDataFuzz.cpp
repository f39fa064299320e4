// The analysis data stream as its readers meet it: the client-side reader walks the whole
// record chain; the SDK opens a client's stream for a frequency table and fills it; the
// IR-values form is decoded. Seeds are written by the SDK's own stream stores.
#include "FuzzSupport.h"
#include "anadata/AnaDataReader.h"
#include "anastream/AnaDataStream.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    using namespace qel::anadata;
    CAnaValueStore store;
    if (!store.Stream()) (void)store.AttachNew(StreamOf({}));
    for (std::int32_t n = 1; n <= 3; ++n) {
        AnaDataRecord r;
        r.id = 100 + n;
        r.number = n;
        r.type = n;
        r.label = u"Sp" + std::u16string(1, static_cast<char16_t>(u'0' + n));
        (void)store.AddRecord(r);
    }
    (void)store.RemoveRecord(102);
    if (store.Stream()) seeds.Add("records.ana", StreamBytes(store.Stream()));

    const AnaDataValue values[] = {{293.15, 0, 0}, {310.5, 1, 7}, {-1.0, 2, 0}};
    CComPtr<IStream> ir = StreamOf({});
    if (SUCCEEDED(WriteAnaIRValues(ir, values))) seeds.Add("irvalues.ana", StreamBytes(ir));

    FreqTableBlock block;
    block.classCount = 4;
    block.classes.assign(4, 0);
    CFreqTableStore freq;
    if (SUCCEEDED(freq.AttachNew(StreamOf({}))) && SUCCEEDED(freq.AddRecord(EncodeFreqTable(block), 1)) &&
        freq.Stream())
        seeds.Add("freqtable.ana", StreamBytes(freq.Stream()));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    using namespace qel::anadata;
    CAnaDataReader reader;
    if (SUCCEEDED(reader.Load(data))) {
        for (std::uint32_t k = 0; k < reader.Count(); ++k) (void)reader.Find(reader.At(k)->id);
    }
    std::vector<AnaDataValue> values;
    (void)DecodeIrValues(data, values);
    CComPtr<IStream> stream = StreamOf(data);
    (void)FillAnaFreqTable(stream, [](FreqTableBlock& block) {
        for (std::uint32_t& c : block.classes) c += 1;
        return LONG{0};
    });
}

}  // namespace qelfuzz
