/*
 * Exercises the histogram code against a scripted SDK fake or, in one test, a real SDK object. The
 * pieces under test are HistogramClassCount, CHistogramCurve's frequency requests and shares,
 * UpdateAutoRange, CHistogramAxis, the stored records and the older settings block, drawing, and
 * the table rows. FakeSdk serves an analysis stream built by StreamWith. On each GetAnaFreqTable
 * call it keeps the request bytes that follow the stream head and writes back the Answer
 * registered for that measurement id. Drawing tests build their state with PlotRig and draw
 * through DrawInto, which records the GDI calls in a metafile so tests can inspect them by
 * function and parameters. Records are assembled byte by byte with Bytes and wrapped by RecordOf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <cstring>
#include <filesystem>
#include <memory>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "HistogramPlot.h"
#include "QELSDK.h"
#include "QelIRSDK.h"
#include "analysis/AnaItem.h"
#include "anatools/AnaTool.h"
#include "com/object.h"
#include "win/text.h"
#include "anadata/tests/HandBytes.h"
#include "com/bstr.h"
#include "com/dispatch_table.h"
#include "testing/support.h"
#include "win/gdi.h"
#include "win/module.h"

using anadatatest::HandBytes;
using anadatatest::StreamOf;

namespace {

// Fed to the class count, the statistics and the stored records to check how non-numbers are
// handled.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- the SDK's side -------------------------------------------------------------------------

constexpr std::uint32_t kSlot = 1656;
// Offset of measurement i's slot: a 28-byte store header, then fixed slots of kSlot bytes each.
// For example, Slot(0) is 28 and Slot(2) is 28 + 3312 = 3340. Slot(n) is also the total size of a
// stream holding n slots.
constexpr std::uint32_t Slot(std::uint32_t i) { return 28 + i * kSlot; }
// Where a request's record starts in the request stream: the store header and one head.
constexpr std::size_t kRequestAt = 28 + 16;

// One box in the fake analysis stream. Statistics left out of a braced initializer stay
// value-initialised.
struct Measurement {
    std::int32_t id;
    std::u16string label;
    QelStatedValue min{};
    QelStatedValue max{};
    QelStatedValue avg{};
};

// The analysis stream with these measurements (boxes), their statistics filled in.
HandBytes StreamWith(const std::vector<Measurement>& ms)
{
    // The stream is exactly Slot(n) bytes long, so an empty list leaves only the 28-byte header.
    const auto n = static_cast<std::uint32_t>(ms.size());
    HandBytes h(Slot(n));
    // The header gets the total size, 1640 (kSlot less the 16-byte head that precedes each
    // record), the count, and the first and last slot offsets. With no measurements, both offsets
    // are 0.
    h.header(Slot(n), 1640, n, n ? Slot(0) : 0, n ? Slot(n - 1) : 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Each head links to the previous and next slot, with 0 at either end, so the slots form a
        // chain in list order.
        h.head(Slot(i), static_cast<std::uint32_t>(ms[i].id), i ? Slot(i - 1) : 0, i + 1 < n ? Slot(i + 1) : 0);
        // The record begins right after the slot's 16-byte head.
        const std::size_t r = Slot(i) + 16;
        h.minimalRecord(r, ms[i].id, static_cast<std::int32_t>(i), ms[i].label);
        h.i32(r + 12, 4);
        // Each statistic is a double followed by its 32-bit state eight bytes later, at record
        // offsets 296, 312 and 328.
        h.f64(r + 296, ms[i].min.value).i32(r + 304, ms[i].min.state);
        h.f64(r + 312, ms[i].max.value).i32(r + 320, ms[i].max.state);
        h.f64(r + 328, ms[i].avg.value).i32(r + 336, ms[i].avg.state);
    }
    return h;
}

// What the SDK answers for one measurement.
struct Answer {
    // The counts the fake writes into the answered record: below, band and above at offsets 48, 52
    // and 56; largest at 64; belowRange and aboveRange at 68 and 72; total at 76.
    std::uint32_t below = 0;
    std::uint32_t band = 0;
    std::uint32_t above = 0;
    std::uint32_t largest = 0;
    std::uint32_t belowRange = 0;
    std::uint32_t aboveRange = 0;
    std::uint32_t total = 0;
    std::vector<std::uint32_t> classes;  // from class 0; the rest 0
    // These defaults differ from every range the tests ask for, so FreqSeriesRangeTest can tell
    // whether the curve keeps the SDK's range or its own.
    double lower = 5.0;                  // the range the SDK says it used
    double upper = 6.0;
};

// Reads in host byte order with no bounds check; the caller keeps at + 4 within b.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Same as U32 for an 8-byte double; at + 8 must lie within b.
double F64(const std::vector<std::uint8_t>& b, std::size_t at)
{
    double v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// The whole of a stream.
std::vector<std::uint8_t> StreamBytes(IStream* stream)
{
    std::vector<std::uint8_t> out;
    STATSTG stat{};
    // A null stream or a failing Stat yields an empty vector.
    if (!stream || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return out;
    out.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER start{};
    // Rewinds first, so the read covers the whole stream wherever its seek pointer was left.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!out.empty()) stream->Read(out.data(), static_cast<ULONG>(out.size()), &read);
    // Shrinks to what Read actually delivered.
    out.resize(read);
    return out;
}

// Fake analysis object with a counted but never-freeing reference count, since each test owns it
// on the stack and it outlives every curve made from it.
class FakeSdk final : public com::DualImpl<IQelAnalysis3, IQelAnalysis3NotImpl> {
public:
    // Subscriptions get clones of this stream. Clones share its bytes, so a later Replace is
    // visible through them.
    CComPtr<IStream> stream;
    // Indexed by the id passed to GetAnaFreqTable.
    std::map<LONG, Answer> answers;  // a measurement without an entry gets no answer
    // One entry per request that passed the size check, holding the bytes from kRequestAt to the
    // stream's end, in call order.
    std::vector<std::vector<std::uint8_t>> requests;

    explicit FakeSdk(const std::vector<Measurement>& ms) : stream(StreamOf(StreamWith(ms).b)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // All five interface ids get the same pointer, which is valid because IQelAnalysis3 is the
        // most derived of these interfaces.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelAnalysis || riid == IID_IQelAnalysis2 ||
            riid == IID_IQelAnalysis3) {
            *ppv = static_cast<IQelAnalysis3*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Never deletes; refs starts at 1 for the test's own reference.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    HRESULT STDMETHODCALLTYPE SubscribeAnaData(LONG* cookie, IStream** out) override
    {
        *cookie = 5;
        // Each subscriber reads through its own clone with its own seek pointer.
        return stream->Clone(out);
    }
    HRESULT STDMETHODCALLTYPE UnSubscribeAnaData(LONG, LONG* error) override
    {
        *error = 0;
        return S_OK;
    }
    // Truncates the shared stream and rewrites it from offset 0, so existing clones see the new
    // list. With an empty list, the stream holds only the header, which the tests use to delete
    // the measurement.
    void Replace(const std::vector<Measurement>& ms)
    {
        const HandBytes h = StreamWith(ms);
        ULARGE_INTEGER zero{};
        stream->SetSize(zero);
        LARGE_INTEGER at{};
        stream->Seek(at, STREAM_SEEK_SET, nullptr);
        stream->Write(h.b.data(), static_cast<ULONG>(h.b.size()), nullptr);
    }

    HRESULT STDMETHODCALLTYPE GetAnaFreqTable(LONG id, IStream** request, LONG* error) override
    {
        // The request stream is read whole, so the record starts kRequestAt bytes in.
        std::vector<std::uint8_t> bytes = StreamBytes(*request);
        // A request too short to hold the 84-byte fixed part is refused with error 4 and is not
        // recorded.
        if (bytes.size() < kRequestAt + 84) {
            *error = 4;
            return S_OK;
        }
        std::vector<std::uint8_t> record(bytes.begin() + kRequestAt, bytes.end());
        // Recorded before the id lookup, so unanswered requests still appear in requests.
        requests.push_back(record);
        const auto found = answers.find(id);
        if (found == answers.end()) {
            *error = 9;
            return S_OK;
        }
        const Answer& a = found->second;
        // Both writers take offsets relative to the record's start, matching the offsets tests use
        // on requests entries.
        const auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + kRequestAt + at, &v, 4); };
        const auto put64 = [&](std::size_t at, double v) { std::memcpy(bytes.data() + kRequestAt + at, &v, 8); };
        put64(8, a.lower);
        put64(16, a.upper);
        put32(48, a.below);
        put32(52, a.band);
        put32(56, a.above);
        put32(64, a.largest);
        put32(68, a.belowRange);
        put32(72, a.aboveRange);
        put32(76, a.total);
        // The class count comes from the request's offset 60. The loop stops at the record's end,
        // so a count larger than the space cannot write past the buffer. Classes past a.classes
        // get 0. For example, a 340-byte request with 64 classes writes offsets 80 through 332.
        const std::uint32_t classes = U32(record, 60);
        for (std::uint32_t i = 0; i < classes && 80 + 4 * i + 4 <= record.size(); ++i)
            put32(80 + 4 * i, i < a.classes.size() ? a.classes[i] : 0u);
        LARGE_INTEGER start{};
        (*request)->Seek(start, STREAM_SEEK_SET, nullptr);
        (*request)->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        *error = 0;
        return S_OK;
    }

    ULONG refs = 1;
};

// A number in the plain state; the third field is 0.
QelStatedValue Plain(double v) { return QelStatedValue{v, kQelStatePlain, 0}; }

}  // namespace

namespace {

// ---- the class count ------------------------------------------------------------------------

struct ClassCountCase {
    // Inputs of HistogramClassCount and the count it must return.
    double min;
    double max;
    double width;
    LONG setting;
    LONG expected;
};

class HistogramClassCountTest : public ::testing::TestWithParam<ClassCountCase> {};

// The test name states the rule; the cases below pin its edges.
TEST_P(HistogramClassCountTest, IsTheSpanInClassWidthsCappedByTheSetting)
{
    const ClassCountCase c = GetParam();
    EXPECT_EQ(c.expected, HistogramClassCount(c.min, c.max, c.width, c.setting));
}

// Worked cases: a span of 3 over 0.05 gives 60, under the setting of 64. A span of 0.05 gives a
// single class. An empty span gives 0. 1000 over 0.05 would be 20000, and both that and a setting
// of 20000 end at the cap of 9999. A NaN width falls back to the setting, but a NaN minimum gives
// 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramClassCountTest,
    ::testing::Values(ClassCountCase{20.0, 23.0, 0.05, 64, 60},
                      ClassCountCase{20.0, 23.2, 0.05, 64, 64},     // a span of 3.2: the setting
                      ClassCountCase{-40.0, 1500.0, 0.05, 64, 64},  // any wider one too
                      ClassCountCase{20.0, 20.05, 0.05, 64, 1},     // one class: the curves keep theirs
                      ClassCountCase{10.0, 10.0, 0.05, 64, 0},
                      ClassCountCase{0.0, 1000.0, 0.05, 20000, 9999},  // the setting is capped
                      // Spans whose class count would overflow an integer are capped first.
                      ClassCountCase{-1e300, 1e300, 0.05, 64, 64}, ClassCountCase{0.0, 1e12, 1e-9, 20000, 9999},
                      // No class width: the setting's 64.
                      ClassCountCase{20.0, 23.0, 0.0, 64, 64}, ClassCountCase{20.0, 23.0, -0.05, 64, 64},
                      ClassCountCase{20.0, 23.0, kNaN, 64, 64}, ClassCountCase{kNaN, 23.0, 0.05, 64, 0}));

// ---- the frequency request and its answer ---------------------------------------------------

TEST(FreqSeriesTest, WritesTheRequestRecordTheSdkReads)
{
    // The fake has no answer for id 9, so every request here is refused with error 9 but still
    // recorded.
    FakeSdk sdk({{9, u"Bx1"}});
    ThresholdState thresholds;
    CHistogramCurve curve(&sdk, 9, &thresholds);
    // Constructing the curve already sends one request.
    ASSERT_EQ(1u, sdk.requests.size());
    {
        const auto& r = sdk.requests[0];
        // The request holds the 84-byte fixed part plus 4 bytes per class, 64 by default. Its own
        // length is at offset 0, the range 0 to 1 at 8 and 16, the range mode at 24, the threshold
        // mode at 28, and the class count at 60.
        ASSERT_EQ(84u + 4 * 64, r.size());
        EXPECT_EQ(84u + 4 * 64, U32(r, 0));
        EXPECT_EQ(100u, U32(r, 4));
        EXPECT_EQ(0.0, F64(r, 8));
        EXPECT_EQ(1.0, F64(r, 16));
        EXPECT_EQ(0u, U32(r, 24));
        EXPECT_EQ(0u, U32(r, 28));
        EXPECT_EQ(64u, U32(r, 60));
    }

    // The setters before ApplyBand send nothing; only ApplyBand adds the second request.
    curve.SetRangeMode(HAXIS_FIXED);
    curve.SetRange(Plain(20.0), Plain(23.0));
    curve.SetClassCount(HistogramClassCount(20.0, 23.0, 0.05));
    curve.SetThresholds(nullptr, nullptr);
    const QelStatedValue low = Plain(21.0);
    const QelStatedValue high = Plain(22.5);
    curve.ApplyBand(true, low, high);
    ASSERT_EQ(2u, sdk.requests.size());
    const auto& r = sdk.requests[1];
    // Sixty classes over 20 to 23 with a class width of 0.05.
    ASSERT_EQ(84u + 4 * 60, r.size());
    EXPECT_EQ(84u + 4 * 60, U32(r, 0));
    EXPECT_EQ(100u, U32(r, 4));
    EXPECT_EQ(20.0, F64(r, 8));
    EXPECT_EQ(23.0, F64(r, 16));
    // Mode 2 at 24 is the fixed range, as in FreqSeriesRangeTest. Mode 2 at 28 is the band, as in
    // the step-and-band test, with its limits at 32 and 40.
    EXPECT_EQ(2u, U32(r, 24));
    EXPECT_EQ(2u, U32(r, 28));
    EXPECT_EQ(21.0, F64(r, 32));
    EXPECT_EQ(22.5, F64(r, 40));
    EXPECT_EQ(60u, U32(r, 60));

    // A range only one class wide asks for 1 class: the curve keeps its 60.
    curve.SetClassCount(HistogramClassCount(20.0, 20.05, 0.05));
    // Refresh resends with the class count the curve kept.
    curve.Refresh();
    EXPECT_EQ(60, curve.ClassCount());
    EXPECT_EQ(60u, U32(sdk.requests.back(), 60));
}

// A real SDK object holding a synthetic image (a disc at 40 degrees on a background at 20)
// and one box over all of it.
class RealSdk {
public:
    // Writes a 32 by 24 synthetic image into a fresh temporary directory, opens it with a real
    // CQelIRSDK, and inserts a box from pixel 0,0 to 31,23. Every step returns early on failure,
    // leaving boxId 0, which is what the test asserts against.
    RealSdk()
    {
        std::string pattern = "/tmp/qel-histplot-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, hence the writable string buffer.
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        fffsynth::Options options;
        options.width = 32;
        options.height = 24;
        const std::filesystem::path file = dir_ / "disc.fff";
        if (!fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options))) return;
        if (FAILED(com::Object<CQelIRSDK>::CreateInstance(&sdk_))) return;
        LONG error = 0;
        CComBSTR path(win::Utf8ToWide(file.string()));
        // Opening counts as failed on a failing HRESULT or on a non-zero error.
        if (FAILED(static_cast<IQelImage6*>(sdk_)->OpenImgFile(path, &error)) || error != 0) return;
        CQelAnalysis& filed = sdk_->Analysis();
        std::unique_ptr<CAnaItem> item = filed.NewItem(ANA_BOX);
        if (!item || !item->GetToolShape()) return;
        (void)item->GetToolShape()->SetPoints({POINT{0, 0}, POINT{31, 23}});
        // InsertItem takes ownership of the item and may return null.
        const CAnaItem* box = filed.InsertItem(std::move(item), true);
        if (box) boxId = box->GetId();
    }
    ~RealSdk()
    {
        // Drops the reference CreateInstance returned.
        if (sdk_) static_cast<IQelIRSDK*>(sdk_)->Release();
        std::error_code ec;
        // The error_code overload keeps a failing removal from throwing out of the destructor.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    // Null when the SDK could not be created, so a failed setup hands the curve a null analysis.
    IUnknown* Analysis() const { return sdk_ ? static_cast<IQelAnalysis4*>(sdk_) : nullptr; }

    // 0 until the box is inserted; tests check it before relying on the rest.
    LONG boxId = 0;

private:
    std::filesystem::path dir_;
    com::Object<CQelIRSDK>* sdk_ = nullptr;
};

TEST(FreqSeriesTest, AValueAtTheRangeMaximumCountsAboveTheRangeNotInTheLastClass)
{
    RealSdk sdk;
    ASSERT_NE(0, sdk.boxId);
    ThresholdState thresholds;
    CHistogramCurve curve(sdk.Analysis(), sdk.boxId, &thresholds);
    // stats[0] and stats[1] are the box's minimum and maximum, the background and the disc.
    const auto stats = curve.GetStatistics();
    ASSERT_EQ(kQelStatePlain, stats[0].state);
    ASSERT_LT(stats[0].value + 1.0, stats[1].value);  // background and disc
    curve.SetRangeMode(HAXIS_FIXED);
    // Ten classes over the range split it evenly, so the disc's temperature would fall in class 9
    // if it counted inside.
    curve.SetClassCount(10);

    // The range ends at the disc's temperature: the disc lies above it.
    curve.SetRange(stats[0], stats[1]);
    curve.Refresh();
    const qel::anadata::FreqTableBlock* a = curve.Answer();
    ASSERT_NE(nullptr, a);
    // counted is the divisor of AboveRangeShare below; it must be non-zero for the share to mean
    // anything.
    ASSERT_GT(a->counted, 0u);
    const std::uint32_t disc = a->aboveRange;
    EXPECT_GT(disc, 0u);
    EXPECT_EQ(0u, a->belowRange);  // the minimum itself is in the first class
    // Every background pixel lies exactly at the minimum, so all of them fall in class 0.
    EXPECT_EQ(a->counted - disc, a->classes[0]);
    EXPECT_EQ(0u, a->classes[9]);
    // AboveRangeShare divides aboveRange by counted.
    EXPECT_DOUBLE_EQ(static_cast<double>(disc) / a->counted, curve.AboveRangeShare());

    // A hair more of range: the disc is in the last class.
    curve.SetRange(stats[0], QelStatedValue{stats[1].value + 0.01, kQelStatePlain, 0});
    curve.Refresh();
    a = curve.Answer();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, a->aboveRange);
    // Once counted inside, the disc's pixels are exactly the ones that were above the range
    // before.
    EXPECT_EQ(disc, a->classes[9]);
}

// A range mode, the code the request must carry at offset 24, and the range the answer must hold
// afterwards.
struct RangeModeCase {
    LONG axisMode;
    LONG requested;
    double answerMin;  // what the answer carries afterwards
    double answerMax;
};

class FreqSeriesRangeTest : public ::testing::TestWithParam<RangeModeCase> {};

TEST_P(FreqSeriesRangeTest, TheAnswerCarriesTheRangeAskedForUnlessTheScaleWasAskedFor)
{
    const RangeModeCase c = GetParam();
    FakeSdk sdk({{9, u"Bx1"}});
    // A default Answer carries 5 to 6 as the SDK's range, so the expectation shows whose range the
    // curve keeps.
    sdk.answers[9] = Answer{};
    ThresholdState thresholds;
    CHistogramCurve curve(&sdk, 9, &thresholds);
    curve.SetRangeMode(c.axisMode);
    curve.SetRange(Plain(20.0), Plain(30.0));
    curve.Refresh();
    // The mode the curve wrote into its request.
    EXPECT_EQ(static_cast<std::uint32_t>(c.requested), U32(sdk.requests.back(), 24));
    ASSERT_NE(nullptr, curve.Answer());
    EXPECT_EQ(c.answerMin, curve.Answer()->lower);
    EXPECT_EQ(c.answerMax, curve.Answer()->upper);
}

// Auto and fixed keep the 20 to 30 asked for and write 0 and 2. The colour-scale mode writes 1 and
// takes the SDK's 5 to 6.
INSTANTIATE_TEST_SUITE_P(Modes, FreqSeriesRangeTest,
                         ::testing::Values(RangeModeCase{HAXIS_AUTO, 0, 20.0, 30.0},
                                           RangeModeCase{HAXIS_FIXED, 2, 20.0, 30.0},
                                           RangeModeCase{HAXIS_IRSCALE, 1, 5.0, 6.0}));

TEST(FreqSeriesTest, SharesDivideByTheTotalAndClassSharesAlsoByTheValuesOutsideTheRange)
{
    // A fixed axis 20 to 30 over data from 15 to 35: 100 valid values, 20 below the range
    // and 30 above it (the SDK's total holds them too).
    FakeSdk sdk({{9, u"Bx1"}});
    Answer a;
    a.total = 100;
    a.belowRange = 20;
    a.aboveRange = 30;
    a.largest = 30;
    a.classes = {10, 30, 10};
    sdk.answers[9] = a;
    ThresholdState thresholds;
    CHistogramCurve curve(&sdk, 9, &thresholds);

    EXPECT_EQ(100, curve.GetCount());
    // Class shares divide by total plus both outside counts: 30 / (100 + 20 + 30) = 0.2.
    EXPECT_DOUBLE_EQ(30.0 / 150.0, curve.ClassShare(1));
    // The other shares divide by total alone: 30 / 100, 20 / 100 and 30 / 100.
    EXPECT_DOUBLE_EQ(0.3, curve.LargestShare());
    EXPECT_DOUBLE_EQ(0.2, curve.BelowRangeShare());
    EXPECT_DOUBLE_EQ(0.3, curve.AboveRangeShare());
    double sum = 0.0;
    // Only three classes were answered; the fake fills the other 61 with 0.
    for (LONG i = 0; i < curve.ClassCount(); ++i) sum += curve.ClassShare(i);
    EXPECT_DOUBLE_EQ(50.0 / 150.0, sum);  // well under the 50 % inside the range
    // Class indices outside 0 to 63 give a share of 0, not an error.
    EXPECT_EQ(0.0, curve.ClassShare(-1));
    EXPECT_EQ(0.0, curve.ClassShare(64));

    // No valid values: no class shares; the others divide by 1.
    a = Answer{};
    a.largest = 3;
    a.classes = {3};
    sdk.answers[9] = a;
    curve.Refresh();
    EXPECT_EQ(0, curve.GetCount());
    EXPECT_EQ(0.0, curve.ClassShare(0));
    // A largest count of 3 over a divisor of 1 gives 3.0.
    EXPECT_EQ(3.0, curve.LargestShare());
}

TEST(FreqSeriesTest, WithoutAnAnswerTheSeriesKeepsItsLastDistribution)
{
    FakeSdk sdk({{9, u"Bx1"}});
    ThresholdState thresholds;
    CHistogramCurve fresh(&sdk, 9, &thresholds);
    // Never answered: the request read back, no counts.
    EXPECT_EQ(0, fresh.GetCount());
    EXPECT_EQ(0.0, fresh.LargestShare());

    Answer a;
    a.total = 50;
    a.largest = 25;
    a.classes = {25, 25};
    sdk.answers[9] = a;
    // A second curve, constructed after the answer is registered, so its first request is
    // answered.
    CHistogramCurve curve(&sdk, 9, &thresholds);
    ASSERT_EQ(50, curve.GetCount());

    // The measurement is deleted: no request is written, the SDK does not answer.
    sdk.answers.clear();
    // Leaves the shared stream with no measurements, so the curve finds no record for id 9.
    sdk.Replace({});
    const std::size_t before = sdk.requests.size();
    curve.Refresh();
    EXPECT_EQ(nullptr, curve.Record());
    // The counts from the last answer stay: 25 of 50 is 0.5, both for the largest and for class 1.
    EXPECT_EQ(50, curve.GetCount());
    EXPECT_DOUBLE_EQ(0.5, curve.LargestShare());
    EXPECT_DOUBLE_EQ(25.0 / 50.0, curve.ClassShare(1));
    EXPECT_EQ(before + 1, sdk.requests.size());
}

// A threshold mode to enter first, the optional values given to SetThresholds (passed as pointers,
// or null when absent), and the mode and values the curve must report afterwards.
struct ThresholdCase {
    const char* name;
    LONG modeBefore;
    std::optional<QelStatedValue> t1;
    std::optional<QelStatedValue> t2;
    LONG mode;
    double threshold1;
    double threshold2;
};

class FreqSeriesThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(FreqSeriesThresholdTest, SetThresholdsFollowsTheStatesOfTheValues)
{
    const ThresholdCase c = GetParam();
    FakeSdk sdk({{9, u"Bx1"}});
    ThresholdState thresholds;
    CHistogramCurve curve(&sdk, 9, &thresholds);
    // Clears the thresholds so each case starts from none before modeBefore applies.
    curve.SetThresholds(nullptr, nullptr);
    if (c.modeBefore == HTHRESH_STEP) curve.ApplyStep(true, Plain(1.0));
    if (c.modeBefore == HTHRESH_BAND) curve.ApplyBand(true, Plain(1.0), Plain(2.0));
    // An empty optional becomes a null pointer.
    curve.SetThresholds(c.t1 ? &*c.t1 : nullptr, c.t2 ? &*c.t2 : nullptr);
    EXPECT_EQ(c.mode, curve.ThresholdMode()) << c.name;
    EXPECT_EQ(c.threshold1, curve.Threshold1()) << c.name;
    EXPECT_EQ(c.threshold2, curve.Threshold2()) << c.name;
}

// Expected values: A missing or invalid first value turns thresholds off but keeps the earlier
// band's 1 and 2. Two plain values make a band. A second value with state 1 makes a step on the
// first value, leaving 2 as the second. Coming from a step, two plain values stay a step, with 0
// as the second value.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreqSeriesThresholdTest,
    ::testing::Values(
        ThresholdCase{"no value", HTHRESH_BAND, std::nullopt, Plain(9.0), HTHRESH_NONE, 1.0, 2.0},
        ThresholdCase{"an invalid value", HTHRESH_BAND, QelStatedValue{5.0, kQelStateInvalid, 0}, Plain(9.0),
                      HTHRESH_NONE, 1.0, 2.0},
        ThresholdCase{"band", HTHRESH_BAND, Plain(5.0), Plain(9.0), HTHRESH_BAND, 5.0, 9.0},
        ThresholdCase{"band without its high value", HTHRESH_BAND, Plain(5.0), QelStatedValue{9.0, 1, 0},
                      HTHRESH_STEP, 5.0, 2.0},
        ThresholdCase{"step keeps its second value", HTHRESH_STEP, Plain(5.0), Plain(9.0), HTHRESH_STEP, 5.0, 0.0}));

TEST(FreqSeriesTest, StepAndBandSwitchTheSharedStateAndTakeItsValuesOnlyWhenNewToTheMode)
{
    FakeSdk sdk({{9, u"Bx1"}});
    ThresholdState thresholds;
    CHistogramCurve curve(&sdk, 9, &thresholds);

    // The first step writes the shared state. The request carries 1 at offset 28 and the value at
    // 32.
    curve.ApplyStep(true, Plain(25.0));
    EXPECT_EQ(HTHRESH_STEP, thresholds.mode);
    EXPECT_EQ(Plain(25.0), thresholds.step);
    EXPECT_EQ(1u, U32(sdk.requests.back(), 28));
    EXPECT_EQ(25.0, F64(sdk.requests.back(), 32));

    // Already in step mode: the state keeps its value, the series takes the new one.
    curve.ApplyStep(true, Plain(26.0));
    EXPECT_EQ(Plain(25.0), thresholds.step);
    EXPECT_EQ(26.0, curve.Threshold1());

    // Switching to the band is new to that mode, so the shared state takes both limits, and the
    // request carries 2.
    curve.ApplyBand(true, Plain(21.0), Plain(24.0));
    EXPECT_EQ(HTHRESH_BAND, thresholds.mode);
    EXPECT_EQ(Plain(21.0), thresholds.bandLow);
    EXPECT_EQ(Plain(24.0), thresholds.bandHigh);
    EXPECT_EQ(2u, U32(sdk.requests.back(), 28));

    // Turning the band off sets both the shared state and the curve to none, and the request
    // carries 0.
    curve.ApplyBand(false, Plain(0.0), Plain(0.0));
    EXPECT_EQ(HTHRESH_NONE, thresholds.mode);
    EXPECT_EQ(HTHRESH_NONE, curve.ThresholdMode());
    EXPECT_EQ(0u, U32(sdk.requests.back(), 28));
}

TEST(FreqSeriesTest, ANewCurveStartsWithTheThresholdsInForceWhenTheyAreValues)
{
    FakeSdk sdk({{9, u"Bx1"}});
    ThresholdState thresholds;
    // The shared state already holds a band before any curve exists.
    thresholds.mode = HTHRESH_BAND;
    thresholds.bandLow = Plain(21.0);
    thresholds.bandHigh = Plain(24.0);
    {
        // The new curve reads the band from the shared state into its first request, with the high
        // limit at offset 40.
        CHistogramCurve curve(&sdk, 9, &thresholds);
        EXPECT_EQ(HTHRESH_BAND, curve.ThresholdMode());
        EXPECT_EQ(2u, U32(sdk.requests.back(), 28));
        EXPECT_EQ(24.0, F64(sdk.requests.back(), 40));
    }
    thresholds.mode = HTHRESH_STEP;
    // An invalid step value makes the next new curve start with no thresholds, even though the
    // mode says step.
    thresholds.step = QelStatedValue{30.0, kQelStateInvalid, 0};
    CHistogramCurve curve(&sdk, 9, &thresholds);
    EXPECT_EQ(HTHRESH_NONE, curve.ThresholdMode());
    // The default class count.
    EXPECT_EQ(64, curve.ClassCount());
}

TEST(FreqSeriesTest, ThresholdSharesArePercentagesOfTheTotalByTheStatesMode)
{
    FakeSdk sdk({{9, u"Bx1"}});
    Answer a;
    a.total = 200;
    a.below = 50;
    a.band = 70;
    a.above = 80;
    sdk.answers[9] = a;
    ThresholdState thresholds;
    CHistogramCurve curve(&sdk, 9, &thresholds);
    QelStatedValue below, above, between;

    // With no thresholds, the shares stay value-initialised.
    curve.GetShares(below, above, between);  // no thresholds: nothing
    EXPECT_EQ(QelStatedValue{}, below);
    EXPECT_EQ(QelStatedValue{}, above);

    curve.ApplyStep(true, Plain(25.0));
    // Percentages of the total of 200: 50 below is 25 and 80 above is 40. A step has no between
    // share.
    curve.GetShares(below, above, between);
    EXPECT_EQ(Plain(25.0), below);
    EXPECT_EQ(Plain(40.0), above);
    EXPECT_EQ(QelStatedValue{}, between);

    curve.ApplyBand(true, Plain(21.0), Plain(24.0));
    // The band adds between: 70 of 200 is 35.
    curve.GetShares(below, above, between);
    EXPECT_EQ(Plain(25.0), below);
    EXPECT_EQ(Plain(40.0), above);
    EXPECT_EQ(Plain(35.0), between);

    // A second curve that asked for no thresholds reads its counts as 0.
    FakeSdk other({{3, u"Bx2"}});
    other.answers[3] = a;
    ThresholdState none;
    CHistogramCurve plain(&other, 3, &none);
    // The shared state switches to band only after this curve's request went out with no
    // thresholds, so its shares come out as plain 0 rather than the answered counts.
    none.mode = HTHRESH_BAND;
    plain.GetShares(below, above, between);
    EXPECT_EQ(Plain(0.0), below);
    EXPECT_EQ(Plain(0.0), between);
}

// ---- the automatic range --------------------------------------------------------------------

TEST(HistogramAutoRangeTest, OneCurveFrom20To30UnderAnAxisOf10To40)
{
    FakeSdk sdk({{9, u"Bx1", Plain(20.0), Plain(30.0), Plain(25.0)}});
    ThresholdState thresholds;
    CHistogramAxis axis;
    axis.Set(HAXIS_FIXED, Plain(10.0), Plain(40.0));
    HistogramCurveList curves;
    curves.push_back(std::make_unique<CHistogramCurve>(&sdk, 9, &thresholds));
    // Drops the constructor's request so only the walk's request is counted.
    sdk.requests.clear();

    UpdateAutoRange(axis, curves);
    // 5 % of the old span (1.5) around the data: 18.5 to 31.5; then 5 % of 13 each side.
    EXPECT_EQ(HAXIS_AUTO, axis.Mode());
    // 18.5 - 0.65 = 17.85 and 31.5 + 0.65 = 32.15, where 0.65 is 5 % of 31.5 - 18.5. The axis also
    // switches from fixed to auto.
    EXPECT_NEAR(17.85, axis.Minimum().value, 1e-12);
    EXPECT_NEAR(32.15, axis.Maximum().value, 1e-12);
    EXPECT_EQ(kQelStatePlain, axis.Minimum().state);
    // The curve takes the axis's new range.
    EXPECT_NEAR(17.85, curves[0]->RangeMin(), 1e-12);
    EXPECT_NEAR(32.15, curves[0]->RangeMax(), 1e-12);
    // The active curve was refreshed over the working range of the walk.
    ASSERT_EQ(1u, sdk.requests.size());
    // The request went out in auto mode (0) over the old 10 to 40, before the new limits were set.
    EXPECT_EQ(0u, U32(sdk.requests[0], 24));
    EXPECT_EQ(10.0, F64(sdk.requests[0], 8));
    EXPECT_EQ(40.0, F64(sdk.requests[0], 16));
}

TEST(HistogramAutoRangeTest, LaterCurvesWidenOnlyWithValidStatisticsAndInactiveOnesDoNotCount)
{
    FakeSdk sdk({{1, u"Bx1", Plain(20.0), Plain(30.0)},
                 {2, u"Bx2", QelStatedValue{0.0, kQelStateInvalid, 0}, Plain(50.0)},
                 {3, u"Bx3", Plain(-100.0), Plain(100.0)},
                 {4, u"Bx4", Plain(kNaN), Plain(kNaN)}});
    ThresholdState thresholds;
    CHistogramAxis axis;
    axis.Set(HAXIS_AUTO, Plain(10.0), Plain(40.0));
    HistogramCurveList curves;
    for (LONG id : {1, 2, 3, 4}) curves.push_back(std::make_unique<CHistogramCurve>(&sdk, id, &thresholds));
    // Curve 3 is made inactive, so its -100 to 100 must not widen the range.
    curves[2]->style.active = 0;

    UpdateAutoRange(axis, curves);
    // Curve 1 sets 20 - 1.5 and 30 + 1.5 (18.5, 31.5); curve 2 raises the maximum to
    // 50 + 0.65 but its invalid minimum does not lower anything; 3 is inactive, 4 has no
    // numbers. Then 5 % of 32.15 each side.
    const double low = 18.5;
    // After curve 1 the span is 31.5 - 18.5 = 13, so curve 2 widens its maximum by 0.65.
    const double high = 50.0 + 0.05 * 13.0;
    // 5 % of 50.65 - 18.5 = 32.15, about 1.61.
    const double margin = 0.05 * (high - low);
    EXPECT_NEAR(low - margin, axis.Minimum().value, 1e-9);
    EXPECT_NEAR(high + margin, axis.Maximum().value, 1e-9);
    // Every curve takes the new minimum, the inactive one and the one with no numbers included.
    for (const auto& c : curves) EXPECT_NEAR(low - margin, c->RangeMin(), 1e-9);
}

TEST(HistogramAutoRangeTest, WithoutAnActiveCurveTheOldLimitsWidenAndStayInvalid)
{
    CHistogramAxis axis;
    axis.Set(HAXIS_AUTO, Plain(10.0), Plain(40.0));
    // With no curves, the old span of 30 widens by 1.5 on each side, and both limits are marked
    // invalid.
    UpdateAutoRange(axis, {});
    EXPECT_EQ((QelStatedValue{8.5, kQelStateInvalid, 0}), axis.Minimum());
    EXPECT_EQ((QelStatedValue{41.5, kQelStateInvalid, 0}), axis.Maximum());
}

// ---- the axis and the viewer's image --------------------------------------------------------

class FakeImage final : public com::DualImpl<IQelImage, IQelImageNotImpl> {
public:
    // Unit reported by get_TempUnit; 0 here, and the Fahrenheit test sets 1.
    SHORT unit = 0;
    std::u16string unitText = u"\u00B0C";
    // Whole or half values, exact in float, so the axis limits compare exactly after conversion to
    // double.
    float scaleMin = 22.0f;
    float scaleMax = 36.5f;
    // A log of GetScale and conversion calls, for checking which ones a refresh makes.
    std::vector<std::string> calls;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelImage) {
            *ppv = static_cast<IQelImage*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Never deletes; the image lives on the test's stack.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE get_TempUnit(SHORT* p) override
    {
        *p = unit;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_OutputUnitStr(BSTR* p) override
    {
        *p = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(unitText.data()), static_cast<UINT>(unitText.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetScale(FLOAT* pMin, FLOAT* pMax, SHORT* type, LONG* error) override
    {
        calls.push_back("GetScale");
        *pMin = scaleMin;
        *pMax = scaleMax;
        *type = 0;
        *error = 0;
        return S_OK;
    }
    // From Celsius (0) to Fahrenheit (1).
    HRESULT STDMETHODCALLTYPE CvtToNewScaleIRVal(SHORT oldOutput, DOUBLE*, DOUBLE*, DOUBLE* values, LONG n, SHORT,
                                                 LONG* error) override
    {
        calls.push_back("Cvt " + std::to_string(oldOutput) + " " + std::to_string(n));
        // Converts in place, whatever the target unit: 20 becomes 68 and 30 becomes 86. The call
        // is logged with the source unit and the count.
        for (LONG i = 0; i < n; ++i) values[i] = values[i] * 1.8 + 32.0;
        *error = 0;
        return S_OK;
    }
    ULONG refs = 1;
};

TEST(HistogramAxisTest, StartsInFahrenheitOnTheColourScaleFrom10To40)
{
    CHistogramAxis axis;
    // A fresh axis: colour-scale mode, unit 1 in degrees Fahrenheit, 10 to 40, a percentage top of
    // 0.5, not fixed.
    EXPECT_EQ(HAXIS_IRSCALE, axis.Mode());
    EXPECT_EQ(1, axis.TempUnit());
    EXPECT_EQ(u"\u00B0F", axis.UnitText());
    EXPECT_EQ(Plain(10.0), axis.Minimum());
    EXPECT_EQ(Plain(40.0), axis.Maximum());
    EXPECT_EQ(0.5f, axis.PercentMax());
    EXPECT_EQ(0, axis.PercentFixed());
    axis.SetPercentMax(0.0f);
    // A zero or NaN percentage top is raised to the floor of 0.001.
    EXPECT_EQ(0.001f, axis.PercentMax());
    axis.SetPercentMax(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0.001f, axis.PercentMax());
}

TEST(HistogramAxisTest, AFixedAxisConvertsItsLimitsIntoTheImagesNewUnitAndKeepsThem)
{
    FakeImage image;
    image.unit = 1;
    image.unitText = u"\u00B0F";
    CHistogramAxis axis;
    axis.Set(HAXIS_FIXED, Plain(20.0), Plain(30.0));
    axis.SetTempUnit(0);
    // The axis starts in unit 0 and the image reports unit 1, so the refresh must convert.
    axis.SetImage(&image);
    axis.RefreshFromImage();
    EXPECT_EQ(1, axis.TempUnit());
    // Both limits went through one conversion call of two values: 20 × 1.8 + 32 and 30 × 1.8 + 32.
    EXPECT_DOUBLE_EQ(68.0, axis.Minimum().value);
    EXPECT_DOUBLE_EQ(86.0, axis.Maximum().value);
    EXPECT_EQ((std::vector<std::string>{"Cvt 0 2"}), image.calls);  // no scale read when fixed

    // The same unit again: nothing is converted.
    axis.RefreshFromImage();
    EXPECT_DOUBLE_EQ(68.0, axis.Minimum().value);
    axis.SetImage(nullptr);
}

TEST(HistogramAxisTest, TheColourScaleModesReadTheScaleOrFallBackTo10To40)
{
    FakeImage image;
    image.unitText = u"\u00B0C";
    CHistogramAxis axis;
    axis.SetImage(&image);
    // In colour-scale mode the refresh reads GetScale and takes 22 to 36.5 as its limits.
    axis.RefreshFromImage();  // the unit changes, but only a fixed axis converts
    EXPECT_EQ(0, axis.TempUnit());
    EXPECT_EQ(u"\u00B0C", axis.UnitText());
    EXPECT_EQ(Plain(22.0), axis.Minimum());
    EXPECT_EQ(Plain(36.5), axis.Maximum());
    EXPECT_EQ((std::vector<std::string>{"GetScale"}), image.calls);

    axis.SetImage(nullptr);
    axis.RefreshFromImage();  // without an image nothing changes
    EXPECT_EQ(Plain(22.0), axis.Minimum());
    // With no image, reading the colour scale falls back to 10 to 40.
    axis.ReadIRScale();
    EXPECT_EQ(Plain(10.0), axis.Minimum());
    EXPECT_EQ(Plain(40.0), axis.Maximum());

    axis.Set(HAXIS_FIXED, Plain(1.0), Plain(2.0));
    // A fixed axis ignores the colour scale.
    axis.ReadIRScale();
    EXPECT_EQ(Plain(1.0), axis.Minimum());
}

// ---- records 1001 and 1002 ------------------------------------------------------------------

// Bytes written field by field at their offsets; what lies past the end is cut off, so one
// writer serves records and blocks cut short.
struct Bytes {
    std::vector<std::uint8_t> b;
    explicit Bytes(std::size_t n) : b(n, 0) {}
    // Writes past the end are dropped, which is how a short buffer cuts a record off.
    void put(std::size_t at, std::uint8_t v)
    {
        if (at < b.size()) b[at] = v;
    }
    // Little-endian by explicit shifts, independent of the host's byte order.
    Bytes& u16(std::size_t at, std::uint16_t v)
    {
        put(at, static_cast<std::uint8_t>(v));
        put(at + 1, static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    Bytes& u32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) put(at + static_cast<std::size_t>(i), static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Stores the float's bit pattern.
    Bytes& f32(std::size_t at, float v) { return u32(at, std::bit_cast<std::uint32_t>(v)); }
    Bytes& f64(std::size_t at, double v)
    {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        // Low word first, then high word, giving the 8-byte little-endian layout.
        return u32(at, static_cast<std::uint32_t>(bits)).u32(at + 4, static_cast<std::uint32_t>(bits >> 32));
    }
    // Size, tag and version at 0, 4 and 8; the bytes up to 20 stay zero.
    Bytes& head(std::uint32_t size, std::uint32_t tag, std::uint32_t version)
    {
        return u32(0, size).u32(4, tag).u32(8, version);
    }
};

// Tag and version are read from offsets 4 and 8 in host order, so b must hold at least 12 bytes.
QelRecord RecordOf(const std::vector<std::uint8_t>& b)
{
    QelRecord r;
    r.bytes = b;
    r.size = static_cast<DWORD>(b.size());
    std::memcpy(&r.tag, b.data() + 4, 4);
    std::memcpy(&r.version, b.data() + 8, 4);
    return r;
}

Bytes AxisRecord(std::uint32_t version, std::size_t size = 62)
{
    Bytes b(size);
    b.head(static_cast<std::uint32_t>(size), 1002, version);
    b.u16(20, 0).f64(22, 31.5).u32(30, 2).f64(38, -4.25).u32(46, 1).f32(54, 0.25f).u16(58, 1).u16(60, 2);
    return b;
}

TEST(HistogramRecordsTest, TheAxisRecordIsLaidOutAsStored)
{
    CHistogramAxis axis;
    // The minimum's state of 1 must survive the round trip along with its value.
    axis.Set(HAXIS_FIXED, QelStatedValue{-4.25, 1, 0}, Plain(31.5));
    axis.SetPercentMax(0.25f);
    axis.SetPercentFixed(1);
    axis.SetTempUnit(2);
    // Must match the version-2 record byte for byte.
    EXPECT_EQ(AxisRecord(2).b, axis.RecordBytes());
}

TEST(HistogramRecordsTest, AnAxisRecordOfVersion1LeavesTheUnitAndOneOfVersion2SetsIt)
{
    CHistogramAxis axis;
    // Sixty bytes end just before the unit.
    const Bytes v1 = AxisRecord(1, 60);
    axis.ApplyRecord(RecordOf(v1.b));
    EXPECT_EQ(HAXIS_FIXED, axis.Mode());
    EXPECT_EQ((QelStatedValue{-4.25, 1, 0}), axis.Minimum());
    EXPECT_EQ(Plain(31.5), axis.Maximum());
    EXPECT_EQ(0.25f, axis.PercentMax());
    EXPECT_EQ(1, axis.PercentFixed());
    // The unit keeps its default of 1.
    EXPECT_EQ(1, axis.TempUnit());

    const Bytes v2 = AxisRecord(2);
    axis.ApplyRecord(RecordOf(v2.b));
    EXPECT_EQ(2, axis.TempUnit());
}

struct BadAxisCase {
    const char* name;
    Bytes bytes;
};

TEST(HistogramRecordsTest, AnAxisRecordTooShortOrWithoutNumbersIsRefusedWhole)
{
    Bytes nanMax = AxisRecord(2);
    nanMax.f64(22, kNaN);
    Bytes infMin = AxisRecord(2);
    infMin.f64(38, -std::numeric_limits<double>::infinity());
    Bytes nanPercent = AxisRecord(2);
    nanPercent.f32(54, std::numeric_limits<float>::quiet_NaN());
    // Sixty bytes: a version-2 record that stops before its unit.
    Bytes shortV2 = AxisRecord(2, 60);
    shortV2.head(60, 1002, 2);
    // Fifty-eight bytes: a version-1 record that stops before percentFixed.
    Bytes shortV1 = AxisRecord(1, 58);
    shortV1.head(58, 1002, 1);
    const BadAxisCase cases[] = {{"NaN maximum", nanMax},
                                 {"infinite minimum", infMin},
                                 {"NaN percentage", nanPercent},
                                 {"version 2 without the unit", shortV2},
                                 {"version 1 without percentFixed", shortV1}};
    for (const BadAxisCase& c : cases) {
        // A fresh axis for each case, so the defaults checked below show that nothing of a refused
        // record was applied.
        CHistogramAxis axis;
        try {
            axis.ApplyRecord(RecordOf(c.bytes.b));
            // Reached only when no exception was thrown.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const CQelArchiveError& e) {
            // Each refusal carries the archive error code 36.
            EXPECT_EQ(36, e.code) << c.name;
        }
        EXPECT_EQ(HAXIS_IRSCALE, axis.Mode()) << c.name;
        EXPECT_EQ(Plain(10.0), axis.Minimum()) << c.name;
        EXPECT_EQ(0.5f, axis.PercentMax()) << c.name;
        EXPECT_EQ(1, axis.TempUnit()) << c.name;
    }
    // Version 0 is passed over.
    CHistogramAxis axis;
    Bytes v0 = AxisRecord(0);
    axis.ApplyRecord(RecordOf(v0.b));
    EXPECT_EQ(HAXIS_IRSCALE, axis.Mode());
}

Bytes PlotRecord()
{
    // A 96-byte version-1 record: grid lines at 20, table shown at 24, hide inactive at 28; plot,
    // text and scale colours at 32, 36 and 40; the table's back and text colours at 44 and 48; ten
    // shown flags from 52; show class width at 92.
    Bytes b(96);
    b.head(96, 1001, 1);
    b.u32(20, 0).u32(24, 1).u32(28, 1).u32(32, 0x00EEDDCC).u32(36, 0x000000FF).u32(40, 0x0000FF00);
    b.u32(44, 0x00FF0000).u32(48, 0x00123456);
    // Shown flags of columns 0, 1, 3, 2, 6, 5, 4, 7, 8, 9: here 0 yes, 1 no, 3 yes, 2 no,
    // 6 yes, 5 no, 4 yes, 7 no, 8 yes, 9 no.
    const std::uint32_t flags[10] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    // Flag k is the shown state of the k-th column in the stored order, not of column k.
    for (std::size_t i = 0; i < 10; ++i) b.u32(52 + 4 * i, flags[i]);
    b.u32(92, 1);
    return b;
}

TEST(HistogramRecordsTest, ThePlotRecordIsLaidOutAsStoredWithItsColumnOrder)
{
    ThresholdState thresholds;
    CHistogramAxis axis;
    CHistogramPlot plot(&axis, &thresholds);
    plot.InitTable(nullptr);
    plot.SetGridLines(0);
    plot.SetTableShown(1);
    plot.SetHideInactive(1);
    plot.SetPlotColor(0x00EEDDCC);
    plot.SetTextColor(0x000000FF);
    plot.SetScaleColor(0x0000FF00);
    plot.Table().SetBackColor(0x00FF0000);
    plot.Table().SetTextColor(0x00123456);
    // Columns 0, 3, 6, 4 and 8 are the ones whose stored positions hold 1.
    for (int column : {0, 3, 6, 4, 8}) plot.Table().SetColumnShown(column, true);
    for (int column : {1, 2, 5, 7, 9}) plot.Table().SetColumnShown(column, false);
    plot.SetShowClassWidth(1);
    EXPECT_EQ(PlotRecord().b, plot.RecordBytes());

    // A second plot reads the record back and must reproduce every field.
    CHistogramPlot read(&axis, &thresholds);
    read.InitTable(nullptr);
    const Bytes b = PlotRecord();
    read.ApplyRecord(RecordOf(b.b));
    EXPECT_EQ(0, read.GridLines());
    EXPECT_EQ(1, read.HideInactive());
    EXPECT_EQ(0x00EEDDCCu, read.PlotColor());
    EXPECT_EQ(0x000000FFu, read.TextColor());
    EXPECT_EQ(0x0000FF00u, read.ScaleColor());
    EXPECT_EQ(0x00FF0000u, read.Table().BackColor());
    EXPECT_EQ(0x00123456u, read.Table().TextColor());
    EXPECT_EQ(1, read.ShowClassWidth());
    for (int column = 0; column < 10; ++column)
        EXPECT_EQ(column == 0 || column == 3 || column == 6 || column == 4 || column == 8,
                  read.Table().IsColumnShown(column))
            << column;

    // One byte too short for show class width at 92, so the whole record is refused.
    Bytes shortRecord(92);
    shortRecord.head(92, 1001, 1);
    CHistogramPlot untouched(&axis, &thresholds);
    EXPECT_THROW(untouched.ApplyRecord(RecordOf(shortRecord.b)), CQelArchiveError);
    // Grid lines keep their default of 1, so nothing was applied before the refusal.
    EXPECT_EQ(1, untouched.GridLines());
}

TEST(HistogramRecordsTest, PlotAndAxisComeBackFromTheirArchiveObjects)
{
    ThresholdState thresholds;
    CHistogramAxis axis;
    axis.Set(HAXIS_AUTO, Plain(12.5), Plain(33.0));
    axis.SetPercentMax(0.75f);
    CHistogramPlot plot(&axis, &thresholds);
    plot.InitTable(nullptr);
    plot.SetPlotColor(0x00ABCDEF);
    plot.Table().SetColumnShown(HCOL_BETWEEN, true);

    // An empty stream to write into, rewound before reading.
    CComPtr<IStream> stream = StreamOf({});
    {
        // The first argument selects writing; the reader below passes false.
        CQelArchive ar(true, "Histogram");
        ASSERT_TRUE(ar.Attach(stream));
        ar.WriteBeginObject();
        // A version-0 1001 record in the outer object, followed by the plot's own object.
        ar.WriteRecord(QelRecordWriter(1001, 0).bytes());
        // The plot's object with a record it does not know and a nested object before its own.
        ar.WriteBeginObject();
        ar.WriteRecord(QelRecordWriter(4242, 1).bytes());
        ar.WriteBeginObject();
        ar.WriteRecord(QelRecordWriter(1001, 1).bytes());
        ar.WriteEndObject();
        ar.WriteRecord(plot.RecordBytes());
        ar.WriteEndObject();
        // A version-0 1002 record, followed by the object axis.Serialize writes.
        ar.WriteRecord(QelRecordWriter(1002, 0).bytes());
        axis.Serialize(ar);
        ar.WriteEndObject();
        // Finishes the archive before the scope ends and the stream is read back.
        ar.Finish();
    }
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    // A separate threshold state, so nothing reaches the read plot through shared state.
    ThresholdState otherThresholds;
    CHistogramAxis readAxis;
    CHistogramPlot readPlot(&readAxis, &otherThresholds);
    readPlot.InitTable(nullptr);
    CQelArchive ar(false, "Histogram");
    ASSERT_TRUE(ar.Attach(stream));
    std::vector<DWORD> markers;
    // The callback sees the outer object's records; on each of the two tags it hands the archive
    // to the owner's Serialize to read the object that follows.
    ar.ReadObject([&](const QelRecord& rec) {
        markers.push_back(rec.tag);
        if (rec.tag == 1001) readPlot.Serialize(ar);
        if (rec.tag == 1002) readAxis.Serialize(ar);
    });
    // Only the two outer records reach the callback; the records inside the plot's object do not.
    EXPECT_EQ((std::vector<DWORD>{1001, 1002}), markers);
    EXPECT_EQ(0x00ABCDEFu, readPlot.PlotColor());
    EXPECT_TRUE(readPlot.Table().IsColumnShown(HCOL_BETWEEN));
    EXPECT_EQ(HAXIS_AUTO, readAxis.Mode());
    EXPECT_EQ(Plain(33.0), readAxis.Maximum());
    EXPECT_EQ(0.75f, readAxis.PercentMax());
}

// ---- the older settings block ---------------------------------------------------------------

Bytes LegacyBlock(std::uint32_t version, std::size_t size = 228)
{
    Bytes b(size);
    b.u32(0, static_cast<std::uint32_t>(size)).u32(4, version);
    if (size >= 40) b.u32(8, 0).u32(12, 0).u32(16, 1).u32(20, 0x00C0C0C0).u32(24, 0x00000080).u32(28, 0x00008000);
    if (size >= 40) b.u32(32, 0x00800000).u32(36, 0x00404040);
    if (size >= 82) b.u16(48, 0).f64(50, 45.0).u32(58, 2).f64(66, 15.0).u32(74, 2);
    if (size >= 218)
        for (std::size_t i = 0; i < 10; ++i) b.u32(178 + 4 * i, i % 2 == 0 ? 1 : 0);  // 0, 3, 6, 4, 8
    if (size >= 228) b.u16(218, 1).f32(220, 0.3f).u32(224, 1);
    return b;
}

TEST(HistogramLegacyTest, TheSettingsBlockGivesWhatItsVersionHolds)
{
    for (std::uint32_t version : {1u, 2u, 3u}) {
        ThresholdState thresholds;
        CHistogramAxis axis;
        CHistogramPlot plot(&axis, &thresholds);
        plot.InitTable(nullptr);
        // Column 1 is shown before the block is applied, so its state afterwards reveals whether
        // the block's flags were taken.
        plot.Table().SetColumnShown(1, true);
        const Bytes block = LegacyBlock(version);
        // The same bytes feed both the plot and the axis, each taking its own fields.
        plot.ApplyLegacyBlock(block.b);
        axis.ApplyLegacyBlock(block.b);
        SCOPED_TRACE(version);
        EXPECT_EQ(0, plot.GridLines());
        EXPECT_EQ(0, plot.TableShown());
        EXPECT_EQ(1, plot.HideInactive());
        EXPECT_EQ(0x00C0C0C0u, plot.PlotColor());
        EXPECT_EQ(0x00404040u, plot.Table().TextColor());
        EXPECT_EQ(HAXIS_FIXED, axis.Mode());
        EXPECT_EQ(Plain(15.0), axis.Minimum());
        EXPECT_EQ(Plain(45.0), axis.Maximum());
        // Version 1 leaves the columns as they were, and from version 2 the flags apply. Only
        // version 3 sets the percentage top, percentFixed and show class width; otherwise they
        // keep 0.5, 0 and 0.
        EXPECT_EQ(version >= 2, plot.Table().IsColumnShown(3));
        EXPECT_EQ(version < 2, plot.Table().IsColumnShown(1));
        EXPECT_EQ(version >= 3 ? 0.3f : 0.5f, axis.PercentMax());
        EXPECT_EQ(version >= 3 ? 1 : 0, axis.PercentFixed());
        EXPECT_EQ(version >= 3 ? 1 : 0, plot.ShowClassWidth());
    }
}

TEST(HistogramLegacyTest, ACutBlockGivesTheFieldsItHoldsAndNoNumbersAreNotTaken)
{
    ThresholdState thresholds;
    CHistogramAxis axis;
    CHistogramPlot plot(&axis, &thresholds);
    plot.InitTable(nullptr);
    plot.Table().SetColumnShown(1, true);
    // A version 3 block that ends after the axis limits.
    Bytes cut = LegacyBlock(3, 82);
    // Eighty-two bytes hold the colours and axis limits but neither the column flags nor the last
    // three fields.
    plot.ApplyLegacyBlock(cut.b);
    axis.ApplyLegacyBlock(cut.b);
    EXPECT_EQ(0x00C0C0C0u, plot.PlotColor());
    EXPECT_EQ(Plain(15.0), axis.Minimum());
    EXPECT_EQ(0.5f, axis.PercentMax());
    EXPECT_EQ(0, plot.ShowClassWidth());
    // With no flags in the block, column 1 stays as set.
    EXPECT_TRUE(plot.Table().IsColumnShown(1));

    Bytes bad = LegacyBlock(3);
    bad.f64(50, std::numeric_limits<double>::infinity()).f32(220, std::numeric_limits<float>::quiet_NaN());
    CHistogramAxis other;
    // An infinite maximum keeps the axis from taking the mode and both limits, and a NaN top keeps
    // 0.5.
    other.ApplyLegacyBlock(bad.b);
    EXPECT_EQ(HAXIS_IRSCALE, other.Mode());
    EXPECT_EQ(Plain(40.0), other.Maximum());
    EXPECT_EQ(0.5f, other.PercentMax());

    // Nothing at all, and a block that ends inside its version word.
    other.ApplyLegacyBlock({});
    Bytes tiny(6);
    other.ApplyLegacyBlock(tiny.b);
    EXPECT_EQ(HAXIS_IRSCALE, other.Mode());
}

// ---- drawing --------------------------------------------------------------------------------

struct Drawn {
    // Draw's return value, left at -1 until the draw has run.
    int result = -1;
    std::vector<win::MetaRecord> records;
    // Filters the records by function, keeping their order.
    std::vector<win::MetaRecord> Of(win::MetaFunction f) const
    {
        std::vector<win::MetaRecord> out;
        for (const auto& r : records)
            if (r.function == f) out.push_back(r);
        return out;
    }
    // The texts drawn, in order.
    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> out;
        for (const auto& r : Of(win::MetaFunction::ExtTextOutW)) out.push_back(r.text);
        return out;
    }
};

// Draws into a metafile DC whose attribute DC is a display DC, so font metrics and text extents
// come from the display while every GDI call is recorded. The attribute DC is released before the
// metafile is closed, and the records are read before the metafile and the display DC are deleted.
Drawn DrawInto(CHistogramPlot& plot, const RECT& rect, const HistogramCurveList& curves)
{
    Drawn d;
    HDC display = win::CreateDisplayDC();
    CQelMetaFileDC dc;
    EXPECT_TRUE(dc.Create());
    dc.SetAttribDC(display);
    d.result = plot.Draw(dc, rect, curves);
    dc.ReleaseAttribDC();
    HMETAFILE mf = dc.Close();
    EXPECT_TRUE(win::GetMetaFileRecords(mf, d.records));
    DeleteMetaFile(mf);
    DeleteDC(display);
    return d;
}

// A plot 1090 x 800 wide: the axes run from x 90 to 1000 (910 units), from y 42 (the font's
// 22 and 20) down to 720 (80 above the bottom, without a table).
constexpr RECT kRect{0, 0, 1090, 800};
// Plot area edges used throughout: 910 units wide, and kBottom - kTop = 678 units high for the
// percentage axis's top.
constexpr LONG kLeft = 90;
constexpr LONG kRight = 1000;
constexpr LONG kTop = 42;
constexpr LONG kBottom = 720;

struct PlotRig {
    // Declared before plot, which is constructed with their addresses.
    ThresholdState thresholds;
    CHistogramAxis axis;
    CHistogramPlot plot{&axis, &thresholds};
    // Measurement 9 has statistics; 3 and 4 have none.
    FakeSdk sdk{{{9, u"Bx1", Plain(20.5), Plain(29.5), Plain(25.0)}, {3, u"Bx2"}, {4, u"Li1"}}};
    HistogramCurveList curves;

    PlotRig()
    {
        plot.InitTable(nullptr);
        // No table, a fixed 20 to 30 axis and a fixed 50 % percentage top, so the layout matches
        // the constants above and drawing does not move the top.
        plot.SetTableShown(0);
        axis.Set(HAXIS_FIXED, Plain(20.0), Plain(30.0));
        axis.SetPercentFixed(1);
        axis.SetPercentMax(0.5f);
    }
    CHistogramCurve& Add(LONG id, LONG classes, const Answer& a)
    {
        // Registered before construction, so the curve's first request is already answered.
        sdk.answers[id] = a;
        curves.push_back(std::make_unique<CHistogramCurve>(&sdk, id, &thresholds));
        // The class count is set and then refreshed, so the answer covers that many classes; style
        // sets colour 0x0000FF, width 2 and a solid pen.
        curves.back()->SetClassCount(classes);
        curves.back()->style.Set(0x0000FF, 2, PS_SOLID);
        curves.back()->Refresh();
        // The curve lives in a unique_ptr, so the reference stays valid as more curves are added.
        return *curves.back();
    }
};

TEST(HistogramDrawTest, ThePlotAreaFollowsTheFontTheMarginsAndTheTable)
{
    PlotRig rig;
    Answer a;
    a.total = 10;
    a.classes = {10};
    rig.Add(9, 64, a).SetRange(Plain(20.0), Plain(30.0));
    EXPECT_EQ(1, DrawInto(rig.plot, kRect, rig.curves).result);
    const RECT r = rig.plot.PlotRect();
    EXPECT_EQ((std::vector<LONG>{kLeft, kTop, kRight, kBottom}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
    // Eighty below the plot's bottom: the bottom of the 800-unit rect.
    EXPECT_EQ(kBottom + 80, rig.plot.ClassWidthLineY());

    // The table under the plot: one row and its header (90) at the bottom.
    rig.plot.SetTableShown(1);
    DrawInto(rig.plot, kRect, rig.curves);
    // 800 - 90 - 80 = 630.
    EXPECT_EQ(800 - 90 - 80, rig.plot.PlotRect().bottom);
    // Showing the class width takes the font's height and 10 more.
    rig.plot.SetShowClassWidth(1);
    const Drawn d = DrawInto(rig.plot, kRect, rig.curves);
    // 800 - 90 - 112 = 598.
    EXPECT_EQ(800 - 90 - (22 + 90), rig.plot.PlotRect().bottom);
    // 10 / 64 classes: 0.156 units each, in the axis unit.
    const auto texts = d.Texts();
    // The unit is the axis's default degrees Fahrenheit, since no image set it.
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), u"Class width: 0.156 \u00B0F"));
}

TEST(HistogramDrawTest, BarsNarrowerThan5UnitsAreDrawn5WideAndClassesOnOneXAsTheTallest)
{
    PlotRig rig;
    // 2000 classes over 910 units: 0.455 each, so classes 0 and 1 share x 92 (and 2, at
    // 0.91, rounds to 93).
    Answer a;
    a.total = 100;
    a.classes = {10, 50, 20};
    rig.Add(9, 2000, a);
    const Drawn d = DrawInto(rig.plot, kRect, rig.curves);
    const auto bars = d.Of(win::MetaFunction::Rectangle);
    // Classes 0 and 1 both land on x 92 and are drawn once at the taller share; class 2 lands on
    // 93. Each bar is widened to 5 units.
    ASSERT_EQ(2u, bars.size());
    // scale: 678 units for 50 %: 1356 per share. Class 1's share is 50 / 100.
    EXPECT_EQ((std::vector<LONG>{92, kBottom - 678, 97, kBottom}), bars[0].params);
    EXPECT_EQ((std::vector<LONG>{93, kBottom - 271, 98, kBottom}), bars[1].params);  // 0.2 x 1356 = 271.2
}

TEST(HistogramDrawTest, BarsAreClassWideFromTwoUnitsRightOfTheAxisAndKeptUnderItsTop)
{
    PlotRig rig;
    Answer a;
    a.total = 100;
    a.classes = {0, 100, 25};
    CHistogramCurve& curve = rig.Add(9, 10, a);
    const Drawn d = DrawInto(rig.plot, kRect, rig.curves);
    const auto bars = d.Of(win::MetaFunction::Rectangle);
    // 910 units over 10 classes gives 91 each; class 0 has a share of 0.
    ASSERT_EQ(2u, bars.size());  // an empty class draws nothing
    // 91 units a class; a share of 1 over a 50 % axis is held at the top.
    EXPECT_EQ((std::vector<LONG>{92 + 91, kTop, 92 + 91 + 91, kBottom}), bars[0].params);
    // 25 of 100 is 0.25, and 0.25 × 1356 = 339 units high.
    EXPECT_EQ((std::vector<LONG>{92 + 182, kBottom - 339, 92 + 182 + 91, kBottom}), bars[1].params);

    // More than 10000 classes: no bars.
    curve.SetClassCount(10001);
    curve.Refresh();
    EXPECT_TRUE(DrawInto(rig.plot, kRect, rig.curves).Of(win::MetaFunction::Rectangle).empty());
    // Fewer than 2 (only a curve made so can have them): none either.
    PlotRig other;
    a.classes = {100};  // a class that would show
    other.sdk.answers[9] = a;
    // The fourth constructor argument gives the curve a single class.
    other.curves.push_back(std::make_unique<CHistogramCurve>(&other.sdk, 9, &other.thresholds, 1));
    EXPECT_TRUE(DrawInto(other.plot, kRect, other.curves).Of(win::MetaFunction::Rectangle).empty());
}

struct StepCase {
    double step;
    LONG x;
};

class HistogramStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(HistogramStepTest, TheStepLineStaysOnThePlot)
{
    const StepCase c = GetParam();
    PlotRig rig;
    // Setting the step value alone does not draw it; the shared state must also mark it plain.
    rig.plot.SetStep(c.step);
    rig.thresholds.step.state = kQelStatePlain;
    const Drawn d = DrawInto(rig.plot, kRect, rig.curves);
    // The step line: from just above the bottom up to 10 over the top.
    bool found = false;
    for (std::size_t i = 0; i + 1 < d.records.size(); ++i) {
        const auto& m = d.records[i];
        const auto& l = d.records[i + 1];
        if (m.function == win::MetaFunction::MoveToEx && l.function == win::MetaFunction::LineTo &&
            m.params == std::vector<LONG>{c.x, kBottom - 1} && l.params == std::vector<LONG>{c.x, kTop - 10})
            found = true;
    }
    EXPECT_TRUE(found) << c.step;
}

// 25 lies halfway, at 90 + 455 = 545. Values at or below 20 are drawn at kLeft, and values at or
// above 30 at kRight + 1, including values as far out as 1e300.
INSTANTIATE_TEST_SUITE_P(Positions, HistogramStepTest,
                         ::testing::Values(StepCase{25.0, 545}, StepCase{15.0, kLeft}, StepCase{20.0, kLeft},
                                           StepCase{35.0, kRight + 1}, StepCase{1e300, kRight + 1},
                                           StepCase{-1e300, kLeft}));

TEST(HistogramDrawTest, TheBandIsFilledFromItsLowEdgeToTwoPastItsHighEdge)
{
    PlotRig rig;
    // The band's fill takes its colour from the shared threshold state.
    rig.thresholds.bandColor = 0x00ABCDEF;
    rig.plot.SetBandLow(22.0);
    rig.plot.SetBandHigh(24.5);
    const Drawn d = DrawInto(rig.plot, kRect, rig.curves);
    const auto fills = d.Of(win::MetaFunction::FillRect);
    ASSERT_GE(fills.size(), 2u);  // the plot area, then the band
    // 22 -> 90 + 182, 24.5 -> 90 + round(409.5) = 500
    EXPECT_EQ(272, fills[1].params[0]);
    // Ten units above the plot's top, like the step line.
    EXPECT_EQ(kTop - 10, fills[1].params[1]);
    // 500 + 2.
    EXPECT_EQ(502, fills[1].params[2]);
    EXPECT_EQ(kBottom, fills[1].params[3]);
    const auto texts = d.Texts();
    // The threshold values are drawn with one decimal.
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), u"22.0"));
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), u"24.5"));
}

// Where the plot's font puts text: its width and average character width.
struct TextMetrics {
    LONG avg = 0;
    LONG Width(CHistogramPlot& plot, std::u16string_view text) const
    {
        HDC display = win::CreateDisplayDC();
        // Selects the plot's font, measures, and restores the old font before deleting the DC.
        const HGDIOBJ old = SelectObject(display, plot.Font().m_hFont);
        SIZE size{};
        GetTextExtentPoint32W(display, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()), &size);
        SelectObject(display, old);
        DeleteDC(display);
        return size.cx;
    }
    explicit TextMetrics(CHistogramPlot& plot)
    {
        HDC display = win::CreateDisplayDC();
        const HGDIOBJ old = SelectObject(display, plot.Font().m_hFont);
        TEXTMETRICW tm{};
        GetTextMetricsW(display, &tm);
        // The average character width of the plot's font, used for the gaps between value texts.
        avg = tm.tmAveCharWidth;
        SelectObject(display, old);
        DeleteDC(display);
    }
};

// The x of a text drawn at y 5 (the threshold values).
LONG ValueTextX(const Drawn& d, std::u16string_view text)
{
    for (const auto& r : d.Of(win::MetaFunction::ExtTextOutW))
        if (r.text == text && r.params[1] == 5) return r.params[0];
    // Returns -1 after recording a failure, so the comparison in the caller fails too.
    ADD_FAILURE() << "no value text";
    return -1;
}

TEST(HistogramDrawTest, ThresholdValuesStayOnThePlotAndTheBandsKeepTheirGap)
{
    PlotRig rig;
    const TextMetrics m(rig.plot);
    ASSERT_GT(m.avg, 0);

    // A band at the right edge: the high value ends at the plot's right edge, the low value
    // keeps two average characters before it.
    rig.plot.SetBandLow(29.9);
    rig.plot.SetBandHigh(30.0);
    Drawn d = DrawInto(rig.plot, kRect, rig.curves);
    // The high value's text ends exactly at kRight.
    const LONG highX = kRight - m.Width(rig.plot, u"30.0");
    EXPECT_EQ(highX, ValueTextX(d, u"30.0"));
    EXPECT_EQ(highX - 2 * m.avg - m.Width(rig.plot, u"29.9"), ValueTextX(d, u"29.9"));

    // A band with room: the low value centred on its edge, the high one centred on its own.
    rig.plot.SetBandLow(22.0);
    rig.plot.SetBandHigh(27.0);
    d = DrawInto(rig.plot, kRect, rig.curves);
    // 22 maps to 272 and 27 to 90 + 637 = 727. Each text starts half its width, rounded down,
    // before its edge.
    EXPECT_EQ(272 - m.Width(rig.plot, u"22.0") / 2, ValueTextX(d, u"22.0"));
    EXPECT_EQ(727 - m.Width(rig.plot, u"27.0") / 2, ValueTextX(d, u"27.0"));

    // A step left of the axis: its value starts one average character into the plot.
    rig.plot.SetStep(15.0);
    d = DrawInto(rig.plot, kRect, rig.curves);
    // A step at 15 is drawn at kLeft, and its value starts one average character to the right of
    // it.
    EXPECT_EQ(kLeft + m.avg, ValueTextX(d, u"15.0"));
}

TEST(HistogramDrawTest, ThePercentageAxisEndsAt50PercentWithoutAnActiveCurveUnlessFixed)
{
    PlotRig rig;
    // Unfixed, so drawing chooses the percentage top.
    rig.axis.SetPercentFixed(0);
    rig.axis.SetPercentMax(0.2f);
    DrawInto(rig.plot, kRect, rig.curves);
    // With no curve at all, the top becomes 50 % and the 0.2 set earlier is dropped.
    EXPECT_EQ(0.5f, rig.axis.PercentMax());

    Answer a;
    a.total = 100;
    a.largest = 30;
    a.classes = {30};
    rig.Add(9, 64, a).style.active = 1;
    DrawInto(rig.plot, kRect, rig.curves);
    // A largest share of 30 % gives a top of 0.301, just above it.
    EXPECT_FLOAT_EQ(0.301f, rig.axis.PercentMax());

    rig.curves[0]->style.active = 0;
    DrawInto(rig.plot, kRect, rig.curves);
    EXPECT_EQ(0.5f, rig.axis.PercentMax());

    rig.axis.SetPercentFixed(1);
    rig.axis.SetPercentMax(0.8f);
    DrawInto(rig.plot, kRect, rig.curves);
    // A fixed top keeps whatever was set.
    EXPECT_EQ(0.8f, rig.axis.PercentMax());
}

struct PercentCase {
    float percentMax;
    std::size_t labels;
    std::u16string second;
    std::u16string last;
};

class HistogramPercentAxisTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(HistogramPercentAxisTest, StepsAndDecimalsFollowTheAxisTop)
{
    const PercentCase c = GetParam();
    PlotRig rig;
    rig.axis.SetPercentMax(c.percentMax);
    const Drawn d = DrawInto(rig.plot, kRect, rig.curves);
    std::vector<std::u16string> labels;
    for (const auto& r : d.Of(win::MetaFunction::ExtTextOutW))
        if (r.params[0] == kLeft - 15) labels.push_back(r.text);
    ASSERT_EQ(c.labels, labels.size());
    EXPECT_EQ(c.second, labels[1]);
    EXPECT_EQ(c.last, labels.back());
}

// Fifty over a step of 2 gives 26 labels, from 0 to 50; the same count holds at 5 % and 0.5 %. At
// 0.1 % the step of 0.01 gives 11.
INSTANTIATE_TEST_SUITE_P(
    Tops, HistogramPercentAxisTest,
    ::testing::Values(
        // 50 % over 678 units: a step of 2 (at least 50 / 678 x 20 = 1.47)
        PercentCase{0.5f, 26, u"2", u"50"},
        // 5 %: steps of 0.2 with one decimal
        PercentCase{0.05f, 26, u"0.2", u"5.0"},
        // 0.5 %: steps of 0.02, two decimals below 1 %
        PercentCase{0.005f, 26, u"0.02", u"0.50"},
        // below 0.1 %: the axis ends at 0.1 %
        PercentCase{0.0005f, 11, u"0.01", u"0.10"}));

TEST(HistogramDrawTest, GridLinesCrossThePlotAndWithoutThemOnlyTheTicksAreDrawn)
{
    PlotRig rig;
    // Collects where each line starting 10 units left of the axis ends: one line per percentage
    // label, 26 in all.
    const auto ends = [&] {
        const Drawn d = DrawInto(rig.plot, kRect, rig.curves);
        std::vector<LONG> out;
        for (std::size_t i = 0; i + 1 < d.records.size(); ++i)
            if (d.records[i].function == win::MetaFunction::MoveToEx && d.records[i].params[0] == kLeft - 10)
                out.push_back(d.records[i + 1].params[0]);
        return out;
    };
    std::vector<LONG> grid = ends();
    ASSERT_EQ(26u, grid.size());
    // With grid lines, each line crosses to kRight.
    EXPECT_TRUE(std::all_of(grid.begin(), grid.end(), [](LONG x) { return x == kRight; }));
    rig.plot.SetGridLines(0);
    grid = ends();
    ASSERT_EQ(26u, grid.size());
    // Without them, each line stops at kLeft, leaving only a 10-unit tick.
    EXPECT_TRUE(std::all_of(grid.begin(), grid.end(), [](LONG x) { return x == kLeft; }));
}

// The labelled ticks of the temperature axis: texts that follow the "%" of the other axis
// and come before the unit.
std::vector<std::u16string> AxisLabels(const Drawn& d, const std::u16string& unit)
{
    const auto texts = d.Texts();
    std::vector<std::u16string> out;
    bool in = false;
    for (const auto& t : texts) {
        if (t == u"%") {
            in = true;
            continue;
        }
        // Stops at the unit text; if that never appears, the labels run to the last text.
        if (in && t == unit) break;
        // Only texts after the first "%" are taken.
        if (in) out.push_back(t);
    }
    return out;
}

struct TickCase {
    double min;
    double max;
    std::vector<std::u16string> labels;
    std::size_t minorTicks;
};

class HistogramTickTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(HistogramTickTest, TicksAndLabelsFollowTheTickTable)
{
    const TickCase c = GetParam();
    PlotRig rig;
    rig.axis.Set(HAXIS_FIXED, Plain(c.min), Plain(c.max));
    const Drawn d = DrawInto(rig.plot, kRect, rig.curves);
    EXPECT_EQ(c.labels, AxisLabels(d, rig.axis.UnitText()));
    std::size_t minor = 0;
    // Minor ticks are the moves starting 6 units below the plot's bottom.
    for (const auto& m : d.Of(win::MetaFunction::MoveToEx))
        if (m.params[1] == kBottom + 6) ++minor;
    EXPECT_EQ(c.minorTicks, minor);
}

// For -1000 to 9000, the span of 10000 puts a label every 2000 from 0 onwards.
INSTANTIATE_TEST_SUITE_P(
    Ranges, HistogramTickTest,
    ::testing::Values(
        // 10 over 910 units: ticks of 0.5 (at least 20 x 0.011), labels every 2.
        TickCase{20.0, 30.0, {u"20.0", u"22.0", u"24.0", u"26.0", u"28.0", u"30.0"}, 15},
        // 0.6 over 910: ticks of 0.1 up to and with 20.6, labels on whole degrees.
        TickCase{20.0, 20.6, {u"20.0"}, 6},
        // a span below 0.1 counts as 0.1: one tick at 10
        TickCase{10.0, 10.0, {u"10.0"}, 0},
        TickCase{-1000.0, 9000.0, {u"0", u"2000", u"4000", u"6000", u"8000"}, 16}));

TEST(HistogramDrawTest, LimitsFarApartDrawAtMost1000TicksAndReturn)
{
    PlotRig rig;
    rig.axis.Set(HAXIS_FIXED, Plain(-1e300), Plain(1e300));
    const Drawn d = DrawInto(rig.plot, kRect, rig.curves);
    EXPECT_EQ(1, d.result);
    // At most 1000 ticks, plus room for the other lines; Draw still reports 1.
    EXPECT_LE(d.Of(win::MetaFunction::LineTo).size(), 1000u + 100u);

    rig.axis.SetPercentMax(1e30f);
    const Drawn e = DrawInto(rig.plot, kRect, rig.curves);
    // A huge percentage top adds at most another 1000 lines.
    EXPECT_LE(e.Of(win::MetaFunction::LineTo).size(), 2000u + 100u);
}

TEST(HistogramDrawTest, APlotWithoutWidthMapsEveryPositionToTheMinimumAndCannotBeDragged)
{
    PlotRig rig;
    DrawInto(rig.plot, RECT{0, 0, 1090, 800}, rig.curves);
    EXPECT_TRUE(rig.plot.CanDragThresholds());
    EXPECT_EQ(545, rig.plot.ValueToX(25.0));
    // 545 maps back to 25 exactly, in the plain state.
    EXPECT_DOUBLE_EQ(25.0, rig.plot.XToValue(545).value);
    EXPECT_EQ(kQelStatePlain, rig.plot.XToValue(545).state);

    for (LONG width : {180L, 100L}) {
        // Both rects leave the plot no width: 180 - 90 - 90 is 0 with the same margins. Every x
        // then maps to the minimum of 20, and dragging is off.
        DrawInto(rig.plot, RECT{0, 0, width, 800}, rig.curves);
        EXPECT_FALSE(rig.plot.CanDragThresholds()) << width;
        EXPECT_EQ(Plain(20.0), rig.plot.XToValue(95)) << width;
    }
}

// ---- table rows -----------------------------------------------------------------------------

struct RowCase {
    const char* name;
    LONG mode;
    // Columns 1 to 6: the largest share, below range, above range, then below, between and above
    // the thresholds.
    std::vector<std::u16string> cells;  // columns 1 to 6
};

class HistogramRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(HistogramRowTest, TheCellsFollowTheThresholdMode)
{
    const RowCase c = GetParam();
    PlotRig rig;
    rig.plot.SetTableShown(1);
    Answer a;
    a.total = 200;
    a.largest = 50;
    a.belowRange = 20;
    a.aboveRange = 0;
    a.below = 50;
    a.band = 70;
    a.above = 80;
    // Shares of the total of 200: largest 50 is 25.0, below range 20 is 10.0, above range 0 is
    // 0.0; and 50, 70 and 80 give 25.0, 35.0 and 40.0 across the thresholds.
    a.classes = {50};
    if (c.mode == HTHRESH_STEP) {
        rig.thresholds.mode = HTHRESH_STEP;
        rig.thresholds.step = Plain(24.0);
    } else if (c.mode == HTHRESH_BAND) {
        rig.thresholds.mode = HTHRESH_BAND;
        rig.thresholds.bandLow = Plain(22.0);
        rig.thresholds.bandHigh = Plain(26.0);
    }
    rig.Add(9, 64, a);
    DrawInto(rig.plot, kRect, rig.curves);
    const GraphRow* row = rig.plot.Table().Row(0);
    ASSERT_NE(nullptr, row) << c.name;
    EXPECT_EQ(9, row->record.itemId);
    // The row's record carries the curve's id, its checked state and its colour.
    EXPECT_EQ(1, row->record.checked);
    EXPECT_EQ(0x0000FFu, row->record.color);
    EXPECT_EQ(u"Bx1", row->cells[0].Text());
    for (std::size_t i = 0; i < c.cells.size(); ++i) EXPECT_EQ(c.cells[i], row->cells[i + 1].Text()) << c.name << i + 1;
    // Columns 7 to 9 show measurement 9's minimum, maximum and average.
    EXPECT_EQ(u"20.5", row->cells[7].Text());
    EXPECT_EQ(u"29.5", row->cells[8].Text());
    EXPECT_EQ(u"25.0", row->cells[9].Text());
}

// With no thresholds, all three threshold columns read "-". A step fills below and above, and only
// the band fills between.
INSTANTIATE_TEST_SUITE_P(Modes, HistogramRowTest,
                         ::testing::Values(RowCase{"none", HTHRESH_NONE, {u"25.0", u"10.0", u"0.0", u"-", u"-", u"-"}},
                                           RowCase{"step", HTHRESH_STEP,
                                                   {u"25.0", u"10.0", u"0.0", u"25.0", u"-", u"40.0"}},
                                           RowCase{"band", HTHRESH_BAND,
                                                   {u"25.0", u"10.0", u"0.0", u"25.0", u"35.0", u"40.0"}}));

TEST(HistogramRowsTest, HideInactiveLeavesInactiveCurvesOutAndOnlyTheFirstActiveIsDrawn)
{
    PlotRig rig;
    rig.plot.SetTableShown(1);
    Answer a;
    a.total = 10;
    a.classes = {10};
    // The first curve is inactive, so the bars drawn come from curve 3, the first active one.
    rig.Add(9, 64, a).style.active = 0;
    rig.Add(3, 64, a);
    rig.Add(4, 64, a);
    Drawn d = DrawInto(rig.plot, kRect, rig.curves);
    EXPECT_EQ(3u, rig.plot.Table().RowCount());
    std::size_t bars = 0;  // on the plot's bottom: the table's check boxes are not
    // Bars end on the plot's bottom, unlike the table's check boxes, so counting by bottom edge
    // leaves those out.
    for (const auto& r : d.Of(win::MetaFunction::Rectangle))
        if (r.params[3] == rig.plot.PlotRect().bottom) ++bars;
    EXPECT_EQ(1u, bars);  // of curve 3
    // The inactive curve's row shows "-" for the largest class.
    EXPECT_EQ(u"-", rig.plot.Table().Row(0)->cells[1].Text());       // no largest class

    rig.plot.SetHideInactive(1);
    DrawInto(rig.plot, kRect, rig.curves);
    // Hiding inactive curves drops curve 9's row and keeps 3 and 4 in order.
    ASSERT_EQ(2u, rig.plot.Table().RowCount());
    EXPECT_EQ(3, rig.plot.Table().Row(0)->record.itemId);
    EXPECT_EQ(4, rig.plot.Table().Row(1)->record.itemId);

    // A missing curve ends the walk: 0.
    rig.curves.insert(rig.curves.begin() + 1, nullptr);
    d = DrawInto(rig.plot, kRect, rig.curves);
    EXPECT_EQ(0, d.result);
}

TEST(HistogramRowsTest, ThresholdsChooseTheColumnsShown)
{
    PlotRig rig;
    const auto shown = [&] {
        return std::vector<bool>{rig.plot.Table().IsColumnShown(4), rig.plot.Table().IsColumnShown(5),
                                 rig.plot.Table().IsColumnShown(6)};
    };
    rig.plot.SetStep(24.0);
    // A step shows the below and above columns.
    EXPECT_EQ((std::vector<bool>{true, false, true}), shown());
    // SetStep also writes the shared threshold state.
    EXPECT_EQ(HTHRESH_STEP, rig.thresholds.mode);
    EXPECT_EQ(24.0, rig.thresholds.step.value);
    // Setting a band limit switches to the band and adds the between column.
    rig.plot.SetBandHigh(26.0);
    EXPECT_EQ((std::vector<bool>{true, true, true}), shown());
    EXPECT_EQ(HTHRESH_BAND, rig.thresholds.mode);
    // Hides all three threshold columns, whatever the mode.
    rig.plot.HideThresholdColumns();
    EXPECT_EQ((std::vector<bool>{false, false, false}), shown());
}

TEST(HistogramRowsTest, TheColumnsTakeTheirTitlesFromTheResourceLibrary)
{
    HMODULE resources = LoadLibraryW(u"TavResources.dll");
    ASSERT_NE(nullptr, resources);
    {
        ThresholdState thresholds;
        CHistogramAxis axis;
        CHistogramPlot plot(&axis, &thresholds);
        // Titles, widths and alignments come from the loaded resource library.
        plot.InitTable(resources);
        GraphColumn column;
        ASSERT_TRUE(plot.Table().GetColumn(0, column));
        EXPECT_EQ(u"Label", column.title);
        EXPECT_EQ(240, column.width);
        EXPECT_EQ(kGraphAlignLeft, column.align);
        ASSERT_TRUE(plot.Table().GetColumn(HCOL_LARGEST, column));
        EXPECT_EQ(kGraphAlignCentre, column.align);
        // Shown by default: the label, the largest share and the three statistics columns.
        const std::vector<bool> shown{true, true, false, false, false, false, false, true, true, true};
        for (int i = 0; i < 10; ++i) EXPECT_EQ(shown[static_cast<std::size_t>(i)], plot.Table().IsColumnShown(i)) << i;
        EXPECT_EQ(u"Class width", plot.ClassWidthCaption());
        EXPECT_EQ(u"More rows...", plot.Table().OverflowText());
    }
    // Freed only after the plot's scope has ended, so the plot is destroyed before its resources
    // are unloaded.
    FreeLibrary(resources);

    // Without the library: no titles, so every column stays hidden; the built-in caption.
    ThresholdState thresholds;
    CHistogramAxis axis;
    CHistogramPlot plot(&axis, &thresholds);
    plot.InitTable(nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(plot.Table().IsColumnShown(i)) << i;
    // With no library, the caption falls back to the built-in text, colon included.
    EXPECT_EQ(u"Class width:", plot.ClassWidthCaption());
}

}  // namespace
