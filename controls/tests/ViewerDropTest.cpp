// Images opened from the viewer's dialog and dropped onto its window: the first of the
// shell's files, and virtual files copied whole into a folder of the viewer's own in the
// temporary folder; names and contents that give no file leave nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DropData.h"
#include "FffSynth.h"
#include "ViewerDrop.h"
#include "ViewerTesting.h"
#include "ole/ole2.h"
#include "testing/support.h"
#include "win/text.h"
#include "win/uiscript.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A sequence of that many frames, told apart by the count.
Bytes Sequence(int frames)
{
    // Only the frame count is changed, so the number of images the viewer reports after a drop
    // shows which contents it opened, e.g. 3 for Sequence(3).
    fffsynth::Options options;
    options.frames = frames;
    return fffsynth::BuildFff(options);
}

// Each test gets a created, active viewer whose TMPDIR is the test's own folder, so Left() sees
// every folder and file a drop creates; files holds source images written by the tests themselves,
// outside that folder.
class ViewerDrop : public viewertest::ViewerTest {
protected:
    void SetUp() override
    {
        viewertest::ViewerTest::SetUp();
        // The temporary folder is the test's own, so that what a drop leaves can be seen.
        const char* previous = std::getenv("TMPDIR");
        // Whether the variable existed is kept apart from its value, so TearDown can unset a
        // variable that was never set instead of setting it empty.
        if (previous) previousTmp_ = previous;
        hadTmp_ = previous != nullptr;
        // Set before Create and Activate, so any temporary path the viewer takes from then on
        // falls under temp.
        setenv("TMPDIR", temp.path().c_str(), 1);
        ASSERT_HR(S_OK, host.Create());
        // Activation gives the host the window that Drop hands to ole::PlayDrop as the drop's
        // target.
        ASSERT_HR(S_OK, host.Activate());
    }
    void TearDown() override
    {
        // The host goes before TMPDIR is restored, because removing the viewer deletes some of its
        // copies and those must still be looked for under temp.
        host.Remove();
        if (hadTmp_)
            setenv("TMPDIR", previousTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Images of the file the viewer's SDK has open (0 with none).
    long Images()
    {
        // If the SDK object lacks IQelImage3 the query gives null and n stays 0; the call's
        // HRESULT is not checked, so n counts only what the call writes.
        CComQIPtr<IQelImage3> image{host.Sdk()};
        LONG n = 0;
        if (image) image->GetNumberOfImages(&n);
        return n;
    }
    DWORD Drop(IDataObject* data)
    {
        HRESULT hr = S_OK;
        // Key state 0x0001 is the left mouse button held, as in a mouse drag; copy and move are
        // both offered so the tests see which one the target picks, and hr carries the target's
        // own result.
        const DWORD effect = ole::PlayDrop(host.Window(), data, POINTL{40, 40}, 0x0001u, DROPEFFECT_COPY | DROPEFFECT_MOVE, &hr);
        EXPECT_HR(S_OK, hr);
        return effect;
    }
    // Everything under the temporary folder, relative to it.
    std::vector<std::string> Left() const
    {
        std::vector<std::string> found;
        // Paths are made relative to temp so they can be compared across drops whose folder names
        // differ.
        for (const auto& entry : fs::recursive_directory_iterator(temp.path()))
            found.push_back(fs::relative(entry.path(), temp.path()).string());
        // Sorting puts a folder before its contents, e.g. QelDropX before QelDropX/img.jpg, which
        // is why the tests read the folder at index 0 and the copy at index 1.
        std::sort(found.begin(), found.end());
        return found;
    }
    static Bytes Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A missing file gives an empty vector, since the stream fails and the iterator starts at
        // the end.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    qeltest::TempDir temp;
    qeltest::TempDir files;
    // Declared after temp and files, so it is destroyed before them.
    viewertest::ViewerHost host;

private:
    std::string previousTmp_;
    bool hadTmp_ = false;
};

TEST_F(ViewerDrop, OfThreeShellFilesTheFirstOpens)
{
    std::vector<std::u16string> paths;
    // The three files differ in frame count, so 2 images after the drop proves the first path was
    // opened.
    for (int frames : {2, 3, 4}) {
        const std::string name = "seq" + std::to_string(frames) + ".fff";
        ASSERT_TRUE(fffsynth::WriteFile((files / name).string(), Sequence(frames)));
        paths.push_back(files.wide(name));
    }
    auto data = oletest::DropData::Make();
    data->files = paths;
    EXPECT_EQ(DROPEFFECT_COPY, Drop(data));
    EXPECT_EQ(2, Images());
    // Every medium the target took from the data object was released.
    EXPECT_EQ(0, data->OutstandingMedia());
    // Shell files are opened where they lie; nothing is copied into the temporary folder.
    EXPECT_TRUE(Left().empty());
}

TEST_F(ViewerDrop, AVirtualFileIsCopiedWholeUnderItsLastNameAndOpened)
{
    // Both descriptor forms; the 8-bit one is asked for first.
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "8-bit");
        // Emptying temp between passes leaves Left() with only this pass's folder and copy.
        fs::remove_all(temp.path());
        fs::create_directories(temp.path());
        const Bytes image = Sequence(wide ? 3 : 4);
        auto data = oletest::DropData::Make();
        if (wide)
            data->descriptorW = oletest::FileGroupDescriptorW({u"sub\\img.jpg"});
        else
            data->descriptorA = oletest::FileGroupDescriptorA({"sub\\img.jpg"});
        data->contents = {image};
        data->readChunk = 100;  // every read comes short of the 1024 asked for
        EXPECT_EQ(DROPEFFECT_COPY, Drop(data));
        const std::vector<std::string> left = Left();
        ASSERT_EQ(2u, left.size());
        // The copy sits in a folder whose name starts with QelDrop.
        EXPECT_EQ(0u, left[0].rfind("QelDrop", 0)) << left[0];
        EXPECT_EQ(left[0] + "/img.jpg", left[1]);
        // Byte for byte equal although each read came back with only 100 bytes.
        EXPECT_EQ(image, Read(temp.path() / left[1]));
        EXPECT_EQ(wide ? 3 : 4, Images());
        EXPECT_EQ(0, data->OutstandingMedia());
    }
}

TEST_F(ViewerDrop, AFileOfTheSameNameIsNeverWrittenOver)
{
    // A file the viewer did not make, at the root of the temporary folder, under the name both
    // drops carry.
    ASSERT_TRUE(fffsynth::WriteFile((temp / "img.jpg").string(), {'m', 'i', 'n', 'e'}));
    auto data = oletest::DropData::Make();
    data->descriptorW = oletest::FileGroupDescriptorW({u"img.jpg"});
    data->contents = {Sequence(2)};
    for (int drop = 0; drop < 2; ++drop) EXPECT_EQ(DROPEFFECT_COPY, Drop(data));
    EXPECT_EQ((Bytes{'m', 'i', 'n', 'e'}), Read(temp / "img.jpg"));
    // Each drop had a folder of its own.
    EXPECT_EQ(5u, Left().size());
    EXPECT_EQ(2, Images());
}

TEST_F(ViewerDrop, ASingleImagesCopyGoesWhenTheViewerOpensAnotherFileOrEnds)
{
    // Each call is one virtual file of one item, so every drop makes one folder and one copy.
    const auto dropVirtual = [&](const char16_t* name, const Bytes& contents) {
        auto data = oletest::DropData::Make();
        data->descriptorW = oletest::FileGroupDescriptorW({name});
        data->contents = {contents};
        EXPECT_EQ(DROPEFFECT_COPY, Drop(data));
    };
    const Bytes single = Sequence(1);
    dropVirtual(u"first.jpg", single);
    ASSERT_EQ(1, Images());
    const std::vector<std::string> first = Left();
    ASSERT_EQ(2u, first.size());
    EXPECT_EQ(first[0] + "/first.jpg", first[1]);

    // Another dropped image: the first copy and its folder go, the new one stays while shown.
    dropVirtual(u"second.jpg", single);
    const std::vector<std::string> second = Left();
    ASSERT_EQ(2u, second.size());
    // The second drop got a folder with a new name, and the first folder is gone.
    EXPECT_NE(first[0], second[0]);
    EXPECT_EQ(second[0] + "/second.jpg", second[1]);

    // A file opened from the dialog.
    ASSERT_TRUE(fffsynth::WriteFile((files / "scene.jpg").string(), Sequence(3)));
    {
        win::ui::Script script;
        // The scripted dialog answers with the path instead of showing a window.
        script.openFile([&](const win::ui::FileRequest&) { return win::ui::FileAnswer::Path(files.wide("scene.jpg")); });
        // Starting at -1 makes the later 0 prove OpenImage wrote it.
        LONG error = -1;
        ASSERT_HR(S_OK, host.Viewer()->OpenImage(&error));
        ASSERT_EQ(0, error);
    }
    EXPECT_EQ(std::vector<std::string>{}, Left());

    // A shell file dropped after a copy.
    dropVirtual(u"third.jpg", single);
    EXPECT_EQ(2u, Left().size());
    auto shell = oletest::DropData::Make();
    shell->files = {files.wide("scene.jpg")};
    EXPECT_EQ(DROPEFFECT_COPY, Drop(shell));
    // Three images, so the shell file was opened, and its opening removed the copy of third.jpg.
    EXPECT_EQ(3, Images());
    EXPECT_EQ(std::vector<std::string>{}, Left());

    // The viewer's end.
    dropVirtual(u"fourth.jpg", single);
    EXPECT_EQ(2u, Left().size());
    host.Remove();
    // Removing the host deletes the copy of fourth.jpg and its folder.
    EXPECT_EQ(std::vector<std::string>{}, Left());
}

TEST_F(ViewerDrop, ASingleImagesCopyGoesWhenADocumentsStateIsLoadedIntoTheViewer)
{
    // The state of another viewer, as a document holds it: its image is a file of its own.
    ASSERT_TRUE(fffsynth::WriteFile((files / "saved.fff").string(), Sequence(3)));
    CComPtr<IStream> saved;
    // The stream owns its memory and frees it on release.
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &saved));
    {
        // The other viewer lives only in this block; its saved state stays in the stream after it
        // is gone.
        viewertest::ViewerHost other;
        ASSERT_HR(S_OK, other.Create());
        CComQIPtr<IQelImage> image{other.Sdk()};
        ASSERT_TRUE(image);
        LONG error = -1;
        // The image comes from files, not temp, so the loaded state names a file the viewer never
        // copied.
        ASSERT_HR(S_OK, image->OpenImgFile(CComBSTR(files.wide("saved.fff").c_str()), &error));
        ASSERT_EQ(0, error);
        ASSERT_HR(S_OK, CComQIPtr<IPersistStreamInit>(other.Viewer())->Save(saved, TRUE));
    }
    LARGE_INTEGER zero{};
    // Save leaves the stream's position at its end; Load must read from the start.
    ASSERT_HR(S_OK, saved->Seek(zero, STREAM_SEEK_SET, nullptr));

    auto data = oletest::DropData::Make();
    data->descriptorW = oletest::FileGroupDescriptorW({u"dropped.jpg"});
    data->contents = {Sequence(1)};
    EXPECT_EQ(DROPEFFECT_COPY, Drop(data));
    ASSERT_EQ(1, Images());
    ASSERT_EQ(2u, Left().size());

    // The document's image replaces the dropped one: the copy and its folder go at once,
    // not only at the viewer's end.
    ASSERT_HR(S_OK, CComQIPtr<IPersistStreamInit>(host.Viewer())->Load(saved));
    EXPECT_EQ(3, Images());
    EXPECT_EQ(std::vector<std::string>{}, Left());
}

TEST_F(ViewerDrop, ASequencesCopyStaysForTheDocumentsThatFindItByItsPath)
{
    auto data = oletest::DropData::Make();
    data->descriptorW = oletest::FileGroupDescriptorW({u"run.seq"});
    data->contents = {Sequence(3)};
    EXPECT_EQ(DROPEFFECT_COPY, Drop(data));
    // Three images: the copy holds a sequence, not a single image.
    ASSERT_EQ(3, Images());
    const std::vector<std::string> kept = Left();
    ASSERT_EQ(2u, kept.size());
    // Neither another image nor the viewer's end takes it.
    auto single = oletest::DropData::Make();
    single->descriptorW = oletest::FileGroupDescriptorW({u"one.jpg"});
    single->contents = {Sequence(1)};
    EXPECT_EQ(DROPEFFECT_COPY, Drop(single));
    EXPECT_EQ(1, Images());
    // Four entries: the sequence's folder and copy, and one.jpg's folder and copy.
    EXPECT_EQ(4u, Left().size());
    host.Remove();
    // The viewer's end took one.jpg's copy but left the sequence's exactly as it was.
    EXPECT_EQ(kept, Left());
}

TEST_F(ViewerDrop, DropsThatGiveNoFileLeaveNothing)
{
    const struct {
        const char* what;
        std::vector<std::u16string> names;
        Bytes contents;
        // Passed on as failReadAfter; rows with -1 are the ones whose stream is not made to fail.
        long failAfter;
    } table[] = {
        {"..", {u"sub\\.."}, Sequence(2), -1},
        {".", {u"."}, Sequence(2), -1},
        {"an empty name", {u""}, Sequence(2), -1},
        {"a name ending in a separator", {u"sub/"}, Sequence(2), -1},
        {"an empty stream", {u"img.jpg"}, {}, -1},
        {"a stream that fails", {u"img.jpg"}, Sequence(2), 1500},
        {"contents that are no image", {u"img.jpg"}, Bytes(3000, 0x5A), -1},
        {"no items", {}, Sequence(2), -1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        auto data = oletest::DropData::Make();
        data->descriptorW = oletest::FileGroupDescriptorW(row.names);
        data->contents = {row.contents};
        data->failReadAfter = row.failAfter;
        EXPECT_EQ(DROPEFFECT_COPY, Drop(data));
        // Not even the folder made for the copy is left when the drop gives no file.
        EXPECT_EQ(std::vector<std::string>{}, Left());
        EXPECT_EQ(0, Images());
        EXPECT_EQ(0, data->OutstandingMedia());
    }
    // Nothing offered, or a descriptor without contents: nothing is taken beyond the shell's
    // files.
    auto nothing = oletest::DropData::Make();
    EXPECT_EQ(DROPEFFECT_COPY, Drop(nothing));
    auto noContents = oletest::DropData::Make();
    noContents->descriptorA = oletest::FileGroupDescriptorA({"img.jpg"});
    EXPECT_EQ(DROPEFFECT_COPY, Drop(noContents));
    // The target asks for the shell's files, finds the 8-bit descriptor, then only queries for the
    // first item's contents as a stream; that query fails, so it takes neither the descriptor nor
    // any contents.
    EXPECT_EQ((std::vector<std::string>{"Get CF_HDROP -1 1", "Query FileGroupDescriptor -1 1", "Query FileContents 0 4"}),
              noContents->requests);
    EXPECT_TRUE(Left().empty());
}

TEST_F(ViewerDrop, TheTargetAnswersCopyAndNeedsItsEffect)
{
    CComQIPtr<IDropTarget> target{host.Viewer()};
    ASSERT_TRUE(target);
    // Move is put in so that copy afterwards shows the target wrote its own answer.
    DWORD effect = DROPEFFECT_MOVE;
    EXPECT_HR(S_OK, target->DragEnter(nullptr, 0, POINTL{0, 0}, &effect));
    EXPECT_EQ(DROPEFFECT_COPY, effect);
    effect = DROPEFFECT_MOVE;
    EXPECT_HR(S_OK, target->DragOver(0, POINTL{0, 0}, &effect));
    EXPECT_EQ(DROPEFFECT_COPY, effect);
    effect = DROPEFFECT_NONE;
    // Even with no data object the drop answers copy and succeeds.
    EXPECT_HR(S_OK, target->Drop(nullptr, 0, POINTL{0, 0}, &effect));
    EXPECT_EQ(DROPEFFECT_COPY, effect);
    EXPECT_HR(S_OK, target->DragLeave());
    // Each of the three calls refuses a missing effect pointer instead of writing through it.
    EXPECT_HR(E_POINTER, target->DragEnter(nullptr, 0, POINTL{0, 0}, nullptr));
    EXPECT_HR(E_POINTER, target->DragOver(0, POINTL{0, 0}, nullptr));
    EXPECT_HR(E_POINTER, target->Drop(nullptr, 0, POINTL{0, 0}, nullptr));
}

// ---- the open dialog --------------------------------------------------------------------------

TEST_F(ViewerDrop, OpenImageAsksForAnImageFileAndOpensIt)
{
    ASSERT_TRUE(fffsynth::WriteFile((files / "scene.jpg").string(), Sequence(3)));
    win::ui::Script script;
    win::ui::FileRequest asked;
    // The request is kept so the dialog's settings can be checked after OpenImage returns.
    script.openFile([&](const win::ui::FileRequest& request) {
        asked = request;
        return win::ui::FileAnswer::Path(files.wide("scene.jpg"));
    });
    LONG error = -1;
    ASSERT_HR(S_OK, host.Viewer()->OpenImage(&error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(3, Images());
    EXPECT_EQ(u"Open IR image", asked.title);
    EXPECT_EQ(host.Window(), asked.owner);
    ASSERT_EQ(2u, asked.filters.size());
    EXPECT_EQ(u"Image files (*.img;*.jpg;*.tif;*.t?w)", asked.filters[0].first);
    EXPECT_EQ(u"*.img;*.jpg;*.tif;*.t?w", asked.filters[0].second);
    EXPECT_EQ(u"All files", asked.filters[1].first);
    EXPECT_EQ(u"*.*", asked.filters[1].second);
    // The index counts from 1, so the image filter is the one first selected.
    EXPECT_EQ(1u, asked.filterIndex);
    EXPECT_EQ(u"jpg", asked.defExt);
    EXPECT_EQ(0x1804u, asked.flags);
    EXPECT_EQ(260u, asked.bufferSize);
    EXPECT_TRUE(asked.file.empty());
    EXPECT_TRUE(asked.initialDir.empty());
}

TEST_F(ViewerDrop, OpenImageCancelledOrRefusedGivesAnErrorOtherThan0)
{
    win::ui::Script script;
    script.openFile([](const win::ui::FileRequest&) { return win::ui::FileAnswer::Cancel(); });
    SetLastError(0);  // what a cancel leaves as the last error
    LONG error = 0;
    ASSERT_HR(S_OK, host.Viewer()->OpenImage(&error));
    // A cancelled dialog gives the viewer's own no-file error, even with a last error of 0.
    EXPECT_EQ(qelviewer::kOpenImageNoFile, error);
    EXPECT_EQ(0, Images());
    // A file the SDK cannot read: its own error.
    ASSERT_TRUE(fffsynth::WriteFile((files / "junk.jpg").string(), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'}));
    script.openFile([&](const win::ui::FileRequest&) { return win::ui::FileAnswer::Path(files.wide("junk.jpg")); });
    error = 0;
    ASSERT_HR(S_OK, host.Viewer()->OpenImage(&error));
    // Its value is the SDK's, so the test asks only that it is not 0.
    EXPECT_NE(0, error);
    EXPECT_HR(E_POINTER, host.Viewer()->OpenImage(nullptr));
}

// ---- the descriptor's name -----------------------------------------------------------------------

TEST(ViewerDropNames, TheFirstNameOfEitherLayout)
{
    // Only the first item's name is taken, not b; the 8-bit byte 0xE9 comes back as U+00E9.
    EXPECT_EQ(u"sub\\caf\u00e9.jpg",
              qelviewer::FirstDescriptorName(oletest::FileGroupDescriptorA({"sub\\caf\xe9.jpg", "b"}), false));
    EXPECT_EQ(u"a\u20ac.jpg", qelviewer::FirstDescriptorName(oletest::FileGroupDescriptorW({u"a\u20ac.jpg"}), true));
    // A name filling its field has no terminator: it ends with the field.
    const std::u16string full(MAX_PATH, u'x');
    // The x's fill the whole MAX_PATH field, so yz is cut off and no terminator is needed.
    EXPECT_EQ(full, qelviewer::FirstDescriptorName(oletest::FileGroupDescriptorW({full + u"yz"}), true));
    // Too short for the first descriptor, or no items.
    Bytes cut = oletest::FileGroupDescriptorW({u"a.jpg"});
    cut.pop_back();
    // One byte short of a whole wide descriptor gives no name.
    EXPECT_EQ(std::nullopt, qelviewer::FirstDescriptorName(cut, true));
    // An 8-bit descriptor read as the wide layout is too short for the wide descriptor.
    EXPECT_EQ(std::nullopt, qelviewer::FirstDescriptorName(oletest::FileGroupDescriptorA({"a.jpg"}), true));
    Bytes none = oletest::FileGroupDescriptorA({"a.jpg"});
    // The low byte of the item count goes from 1 to 0, leaving no items.
    none[0] = 0;
    EXPECT_EQ(std::nullopt, qelviewer::FirstDescriptorName(none, false));
}

TEST(ViewerDropNames, OnlyTheLastPartNamesTheCopy)
{
    const struct {
        const char16_t* name;
        std::optional<std::u16string> leaf;
    } table[] = {
        {u"img.jpg", u"img.jpg"},          {u"sub\\img.jpg", u"img.jpg"}, {u"a/b\\c.img", u"c.img"},
        {u"..\\..\\evil.jpg", u"evil.jpg"}, {u"..", std::nullopt},        {u"sub\\.", std::nullopt},
        {u"", std::nullopt},               {u"sub\\", std::nullopt},
    };
    // Both slash and backslash split the name; a last part that is empty, . or .. gives no name,
    // so a copy never leaves its folder.
    for (const auto& row : table) EXPECT_EQ(row.leaf, qelviewer::DroppedFileLeaf(row.name)) << win::WideToUtf8(row.name);
}

}  // namespace
