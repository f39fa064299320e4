#include "sound/SoundBlocks.h"

#include "QelError.h"
#include "QelRecords.h"

namespace qelsdk {

std::vector<std::uint8_t> MakeSoundRecord(LONG format, std::span<const std::uint8_t> data)
{
    QelRecordWriter w(kSoundTagData, kSoundRecordVersion);
    w.out().u32(static_cast<std::uint32_t>(format));
    w.out().u32(static_cast<std::uint32_t>(data.size()));
    w.out().bytes(data);
    return w.bytes();
}

SoundData ReadSoundRecord(const QelRecord& record)
{
    RequireRecordSize(record, kSoundRecordFixedSize);
    qel::ByteReader r = record.fields();
    SoundData out;
    out.format = static_cast<LONG>(r.u32());
    const std::uint32_t n = r.u32();
    // The sound's n bytes lie inside the record.
    out.bytes = r.bytes(n);
    if (r.failed()) throw CQelArchiveError{QERR_ARCHIVE_FORMAT, "the sound record holds the n bytes it announces"};
    return out;
}

bool ReadLegacySoundBlock(std::span<const std::uint8_t> block, LegacySound& out)
{
    qel::ByteReader r(block);
    const std::uint32_t blockSize = r.u32();
    out.flag = r.u32();
    r.seek(10);
    const std::uint32_t format = r.u32();
    r.seek(46);
    const std::uint32_t soundSize = r.u32();
    if (r.failed()) return false;
    // The block holds its fixed part and is as long as its size word says; the sound
    // ends the block and does not reach back into the fixed part.
    if (blockSize < kLegacySoundFixedSize || blockSize != block.size()) return false;
    if (soundSize > blockSize - kLegacySoundFixedSize) return false;
    out.sound.format = static_cast<LONG>(format);
    out.sound.bytes = block.subspan(blockSize - soundSize, soundSize);
    return true;
}

}  // namespace qelsdk
