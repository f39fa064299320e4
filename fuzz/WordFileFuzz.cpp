// The word processor's document files: Documents.Open on the bytes as a file, then a walk
// over what was loaded and a save, as a client meets them. Seeds are documents and
// templates the stand-in saved.
#include "FuzzSupport.h"
#include "WordFuzz.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    for (const auto& [name, bytes] : WordDocumentFiles()) seeds.Add(name, bytes);
}

void FuzzOne(std::span<const std::uint8_t> data) { OpenAndWalk(ScratchFile("input.doc", data)); }

}  // namespace qelfuzz
