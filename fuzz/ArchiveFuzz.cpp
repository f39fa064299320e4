// The "IRSDK" record archive as a client loads it: PersistStreamLoad on a stream holding
// the container. The input is the uncompressed archive, which the target packs, so that
// mutations reach the records rather than the zlib stream.
#include "FuzzSupport.h"
#include "LegacySeeds.h"
#include "LegacySynth.h"
#include "archive/QelArchive.h"
#include "imagefile/ImageTypeDetector.h"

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
    // The older formats' files add their own objects: the fixed-size image's kept
    // parameters (record 1035) and the AI file's raw size (record 1034) among them.
    for (const NamedFiles& files : {FixedFiles(), AffFiles(), AiDiFiles()}) {
        for (const auto& [name, file] : files) {
            Sdk sdk;
            if (OpenImage(*sdk, name, file) != 0) continue;
            seeds.Add(name + ".archive", SavedArchive(*sdk));
        }
    }
    // A type-51 file is only ever stored: its state is the AFF state with its record.
    Sdk sdk;
    if (OpenImage(*sdk, "seed.aff", legacysynth::MakeAff({})) == 0) {
        const RawDataState state = RawDataState::Of(*sdk);
        for (const auto& [name, record] : AffSeqRecords()) seeds.Add(name + ".archive", state.With(record, QIMG_AFF_SEQ));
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
