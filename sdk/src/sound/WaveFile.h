// The WAVE file a 2-bit ADPCM voice comment is played from: RIFF form "WAVE" with the
// chunks "fmt " (16 bytes: PCM, 1 channel, 8000 samples per second, 16000 bytes per
// second, block alignment 2, 16 bits per sample), "fact" (the number of samples) and
// "data" (the samples, 16-bit little-endian).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "win/types.h"

namespace qelsdk {

inline constexpr DWORD kWaveSampleRate = 8000;
inline constexpr WORD kWaveBitsPerSample = 16;
// Everything before the first sample.
inline constexpr std::size_t kWaveHeaderBytes = 56;
// Samples decoded from one byte of 2-bit codes.
inline constexpr std::size_t kSamplesPerAdpcmByte = 4;
// The longest ADPCM input whose WAVE file the 32-bit RIFF sizes can describe.
inline constexpr std::size_t kMaxAdpcmBytes = (0xFFFFFFFFu - (kWaveHeaderBytes - 8)) / (kSamplesPerAdpcmByte * 2);

// The 56 header bytes of a WAVE file of sampleCount samples; sampleCount must not exceed
// 4 * kMaxAdpcmBytes.
std::vector<std::uint8_t> MakeWaveHeader(std::uint32_t sampleCount);

// Writes the WAVE file for a stream of 2-bit ADPCM codes into an open file, decoding it
// piece by piece with a fresh decoder. False when the input is too long for a WAVE file
// or a write fails.
bool WriteAdpcmWaveFile(HANDLE file, std::span<const std::uint8_t> adpcm);

}  // namespace qelsdk
