// Drops on a template-chooser file as the shell plays them, against the word processor's
// stand-in and a recording double of the add-in in the running object table: what is
// collected from the dropped files and folders, and what is handed over, in which order.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DropData.h"
#include "QelQuickReport.h"
#include "QuickReportTestSupport.h"
#include "ShellDrop.h"
#include "WordSession.h"
#include "ole/oleidl.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using qrtest::RunningAddInDouble;
using Strings = std::vector<std::string>;

class QuickReportDrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HR(S_OK, qrtest::Register("QelQuickReport.so"));
        ASSERT_HR(S_OK, qrtest::Register("QelWord.so"));
        templatePath = (dir / "Survey.dot").string();
        qrtest::WriteBytes(templatePath, "template");
        chooser = dir / "Survey.ksm";
        qrtest::WriteBytes(chooser, qrtest::ChooserBytes(templatePath));
        fs::create_directories(dir / "drop");
        win::SetSleepRecording(true);
    }
    void TearDown() override
    {
        win::SetSleepRecording(false);
        fs::permissions(dir / "drop", fs::perms::owner_all, fs::perm_options::add);
        CComVariant save(static_cast<int>(Word::wdDoNotSaveChanges));
        if (word) word->app()->Quit(&save, nullptr, nullptr);
    }
    // The user's word processor, running before the drop.
    void StartWord() { word = std::make_unique<wordtest::WordSession>(); }
    std::string File(const std::string& name, const std::string& bytes = "image")
    {
        const fs::path path = dir / "drop" / name;
        fs::create_directories(path.parent_path());
        qrtest::WriteBytes(path, bytes);
        return path.string();
    }
    std::string Folder(const std::string& name)
    {
        fs::create_directories(dir / "drop" / name);
        return (dir / "drop" / name).string();
    }
    shell::DropTrace Drop(const Strings& paths)
    {
        std::vector<std::u16string> wide;
        for (const std::string& p : paths) wide.push_back(win::Utf8ToWide(p));
        shell::DropTrace trace;
        EXPECT_HR(S_OK, shell::PlayDrop(win::Utf8ToWide(chooser.string()), wide, &trace));
        return trace;
    }
    Strings HandOver(const Strings& images) const
    {
        Strings calls{"QRTemplate " + templatePath};
        for (const std::string& image : images) calls.push_back("AddQRImage " + image);
        calls.push_back("CreateQuickReport");
        return calls;
    }
    static CComPtr<IQuickReportMgr> Manager()
    {
        CComPtr<IQuickReportMgr> mgr;
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_QuickReportMgr, nullptr, CLSCTX_INPROC_SERVER, IID_IQuickReportMgr,
                                         reinterpret_cast<void**>(&mgr)));
        return mgr;
    }

    qeltest::TempDir dir;
    std::string templatePath;
    fs::path chooser;
    std::unique_ptr<wordtest::WordSession> word;
};

// Every file below a dropped folder, at any depth and of any type, takes the folder's
// place among the dropped items; a sub-folder is known by its directory bit, read-only
// or not.
TEST_F(QuickReportDrop, FoldersAreWalkedDepthFirstWhereTheyStandInTheShellsOrder)
{
    StartWord();
    RunningAddInDouble addIn;
    const std::string first = File("IR_0001.fff");
    const std::string folder = Folder("site");
    const std::string readOnlyFile = File("site/ro/IR_0002.fff");
    const std::string deep = File("site/sub/deep/IR_0003.fff");
    const std::string notes = File("site/sub/notes.txt");
    const std::string photo = File("site/z/DC_0004.jpg");
    const std::string last = File("DC_0005.jpg");
    fs::permissions(dir / "drop" / "site" / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_EQ(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY,
              GetFileAttributesW(win::Utf8ToWide((dir / "drop" / "site" / "ro").string()).c_str()));

    const shell::DropTrace trace = Drop({first, folder, last});
    fs::permissions(dir / "drop" / "site" / "ro", fs::perms::owner_all);

    EXPECT_HR(S_OK, trace.load);
    EXPECT_EQ(DROPEFFECT_COPY, trace.enterEffect);
    EXPECT_EQ(DROPEFFECT_COPY, trace.overEffect);
    EXPECT_HR(S_OK, trace.drop);
    EXPECT_EQ(DROPEFFECT_NONE, trace.dropEffect);
    EXPECT_EQ(HandOver({first, readOnlyFile, deep, notes, photo, last}), addIn->calls);
    // Both were found at the first attempt: no wait at all.
    EXPECT_TRUE(win::RecordedSleeps().empty());
    EXPECT_EQ(VARIANT_TRUE, word->app().GetVisible());
}

// A link to a folder is never walked, so a link back up the tree ends; a link to a file
// is a file.
TEST_F(QuickReportDrop, ALinkLoopEndsAndALinkedFileIsAFile)
{
    StartWord();
    RunningAddInDouble addIn;
    const std::string folder = Folder("site");
    const std::string image = File("site/IR_0001.fff");
    fs::create_directory_symlink(dir / "drop" / "site", dir / "drop" / "site" / "loop");
    fs::create_symlink(dir / "drop" / "site" / "IR_0001.fff", dir / "drop" / "site" / "linked.fff");
    Drop({folder});
    EXPECT_EQ(HandOver({image, folder + "/linked.fff"}), addIn->calls);
}

// This file system has no limit of 260 characters: a longer path is handed over whole,
// dropped itself or found in a dropped folder.
TEST_F(QuickReportDrop, PathsOfTwoHundredSixtyCharactersOrMoreAreHandedOverWhole)
{
    StartWord();
    RunningAddInDouble addIn;
    const std::string folder = Folder("site");
    const std::string kept = File("site/IR_0001.fff");
    std::string deepFolder = "site";
    while ((dir / "drop" / deepFolder).string().size() < 300) deepFolder += "/" + std::string(40, 'd');
    const std::string deep = File(deepFolder + "/IR_0002.fff");
    ASSERT_GT(deep.size(), 300u);
    Drop({folder, deep});
    EXPECT_EQ(HandOver({kept, deep, deep}), addIn->calls);
}

// The drop is taken, and nothing else happens, when the chooser file is missing, names a
// template that is not there, or the data holds no files.
TEST_F(QuickReportDrop, NothingHappensWithoutATemplateOrWithoutDroppedFiles)
{
    StartWord();
    RunningAddInDouble addIn;
    const std::string image = File("IR_0001.fff");

    qrtest::WriteBytes(chooser, qrtest::ChooserBytes((dir / "Gone.dot").string()));
    shell::DropTrace trace = Drop({image});
    EXPECT_HR(S_OK, trace.drop);
    EXPECT_EQ(DROPEFFECT_NONE, trace.dropEffect);

    fs::remove(chooser);
    trace = Drop({image});
    EXPECT_HR(S_OK, trace.drop);

    qrtest::WriteBytes(chooser, qrtest::ChooserBytes(templatePath));
    auto data = oletest::DropData::Make();
    data->descriptorW = oletest::FileGroupDescriptorW({u"IR_0001.fff"});
    EXPECT_HR(S_OK, shell::PlayDrop(win::Utf8ToWide(chooser.string()), data, &trace));
    EXPECT_HR(S_OK, trace.drop);
    EXPECT_EQ(DROPEFFECT_NONE, trace.dropEffect);
    EXPECT_EQ((Strings{"Get CF_HDROP -1 1"}), data->requests);
    EXPECT_EQ(0, data->OutstandingMedia());

    EXPECT_TRUE(addIn->calls.empty());
}

// A chooser file that names no template: the drop goes on with an empty one, which is the
// add-in's to refuse.
TEST_F(QuickReportDrop, AChooserWithoutTemplateHandsOverAnEmptyTemplate)
{
    StartWord();
    RunningAddInDouble addIn;
    const std::string image = File("IR_0001.fff");
    qrtest::WriteBytes(chooser, "Word\r\n");
    Drop({image});
    EXPECT_EQ((Strings{"QRTemplate ", "AddQRImage " + image, "CreateQuickReport"}), addIn->calls);
}

TEST_F(QuickReportDrop, AnEmptyImagePathStaysInTheListButIsNeverHandedOn)
{
    StartWord();
    RunningAddInDouble addIn;
    CComPtr<IQuickReportMgr> mgr = Manager();
    EXPECT_HR(S_OK, mgr->AddImage(CComBSTR(u"")));
    EXPECT_HR(S_OK, mgr->AddImage(CComBSTR(u"/images/IR_0001.fff")));
    EXPECT_HR(S_OK, mgr->AddImage(nullptr));
    EXPECT_HR(S_OK, mgr->CreateReport(CComBSTR(win::Utf8ToWide(templatePath).c_str())));
    EXPECT_EQ(HandOver({"/images/IR_0001.fff"}), addIn->calls);
}

// A failing call ends the hand-over there; the image list stays for the next attempt, and
// a completed hand-over empties it.
TEST_F(QuickReportDrop, AFailingHandOverStopsAtTheFailingCallAndKeepsTheImages)
{
    StartWord();
    const Strings all = HandOver({"/a.fff", "/b.jpg"});
    for (int failAt = 1; failAt <= static_cast<int>(all.size()); ++failAt) {
        RunningAddInDouble addIn;
        addIn->failAt = failAt;
        CComPtr<IQuickReportMgr> mgr = Manager();
        mgr->AddImage(CComBSTR(u"/a.fff"));
        mgr->AddImage(CComBSTR(u"/b.jpg"));
        const CComBSTR templ(win::Utf8ToWide(templatePath).c_str());
        EXPECT_HR(S_OK, mgr->CreateReport(templ));
        Strings expected(all.begin(), all.begin() + failAt);
        expected.back() += " (fails)";
        EXPECT_EQ(expected, addIn->calls) << "call " << failAt << " fails";

        addIn->calls.clear();
        addIn->failAt = 0;
        EXPECT_HR(S_OK, mgr->CreateReport(templ));
        EXPECT_EQ(all, addIn->calls) << "again after call " << failAt << " failed";
        addIn->calls.clear();
        EXPECT_HR(S_OK, mgr->CreateReport(templ));
        EXPECT_EQ(HandOver({}), addIn->calls) << "after a complete hand-over";
    }
}

// No add-in in the running object table: ten attempts with growing waits, then nothing is
// handed over and the word processor stays, visible.
TEST_F(QuickReportDrop, AnAddInNeverFoundIsAwaitedTenTimesAndGetsNothing)
{
    StartWord();
    CComPtr<IQuickReportMgr> mgr = Manager();
    mgr->AddImage(CComBSTR(u"/a.fff"));
    EXPECT_HR(S_OK, mgr->CreateReport(CComBSTR(win::Utf8ToWide(templatePath).c_str())));
    EXPECT_EQ((std::vector<DWORD>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}), win::RecordedSleeps());
    EXPECT_EQ(VARIANT_TRUE, word->app().GetVisible());

    // The list was kept: the add-in, there now, gets the image.
    RunningAddInDouble addIn;
    EXPECT_HR(S_OK, mgr->CreateReport(CComBSTR(win::Utf8ToWide(templatePath).c_str())));
    EXPECT_EQ(HandOver({"/a.fff"}), addIn->calls);
}

TEST_F(QuickReportDrop, TheShellsInterfacesAnswerAsADropHandlersDo)
{
    CComPtr<IQuickReportMgr> mgr = Manager();
    CComQIPtr<IDropTarget> target{mgr.p};
    CComQIPtr<IPersistFile> file{mgr.p};
    CComQIPtr<ISupportErrorInfo> errors{mgr.p};
    CComQIPtr<IConnectionPointContainer> points{mgr.p};
    ASSERT_TRUE(target && file && errors && points);

    DWORD effect = DROPEFFECT_NONE;
    EXPECT_HR(S_OK, target->DragEnter(nullptr, 0, POINTL{0, 0}, &effect));
    EXPECT_EQ(DROPEFFECT_COPY, effect);
    effect = DROPEFFECT_MOVE;
    EXPECT_HR(S_OK, target->DragOver(0, POINTL{0, 0}, &effect));
    EXPECT_EQ(DROPEFFECT_COPY, effect);
    EXPECT_HR(S_OK, target->DragLeave());
    effect = DROPEFFECT_COPY;
    EXPECT_HR(S_OK, target->Drop(nullptr, 0, POINTL{0, 0}, &effect));
    EXPECT_EQ(DROPEFFECT_NONE, effect);

    EXPECT_HR(S_OK, file->Load(u"/desk/Survey.ksm", 0));
    CLSID clsid{};
    EXPECT_HR(E_NOTIMPL, file->GetClassID(&clsid));
    EXPECT_HR(E_NOTIMPL, file->IsDirty());
    EXPECT_HR(E_NOTIMPL, file->Save(u"/x.ksm", TRUE));
    EXPECT_HR(E_NOTIMPL, file->SaveCompleted(u"/x.ksm"));
    LPOLESTR current = nullptr;
    EXPECT_HR(E_NOTIMPL, file->GetCurFile(&current));

    EXPECT_HR(S_OK, errors->InterfaceSupportsErrorInfo(IID_IQuickReportMgr));
    EXPECT_HR(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_IDropTarget));

    CComPtr<IConnectionPoint> point;
    EXPECT_HR(S_OK, points->FindConnectionPoint(IID__IQuickReportMgrEvents, &point));
}

}  // namespace
