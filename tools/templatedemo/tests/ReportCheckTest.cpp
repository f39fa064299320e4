// The demo's report check. Its reading of pdftotext's page texts; its faults, each one a
// hand-written report against two synthetic scenes; the inspection scenes themselves (what
// a thermographer sets and measures, and what the SDK reads back from them); and a small
// quick report made on the inspection template with the add-in's toolbar, printed and
// checked, also against a scene with one temperature changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "DemoScenes.h"
#include "InspectionTemplate.h"
#include "QELSDK.h"
#include "ReportCheck.h"
#include "TemplateBuilder.h"
#include "com/atl.h"
#include "testing/support.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

// Each line gets its own newline, so an empty list joins to "". The tests compare against "" to
// assert that there are no faults, and they print fault lists one per line.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Each occurrence of `from` in `text` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted `to`, not after `from`, so a replacement that itself
    // contains `from` is not rewritten again. For example, replacing "AM\n" with "PM\n" changes
    // each occurrence exactly once.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Each case's text is read as page 3. The expected values are listed in the order PrintedValues
// must return them, and the page number has to come back unchanged on every value.
TEST(PrintedValues, ReadsTheRowsTheFieldsAndTheHeadingOfAPage)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::vector<std::string>> values;  // source, label, value, number, unit
    };
    const Case cases[] = {
        {"a spot's row", "   Sp1                      46.5 \u00B0C\n", {{"table", "Sp1", "", "46.5", "\u00B0C"}}},
        {"a line's and a box's maximum, then a minimum",
         "Li1: Maximum             39.4 \u00B0F\nAr1: Minimum    -3.4 K\n",
         {{"table", "Li1", "Max", "39.4", "\u00B0F"}, {"table", "Ar1", "Min", "-3.4", "K"}}},
        {"each other spelling of a value's name",
         "Li1: Average             -3.4 \u00B0F\nAr1: Mean                16.0 \u00B0C\n"
         "Bx1: Avg.                20.5 K\nEl1: Min.                12.25 \u00B0C\n"
         "Li2: Max.                63.2 \u00B0C\n",
         {{"table", "Li1", "Avg", "-3.4", "\u00B0F"},
          {"table", "Ar1", "Avg", "16.0", "\u00B0C"},
          {"table", "Bx1", "Avg", "20.5", "K"},
          {"table", "El1", "Min", "12.25", "\u00B0C"},
          {"table", "Li2", "Max", "63.2", "\u00B0C"}}},
        // Two rows side by side are no row of the template's table: the line is read whole,
        // for the check to fault it, and neither row is taken from it.
        {"a line holding two rows",
         "Li1: Maximum             39.4 \u00B0C     Ar1: Maximum    46.5 \u00B0C\n",
         {{"line", "", "", "Li1: Maximum             39.4 \u00B0C     Ar1: Maximum    46.5 \u00B0C", ""}}},
        {"a label and a value that run on to the next line",
         " Atmospheric             19.0 \u00B0C\n temperature\n Image Time              9:14:05\n"
         "                         AM\nImage File               IR_0001.fff\n",
         {{"table", "Atmospheric temperature", "", "19.0", "\u00B0C"},
          {"table", "Image Time", "", "9:14:05 AM", ""},
          {"table", "Image File", "", "IR_0001.fff", ""}}},
        {"a file name broken at its hyphen",
         "Image File               inspection-\n                         bearing.fff\n",
         {{"table", "Image File", "", "inspection-bearing.fff", ""}}},
        {"plain numbers and distances", " Emissivity              0.95\n Object distance         9.8 ft\n",
         {{"table", "Emissivity", "", "0.95", ""}, {"table", "Object distance", "", "9.8", "ft"}}},
        {"the headings over the table's parts", " Object parameters       Value\n Results                 Value\n", {}},
        {"the result field and the heading's comment",
         "Inspected object: Pump 3, bearing housing\n\n\nSpot 1: 115.7 \u00B0F\nResults\n",
         {{"field", "Location", "", "Pump 3, bearing housing", ""}, {"field", "Sp1", "", "115.7", "\u00B0F"}}},
        {"a heading whose field shows nothing", "Inspected object:\n", {{"field", "Location", "", "", ""}}},
        {"sentences, even with a label in them, are no rows",
         "Profile along the line, histogram and photo\nThe Sp1 reading 12.5 is high.\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<qeldemo::PrintedValue> values = qeldemo::PrintedValues(c.text, 3);
        // The size is asserted first so that the loop below never indexes past the expected
        // values; a case with a missing or extra value stops there.
        ASSERT_EQ(values.size(), c.values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].page, 3);
            EXPECT_EQ(values[i].source, c.values[i][0]);
            EXPECT_EQ(values[i].label, c.values[i][1]);
            EXPECT_EQ(values[i].value, c.values[i][2]);
            EXPECT_EQ(values[i].number, c.values[i][3]);
            EXPECT_EQ(values[i].unit, c.values[i][4]);
        }
    }
}

// The pages of a report on the bearing's and the motor's scenes as pdftotext reads them,
// in degrees Celsius and metres.
const char* const kCover =
    "Thermographic inspection report\nTitle: Thermographic inspection of the pump hall\nCustomer: Acme Works\n";
// This is laid out as pdftotext -layout gives it: blank lines where the pictures stand, values
// starting at column 25, and two labels and the time's "AM" wrapped onto the next line. Every
// fixture test therefore also exercises the joining of run-on lines.
const char* const kBearingPage =
    "Inspected object: Pump 3, bearing housing\n\n\n\n\nProfile along the line, histogram and photo\n\n\n\n\n"
    "Spot 1: 34.1 \u00B0C\nResults\n"
    " Object parameters       Value\n"
    " Emissivity              0.95\n"
    " Object distance         3.0 m\n"
    " Ambient temperature     22.0 \u00B0C\n"
    " Atmospheric             19.0 \u00B0C\n temperature\n"
    " Atmospheric             0.99\n transmission\n"
    " Results                 Value\n"
    " Image Date              3/17/2026\n"
    " Image Time              9:14:05\n                         AM\n"
    "Image File               IR_0001.fff\n"
    "Sp1                      34.1 \u00B0C\n"
    "Li1: Maximum             39.4 \u00B0C\n"
    "Ar1: Maximum             46.5 \u00B0C\n";
// This is the second scene's page in the same layout. Its Ar1 maximum of 63.1 is the value the "a
// value on another image's page" case plants on the bearing's page.
const char* const kMotorPage =
    "Inspected object: Motor 7, terminal box\n\n\n\nProfile along the line, histogram and photo\n\n\n"
    "Spot 1: 29.5 \u00B0C\nResults\n"
    " Object parameters       Value\n"
    " Emissivity              0.90\n"
    " Object distance         4.5 m\n"
    " Ambient temperature     12.5 \u00B0C\n"
    " Atmospheric             16.0 \u00B0C\n temperature\n"
    " Atmospheric             0.99\n transmission\n"
    " Results                 Value\n"
    " Image Date              3/17/2026\n"
    " Image Time              9:31:48\n                         AM\n"
    "Image File               IR_0003.fff\n"
    "Sp1                      29.5 \u00B0C\n"
    "Li1: Maximum             41.9 \u00B0C\n"
    "Ar1: Maximum             63.1 \u00B0C\n";
// It opens with ReportLayout's default closing text, as kCover opens with the default cover text.
// These openings are what the check knows those two pages by.
const char* const kClosing = "Conclusions and recommendations\nParts above their normal temperature are checked.\n";

// The bearing's page in degrees Fahrenheit and feet, as the units command leaves it.
std::string BearingPageInFahrenheit()
{
    // Each pair swaps a whole "number unit" text, so unitless values such as the emissivity and
    // the transmission are left as they are. For example, 34.1 °C × 9/5 + 32 = 93.38, printed as
    // 93.4 °F, and 3.0 m / 0.3048 = 9.84, printed as 9.8 ft.
    std::string page = kBearingPage;
    for (const auto& [celsius, fahrenheit] : std::vector<std::pair<std::string, std::string>>{
             {"34.1 \u00B0C", "93.4 \u00B0F"},
             {"39.4 \u00B0C", "102.9 \u00B0F"},
             {"46.5 \u00B0C", "115.7 \u00B0F"},
             {"22.0 \u00B0C", "71.6 \u00B0F"},
             {"19.0 \u00B0C", "66.2 \u00B0F"},
             {"3.0 m", "9.8 ft"}})
        page = Replaced(page, celsius, fahrenheit);
    return page;
}

// Each CheckedImage holds a pointer into this fixture's own members: scenes, afternoon or far.
// gtest builds a fresh fixture for each test, so a test that edits `images` changes only itself.
class ReportFaults : public ::testing::Test {
protected:
    // The scenes are declared before the image lists, so they are filled before `images` takes
    // pointers to their elements. The vector is never resized afterwards, so those pointers stay
    // valid.
    ReportFaults() : scenes(qeldemo::InspectionScenes())
    {
        images = {{"IR_0001.fff", &scenes[0].options, {}}, {"IR_0003.fff", &scenes[1].options, {}}};
        // The bearing's scene taken twelve hours later, at 21:14:05.
        afternoon = scenes[0].options;
        // The afternoon scene is for pages that print a 12-hour time. "9:14:05" without PM, or
        // with "pm", must then fail or pass against the evening time instead of the morning one.
        afternoon.camera.time += 12 * 3600;
        afternoonImages = {{"IR_0001.fff", &afternoon, {}}, {"IR_0003.fff", &scenes[1].options, {}}};
        // The bearing's scene taken from 30 m.
        far = scenes[0].options;
        // Only the bearing's image is swapped in farImages; the motor's page is still held against
        // the fixture's own second scene.
        far.camera.distance = 30.0f;
        farImages = {{"IR_0001.fff", &far, {}}, {"IR_0003.fff", &scenes[1].options, {}}};
    }
    // This reads `images` at call time, so edits a test makes before calling it, like the edited
    // comment below, are the ones checked.
    qeldemo::CheckResult Check(const std::vector<std::string>& pages) const
    {
        return qeldemo::CheckReport(pages, images);
    }

    std::vector<qeldemo::Scene> scenes;
    std::vector<qeldemo::CheckedImage> images;
    fffsynth::Options afternoon;
    std::vector<qeldemo::CheckedImage> afternoonImages;
    fffsynth::Options far;
    std::vector<qeldemo::CheckedImage> farImages;
};

// A long run of text at a row's value column, as a hostile or broken PDF may give.
std::string RunOnLines(int lines, std::size_t width)
{
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(25, ' ') + std::string(width, 'x') + "\n";
    return text;
}

// The same two pages must pass whether the bearing's page prints °C and metres or °F and feet.
// Only the unit within a page has to be consistent.
TEST_F(ReportFaults, TheReportAsPrintedPassesInEitherUnit)
{
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        std::vector<qeldemo::CheckedImage> images;  // the fixture's images when empty
    };
    const Case cases[] = {
        {"degrees Celsius and metres", {kCover, kBearingPage, kMotorPage, kClosing}, {}},
        {"degrees Fahrenheit and feet", {kCover, BearingPageInFahrenheit(), kMotorPage, kClosing}, {}},
        // 30 m are 98.49 ft by the system's factor, 98.43 ft by the international one.
        {"a distance in feet where the system's factor rounds apart from the usual one",
         {kCover, Replaced(BearingPageInFahrenheit(), "9.8 ft", "98.5 ft"), kMotorPage, kClosing}, farImages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty image list in a case stands for the fixture's images, so only the cases that
        // need another scene name one.
        const qeldemo::CheckResult result = qeldemo::CheckReport(c.pages, c.images.empty() ? images : c.images);
        EXPECT_EQ(Joined(result.faults), "");
        // Each page: the heading's comment, the field, five object parameters, the date, time
        // and file name, and the three measurements of the table.
        EXPECT_EQ(result.compared.size(), 2u * 13u) << Joined(result.compared);
    }
}

// Each expected text only has to start some fault line. Other faults the same change causes, and
// the order the faults come in, do not fail a case.
TEST_F(ReportFaults, EachFaultFailsNamingItsPageAndLabel)
{
    const std::string bearing = kBearingPage;
    const std::string motor = kMotorPage;
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        std::vector<std::string> faults;  // each the start of a fault line, or a whole one
        std::vector<qeldemo::CheckedImage> images = {};  // the fixture's images when empty
    };
    // The time as the fixture wraps it, with "AM" on its own line at the value column. Replacing
    // that whole text lets a case print a time on a single line.
    const std::string morningTime = "9:14:05\n                         AM\n";
    // The table's last two rows. The run-on case moves them to a sheet of their own, so the
    // bearing's page then lacks both maxima.
    const std::string tableEnd = "Li1: Maximum             39.4 \u00B0C\nAr1: Maximum             46.5 \u00B0C\n";
    // A fault quotes the printed text and the scene's value to three decimals. For example, the °F
    // case's 102.920 is 39.4 × 1.8 + 32, and the far case's 98.491 ft is 30 m by the system's
    // factor. A 400-digit number or an over-long date must show up as a fault naming what was
    // printed, not as a value that was read.
    const Case cases[] = {
        {"a report page missing", {kCover, bearing, kClosing},
         {"the report has 1 report pages for 2 images", "IR_0003.fff: no report page"}},
        {"the cover missing", {bearing, motor, kClosing}, {"page 1: no cover page"}},
        {"the closing page missing", {kCover, bearing, motor}, {"page 3: no closing page"}},
        {"the table's spot row missing while the field shows it",
         {kCover, Replaced(bearing, "Sp1                      34.1 \u00B0C\n", ""), motor, kClosing},
         {"page 2, Sp1: not printed (IR_0001.fff)"}},
        {"the field missing while the table shows the spot",
         {kCover, Replaced(bearing, "Spot 1: 34.1 \u00B0C\n", ""), motor, kClosing},
         {"page 2, Sp1 (field): not printed (IR_0001.fff)"}},
        {"a value on another image's page",
         {kCover, Replaced(bearing, "Ar1: Maximum             46.5", "Ar1: Maximum             63.1"), motor,
          kClosing},
         {"page 2, Ar1 Max: printed 63.1 \u00B0C, the scene has 46.500 \u00B0C (IR_0001.fff)"}},
        {"a value 0.1 off",
         {kCover, bearing, Replaced(motor, "Li1: Maximum             41.9", "Li1: Maximum             42.0"),
          kClosing},
         {"page 3, Li1 Max: printed 42.0 \u00B0C, the scene has 41.900 \u00B0C (IR_0003.fff)"}},
        {"two rows swapped",
         {kCover,
          Replaced(Replaced(bearing, "Li1: Maximum             39.4", "Li1: Maximum             46.5"),
                   "Ar1: Maximum             46.5 \u00B0C\n", "Ar1: Maximum             39.4 \u00B0C\n"),
          motor, kClosing},
         {"page 2, Li1 Max: printed 46.5", "page 2, Ar1 Max: printed 39.4"}},
        {"an unknown label", {kCover, bearing + "Sp2                      30.0 \u00B0C\n", motor, kClosing},
         {"page 2, Sp2: printed 30.0 \u00B0C, a label the scene of IR_0001.fff does not have"}},
        {"a \u00B0F page printing the \u00B0C number",
         {kCover, Replaced(BearingPageInFahrenheit(), "102.9 \u00B0F", "39.4 \u00B0F"), motor, kClosing},
         {"page 2, Li1 Max: printed 39.4 \u00B0F, the scene has 102.920 \u00B0F (IR_0001.fff)"}},
        {"another object's name in the heading",
         {kCover, Replaced(bearing, "Pump 3, bearing housing", "Motor 7, terminal box"), motor, kClosing},
         {"page 2, Location: printed \"Motor 7, terminal box\", the scene has \"Pump 3, bearing housing\""}},
        {"the pages of the two images in each other's place", {kCover, motor, bearing, kClosing},
         {"page 2, Image File: printed \"IR_0003.fff\", the scene has \"IR_0001.fff\"",
          "page 3, Sp1: printed 34.1 \u00B0C, the scene has 29.500 \u00B0C (IR_0003.fff)"}},
        {"another day", {kCover, Replaced(bearing, "3/17/2026", "3/16/2026"), motor, kClosing},
         {"page 2, Image Date: printed \"3/16/2026\", the scene has 2026-03-17"}},
        {"the afternoon", {kCover, Replaced(bearing, "AM\n", "PM\n"), motor, kClosing},
         {"page 2, Image Time: printed \"9:14:05 PM\", the scene has 09:14:05"}},
        {"another emissivity", {kCover, Replaced(bearing, "0.95", "1.00"), motor, kClosing},
         {"page 2, Emissivity: printed \"1.00\", the scene has 0.9500"}},
        {"numbers too long to be any",
         {kCover,
          Replaced(Replaced(bearing, "3/17/2026", "3/17/20260000000000000"), "34.1 \u00B0C\nLi1",
                   std::string(400, '9') + ".1 \u00B0C\nLi1"),
          motor, kClosing},
         {"page 2, Image Date: printed \"3/17/20260000000000000\"", "page 2, Sp1: printed 999"}},
        {"a row longer than any line of a page",
         {kCover, Replaced(bearing, "Sp1                      34.1", "Sp1" + std::string(1000, ' ') + "34.1"), motor,
          kClosing},
         {"page 2, Sp1: not printed (IR_0001.fff)"}},
        {"a value running on past any line's length",
         {kCover,
          Replaced(bearing, "Sp1                      34.1 \u00B0C\n",
                   "Sp1                      34.1 K\n" + RunOnLines(200, 900)),
          motor, kClosing},
         {"page 2, Sp1: not printed (IR_0001.fff)"}},
        {"the year amid the day and the month", {kCover, Replaced(bearing, "3/17/2026", "17/2026/3"), motor, kClosing},
         {"page 2, Image Date: printed \"17/2026/3\", the scene has 2026-03-17"}},
        {"the evening in small letters for a morning scene",
         {kCover, Replaced(bearing, morningTime, "9:14:05 pm\n"), motor, kClosing},
         {"page 2, Image Time: printed \"9:14:05 pm\", the scene has 09:14:05"}},
        {"a 12-hour hour without its suffix for an afternoon scene",
         {kCover, Replaced(bearing, morningTime, "9:14:05\n"), motor, kClosing},
         {"page 2, Image Time: printed \"9:14:05\", the scene has 21:14:05"},
         afternoonImages},
        // Each report page is one sheet between the cover and the closing page: a sheet of
        // its own anywhere else is a fault of its own, and no value of it is read.
        {"the cover twice", {kCover, kCover, bearing, motor, kClosing},
         {"page 2: a stray sheet (the cover again) without the heading \"Inspected object\""}},
        {"a blank sheet between two inspection sheets", {kCover, bearing, "\n\n", motor, kClosing},
         {"page 3: a stray sheet (blank) without the heading \"Inspected object\""}},
        {"a closing sheet between two inspection sheets", {kCover, bearing, kClosing, motor, kClosing},
         {"page 3: a stray sheet (a closing page before the last) without the heading \"Inspected object\""}},
        {"an inspection's table run on to a sheet of its own",
         {kCover, Replaced(bearing, tableEnd, ""), tableEnd, motor, kClosing},
         {"page 3: a stray sheet (its first line \"Li1: Maximum             39.4 \u00B0C\") without the heading",
          "page 2, Li1 Max: not printed (IR_0001.fff)", "page 2, Ar1 Max: not printed (IR_0001.fff)"}},
        {"the cover printed on the first inspection's sheet", {kCover + bearing, motor, kClosing},
         {"page 1: the cover shows the heading \"Inspected object\""}},
        {"two inspections on one sheet", {kCover, bearing + motor, kClosing},
         {"page 2: 2 headings \"Inspected object\" on one sheet"}},
        {"a value in \u00B0F on a page in \u00B0C",
         {kCover, Replaced(bearing, "39.4 \u00B0C", "102.9 \u00B0F"), motor, kClosing},
         {"page 2: temperatures printed in more than one unit (\u00B0C and \u00B0F)"}},
        {"the field in kelvin over a table in \u00B0C",
         {kCover, Replaced(bearing, "Spot 1: 34.1 \u00B0C", "Spot 1: 307.3 K"), motor, kClosing},
         {"page 2: temperatures printed in more than one unit (\u00B0C and K)"}},
        {"a distance in feet by the usual factor",
         {kCover, Replaced(BearingPageInFahrenheit(), "9.8 ft", "98.4 ft"), motor, kClosing},
         {"page 2, Object distance: printed 98.4 ft, the scene has 98.491 ft (IR_0001.fff)"},
         farImages},
        {"two rows on one line",
         {kCover, Replaced(bearing, "39.4 \u00B0C\nAr1", "39.4 \u00B0C     Ar1"), motor, kClosing},
         {"page 2: two rows on one line: \"Li1: Maximum             39.4 \u00B0C     Ar1: Maximum             46.5 "
          "\u00B0C\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qeldemo::CheckResult result = qeldemo::CheckReport(c.pages, c.images.empty() ? images : c.images);
        const std::string faults = Joined(result.faults);
        // any_of with starts_with checks each expected fault against every line, so the message
        // prints the whole fault list when one of them is missing.
        for (const std::string& fault : c.faults) {
            const bool found = std::any_of(result.faults.begin(), result.faults.end(),
                                           [&](const std::string& line) { return line.starts_with(fault); });
            EXPECT_TRUE(found) << "expected: " << fault << "\nfaults:\n" << faults;
        }
    }
}

// Each printed form is split at its first blank into a date and a time. Day-first, year-first and
// two-digit-year dates must all pass, as must 12-hour times with either case of suffix and 24-hour
// times.
TEST_F(ReportFaults, DatesAndTimesPassInTheFormsAClockAndACalendarPrint)
{
    struct Case {
        const char* printed;
        bool afternoon;
    };
    const Case cases[] = {
        {"2026-03-17 9:14:05 AM", false}, {"17.03.2026 09:14:05", false}, {"3/17/26 9:14:05 am", false},
        {"17/3/2026 9:14:05 PM", true},   {"2026-3-17 21:14:05", true},   {"3/17/2026 9:14:05 pm", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        const std::string printed = c.printed;
        const std::size_t blank = printed.find(' ');
        // The fixture's wrapped time is replaced whole, so the printed time stands on one line.
        // The date takes the fixture date's place in the Image Date row.
        const std::string page = Replaced(Replaced(kBearingPage, "3/17/2026", printed.substr(0, blank)),
                                          "9:14:05\n                         AM\n", printed.substr(blank + 1) + "\n");
        const qeldemo::CheckResult result =
            qeldemo::CheckReport({kCover, page, kMotorPage, kClosing}, c.afternoon ? afternoonImages : images);
        EXPECT_EQ(Joined(result.faults), "");
    }
}

// Each case must compare nothing and must also name that as a fault. This covers headings with an
// empty comment, no report pages, no pages at all, no images, and an image with no scene.
TEST_F(ReportFaults, AReportWithoutValuesFails)
{
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        std::vector<qeldemo::CheckedImage> images;
    };
    const Case cases[] = {
        {"report pages that show nothing", {kCover, "Inspected object:\n", "Inspected object:\n", kClosing}, images},
        {"no report pages", {kCover, kClosing}, images},
        {"no pages at all", {}, images},
        {"no images to hold the pages against", {kCover, kBearingPage, kClosing}, {}},
        {"an image that is no scene", {kCover, kBearingPage, kClosing}, {{"IR_0001.fff", nullptr, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qeldemo::CheckResult result = qeldemo::CheckReport(c.pages, c.images);
        EXPECT_TRUE(result.compared.empty()) << Joined(result.compared);
        EXPECT_NE(std::find(result.faults.begin(), result.faults.end(), "the report compares nothing"),
                  result.faults.end())
            << Joined(result.faults);
    }
}

// The comment set on the image replaces the scene's Location. The page that prints the edited text
// passes, while the page that prints the scene's own text fails, with exactly one fault.
TEST_F(ReportFaults, ACommentEditedForTheReportIsTheOneRequired)
{
    images[0].comments = {{"Location", "Pump 4, bearing runs hot"}};
    const std::string edited = Replaced(kBearingPage, "Pump 3, bearing housing", "Pump 4, bearing runs hot");
    EXPECT_EQ(Joined(Check({kCover, edited, kMotorPage, kClosing}).faults), "");
    const qeldemo::CheckResult unedited = Check({kCover, kBearingPage, kMotorPage, kClosing});
    ASSERT_EQ(unedited.faults.size(), 1u) << Joined(unedited.faults);
    EXPECT_TRUE(unedited.faults[0].starts_with("page 2, Location: printed \"Pump 3, bearing housing\""));
}

// What a thermographer leaves in each inspection image: object parameters of an object,
// not of an uncorrected camera, and three measurements that read apart.
TEST(InspectionScenes, MeasureThreeTemperaturesApartUnderAThermographersObjectParameters)
{
    std::vector<qeldemo::Scene> scenes = qeldemo::InspectionScenes();
    const qeldemo::Scene example = qeldemo::ExampleScene();
    // The example's file name must differ from every inspection scene's, since the demos write all
    // of them into one folder by these names.
    for (const qeldemo::Scene& scene : scenes) EXPECT_NE(std::string(scene.file), example.file);
    scenes.push_back(example);
    for (const qeldemo::Scene& scene : scenes) {
        SCOPED_TRACE(scene.file);
        const fffsynth::Camera& c = scene.options.camera;
        // These bounds keep each object parameter away from its neutral value: emissivity and
        // transmission below 1, and the reflected and atmospheric temperatures more than a degree
        // apart. A value read without its correction then differs from the scene's.
        EXPECT_LT(c.emissivity, 0.99f);
        EXPECT_GT(c.distance, 1.0f);
        EXPECT_LT(c.atmTrans, 1.0f);
        EXPECT_GT(c.atmTrans, 0.9f);
        EXPECT_GT(std::fabs(c.reflTemp - c.atmTemp), 1.0f);
        const auto location = std::find_if(scene.options.comments.begin(), scene.options.comments.end(),
                                           [](const auto& comment) { return comment.first == "Location"; });
        ASSERT_NE(location, scene.options.comments.end());
        EXPECT_FALSE(location->second.empty());
        const std::vector<qeldemo::SceneValue> values = qeldemo::SceneValues(scene.options);
        // A spot's value name is empty, so "Sp1" stands alone. The order must be the spot, the
        // box's maximum, then the line's maximum.
        ASSERT_EQ(values.size(), 3u);
        EXPECT_EQ(values[0].label + values[0].value, "Sp1");
        EXPECT_EQ(values[1].label + values[1].value, "Ar1Max");
        EXPECT_EQ(values[2].label + values[2].value, "Li1Max");
        // Values more than 0.15 K apart print differently at one decimal. A report that swapped
        // two rows therefore cannot print the same numbers it should.
        for (std::size_t i = 0; i < values.size(); ++i)
            for (std::size_t j = i + 1; j < values.size(); ++j)
                EXPECT_GT(std::fabs(values[i].kelvin - values[j].kelvin), 0.15)
                    << values[i].label << " and " << values[j].label;
        // The spot is on no hot point: the box's maximum is warmer.
        EXPECT_GT(values[1].kelvin, values[0].kelvin);
    }
}

// Only the template servers are registered here; the wizards module is needed only by the
// quick-report tests below. SetUp fails every test if registration failed.
class SdkReading : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registered_ = wizardtest::RegisterTemplateServers(); }
    void SetUp() override { ASSERT_TRUE(registered_) << "the servers could not be registered"; }
    static inline bool registered_ = false;
    qeltest::TempDir dir;
};

// The raw values are written from the scene's temperatures through the radiometric model
// with the scene's object parameters: the SDK's correction gives the temperatures back.
TEST_F(SdkReading, TheSdkReadsEachSceneAsItWasWritten)
{
    std::vector<qeldemo::Scene> scenes = qeldemo::InspectionScenes();
    scenes.push_back(qeldemo::ExampleScene());
    CLSID clsid{};
    // The class is looked up once by ProgID, and a new instance is made for each scene below.
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"QELSDK.QelIRSDK", &clsid));
    for (const qeldemo::Scene& scene : scenes) {
        SCOPED_TRACE(scene.file);
        const fs::path file = dir / scene.file;
        ASSERT_TRUE(fffsynth::WriteFile(file.string(), fffsynth::BuildFff(scene.options)));
        CComPtr<IQelImage> image;
        // A fresh object for each scene keeps one image's units and open file from carrying over
        // to the next.
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelImage,
                                         reinterpret_cast<void**>(&image)));
        // Kelvin and metres, whatever the user's settings are.
        ASSERT_EQ(S_OK, image->put_TempUnit(2));
        ASSERT_EQ(S_OK, image->put_DistUnit(0));
        LONG error = 0;
        // The UTF-8 path is widened for the BSTR. Opening counts only when the call returns S_OK
        // and the error out-parameter is 0.
        ASSERT_EQ(S_OK, image->OpenImgFile(CComBSTR(win::Utf8ToWide(file.string()).c_str()), &error));
        ASSERT_EQ(error, 0);
        const fffsynth::Camera& c = scene.options.camera;
        double value = 0.0;
        ASSERT_EQ(S_OK, image->get_Emissivity(&value));
        // Camera stores floats, so the SDK's double is narrowed before the ULP-based float
        // comparison. The transmission below is instead compared within 1e-6.
        EXPECT_FLOAT_EQ(static_cast<float>(value), c.emissivity);
        ASSERT_EQ(S_OK, image->get_ObjectDistance(&value));
        EXPECT_FLOAT_EQ(static_cast<float>(value), c.distance);
        ASSERT_EQ(S_OK, image->get_ComputedTransmission(&value));
        EXPECT_NEAR(value, c.atmTrans, 1e-6);
        // The analysis interface is queried from the same object, so it sees the image just
        // opened.
        CComQIPtr<IQelAnalysis> analysis{image.p};
        ASSERT_TRUE(analysis);
        LONG count = 0;
        ASSERT_EQ(S_OK, analysis->GetAnalysisCount(&count));
        const std::vector<qeldemo::SceneValue> expected = qeldemo::SceneValues(scene.options);
        // The count must equal the scene's values, so the SDK finds no measurement the scene did
        // not write.
        ASSERT_EQ(count, static_cast<LONG>(expected.size()));
        for (LONG i = 0; i < count; ++i) {
            BSTR label = nullptr;
            ASSERT_EQ(S_OK, analysis->GetAnalysisAsString(i, 10, &label, &error));
            const std::string name = win::WideToUtf8(std::u16string_view(label, SysStringLen(label)));
            SysFreeString(label);
            // Each SDK label is matched to the scene's value by name, so the SDK's order of
            // analyses need not follow SceneValues'.
            const auto want = std::find_if(expected.begin(), expected.end(),
                                           [&](const qeldemo::SceneValue& v) { return v.label == name; });
            ASSERT_NE(want, expected.end()) << name;
            SHORT state = 0;
            // The maximum (a spot's one value) in kelvin.
            ASSERT_EQ(S_OK, analysis->GetAnalysisAsOutput(i, 4, &value, &state, &error));
            // A 0.005 K tolerance is far inside the 0.05 K that one-decimal printing can round
            // away.
            EXPECT_NEAR(value, want->kelvin, 0.005) << name;
        }
    }
}

// This suite registers the wizards module as well as the template servers. If either registration
// fails, SetUp fails every test in the suite.
class ReportCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered_ = wizardtest::RegisterTemplateServers() && wizardtest::RegisterModule("QelWizards.so");
    }
    void SetUp() override { ASSERT_TRUE(registered_) << "the servers could not be registered"; }

    // The quick report of the first inspection scene and its photo, dropped as IR_0001.fff
    // and DC_0002.jpg as the demo drops them, on a template made with the template's example
    // image; the report's pages as pdftotext reads them.
    std::vector<std::string> QuickReport()
    {
        const qeldemo::Scene example = qeldemo::ExampleScene();
        const fs::path exampleFile = dir / example.file;
        // The scene is kept in a member so that each test can check the pages against it or
        // against a changed copy.
        scene = qeldemo::InspectionScenes().front().options;
        image = dir / "IR_0001.fff";
        const fs::path photo = dir / "DC_0002.jpg";
        // A failed write is recorded but does not stop the run, so the report step that follows
        // reports its own failure too.
        EXPECT_TRUE(fffsynth::WriteFile(exampleFile.string(), fffsynth::BuildFff(example.options)));
        EXPECT_TRUE(fffsynth::WriteFile(image.string(), fffsynth::BuildFff(scene)));
        const fs::path dot = dir / "Inspection.dot";
        const fs::path pdf = dir / "report.pdf";
        try {
            qeldemo::WriteInspectionPhoto(photo, 0);
            qeldemo::MakeInspectionTemplate(dot, exampleFile);
            qeldemo::PrintQuickReport(dot, {image, photo}, pdf);
            return qeldemo::PdfPages(pdf);
        } catch (const qeldemo::Failed& f) {
            ADD_FAILURE() << f.what();
        } catch (const _com_error& e) {
            ADD_FAILURE() << "a word processor call failed: " << qeltest::HResultText(e.Error());
        }
        return {};
    }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    fs::path image;
    fffsynth::Options scene;
};

TEST_F(ReportCheck, TheQuickReportPrintsTheScenesValuesOnOneSheet)
{
    const std::vector<std::string> pages = QuickReport();
    // The cover, the inspection's one sheet with its photo, and the closing page.
    ASSERT_EQ(pages.size(), 3u) << Joined(pages);
    // The name given matches the file dropped into the report, which the page prints as its Image
    // File.
    const qeldemo::CheckResult result = qeldemo::CheckReport(pages, {{"IR_0001.fff", &scene, {}}});
    EXPECT_EQ(Joined(result.faults), "") << "the pages:\n" << Joined(pages);
    const std::string compared = Joined(result.compared);
    // Each line must be among the compared lines. This shows the field, the table's three
    // measurements, the heading and unitless values were all held against the scene.
    for (const char* line : {"page 2, Sp1 (field): printed 34.1 \u00B0C", "page 2, Sp1: printed 34.1 \u00B0C",
                             "page 2, Li1 Max: printed 39.4 \u00B0C", "page 2, Ar1 Max: printed 46.5 \u00B0C",
                             "page 2, Location: printed \"Pump 3, bearing housing\"",
                             "page 2, Image File: printed \"IR_0001.fff\"", "page 2, Emissivity: printed \"0.95\"",
                             "page 2, Atmospheric transmission: printed \"0.99\""})
        EXPECT_NE(compared.find(line), std::string::npos) << line << " was not compared:\n" << compared;
}

TEST_F(ReportCheck, AValueChangedInTheSceneFails)
{
    const std::vector<std::string> pages = QuickReport();
    ASSERT_FALSE(pages.empty());
    // The same scene with its shaft 1.5 degrees warmer: the printed report no longer
    // agrees with the scene it is checked against.
    fffsynth::Options changed = scene;
    // Only the line's maximum changes, from 39.4 to 40.9, printed to three decimals as 40.900. The
    // exact expected output shows that neither the spot nor the box reads the shaft, since it is
    // the only fault.
    changed.part.shaftK += 1.5;
    const qeldemo::CheckResult result = qeldemo::CheckReport(pages, {{"IR_0001.fff", &changed, {}}});
    EXPECT_EQ(Joined(result.faults),
              "page 2, Li1 Max: printed 39.4 \u00B0C, the scene has 40.900 \u00B0C (IR_0001.fff)\n");
}

}  // namespace
