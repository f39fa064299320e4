// The WAVE file a 2-bit ADPCM voice comment is played from: its header to the byte, and
// samples that are the decoder's output in little-endian order.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "sound/G726.h"
#include "sound/WaveFile.h"
#include "testing/support.h"
#include "win/file.h"
#include "win/sync.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(WaveFileTest, HeaderBytes)
{
    // 12 ADPCM bytes: 48 samples, 96 bytes of data.
    const Bytes expected = {
        'R', 'I', 'F', 'F', 0x90, 0x00, 0x00, 0x00,  // form, size 48 + 96
        'W', 'A', 'V', 'E',                          //
        'f', 'm', 't', ' ', 0x10, 0x00, 0x00, 0x00,  // chunk "fmt ", 16 bytes
        0x01, 0x00,                                  // format tag 1, PCM
        0x01, 0x00,                                  // 1 channel
        0x40, 0x1F, 0x00, 0x00,                      // 8000 samples per second
        0x80, 0x3E, 0x00, 0x00,                      // 16000 bytes per second
        0x02, 0x00,                                  // block alignment 2
        0x10, 0x00,                                  // 16 bits per sample
        'f', 'a', 'c', 't', 0x04, 0x00, 0x00, 0x00,  // chunk "fact", 4 bytes
        0x30, 0x00, 0x00, 0x00,                      // 48 samples
        'd', 'a', 't', 'a', 0x60, 0x00, 0x00, 0x00,  // chunk "data", 96 bytes
    };
    ASSERT_EQ(qelsdk::kWaveHeaderBytes, expected.size());
    EXPECT_BYTES(expected, qelsdk::MakeWaveHeader(48));
}

TEST(WaveFileTest, TheFileHoldsFourSamplesPerCodeByteAcrossWritePieces)
{
    qeltest::TempDir dir;
    // Longer than one piece of the writer, so the decoder must go on across pieces.
    Bytes adpcm(10000);
    std::uint32_t seed = 7;
    for (auto& b : adpcm) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    const std::u16string path = dir.wide("a.wav");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_TRUE(qelsdk::WriteAdpcmWaveFile(file, adpcm));
    CloseHandle(file);

    const Bytes bytes = ReadAll(dir / "a.wav");
    ASSERT_EQ(56u + 8u * adpcm.size(), bytes.size());
    EXPECT_BYTES(qelsdk::MakeWaveHeader(static_cast<std::uint32_t>(4 * adpcm.size())),
                 std::span(bytes).first(56));

    std::vector<std::int16_t> samples(4 * adpcm.size());
    qelsdk::CG726Decoder16 decoder;
    decoder.DecodeBytes(adpcm, samples);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(samples[i]);
        ASSERT_EQ(v & 0xFF, bytes[56 + 2 * i]) << "sample " << i;
        ASSERT_EQ(v >> 8, bytes[57 + 2 * i]) << "sample " << i;
    }
}

TEST(WaveFileTest, AnEmptySoundIsAHeaderOnly)
{
    qeltest::TempDir dir;
    const std::u16string path = dir.wide("a.wav");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_TRUE(qelsdk::WriteAdpcmWaveFile(file, {}));
    CloseHandle(file);
    EXPECT_BYTES(qelsdk::MakeWaveHeader(0), ReadAll(dir / "a.wav"));
}

TEST(WaveFileTest, AFailedWriteIsReported)
{
    qeltest::TempDir dir;
    const std::u16string path = dir.wide("a.wav");
    CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // A handle opened for reading takes no bytes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    const Bytes adpcm(16, 0x1B);
    EXPECT_FALSE(qelsdk::WriteAdpcmWaveFile(file, adpcm));
    CloseHandle(file);
}

}  // namespace
