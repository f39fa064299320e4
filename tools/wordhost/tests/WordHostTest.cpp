// The host program run as a user runs it: the word processor and the fake control
// registered with regsvr32 into the test's registry, wordhost started with arguments, and
// what it leaves behind (files, its exit code, its message) checked afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "FakeControl.h"
#include "WordSession.h"
#include "com/storage.h"
#include "testing/support.h"
#include "win/text.h"

extern char** environ;

using namespace Word;
using wordtest::WordSession;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;  // -1: killed by a signal or never ended
    std::string errors;
};

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<BYTE> ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Runs a built program with its standard error kept in a file; one that has not ended
// after a minute is killed, so a hang fails the test instead of stopping the run.
Outcome RunCapturing(const std::string& program, const std::vector<std::string>& args, const fs::path& errorsFile)
{
    const std::string path = (qeltest::BinDir() / program).string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome outcome;
    const int spawned = posix_spawn(&pid, path.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            outcome.errors = "(killed: it did not end)";
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    outcome.errors = ReadText(errorsFile);
    return outcome;
}

// The bytes of a stream inside a compound file, by its path of names.
std::vector<BYTE> StreamBytes(const fs::path& file, std::vector<std::u16string> path)
{
    CComPtr<IStorage> storage;
    const std::u16string name = win::Utf8ToWide(file.string());
    if (FAILED(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage)))
        return {};
    const std::u16string last = path.back();
    path.pop_back();
    for (const std::u16string& part : path) {
        CComPtr<IStorage> inner;
        if (FAILED(storage->OpenStorage(part.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &inner)))
            return {};
        storage = inner;
    }
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(last.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) return {};
    std::vector<BYTE> bytes(1 << 16);
    ULONG got = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    bytes.resize(got);
    return bytes;
}

class WordHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* module : {"QelWord.so", "OleFakeControl.so"})
            ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()})) << module;
    }

    Outcome wordhost(const std::vector<std::string>& args)
    {
        return RunCapturing("wordhost", args, dir / "errors.txt");
    }

    // A saved document: two paragraphs and a fake control with a tag of its own.
    fs::path savedDocument(const std::string& name)
    {
        WordSession w;
        w.paragraph(u"Measured on site").control(faketest::kFakeControlProgId).paragraph(u"End");
        CComPtr<IDispatch> object = w.doc().GetInlineShapes().Item(1).GetOLEFormat().GetObject();
        CComQIPtr<faketest::IFakeControl> fake{static_cast<IUnknown*>(object.p)};
        EXPECT_TRUE(fake);
        if (fake) {
            fake->put_Tag(CComBSTR(u"north wall"));
            fake->get_Identifier(&controlIdentifier);
        }
        w.doc().SaveAs(dir.wide(name));
        return dir / name;
    }

    qeltest::TempDir dir;
    long controlIdentifier = 0;  // of the control in the last saved document
};

TEST_F(WordHost, OpenSaveAsQuitWritesTheSameDocumentUnderTheNewName)
{
    const fs::path original = savedDocument("site.doc");
    const std::vector<BYTE> before = ReadBytes(original);
    const fs::path copy = dir / "copy.doc";

    const Outcome run = wordhost({"--open", original.string(), "--save-as", copy.string(), "--quit"});
    ASSERT_EQ(0, run.exitCode) << run.errors;
    EXPECT_EQ("", run.errors);
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_BYTES(before, ReadBytes(original));  // the source is left as it was
    const std::vector<std::u16string> control = {u"Objects", u"_1", u"Contents"};
    EXPECT_FALSE(StreamBytes(copy, control).empty());
    EXPECT_BYTES(StreamBytes(original, control), StreamBytes(copy, control));

    WordSession w;
    _DocumentPtr source = w.app().GetDocuments().Open(win::Utf8ToWide(original.string()));
    _DocumentPtr opened = w.app().GetDocuments().Open(win::Utf8ToWide(copy.string()));
    EXPECT_EQ(source.GetContent().GetText(), opened.GetContent().GetText());
    EXPECT_EQ(0u, opened.GetContent().GetText().find(u"Measured on site\r"));
    ASSERT_EQ(1, opened.GetInlineShapes().GetCount());
    CComPtr<IDispatch> object = opened.GetInlineShapes().Item(1).GetOLEFormat().GetObject();
    CComQIPtr<faketest::IFakeControl> fake{static_cast<IUnknown*>(object.p)};
    ASSERT_TRUE(fake);
    CComBSTR tag;
    ASSERT_HR(S_OK, fake->get_Tag(&tag));
    EXPECT_EQ(u"north wall", std::u16string(tag.m_str, tag.Length()));
}

// The host program is a client like any other: the registered add-in is loaded, the word
// processor stands in the running object table before the first document comes, the
// document's control reports its window, and Quit shuts the add-in down.
TEST_F(WordHost, TheRegisteredAddInLoadsAndFindsTheWordProcessorRunning)
{
    const fs::path document = savedDocument("site.doc");
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "WordTestAddIn.so").string()}));
    const fs::path logFile = dir / "addin.log";
    setenv("QEL_TEST_ADDIN_LOG", logFile.c_str(), 1);
    const Outcome run = wordhost({"--open", document.string(), "--quit"});
    unsetenv("QEL_TEST_ADDIN_LOG");
    ASSERT_EQ(0, run.exitCode) << run.errors;

    const std::string addIn = "QelWordTest.RecordingAddIn";
    const std::string expected = addIn + " OnConnection 1 with _Application\n" + addIn + " OnAddInsUpdate\n" + addIn +
                                 " OnStartupComplete\n"
                                 "DocumentOpen site.doc (word registered)\n"
                                 "ObjectCreated " +
                                 std::to_string(controlIdentifier) +
                                 "\n"
                                 "DocumentChange\n"
                                 "DocumentBeforeClose site.doc\n"
                                 "DocumentChange\n"
                                 "Quit\n" +
                                 addIn + " OnBeginShutdown\n" + addIn + " OnDisconnection 0\n" + addIn + " released\n";
    EXPECT_EQ(expected, ReadText(logFile));
}

TEST_F(WordHost, ANewDocumentFromATemplateCarriesItsText)
{
    {
        WordSession w;
        w.paragraph(u"Report template");
        w.doc().SaveAs(dir.wide("report.dot"), wdFormatTemplate);
    }
    const fs::path made = dir / "made.doc";
    const Outcome run = wordhost({"--new", (dir / "report.dot").string(), "--save-as", made.string(), "--quit"});
    ASSERT_EQ(0, run.exitCode) << run.errors;
    WordSession w;
    _DocumentPtr opened = w.app().GetDocuments().Open(win::Utf8ToWide(made.string()));
    EXPECT_EQ(u"Report template\r\r", opened.GetContent().GetText());
}

TEST_F(WordHost, BadArgumentsAndFailingActionsEndWithAClearMessageAndNoFile)
{
    std::ofstream(dir / "garbage.doc", std::ios::binary) << "this is not a compound file";
    const std::string out = (dir / "out.doc").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--frobnicate"}, 1, "unknown argument \"--frobnicate\""},
        {{"--open"}, 1, "--open needs a value"},
        {{"--new", "--quit"}, 1, "--new needs a value"},
        {{"--save-as", ""}, 1, "--save-as needs a file name"},
        {{"--quit", "--save-as", out}, 1, "after --quit would never run"},
        {{"--open", (dir / "missing.doc").string(), "--save-as", out, "--quit"}, 2, "the file does not exist"},
        {{"--open", (dir / "garbage.doc").string(), "--save-as", out, "--quit"}, 2, "not a document"},
        {{"--new", (dir / "missing.dot").string(), "--save-as", out, "--quit"}, 2, "the file does not exist"},
        {{"--save-as", out, "--quit"}, 2, "no document is open"},
        {{"--new", "", "--click", "report", "--save-as", out, "--quit"}, 2, "not supported yet"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += " [" + a + "]";
        SCOPED_TRACE(joined);
        const Outcome run = wordhost(c.args);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.errors;
        EXPECT_EQ(0u, run.errors.rfind("wordhost: ", 0)) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find(c.message)) << run.errors;
        EXPECT_EQ(std::string::npos, run.errors.find("AddressSanitizer")) << run.errors;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(WordHost, WithoutTheWordProcessorRegisteredItDoesNotStart)
{
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/u", "/s", (qeltest::BinDir() / "QelWord.so").string()}));
    const Outcome run = wordhost({"--new", "", "--quit"});
    EXPECT_EQ(3, run.exitCode) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find("\"Word.Application\" is not registered")) << run.errors;
}

}  // namespace
