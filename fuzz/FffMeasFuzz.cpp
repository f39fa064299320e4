// The measurement record of an FFF file: the input is the record itself, carried by a
// synthetic FFF file that a client opens (OpenImgFile). What opens is drawn, saved (which
// builds the record again from the tools and the items kept) and opened once more.
#include "FuzzSupport.h"

#include <bit>

#include "formats/fff/FffLayout.h"

namespace qelfuzz {

namespace {

std::vector<fffsynth::Measurement> Items()
{
    using M = fffsynth::Measurement;
    std::vector<M> items(9);
    items[0].type = 1;
    items[0].words = {4, 5};
    items[0].label = u"Sp1";
    items[0].colours = true;
    items[0].colourIndex = 14;
    items[0].flags = 0x07;
    items[0].emissivity = 0.9f;
    items[0].distance = 2.0f;
    items[0].reflTemp = 290.0f;
    items[1].type = 2;
    items[1].words = {1, 1, 6, 4};
    items[1].flags = 0x80;
    items[1].marker = 2;
    items[2].type = 3;
    items[2].words = {8, 8, 11, 8, 8, 6};
    items[3].type = 4;
    items[3].words = {0, 2, 20, 2};
    items[4].type = 5;
    items[4].kind = 512;
    items[4].ownerType = 4;
    items[4].ownerNumber = 1;
    items[4].longs = {3};
    items[5].type = 6;
    items[5].kind = 258;
    items[5].words = {2, 1, 3, 1};
    items[5].longs = {12000, 11000};
    items[6].type = 8;
    items[6].words = {1, 1, 1, 7, 0, 0};
    items[6].position = true;
    items[6].colours = true;
    items[7].type = 9;
    items[7].points = {{1, 1}, {4, 3}, {7, 1}};
    items[8].type = 7;
    items[8].longs = {std::bit_cast<std::uint32_t>(295.0f)};
    return items;
}

Bytes FileWith(std::span<const std::uint8_t> record, bool big)
{
    fffsynth::Options o;
    o.width = 16;
    o.height = 12;
    o.bigEndian = big;
    auto records = fffsynth::BuildRecords(o, 0);
    records.push_back({qelfff::REC_MEASURE, 1, 260, 1, Bytes(record.begin(), record.end())});
    return fffsynth::BuildBlock(records, big);
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("little.rec", fffsynth::MeasurementRecord(Items(), false));
    seeds.Add("big.rec", fffsynth::MeasurementRecord(Items(), true));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk) return;
    // The record's own order mark says how to read it; the file around it follows.
    const bool big = data.size() >= 2 && !(data[0] == 1 && data[1] == 0);
    if (OpenImage(*sdk, "input.fff", FileWith(data, big)) != 0) return;
    Exercise(*sdk);
    const std::u16string saved = ScratchFile("saved.fff", {});
    CComBSTR path(saved.c_str());
    LONG error = 0;
    (void)sdk->CQelImage::SaveImgFile(path, 1, &error);
    if (error != 0) return;
    Sdk again;
    if (!again) return;
    error = 0;
    (void)again->CQelImage::OpenImgFile(path, &error);
    if (error == 0) Exercise(*again);
}

}  // namespace qelfuzz
