// Reading back an AVI file for the tests: the frames as FFmpeg's libraries decode them, and
// what ffprobe says of the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "win/gdi.h"

namespace avitest {

struct AviContents {
    bool ok = false;
    std::string error;
    std::string codec;  // "rawvideo", "mjpeg"
    int width = 0;
    int height = 0;
    int rateNum = 0;  // the stream's frame rate
    int rateDen = 0;
    // Every frame as 24-bit rows (blue, green, red), top row first, width * 3 bytes a row.
    std::vector<std::vector<std::uint8_t>> frames;
};

AviContents DecodeAvi(const std::filesystem::path& path);

// ffprobe's entries for the video stream (codec_name, width, height, r_frame_rate,
// nb_read_frames); empty when ffprobe does not read the file.
std::map<std::string, std::string> Probe(const std::filesystem::path& path);

// A bitmap's pixels in the form of AviContents::frames.
std::vector<std::uint8_t> BitmapPixels(HBITMAP bitmap);

// A bitmap of that size whose pixels follow a pattern of the seed.
HBITMAP PatternBitmap(int width, int height, int seed);

}  // namespace avitest
