// Image files: opening, moving in a sequence, block reading by position, writing beside
// the target, and the stored form of a file (records 1017 and 1019).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "../../../tests/SdkTestSupport.h"
#include "TestFileFormat.h"
#include "comments/TextCmtList.h"
#include "imagefile/ImageTypeDetector.h"
#include "testing/support.h"
#include "win/file.h"
#include "win/text.h"

namespace {

using imgfiletest::Bytes;
using imgfiletest::CTestFile;
using imgfiletest::CTestImage;
using imgfiletest::kTestType;
namespace fs = std::filesystem;

std::unique_ptr<CTestFile> NewTestFile()
{
    // A test-format file with no image component passed in, and Init is expected to return 0.
    auto file = std::make_unique<CTestFile>(kTestType, nullptr);
    EXPECT_EQ(0, file->Init());
    return file;
}

// The cast is unchecked, so it suits only files of the test format.
CTestImage& ImageOf(CImgFile& file) { return *static_cast<CTestImage*>(file.GetImage()); }

WORD FirstSample(CImgFile& file) { return *ImageOf(file).GetSample16(POINT{0, 0}); }

class ImgFileTest : public ::testing::Test {
protected:
    // Writes the bytes into the temporary directory and returns the path in the wide form the API
    // takes.
    std::u16string Make(const std::string& name, const Bytes& bytes)
    {
        imgfiletest::SaveBytes((dir / name).string(), bytes);
        return dir.wide(name);
    }
    qeltest::TempDir dir;
};

// ---- Open and MoveTo -----------------------------------------------------------------------

TEST_F(ImgFileTest, OpenReadsTheFirstImageAndClosesASingleImage)
{
    // The expectations follow 1000 + 100 × image + row × width + column. In this 3 × 2 frame, (2,
    // 1) gives 1000 + 3 + 2 = 1005.
    const std::u16string path = Make("one.tst", imgfiletest::TestFileBytes(1, 3, 2));
    auto file = NewTestFile();
    ASSERT_EQ(QERR_OK, file->Open(path.c_str()));
    EXPECT_EQ(path, file->GetPath());
    EXPECT_EQ(1, file->GetNumberOfImages());
    EXPECT_FALSE(file->IsSeqFile());
    EXPECT_TRUE(ImageOf(*file).IsLoaded());
    EXPECT_EQ(1000, FirstSample(*file));
    EXPECT_EQ(1005, *ImageOf(*file).GetSample16(POINT{2, 1}));
    EXPECT_NE(0u, ImageOf(*file).GetPendingEvents() & UEV_NEW_IMAGE);
    // The blocks stay in memory; the file itself is closed.
    EXPECT_EQ(INVALID_HANDLE_VALUE, file->GetReadHandle());
    // A 4-byte head plus 2 bytes for each of the 6 samples gives 16.
    EXPECT_EQ(DWORD(4 + 2 * 6), file->GetRawDataSize());
}

TEST_F(ImgFileTest, MoveToReadsEachImageOfASequence)
{
    const std::u16string path = Make("seq.tst", imgfiletest::TestFileBytes(4, 2, 2));
    auto file = NewTestFile();
    ASSERT_EQ(QERR_OK, file->Open(path.c_str()));
    EXPECT_TRUE(file->IsSeqFile());
    EXPECT_EQ(4, file->GetNumberOfImages());
    // Unlike a single image, a sequence keeps its handle so that MoveTo can read other frames.
    EXPECT_NE(INVALID_HANDLE_VALUE, file->GetReadHandle()) << "a sequence keeps its file open";
    // The moves go out of order to show that each one seeks by index rather than reading on.
    for (LONG k : {3, 1, 2, 0}) {
        ASSERT_EQ(QERR_OK, file->MoveTo(k)) << k;
        EXPECT_EQ(k, file->GetCurrentIndex());
        EXPECT_EQ(1000 + 100 * k, FirstSample(*file)) << k;
        EXPECT_EQ(1003 + 100 * k, *ImageOf(*file).GetSample16(POINT{1, 1})) << k;
    }
}

TEST_F(ImgFileTest, MoveToRefusesWhatTheFileCannotGive)
{
    const std::u16string single = Make("one.tst", imgfiletest::TestFileBytes(1, 2, 2));
    const std::u16string sequence = Make("seq.tst", imgfiletest::TestFileBytes(3, 2, 2));

    auto closed = NewTestFile();
    EXPECT_EQ(QERR_NO_FILE, closed->MoveTo(0)) << "nothing opened";

    auto one = NewTestFile();
    ASSERT_EQ(QERR_OK, one->Open(single.c_str()));
    // A single image refuses any move, even to the index it already holds.
    EXPECT_EQ(QERR_SINGLE_IMAGE, one->MoveTo(0));

    auto seq = NewTestFile();
    ASSERT_EQ(QERR_OK, seq->Open(sequence.c_str()));
    // Indices run from 0 to 2: 3 and above give "no next", negatives give "no previous".
    EXPECT_EQ(QERR_NO_NEXT_IMAGE, seq->MoveTo(3));
    EXPECT_EQ(QERR_NO_NEXT_IMAGE, seq->MoveTo(1000));
    EXPECT_EQ(QERR_NO_PREV_IMAGE, seq->MoveTo(-1));
    EXPECT_EQ(0, seq->GetCurrentIndex()) << "a refused move changes nothing";
    EXPECT_EQ(1000, FirstSample(*seq));

    // An image that is not loaded cannot be moved from.
    seq->GetImage()->MarkUnloaded();
    EXPECT_EQ(QERR_NO_FILE, seq->MoveTo(1));
}

TEST_F(ImgFileTest, AFailedMoveClosesTheFile)
{
    Bytes bytes = imgfiletest::TestFileBytes(3, 2, 2);
    const std::u16string path = Make("seq.tst", bytes);
    auto file = NewTestFile();
    ASSERT_EQ(QERR_OK, file->Open(path.c_str()));
    // The last frame is cut off after the file was opened.
    bytes.resize(bytes.size() - 3);
    imgfiletest::SaveBytes((dir / "seq.tst").string(), bytes);
    // The cut frame fails its block read, and the file then closes entirely: path, count, sequence
    // flag and pixels all go, so a later move finds no file.
    EXPECT_EQ(QERR_BAD_FORMAT, file->MoveTo(2));
    EXPECT_TRUE(file->GetPath().empty());
    EXPECT_EQ(0, file->GetNumberOfImages());
    EXPECT_FALSE(file->IsSeqFile());
    EXPECT_EQ(0u, file->GetRawDataSize());
    EXPECT_EQ(QERR_NO_FILE, file->MoveTo(1));
}

TEST_F(ImgFileTest, AFailedOpenLeavesTheFileClosed)
{
    const Bytes good = imgfiletest::TestFileBytes(1, 4, 4);
    struct Case {
        const char* name;
        Bytes content;
        LONG result;
    } const cases[] = {
        {"not the format's head", Bytes(40, 'x'), QERR_BAD_FORMAT},
        {"head without its first frame", Bytes(good.begin(), good.begin() + 16), QERR_BAD_FORMAT},
        {"frame cut short", Bytes(good.begin(), good.end() - 1), QERR_BAD_FORMAT},
        {"text block beyond the end", imgfiletest::TestFileBytes(1, 2, 2, 100), QERR_BAD_FORMAT},
    };
    // Each bad file must leave no path, no images, no pixels, no handle and an unloaded image. In
    // the last case the 100-byte text block is declared but never appended.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = NewTestFile();
        const std::u16string path = Make("bad.tst", c.content);
        EXPECT_EQ(c.result, file->Open(path.c_str()));
        EXPECT_TRUE(file->GetPath().empty());
        EXPECT_EQ(0, file->GetNumberOfImages());
        EXPECT_EQ(0u, file->GetRawDataSize());
        EXPECT_EQ(INVALID_HANDLE_VALUE, file->GetReadHandle());
        EXPECT_FALSE(file->GetImage()->IsLoaded());
    }
    auto missing = NewTestFile();
    // A missing file and an empty path both fail before anything is read.
    EXPECT_EQ(QERR_OPEN_FAILED, missing->Open(dir.wide("absent.tst").c_str()));
    EXPECT_EQ(QERR_OPEN_FAILED, missing->Open(u""));
    EXPECT_TRUE(missing->GetPath().empty());
}

TEST_F(ImgFileTest, TextBlockIsReadWithTheFirstImage)
{
    // Two 2 × 2 images declaring a 5-byte text block, whose bytes are appended at the end.
    Bytes bytes = imgfiletest::TestFileBytes(2, 2, 2, 5);
    for (char c : std::string("hello")) bytes.push_back(static_cast<BYTE>(c));
    const std::u16string path = Make("text.tst", bytes);
    auto file = NewTestFile();
    ASSERT_EQ(QERR_OK, file->Open(path.c_str()));
    // The text block is read during Open with the first image and keeps its block id.
    const CFileBlock& text = file->TextSlot().block;
    ASSERT_EQ(5u, text.Size());
    EXPECT_EQ(BLOCK_TEXT, text.Id());
    EXPECT_EQ(0, std::memcmp(text.Data(), "hello", 5));
}

TEST_F(ImgFileTest, OpenEmptiesTheCommentsWithoutReportingIt)
{
    CTextCmtList comments;
    ASSERT_EQ(0, comments.Add(u"Building", u"North wall", false));
    // Changes are cleared first, so the check below sees that Open empties the list without
    // recording a change.
    comments.ClearChanges();
    const std::u16string path = Make("one.tst", imgfiletest::TestFileBytes(1, 2, 2));
    auto file = NewTestFile();
    file->SetTextCmtList(&comments);
    ASSERT_EQ(QERR_OK, file->Open(path.c_str()));
    EXPECT_EQ(0, comments.GetCount());
    EXPECT_EQ(0u, comments.GetChanges());
}

TEST_F(ImgFileTest, ReloadAndReattachDecodeTheHeldBlocks)
{
    const std::u16string path = Make("seq.tst", imgfiletest::TestFileBytes(3, 2, 2));
    auto file = NewTestFile();
    ASSERT_EQ(QERR_OK, file->Open(path.c_str()));
    ASSERT_EQ(QERR_OK, file->MoveTo(2));

    // Re-binding to the file keeps the sequence and its navigation.
    ASSERT_EQ(QERR_OK, file->Reattach(path.c_str()));
    EXPECT_TRUE(file->IsSeqFile());
    // 1200 is image 2's first sample, decoded from the pixels already held.
    EXPECT_EQ(1200, FirstSample(*file));
    EXPECT_EQ(QERR_OK, file->MoveTo(1));

    // A sequence whose file is gone becomes the single image it holds.
    fs::remove(dir / "seq.tst");
    // With the file gone, the held image 1 pixels (first sample 1100) become a single image.
    ASSERT_EQ(QERR_OK, file->Reattach(path.c_str()));
    EXPECT_FALSE(file->IsSeqFile());
    EXPECT_EQ(1100, FirstSample(*file));

    // ReloadImage decodes the held pixels again and gives the same image.
    ASSERT_EQ(QERR_OK, file->ReloadImage());
    EXPECT_FALSE(file->IsSeqFile());
    EXPECT_EQ(1100, FirstSample(*file));
}

// ---- raw data ------------------------------------------------------------------------------

TEST_F(ImgFileTest, SetRawDataTakesACopyAndReloadsWhenAsked)
{
    auto file = NewTestFile();
    Bytes raw = {2, 0, 1, 0, 7, 0};  // 2 × 1 samples: 7 and 0 (0 missing: cut short)
    DWORD size = static_cast<DWORD>(raw.size());
    // With bReload the image decodes at once and finds the second sample missing.
    EXPECT_EQ(QERR_BAD_FORMAT, file->SetRawData(raw.data(), size, TRUE)) << "the image finds its frame short";
    raw = {2, 0, 1, 0, 7, 0, 9, 0};
    size = static_cast<DWORD>(raw.size());
    ASSERT_EQ(QERR_OK, file->SetRawData(raw.data(), size, TRUE));
    // Changing the caller's bytes after the call does not reach the file's copy.
    raw[4] = 99;  // the file holds its own copy
    EXPECT_EQ(7, FirstSample(*file));

    Bytes out(8, 0xEE);
    // A 7-byte buffer for the 8-byte block fails and keeps its 0xEE fill.
    EXPECT_EQ(QERR_FAILED, file->GetRawData(out.data(), 7)) << "too small a buffer";
    EXPECT_EQ(Bytes(8, 0xEE), out);
    ASSERT_EQ(QERR_OK, file->GetRawData(out.data(), 8));
    EXPECT_EQ((Bytes{2, 0, 1, 0, 7, 0, 9, 0}), out);

    DWORD none = 0;
    // Size 0 with a null pointer releases the pixels, and without reload nothing is decoded.
    ASSERT_EQ(QERR_OK, file->SetRawData(nullptr, none, FALSE));
    EXPECT_EQ(0u, file->GetRawDataSize());
}

// ---- block positions ----------------------------------------------------------------------

TEST_F(ImgFileTest, SeekImagePositionsInSixtyFourBits)
{
    const std::u16string path = Make("small.tst", imgfiletest::TestFileBytes(1, 2, 2));
    auto file = NewTestFile();
    EXPECT_EQ(QERR_NO_FILE, file->SeekImage(0, 0)) << "no read handle";
    ASSERT_EQ(QERR_OK, file->OpenForRead(path.c_str()));
    // First-image offset 0x80000000 and stride 0x40000000. The small file is far shorter, yet
    // seeking past its end succeeds.
    file->SetLayout(0x80000000LL, 0x40000000LL);
    struct Case {
        LONG index;
        LONGLONG offset;
        LONGLONG position;
    } const cases[] = {
        {0, 12, 12},                                  // image 0: the offset itself
        {1, 8, 0x80000008LL},                         // image 1: first image + offset
        {3, 8, 0x80000000LL + 2 * 0x40000000LL + 8},  // beyond 4 GiB
    };
    for (const Case& c : cases) {
        ASSERT_EQ(QERR_OK, file->SeekImage(c.index, c.offset)) << c.index;
        LARGE_INTEGER here{};
        ASSERT_TRUE(SetFilePointerEx(file->GetReadHandle(), LARGE_INTEGER{}, &here, FILE_CURRENT));
        EXPECT_EQ(c.position, here.QuadPart) << c.index;
    }
    // Image 0 at offset −1 would be a negative position.
    EXPECT_EQ(QERR_BAD_FORMAT, file->SeekImage(0, -1)) << "before the start";
    file->SetLayout(0, 0x7FFFFFFFFFFFFFFFLL);
    // (3 − 1) × 0x7FFFFFFFFFFFFFFF does not fit in 64 bits.
    EXPECT_EQ(QERR_BAD_FORMAT, file->SeekImage(3, 0)) << "a position beyond any file";
}

TEST_F(ImgFileTest, ReadImageNeedsAHandleAndReleasesABlockItCannotRead)
{
    auto file = NewTestFile();
    EXPECT_EQ(QERR_FAILED, file->ReadImage(0)) << "no read handle";
    const std::u16string path = Make("one.tst", imgfiletest::TestFileBytes(1, 2, 2));
    ASSERT_EQ(QERR_OK, file->OpenForRead(path.c_str()));
    // The test format's ReadHeader fills the slots. A 2 × 2 pixel block is then 4 + 2 × 4 = 12
    // bytes.
    ASSERT_EQ(QERR_OK, file->ReadHeader());
    ASSERT_EQ(QERR_OK, file->ReadImage(0));
    EXPECT_EQ(DWORD(12), file->Pixels().block.Size());
    // A pixel block said to lie past the end of the file is not read, nor allocated.
    file->PixelSlot().position = 1000;
    EXPECT_EQ(QERR_BAD_FORMAT, file->ReadImage(0));
    // The bounds check fails before Alloc, so no area is held and the size is 0.
    EXPECT_EQ(nullptr, file->Pixels().block.Data());
    EXPECT_EQ(0u, file->Pixels().size);
}

// ---- palette and sound ---------------------------------------------------------------------

TEST(RadIRImage, PaletteAndSoundBlocks)
{
    auto file = NewTestFile();
    LONG type = -1;
    DWORD size = 1;
    // A new file has no palette: every palette call returns QERR_NO_VISUAL and zeroes the size
    // output.
    EXPECT_EQ(QERR_NO_VISUAL, file->GetPaletteType(type));
    EXPECT_EQ(QERR_NO_VISUAL, file->GetPaletteSize(size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(QERR_NO_VISUAL, file->GetPalette(nullptr, 0));

    EXPECT_FALSE(file->HasSoundBlock());
    EXPECT_EQ(0, file->GetSoundSize());
    BYTE out[4] = {1, 2, 3, 4};
    // With no sound, the base class answers QERR_NO_SOUND and zeroes the caller's buffer.
    EXPECT_EQ(QERR_NO_SOUND, file->GetSound(out, sizeof out));
    EXPECT_EQ((Bytes{0, 0, 0, 0}), Bytes(out, out + 4)) << "the caller's buffer is emptied";

    const BYTE wave[] = {9, 8, 7};
    ASSERT_EQ(QERR_OK, file->SetSound(wave, sizeof wave));
    EXPECT_TRUE(file->HasSoundBlock());
    EXPECT_EQ(3, file->GetSoundSize());
    // A 2-byte buffer cannot hold the 3 sound bytes.
    EXPECT_EQ(QERR_FAILED, file->GetSound(out, 2));
    ASSERT_EQ(QERR_OK, file->GetSound(out, sizeof out));
    EXPECT_EQ((Bytes{9, 8, 7}), Bytes(out, out + 3));
}

TEST(RadIRImage, SoundFormatFollowsTheType)
{
    const struct {
        LONG type;
        LONG format;
    } cases[] = {{2, 2}, {51, 2}, {61, 1}, {62, 1}, {1, 0}, {37, 0}, {kTestType, 0}};
    // The format comes from the type given to the constructor alone, and the test type maps to 0.
    for (const auto& c : cases) EXPECT_EQ(c.format, CTestFile(c.type, nullptr).GetSoundFormat()) << c.type;
}

// ---- writing -------------------------------------------------------------------------------

TEST_F(ImgFileTest, WritingReplacesTheTargetOnlyWhenFinished)
{
    auto file = NewTestFile();
    // Empty and null paths are refused before anything else.
    EXPECT_EQ(QERR_EMPTY_PATH, file->OpenForWrite(u""));
    EXPECT_EQ(QERR_EMPTY_PATH, file->OpenForWrite(nullptr));

    const std::u16string target = Make("out.tst", Bytes{'o', 'l', 'd'});
    // Events are cleared so that only a UEV_SAVED from this write could show.
    file->GetImage()->ClearEvents();
    ASSERT_EQ(QERR_OK, file->OpenForWrite(target.c_str()));
    // The image becomes the target's only with the finished file.
    EXPECT_EQ(0u, file->GetImage()->GetPendingEvents() & UEV_SAVED);
    // The path stays empty because nothing was opened and OpenForWrite does not set it.
    EXPECT_EQ(u"", file->GetPath());
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file->GetWriteHandle(), "new!", 4, &written, nullptr));
    // The bytes went to the temporary file, so the target still reads "old".
    EXPECT_EQ((Bytes{'o', 'l', 'd'}), imgfiletest::LoadBytes((dir / "out.tst").string()))
        << "not before it is finished";
    // CloseWrite renames the temporary file over the target, then sets the path and posts
    // UEV_SAVED.
    ASSERT_EQ(QERR_OK, file->CloseWrite());
    EXPECT_EQ((Bytes{'n', 'e', 'w', '!'}), imgfiletest::LoadBytes((dir / "out.tst").string()));
    EXPECT_NE(0u, file->GetImage()->GetPendingEvents() & UEV_SAVED);
    EXPECT_EQ(target, file->GetPath());

    // An unfinished write leaves the target as it was (an existing file keeps its bytes, a
    // new one is not made), nothing beside it, and the image where it was.
    for (const char* name : {"out.tst", "other.tst"}) {
        SCOPED_TRACE(name);
        file->GetImage()->ClearEvents();
        ASSERT_EQ(QERR_OK, file->OpenForWrite(dir.wide(name).c_str()));
        ASSERT_TRUE(::WriteFile(file->GetWriteHandle(), "x", 1, &written, nullptr));
        file->DiscardWrite();
        EXPECT_EQ((Bytes{'n', 'e', 'w', '!'}), imgfiletest::LoadBytes((dir / "out.tst").string()));
        // Only out.tst is left: the temporary file is deleted and other.tst is never created.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
        EXPECT_EQ(target, file->GetPath());
        EXPECT_EQ(0u, file->GetImage()->GetPendingEvents() & UEV_SAVED);
    }

    // So does a file closed in the middle of a write.
    ASSERT_EQ(QERR_OK, file->OpenForWrite(target.c_str()));
    // Destroying the file runs DiscardWrite.
    file.reset();
    EXPECT_EQ((Bytes{'n', 'e', 'w', '!'}), imgfiletest::LoadBytes((dir / "out.tst").string()));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));

    auto other = NewTestFile();
    // A missing folder fails CreateFileW with an error other than ERROR_FILE_EXISTS, so no further
    // name is tried.
    EXPECT_EQ(QERR_OPEN_FAILED, other->OpenForWrite(dir.wide("no such folder/out.tst").c_str()));
}

// A write whose last step fails (the disk fills as the new file takes the target's place,
// or a folder stands there) keeps the image on the file it was opened from.
TEST_F(ImgFileTest, AWriteThatCannotFinishKeepsTheImageOnItsFile)
{
    const struct {
        const char* name;
        bool diskFull;  // otherwise a folder stands where the file should go
    } cases[] = {{"full disk", true}, {"folder in the way", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = Make("one.tst", imgfiletest::TestFileBytes(1, 3, 2));
        const fs::path target = dir / "copy.tst";
        // Removes whatever the previous case left at the target.
        fs::remove_all(target);
        if (c.diskFull)
            win::FailNextWrite(win::Utf8ToWide(target.string()), ERROR_DISK_FULL);
        else
            fs::create_directory(target);
        auto file = NewTestFile();
        ASSERT_EQ(QERR_OK, file->Open(path.c_str()));
        file->GetImage()->ClearEvents();
        ASSERT_EQ(QERR_OK, file->OpenForWrite(win::Utf8ToWide(target.string()).c_str()));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file->GetWriteHandle(), "new!", 4, &written, nullptr));
        // The write handle is already closed when the rename fails, and CloseWrite must report it.
        EXPECT_NE(QERR_OK, file->CloseWrite());
        // The injected failures are removed so that they cannot reach later cases.
        win::ClearWriteFailures();
        EXPECT_EQ(path, file->GetPath());
        EXPECT_EQ(0u, file->GetImage()->GetPendingEvents() & UEV_SAVED);
        EXPECT_EQ(c.diskFull, !fs::exists(target));
        // Nothing is left beside the target.
        EXPECT_EQ(c.diskFull ? 1 : 2, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }
}

// ---- the stored form -----------------------------------------------------------------------

// Record 1017 written out field by field.
Bytes FileRecord(std::uint32_t sequence, std::uint32_t index, const std::u16string& pathUnits, const Bytes& raw,
                 std::uint32_t n, std::uint32_t offset)
{
    // A 20-byte head (size, tag, version, two zero fields), then the fields at the offsets noted,
    // then the raw bytes at 556.
    qel::ByteWriter w;
    w.u32(0);  // size, patched below
    w.u32(1017);
    w.u32(1);
    w.u32(0);
    w.u32(0);
    w.u32(sequence);  // 20
    w.u32(index);     // 24
    // 260 UTF-16 units padded with 0, ending at 28 + 260 × 2 = 548. Longer paths are cut.
    for (size_t i = 0; i < 260; ++i) w.u16(i < pathUnits.size() ? pathUnits[i] : 0);  // 28
    w.u32(n);       // 548
    w.u32(offset);  // 552
    w.bytes(raw);   // 556
    // The size covers the whole record, head included: 556 plus the raw size.
    w.patchU32(0, static_cast<std::uint32_t>(w.size()));
    return w.take();
}

sdktest::ArchiveBuilder& DataRecord(sdktest::ArchiveBuilder& b, const Bytes& record)
{
    // Wraps a ready-made record in a header of kind 102 that carries its length.
    return b.Header(102, static_cast<std::uint32_t>(record.size())).Raw(record);
}

// The objects of a test file: file (1017), image (1001), block reading (1019).
Bytes TestFileArchive(const Bytes& fileRecord, std::uint32_t outputCode = 2)
{
    sdktest::ArchiveBuilder b;
    b.Begin().Marker(3);
    DataRecord(b.Begin(), fileRecord).End();
    // outputCode is the image record's first field, which GetOutputType reads back.
    b.Begin().Record(1001, 1, 0, 0, {outputCode, 0, 0, 0x3F800000u, 0, 0}).End();
    // 1019 with its one 0 field: 24 bytes, the size Serialize requires when loading.
    b.Begin().Record(1019, 1, 0, 0, {0}).End();
    b.End();
    return b.bytes();
}

TEST_F(ImgFileTest, StoredFormHoldsPathIndexAndRawData)
{
    const std::u16string path = Make("seq.tst", imgfiletest::TestFileBytes(3, 1, 2));
    auto file = NewTestFile();
    ASSERT_EQ(QERR_OK, file->Open(path.c_str()));
    ASSERT_EQ(QERR_OK, file->MoveTo(1));
    const Bytes raw = {1, 0, 2, 0, 0x4C, 0x04, 0x4D, 0x04};  // 1 × 2: 1100, 1101
    // After MoveTo(1) the record holds sequence 1, index 1, the path and image 1's 8 pixel bytes,
    // starting at 556.
    EXPECT_BYTES(TestFileArchive(FileRecord(1, 1, path, raw, 8, 556)), imgfiletest::StoreInArchive(*file));
}

TEST_F(ImgFileTest, StoredFormLoadsBackAsASingleImageUntilReattached)
{
    const std::u16string path = Make("seq.tst", imgfiletest::TestFileBytes(3, 1, 2));
    const Bytes raw = {1, 0, 2, 0, 0x4C, 0x04, 0x4D, 0x04};
    auto file = NewTestFile();
    // Output code 0 differs from the default of 2, so the check below shows that the image read
    // its own object.
    ASSERT_EQ(0, imgfiletest::LoadFromArchive(*file, TestFileArchive(FileRecord(1, 1, path, raw, 8, 556), 0)));
    EXPECT_EQ(path, file->GetPath());
    EXPECT_TRUE(file->IsSeqFile());
    EXPECT_EQ(1, file->GetCurrentIndex());
    EXPECT_EQ(0, file->GetNumberOfImages()) << "the count is not stored";
    EXPECT_EQ(0, file->GetImage()->GetOutputType()) << "the image read its own object";
    ASSERT_EQ(DWORD(8), file->GetRawDataSize());

    // Reattach opens the file again, decodes image 1 and takes the count of 3 from the file.
    ASSERT_EQ(QERR_OK, file->Reattach(path.c_str()));
    EXPECT_EQ(1100, FirstSample(*file));
    EXPECT_EQ(3, file->GetNumberOfImages());
    ASSERT_EQ(QERR_OK, file->MoveTo(2));
    EXPECT_EQ(1200, FirstSample(*file));
}

TEST_F(ImgFileTest, PathTooLongForTheRecordIsNotStored)
{
    auto file = NewTestFile();
    const Bytes raw = {1, 0, 1, 0, 5, 0};
    DWORD size = static_cast<DWORD>(raw.size());
    ASSERT_EQ(QERR_OK, file->SetRawData(raw.data(), size, FALSE));
    // 259 units and the terminator fill the field exactly.
    const std::u16string longPath = std::u16string(259, u'p');
    const std::u16string tooLong = std::u16string(260, u'p');
    ASSERT_EQ(0, imgfiletest::LoadFromArchive(*file, TestFileArchive(FileRecord(0, 0, longPath, raw, 6, 556))));
    EXPECT_EQ(longPath, file->GetPath());
    EXPECT_BYTES(TestFileArchive(FileRecord(0, 0, longPath, raw, 6, 556)), imgfiletest::StoreInArchive(*file));

    // One unit more no longer fits beside its terminator: no path at all is stored.
    auto longer = NewTestFile();
    // The open fails, but the path is kept because OpenForRead stores it first.
    ASSERT_EQ(QERR_OPEN_FAILED, longer->OpenForRead(tooLong.c_str()));
    EXPECT_EQ(tooLong, longer->GetPath());
    ASSERT_EQ(QERR_OK, longer->SetRawData(raw.data(), size, FALSE));
    // The image's own output code is used, so only the path field differs from an ordinary record.
    const auto code = static_cast<std::uint32_t>(longer->GetImage()->GetOutputType());
    EXPECT_BYTES(TestFileArchive(FileRecord(0, 0, u"", raw, 6, 556), code), imgfiletest::StoreInArchive(*longer));
}

TEST(ImgFileRecord, LyingRecordsAreRefused)
{
    const std::u16string path = u"/images/a.tst";
    const Bytes raw = {1, 0, 1, 0, 5, 0};
    Bytes truncated = FileRecord(0, 0, path, {}, 0, 556);
    truncated.resize(540);
    // The record is cut to 540 bytes, inside the path field, and its size field is set to match:
    // 0x021C, little-endian, is 540.
    truncated[0] = 0x1C;  // size 540
    truncated[1] = 0x02;
    struct Case {
        const char* name;
        Bytes record;
    } const cases[] = {
        {"raw data size beyond the record", FileRecord(0, 0, path, raw, 7, 556)},
        {"raw data size far beyond the record", FileRecord(0, 0, path, raw, 0xFFFFFFF0u, 556)},
        {"raw data not right after the fixed fields", FileRecord(0, 0, path, raw, 6, 550)},
        {"raw data offset past the record", FileRecord(0, 0, path, raw, 0, 0xFFFFFFFFu)},
        {"path without its terminating 0", FileRecord(0, 0, std::u16string(260, u'x'), raw, 6, 556)},
        {"record shorter than its fixed fields", truncated},
        {"index that is no number of images", FileRecord(0, 0x80000000u, path, raw, 6, 556)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = NewTestFile();
        // Each record must fail with QERR_ARCHIVE_FORMAT and leave neither path nor raw data.
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, imgfiletest::LoadFromArchive(*file, TestFileArchive(c.record)));
        EXPECT_TRUE(file->GetPath().empty());
        EXPECT_EQ(0u, file->GetRawDataSize());
    }
}

TEST(ImgFileRecord, ShortBlockReadingRecordIsRefused)
{
    sdktest::ArchiveBuilder b;
    b.Begin().Marker(3);
    DataRecord(b.Begin(), FileRecord(0, 0, u"", {}, 0, 556)).End();
    b.Begin().Record(1001, 1, 0, 0, {2, 0, 0, 0x3F800000u, 0, 0}).End();
    b.Begin().Record(1019, 1).End();  // 20 bytes: its field is missing
    b.End();
    auto file = NewTestFile();
    // The 20-byte 1019 record fails the size check in Serialize.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, imgfiletest::LoadFromArchive(*file, b.bytes()));
}

}  // namespace
