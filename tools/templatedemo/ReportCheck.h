// The check of a printed report's numbers: the text of each page as pdftotext reads it back
// from the PDF, every value of a result table compared with what the SDK gives for the same
// image and measurement through IQelAnalysis, to the printed precision, and with the
// temperature the synthetic scene was written with where the measurement's place has one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "FffSynth.h"

namespace qeldemo {

// One image of the report, in the order of the report's pages, and the scene it was
// written from when it is a synthetic one.
struct CheckedImage {
    std::filesystem::path file;
    const fffsynth::Options* scene = nullptr;
};

// A value of a result table as printed: its page (1-based), the measurement's label, the
// value's name ("" for a spot's one value) and the text of the number and of its unit.
struct PrintedValue {
    int page = 0;
    std::string label;
    std::string value;
    std::string number;
    std::string unit;
};

// The result-table values of a page's text as pdftotext -layout prints it, and the value of
// a result field printed after the caption "Spot n:" (as the spot's own value).
std::vector<PrintedValue> PrintedValues(const std::string& pageText, int page);

// The text of each page of a PDF file (pdftotext -layout); throws qeldemo::Failed when
// pdftotext cannot read it.
std::vector<std::string> PdfPages(const std::filesystem::path& pdf);

struct CheckResult {
    // One line a difference: the page, the label and both values.
    std::vector<std::string> faults;
    // One line a value compared.
    std::vector<std::string> compared;
};

// The heading each report page of the demo's template starts with.
inline constexpr const char* kReportPageHeading = "Inspected object";

// Checks the report's pages: a report page starts at a page that shows the heading and
// runs on until the next one (a long table runs on to the next sheet), one report page an
// image, in order. A report with fewer or more report pages than images is a fault, and so
// is a report page that shows no result values or lacks one the SDK has for its image.
// Needs the SDK registered.
CheckResult CheckReport(const std::vector<std::string>& pages, const std::vector<CheckedImage>& images,
                        const std::string& heading = kReportPageHeading);

}  // namespace qeldemo
