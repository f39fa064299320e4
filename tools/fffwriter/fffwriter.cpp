// fffwriter OUT [options]: writes a synthetic FFF file. fffwriter --help prints the usage.
//   --size WxH      stored pixel size (default 32x24)
//   --gradient      a gradient instead of a warm spot on a cool background
//   --frames N      a sequence of N equal blocks
//   --be            big-endian header, directory and records
//   --png           PNG-compressed pixels
//   --half          stored at half resolution
//   --foreign       add a record of a type the SDK does not read
//   --palette       add a palette record
//   --comment L=V   add a text comment (repeatable)
//   --measurements  add a measurement record: a spot, a box, a line and an above isotherm
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FffSynth.h"

namespace {

// A spot on the centre, a box around it, a line across it and an isotherm above the middle
// of the scale.
std::vector<fffsynth::Measurement> Measurements(const fffsynth::Options& o)
{
    const auto w = static_cast<std::int16_t>(o.width);
    const auto h = static_cast<std::int16_t>(o.height);
    fffsynth::Measurement spot;
    spot.type = 1;
    spot.words = {static_cast<std::int16_t>(w / 2), static_cast<std::int16_t>(h / 2)};
    spot.colours = true;
    fffsynth::Measurement box;
    box.type = 2;
    box.words = {static_cast<std::int16_t>(w / 4), static_cast<std::int16_t>(h / 4), static_cast<std::int16_t>(w / 2),
                 static_cast<std::int16_t>(h / 2)};
    box.colours = true;
    fffsynth::Measurement line;
    line.type = 4;
    line.words = {0, static_cast<std::int16_t>(h / 2), static_cast<std::int16_t>(w - 1), static_cast<std::int16_t>(h / 2)};
    line.colours = true;
    fffsynth::Measurement iso;
    iso.type = 6;
    iso.kind = 258;
    iso.words = {1, 0, 3, 1};
    const std::uint32_t level = fffsynth::RawForTemp(o.camera, (o.backgroundK + o.spotK) / 2);
    iso.longs = {level, level};
    fffsynth::Measurement ref;
    ref.type = 7;
    ref.longs = {std::bit_cast<std::uint32_t>(293.15f)};
    return {spot, box, line, iso, ref};
}

constexpr const char* kUsage =
    "usage: fffwriter OUT [--size WxH] [--gradient] [--frames N] [--be] [--png] [--half] [--foreign]"
    " [--palette] [--comment LABEL=VALUE]... [--measurements]\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // An option where the file's name belongs is no name to write to.
    if (argc < 2 || argv[1][0] == '-') return usage();
    fffsynth::Options o;
    bool measurements = false;
    const std::string out = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--size" && hasValue) {
            unsigned w = 0;
            unsigned h = 0;
            if (std::sscanf(argv[++i], "%ux%u", &w, &h) != 2 || w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF)
                return usage();
            o.width = static_cast<std::uint16_t>(w);
            o.height = static_cast<std::uint16_t>(h);
        } else if (a == "--frames" && hasValue) {
            o.frames = std::atoi(argv[++i]);
            if (o.frames < 1) return usage();
        } else if (a == "--comment" && hasValue) {
            const std::string c = argv[++i];
            const auto eq = c.find('=');
            if (eq == std::string::npos) return usage();
            o.comments.emplace_back(c.substr(0, eq), c.substr(eq + 1));
        } else if (a == "--gradient") {
            o.pattern = fffsynth::Pattern::Gradient;
        } else if (a == "--be") {
            o.bigEndian = true;
        } else if (a == "--png") {
            o.png = true;
        } else if (a == "--half") {
            o.halfResolution = true;
        } else if (a == "--foreign") {
            o.foreignRecord = true;
        } else if (a == "--palette") {
            o.palette = true;
        } else if (a == "--measurements") {
            measurements = true;
        } else {
            return usage();
        }
    }
    if (measurements) o.measurements = Measurements(o);
    if (!fffsynth::WriteFile(out, fffsynth::BuildFff(o))) {
        std::fprintf(stderr, "fffwriter: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
