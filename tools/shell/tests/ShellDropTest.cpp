// The shell stand-in as a program, as scripts run it: a drop of a folder on a template-chooser
// file while no word processor runs makes the quick report, and the message naming the
// files the report leaves out, which nobody is there to answer, is printed on the standard
// error stream with the drop's own words.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "PictureFiles.h"
#include "TemplateBuilder.h"
#include "testing/support.h"
#include "win/text.h"
#include "word/wrappers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ShellRun {
    int exitCode = -1;
    std::string errors;
};

// The shell with these arguments, its standard error stream kept in a file of the folder.
ShellRun RunShell(const fs::path& folder, const std::vector<std::string>& args)
{
    const std::string program = (qeltest::BinDir() / "shell").string();
    const std::string errFile = (folder / "shell.err").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ShellRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile, std::ios::binary);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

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

    const ShellRun run = RunShell(dir.path(), {"--drop", chooser.string(), images.string(), "--quit"});
    ASSERT_EQ(0, run.exitCode) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find(": The report leaves out 3 of the files given to it")) << run.errors;
    for (const char* broken : {"IR_0003.fff", "IR_0005.fff", "IR_0007.fff"})
        EXPECT_EQ(1u, Count(run.errors, "\n" + (images / broken).string() + "\n")) << broken << "\n" << run.errors;
    for (const char* shown : {"IR_0001.fff", "DC_0002.jpg"})
        EXPECT_EQ(std::string::npos, run.errors.find(shown)) << run.errors;
}

}  // namespace
