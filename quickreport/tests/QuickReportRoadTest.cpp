// The demo's main road as a test: the shell stand-in, a program of its own, drops a
// folder of IR_ and DC_ files on a template-chooser file while no word processor runs,
// then saves and prints the report the drop made. The printed PDF has the report's pages,
// and each printed page shows what the word processor draws of that page wherever its
// viewers and photos put colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "PictureFiles.h"
#include "PrintCheck.h"
#include "QuickReportTestSupport.h"
#include "TemplateBuilder.h"
#include "WordSession.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;

// The pages pdfinfo counts; -1 when it cannot tell.
int PdfInfoPages(const fs::path& pdf)
{
    const std::string command = "pdfinfo '" + pdf.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    int pages = -1;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
    pclose(pipe);
    return pages;
}

// A pixel a viewer's palette or a photo put there, not text or rules.
bool Colourful(COLORREF c)
{
    const int r = GetRValue(c);
    const int g = GetGValue(c);
    const int b = GetBValue(c);
    return std::abs(r - g) + std::abs(g - b) + std::abs(b - r) > 90;
}

bool Near(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
               std::abs(GetBValue(a) - GetBValue(b)) <=
           60;
}

TEST(QuickReportRoad, TheShellsDropOnAChooserFileBuildsSavesAndPrintsTheReport)
{
    if (!wordtest::HaveProgram("pdfinfo") || !wordtest::HaveProgram("pdftoppm")) GTEST_SKIP() << "no poppler";
    qeltest::TempDir dir;
    ASSERT_TRUE(wizardtest::RegisterTemplateServers());
    ASSERT_HR(S_OK, qrtest::Register("QelWizards.so"));
    std::string templatePath;
    {
        wizardtest::TemplateBuilder b(dir.path());
        b.text(u"Survey").pageBreak().viewer({{"Location", "Template"}}).photo().text(u"").pageBreak();
        b.text(u"Closing");
        templatePath = win::WideToUtf8(b.save("survey.dot"));
        CComVariant save(static_cast<int>(wdDoNotSaveChanges));
        b.app()->Quit(&save, nullptr, nullptr);
    }
    const fs::path images = dir / "drop";
    fs::create_directories(images);
    for (const char* name : {"IR_0001.fff", "IR_0003.fff"}) {
        fffsynth::Options options;
        ASSERT_TRUE(fffsynth::WriteFile((images / name).string(), fffsynth::BuildFff(options)));
    }
    const std::vector<BYTE> jpeg = picturetest::MakeJpeg(32, 24, [](int x, int) { return RGB(x * 8, 40, 200); });
    for (const char* name : {"DC_0002.jpg", "DC_0004.jpg"})
        std::ofstream(images / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    const fs::path chooser = dir / "Survey.ksm";
    qrtest::WriteBytes(chooser, qrtest::ChooserBytes(templatePath));
    ASSERT_HR(S_OK, qrtest::Register("TavWordAddin.so"));
    ASSERT_HR(S_OK, qrtest::Register("QelQuickReport.so"));
    ASSERT_HR(S_OK, qrtest::Register("QelWord.so"));

    const fs::path doc = dir / "report.doc";
    const fs::path pdf = dir / "report.pdf";
    ASSERT_EQ(0, qeltest::RunProgram("shell", {"--drop", chooser.string(), images.string(), "--save-as", doc.string(),
                                               "--print", pdf.string(), "--quit"}));
    ASSERT_TRUE(fs::exists(doc));
    ASSERT_TRUE(fs::exists(pdf));

    wordtest::WordSession w;
    _DocumentPtr report = w.app().GetDocuments().Open(win::Utf8ToWide(doc.string()));
    const long pages = report.GetContent().Information(wdNumberOfPagesInDocument).lVal;
    // The cover, a page for each pair of images, the closing page.
    EXPECT_EQ(4, pages);
    EXPECT_EQ(pages, PdfInfoPages(pdf));
    for (long k = 1; k <= pages; ++k) {
        qeltest::PngPixels drawn;
        qeltest::PngPixels printed;
        ASSERT_HR(S_OK, wordtest::RenderedPagePixels(w.test(), report.GetInterfacePtr(), k, 72,
                                                     dir / ("drawn" + std::to_string(k)), drawn));
        ASSERT_TRUE(wordtest::PdfPagePixels(pdf, k, 72, dir / ("printed" + std::to_string(k)), printed));
        ASSERT_EQ(drawn.width, printed.width);
        ASSERT_EQ(drawn.height, printed.height);
        int coloured = 0;
        int matching = 0;
        for (int y = 0; y < drawn.height; ++y)
            for (int x = 0; x < drawn.width; ++x) {
                if (!Colourful(drawn.At(x, y))) continue;
                ++coloured;
                if (Near(drawn.At(x, y), printed.At(x, y))) ++matching;
            }
        if (k == 2 || k == 3) {
            EXPECT_GT(coloured, 500) << "page " << k << " shows its viewer and photo";
        }
        EXPECT_GE(matching, coloured * 95 / 100) << "page " << k;
    }
    CComVariant save(static_cast<int>(wdDoNotSaveChanges));
    w.app()->Quit(&save, nullptr, nullptr);
}

}  // namespace
