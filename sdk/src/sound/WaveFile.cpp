/*
 * Builds the WAVE header and writes a 2-bit ADPCM stream into an open file as a 16-bit PCM WAVE
 * file. WriteAdpcmWaveFile checks the input length, writes the header that MakeWaveHeader sizes
 * for four samples per byte, then decodes the input in 4096-byte pieces with one decoder and
 * writes each piece's samples little-endian.
 */
#include "sound/WaveFile.h"

#include <algorithm>
#include <array>

#include "bytes/ByteCursor.h"
#include "sound/G726.h"
#include "win/file.h"

namespace qelsdk {

namespace {

constexpr WORD kFormatPcm = 1;
constexpr WORD kChannels = 1;
// With one channel of 16 bits this is 2 bytes a sample, so 16000 bytes a second at 8000 Hz.
constexpr WORD kBlockAlign = kChannels * kWaveBitsPerSample / 8;
constexpr DWORD kBytesPerSecond = kWaveSampleRate * kBlockAlign;
// ADPCM bytes decoded and written at a time.
constexpr std::size_t kPieceBytes = 4096;

bool WriteAll(HANDLE file, const void* data, std::size_t size)
{
    DWORD written = 0;
    return WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

}  // namespace

std::vector<std::uint8_t> MakeWaveHeader(std::uint32_t sampleCount)
{
    // For example, 1600 samples give 3200 data bytes.
    const std::uint32_t dataBytes = sampleCount * kBlockAlign;
    qel::ByteWriter w;
    w.bytes("RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 48 plus the data bytes.
    w.u32(static_cast<std::uint32_t>(kWaveHeaderBytes - 8) + dataBytes);
    w.bytes("WAVE", 4);
    w.bytes("fmt ", 4);
    w.u32(16);
    w.u16(kFormatPcm);
    w.u16(kChannels);
    w.u32(kWaveSampleRate);
    w.u32(kBytesPerSecond);
    w.u16(kBlockAlign);
    w.u16(kWaveBitsPerSample);
    w.bytes("fact", 4);
    w.u32(4);
    w.u32(sampleCount);
    w.bytes("data", 4);
    w.u32(dataBytes);
    return w.take();
}

bool WriteAdpcmWaveFile(HANDLE file, std::span<const std::uint8_t> adpcm)
{
    // This bound keeps the sample count and 48 plus eight bytes per input byte within 32 bits, so
    // neither the cast below nor the header sizes wrap.
    if (adpcm.size() > kMaxAdpcmBytes) return false;
    const std::vector<std::uint8_t> header =
        MakeWaveHeader(static_cast<std::uint32_t>(adpcm.size() * kSamplesPerAdpcmByte));
    if (!WriteAll(file, header.data(), header.size())) return false;

    // One decoder runs over the whole stream; only its output is cut into pieces.
    CG726Decoder16 decoder;
    std::array<std::int16_t, kPieceBytes * kSamplesPerAdpcmByte> samples;
    std::array<std::uint8_t, kPieceBytes * kSamplesPerAdpcmByte * 2> out;
    for (std::size_t at = 0; at < adpcm.size(); at += kPieceBytes) {
        // The last piece may be short: 5000 bytes decode as 4096, then 904.
        const std::span<const std::uint8_t> piece = adpcm.subspan(at, std::min(kPieceBytes, adpcm.size() - at));
        const std::size_t count = piece.size() * kSamplesPerAdpcmByte;
        decoder.DecodeBytes(piece, samples);
        for (std::size_t i = 0; i < count; ++i) {
            // The cast to unsigned keeps negative samples as two's complement, so the shifts give
            // the low byte, then the high byte.
            const auto sample = static_cast<std::uint16_t>(samples[i]);
            out[2 * i] = static_cast<std::uint8_t>(sample);
            out[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
        }
        // Only this piece's samples are written, for example 904 bytes give 7232.
        if (!WriteAll(file, out.data(), count * 2)) return false;
    }
    return true;
}

}  // namespace qelsdk
