// The demo's report check on a small quick report: the inspection template made with the
// add-in's toolbar, one inspection image dropped on it, the report printed to PDF and its
// result values read back and compared with the SDK's and the scene's. The same check
// against an image with one value changed must fail and name the page, the label and both
// values; and the printed rows are parsed as pdftotext lays them out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "DemoScenes.h"
#include "InspectionTemplate.h"
#include "ReportCheck.h"
#include "TemplateBuilder.h"
#include "com/atl.h"
#include "testing/support.h"

namespace {

namespace fs = std::filesystem;

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(PrintedValues, ReadsEachRowOfAResultTable)
{
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> rows;  // label, value, number, unit
    };
    const Case cases[] = {
        {"   Sp1                      46.5 \u00B0C\n", {{"Sp1", "", "46.5", "\u00B0C"}}},
        {"Ar1  Max   63.2 \u00B0C     Ar1  Min  16.0 \u00B0C\n",
         {{"Ar1", "Max", "63.2", "\u00B0C"}, {"Ar1", "Min", "16.0", "\u00B0C"}}},
        {"Li1 Average -3.4 \u00B0F\n", {{"Li1", "Avg", "-3.4", "\u00B0F"}}},
        // The template's result field.
        {"Spot 1: 115.7 \u00B0F\n", {{"Sp1", "", "115.7", "\u00B0F"}}},
        // Text that only looks like a label, and a value without a unit, are no rows.
        {"Spot 1: the Sp1 reading\nSp2 12.5\nEmissivity 0.95\n", {}},
    };
    for (const Case& c : cases) {
        const std::vector<qeldemo::PrintedValue> values = qeldemo::PrintedValues(c.text, 3);
        ASSERT_EQ(values.size(), c.rows.size()) << c.text;
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].page, 3);
            EXPECT_EQ(values[i].label, c.rows[i][0]) << c.text;
            EXPECT_EQ(values[i].value, c.rows[i][1]) << c.text;
            EXPECT_EQ(values[i].number, c.rows[i][2]) << c.text;
            EXPECT_EQ(values[i].unit, c.rows[i][3]) << c.text;
        }
    }
}

class ReportCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered_ = wizardtest::RegisterTemplateServers() && wizardtest::RegisterModule("QelWizards.so");
    }
    void SetUp() override { ASSERT_TRUE(registered_) << "the servers could not be registered"; }

    // The quick report of the second inspection scene on a template made with the first;
    // the report's pages as pdftotext reads them.
    std::vector<std::string> QuickReport()
    {
        const std::vector<qeldemo::Scene> scenes = qeldemo::InspectionScenes();
        example = dir / scenes[0].file;
        image = dir / "IR_0001.fff";
        scene = scenes[1].options;
        EXPECT_TRUE(fffsynth::WriteFile(example.string(), fffsynth::BuildFff(scenes[0].options)));
        EXPECT_TRUE(fffsynth::WriteFile(image.string(), fffsynth::BuildFff(scene)));
        const fs::path dot = dir / "Inspection.dot";
        const fs::path pdf = dir / "report.pdf";
        try {
            qeldemo::MakeInspectionTemplate(dot, example);
            qeldemo::PrintQuickReport(dot, {image}, pdf);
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
    fs::path example;
    fs::path image;
    fffsynth::Options scene;
};

TEST_F(ReportCheck, PrintedValuesAreTheSdksAndTheScenes)
{
    const std::vector<std::string> pages = QuickReport();
    ASSERT_FALSE(pages.empty());
    const qeldemo::CheckResult result = qeldemo::CheckReport(pages, {{image, &scene}});
    EXPECT_TRUE(result.faults.empty()) << Joined(result.faults) << "the pages:\n" << Joined(pages);
    // The spot, the box's and the line's maximum are each held against the scene as well.
    const std::string compared = Joined(result.compared);
    for (const char* label : {"Sp1:", "Ar1 Max:", "Li1 Max:"}) {
        EXPECT_NE(compared.find(label), std::string::npos) << label << " was not compared:\n" << compared;
    }
    EXPECT_NE(compared.find("the scene was written with 63.20 \u00B0C"), std::string::npos) << compared;
}

TEST_F(ReportCheck, AValueChangedInTheImageFails)
{
    const std::vector<std::string> pages = QuickReport();
    ASSERT_FALSE(pages.empty());
    // The same scene with its part 1.5 degrees warmer: the printed report no longer
    // agrees with the image it is checked against.
    fffsynth::Options changed = scene;
    changed.spotK += 1.5;
    const fs::path other = dir / "IR_0001-changed.fff";
    ASSERT_TRUE(fffsynth::WriteFile(other.string(), fffsynth::BuildFff(changed)));
    const qeldemo::CheckResult result = qeldemo::CheckReport(pages, {{other, &changed}});
    ASSERT_FALSE(result.faults.empty());
    const std::string faults = Joined(result.faults);
    EXPECT_NE(faults.find(", Sp1: printed 63.2 \u00B0C, the SDK gives 64.6"), std::string::npos) << faults;
    EXPECT_EQ(faults.find("page "), 0u) << faults;
}

}  // namespace
