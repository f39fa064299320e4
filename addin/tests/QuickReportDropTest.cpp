// Quick reports of drops with broken files on the demo's inspection template, made with the
// add-in's toolbar as the demo makes it, and built by the add-in as the quick-report
// manager asks it to. A file that types as an IR image keeps its page, with an empty
// viewer when it does not open; a file that is neither an IR image nor a picture gets no
// page; a photo of its own keeps its page. The good pages read as they read in a report
// of the good files alone, and one message names each broken file once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "AddInSession.h"
#include "DemoControls.h"
#include "DemoScenes.h"
#include "InspectionTemplate.h"
#include "PictureFiles.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "ReportBuildSupport.h"
#include "TemplateBuilder.h"
#include "com/atl.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;
using buildtest::Utf8;

std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Jpeg(COLORREF tint)
{
    const std::vector<BYTE> bytes =
        picturetest::MakeJpeg(32, 24, [tint](int x, int) { return tint + RGB(x * 4, 0, 0); });
    return {bytes.begin(), bytes.end()};
}

// A radiometric JPEG as a camera writes it: a picture whose FFF data follow its start of
// image in APP1 segments of "VOKR", 0, version 1, index, last index and up to 65524 bytes.
// Also where each segment's FFF data begin.
std::string RadiometricJpeg(const std::string& fff, std::vector<size_t>& dataAt)
{
    constexpr size_t kChunk = 65524;
    const std::string picture = Jpeg(RGB(0, 90, 160));
    const size_t parts = (fff.size() + kChunk - 1) / kChunk;
    std::string out = picture.substr(0, 2);
    for (size_t k = 0; k < parts; ++k) {
        const std::string data = fff.substr(k * kChunk, kChunk);
        const size_t length = 2 + 8 + data.size();
        out += {'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
        out += std::string("VOKR\0\x01", 6);
        out += {static_cast<char>(k), static_cast<char>(parts - 1)};
        dataAt.push_back(out.size());
        out += data;
    }
    return out + picture.substr(2);
}

// The report's body as the dump shows it, page by page.
std::vector<std::string> BodyPages(const std::string& dump)
{
    const size_t begin = dump.find("body:\n");
    const size_t end = dump.find("\nfloating:");
    EXPECT_TRUE(begin != std::string::npos && end != std::string::npos) << dump;
    if (begin == std::string::npos || end == std::string::npos) return {};
    const std::string body = dump.substr(begin + 6, end - begin - 6);
    const std::string breakText = "<page break>\n";
    std::vector<std::string> pages;
    size_t at = 0;
    for (size_t next; (next = body.find(breakText, at)) != std::string::npos; at = next + breakText.size())
        pages.push_back(body.substr(at, next - at));
    pages.push_back(body.substr(at));
    return pages;
}

// A page without the names the dump gives its viewers by their order in the document.
std::string Unnamed(const std::string& page)
{
    static const std::regex kViewerName(R"(((?:viewer|of) )V\d+)");
    return std::regex_replace(page, kViewerName, "$1V");
}

// The line of the page that begins so, empty when there is none.
std::string LineOf(const std::string& page, const std::string& start)
{
    size_t at = 0;
    if (!page.starts_with(start)) {
        at = page.find('\n' + start);
        if (at == std::string::npos) return {};
        ++at;
    }
    return page.substr(at, page.find('\n', at) - at);
}

// What every viewer of the document shows, in document order: its image file (empty for
// none) and its number of measurements.
std::vector<std::pair<std::string, LONG>> ViewersShow(const _DocumentPtr& doc)
{
    std::vector<std::pair<std::string, LONG>> out;
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    for (long i = 1; i <= shapes.GetCount(); ++i) {
        CComPtr<OLEFormat> format;
        if (FAILED(shapes.Item(i)->get_OLEFormat(&format)) || !format) continue;
        CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(OLEFormatPtr(format.p).GetObject().p)};
        if (!viewer) continue;
        CComPtr<IUnknown> imageObject;
        viewer->get_IQelImage(&imageObject);
        CComQIPtr<IQelImage> image{imageObject.p};
        BSTR path = nullptr;
        LONG error = -1;
        if (image) image->GetImageInfoAsString(8, &path, &error);
        const std::u16string shown = Word::TakeText(path);
        CComPtr<IUnknown> analysisObject;
        viewer->get_IQelAnalysis(&analysisObject);
        CComQIPtr<IQelAnalysis> analysis{analysisObject.p};
        LONG count = -1;
        if (analysis) analysis->GetAnalysisCount(&count);
        out.emplace_back(error == 0 ? Utf8(shown) : std::string(), count);
    }
    return out;
}

class BrokenDropOnInspection : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered_ = wizardtest::RegisterTemplateServers() && wizardtest::RegisterModule("QelWizards.so");
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "the servers could not be registered";
        scenes = qeldemo::InspectionScenes();
        ASSERT_GE(scenes.size(), 3u);
        fs::create_directories(dir / "drop");
        // The template's example image is none of the dropped ones.
        const fs::path example = dir / "example.fff";
        ASSERT_TRUE(fffsynth::WriteFile(example.string(), fffsynth::BuildFff(scenes[2].options)));
        dot = dir / "Inspection.dot";
        try {
            qeldemo::MakeInspectionTemplate(dot, example);
        } catch (const qeldemo::Failed& f) {
            FAIL() << f.what();
        }
    }

    fs::path Drop(const char* name) const { return dir / "drop" / name; }
    fs::path SceneFile(const char* name, size_t scene) const
    {
        const fs::path file = Drop(name);
        EXPECT_TRUE(fffsynth::WriteFile(file.string(), fffsynth::BuildFff(scenes[scene].options)));
        return file;
    }
    fs::path Photo(const char* name, COLORREF tint) const
    {
        WriteBytes(Drop(name), Jpeg(tint));
        return Drop(name);
    }

    // The quick report of the files, built by the add-in (the caller's script answers its
    // message boxes); the report's dump and what its viewers show.
    void QuickReport(const std::vector<fs::path>& files, std::string& dump,
                     std::vector<std::pair<std::string, LONG>>& viewers)
    {
        qeldemo::AddInSession session;
        ASSERT_HR(S_OK, session.addIn()->put_QRTemplate(CComBSTR(win::Utf8ToWide(dot.string()).c_str())));
        for (const fs::path& file : files)
            ASSERT_HR(S_OK, session.addIn()->AddQRImage(CComBSTR(win::Utf8ToWide(file.string()).c_str())));
        const long before = session.app().GetDocuments().GetCount();
        ASSERT_HR(S_OK, session.addIn()->CreateQuickReport());
        ASSERT_EQ(before + 1, session.app().GetDocuments().GetCount()) << "no report was made";
        const _DocumentPtr report = session.app().GetActiveDocument();
        dump = buildtest::ReportDump(report).Text();
        viewers = ViewersShow(report);
        report.Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
    }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    std::vector<qeldemo::Scene> scenes;
    fs::path dot;
};

TEST_F(BrokenDropOnInspection, BrokenFilesGetNoPageOfTheirOwnAndAreNamedOnce)
{
    const fs::path good1 = SceneFile("IR_0001.fff", 0);
    const fs::path photo1 = Photo("DC_0002.jpg", RGB(0, 160, 40));
    const fs::path good2 = SceneFile("IR_0007.fff", 1);
    const fs::path photo2 = Photo("DC_0008.jpg", RGB(0, 40, 160));

    // The good files alone: what their pages read.
    std::string cleanDump;
    std::vector<std::pair<std::string, LONG>> cleanViewers;
    {
        win::ui::Script quiet;
        QuickReport({good1, photo1, good2, photo2}, cleanDump, cleanViewers);
        EXPECT_TRUE(quiet.messageBoxes().empty()) << Utf8(quiet.messageBoxes().at(0).text);
    }
    const std::vector<std::string> clean = BodyPages(cleanDump);
    ASSERT_EQ(4u, clean.size()) << cleanDump;
    ASSERT_EQ((std::vector<std::pair<std::string, LONG>>{{good1.string(), cleanViewers.at(0).second},
                                                         {good2.string(), cleanViewers.at(1).second}}),
              cleanViewers);
    // Each good page shows its own spot's value, in the field and in the table.
    for (const std::string& page : {clean[1], clean[2]}) {
        const std::string field = LineOf(page, "Spot 1: ");
        ASSERT_FALSE(field.empty()) << page;
        EXPECT_EQ(std::string::npos, field.find("No value")) << page;
        EXPECT_NE(std::string::npos, page.find("Sp1 |" + field.substr(8, field.find(" \u00B0") - 8))) << page;
    }
    ASSERT_NE(LineOf(clean[1], "Spot 1: "), LineOf(clean[2], "Spot 1: "));

    // A cut FFF, and a radiometric JPEG whose FFF data are cut, still type as IR images.
    const std::string fff = FileBytes(good1);
    WriteBytes(Drop("IR_0003.fff"), fff.substr(0, fff.size() / 2));
    const fs::path cutFff = Drop("IR_0003.fff");
    std::vector<size_t> dataAt;
    const std::string secondFff = FileBytes(good2);
    WriteBytes(Drop("IR_0005.jpg"), RadiometricJpeg(secondFff.substr(0, secondFff.size() * 2 / 3), dataAt));
    const fs::path cutJpeg = Drop("IR_0005.jpg");
    // Neither an IR image nor a picture: a text file named as a camera names its images,
    // an empty one, and a radiometric JPEG file that ends inside its FFF segments.
    WriteBytes(Drop("IR_0009.fff"), "not an image\n");
    const fs::path text = Drop("IR_0009.fff");
    WriteBytes(Drop("IR_0011.fff"), "");
    const fs::path empty = Drop("IR_0011.fff");
    dataAt.clear();
    const std::string whole = RadiometricJpeg(secondFff, dataAt);
    ASSERT_GE(dataAt.size(), 2u);
    WriteBytes(Drop("IR_0013.jpg"), whole.substr(0, dataAt[1] + 1000));
    const fs::path endsEarly = Drop("IR_0013.jpg");
    // A photo of its own, which belongs to no IR image.
    const fs::path overview = Photo("overview.jpg", RGB(160, 40, 0));

    win::ui::Script script;
    script.messageBox(IDOK);
    std::string dump;
    std::vector<std::pair<std::string, LONG>> viewers;
    QuickReport({good1, photo1, cutFff, cutJpeg, good2, photo2, text, empty, endsEarly, overview}, dump, viewers);
    const std::vector<std::string> pages = BodyPages(dump);

    // The cover, the four IR images in their order, the photo of its own, the closing page.
    ASSERT_EQ(7u, pages.size()) << dump;
    EXPECT_EQ(clean.front(), pages.front());
    EXPECT_EQ(clean.back(), pages.back());
    ASSERT_EQ((std::vector<std::pair<std::string, LONG>>{
                  cleanViewers[0], {"", 0}, {"", 0}, cleanViewers[1], {"", 0}}),
              viewers)
        << dump;
    for (size_t p = 1; p <= 5; ++p) EXPECT_NE(std::string::npos, pages[p].find("[viewer V")) << pages[p];

    // The good pages read as in the report of the good files alone.
    EXPECT_EQ(Unnamed(clean[1]), Unnamed(pages[1]));
    EXPECT_EQ(Unnamed(clean[2]), Unnamed(pages[4]));
    // The cut images' pages and the photo's page show no value, neither their neighbours'
    // nor the template's example image's, and no comment of theirs.
    for (size_t p : {2, 3, 5}) {
        EXPECT_EQ("Spot 1: No value", LineOf(pages[p], "Spot 1: ")) << pages[p];
        for (const char* label : {"Sp1", "Li1", "Ar1", "Location="})
            EXPECT_EQ(std::string::npos, pages[p].find(label)) << label << " on page " << p << ":\n" << pages[p];
    }
    // The photos go to their own pages only: the cut images had none.
    EXPECT_NE(std::string::npos, pages[1].find("[picture ")) << pages[1];
    EXPECT_NE(std::string::npos, pages[4].find("[picture ")) << pages[4];
    EXPECT_NE(std::string::npos, pages[5].find("[picture ")) << pages[5];
    EXPECT_EQ(std::string::npos, pages[2].find("[picture ")) << pages[2];
    EXPECT_EQ(std::string::npos, pages[3].find("[picture ")) << pages[3];

    // One message names the broken files, each once, and no file the report shows.
    ASSERT_EQ(1u, script.messageBoxes().size());
    const std::string said = Utf8(script.messageBoxes()[0].text);
    EXPECT_TRUE(said.starts_with("The report leaves out 5 of the files given to it")) << said;
    for (const fs::path& broken : {cutFff, cutJpeg, text, empty, endsEarly}) {
        const std::string line = "\n" + broken.string();
        const size_t at = said.find(line);
        ASSERT_NE(std::string::npos, at) << broken << " is not named:\n" << said;
        EXPECT_TRUE(at + line.size() == said.size() || said[at + line.size()] == '\n') << said;
        EXPECT_EQ(std::string::npos, said.find(line, at + 1)) << broken << " is named twice:\n" << said;
    }
    for (const fs::path& shown : {good1, photo1, good2, photo2, overview})
        EXPECT_EQ(std::string::npos, said.find(shown.string())) << said;
}

}  // namespace
