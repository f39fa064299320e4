// The "IRSDK" record archive as a client loads it: PersistStreamLoad on a stream holding
// the container. The input is the uncompressed archive, which the target packs, so that
// mutations reach the records rather than the zlib stream.
#include "FuzzSupport.h"
#include "archive/QelArchive.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    {
        Sdk sdk;
        seeds.Add("empty.archive", SavedArchive(*sdk));
    }
    for (const auto& [name, file] : SynthFffFiles()) {
        Sdk sdk;
        if (OpenImage(*sdk, name, file) != 0) continue;
        LONG error = 0;
        (void)sdk->CQelDib::AddISO(0, 300.0, 310.0, 1, &error);
        // A box and a spot, so that the analysis component's records are mutated too.
        CQelAnalysis& ana = sdk->Analysis();
        for (LONG type : {ANA_BOX, ANA_SPOT}) {
            std::unique_ptr<CAnaItem> item = ana.NewItem(type);
            if (!item || !item->GetToolShape()) continue;
            (void)item->GetToolShape()->SetPoints({POINT{1, 1}, POINT{4, 3}});
            (void)ana.InsertItem(std::move(item), true);
        }
        seeds.Add(name + ".archive", SavedArchive(*sdk));
    }
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty() || data.size() > qel::kArchiveMaxBytes) return;
    const Bytes container = qel::PackArchive(data);
    Sdk sdk;
    if (!sdk) return;
    CComPtr<IStream> stream = StreamOf(container);
    LONG error = 0;
    (void)sdk->PersistStreamLoad(stream, nullptr, &error);
    Exercise(*sdk);
}

}  // namespace qelfuzz
