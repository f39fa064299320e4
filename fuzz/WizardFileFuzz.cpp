// The report wizard's file (".irw") as the wizard loads it: LoadWizardFile on a file
// holding the container. The input is the uncompressed record stream, which the target
// packs, so that mutations reach the records rather than the zlib stream. The template the
// file names is "read" from a fixed description, so the loading goes on to the report
// pages and the properties; what was loaded is then walked and written again.
#include "FuzzSupport.h"
#include "WizardFileFuzz.h"
#include "archive/QelArchive.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    for (const auto& [name, bytes] : wizfuzz::Seeds(ScratchFile("seed.irw", Bytes{}))) seeds.Add(name, bytes);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty() || data.size() > qel::kArchiveMaxBytes) return;
    Bytes container;
    try {
        container = qel::PackArchive(data);
    } catch (const CQelArchiveError&) {
        return;
    }
    wizfuzz::LoadAndUse(ScratchFile("input.irw", container), ScratchFile("output.irw", Bytes{}));
}

}  // namespace qelfuzz
