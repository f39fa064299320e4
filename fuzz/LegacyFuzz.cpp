// The older stream as a client loads it: PersistStreamLoad on a stream that holds no
// archive container, so the document reads its component records the older way.
#include "FuzzSupport.h"
#include "LegacySeeds.h"
#include "bytes/ByteCursor.h"
#include "imagefile/ImageTypeDetector.h"
#include "imagefile/ImgFile.h"

namespace qelfuzz {

namespace {

constexpr std::uint32_t kMagic = 0x524b4f56;  // "VOKR"
constexpr std::uint16_t kImageComponent = 3;
constexpr std::uint16_t kClosingId = 20;

// A component record: u16 id at 4, a word at 6, the magic at 10, 20 bytes in all.
void Component(qel::ByteWriter& w, std::uint16_t id, std::uint32_t word = 0)
{
    w.u32(0);
    w.u16(id);
    w.u32(word);
    w.u32(kMagic);
    w.zeros(6);
}

// An item header of the same layout (18 bytes), then its block sized by a leading length.
void Item(qel::ByteWriter& w, std::uint16_t id, const Bytes& block)
{
    w.u32(0);
    w.u16(id);
    w.u32(0);
    w.u32(kMagic);
    w.u32(0);
    w.u32(static_cast<std::uint32_t>(block.size() + 4));
    w.bytes(block);
}

// The image settings item 2001 (after its length word): version 1, the raw data's offset
// (from the length word), the file type and the raw data's size, the output code and
// distance unit, the two "of new image" flags, then the raw data (an FFF file is stored
// whole).
Bytes Settings(std::uint32_t fileType, const Bytes& raw)
{
    qel::ByteWriter w;
    w.u32(1);
    w.u32(38);
    w.u32(fileType);
    w.u32(static_cast<std::uint32_t>(raw.size()));
    w.u32(0);
    w.u32(2);
    w.u32(0);
    w.u16(1);
    w.u32(1);
    w.bytes(raw);
    return w.take();
}

// The text block item 2007 (after its length word): the flags (bit 0: the texts come from
// the file), then label and value texts, each ended by a 0.
Bytes Texts(const std::vector<std::pair<std::string, std::string>>& texts)
{
    qel::ByteWriter w;
    w.u32(1);
    for (const auto& [label, value] : texts) {
        w.bytes(label.data(), label.size());
        w.u8(0);
        w.bytes(value.data(), value.size());
        w.u8(0);
    }
    return w.take();
}

// The scale item 2016 (after its length word): version 2, three reserved words, then the
// items: type, preferred type, output code of the limits, minimum and maximum (value,
// state, word), the smallest span, the distribution, three settings, span lock, the
// distribution flag, the preferred minimum and maximum.
Bytes Scale(std::int32_t type, double lo, double hi)
{
    qel::ByteWriter w;
    w.u32(2);
    w.zeros(12);
    w.i32(type);
    w.i32(type);
    w.i32(2);
    for (double v : {lo, hi}) {
        w.f64(v);
        w.i32(0);
        w.i32(0);
    }
    w.f32(2.0f);
    w.i32(0);
    w.zeros(6);
    w.i16(0);
    w.i16(0);
    for (double v : {lo, hi}) {
        w.f64(v);
        w.i32(0);
        w.i32(0);
    }
    return w.take();
}

// The analysis component's items: a head announcing a list, one measurement record of the
// older form (a box, its label and overrides, two points), the list's end.
void Analyses(qel::ByteWriter& w)
{
    constexpr std::uint16_t kAnalysisComponent = 5;
    Component(w, kAnalysisComponent);
    auto head = [&](std::uint16_t id, std::uint32_t word) {
        w.u32(0);
        w.u16(id);
        w.u32(word);
        w.u32(kMagic);
        w.u32(0);
    };
    head(2000, 2);
    head(2028, 4);
    qel::ByteWriter r;
    r.u32(320 + 16);  // total size
    r.u32(3);         // version
    r.u32(7);         // item identifier
    r.i32(1);         // number
    r.i32(15);        // label position
    r.i32(25);
    r.fixedWideString(u"Ar1", 64);
    r.i32(1);         // solid label
    r.i32(1);         // any override
    r.i32(1);
    r.i32(0);
    r.i32(0);
    r.f32(0.9f);
    r.f32(293.0f);
    r.f32(1.0f);
    r.u32(0xFFFF00);  // shape colour
    r.zeros(292 - 188);
    r.i32(0);
    r.i32(0);
    r.u32(16);        // point bytes
    r.i32(1);
    r.i32(1);
    r.u32(0);
    r.u32(0xE1FFFF);
    for (std::int32_t v : {1, 1, 5, 4}) r.i32(v);
    w.bytes(r.take());
    head(2029, 0);
}

// The settings with the raw data of a file of the type; the texts and the scale, which
// decodes the image again, follow when given.
Bytes Stream(std::uint32_t fileType, const Bytes& raw, bool withScale, const Bytes& texts = {})
{
    qel::ByteWriter w;
    Component(w, kImageComponent);
    Item(w, 2001, Settings(fileType, raw));
    if (!texts.empty()) {
        Component(w, kImageComponent);
        Item(w, 2007, texts);
    }
    if (withScale) {
        Component(w, kImageComponent);
        Item(w, 2016, Scale(2, 295.0, 310.0));
    }
    Analyses(w);
    Component(w, kClosingId, 1);
    return w.take();
}

// The type of a file an SDK object opened and the raw data it stores for it (type 0 when
// it did not open).
std::pair<std::uint32_t, Bytes> RawDataOf(const std::string& name, const Bytes& file)
{
    Sdk sdk;
    if (OpenImage(*sdk, name, file) != 0) return {};
    CImgFile* opened = sdk->CQelImage::GetCurrentFile();
    if (!opened) return {};
    Bytes raw(opened->GetRawDataSize());
    if (opened->GetRawData(raw.data(), static_cast<DWORD>(raw.size())) != 0) return {};
    return {static_cast<std::uint32_t>(opened->GetImageType()), raw};
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    fffsynth::Options o;
    o.width = 8;
    o.height = 6;
    o.comments = {{"Site", "Hall 3"}};
    const Bytes fff = fffsynth::BuildFff(o);
    seeds.Add("image.legacy", Stream(QIMG_FFF, fff, false));
    seeds.Add("image-scale.legacy", Stream(QIMG_FFF, fff, true));
    // The older formats store their block (an AFF file its image record); the AFF file
    // also reads the text block.
    for (const NamedFiles& files : {FixedFiles(), AffFiles(), AiDiFiles()}) {
        for (const auto& [name, file] : files) {
            const auto [type, raw] = RawDataOf(name, file);
            if (type == 0) continue;
            seeds.Add(name + ".legacy", Stream(type, raw, true,
                                               type == QIMG_AFF ? Texts({{"Site", "Hall 3"}, {"", "x"}}) : Bytes{}));
        }
    }
    for (const auto& [name, record] : AffSeqRecords()) seeds.Add(name + ".legacy", Stream(QIMG_AFF_SEQ, record, true));
    Sdk sdk;
    seeds.Add("closing.legacy", SavedLegacyStream(*sdk));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk) return;
    CComPtr<IStream> stream = StreamOf(data);
    LONG error = 0;
    (void)sdk->PersistStreamLoad(stream, nullptr, &error);
    Exercise(*sdk);
}

}  // namespace qelfuzz
