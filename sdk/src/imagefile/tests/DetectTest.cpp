// Detection of a file's type and the factory by type.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "TestFileFormat.h"
#include "imagefile/ImageTypeDetector.h"
#include "imagefile/ImgFile.h"
#include "testing/support.h"

namespace {

using imgfiletest::Bytes;

// Empty, null and missing paths all give QERR_OPEN_FAILED, and each time the type output is set to
// 0, which the −1 put in before each call reveals.
TEST(DetectImageType, EmptyOrMissingPathCannotBeOpened)
{
    qeltest::TempDir dir;
    LONG type = -1;
    EXPECT_EQ(QERR_OPEN_FAILED, CImageTypeDetector::DetectImageType(u"", &type));
    EXPECT_EQ(0, type);
    type = -1;
    EXPECT_EQ(QERR_OPEN_FAILED, CImageTypeDetector::DetectImageType(nullptr, &type));
    EXPECT_EQ(0, type);
    type = -1;
    // A file that is not there has no code of its own: it "could not be opened".
    EXPECT_EQ(QERR_OPEN_FAILED, CImageTypeDetector::DetectImageType(dir.wide("absent.img").c_str(), &type));
    EXPECT_EQ(0, type);
}

TEST(DetectImageType, ContentDecidesTheType)
{
    // The fixed-size format needs both exactly this length and a first byte of 1. Changing the
    // mark, or the length by one byte either way, leaves the format unknown and the type 0.
    Bytes fixed(20446, 0);
    fixed[0] = 1;
    Bytes fixedWrongMark = fixed;
    fixedWrongMark[0] = 2;
    Bytes fixedOneShort(fixed.begin(), fixed.end() - 1);
    Bytes fixedOneLong = fixed;
    fixedOneLong.push_back(0);
    struct Case {
        const char* name;
        Bytes content;
        LONG result;
        LONG type;
    } const cases[] = {
        {"fixed-size file with its mark", fixed, QERR_OK, 1},
        {"fixed size without the mark", fixedWrongMark, QERR_UNKNOWN_FORMAT, 0},
        {"one byte short of the fixed size", fixedOneShort, QERR_UNKNOWN_FORMAT, 0},
        {"one byte beyond the fixed size", fixedOneLong, QERR_UNKNOWN_FORMAT, 0},
        {"unknown bytes", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, QERR_UNKNOWN_FORMAT, 0},
        {"empty file", Bytes{}, QERR_UNKNOWN_FORMAT, 0},
    };
    qeltest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so no case sees another's content.
        imgfiletest::SaveBytes((dir / "file.bin").string(), c.content);
        LONG type = -1;
        EXPECT_EQ(c.result, CImageTypeDetector::DetectImageType(dir.wide("file.bin").c_str(), &type));
        EXPECT_EQ(c.type, type);
    }
}

size_t OpenDescriptors()
{
    // Counts this process's open descriptors by listing /proc/self/fd. The listing's own
    // descriptor is counted in both calls alike, so it cancels out.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

TEST(DetectImageType, LeavesTheFileClosedAndUnchanged)
{
    qeltest::TempDir dir;
    Bytes fixed(20446, 7);
    fixed[0] = 1;
    imgfiletest::SaveBytes((dir / "a.img").string(), fixed);
    imgfiletest::SaveBytes((dir / "b.bin").string(), Bytes(100, 9));
    // Twenty rounds over a recognised and an unrecognised file: a descriptor left open by either
    // path would raise the count. Passing nullptr shows the type output is optional.
    const size_t before = OpenDescriptors();
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(QERR_OK, CImageTypeDetector::DetectImageType(dir.wide("a.img").c_str(), nullptr));
        ASSERT_EQ(QERR_UNKNOWN_FORMAT, CImageTypeDetector::DetectImageType(dir.wide("b.bin").c_str(), nullptr));
    }
    EXPECT_EQ(before, OpenDescriptors()) << "recognised or not, the file is closed";
    // Detection only reads, so the recognised file's bytes are the same afterwards.
    EXPECT_EQ(fixed, imgfiletest::LoadBytes((dir / "a.img").string()));
}

TEST(DetectImageType, ChainAsksTheFormatsInTheirOrder)
{
    const auto chain = ImageDetectChain();
    // There are eight detectors, compared by name in this order, and DetectFixed is the last
    // entry.
    ASSERT_EQ(8u, chain.size());
    const char* const order[] = {"AFF", "FFF", "radiometric JPEG", "TIFF", "structured storage", "legacy AI/DI",
                                 "legacy DI", "fixed-size legacy"};
    for (size_t i = 0; i < chain.size(); ++i) EXPECT_STREQ(order[i], chain[i].format);
    EXPECT_EQ(&DetectFixed, chain.back().detect);
}

TEST(CreateImageFile, TypesWithoutAFormatGiveNothing)
{
    // Type 0, out-of-range values and the test type before it is registered give no file.
    const LONG types[] = {0, 999, -1, imgfiletest::kTestType};
    for (LONG type : types) {
        std::unique_ptr<CImgFile> file(CreateImageFile(type, nullptr));
        EXPECT_EQ(nullptr, file) << type;
    }
    // Each built-in type gives a file that reports that same type.
    for (LONG type : {1, 2, 11, 21, 32, 33, 35, 36, 37, 51, 61, 62}) {
        std::unique_ptr<CImgFile> file(CreateImageFile(type, nullptr));
        ASSERT_NE(nullptr, file) << type;
        EXPECT_EQ(type, file->GetImageType());
    }
}

TEST(CreateImageFile, RegisteredTypeGivesAFileWithItsImage)
{
    qelsdk::RegisterImageFileType(imgfiletest::kTestType, &imgfiletest::CreateTestFile);
    std::unique_ptr<CImgFile> file(CreateImageFile(imgfiletest::kTestType, nullptr));
    // Registering nullptr takes the type back, and the file created before it stays usable.
    qelsdk::RegisterImageFileType(imgfiletest::kTestType, nullptr);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(imgfiletest::kTestType, file->GetImageType());
    ASSERT_NE(nullptr, file->GetImage());
    EXPECT_EQ(imgfiletest::kTestType, file->GetImage()->GetImageType());
    // A file that has not been opened holds no images.
    EXPECT_EQ(0, file->GetNumberOfImages());

    std::unique_ptr<CImgFile> again(CreateImageFile(imgfiletest::kTestType, nullptr));
    EXPECT_EQ(nullptr, again) << "taking the registration back takes the type away";
}

}  // namespace
