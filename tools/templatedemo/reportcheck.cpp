// qelreportcheck PDF IMAGE...: checks a printed report's result tables against the SDK.
// The pages of PDF that hold result-table values are taken in order, one for each IMAGE;
// every printed value is compared with what the SDK gives for the same image and
// measurement, and with the temperature the demo's scene was written with where the image
// is one of the inspection scenes (found by its file name) and the measurement's place has
// one. Prints each value compared; exits 1 with each difference (page, label, both values).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "DemoScenes.h"
#include "ReportCheck.h"
#include "com/atl.h"

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 3) {
        std::fprintf(stderr, "Usage: qelreportcheck PDF IMAGE...\n");
        return 2;
    }
    const std::vector<qeldemo::Scene> scenes = qeldemo::InspectionScenes();
    std::vector<qeldemo::CheckedImage> images;
    for (int i = 2; i < argc; ++i) {
        qeldemo::CheckedImage image{argv[i], nullptr};
        for (const qeldemo::Scene& scene : scenes)
            if (fs::path(argv[i]).filename() == scene.file) image.scene = &scene.options;
        images.push_back(image);
    }
    CoInitialize(nullptr);
    int result = 0;
    try {
        const qeldemo::CheckResult check = qeldemo::CheckReport(qeldemo::PdfPages(argv[1]), images);
        for (const std::string& line : check.compared) std::printf("  %s\n", line.c_str());
        for (const std::string& line : check.faults) std::fprintf(stderr, "qelreportcheck: %s\n", line.c_str());
        if (!check.faults.empty()) result = 1;
        else std::printf("%s: %zu values as the SDK gives them\n", argv[1], check.compared.size());
    } catch (const qeldemo::Failed& f) {
        std::fprintf(stderr, "qelreportcheck: %s\n", f.what().c_str());
        result = 2;
    }
    CoUninitialize();
    return result;
}
