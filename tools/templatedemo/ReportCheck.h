// The check of a printed report made on the demo's inspection template: the text of each
// page as pdftotext reads it back from the PDF, every value of a report page compared
// with what the page's image was written with, computed from the scene alone (its
// temperatures over each measurement's pixels, its camera's object parameters, date and
// time, its comments) and never from the SDK that printed it. Every value the scene
// defines for the page is required: the result field's spot and the table's rows are
// each a value of their own, and a page or a report that compares nothing fails.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "FffSynth.h"

namespace qeldemo {

// One image of the report, in the order of the report's pages: the file's name as the
// page prints it, the scene it was written from (none when it is no scene of the demo's),
// and comments the report shows in place of the scene's own (label, value; a comment a
// user edited in the wizard).
struct CheckedImage {
    std::string fileName;
    const fffsynth::Options* scene = nullptr;
    std::vector<std::pair<std::string, std::string>> comments;
};

// A value of a report page as printed: its page (1-based), where it stands ("table", or
// "field" for the result fields; "line" for a line holding two rows, whose whole text is
// its number and which no value is read from), its label (a measurement's "Sp1", "Li1"...;
// an object parameter's or an image value's name, "Location" for the heading's comment),
// the value's name ("Max", "Min", "Avg", "" for a spot's one value and for the others),
// the printed text of the number (or of the whole value where it is no number) and its
// unit.
struct PrintedValue {
    int page = 0;
    std::string source;
    std::string label;
    std::string value;
    std::string number;
    std::string unit;
};

// The texts the template's pages are known by.
struct ReportLayout {
    std::string cover = "Thermographic inspection report";
    std::string heading = "Inspected object";
    std::string closing = "Conclusions and recommendations";
};

// The values of a page's text as pdftotext -layout prints it: the rows of a result table
// (a label and a value apart by two blanks or more, one row a line; a row's label or value
// running on to the next line is joined to it), the result field after the caption
// "Spot n:" (as the spot's own value) and the comment the heading's field shows after
// "heading: ".
std::vector<PrintedValue> PrintedValues(const std::string& pageText, int page, const ReportLayout& layout = {});

// The text of each page of a PDF file (pdftotext -layout); throws qeldemo::Failed when
// pdftotext cannot read it.
std::vector<std::string> PdfPages(const std::filesystem::path& pdf);

// pdftotext's text of a document split into its pages at the form feeds.
std::vector<std::string> SplitPages(const std::string& text);

struct CheckResult {
    // One line a fault: the page and the label where there is one, both values.
    std::vector<std::string> faults;
    // One line a value compared.
    std::vector<std::string> compared;
};

// Checks the report: the template lays each inspection out on one sheet, so the report is
// exactly its cover (without the heading), one sheet an image that shows the heading once,
// in order, and the closing page (without the heading). Any other sheet (a second cover, a
// blank or closing sheet between two inspections, a table run on to a sheet of its own) is
// a fault that names it, and none of its values is read. Each report page must print every
// value its image's scene defines, each equal to the scene's to the printed precision, its
// temperatures all in one unit, and nothing the scene does not define.
CheckResult CheckReport(const std::vector<std::string>& pages, const std::vector<CheckedImage>& images,
                        const ReportLayout& layout = {});

}  // namespace qeldemo
