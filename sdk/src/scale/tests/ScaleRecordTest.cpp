// The scale's stored record (tag 1000, 114 bytes, the preferred records unaligned at 82 and
// 98) and the older stream's scale record.
#include <gtest/gtest.h>

#include "../../../tests/SdkTestSupport.h"
#include "ScaleTestSupport.h"
#include "testing/support.h"

using sdktest::ArchiveBuilder;
using sdktest::Bytes;

namespace {

Bytes HandRecord()
{
    return {
        114, 0, 0, 0,                     // size
        0xE8, 0x03, 0, 0,                 // tag 1000
        1, 0, 0, 0,                       // version 1
        0, 0, 0, 0,                       // reserved
        0, 0, 0, 0,                       // reserved
        2, 0, 0, 0,                       // 20: scale type: fixed
        2, 0, 0, 0,                       // 24: preferred scale type: fixed
        0, 0, 0, 0,                       // 28: output code of the limits: Celsius
        0, 0, 0, 0, 0, 0, 0x34, 0x40,     // 32: minimum 20.0
        2, 0, 0, 0, 0, 0, 0, 0,           //     state 2, word 0
        0, 0, 0, 0, 0, 0, 0x3E, 0x40,     // 48: maximum 30.0
        2, 0, 0, 0, 0, 0, 0, 0,           //     state 2, word 0
        0, 0, 0, 0x40,                    // 64: minimum span 2.0
        2, 0, 0, 0,                       // 68: colour distribution: signal linear
        32, 0, 0, 0, 0, 0,                // 72: the three 16-bit settings
        1, 0,                             // 78: span lock
        0, 0,                             // 80: distribution from the image: no
        0, 0, 0, 0, 0, 0, 0x14, 0x40,     // 82: preferred minimum 5.0
        2, 0, 0, 0, 0, 0, 0, 0,           //     state 2, word 0
        0, 0, 0, 0, 0, 0, 0x1E, 0x40,     // 98: preferred maximum 7.5
        2, 0, 0, 0, 0, 0, 0, 0,           //     state 2, word 0
    };
}

Bytes WithRecord(const Bytes& record)
{
    ArchiveBuilder b;
    b.Begin().Header(102, static_cast<std::uint32_t>(record.size())).Raw(record).End();
    return b.bytes();
}

Bytes Save(CQelScale& scale)
{
    CComPtr<IStream> stream;
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    CQelArchive ar(true, "IRSDK");
    EXPECT_TRUE(ar.Attach(stream));
    scale.Serialize(ar);
    ar.Finish();
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

LONG Load(CQelScale& scale, const Bytes& archive)
{
    const CComPtr<IStream> stream = sdktest::StreamOf(sdktest::Container(archive));
    try {
        CQelArchive ar(false, "IRSDK");
        if (!ar.Attach(stream)) return QERR_FAILED;
        scale.Serialize(ar);
    } catch (const CQelArchiveError& e) {
        return e.code;
    }
    return QERR_OK;
}

void ExpectStoredState(const CQelScale& scale)
{
    AnaValue a;
    AnaValue b;
    LONG type = -1;
    scale.GetScale(a, b, type);
    EXPECT_EQ(SCALE_FIXED, type);
    EXPECT_EQ(20.0, a.value);
    EXPECT_EQ(VSTATE_VALUE, a.state);
    EXPECT_EQ(30.0, b.value);
    scale.GetPrefScale(a, b, type);
    EXPECT_EQ(SCALE_FIXED, type);
    EXPECT_EQ(5.0, a.value);
    EXPECT_EQ(7.5, b.value);
    EXPECT_EQ(2.0f, scale.GetMinSpan());
    EXPECT_EQ(DISTR_SIGNAL_LINEAR, scale.GetColorDistr());
    EXPECT_TRUE(scale.GetSpanLock());
}

}  // namespace

TEST(ScaleRecord, WritesTheRecordAsStored)
{
    CTestImage image;
    CQelScale scale;
    scaletest::Load(image, scale, {1000, 2000}, 0, 4000);
    scale.SetMinSpan(2.0f);
    scale.SetPrefScale(5.0, 7.5);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(20.0, 30.0));
    ASSERT_EQ(QERR_OK, scale.SetColorDistr(DISTR_SIGNAL_LINEAR));
    scale.SetSpanLock(TRUE);
    scale.SetDistrFromImage(FALSE);
    EXPECT_BYTES(WithRecord(HandRecord()), Save(scale));
}

TEST(ScaleRecord, ReadsTheRecordAndWritesItBackTheSame)
{
    CQelScale scale;
    ASSERT_EQ(QERR_OK, Load(scale, WithRecord(HandRecord())));
    ExpectStoredState(scale);
    EXPECT_FALSE(scale.GetDistrFromImage());
    EXPECT_BYTES(WithRecord(HandRecord()), Save(scale));
}

TEST(ScaleRecord, AShortRecordIsRefused)
{
    Bytes shortRecord = HandRecord();
    shortRecord.pop_back();
    shortRecord[0] = 113;
    CQelScale scale;
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(scale, WithRecord(shortRecord)));
    // Records of other tags are passed over.
    ArchiveBuilder b;
    b.Begin().Record(1001, 1).End();
    EXPECT_EQ(QERR_OK, Load(scale, b.bytes()));
}

TEST(ScaleRecord, OlderRecordTakesTheDistributionFlagOnlyAfterVersionOne)
{
    struct Case {
        BYTE version;
        BOOL distrFromImage;
    };
    // The flag at 80 holds 0; a fresh scale's flag is 1.
    const Case cases[] = {{1, TRUE}, {2, FALSE}, {0, FALSE}};
    for (const Case& c : cases) {
        Bytes block = HandRecord();
        block[4] = c.version;  // the older record: size at 0, version at 4
        block[5] = 0;
        CQelScale scale;
        ASSERT_EQ(QERR_OK, scale.LoadLegacy(block));
        ExpectStoredState(scale);
        EXPECT_EQ(c.distrFromImage, scale.GetDistrFromImage()) << int(c.version);
    }
    CQelScale scale;
    const Bytes block = HandRecord();
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, scale.LoadLegacy(std::span(block).first(113)));
    EXPECT_EQ(SCALE_FROM_IMAGE, scale.GetScaleType());  // nothing taken
}
