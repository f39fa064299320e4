// The shell stand-in as a program, as scripts run it: a drop of a folder on a template-chooser
// file while no word processor runs makes the quick report, and the message naming the
// files the report leaves out, which nobody is there to answer, is printed on the standard
// error stream with the drop's own words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "PictureFiles.h"
#include "TemplateBuilder.h"
#include "testing/support.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ShellDrop, TheFilesAQuickReportLeavesOutArePrinted)
{
    qeltest::TempDir dir;
    ASSERT_TRUE(wizardtest::RegisterTemplateServers());
    std::string templatePath;
    {
        wizardtest::TemplateBuilder b(dir.path());
        b.text(u"Survey").pageBreak().viewer({{"Location", "Template"}}).photo().text(u"");
        templatePath = win::WideToUtf8(b.save("survey.dot"));
        CComVariant save(static_cast<int>(Word::wdDoNotSaveChanges));
        b.app()->Quit(&save, nullptr, nullptr);
    }
    const fs::path images = dir / "drop";
    fs::create_directories(images);
    const std::vector<BYTE> fff = fffsynth::BuildFff(fffsynth::Options());
    ASSERT_TRUE(fffsynth::WriteFile((images / "IR_0001.fff").string(), fff));
    const std::vector<BYTE> jpeg = picturetest::MakeJpeg(32, 24, [](int x, int) { return RGB(x * 8, 40, 200); });
    std::ofstream(images / "DC_0002.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    std::ofstream(images / "IR_0003.fff", std::ios::binary)
        .write(reinterpret_cast<const char*>(fff.data()), static_cast<std::streamsize>(fff.size() / 2));
    std::ofstream(images / "IR_0005.fff") << "not an image\n";
    std::ofstream(images / "IR_0007.fff");
    const fs::path chooser = dir / "Survey.ksm";
    std::ofstream(chooser, std::ios::binary) << "Word\r\nTemplate=" << templatePath << "\r\n";
    for (const char* server : {"QelWizards.so", "TavWordAddin.so", "QelQuickReport.so", "QelWord.so"})
        ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / server).string()})) << server;

    const qeltest::ProgramRun run =
        qeltest::RunCapturing("shell", {"--drop", chooser.string(), images.string(), "--quit"}, dir.path() / "shell.err");
    ASSERT_EQ(0, run.exitCode) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find(": The report leaves out 3 of the files given to it")) << run.errors;
    for (const char* broken : {"IR_0003.fff", "IR_0005.fff", "IR_0007.fff"})
        EXPECT_EQ(1u, Count(run.errors, "\n" + (images / broken).string() + "\n")) << broken << "\n" << run.errors;
    for (const char* shown : {"IR_0001.fff", "DC_0002.jpg"})
        EXPECT_EQ(std::string::npos, run.errors.find(shown)) << run.errors;
}

}  // namespace
