// qelreportcheck PDF ITEM...: checks a report printed on the demo's inspection template.
// The report pages of PDF are taken in order, one for each image named by the ITEMs:
//   IMAGE                 an image file, in the order the report was built; it is known as
//                         one of the demo's scenes by its bytes (a copy under another name,
//                         as a quick report's IR_ files are, is the same scene)
//   --inspection FOLDER   the demo's inspection images in FOLDER, in the order the demos lay
//                         out their pages (the wizard demo's report)
//   --comment N LABEL=VALUE  the comment the report shows for the N-th image (from 1) in
//                         place of its scene's own (one a user edited in the wizard)
// Every value each page must show is computed from the image's scene, not read through the
// SDK (see ReportCheck.h). Prints each value compared; exits 1 with each fault (the page and
// the label where there is one, both values).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "DemoScenes.h"
#include "InspectionFiles.h"
#include "ReportCheck.h"

namespace {

namespace fs = std::filesystem;

int Usage()
{
    std::fprintf(stderr,
                 "Usage: qelreportcheck PDF (IMAGE | --inspection FOLDER)... [--comment N LABEL=VALUE]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    std::vector<qeldemo::Scene> scenes = qeldemo::InspectionScenes();
    scenes.push_back(qeldemo::ExampleScene());
    std::vector<std::vector<std::uint8_t>> written;
    for (const qeldemo::Scene& scene : scenes) written.push_back(fffsynth::BuildFff(scene.options));
    std::vector<qeldemo::CheckedImage> images;
    const auto add = [&](const fs::path& file) {
        qeldemo::CheckedImage image{file.filename().string(), nullptr, {}};
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (std::size_t i = 0; i < scenes.size(); ++i)
            if (bytes == written[i]) image.scene = &scenes[i].options;
        if (!in.good() && bytes.empty()) std::fprintf(stderr, "qelreportcheck: cannot read %s\n", file.c_str());
        images.push_back(image);
    };
    std::vector<std::pair<std::size_t, std::string>> comments;
    for (int i = 2; i < argc; ++i) {
        const std::string item = argv[i];
        if (item == "--inspection") {
            if (++i == argc) return Usage();
            for (const auto& [image, photo] : qeldemo::InspectionImages(argv[i])) add(image);
        } else if (item == "--comment") {
            if (i + 2 >= argc) return Usage();
            const std::size_t n = std::strtoul(argv[i + 1], nullptr, 10);
            const std::string comment = argv[i + 2];
            if (n == 0 || comment.find('=') == std::string::npos) return Usage();
            comments.emplace_back(n, comment);
            i += 2;
        } else {
            add(item);
        }
    }
    for (const auto& [n, comment] : comments) {
        if (n > images.size()) return Usage();
        const auto eq = comment.find('=');
        images[n - 1].comments.emplace_back(comment.substr(0, eq), comment.substr(eq + 1));
    }
    try {
        const qeldemo::CheckResult check = qeldemo::CheckReport(qeldemo::PdfPages(argv[1]), images);
        for (const std::string& line : check.compared) std::printf("  %s\n", line.c_str());
        for (const std::string& line : check.faults) std::fprintf(stderr, "qelreportcheck: %s\n", line.c_str());
        if (!check.faults.empty()) return 1;
        std::printf("%s: %zu values as the scenes were written\n", argv[1], check.compared.size());
    } catch (const qeldemo::Failed& f) {
        std::fprintf(stderr, "qelreportcheck: %s\n", f.what().c_str());
        return 2;
    }
    return 0;
}
