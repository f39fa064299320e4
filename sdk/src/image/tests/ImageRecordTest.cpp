// The image's stored view state: record 1001 inside the image's own object.
#include <gtest/gtest.h>

#include "../../../tests/SdkTestSupport.h"
#include "QelError.h"
#include "TestImage.h"
#include "testing/support.h"

using sdktest::ArchiveBuilder;
using sdktest::Bytes;

namespace {

// Record 1001 as stored: 44 bytes.
Bytes HandRecord()
{
    // Each field is a little-endian 32-bit word, so the byte offsets used by later tests are 0 for
    // the size, 8 for the version, 20 for the output code, 32 for the zoom and 36 for pan x.
    return {
        44, 0, 0, 0,              // size
        0xE9, 0x03, 0, 0,         // tag 1001
        1, 0, 0, 0,               // version 1
        0, 0, 0, 0,               // reserved
        0, 0, 0, 0,               // reserved
        17, 0, 0, 0,              // output code: object signal in Fahrenheit
        1, 0, 0, 0,               // use the image's object parameters
        6, 0, 0, 0,               // pixel-format word
        0x00, 0x00, 0x20, 0x40,   // zoom 2.5
        0x00, 0x00, 0x80, 0xBF,   // pan x -1.0
        0x00, 0x00, 0x40, 0x41,   // pan y 12.0
    };
}

// Wraps a record in one object whose header carries 102 and the record's byte length, the way the
// image is expected to write it.
Bytes WithRecord(const Bytes& record)
{
    ArchiveBuilder b;
    b.Begin().Header(102, static_cast<std::uint32_t>(record.size())).Raw(record).End();
    return b.bytes();
}

// Serialises into a growable memory stream in store mode. Finish runs before the stream's bytes
// are read, and Uncontainer takes off the outer container so the result compares with
// ArchiveBuilder output.
Bytes Save(CIRImage& image)
{
    CComPtr<IStream> stream;
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    CQelArchive ar(true, "IRSDK");
    EXPECT_TRUE(ar.Attach(stream));
    image.Serialize(ar);
    ar.Finish();
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

// Reads in load mode: a CQelArchiveError thrown while serialising becomes its code, a failed
// Attach becomes QERR_FAILED, and success gives QERR_OK.
LONG Load(CIRImage& image, const Bytes& archive)
{
    const CComPtr<IStream> stream = sdktest::StreamOf(sdktest::Container(archive));
    try {
        CQelArchive ar(false, "IRSDK");
        if (!ar.Attach(stream)) return QERR_FAILED;
        image.Serialize(ar);
    } catch (const CQelArchiveError& e) {
        return e.code;
    }
    return QERR_OK;
}

// Sets the members straight to the values written in HandRecord, so the saved record must equal it
// byte for byte.
class StoredImage : public CTestImage {
public:
    StoredImage()
    {
        LONG code = 17;
        m_nOutputCode = code;  // as a format that delivers object signal would hold it
        m_bUseImageObjParams = TRUE;
        m_nPixelFormat = 6;
        SetZoom(2.5f, -1.0f, 12.0f);
    }
};

}  // namespace

TEST(ImageRecord, WritesTheViewStateInItsOwnObject)
{
    StoredImage image;
    EXPECT_BYTES(WithRecord(HandRecord()), Save(image));
}

TEST(ImageRecord, ReadsZoomPanParametersFlagAndOutputCodeButNotThePixelFormat)
{
    ArchiveBuilder b;
    // The record 1002 and the nested object come first, so the reader must pass over both before
    // it meets the image's object.
    b.Begin()
        .Record(1002, 1, 0, 0, {9})           // another record: ignored
        .Begin().Record(1001, 1).End()        // a nested object: skipped whole
        .Header(102, 44).Raw(HandRecord())
        .End();
    CTestImage image;
    // Pixel format 3, set before loading, is still read afterwards although the record holds 6.
    image.SetPixelFormat(3);
    ASSERT_EQ(QERR_OK, Load(image, b.bytes()));
    float zoom = 0, panX = 0, panY = 0;
    image.GetZoom(zoom, panX, panY);
    EXPECT_EQ(2.5f, zoom);
    EXPECT_EQ(-1.0f, panX);
    EXPECT_EQ(12.0f, panY);
    EXPECT_EQ(17, image.GetOutputType());
    EXPECT_TRUE(image.GetUseImageObjParams());
    EXPECT_EQ(3, image.GetSampleInfo());
}

TEST(ImageRecord, VersionZeroIsIgnored)
{
    Bytes v0 = HandRecord();
    // Byte 8 is the low byte of the version.
    v0[8] = 0;
    CTestImage image;
    ASSERT_EQ(QERR_OK, Load(image, WithRecord(v0)));
    float zoom = 0, panX = 0, panY = 0;
    image.GetZoom(zoom, panX, panY);
    // Version 0 leaves the defaults: zoom 1 and output TUNIT_C.
    EXPECT_EQ(1.0f, zoom);
    EXPECT_EQ(TUNIT_C, image.GetOutputType());
}

TEST(ImageRecord, ShortOrLyingRecordsAreRefused)
{
    const Bytes good = HandRecord();
    Bytes shortRec(good.begin(), good.begin() + 40);
    shortRec[0] = 40;  // honest about its 40 bytes, too short for the pan
    const Bytes lyingShort(good.begin(), good.begin() + 40);  // says 44, holds 40
    Bytes lyingLong = good;
    lyingLong[0] = 48;  // says 48, holds 44
    struct Case {
        const char* name;
        Bytes archive;
    };
    ArchiveBuilder a, b, c;
    a.Begin().Header(102, 40).Raw(shortRec).End();
    b.Begin().Header(102, 40).Raw(lyingShort).End();
    c.Begin().Header(102, 44).Raw(lyingLong).End();
    const Case cases[] = {{"40-byte record", a.bytes()}, {"size 44 over 40 bytes", b.bytes()}, {"size 48 over 44 bytes", c.bytes()}};
    // Every case must be refused with QERR_ARCHIVE_FORMAT and leave the zoom at its default 1, so
    // nothing from a bad record is applied.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CTestImage image;
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(image, k.archive));
        float zoom = 0, panX = 0, panY = 0;
        image.GetZoom(zoom, panX, panY);
        EXPECT_EQ(1.0f, zoom);
    }
}

TEST(ImageRecord, ValuesNoViewCanUseAreNotTaken)
{
    Bytes rec = HandRecord();
    rec[20] = 99;                                       // output code 99
    rec[32] = 0; rec[33] = 0; rec[34] = 0xC0; rec[35] = 0x7F;  // zoom NaN
    rec[36] = 0; rec[37] = 0; rec[38] = 0x80; rec[39] = 0x7F;  // pan x infinite
    CTestImage image;
    ASSERT_EQ(QERR_OK, Load(image, WithRecord(rec)));
    float zoom = 0, panX = 0, panY = 0;
    image.GetZoom(zoom, panX, panY);
    // Zoom falls back to 1 and both pans to 0. Pan y is reset as well, although its stored 12.0 is
    // finite, and the output code falls back to TUNIT_C while the parameters flag is still taken.
    EXPECT_EQ(1.0f, zoom);
    EXPECT_EQ(0.0f, panX);
    EXPECT_EQ(0.0f, panY);
    EXPECT_EQ(TUNIT_C, image.GetOutputType());
    EXPECT_TRUE(image.GetUseImageObjParams());
}
