// The image component inside the SDK object: what it hands to and takes from the bitmap
// and sound components.
#include <filesystem>

#include <gtest/gtest.h>

#include "ImageCompTestSupport.h"
#include "QelError.h"

namespace {

using namespace imagecomptest;

// Builds an SDK object and opens a one-image file of the test format into its image component, so
// each test starts with an image shown. The fields are built in declaration order (temp directory,
// test format, SDK object) before the constructor body opens the file. They are destroyed in
// reverse, so the SDK object goes first.
struct SdkRig {
    SdkRig()
    {
        // error starts at -1 so the check below proves that OpenImgFile wrote QERR_OK into it.
        LONG error = -1;
        CComBSTR path(dir.wide("one.imc"));
        imgfiletest::SaveBytes((dir / "one.imc").string(), SequenceBytes(1, 8, 6));
        EXPECT_HR(S_OK, Image().OpenImgFile(path, &error));
        EXPECT_EQ(QERR_OK, error);
    }
    // The image component is reached by casting the same SDK object to IQelImage6.
    IQelImage6& Image() { return *static_cast<IQelImage6*>(&*sdk); }

    qeltest::TempDir dir;
    ScopedTestFormat format;
    sdktest::Sdk sdk;
};

TEST(ImageInSdk, ViewSettingsAreTheBitmapComponents)
{
    SdkRig rig;
    EXPECT_HR(S_OK, rig.Image().put_Alignment(1));
    LONG alignment = -1;
    EXPECT_HR(S_OK, rig.Image().get_Alignment(&alignment));
    EXPECT_EQ(1, alignment);
    // Reading the alignment back from the CQelDib side of the same object shows that the put
    // reached the bitmap component.
    EXPECT_EQ(1, static_cast<CQelDib&>(*rig.sdk).GetAlignment());

    ULONG colour = 0;
    EXPECT_HR(S_OK, rig.Image().get_BackgroundColor(&colour));
    // Before any put, the background reads white, 0xFFFFFF.
    EXPECT_EQ(0xFFFFFFu, colour);
    EXPECT_HR(S_OK, rig.Image().put_BackgroundColor(0x00123456));
    EXPECT_HR(S_OK, rig.Image().get_BackgroundColor(&colour));
    EXPECT_EQ(0x00123456u, colour);
}

TEST(ImageInSdk, AnImageWithoutAVoiceCommentHasNoSound)
{
    SdkRig rig;
    SHORT sound = -1;
    LONG error = -1;
    EXPECT_HR(S_OK, rig.Image().HasSound(&sound, &error));
    EXPECT_EQ(0, sound);
    EXPECT_EQ(QERR_OK, error);
}

TEST(ImageInSdk, BitmapFilesWithAndWithoutTheColourScale)
{
    SdkRig rig;
    LONG error = -1;
    // File names carry each kind's number, and the loads below read bitmap2, bitmap3 and bitmap4.
    // The test therefore relies on these three kinds being 2, 3 and 4.
    for (SHORT kind : {SHORT{SAVE_BITMAP}, SHORT{SAVE_BITMAP_ALT}, SHORT{SAVE_BITMAP_WITH_SCALE}}) {
        CComBSTR path(rig.dir.wide("bitmap" + std::to_string(kind) + ".bmp"));
        EXPECT_HR(S_OK, rig.Image().SaveImgFile(path, kind, &error));
        EXPECT_EQ(QERR_OK, error) << kind;
    }
    const Bytes plain = imgfiletest::LoadBytes((rig.dir / "bitmap2.bmp").string());
    const Bytes alt = imgfiletest::LoadBytes((rig.dir / "bitmap3.bmp").string());
    const Bytes withScale = imgfiletest::LoadBytes((rig.dir / "bitmap4.bmp").string());
    ASSERT_GT(plain.size(), 58u);
    EXPECT_EQ('B', plain[0]);
    EXPECT_EQ('M', plain[1]);
    // The alternative kind writes the same bytes as the plain one. Only the kind with the colour
    // scale makes the file larger.
    EXPECT_EQ(plain, alt);
    EXPECT_GT(withScale.size(), plain.size());
    // An empty path writes nothing.
    CComBSTR empty(u"");
    // The call still returns S_OK; the failure shows only in error.
    EXPECT_HR(S_OK, rig.Image().SaveImgFile(empty, SAVE_BITMAP, &error));
    EXPECT_EQ(QERR_FAILED, error);
}

TEST(ImageInSdk, ASavedFileTakesTheIsothermsAlong)
{
    SdkRig rig;
    LONG error = -1;
    // The isotherm goes in through the IQelIsotherm side of the same SDK object.
    EXPECT_HR(S_OK, static_cast<IQelIsotherm*>(&*rig.sdk)->Add(1, &error));
    ASSERT_EQ(QERR_OK, error);
    // storedIsotherms is a static counter on the test file class. It is zeroed just before the
    // save so that it counts only what this save stores.
    CCompTestFile::storedIsotherms = 0;
    CComBSTR path(rig.dir.wide("saved.imc"));
    EXPECT_HR(S_OK, rig.Image().SaveImgFile(path, SAVE_RADIOMETRIC, &error));
    EXPECT_EQ(QERR_OK, error);
    EXPECT_EQ(1u, CCompTestFile::storedIsotherms);
}

}  // namespace
