#include "ReportCheck.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>

#include "DemoControls.h"
#include "DemoScenes.h"
#include "QELSDK.h"
#include "com/atl.h"
#include "win/text.h"

namespace qeldemo {
namespace {

namespace fs = std::filesystem;

constexpr SHORT kCelsius = 0;
// IQelAnalysis's getters by index: the type, the label, and the minimum, maximum (a
// spot's one value) and average.
constexpr SHORT kInfoType = 11;
constexpr SHORT kInfoLabel = 10;
constexpr SHORT kOutMin = 3;
constexpr SHORT kOutMax = 4;
constexpr SHORT kOutAvg = 6;
constexpr LONG kSpot = 1;

// The value names a result table prints, as the SDK's getters name them.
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

// The measurements of an image as the SDK reads them, in degrees Celsius: by label and
// value name ("" for a spot).
std::map<std::pair<std::string, std::string>, double> SdkValues(const fs::path& file)
{
    CLSID clsid{};
    Check(CLSIDFromProgID(u"QELSDK.QelIRSDK", &clsid), "looking up QELSDK.QelIRSDK");
    CComPtr<IQelImage> image;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelImage, reinterpret_cast<void**>(&image)),
          "creating the SDK's image");
    LONG error = 0;
    Check(image->put_TempUnit(kCelsius), "the SDK's unit");
    Check(image->OpenImgFile(CComBSTR(win::Utf8ToWide(file.string()).c_str()), &error), error,
          "opening " + file.string() + " in the SDK");
    CComPtr<IQelAnalysis> ana;
    Check(image->QueryInterface(IID_IQelAnalysis, reinterpret_cast<void**>(&ana)), "the SDK's IQelAnalysis");
    LONG count = 0;
    Check(ana->GetAnalysisCount(&count), "GetAnalysisCount");
    std::map<std::pair<std::string, std::string>, double> values;
    for (LONG i = 0; i < count; ++i) {
        LONG type = 0;
        BSTR label = nullptr;
        Check(ana->GetAnalysisAsLong(i, kInfoType, &type, &error), error, "the measurement's type");
        Check(ana->GetAnalysisAsString(i, kInfoLabel, &label, &error), error, "the measurement's label");
        const std::string name = label ? win::WideToUtf8(std::u16string_view(label, SysStringLen(label))) : "";
        SysFreeString(label);
        const std::vector<std::pair<std::string, SHORT>> members =
            type == kSpot ? std::vector<std::pair<std::string, SHORT>>{{"", kOutMax}}
                          : std::vector<std::pair<std::string, SHORT>>{{"Min", kOutMin}, {"Max", kOutMax}, {"Avg", kOutAvg}};
        for (const auto& [what, info] : members) {
            double value = 0.0;
            SHORT state = 0;
            if (SUCCEEDED(ana->GetAnalysisAsOutput(i, info, &value, &state, &error)) && error == 0)
                values[{name, what}] = value;
        }
    }
    return values;
}

// A Celsius value in the printed unit.
double InUnit(double celsius, const std::string& unit)
{
    if (unit == "\u00B0F") return celsius * 9.0 / 5.0 + 32.0;
    if (unit == "K") return celsius + 273.15;
    return celsius;
}

int Decimals(const std::string& number)
{
    const auto dot = number.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
}

std::string Format(double value, int decimals, const std::string& unit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit.c_str());
    return text;
}

std::string Where(const PrintedValue& v)
{
    return "page " + std::to_string(v.page) + ", " + v.label + (v.value.empty() ? "" : " " + v.value);
}

}  // namespace

std::vector<PrintedValue> PrintedValues(const std::string& pageText, int page)
{
    // A measurement's label, then its value's name where it has one, its number and unit.
    static const std::regex kRow(
        R"(\b((?:Sp|Li|Bx|El|Ar|Pl|Pg)\d+)\b:?\s+(?:([A-Z][A-Za-z]*\.?)\s+)?(-?\d+(?:\.\d+)?)\s*(°C|°F|K))");
    // The template's result field, after its caption "Spot n:".
    static const std::regex kField(R"(\bSpot (\d+):\s+(-?\d+(?:\.\d+)?)\s*(°C|°F|K))");
    std::vector<PrintedValue> values;
    std::size_t start = 0;
    while (start < pageText.size()) {
        std::size_t end = pageText.find('\n', start);
        if (end == std::string::npos) end = pageText.size();
        const std::string line = pageText.substr(start, end - start);
        for (std::sregex_iterator it(line.begin(), line.end(), kRow), stop; it != stop; ++it) {
            const std::smatch& m = *it;
            values.push_back({page, m[1].str(), Canonical(m[2].str()), m[3].str(), m[4].str()});
        }
        for (std::sregex_iterator it(line.begin(), line.end(), kField), stop; it != stop; ++it) {
            const std::smatch& m = *it;
            values.push_back({page, "Sp" + m[1].str(), "", m[2].str(), m[3].str()});
        }
        start = end + 1;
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
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t form; (form = text.find('\f', start)) != std::string::npos; start = form + 1)
        pages.push_back(text.substr(start, form - start));
    if (start < text.size() && text.find_first_not_of(" \n", start) != std::string::npos)
        pages.push_back(text.substr(start));
    return pages;
}

CheckResult CheckReport(const std::vector<std::string>& pages, const std::vector<CheckedImage>& images,
                        const std::string& heading)
{
    CheckResult result;
    std::vector<std::vector<PrintedValue>> reportPages;
    std::vector<int> firstPages;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (pages[p].find(heading) != std::string::npos) {
            reportPages.emplace_back();
            firstPages.push_back(static_cast<int>(p + 1));
        }
        if (reportPages.empty()) continue;
        std::vector<PrintedValue> values = PrintedValues(pages[p], static_cast<int>(p + 1));
        reportPages.back().insert(reportPages.back().end(), values.begin(), values.end());
    }
    if (reportPages.size() != images.size())
        result.faults.push_back("the report has " + std::to_string(reportPages.size()) + " report pages for " +
                                std::to_string(images.size()) + " images");
    for (std::size_t i = 0; i < reportPages.size() && i < images.size(); ++i) {
        const auto sdk = SdkValues(images[i].file);
        std::map<std::pair<std::string, std::string>, double> scene;
        if (images[i].scene)
            for (const SceneValue& s : SceneValues(*images[i].scene)) scene[{s.label, s.value}] = s.kelvin - 273.15;
        const std::string image = images[i].file.filename().string();
        for (const auto& [key, value] : sdk) {
            // A result table shows a spot's value and the others' maximum by default.
            if (!key.second.empty() && key.second != "Max") continue;
            bool shown = false;
            for (const PrintedValue& v : reportPages[i]) shown = shown || (v.label == key.first && v.value == key.second);
            if (!shown)
                result.faults.push_back("page " + std::to_string(firstPages[i]) + ", " + key.first +
                                        (key.second.empty() ? "" : " " + key.second) + ": not printed, the SDK gives " +
                                        Format(value, 3, "\u00B0C") + " (" + image + ")");
        }
        for (const PrintedValue& v : reportPages[i]) {
            const double printed = std::stod(v.number);
            const int decimals = Decimals(v.number);
            // Half a unit of the last printed digit, and a little for the binary fraction.
            const double half = 0.5 * std::pow(10.0, -decimals) + 1e-9;
            const auto found = sdk.find({v.label, v.value});
            if (found == sdk.end()) {
                result.faults.push_back(Where(v) + ": printed " + v.number + " " + v.unit + ", the SDK has no such value in " +
                                        image);
                continue;
            }
            const double expected = InUnit(found->second, v.unit);
            std::string line = Where(v) + ": printed " + v.number + " " + v.unit + ", the SDK gives " +
                               Format(expected, decimals + 2, v.unit) + " (" + image + ")";
            if (std::fabs(printed - expected) > half) {
                result.faults.push_back(line);
                continue;
            }
            const auto written = scene.find({v.label, v.value});
            if (written != scene.end()) {
                const double kelvinPlace = InUnit(written->second, v.unit);
                // The raw values the scene was written with are whole numbers: a few
                // hundredths of a degree on top of the printed precision.
                const std::string sceneText = ", the scene was written with " + Format(kelvinPlace, 2, v.unit);
                if (std::fabs(printed - kelvinPlace) > half + 0.05) {
                    result.faults.push_back(Where(v) + ": printed " + v.number + " " + v.unit + sceneText + " (" +
                                            image + ")");
                    continue;
                }
                line += sceneText;
            }
            result.compared.push_back(line);
        }
    }
    return result;
}

}  // namespace qeldemo
