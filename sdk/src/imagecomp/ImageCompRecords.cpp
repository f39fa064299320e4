/*
 * Converts the image component's settings between their stored forms. MakeSettingsRecord and
 * ReadSettingsRecord write and read the same six fields in the same order inside the common
 * record. The legacy readers pick fields out of blocks of the older raw stream, skipping the
 * length word each block starts with. They report a short block through their result. Only
 * ReadLegacySettings hands back a view into its block, so rawData lives only as long as the
 * caller's bytes.
 */
#include "imagecomp/ImageCompRecords.h"

#include "QelError.h"

namespace imagecomp {

std::vector<std::uint8_t> MakeSettingsRecord(const SettingsRecord& s)
{
    QelRecordWriter rec(kSettingsTag, kSettingsVersion);
    qel::ByteWriter& out = rec.out();
    out.u32(s.fileType);
    out.u32(s.prefOutputCode);
    out.u32(s.distUnit);
    out.i16(s.useObjParOfNewImg);
    out.u32(s.useAnalysisOfNewImg);
    out.u32(s.carriedState);
    return rec.bytes();
}

SettingsRecord ReadSettingsRecord(const QelRecord& record)
{
    // No size check here; the fields come in the order MakeSettingsRecord writes them.
    qel::ByteReader in = record.fields();
    SettingsRecord s;
    s.fileType = in.u32();
    s.prefOutputCode = in.u32();
    s.distUnit = in.u32();
    s.useObjParOfNewImg = in.i16();
    s.useAnalysisOfNewImg = in.u32();
    s.carriedState = in.u32();
    return s;
}

LONG ReadLegacySettings(std::span<const std::uint8_t> block, LegacySettings& out)
{
    // Reset first, so no field of an earlier call survives in out.
    out = LegacySettings{};
    qel::ByteReader in(block);
    in.skip(4);  // the block's length word
    out.version = in.u32();
    const DWORD rawOffset = in.u32();
    out.fileType = in.u32();
    const DWORD rawSize = in.u32();
    // The word at 20 is not read.
    in.skip(4);
    out.prefOutputCode = in.u32();
    out.distUnit = in.u32();
    out.useObjParOfNewImg = in.i16();
    out.useAnalysisOfNewImg = in.u32();
    if (in.failed()) return QERR_ARCHIVE_FORMAT;
    // A record of version 0 predates the settings the component takes.
    if (out.version == 0) return QERR_ARCHIVE_FORMAT;
    // The carried word exists from version 3 on, in a record long enough to hold it.
    if (out.version > 2) {
        // A fresh reader at offset 568; a block too short for it leaves hasCarriedState false and
        // carriedState at 1 without failing the record.
        qel::ByteReader carried = qel::ByteReader(block).at(kLegacyCarriedStateOffset, 4);
        const DWORD word = carried.u32();
        if (carried.ok()) {
            out.hasCarriedState = true;
            out.carriedState = word;
        }
    }
    // The raw data lie inside the record.
    if (rawSize > 0) {
        // Two comparisons, so offset plus size cannot overflow; a 600-byte block with offset 580
        // allows at most 20 bytes.
        if (rawOffset > block.size() || rawSize > block.size() - rawOffset) return QERR_ARCHIVE_FORMAT;
        out.rawData = block.subspan(rawOffset, rawSize);
    }
    return QERR_OK;
}

bool SplitLegacyTextBlock(std::span<const std::uint8_t> block, std::span<const std::uint8_t>& texts, BOOL& bFromFile)
{
    qel::ByteReader in(block);
    in.skip(4);
    const DWORD flags = in.u32();
    if (in.failed()) return false;
    bFromFile = (flags & 1) ? TRUE : FALSE;
    texts = block.subspan(in.offset());
    return true;
}

bool ReadLegacyCommentsHead(std::span<const std::uint8_t> block, DWORD& count, BOOL& bFromFile)
{
    qel::ByteReader in(block);
    in.skip(4);
    count = in.u32();
    const WORD flag = in.u16();
    if (in.failed()) return false;
    bFromFile = flag ? TRUE : FALSE;
    return true;
}

bool ReadLegacyText(std::span<const std::uint8_t> block, std::u16string& text)
{
    qel::ByteReader in(block);
    if (!in.skip(4)) return false;
    // Halving drops an odd trailing byte.
    text = in.wideChars(in.remaining() / 2);
    if (in.failed()) return false;
    const auto end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return true;
}

}  // namespace imagecomp
