// The SDK state as stored: the "IRSDK" archive written and read byte for byte, damaged
// streams, and the older raw record stream.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "FffSynth.h"
#include "QelError.h"
#include "SdkTestSupport.h"
#include "bytes/ByteCursor.h"
#include "qeldc/QelDC.h"
#include "testing/support.h"
#include "util/Saturate.h"

namespace {

using namespace sdktest;

// The state of a fresh SDK object, as the uncompressed archive holds it.
Bytes FreshState()
{
    ArchiveBuilder b;
    b.Begin()
        .Record(1001, 1)            // the SDK header
        .Marker(3).EmptyBlock()     // image
        .Marker(2).EmptyBlock()     // bitmap
        .Marker(5).EmptyBlock()     // analysis
        .Marker(4).EmptyBlock()     // sound
        .Marker(1)                  // event manager
        .Begin()
        .Record(1000, 1, 0, 0, {0 /* asynchronous */, 1 /* AdviseClients */})
        .End()
        .Marker(8)                  // GUI
        .Begin()
        .Record(1000, 1)            // carries nothing
        .Record(1001, 0)            // announces the zoom state's object
        .Begin()
        .Record(1000, 1, 0, 0, {0 /* zoom off */})
        .Record(105, 1, 0, 0, {1, 0, 0, 0, 0})  // view rectangle
        .Record(111, 1, 0, 0, {1, 0, 0})        // image width and height
        .End()
        .End()
        .End();
    return b.bytes();
}

LONG Load(Sdk& sdk, const Bytes& bytes)
{
    CComPtr<IStream> stream = StreamOf(bytes);
    LONG error = -1;
    EXPECT_HR(S_OK, static_cast<IQelIRSDK*>(&*sdk)->PersistStreamLoad(stream, nullptr, &error));
    return error;
}

SHORT AdviseClients(Sdk& sdk)
{
    SHORT advise = -7;
    EXPECT_HR(S_OK, static_cast<IQelEventMgr*>(&sdk->EventMgr())->get_AdviseClients(&advise));
    return advise;
}

// An "IRSDK" archive holding only the event manager's record with the given version and
// fields.
Bytes EventMgrState(std::uint32_t version, const std::vector<std::uint32_t>& fields)
{
    ArchiveBuilder b;
    b.Begin().Record(1001, 1).Marker(1).Begin().Record(1000, version, 0, 0, fields).End().End();
    return b.bytes();
}

// The component objects of a stored "IRSDK" archive, in stored order: each marker's id
// with the bytes of the object that follows it (begin to end, nested objects included).
std::vector<std::pair<std::uint32_t, Bytes>> ComponentObjects(const Bytes& archive)
{
    std::vector<std::pair<std::uint32_t, Bytes>> objects;
    qel::ByteReader r(archive);
    // A 10-byte header: kind, "WROM", length.
    auto header = [&](std::uint16_t& kind, std::uint32_t& length) {
        kind = r.u16();
        r.skip(4);
        length = r.u32();
        return r.ok();
    };
    std::uint16_t kind = 0;
    std::uint32_t length = 0;
    if (!header(kind, length) || kind != REC_BEGIN) return objects;
    while (header(kind, length) && kind == REC_DATA) {
        qel::ByteReader rec = r.sub(length);
        rec.skip(4);
        const std::uint32_t tag = rec.u32();
        rec.skip(4);
        const std::uint32_t id = rec.u32();
        if (tag != TAG_COMPONENT) continue;
        // The object after the marker runs to its matching end. As the archive reads it, a
        // data record tagged 101 closes an object too (the image component ends its own so).
        const std::size_t start = r.offset();
        int depth = 0;
        do {
            if (!header(kind, length)) return objects;
            if (kind == REC_BEGIN) ++depth;
            if (kind == REC_END) --depth;
            if (kind == REC_DATA) {
                qel::ByteReader data = r.sub(length);
                data.skip(4);
                const std::uint32_t dataTag = data.u32();
                if (dataTag == TAG_BEGIN) ++depth;
                if (dataTag == TAG_END) --depth;
            }
        } while (depth > 0 && r.ok());
        objects.emplace_back(id, Bytes(archive.begin() + static_cast<std::ptrdiff_t>(start),
                                       archive.begin() + static_cast<std::ptrdiff_t>(r.offset())));
    }
    return objects;
}

TEST(PersistTest, FreshObjectStoresEveryComponentInOrder)
{
    Sdk sdk;
    CComPtr<IStream> stream = StreamOf({});
    LONG error = -1;
    ASSERT_HR(S_OK, static_cast<IQelIRSDK*>(&*sdk)->PersistStreamSave(stream, VARIANT_TRUE, nullptr, &error));
    EXPECT_EQ(0, error);
    const Bytes saved = StreamBytes(stream);
    const Bytes archive = Uncontainer(saved);
    // compress2 at level 9 gives the same bytes for the same input.
    EXPECT_BYTES(Container(archive), saved);

    // Begin, the SDK header, then the components in the order 3, 2, 5, 4, 1, 8.
    ArchiveBuilder head;
    head.Begin().Record(1001, 1);
    ASSERT_GE(archive.size(), head.bytes().size());
    EXPECT_BYTES(head.bytes(), Bytes(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(head.bytes().size())));
    const auto objects = ComponentObjects(archive);
    std::vector<std::uint32_t> ids;
    for (const auto& [id, bytes] : objects) ids.push_back(id);
    ASSERT_EQ((std::vector<std::uint32_t>{3, 2, 5, 4, 1, 8}), ids);

    // The blocks this folder owns, byte for byte; the image, bitmap and sound blocks are
    // pinned by their own components' tests.
    ArchiveBuilder analysis, events, gui;
    analysis.Begin()
        .Record(1000, 3, 0, 0,
                {0, 0, 0, 0,                                      // bounds: none before an image hint
                 1, 0xFFFF00, 0xE1FFFF, 0, 1, 1, 1,               // default colour words 0 to 6
                 0 /* DisableSelect */})
        .End();
    events.Begin().Record(1000, 1, 0, 0, {0 /* asynchronous */, 1 /* AdviseClients */}).End();
    gui.Begin()
        .Record(1000, 1)  // carries nothing
        .Record(1001, 0)  // announces the zoom state's object
        .Begin()
        .Record(1000, 1, 0, 0, {0 /* zoom off */})
        .Record(105, 1, 0, 0, {1, 0, 0, 0, 0})  // view rectangle
        .Record(111, 1, 0, 0, {1, 0, 0})        // image width and height
        .End()
        .End();
    EXPECT_BYTES(analysis.bytes(), objects[2].second);
    EXPECT_BYTES(events.bytes(), objects[4].second);
    EXPECT_BYTES(gui.bytes(), objects[5].second);

    // The archive ends with the root object's end header.
    ArchiveBuilder tail;
    tail.End();
    ASSERT_GE(archive.size(), tail.bytes().size());
    EXPECT_BYTES(tail.bytes(), Bytes(archive.end() - static_cast<std::ptrdiff_t>(tail.bytes().size()), archive.end()));
}

TEST(PersistTest, NullArgumentsAreRefused)
{
    Sdk sdk;
    IQelIRSDK* irsdk = &*sdk;
    CComPtr<IStream> stream = StreamOf({});
    LONG error = -1;
    EXPECT_HR(E_POINTER, irsdk->PersistStreamLoad(nullptr, nullptr, &error));
    EXPECT_HR(E_POINTER, irsdk->PersistStreamLoad(stream, nullptr, nullptr));
    EXPECT_HR(E_POINTER, irsdk->PersistStreamSave(nullptr, VARIANT_TRUE, nullptr, &error));
    EXPECT_HR(E_POINTER, irsdk->PersistStreamSave(stream, VARIANT_TRUE, nullptr, nullptr));
    EXPECT_EQ(-1, error);
}

TEST(PersistTest, SaveAndLoadCarryTheState)
{
    Sdk first;
    ASSERT_HR(S_OK, static_cast<IQelEventMgr*>(&first->EventMgr())->put_AdviseClients(0));
    CComPtr<IStream> stream = StreamOf({});
    LONG error = -1;
    ASSERT_HR(S_OK, static_cast<IQelIRSDK*>(&*first)->PersistStreamSave(stream, VARIANT_TRUE, nullptr, &error));
    ASSERT_EQ(0, error);

    Sdk second;
    RecordingReceiver receiver(second->EventMgr());
    EXPECT_EQ(0, Load(second, StreamBytes(stream)));
    EXPECT_EQ(0, AdviseClients(second));
    ASSERT_EQ(1u, receiver.Count());
    EXPECT_EQ(UPD_LOADED, receiver.Seen()[0].nMsg);
    // The image component, which receives the hint before this receiver, adds the change
    // bits of the image it brought back.
    EXPECT_TRUE(receiver.Seen()[0].nEvents & UEV_NEW_IMAGE);
    EXPECT_EQ(0, receiver.Seen()[0].wParam);
    EXPECT_EQ(0, receiver.Seen()[0].lParam);
}

TEST(PersistTest, LoadLeavesTheStreamBehindTheContainer)
{
    Sdk sdk;
    Bytes bytes = Container(FreshState());
    const size_t containerSize = bytes.size();
    bytes.insert(bytes.end(), {1, 2, 3});
    CComPtr<IStream> stream = StreamOf(bytes);
    LONG error = -1;
    ASSERT_HR(S_OK, static_cast<IQelIRSDK*>(&*sdk)->PersistStreamLoad(stream, nullptr, &error));
    EXPECT_EQ(0, error);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{};
    ASSERT_HR(S_OK, stream->Seek(zero, STREAM_SEEK_CUR, &at));
    EXPECT_EQ(containerSize, at.QuadPart);
}

TEST(PersistTest, UnknownComponentsAndObjectsArePassedOver)
{
    ArchiveBuilder b;
    b.Begin()
        .Record(1001, 1)
        .Marker(7)                                                      // no component 7
        .Begin().Record(5, 1).Begin().Record(6, 1).Begin().End().End().End()
        .Marker(0).EmptyBlock()                                         // the document's own id
        .Marker(99).EmptyBlock()
        .Begin().Record(4242, 1).Begin().End().End()                    // an object nobody announced
        .Record(4343, 3, 0, 0, {1, 2, 3})                               // a record nobody knows
        .Marker(1).Begin().Record(1000, 1, 0, 0, {0, 0}).End()          // read after all of them
        .End();
    Sdk sdk;
    EXPECT_EQ(0, Load(sdk, Container(b.bytes())));
    EXPECT_EQ(0, AdviseClients(sdk));
}

TEST(PersistTest, EventMgrRecordVersions)
{
    struct Case {
        const char* name;
        std::uint32_t version;
        std::vector<std::uint32_t> fields;
        SHORT advise;
    };
    const Case cases[] = {
        {"version 0 is older than the reader: ignored", 0, {0, 0}, 1},
        {"version 1", 1, {0, 0}, 0},
        {"a higher version is read by the fields known", 2, {0, 0, 99, 98}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sdk sdk;
        EXPECT_EQ(0, Load(sdk, Container(EventMgrState(c.version, c.fields))));
        EXPECT_EQ(c.advise, AdviseClients(sdk));
    }
}

TEST(PersistTest, LoadedAsynchronousFlagStartsTheWorker)
{
    Sdk sdk;
    EXPECT_EQ(0, Load(sdk, Container(EventMgrState(1, {1, 1}))));
    EXPECT_TRUE(sdk->EventMgr().GetWorker().IsRunning());
    SHORT async = 0;
    EXPECT_HR(S_OK, static_cast<IQelEventMgr*>(&sdk->EventMgr())->get_AsynchronouslyEvents(&async));
    EXPECT_EQ(1, async);
    // And a state without it stops the worker again.
    EXPECT_EQ(0, Load(sdk, Container(EventMgrState(1, {0, 1}))));
    EXPECT_FALSE(sdk->EventMgr().GetWorker().IsRunning());
}

TEST(PersistTest, ZoomStateIsRead)
{
    ArchiveBuilder b;
    b.Begin()
        .Record(1001, 1)
        .Marker(8)
        .Begin()
        .Record(1000, 1)
        .Begin().Record(1, 1).End()                                     // skipped
        .Record(1001, 0)
        .Begin()
        .Record(1000, 1, 0, 0, {1})
        .Record(105, 1, 0, 0, {1, 80, 60, 240, 180})
        .Record(111, 1, 0, 0, {1, 320, 240})
        .End()
        .End()
        .End();
    Sdk sdk;
    EXPECT_EQ(0, Load(sdk, Container(b.bytes())));
    const CZoomRect& zoom = sdk->Gui().GetZoom();
    EXPECT_TRUE(zoom.IsZoomActive());
    EXPECT_EQ(80, zoom.GetView().left);
    EXPECT_EQ(60, zoom.GetView().top);
    EXPECT_EQ(240, zoom.GetView().right);
    EXPECT_EQ(180, zoom.GetView().bottom);
    EXPECT_EQ(320, zoom.GetImageWidth());
    EXPECT_EQ(240, zoom.GetImageHeight());
}

// A container with one field changed; `at` counts from the container's start.
Bytes Patched(Bytes bytes, size_t at, std::initializer_list<std::uint8_t> patch)
{
    for (const std::uint8_t b : patch) bytes.at(at++) = b;
    return bytes;
}

TEST(PersistTest, DamagedStreamsFailWithArchiveFormat)
{
    const Bytes good = Container(FreshState());
    const size_t end = good.size() - 10;  // where the end header starts
    Bytes cutPayload = good;
    cutPayload.erase(cutPayload.begin() + 42 + 5, cutPayload.begin() + static_cast<long>(end));

    ArchiveBuilder shortRecord;
    shortRecord.Begin().Header(102, 12).Raw({12, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}).End();
    ArchiveBuilder sizeMismatch;
    sizeMismatch.Begin().Header(102, 20).Raw({24, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).End();
    ArchiveBuilder unbalanced;
    unbalanced.Begin().Record(1001, 1).Marker(1).Begin().Record(1000, 1, 0, 0, {0, 1}).End();
    ArchiveBuilder shortEventMgrRecord;
    shortEventMgrRecord.Begin().Marker(1).Begin().Record(1000, 1, 0, 0, {0}).End().End();
    ArchiveBuilder shortZoomRect;
    shortZoomRect.Begin().Marker(8).Begin().Record(1001, 0).Begin().Record(105, 1, 0, 0, {1, 2}).End().End().End();
    ArchiveBuilder deep;
    deep.Begin().Record(1001, 1);
    for (int i = 0; i < 20000; ++i) deep.Begin();
    ArchiveBuilder strayKind;
    strayKind.Begin().Header(107, 32).End();

    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"a WROM head of another kind than 107", Patched(good, 0, {102, 0})},
        {"a head without the tag is no archive, and no older stream either", Patched(good, 2, {'X'})},
        {"head length below 32", Patched(good, 6, {31})},
        {"information record of another tag", Patched(good, 14, {109})},
        {"compression method other than 1", Patched(good, 30, {2})},
        {"compressed size beyond the data", Patched(good, 34, {0xFF, 0xFF, 0, 0})},
        {"uncompressed size larger than the payload inflates to", Patched(good, 38, {0xFF, 0x0F})},
        {"uncompressed size smaller than the payload inflates to", Patched(good, 38, {10, 0, 0, 0})},
        {"payload cut short", cutPayload},
        {"end header of another kind than 109", Patched(good, end, {101})},
        {"data record shorter than its common head", Container(shortRecord.bytes())},
        {"size word other than the header's length", Container(sizeMismatch.bytes())},
        {"archive ending before its end record", Container(unbalanced.bytes())},
        {"event manager record too short for its flags", Container(shortEventMgrRecord.bytes())},
        {"rectangle record too short for its corners", Container(shortZoomRect.bytes())},
        {"objects nested without end", Container(deep.bytes())},
        {"a container head inside an archive", Container(strayKind.bytes())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sdk sdk;
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(sdk, c.bytes));
    }
}

TEST(PersistTest, EveryTruncationFails)
{
    const Bytes good = Container(FreshState());
    for (size_t n = 1; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        Sdk sdk;
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(sdk, Bytes(good.begin(), good.begin() + static_cast<long>(n))));
    }
}

// After a load that failed part-way the components are told all the same: some of the
// state was replaced already.
TEST(PersistTest, FailedLoadThatChangedStateStillTellsTheComponents)
{
    ArchiveBuilder b;
    b.Begin().Record(1001, 1).Marker(1).Begin().Record(1000, 1, 0, 0, {0, 0}).End();  // no end
    Sdk sdk;
    RecordingReceiver receiver(sdk->EventMgr());
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(sdk, Container(b.bytes())));
    EXPECT_EQ(0, AdviseClients(sdk)) << "what was read stays applied";
    ASSERT_EQ(1u, receiver.Count());
    const SeenHint hint = receiver.Seen()[0];
    EXPECT_EQ(UPD_LOADED, hint.nMsg);
    EXPECT_EQ(0u, hint.nEvents);
    EXPECT_EQ(0, hint.wParam);
    EXPECT_EQ(0, hint.lParam);
}

TEST(PersistTest, FailedLoadThatChangedNothingTellsNobody)
{
    Sdk sdk;
    RecordingReceiver receiver(sdk->EventMgr());
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(sdk, Patched(Container(FreshState()), 6, {31})));
    EXPECT_EQ(0u, receiver.Count());
}

// A component of a test document: stores and loads as told.
class FakeComponent : public CQelObject {
public:
    FakeComponent(CQelDocument& doc, LONG id) : CQelObject(id) { doc.AddComponent(this); }
    void Serialize(CQelArchive& ar) override
    {
        if (!ar.IsStoring()) return;
        ar.WriteBeginObject();
        const auto record = QelRecordWriter(TAG_EMPTY, 1).bytes();
        ar.WriteRecord(record);
        if (failStoring == 1) throw CQelArchiveError{QERR_ARCHIVE_FORMAT};
        if (failStoring == 2) throw std::bad_alloc();
        ar.WriteEndObject();
    }
    LONG LegacyLoad(CLegacyStream&) override
    {
        ++legacyLoads;
        return legacyResult;
    }

    int failStoring = 0;
    LONG legacyResult = 0;
    int legacyLoads = 0;
};

TEST(PersistTest, FailedSaveLeavesTheStreamUntouched)
{
    for (const int failure : {1, 2}) {
        SCOPED_TRACE(failure);
        CQelDocument doc;
        FakeComponent image(doc, COMP_IMAGE);
        FakeComponent dib(doc, COMP_DIB);
        dib.failStoring = failure;
        CComPtr<IStream> stream = StreamOf({});
        EXPECT_EQ(failure == 1 ? QERR_ARCHIVE_FORMAT : QERR_NO_MEMORY, doc.PersistSave(stream));
        EXPECT_TRUE(StreamBytes(stream).empty());
    }
}

// A component record of the older raw stream: u16 id at offset 4, u32 at offset 6, the
// magic at offset 10, the rest 0.
Bytes LegacyRecord(std::uint16_t id, const char* magic = "VOKR", std::uint32_t word = 0)
{
    Bytes r(20, 0);
    r[4] = static_cast<std::uint8_t>(id);
    r[5] = static_cast<std::uint8_t>(id >> 8);
    for (int i = 0; i < 4; ++i) r[6 + i] = static_cast<std::uint8_t>(word >> (8 * i));
    for (int i = 0; i < 4; ++i) r[10 + i] = static_cast<std::uint8_t>(magic[i]);
    return r;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PersistTest, LegacyStreams)
{
    const Bytes passedOver = Join({LegacyRecord(0), LegacyRecord(7), LegacyRecord(19), LegacyRecord(20, "VOKR", 1),
                                   LegacyRecord(3, "ROKV")});
    struct Case {
        const char* name;
        Bytes bytes;
        LONG error;
        bool loaded;  // hint 105 posted
    };
    const Case cases[] = {
        {"empty stream: nothing stored", {}, 0, true},
        {"records of ids 0, 7, 19, 20 and a bad magic around a component record",
         Join({passedOver, LegacyRecord(1), LegacyRecord(20, "VOKR", 1)}), 0, true},
        {"nothing but records to pass over", passedOver, QERR_ARCHIVE_FORMAT, false},
        {"garbage", {'g', 'a', 'r', 'b', 'a', 'g', 'e'}, QERR_ARCHIVE_FORMAT, false},
        {"garbage of more than one record", Bytes(50, 0xA5), QERR_ARCHIVE_FORMAT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sdk sdk;
        RecordingReceiver receiver(sdk->EventMgr());
        EXPECT_EQ(c.error, Load(sdk, c.bytes));
        EXPECT_EQ(c.loaded ? 1u : 0u, receiver.Count());
    }
}

// An item of the older stream: its 18-byte header (u16 id at 4, the magic at 10), then its
// block, whose first word is the block's length.
Bytes LegacyItem(std::uint16_t id, const Bytes& fields)
{
    qel::ByteWriter w;
    w.u32(0);
    w.u16(id);
    w.u32(0);
    w.u32(0x524b4f56);  // "VOKR"
    w.u32(0);
    w.u32(static_cast<std::uint32_t>(fields.size() + 4));
    w.bytes(fields);
    return w.take();
}

// An older stream with an image (settings item 2001 carrying a small FFF file) and a fixed
// scale (item 2016) whose minimum, 5.6e15, lies far beyond anything the scale slider
// shows: the slider lays its handle out at the pixel limit, and drawing it works.
TEST(PersistTest, AnOlderStreamWithAFarOffFixedMinimumLaysOutTheSlider)
{
    fffsynth::Options o;
    o.width = 8;
    o.height = 6;
    const Bytes fff = fffsynth::BuildFff(o);
    qel::ByteWriter settings;
    settings.u32(1);    // 4 version
    settings.u32(38);   // 8 where the raw data begin
    settings.u32(61);   // 12 file type: FFF
    settings.u32(static_cast<std::uint32_t>(fff.size()));  // 16 raw data size
    settings.u32(0);    // 20
    settings.u32(2);    // 24 preferred output: kelvin
    settings.u32(0);    // 28 distance unit
    settings.u16(1);    // 32 use the object parameters of a new image
    settings.u32(1);    // 34 use the analyses of a new image
    settings.bytes(fff);
    qel::ByteWriter scale;
    scale.u32(2);       // 4 version
    scale.zeros(12);    // 8
    scale.i32(2);       // 20 type: fixed
    scale.i32(2);       // 24 preferred type
    scale.i32(2);       // 28 output code of the limits
    for (const double v : {5.6e15, 310.0}) {  // 32, 48 minimum and maximum
        scale.f64(v);
        scale.i32(0);
        scale.i32(0);
    }
    scale.f32(2.0f);    // 64 smallest span
    scale.zeros(18);    // 68 distribution, settings, span lock, distribution flag
    scale.zeros(32);    // 82 preferred minimum and maximum
    const Bytes stream = Join({LegacyRecord(3), LegacyItem(2001, settings.data()), LegacyRecord(3),
                               LegacyItem(2016, scale.data()), LegacyRecord(20, "VOKR", 1)});

    Sdk sdk;
    ASSERT_EQ(QERR_OK, Load(sdk, stream));
    CQelScaleSlider& slider = *sdk;
    EXPECT_EQ(5.6e15f, static_cast<float>(slider.GetMin()));
    const RECT handle = slider.GetMinHandle();
    for (const LONG edge : {handle.left, handle.right})
        EXPECT_LE(std::abs(edge), qelsdk::kPixelLimit + 12) << edge;
    CQelDC dc;
    ASSERT_TRUE(dc.Attach(CreateMetaFileW(nullptr)));
    LONG error = -1;
    EXPECT_HR(S_OK, sdk->CQelGUI::Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, 640, -480, &error));
    DeleteMetaFile(CloseMetaFile(dc.Detach()));
}

TEST(PersistTest, LegacyComponentThatFailsFailsTheLoad)
{
    CQelDocument doc;
    FakeComponent image(doc, COMP_IMAGE);
    FakeComponent sound(doc, COMP_SOUND);
    image.legacyResult = QERR_ARCHIVE_EOF;
    CComPtr<IStream> stream = StreamOf(Join({LegacyRecord(4), LegacyRecord(3), LegacyRecord(4)}));
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, doc.PersistLoad(stream));
    EXPECT_EQ(1, sound.legacyLoads);
    EXPECT_EQ(1, image.legacyLoads);
}

TEST(PersistTest, LegacyStoreWritesTheClosingRecord)
{
    CQelDocument doc;
    FakeComponent analysis(doc, COMP_ANALYSIS);
    FakeComponent gui(doc, COMP_GUI);
    CLegacyStream out(true);
    EXPECT_EQ(0, doc.LegacyLoad(out));
    EXPECT_EQ(1, analysis.legacyLoads);
    EXPECT_EQ(0, gui.legacyLoads) << "the GUI component has no older form";
    const Bytes closing = {0, 0, 0, 0, 20, 0, 1, 0, 0, 0, 'V', 'O', 'K', 'R', 0, 0, 0, 0, 0, 0};
    EXPECT_BYTES(closing, out.ChunkBytes());
}

TEST(PersistTest, FindComponent)
{
    Sdk sdk;
    const CQelDocument& doc = sdk->Document();
    EXPECT_EQ(nullptr, doc.FindComponent(7));
    EXPECT_EQ(nullptr, doc.FindComponent(0));
    for (const LONG id : {1, 2, 3, 4, 5, 6, 8}) {
        ASSERT_NE(nullptr, doc.FindComponent(id)) << id;
        EXPECT_EQ(id, doc.FindComponent(id)->GetComponentId());
    }
    EXPECT_EQ(static_cast<CQelObject*>(static_cast<CQelEventMgr*>(&*sdk)), doc.FindComponent(COMP_EVENTMGR));
}

}  // namespace
