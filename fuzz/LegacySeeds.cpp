#include "LegacySeeds.h"

#include "LegacySynth.h"

namespace qelfuzz {

using namespace legacysynth;

NamedFiles FixedFiles()
{
    NamedFiles files;
    FixedSpec newer;
    newer.spotMode = 2;
    newer.spotX = 30;
    newer.spotY = 100;
    newer.isoCount = 2;
    newer.isoLevel1 = 120;
    newer.isoLevel2 = 200;
    files.emplace_back("newer.img", MakeFixed(newer));
    FixedSpec older;
    older.revision = 40;
    older.paramText = "Cal=std IsoCol=WHITE";
    older.oldIsoLevel = 90;
    older.spotMode = 1;
    files.emplace_back("older.img", MakeFixed(older));
    FixedSpec difference;
    difference.kind = 1;
    difference.planckF = 1.5;
    difference.estTrans = 0.8;
    files.emplace_back("difference.img", MakeFixed(difference));
    return files;
}

NamedFiles AffFiles()
{
    NamedFiles files;
    AffSpec plain;
    plain.texts = {{"Site", "Hall 3"}, {"Note", "warm joint"}};
    files.emplace_back("big.aff", MakeAff(plain));

    AffSpec little;
    little.bigEndian = false;
    little.width = 16;
    little.height = 12;
    little.x0 = 2;
    little.x1 = 13;
    little.y0 = 1;
    little.y1 = 10;
    little.transmission = 900;
    little.opticsTrans = 800;
    little.opticsTemp = 2950;
    little.nonlinearity = 1e-5f;
    little.analysis = MakeAnaBlock({AnaSpot(1, 3, 4, 14, 0.9, 2.0, 1, "Sp1"), AnaBox(2, 1, 1, 8, 6, 3, "Bx1"),
                                    AnaCircle(3, 8, 6, 3, 5), AnaLine(4, 0, 5, 15, 5, 1, 7, 5),
                                    AnaPoly(false, 5, {{1, 1}, {10, 2}, {6, 9}}),
                                    AnaPoly(true, 6, {{0, 0}, {5, 5}, {12, 3}}, 1, 1), AnaIso(5, 1, 300.0, 0.0),
                                    AnaIso(6, 2, 305.0, 4.0), AnaIso(9, 3, 310.0, 2.0), AnaIso(10, 5, 290.0, 2.0)},
                                   1);
    little.sound = Bytes(64, 0x80);
    files.emplace_back("little-analysis.aff", MakeAff(little));

    AffSpec camera;
    camera.width = 20;
    camera.height = 10;
    camera.hasAnalyses = 1;
    camera.diffFlags = 1;
    camera.isoAppearance = 3;
    camera.entries[0] = {2, 0, 5, 5, 0, 0, 0};
    camera.entries[1] = {2, 1, 2, 2, 6, 4, 2};
    camera.entries[2] = {2, 2, 10, 5, 3, 3, 1};
    camera.entries[3] = {2, 3, 4, 3, 1, 0, 0x10};
    camera.entries[4] = {2, 4, 0, 0, 0, 0, 3, 18000, 22000, true};
    camera.entries[5] = {2, 4, 0, 0, 0, 0, 5, 17000, 21000, true};
    camera.entries[6] = {2, 4, 0, 0, 0, 0, 6, 19000, 23000, true};
    files.emplace_back("camera-entries.aff", MakeAff(camera));

    AffSpec frames;
    frames.seqKind = true;
    frames.frames = 3;
    frames.width = 8;
    frames.height = 6;
    frames.texts = {{"Frame", "all"}};
    files.emplace_back("frames.aff", MakeAff(frames));
    return files;
}

NamedFiles AffSeqRecords()
{
    NamedFiles records;
    AffSeqSpec dtemp;
    records.emplace_back("dtemp.rec", MakeAffSeqRecord(dtemp));
    AffSeqSpec objsig;
    objsig.width = 12;
    objsig.height = 9;
    objsig.scaleKind = 4;
    objsig.sampleInfo = 2;
    objsig.layout = 1;
    objsig.rawLow = 3000;
    objsig.rawHigh = 3000;
    records.emplace_back("dobjsig-flat.rec", MakeAffSeqRecord(objsig));
    AffSeqSpec signal;
    signal.width = 5;
    signal.height = 3;
    signal.scaleKind = 7;
    signal.rawLow = 40000;
    signal.rawHigh = 100;
    records.emplace_back("signal-reversed.rec", MakeAffSeqRecord(signal));
    return records;
}

NamedFiles AiDiFiles()
{
    NamedFiles files;
    AiDiSpec di;
    files.emplace_back("di01.img", MakeAiDi(di));

    AiDiSpec ai;
    ai.id = "AI02";
    ai.width = 24;
    ai.height = 16;
    ai.opticsTemp = 290.0f;
    ai.opticsTrans = 0.9f;
    ai.estTrans = 0.85;
    ai.analysis = MakeAnaBlock({AnaSpot(1, 3, 4, 14, 0.9, 2.0, 0, "Sp1"), AnaBox(2, 1, 1, 8, 6, 3, "Bx1"),
                                AnaLine(3, 0, 5, 20, 9, 1, 7, 5), AnaIso(7, 1, 300.0, 0.0), AnaIso(10, 2, 290.0, 3.0)});
    files.emplace_back("ai02-analysis.img", MakeAiDi(ai));

    // The camera line whose pictures are resampled to their aspect and whose clock slips
    // a day in leap years.
    AiDiSpec line;
    line.id = "AI01";
    line.camera = "TVS-600 Mk2";
    line.width = 800;
    line.height = 3;
    line.sub3Word = 900;
    line.sub2Word0 = 1;
    line.time = 0x80000000u + 86400u * 120;
    files.emplace_back("line21-wide.img", MakeAiDi(line));

    AiDiSpec values;
    values.id = "DI02";
    values.camera = "Thermovis2 B";
    values.kind = 2;
    values.flags = 0x1000;
    values.width = 10;
    values.height = 8;
    files.emplace_back("line21-values.img", MakeAiDi(values));

    AiDiSpec frames;
    frames.frames = 3;
    frames.width = 8;
    frames.height = 6;
    frames.kind = 1;
    files.emplace_back("di-frames.img", MakeAiDi(frames));
    return files;
}

}  // namespace qelfuzz
