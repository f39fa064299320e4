#include "ReportCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <regex>

#include "DemoControls.h"
#include "DemoScenes.h"

namespace qeldemo {
namespace {

namespace fs = std::filesystem;

// How far the SDK's reading of a written scene may stray from the scene's temperature:
// the raw values are whole numbers, a few thousandths of a kelvin apart, and the
// conversion back is exact to a millionth.
constexpr double kSceneToleranceK = 0.01;

// The units a printed value is held against, written here and not taken from the SDK that
// printed the report: a wrong conversion there would otherwise agree with itself.
constexpr double kKelvinAtZeroCelsius = 273.15;
constexpr double kFahrenheitPerKelvin = 1.8;
constexpr double kRankineAtZeroFahrenheit = 459.67;
// The system's own feet a metre, with which its images and clients hold their distances:
// not the international 3.28084 (30 m print as 98.5 ft, not 98.4 ft).
constexpr double kFeetPerMetre = 3.28304535637149;

double Celsius(double kelvin) { return kelvin - kKelvinAtZeroCelsius; }
double Fahrenheit(double kelvin) { return kelvin * kFahrenheitPerKelvin - kRankineAtZeroFahrenheit; }

// The temperature units a page prints, in the order a fault names them.
const char* const kTemperatureUnits[] = {"\u00B0C", "\u00B0F", "K"};

// The longest line of a page's text that is read for values (an A4 page in 12 pt holds
// fewer than a hundred characters a line).
constexpr std::size_t kLongestLine = 1000;
// How much of a stray sheet's first line its fault shows.
constexpr std::size_t kShownLine = 80;

// The value names a result table prints, as the check names them.
std::string Canonical(const std::string& name)
{
    static const std::map<std::string, std::string> kNames = {
        {"", ""},           {"Value", ""},    {"Temperature", ""}, {"Max", "Max"}, {"Maximum", "Max"},
        {"Max.", "Max"},    {"Min", "Min"},   {"Minimum", "Min"},  {"Min.", "Min"}, {"Avg", "Avg"},
        {"Average", "Avg"}, {"Avg.", "Avg"}, {"Mean", "Avg"},
    };
    const auto it = kNames.find(name);
    return it == kNames.end() ? "?" + name : it->second;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What a page must show of its image, and how a printed value is held against it.
enum class Kind { Temperature, Plain, Distance, Date, Time, Text };

struct Expected {
    std::string source;
    std::string label;
    std::string value;
    Kind kind = Kind::Text;
    double number = 0.0;  // kelvin, metres, or the plain number
    std::time_t time = 0;
    std::string text;
};

std::string Key(const std::string& source, const std::string& label, const std::string& value)
{
    return source + "\n" + label + "\n" + value;
}

std::string Where(int page, const std::string& source, const std::string& label, const std::string& value)
{
    std::string where = "page " + std::to_string(page) + ", " + label + (value.empty() ? "" : " " + value);
    if (source == "field" && label != "Location") where += " (field)";
    return where;
}

std::vector<Expected> ExpectedValues(const CheckedImage& image)
{
    std::vector<Expected> out;
    const fffsynth::Options& scene = *image.scene;
    const fffsynth::Camera& c = scene.camera;
    for (const SceneValue& v : SceneValues(scene)) {
        out.push_back({"table", v.label, v.value, Kind::Temperature, v.kelvin, 0, {}});
        // The template's result field shows the spot 1.
        if (v.label == "Sp1") out.push_back({"field", v.label, v.value, Kind::Temperature, v.kelvin, 0, {}});
    }
    out.push_back({"table", "Emissivity", "", Kind::Plain, c.emissivity, 0, {}});
    out.push_back({"table", "Object distance", "", Kind::Distance, c.distance, 0, {}});
    out.push_back({"table", "Ambient temperature", "", Kind::Temperature, c.reflTemp, 0, {}});
    out.push_back({"table", "Atmospheric temperature", "", Kind::Temperature, c.atmTemp, 0, {}});
    out.push_back({"table", "Atmospheric transmission", "", Kind::Plain, c.atmTrans, 0, {}});
    out.push_back({"table", "Image Date", "", Kind::Date, 0.0, static_cast<std::time_t>(c.time), {}});
    out.push_back({"table", "Image Time", "", Kind::Time, 0.0, static_cast<std::time_t>(c.time), {}});
    out.push_back({"table", "Image File", "", Kind::Text, 0.0, 0, image.fileName});
    std::string location;
    for (const auto& [label, value] : scene.comments)
        if (label == "Location") location = value;
    for (const auto& [label, value] : image.comments)
        if (label == "Location") location = value;
    out.push_back({"field", "Location", "", Kind::Text, 0.0, 0, location});
    return out;
}

int Decimals(const std::string& number)
{
    const auto dot = number.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
}

std::string Format(double value, int decimals, const std::string& unit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s%s", decimals, value, unit.empty() ? "" : " ", unit.c_str());
    return text;
}

std::vector<int> NumbersIn(const std::string& text)
{
    std::vector<int> numbers;
    static const std::regex kNumber(R"(\d+)");
    // A run of digits too long for a date or a time reads as no such number.
    for (std::sregex_iterator it(text.begin(), text.end(), kNumber), end; it != end; ++it)
        numbers.push_back(it->length() > 6 ? -1 : std::stoi(it->str()));
    return numbers;
}

// The whole printed text of a value whose kind has no unit: a last word that reads as a
// unit ("m" of a file name's last word) is the value's own.
std::string PrintedText(const PrintedValue& v)
{
    return v.unit.empty() ? v.number : v.number + " " + v.unit;
}

// Whether the printed text is that value, and what the scene has, for the fault's words.
struct Verdict {
    bool same = false;
    std::string scene;
};

Verdict Judge(const Expected& e, const PrintedValue& v)
{
    static const std::regex kNumber(R"(^-?\d+(?:\.\d+)?$)");
    const bool isNumber = std::regex_match(v.number, kNumber);
    // strtod, not stod: a number out of a double's range is a wrong number, not a failure.
    const double printed = isNumber ? std::strtod(v.number.c_str(), nullptr) : 0.0;
    const int decimals = Decimals(v.number);
    const double half = 0.5 * std::pow(10.0, -decimals) + 1e-9;
    switch (e.kind) {
    case Kind::Temperature: {
        double expected = 0.0;
        double factor = 1.0;
        if (v.unit == "\u00B0C") expected = Celsius(e.number);
        else if (v.unit == "\u00B0F") expected = Fahrenheit(e.number), factor = kFahrenheitPerKelvin;
        else if (v.unit == "K") expected = e.number;
        else return {false, Format(Celsius(e.number), 2, "\u00B0C")};
        return {isNumber && std::fabs(printed - expected) <= half + kSceneToleranceK * factor,
                Format(expected, decimals + 2, v.unit)};
    }
    case Kind::Distance: {
        double expected = e.number;
        if (v.unit == "ft") expected = e.number * kFeetPerMetre;
        else if (v.unit != "m") return {false, Format(e.number, 2, "m")};
        return {isNumber && std::fabs(printed - expected) <= half, Format(expected, decimals + 2, v.unit)};
    }
    case Kind::Plain:
        return {isNumber && v.unit.empty() && std::fabs(printed - e.number) <= half,
                Format(e.number, decimals + 2, "")};
    case Kind::Date: {
        std::tm tm{};
        gmtime_r(&e.time, &tm);
        const int year = tm.tm_year + 1900, month = tm.tm_mon + 1, day = tm.tm_mday;
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        // The orders a date is printed in: year first, day first, month first.
        const std::vector<int> printedParts = NumbersIn(PrintedText(v));
        bool same = false;
        for (const int y : {year, year % 100})
            for (const std::vector<int>& order : {std::vector<int>{y, month, day}, std::vector<int>{day, month, y},
                                                  std::vector<int>{month, day, y}})
                same = same || order == printedParts;
        return {same, text};
    }
    case Kind::Time: {
        std::tm tm{};
        gmtime_r(&e.time, &tm);
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        const std::string printedTime = PrintedText(v);
        const std::vector<int> parts = NumbersIn(printedTime);
        const int twelve = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        std::string lower = printedTime;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool am = lower.find("am") != std::string::npos;
        const bool pm = lower.find("pm") != std::string::npos;
        bool same = parts.size() == 3 && parts[1] == tm.tm_min && parts[2] == tm.tm_sec;
        // A 12-hour clock's suffix says which half of the day; without one the hour is the
        // 24-hour clock's.
        if (am && pm) same = false;
        else if (am) same = same && tm.tm_hour < 12 && parts[0] == twelve;
        else if (pm) same = same && tm.tm_hour >= 12 && parts[0] == twelve;
        else same = same && parts[0] == tm.tm_hour;
        return {same, text};
    }
    case Kind::Text: return {PrintedText(v) == e.text, "\"" + e.text + "\""};
    }
    return {};
}

std::string Shown(const PrintedValue& v)
{
    if (v.number.empty() && v.unit.empty()) return "nothing";
    return v.unit.empty() ? "\"" + v.number + "\"" : v.number + " " + v.unit;
}

// One report page against its image: every printed value compared, every expected one
// required.
void CheckPage(int page, const std::vector<PrintedValue>& printed, const CheckedImage& image, CheckResult& result)
{
    const std::vector<Expected> expected = ExpectedValues(image);
    std::map<std::string, const Expected*> byKey;
    for (const Expected& e : expected) byKey[Key(e.source, e.label, e.value)] = &e;
    std::map<std::string, bool> seen;
    std::map<std::string, bool> units;  // of the temperatures printed
    for (const PrintedValue& v : printed) {
        if (v.source == "line") {
            result.faults.push_back("page " + std::to_string(v.page) + ": two rows on one line: \"" + v.number + "\"");
            continue;
        }
        const std::string where = Where(v.page, v.source, v.label, v.value);
        const auto found = byKey.find(Key(v.source, v.label, v.value));
        if (found == byKey.end()) {
            result.faults.push_back(where + ": printed " + Shown(v) + ", a label the scene of " + image.fileName +
                                    " does not have");
            continue;
        }
        seen[found->first] = true;
        if (found->second->kind == Kind::Temperature) units[v.unit] = true;
        const Verdict verdict = Judge(*found->second, v);
        const std::string line = where + ": printed " + Shown(v) + ", the scene has " + verdict.scene + " (" +
                                 image.fileName + ")";
        (verdict.same ? result.compared : result.faults).push_back(line);
    }
    for (const Expected& e : expected)
        if (!seen[Key(e.source, e.label, e.value)])
            result.faults.push_back(Where(page, e.source, e.label, e.value) + ": not printed (" + image.fileName + ")");
    // A page prints its temperatures in the one unit its image is set to: each value right
    // in its own unit is still a page a reader misreads.
    std::vector<std::string> shown;
    for (const char* unit : kTemperatureUnits)
        if (units[unit]) shown.push_back(unit);
    if (shown.size() > 1) {
        std::string names = shown[0];
        for (std::size_t i = 1; i < shown.size(); ++i) names += (i + 1 == shown.size() ? " and " : ", ") + shown[i];
        result.faults.push_back("page " + std::to_string(page) + ": temperatures printed in more than one unit (" +
                                names + ")");
    }
}

// A printed value's number and its unit, the last word where it is one; else all of it
// and no unit.
std::pair<std::string, std::string> SplitUnit(const std::string& value)
{
    static const char* const kUnits[] = {"\u00B0C", "\u00B0F", "K", "m", "ft"};
    const std::size_t blank = value.rfind(' ');
    if (blank == std::string::npos) return {value, ""};
    const std::string last = value.substr(blank + 1);
    if (std::find(std::begin(kUnits), std::end(kUnits), last) == std::end(kUnits)) return {value, ""};
    return {Trimmed(value.substr(0, blank)), last};
}

}  // namespace

std::vector<PrintedValue> PrintedValues(const std::string& pageText, int page, const ReportLayout& layout)
{
    // A table's row: a label and a value two blanks or more apart.
    static const std::regex kRow(R"(^( *)(\S(?:.*?\S)?) {2,}(\S(?:.*\S)?) *$)");
    // A measurement's label and the value's name.
    static const std::regex kMeasurement(R"(^((?:Sp|Li|Bx|El|Ar|Pl|Pg|Is|Df|Fm)\d+):?(?: +(\S+))?$)");
    // The template's result field after its caption "Spot n:".
    static const std::regex kField(R"(\bSpot (\d+): +(\S(?:.*\S)?) *$)");
    const std::string headingText = std::regex_replace(layout.heading, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    const std::regex heading("^ *" + headingText + R"(:(?: +(.*?))? *$)");

    struct Row {
        std::string label;
        std::string value;
        std::size_t valueColumn = 0;
        bool tooLong = false;
    };
    std::vector<Row> rows;
    std::vector<PrintedValue> values;
    bool inRow = false;
    std::size_t start = 0;
    while (start < pageText.size()) {
        std::size_t end = pageText.find('\n', start);
        if (end == std::string::npos) end = pageText.size();
        const std::string line = pageText.substr(start, end - start);
        start = end + 1;
        std::smatch m;
        // No row of a page is that long; the regular expressions recurse along a line.
        if (line.size() > kLongestLine) {
            inRow = false;
        } else if (std::regex_match(line, m, heading)) {
            values.push_back({page, "field", "Location", "", m[1].str(), ""});
            inRow = false;
        } else if (std::regex_search(line, m, kField)) {
            const auto [number, unit] = SplitUnit(m[2].str());
            values.push_back({page, "field", "Sp" + m[1].str(), "", number, unit});
            inRow = false;
        } else if (std::regex_match(line, m, kRow)) {
            // A value holding a gap as wide as the one after its label is a second row beside
            // the first, which the template never prints: neither row is read from it.
            inRow = m[3].str().find("  ") == std::string::npos;
            if (inRow) rows.push_back({m[2].str(), m[3].str(), static_cast<std::size_t>(m.position(3))});
            else values.push_back({page, "line", "", "", Trimmed(line), ""});
        } else if (inRow && !Trimmed(line).empty()) {
            // A row's label or value that ran on to the next line, by where it starts; a
            // word broken at its hyphen is one word again.
            const std::size_t indent = line.find_first_not_of(' ');
            Row& row = rows.back();
            std::string& text = indent + 1 >= row.valueColumn ? row.value : row.label;
            const std::string more = (text.ends_with('-') ? "" : " ") + Trimmed(line);
            // No label or value of a page runs that long: the row is no row, and what
            // follows it joins nothing.
            if (text.size() + more.size() > kLongestLine) {
                row.tooLong = true;
                inRow = false;
            } else {
                text += more;
            }
        } else {
            inRow = false;
        }
    }
    for (const Row& row : rows) {
        // The table's headings ("Object parameters", "Results" over "Value") carry no value.
        if (row.value == "Value" || row.tooLong) continue;
        std::smatch m;
        std::string label = row.label;
        std::string value;
        if (std::regex_match(row.label, m, kMeasurement)) {
            label = m[1].str();
            value = Canonical(m[2].str());
        }
        const auto [number, unit] = SplitUnit(row.value);
        values.push_back({page, "table", label, value, number, unit});
    }
    return values;
}

std::vector<std::string> PdfPages(const fs::path& pdf)
{
    const std::string command = "pdftotext -layout -enc UTF-8 '" + pdf.string() + "' - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw Failed("pdftotext cannot be started");
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (pclose(pipe) != 0) throw Failed("pdftotext cannot read " + pdf.string());
    return SplitPages(text);
}

std::vector<std::string> SplitPages(const std::string& text)
{
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t form; (form = text.find('\f', start)) != std::string::npos; start = form + 1)
        pages.push_back(text.substr(start, form - start));
    // pdftotext ends the last page with a form feed too: what follows it is no page.
    if (start < text.size() && text.find_first_not_of(" \n", start) != std::string::npos)
        pages.push_back(text.substr(start));
    return pages;
}

CheckResult CheckReport(const std::vector<std::string>& pages, const std::vector<CheckedImage>& images,
                        const ReportLayout& layout)
{
    CheckResult result;
    if (images.empty()) result.faults.push_back("no images to hold the report against");
    const auto shows = [&](std::size_t p, const std::string& text) {
        return p < pages.size() && pages[p].find(text) != std::string::npos;
    };
    const auto headings = [&](std::size_t p) {
        std::size_t n = 0;
        if (layout.heading.empty()) return n;
        for (std::size_t at = pages[p].find(layout.heading); at != std::string::npos;
             at = pages[p].find(layout.heading, at + layout.heading.size()))
            ++n;
        return n;
    };
    const std::string heading = "the heading \"" + layout.heading + "\"";
    const auto page = [](std::size_t p) { return "page " + std::to_string(p + 1); };

    // The template prints each inspection on one sheet: the report is its cover, a sheet an
    // image, and the closing page. A sheet of its own anywhere else (a second cover, a blank
    // or a closing sheet between two inspections, a table run on) is a fault, and none of
    // its values is read into an inspection's.
    const std::size_t last = pages.empty() ? 0 : pages.size() - 1;
    if (!shows(0, layout.cover)) result.faults.push_back("page 1: no cover page (\"" + layout.cover + "\")");
    else if (headings(0) > 0) result.faults.push_back("page 1: the cover shows " + heading);
    if (!shows(last, layout.closing))
        result.faults.push_back("page " + std::to_string(pages.size()) + ": no closing page (\"" + layout.closing +
                                "\")");
    else if (headings(last) > 0)
        result.faults.push_back(page(last) + ": the closing page shows " + heading);

    std::vector<std::size_t> sheets;  // the inspections', in order
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::size_t n = headings(p);
        if (n > 0) {
            if (n > 1) result.faults.push_back(page(p) + ": " + std::to_string(n) + " headings \"" + layout.heading +
                                               "\" on one sheet");
            sheets.push_back(p);
            continue;
        }
        if ((p == 0 && shows(p, layout.cover)) || (p == last && shows(p, layout.closing))) continue;
        std::string what;
        const std::size_t first = pages[p].find_first_not_of(" \n\r\t\f");
        if (first == std::string::npos) {
            what = "blank";
        } else if (shows(p, layout.cover)) {
            what = "the cover again";
        } else if (shows(p, layout.closing)) {
            what = "a closing page before the last";
        } else {
            std::size_t end = std::min(pages[p].find('\n', first), first + kShownLine);
            // Not inside a character of several bytes.
            while (end > first && end < pages[p].size() && (static_cast<unsigned char>(pages[p][end]) & 0xC0) == 0x80)
                --end;
            what = "its first line \"" + Trimmed(pages[p].substr(first, end - first)) + "\"";
        }
        result.faults.push_back(page(p) + ": a stray sheet (" + what + ") without " + heading);
    }

    if (sheets.size() != images.size())
        result.faults.push_back("the report has " + std::to_string(sheets.size()) + " report pages for " +
                                std::to_string(images.size()) + " images");
    for (std::size_t i = sheets.size(); i < images.size(); ++i)
        result.faults.push_back(images[i].fileName + ": no report page");
    for (std::size_t i = 0; i < sheets.size() && i < images.size(); ++i) {
        const int number = static_cast<int>(sheets[i] + 1);
        if (!images[i].scene) {
            result.faults.push_back(page(sheets[i]) + ": " + images[i].fileName +
                                    " is none of the demo's scenes, nothing to hold its values against");
            continue;
        }
        CheckPage(number, PrintedValues(pages[sheets[i]], number, layout), images[i], result);
    }
    if (result.compared.empty()) result.faults.push_back("the report compares nothing");
    return result;
}

}  // namespace qeldemo
