// What the four controls share: record 110 against its bytes, alone and inside an archive;
// the graphs' border properties and the redraw their puts ask for; WindowCreated; the
// drawing extent against the zoom the control framework computes; the wide error box.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "ControlShared.h"
#include "com/atl.h"
#include "com/objidl.h"
#include "ole/site.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/module.h"
#include "windows.h"

namespace {

// ---- record 110 ------------------------------------------------------------------------

std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words)
{
    // Lays each 32-bit value out low byte first, four bytes apiece, so a list of 12 words is 48
    // bytes.
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return out;
}

// Builds a QelRecord around raw bytes and fills its five head fields from the words at offsets 0,
// 4, 8, 12 and 16, as a record handed to Read would carry them.
QelRecord RecordOf(const std::vector<std::uint8_t>& bytes)
{
    QelRecord r;
    r.bytes = bytes;
    auto word = [&](size_t at) {
        std::uint32_t w = 0;
        // A word that would run past the end reads as 0, so the 20-byte head-only case still
        // yields a full head and a shorter buffer is never read beyond its end.
        if (at + 4 <= bytes.size()) std::memcpy(&w, bytes.data() + at, 4);
        return w;
    };
    r.size = word(0);
    r.tag = word(4);
    r.version = word(8);
    r.reserved1 = word(12);
    r.reserved2 = word(16);
    return r;
}

TEST(ControlStateRecordTest, DefaultsAreTheBytesOfTheTable)
{
    // Twelve words, 48 bytes: a 20-byte head, then the seven fields at offsets 20 to 44, matching
    // the size word.
    const ControlStateRecord record;
    // size, tag, version, reserved x2, extent 0 x 0, EnableResize 1, colour 0, style 0,
    // visible 1, width 1.
    EXPECT_BYTES(Words({48, 110, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1}), record.Bytes());
}

TEST(ControlStateRecordTest, FieldsStandAtTheirOffsets)
{
    ControlStateRecord record;
    // The expected bytes put extent width at offset 20, height at 24, EnableResize at 28, colour
    // at 32, style at 36, visible at 40 and width at 44.
    record.extentWidth = 8731;
    record.extentHeight = 5503;
    record.enableResize = 0;
    record.borderColor = 0x00FF8040;
    record.borderStyle = 2;
    // A negative visible value is written exactly as held, here as 0xFFFFFFFF.
    record.borderVisible = -1;
    record.borderWidth = 3;
    // A head read from elsewhere is not written back: the record is always version 1.
    record.version = 7;
    // Bytes writes version 1 and zero reserved words whatever these fields hold, as the expected
    // bytes show.
    record.reserved[0] = 9;
    EXPECT_BYTES(Words({48, 110, 1, 0, 0, 8731, 5503, 0, 0x00FF8040, 2, 0xFFFFFFFF, 3}), record.Bytes());
}

TEST(ControlStateRecordTest, ReadingTakesAVersionOneRecordAndKeepsDefaultsForVersionZero)
{
    const std::vector<std::uint8_t> v1 = Words({48, 110, 1, 0, 0, 100, 200, 0, 0x000000FF, 1, 1, 4});
    ControlStateRecord record;
    // Read returns true for version 1 and copies each of the seven fields.
    EXPECT_TRUE(record.Read(RecordOf(v1)));
    EXPECT_EQ(100, record.extentWidth);
    EXPECT_EQ(200, record.extentHeight);
    EXPECT_EQ(0, record.enableResize);
    EXPECT_EQ(0x000000FFu, record.borderColor);
    EXPECT_EQ(1, record.borderStyle);
    EXPECT_EQ(1, record.borderVisible);
    EXPECT_EQ(4, record.borderWidth);

    const std::vector<std::uint8_t> v0 = Words({48, 110, 0, 0, 0, 100, 200, 0, 0x000000FF, 1, 0, 4});
    ControlStateRecord defaults;
    // Version 0 is refused with false and nothing is copied: the record keeps the default bytes,
    // even though the input holds borderVisible 0 where the default is 1.
    EXPECT_FALSE(defaults.Read(RecordOf(v0)));
    EXPECT_BYTES(ControlStateRecord().Bytes(), defaults.Bytes());

    // A later version may be longer; the known fields are read.
    const std::vector<std::uint8_t> v2 = Words({52, 110, 2, 0, 0, 5, 6, 1, 0, 0, 1, 1, 0xDEADBEEF});
    ControlStateRecord later;
    EXPECT_TRUE(later.Read(RecordOf(v2)));
    EXPECT_EQ(5, later.extentWidth);
    // The record keeps the version it read, although Bytes would still write 1.
    EXPECT_EQ(2u, later.version);
}

TEST(ControlStateRecordTest, ARecordTooShortOrOfAnotherTagIsRefusedAndChangesNothing)
{
    // Each case must make Read throw: 44 bytes lacks the width word, 20 bytes is the head alone,
    // and tag 111 is not 110.
    const std::vector<std::uint8_t> cases[] = {
        Words({44, 110, 1, 0, 0, 100, 200, 0, 0, 0, 0}),  // no width
        Words({20, 110, 1, 0, 0}),                        // the head alone
        Words({48, 111, 1, 0, 0, 100, 200, 0, 0, 0, 0, 4}),
    };
    for (const auto& bytes : cases) {
        ControlStateRecord record;
        try {
            record.Read(RecordOf(bytes));
            // Reached only if Read returned at all, with either result; a refused record must
            // throw instead.
            ADD_FAILURE() << "a record of " << bytes.size() << " bytes was taken";
        } catch (const CQelArchiveError& e) {
            EXPECT_EQ(36, e.code);
        }
        // After the throw the record still holds its defaults, so a failed read leaves no field
        // half-copied.
        EXPECT_BYTES(ControlStateRecord().Bytes(), record.Bytes());
    }
}

// Stored in an archive among the other records of a control, and read back from it.
TEST(ControlStateRecordTest, TravelsThroughAnArchive)
{
    CComPtr<IStream> stream;
    // The stream keeps its bytes in memory and frees them when it is released.
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ControlStateRecord saved;
    saved.extentWidth = 7938;
    saved.extentHeight = 4366;
    saved.borderVisible = 1;
    saved.borderWidth = 2;
    {
        // The writing archive lives in this block, so it is finished and gone before the same
        // stream is read back.
        CQelArchive archive(true, "Histogram");
        ASSERT_TRUE(archive.Attach(stream));
        archive.WriteBeginObject();
        // A foreign record with tag 1000 goes in before the state record, so the reader has to
        // pass over it.
        QelRecordWriter other(1000, 1);
        other.out().i32(42);
        archive.WriteRecord(other.bytes());
        archive.WriteRecord(saved.Bytes());
        archive.WriteEndObject();
        archive.Finish();
    }
    LARGE_INTEGER zero{};
    // Rewinds to the start, where the writer began.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    CQelArchive archive(false, "Histogram");
    ASSERT_TRUE(archive.Attach(stream));
    ControlStateRecord loaded;
    int taken = 0;
    // Every record of the object reaches this callback; only a tag 110 record that Read accepts is
    // counted, so taken is 1 when exactly one state record came back.
    archive.ReadObject([&](const QelRecord& r) {
        if (r.tag == ControlStateRecord::kTag && loaded.Read(r)) ++taken;
    });
    EXPECT_EQ(1, taken);
    EXPECT_BYTES(saved.Bytes(), loaded.Bytes());
}

// ---- a control for the shared code to work on ------------------------------------------

class CTestControl : public ole::CComControl {
public:
    // The interfaces the test object answers; IViewObject2 and IViewObject each get an entry that
    // names IViewObjectEx with them.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CTestControl, IOleObject>(),
        com::Entry<CTestControl, IViewObjectEx>(),
        com::Entry<CTestControl, IViewObjectEx, IViewObject2>(),
        com::Entry<CTestControl, IViewObjectEx, IViewObject>(),
        com::Entry<CTestControl, IDataObject>(),
    };
    const com::ServerClass& ClassRow() const override { return kRow; }
    // Load and save do nothing and report success; these tests never persist the control.
    HRESULT IPersistStreamInit_Load(IStream*) override { return S_OK; }
    HRESULT IPersistStreamInit_Save(IStream*, BOOL) override { return S_OK; }

    using CComControl::m_bDrawFromNatural;
    using CComControl::m_bDrawGetDataInHimetric;
    using CComControl::m_bInPlaceActive;
    using CComControl::m_hWnd;
    using CComControl::m_sizeExtent;
    using CComControl::m_sizeNatural;

    // The border state that the border:: functions read and write; tests pass it alongside the
    // control whose redraw they drive.
    ControlBorder border;

private:
    static constexpr com::ServerControl kControl{1, 131473, u"1.0"};
    // A class id fixed for this test control.
    static constexpr CLSID kClsid = com::MakeGuid("0E5C1A52-3F0B-4C55-9D0C-6E2E0B1D7A11");
    static constexpr com::ServerClass kRow{&kClsid, u"Test", nullptr, nullptr, nullptr, nullptr, nullptr, &kControl};
};

// CreateInstance hands back a raw pointer, and Attach adopts it without an AddRef, so the returned
// holder releases it when the holder goes.
CComPtr<com::Object<CTestControl>> MakeControl()
{
    com::Object<CTestControl>* p = nullptr;
    EXPECT_HR(S_OK, com::Object<CTestControl>::CreateInstance(&p));
    CComPtr<com::Object<CTestControl>> holder;
    holder.Attach(p);
    return holder;
}

// A container's view sink that counts what it hears.
class ViewSink final : public IAdviseSink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = (riid == IID_IUnknown || riid == IID_IAdviseSink) ? static_cast<IAdviseSink*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the sink lives on the test's stack, so no Release ever deletes it, whatever
    // the control does with its references.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    void STDMETHODCALLTYPE OnViewChange(DWORD aspect, LONG) override
    {
        // Only content-aspect changes count, which is the aspect the tests advise on.
        if (aspect == DVASPECT_CONTENT) ++viewChanges;
    }
    void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
    void STDMETHODCALLTYPE OnSave() override {}
    void STDMETHODCALLTYPE OnClose() override {}

    int viewChanges = 0;
};

// ---- border properties -----------------------------------------------------------------

TEST(BorderTest, VisibleIsHeldNegatedAndReadBackAsVariantBool)
{
    auto control = MakeControl();
    ControlBorder& border = control->border;
    // Each case is the value put, what the border holds after the put, and what GetVisible
    // answers. VARIANT_TRUE is held as 1, and a put of 1 is held as -1 and read back as 1.
    const struct {
        VARIANT_BOOL put;
        LONG held;
        VARIANT_BOOL got;
    } cases[] = {
        {VARIANT_TRUE, 1, VARIANT_TRUE},
        {VARIANT_FALSE, 0, VARIANT_FALSE},
        {1, -1, 1},
    };
    for (const auto& c : cases) {
        ASSERT_HR(S_OK, border::PutVisible(*control, border, c.put));
        EXPECT_EQ(c.held, border.visible);
        // Preset to 7, so a getter that wrote nothing would fail the check.
        VARIANT_BOOL got = 7;
        ASSERT_HR(S_OK, border::GetVisible(border, &got));
        EXPECT_EQ(c.got, got);
    }
    // Whatever a document held, the answer is its negation cut to 16 bits.
    border.visible = INT_MIN;
    // INT_MIN is 0x80000000, whose low 16 bits are zero, so the answer is 0.
    VARIANT_BOOL got = 7;
    ASSERT_HR(S_OK, border::GetVisible(border, &got));
    EXPECT_EQ(0, got);
}

TEST(BorderTest, AVisibleBorderIsStoredAsOneInTheControlsRecord)
{
    auto control = MakeControl();
    ASSERT_HR(S_OK, border::PutVisible(*control, control->border, VARIANT_TRUE));
    ControlStateRecord record;
    // Set to 0 first, so a 1 at offset 40 can only come from SetBorder copying the border.
    record.borderVisible = 0;
    // Copies the border, whose visible field PutVisible left at 1, into the record; offset 40 is
    // the visible field, the eleventh word.
    record.SetBorder(control->border);
    const std::vector<std::uint8_t> bytes = record.Bytes();
    EXPECT_BYTES(Words({1}), std::span<const std::uint8_t>(bytes).subspan(40, 4));
}

TEST(BorderTest, PutsHoldTheValueAndAskForARedrawWithoutDirtying)
{
    auto control = MakeControl();
    ViewSink sink;
    // Registers the sink for the content aspect, so each put's view change reaches it.
    ASSERT_HR(S_OK, control->SetAdvise(DVASPECT_CONTENT, 0, &sink));
    ControlBorder& b = control->border;
    ASSERT_HR(S_OK, border::PutColor(*control, b, 0x00123456));
    ASSERT_HR(S_OK, border::PutStyle(*control, b, 3));
    ASSERT_HR(S_OK, border::PutWidth(*control, b, 5));
    ASSERT_HR(S_OK, border::PutVisible(*control, b, VARIANT_FALSE));
    // One view change for each of the four puts.
    EXPECT_EQ(4, sink.viewChanges);
    EXPECT_FALSE(control->GetDirty());
    OLE_COLOR colour = 0;
    LONG style = 0;
    LONG width = 0;
    EXPECT_HR(S_OK, border::GetColor(b, &colour));
    EXPECT_HR(S_OK, border::GetStyle(b, &style));
    EXPECT_HR(S_OK, border::GetWidth(b, &width));
    EXPECT_EQ(0x00123456u, colour);
    EXPECT_EQ(3, style);
    EXPECT_EQ(5, width);
    // Every getter refuses a null out pointer with E_POINTER.
    EXPECT_HR(E_POINTER, border::GetColor(b, nullptr));
    EXPECT_HR(E_POINTER, border::GetStyle(b, nullptr));
    EXPECT_HR(E_POINTER, border::GetWidth(b, nullptr));
    EXPECT_HR(E_POINTER, border::GetVisible(b, nullptr));
    // The sink is destroyed before the control, so the advise is dropped while the sink still
    // exists.
    control->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
}

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

TEST(BorderTest, InPlaceAPutInvalidatesTheWindowInstead)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"BorderTestWindow";
    RegisterClassW(&wc);
    const HWND window =
        CreateWindowExW(0, u"BorderTestWindow", u"", WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    // Painting the window empties its update region, which the next line checks, so any update
    // rectangle afterwards comes from the put.
    UpdateWindow(window);
    RECT update{};
    ASSERT_FALSE(GetUpdateRect(window, &update, FALSE));

    auto control = MakeControl();
    ViewSink sink;
    control->SetAdvise(DVASPECT_CONTENT, 0, &sink);
    // With the control in place and holding a window, a put goes to that window instead of the
    // view sink.
    control->m_bInPlaceActive = TRUE;
    control->m_hWnd = window;
    ASSERT_HR(S_OK, border::PutWidth(*control, control->border, 2));
    EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
    // The invalidated area reaches x 100, the window's right edge.
    EXPECT_EQ(100, update.right);
    // Nothing reached the sink: while in place, the redraw goes only through the window.
    EXPECT_EQ(0, sink.viewChanges);
    // The window and the in-place flag are cleared before the window is destroyed, so the control
    // never holds a handle to a destroyed window.
    control->m_hWnd = nullptr;
    control->m_bInPlaceActive = FALSE;
    control->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
    DestroyWindow(window);
}

// ---- WindowCreated ---------------------------------------------------------------------

TEST(WindowCreatedTest, OneWithAWindowZeroWithout)
{
    EXPECT_HR(E_POINTER, GetWindowCreated(nullptr, nullptr));
    SHORT created = 7;
    ASSERT_HR(S_OK, GetWindowCreated(nullptr, &created));
    EXPECT_EQ(0, created);
    // A made-up handle, not a window this test created, still gives 1.
    ASSERT_HR(S_OK, GetWindowCreated(reinterpret_cast<HWND>(0x1234), &created));
    EXPECT_EQ(1, created);  // 1, not VARIANT_TRUE
}

// ---- the drawing extent and the zoom ---------------------------------------------------

// The extent in pixels is what the framework's zoom takes as its denominator: drawing
// into bounds of that size is not zoomed; twice the size is zoomed 2:1; an empty extent
// draws 1:1.
TEST(DrawExtentTest, AgreesWithTheFrameworksZoom)
{
    // Each case holds the extent and natural size in HIMETRIC, the two framework flags, and the
    // expected extent in pixels and in HIMETRIC. At 96 pixels per inch, 8731 × 96 / 2540 = 329.99
    // gives 330, 6879 × 96 / 2540 = 259.99 gives 260, and 13 × 96 / 2540 = 0.49 gives 0.
    const struct {
        SIZEL extent;
        SIZEL natural;
        BOOL fromNatural;
        BOOL himetric;
        SIZEL pixels;
        SIZEL himetricOut;
    } cases[] = {
        {{8731, 5503}, {100, 100}, FALSE, FALSE, {330, 208}, {8731, 5503}},
        {{8731, 5503}, {6879, 4763}, TRUE, FALSE, {260, 180}, {6879, 4763}},
        {{8731, 4366}, {100, 100}, FALSE, TRUE, {8731, 4366}, {8731, 4366}},
        {{13, 1}, {0, 0}, FALSE, FALSE, {0, 0}, {13, 1}},  // less than half a pixel each
    };
    for (const auto& c : cases) {
        // GetDrawExtent is checked alone first; the same inputs are then set on a control to
        // compare against GetZoomInfo.
        const DrawExtent e = GetDrawExtent(c.extent, c.natural, c.fromNatural, c.himetric);
        SCOPED_TRACE(testing::Message() << "extent " << c.extent.cx << " x " << c.extent.cy);
        EXPECT_EQ(c.pixels.cx, e.pixels.cx);
        EXPECT_EQ(c.pixels.cy, e.pixels.cy);
        EXPECT_EQ(c.himetricOut.cx, e.himetric.cx);
        EXPECT_EQ(c.himetricOut.cy, e.himetric.cy);

        auto control = MakeControl();
        control->m_sizeExtent = c.extent;
        control->m_sizeNatural = c.natural;
        control->m_bDrawFromNatural = c.fromNatural;
        control->m_bDrawGetDataInHimetric = c.himetric;
        // Bounds exactly the size of the pixel extent must not be zoomed.
        const RECTL same{0, 0, e.pixels.cx, e.pixels.cy};
        ole::DrawInfo di;
        di.prcBounds = &same;
        control->GetZoomInfo(di);
        EXPECT_FALSE(di.bZoomed);
        // Only a nonzero extent can serve as the zoom denominator.
        if (e.pixels.cx && e.pixels.cy) {
            EXPECT_EQ(e.pixels.cx, di.ZoomDen.cx);
            EXPECT_EQ(e.pixels.cy, di.ZoomDen.cy);
            // Bounds twice as large, offset by 10, are zoomed 2:1 with the pixel extent still the
            // denominator; the offset shows that only the size counts.
            const RECTL twice{10, 10, 10 + 2 * e.pixels.cx, 10 + 2 * e.pixels.cy};
            di.prcBounds = &twice;
            control->GetZoomInfo(di);
            EXPECT_TRUE(di.bZoomed);
            EXPECT_EQ(2 * e.pixels.cx, di.ZoomNum.cx);
            EXPECT_EQ(e.pixels.cy, di.ZoomDen.cy);
        } else {
            // An empty extent: any bounds are drawn 1:1.
            const RECTL any{0, 0, 200, 100};
            di.prcBounds = &any;
            control->GetZoomInfo(di);
            EXPECT_FALSE(di.bZoomed);
            EXPECT_EQ(1, di.ZoomNum.cx);
            EXPECT_EQ(1, di.ZoomDen.cy);
        }
    }
}

// ---- the error box ---------------------------------------------------------------------

TEST(ErrMsgBoxTest, ShowsTheCodesTextFromTheResourceLibraryWithTheWarningIcon)
{
    // The error texts and the caption come from this resource library.
    const HMODULE resources = LoadLibraryW(u"TavResources.dll");
    ASSERT_TRUE(resources) << win::LastLoadError();
    // Reads a string resource into a 512-character buffer; an id the library lacks leaves the
    // buffer empty.
    auto text = [&](UINT id) {
        WCHAR buffer[512] = {};
        LoadStringW(resources, id, buffer, 512);
        return std::u16string(buffer);
    };
    // Both texts exist and differ, so the checks below can tell which code's text was shown.
    ASSERT_FALSE(text(5151).empty());
    ASSERT_NE(text(5151), text(5317));
    {
        qeltest::StrictScript script;
        // Two boxes are scripted, each answered with IDOK, for the three calls below.
        script.messageBox(IDOK);
        script.messageBox(IDOK);
        // A made-up owner that is only passed through and compared with the owner each box
        // received.
        const HWND owner = reinterpret_cast<HWND>(0x1234);
        CErrMsgBox box(resources, kErrorCaptionId);
        box.ShowError(owner, 0);  // nothing at all
        box.ShowError(owner, 18);
        box.ShowError(owner, 3);
        // Code 0 shows no box, code 18 shows string 5151 and code 3 shows string 5317, each under
        // caption 628.
        ASSERT_EQ(2u, script.messageBoxes().size());
        EXPECT_EQ(text(5151), script.messageBoxes()[0].text);
        EXPECT_EQ(text(5317), script.messageBoxes()[1].text);
        for (const auto& shown : script.messageBoxes()) {
            EXPECT_EQ(text(628), shown.caption);
            EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING | MB_OK), shown.type);
            EXPECT_EQ(owner, shown.owner);
        }
    }
    FreeLibrary(resources);
}

TEST(ErrMsgBoxTest, WithoutTheResourceLibraryTheBoxIsShownEmpty)
{
    // With no library, the text and the caption both load empty, yet the box is still shown.
    qeltest::StrictScript script;
    script.messageBox(IDOK);
    CErrMsgBox(nullptr, kErrorCaptionId).ShowError(nullptr, 5);
    ASSERT_EQ(1u, script.messageBoxes().size());
    EXPECT_EQ(u"", script.messageBoxes()[0].text);
    EXPECT_EQ(u"", script.messageBoxes()[0].caption);
}

}  // namespace
