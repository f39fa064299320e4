// fffwriter OUT [options]: writes a synthetic FFF file.
//   --size WxH      stored pixel size (default 32x24)
//   --gradient      a gradient instead of a warm spot on a cool background
//   --frames N      a sequence of N equal blocks
//   --be            big-endian header, directory and records
//   --png           PNG-compressed pixels
//   --half          stored at half resolution
//   --foreign       add a record of a type the SDK does not read
//   --palette       add a palette record
//   --comment L=V   add a text comment (repeatable)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FffSynth.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: fffwriter OUT [--size WxH] [--gradient] [--frames N] [--be] [--png] [--half] [--foreign]"
                 " [--palette] [--comment LABEL=VALUE]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    fffsynth::Options o;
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
        } else {
            return usage();
        }
    }
    if (!fffsynth::WriteFile(out, fffsynth::BuildFff(o))) {
        std::fprintf(stderr, "fffwriter: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
