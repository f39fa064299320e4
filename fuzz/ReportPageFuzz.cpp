// A printed report's text as pdftotext hands it to the demo's report check: the pages
// (split at form feeds) read for their values and held against one inspection scene.
#include <string>
#include <vector>

#include "DemoScenes.h"
#include "FuzzSupport.h"
#include "ReportCheck.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    const std::string page =
        "Thermographic inspection report\n\f"
        "Inspected object: Pump 3, bearing housing\n\n\nSpot 1: 34.1 \u00B0C\nResults\n"
        " Object parameters       Value\n Emissivity              0.95\n Object distance         3.0 m\n"
        " Ambient temperature     22.0 \u00B0C\n Atmospheric             19.0 \u00B0C\n temperature\n"
        " Atmospheric             0.99\n transmission\n Results                 Value\n"
        " Image Date              3/17/2026\n Image Time              9:14:05\n                         AM\n"
        "Image File               inspection-\n                         bearing.fff\n"
        "Sp1                      34.1 \u00B0C\nLi1: Maximum             39.4 \u00B0C\n"
        "Ar1: Maximum             46.5 \u00B0C\n\fConclusions and recommendations\n";
    seeds.Add("report.txt", std::vector<std::uint8_t>(page.begin(), page.end()));
    // A row whose value runs on over long lines, as a broken PDF's text may give it: just
    // past the longest row the check joins, so that the fuzzer stays quick on it.
    std::string runOn = "Thermographic inspection report\n\fInspected object: Pump 3\nSpot 1: 34.1 K\n"
                        "Sp1                      34.1 K\n";
    for (int i = 0; i < 3; ++i) runOn += std::string(25, ' ') + std::string(400, 'x') + "\n";
    runOn += "\fConclusions and recommendations\n";
    seeds.Add("run-on.txt", std::vector<std::uint8_t>(runOn.begin(), runOn.end()));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    static const std::vector<qeldemo::Scene> scenes = qeldemo::InspectionScenes();
    const std::string text(data.begin(), data.end());
    const std::vector<std::string> pages = qeldemo::SplitPages(text);
    for (std::size_t p = 0; p < pages.size(); ++p) (void)qeldemo::PrintedValues(pages[p], static_cast<int>(p + 1));
    (void)qeldemo::CheckReport(pages, {{"inspection-bearing.fff", &scenes.front().options, {{"Location", "x"}}}});
}

}  // namespace qelfuzz
