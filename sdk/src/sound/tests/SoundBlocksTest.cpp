// The stored forms of a voice comment: the component's record 1001 and the older stream's
// sound block, read only within their own bytes.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "QelError.h"
#include "sound/SoundBlocks.h"
#include "testing/support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes v little-endian, lowest byte first, so 31 at offset 0 gives 1F 00 00 00. There is no
// bounds check, so at + 3 must lie inside b.
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Builds the record the reader expects from its raw bytes alone, so b must hold at least 9 bytes.
// The tag is taken from bytes 4 and 5 and the version from byte 8.
QelRecord RecordOf(const Bytes& bytes)
{
    QelRecord rec;
    rec.bytes = bytes;
    rec.size = static_cast<DWORD>(bytes.size());
    // E9 03 gives 0x03E9, which is 1001.
    rec.tag = bytes[4] | bytes[5] << 8;
    rec.version = bytes[8];
    return rec;
}

TEST(SoundBlocksTest, RecordBytes)
{
    const Bytes data = {0xA1, 0xB2, 0xC3};
    // A 28-byte fixed part holds size, tag, version, two zero words, format and data length, and
    // the data follows it. The size word 0x1F is 31, which is 28 + 3.
    const Bytes expected = {
        0x1F, 0x00, 0x00, 0x00,  // size 28 + 3
        0xE9, 0x03, 0x00, 0x00,  // tag 1001
        0x01, 0x00, 0x00, 0x00,  // version 1
        0x00, 0x00, 0x00, 0x00,  //
        0x00, 0x00, 0x00, 0x00,  //
        0x02, 0x00, 0x00, 0x00,  // format 2
        0x03, 0x00, 0x00, 0x00,  // 3 bytes
        0xA1, 0xB2, 0xC3,        //
    };
    const Bytes record = qelsdk::MakeSoundRecord(2, data);
    EXPECT_BYTES(expected, record);

    // Reading back the bytes just made must give the same format and data.
    const qelsdk::SoundData read = qelsdk::ReadSoundRecord(RecordOf(record));
    EXPECT_EQ(2, read.format);
    EXPECT_EQ(data, Bytes(read.bytes.begin(), read.bytes.end()));
}

TEST(SoundBlocksTest, TheSoundRecordHoldsTheBytesItAnnounces)
{
    Bytes record = qelsdk::MakeSoundRecord(1, Bytes(10, 0x11));
    // The record holds 10 data bytes, so 11 is one past its end. In 32-bit arithmetic 28 +
    // 0xFFFFFFF0 wraps to 12, which tests that the length is not checked with a wrapping sum.
    for (const std::uint32_t n : {11u, 0xFFFFFFFFu, 0xFFFFFFF0u}) {
        // Overwrites the data-length word at offset 24.
        Put32(record, 24, n);
        try {
            (void)qelsdk::ReadSoundRecord(RecordOf(record));
            // This line is reached only when the reader did not throw.
            ADD_FAILURE() << "n = " << n;
        } catch (const CQelArchiveError& e) {
            EXPECT_EQ(QERR_ARCHIVE_FORMAT, e.code);
        }
    }
    // Shorter than its fixed part.
    const Bytes shortRecord(Bytes(record.begin(), record.begin() + 24));
    Bytes head = shortRecord;
    // Making the size word agree with the 24 bytes leaves shortness as the only fault.
    Put32(head, 0, 24);
    EXPECT_THROW((void)qelsdk::ReadSoundRecord(RecordOf(head)), CQelArchiveError);
}

// The older stream's block: size at 0, flag at 4, format at 10, sound size at 46; the
// sound ends the block.
Bytes LegacyBlock(std::uint32_t flag, std::uint32_t format, const Bytes& sound, std::size_t pad = 0)
{
    // The block is 50 fixed bytes, then pad zero bytes, then the sound. With pad 7 and 5 sound
    // bytes it is 62 bytes long, with 62 at offset 0 and 5 at offset 46.
    Bytes b(50 + pad, 0);
    b.insert(b.end(), sound.begin(), sound.end());
    Put32(b, 0, static_cast<std::uint32_t>(b.size()));
    Put32(b, 4, flag);
    Put32(b, 10, format);
    Put32(b, 46, static_cast<std::uint32_t>(sound.size()));
    return b;
}

TEST(SoundBlocksTest, LegacyBlockGivesTheSoundThatEndsIt)
{
    const Bytes sound = {1, 2, 3, 4, 5};
    // The 7 bytes of padding put the sound at bytes 57 to 61, not right after the fixed part. The
    // reader must therefore find the sound from the block's end.
    const Bytes block = LegacyBlock(1, 2, sound, 7);
    qelsdk::LegacySound out;
    ASSERT_TRUE(qelsdk::ReadLegacySoundBlock(block, out));
    EXPECT_EQ(1u, out.flag);
    EXPECT_EQ(2, out.sound.format);
    EXPECT_EQ(sound, Bytes(out.sound.bytes.begin(), out.sound.bytes.end()));
}

TEST(SoundBlocksTest, DamagedLegacyBlocksAreRefused)
{
    // This block is 53 bytes long and holds a 3-byte sound.
    const Bytes good = LegacyBlock(1, 2, {9, 9, 9});
    struct Case {
        const char* fault;
        Bytes block;
    };
    Bytes soundTooLong = good;
    // A sound of 4 bytes in 53 would start at 49, inside the 50-byte fixed part.
    Put32(soundTooLong, 46, 4);  // would reach into the fixed part
    Bytes soundHuge = good;
    Put32(soundHuge, 46, 0xFFFFFFFF);
    Bytes sizeTooBig = good;
    // A size word of 54 claims one byte more than the 53 present.
    Put32(sizeTooBig, 0, static_cast<std::uint32_t>(good.size() + 1));
    Bytes sizeTooSmall = good;
    Put32(sizeTooSmall, 0, 49);
    const Case cases[] = {
        {"shorter than the fixed part", Bytes(good.begin(), good.begin() + 49)},
        {"sound reaching into the fixed part", soundTooLong},
        {"sound size beyond everything", soundHuge},
        {"size word beyond the block", sizeTooBig},
        {"size word below the fixed part", sizeTooSmall},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        qelsdk::LegacySound out;
        EXPECT_FALSE(qelsdk::ReadLegacySoundBlock(c.block, out)) << c.fault;
    }
    // The smallest block: the fixed part with an empty sound.
    const Bytes smallest = LegacyBlock(1, 1, {});
    qelsdk::LegacySound out;
    EXPECT_TRUE(qelsdk::ReadLegacySoundBlock(smallest, out));
    EXPECT_TRUE(out.sound.bytes.empty());
}

}  // namespace
