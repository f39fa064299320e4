/*
 * Builds the older formats' seed files by handing the legacysynth makers (MakeFixed, MakeAff,
 * MakeAffSeqRecord, MakeAiDi) recipes written with designated initializers, each result paired
 * with its file name. Recipe fields left unnamed keep their default values. Several AI/DI seeds
 * are built whole and then edited in place: frame starts are relabelled, bytes are appended, a
 * middle frame is replaced, or one bit is set. Those edits take each frame's stride as the file's
 * size divided by its frame count. No state is shared, so each call builds its files again.
 */
#include "LegacySeeds.h"

#include <algorithm>

#include "LegacySynth.h"

namespace qelfuzz {

using namespace legacysynth;

NamedFiles FixedFiles()
{
    return {
        {"newer.img", MakeFixed({.isoCount = 2, .spotX = 30, .spotY = 100, .isoLevel1 = 120, .isoLevel2 = 200,
                                 .spotMode = 2})},
        {"older.img",
         MakeFixed({.revision = 40, .paramText = "Cal=std IsoCol=WHITE", .spotMode = 1, .oldIsoLevel = 90})},
        {"difference.img", MakeFixed({.kind = 1, .planckF = 1.5, .estTrans = 0.8})},
    };
}

NamedFiles AffFiles()
{
    // One analysis block with an item from each shape maker plus four isotherm items; only the
    // little-endian file below carries it.
    const Bytes analysis =
        MakeAnaBlock({AnaSpot(1, 3, 4, 14, 0.9, 2.0, 1, "Sp1"), AnaBox(2, 1, 1, 8, 6, 3, "Bx1"), AnaCircle(3, 8, 6, 3, 5),
                      AnaLine(4, 0, 5, 15, 5, 1, 7, 5), AnaPoly(false, 5, {{1, 1}, {10, 2}, {6, 9}}),
                      AnaPoly(true, 6, {{0, 0}, {5, 5}, {12, 3}}, 1, 1), AnaIso(5, 1, 300.0, 0.0),
                      AnaIso(6, 2, 305.0, 4.0), AnaIso(9, 3, 310.0, 2.0), AnaIso(10, 5, 290.0, 2.0)},
                     1);
    return {
        {"big.aff", MakeAff({.texts = {{"Site", "Hall 3"}, {"Note", "warm joint"}}})},
        {"little-analysis.aff",
         MakeAff({.bigEndian = false, .width = 16, .height = 12, .x0 = 2, .x1 = 13, .y0 = 1, .y1 = 10,
                  .transmission = 900, .nonlinearity = 1e-5f, .opticsTemp = 2950, .opticsTrans = 800,
                  .analysis = analysis, .sound = Bytes(64, 0x80)})},
        {"camera-entries.aff", MakeAff({.width = 20, .height = 10, .isoAppearance = 3, .diffFlags = 1, .hasAnalyses = 1,
                                        .entries = {{2, 0, 5, 5, 0, 0, 0},
                                                    {2, 1, 2, 2, 6, 4, 2},
                                                    {2, 2, 10, 5, 3, 3, 1},
                                                    {2, 3, 4, 3, 1, 0, 0x10},
                                                    {2, 4, 0, 0, 0, 0, 3, 18000, 22000, true},
                                                    {2, 4, 0, 0, 0, 0, 5, 17000, 21000, true},
                                                    {2, 4, 0, 0, 0, 0, 6, 19000, 23000, true}}})},
        {"frames.aff", MakeAff({.seqKind = true, .frames = 3, .width = 8, .height = 6, .texts = {{"Frame", "all"}}})},
    };
}

NamedFiles AffSeqRecords()
{
    // The three records differ in their raw range: defaults, rawLow equal to rawHigh (3000 both),
    // and rawLow above rawHigh (40000 against 100).
    return {
        {"dtemp.rec", MakeAffSeqRecord({})},
        {"dobjsig-flat.rec", MakeAffSeqRecord({.width = 12, .height = 9, .sampleInfo = 2, .scaleKind = 4,
                                               .rawLow = 3000, .rawHigh = 3000, .layout = 1})},
        {"signal-reversed.rec",
         MakeAffSeqRecord({.width = 5, .height = 3, .scaleKind = 7, .rawLow = 40000, .rawHigh = 100})},
    };
}

NamedFiles AiDiFiles()
{
    return {
        {"di01.img", MakeAiDi({})},
        {"ai02-analysis.img",
         MakeAiDi({.id = "AI02", .width = 24, .height = 16, .opticsTemp = 290.0f, .opticsTrans = 0.9f, .estTrans = 0.85,
                   .analysis = MakeAnaBlock({AnaSpot(1, 3, 4, 14, 0.9, 2.0, 0, "Sp1"), AnaBox(2, 1, 1, 8, 6, 3, "Bx1"),
                                             AnaLine(3, 0, 5, 20, 9, 1, 7, 5), AnaIso(7, 1, 300.0, 0.0),
                                             AnaIso(10, 2, 290.0, 3.0)})})},
        // The camera line whose pictures are resampled to their aspect and whose clock slips
        // a day in leap years.
        {"line21-wide.img", MakeAiDi({.id = "AI01", .width = 800, .height = 3, .camera = "QVX-417 Mk2", .sub2Word0 = 1,
                                      .sub3Word = 900, .time = 0x80000000u + 86400u * 120})},
        {"line21-values.img",
         MakeAiDi({.id = "DI02", .width = 10, .height = 8, .camera = "Quarvelix2 B", .flags = 0x1000, .kind = 2})},
        {"di-frames.img", MakeAiDi({.width = 8, .height = 6, .kind = 1, .frames = 3})},
        // An "AI" run written little-endian throughout, its probe word reading 1 so: it is
        // cut at the stride its first header gives in that order.
        {"ai-little-frames.img",
         [] {
             Bytes b = MakeAiDi({.width = 8, .height = 6, .frames = 3});
             // With three frames of equal size, frame f starts at f * stride. For example, a
             // 3000-byte run gives a stride of 1000, so the starts are 0, 1000 and 2000.
             const std::size_t stride = b.size() / 3;
             // Only the first byte of each frame is overwritten; the rest of every header keeps
             // the order MakeAiDi wrote.
             for (std::size_t f = 0; f < 3; ++f) b[f * stride] = 'A';
             return b;
         }()},
        // A single block with bytes behind its trailer, and a run whose middle frame is a
        // smaller picture padded out to the stride.
        {"di01-tail.img",
         [] {
             Bytes b = MakeAiDi({.width = 6, .height = 4});
             // 300 bytes of 0x5A go after the trailer; nothing inside the block itself changes.
             b.resize(b.size() + 300, 0x5A);
             return b;
         }()},
        // Version-2 single images held with bytes behind their trailers: the analysis block
        // follows those bytes and header word 360 points at it, in either byte order.
        {"di02-tail-analysis.img",
         MakeAiDi({.id = "DI02", .width = 6, .height = 4,
                   .analysis = MakeAnaBlock({AnaSpot(1, 2, 3, 14, 0.9, 2.0, 0, "Sp1"), AnaBox(2, 0, 0, 5, 3, 3, "Bx1")}),
                   .tail = 300})},
        {"ai02-tail-analysis.img",
         MakeAiDi({.id = "AI02", .width = 6, .height = 4,
                   .analysis = MakeAnaBlock({AnaSpot(1, 2, 3, 14, 0.9, 2.0, 0, "Sp1"), AnaIso(7, 1, 300.0, 0.0)}),
                   .tail = 300})},
        {"di-frames-uneven.img",
         [] {
             const AiDiRecipe s{.width = 8, .height = 6, .frames = 3};
             Bytes b = MakeAiDi(s);
             AiDiRecipe small = s;
             small.width = 4;
             // A single block of the same recipe at half the width, so it is shorter than one
             // frame of the run.
             const Bytes own = MakeAiDiBlock(small, 1);
             const std::size_t stride = b.size() / 3;
             // The middle frame is cleared before the shorter block is copied to its start, so the
             // space between that block's end and the third frame is zero. This needs own.size()
             // to be at most stride, or the copy would run into the third frame.
             std::fill(b.begin() + static_cast<std::ptrdiff_t>(stride), b.begin() + static_cast<std::ptrdiff_t>(2 * stride), 0);
             std::copy(own.begin(), own.end(), b.begin() + static_cast<std::ptrdiff_t>(stride));
             return b;
         }()},
        // Frames of the camera line: the first is resampled, the next says it was already.
        {"line21-frames.img",
         [] {
             const AiDiRecipe s{.width = 800, .height = 2, .camera = "QVX-417", .frames = 2};
             Bytes b = MakeAiDi(s);
             // The offset is half the file plus 512 + 3200 + 2013, which is size/2 + 5725. For two
             // equal frames, size/2 is where the second frame starts. The OR sets bit 0x08 and
             // keeps that byte's other bits.
             b[b.size() / 2 + 512 + 2 * 800 * 2 + 2013] |= 0x08;
             return b;
         }()},
    };
}

}  // namespace qelfuzz
