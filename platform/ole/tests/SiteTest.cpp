// The container pieces against the fake control: the hosting sequence in its order, the
// resize protocol, activation cycles, persistence through streams and storages, storages
// in memory, metafile pictures and the clipboard.
#include <gtest/gtest.h>

#include <sstream>

#include "RegisterFakeControl.h"
#include "com/storage.h"
#include "TestContainer.h"
#include "ole/site.h"
#include "testing/support.h"
#include "win/clipboard.h"
#include "win/memory.h"
#include "win/text.h"

using namespace faketest;

namespace {

using oletest::Container;

// Converts the journal to UTF-8 and splits it at each newline; a final newline adds no empty line,
// and empty text gives an empty list.
std::vector<std::string> Lines(const std::u16string& text)
{
    std::vector<std::string> out;
    std::istringstream in(win::WideToUtf8(text));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Each test starts with the fake control registered inside a scoped registry. create() points
// control at the newest control, and journal(), clear(), serial() and line() all go through that
// pointer, so a control must exist before any of them is called.
class Site : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HR(S_OK, RegisterFakeControl());
    }
    CComPtr<ole::COleSite> create(REFCLSID clsid = CLSID_FakeControl)
    {
        CComPtr<ole::COleSite> site;
        // EXPECT rather than ASSERT because the helper returns a value; a failed Create returns a
        // null site and leaves control as it was.
        EXPECT_HR(S_OK, ole::COleSite::Create(clsid, &container, &site));
        if (site) {
            // The previous control is released first so the out pointer given to QueryInterface is
            // empty; if the query fails, control stays null rather than keeping an older control.
            control = nullptr;
            site->Object()->QueryInterface(IID_IFakeControl, reinterpret_cast<void**>(&control));
        }
        return site;
    }
    std::vector<std::string> journal()
    {
        CComBSTR text;
        control->get_Journal(&text);
        // The BSTR's own length is used, so the whole journal is kept even if it holds a NUL.
        return Lines(std::u16string(text.m_str, text.Length()));
    }
    void clear() { control->ClearJournal(); }
    long serial()
    {
        long s = 0;
        control->get_Serial(&s);
        return s;
    }
    // Tags a call with the current control's serial, as the journal does: with serial 3,
    // "SetExtent 2646 1323" becomes "#3 SetExtent 2646 1323", so expectations must be built while
    // the control they describe is the current one.
    std::string line(const std::string& call) { return "#" + std::to_string(serial()) + " " + call; }

    // Members are destroyed in reverse order, so the control is released before the container
    // window goes and before the registry scope ends.
    qeltest::ScopedRegistry registry;
    Container container;
    CComPtr<IFakeControl> control;
};

// The site reaches the control before InitNew, and the window is created and sized before Activate
// returns; 100 by 50 is the container's place, right 110 minus left 10 and bottom 70 minus top 20.
TEST_F(Site, CreationGivesTheSiteFirstAndActivationMakesTheWindowInsideTheCall)
{
    CComPtr<ole::COleSite> site = create();
    ASSERT_TRUE(site);
    ASSERT_HR(S_OK, site->InitNew());
    ASSERT_HR(S_OK, site->SetExtent(SIZEL{2646, 1323}));
    ASSERT_HR(S_OK, site->Advise());
    ASSERT_HR(S_OK, site->Activate());
    EXPECT_TRUE(site->IsActive());
    const std::vector<std::string> expected = {
        line("created"),          line("SetClientSite"), line("InitNew"),      line("SetExtent 2646 1323"),
        line("SetAdvise"),        line("DAdvise"),       line("DoVerb -5"),    line("GetWindowContext"),
        line("WM_CREATE"),        line("WM_SIZE 100 50"),
    };
    EXPECT_EQ(expected, journal());
    HWND hwnd = site->ControlWindow();
    ASSERT_TRUE(hwnd);
    // The control's window is a child of the container's window.
    EXPECT_EQ(container.window, GetParent(hwnd));
    // Removing before the test ends lets go of the control while the container window still
    // exists.
    site->Remove();
}

TEST_F(Site, RemoveDestroysTheWindowBeforeCloseAndLetsGoOfTheControl)
{
    CComPtr<ole::COleSite> site = create();
    site->InitNew();
    site->Advise();
    site->Activate();
    clear();
    // The serial is read while the control can still be asked; after the next line the fixture no
    // longer holds it.
    const long me = serial();
    // Dropping the fixture's reference leaves the site as the only holder, so "released" is logged
    // during Remove.
    control = nullptr;
    site->Remove();
    const std::string p = "#" + std::to_string(me) + " ";
    const std::vector<std::string> expected = {p + "InPlaceDeactivate", p + "WM_DESTROY", p + "Close 1",
                                               p + "SetAdvise null",    p + "DUnadvise",  p + "SetClientSite null",
                                               p + "released"};
    // The removed control can no longer be asked, so a fresh control reads the shared journal;
    // resizing drops the lines the fresh control's own creation appended after the seven expected
    // ones.
    CComPtr<ole::COleSite> other = create();  // any control reads the one journal
    std::vector<std::string> got = journal();
    got.resize(expected.size());
    EXPECT_EQ(expected, got);
    EXPECT_TRUE(site->IsRemoved());
    // A removed site refuses activation.
    EXPECT_HR(E_UNEXPECTED, site->Activate());
    other->Remove();
}

TEST_F(Site, ResizingMovesTheControlBeforeOnPosRectChangeReturns)
{
    CComPtr<ole::COleSite> site = create();
    site->InitNew();
    site->Activate();
    clear();
    // The container moves the control from inside OnPosRectChange, so the move and resize lines
    // come before "client 200 80". The place keeps its top-left 10,20, giving right 10+200=210 and
    // bottom 20+80=100.
    ASSERT_HR(S_OK, control->RequestResize(200, 80));
    const std::vector<std::string> expected = {line("OnPosRectChange 200 80"), line("SetObjectRects 200 80"),
                                               line("WM_SIZE 200 80"), line("client 200 80")};
    EXPECT_EQ(expected, journal());
    EXPECT_EQ(1, container.moves);
    EXPECT_EQ(210, container.place.right);
    EXPECT_EQ(100, container.place.bottom);
    site->Remove();
}

TEST_F(Site, DeactivationAndReactivationRepeatTheWholeCycle)
{
    CComPtr<ole::COleSite> site = create();
    site->InitNew();
    // Three rounds show deactivation leaves nothing behind; each round logs the same six lines.
    for (int round = 0; round < 3; ++round) {
        clear();
        ASSERT_HR(S_OK, site->Activate());
        // The second call adds no lines, so each round's expectation holds a single DoVerb.
        ASSERT_HR(S_OK, site->Activate());  // already active: nothing happens
        ASSERT_TRUE(site->IsActive());
        ASSERT_HR(S_OK, site->Deactivate());
        EXPECT_FALSE(site->IsActive());
        const std::vector<std::string> expected = {line("DoVerb -5"), line("GetWindowContext"), line("WM_CREATE"),
                                                   line("WM_SIZE 100 50"), line("InPlaceDeactivate"),
                                                   line("WM_DESTROY")};
        EXPECT_EQ(expected, journal()) << "round " << round;
    }
    site->Remove();
}

TEST_F(Site, AmbientPropertiesAreNotThere)
{
    CComPtr<ole::COleSite> site = create();
    // The site's IUnknown is reached through IOleClientSite, one definite base, before it is asked
    // for IDispatch.
    CComQIPtr<IDispatch> ambient{static_cast<IUnknown*>(static_cast<IOleClientSite*>(site.p))};
    ASSERT_TRUE(ambient);
    DISPPARAMS none{};
    CComVariant result;
    // Every listed id, zero included, must answer DISP_E_MEMBERNOTFOUND.
    for (DISPID id : {-701, -709, -710, -713, 0}) {
        EXPECT_HR(DISP_E_MEMBERNOTFOUND,
                  ambient->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
    }
    site->Remove();
}

// Saved state reloads into a new control, through the stream for a control that has one
// and through the storage for a storage-only control; the storage carries the class.
TEST_F(Site, StateTravelsThroughAStorageForBothKindsOfControl)
{
    // Both kinds of control go through the same save and load; only the journal line of the load
    // differs.
    for (const CLSID& clsid : {CLSID_FakeControl, CLSID_FakeStorageControl}) {
        CComPtr<ole::COleSite> first = create(clsid);
        first->InitNew();
        control->put_Colour(RGB(1, 2, 3));
        CComBSTR tag(u"viewer one");
        control->put_Tag(tag);
        long id = 0;
        control->get_Identifier(&id);
        // Setting properties marks the control dirty before the save.
        EXPECT_HR(S_OK, first->IsDirty());

        CComPtr<IStorage> storage;
        ASSERT_HR(S_OK, com::CreateMemoryStorage(&storage));
        ASSERT_HR(S_OK, first->Save(storage, true));
        // A save clears the dirty state.
        EXPECT_HR(S_FALSE, first->IsDirty());
        CLSID stored{};
        ASSERT_HR(S_OK, ReadClassStg(storage, &stored));
        EXPECT_EQ(clsid, stored);
        // The first control is removed before the second is created, after which control points at
        // the second.
        first->Remove();

        CComPtr<ole::COleSite> second = create(clsid);
        clear();
        ASSERT_HR(S_OK, second->Load(storage));
        // Load calls exactly one of the control's load methods: the stream one for the control
        // that has a stream, the storage one otherwise.
        EXPECT_EQ(std::vector<std::string>{line(clsid == CLSID_FakeControl ? "Load stream" : "Load storage")}, journal());
        long colour = 0;
        long id2 = 0;
        control->get_Colour(&colour);
        control->get_Identifier(&id2);
        EXPECT_EQ(static_cast<long>(RGB(1, 2, 3)), colour);
        // The identifier read before the save comes back, so it is part of the saved state.
        EXPECT_EQ(id, id2);
        second->Remove();
    }
}

TEST_F(Site, AStorageOnlyControlIsInitialisedOnAStorageOfItsOwn)
{
    CComPtr<ole::COleSite> site = create(CLSID_FakeStorageControl);
    clear();
    // With no stream to initialise, InitNew gives the storage-only control a storage and logs only
    // that.
    ASSERT_HR(S_OK, site->InitNew());
    EXPECT_EQ(std::vector<std::string>{line("InitNew storage")}, journal());
    site->Remove();
}

TEST_F(Site, AClassThatIsNotRegisteredIsNotCreated)
{
    CComPtr<ole::COleSite> site;
    // An unknown class fails with REGDB_E_CLASSNOTREG and leaves the out pointer null.
    EXPECT_HR(REGDB_E_CLASSNOTREG,
              ole::COleSite::Create(com::MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF"), &container, &site));
    EXPECT_FALSE(site);
}

TEST_F(Site, ThePictureIsAMetafileOfTheFilledRectangleAndPlaysIntoAnyRectangle)
{
    CComPtr<ole::COleSite> site = create();
    site->InitNew();
    // The extent is given in HIMETRIC, converted from 40 by 20 pixels, and comes back as the
    // metafile's horizontal extent.
    site->SetExtent(SIZEL{ole::PixelsToHimetric(40), ole::PixelsToHimetric(20)});
    site->Advise();
    control->put_Colour(RGB(0, 0, 255));
    // After Advise, changing the colour reports at least one data change to the container.
    EXPECT_EQ(1, container.dataChanges > 0 ? 1 : 0);

    STGMEDIUM medium{};
    ASSERT_HR(S_OK, site->GetPicture(&medium));
    ASSERT_EQ(TYMED_MFPICT, medium.tymed);
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    ASSERT_TRUE(pict);
    EXPECT_EQ(MM_ANISOTROPIC, pict->mm);
    EXPECT_EQ(ole::PixelsToHimetric(40), pict->xExt);
    GlobalUnlock(medium.hMetaFilePict);

    // A white surface 100 by 50 pixels, four bytes per pixel and 400 bytes per row.
    std::vector<BYTE> pixels(100 * 50 * 4, 0xFF);
    HDC dc = win::CreateSurfaceDC(pixels.data(), 100, 50, 100 * 4);
    ASSERT_HR(S_OK, ole::PlayMetaFilePict(dc, medium.hMetaFilePict, RECT{20, 10, 100, 50}));
    DeleteDC(dc);
    // Pixel (x, y) starts at byte (y*100+x)*4; (60,30) is byte 12240, inside the target 20,10 to
    // 100,50, while (10,5) lies outside it.
    const auto at = [&](int x, int y) { return &pixels[(y * 100 + x) * 4]; };
    EXPECT_EQ(255, at(60, 30)[0]);  // blue, in B,G,R order
    EXPECT_EQ(0, at(60, 30)[2]);
    EXPECT_EQ(255, at(10, 5)[2]);  // outside: untouched white
    ReleaseStgMedium(&medium);
    // Releasing the medium frees the metafile and leaves the medium marked TYMED_NULL.
    EXPECT_EQ(TYMED_NULL, medium.tymed);
    site->Remove();
}

TEST(MemoryStorage, BytesOfAStorageReopenWithTheirStreamsStoragesAndClasses)
{
    const CLSID cls = com::MakeGuid("11111111-2222-3333-4444-555566667777");
    CComPtr<IStorage> root;
    ASSERT_HR(S_OK, com::CreateMemoryStorage(&root));
    CComPtr<IStorage> inner;
    // The root gets one sub-storage "_1" carrying a class and a five-byte "Contents" stream.
    ASSERT_HR(S_OK, root->CreateStorage(u"_1", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &inner));
    ASSERT_HR(S_OK, WriteClassStg(inner, cls));
    CComPtr<IStream> stream;
    ASSERT_HR(S_OK, inner->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream));
    const BYTE data[] = {1, 2, 3, 4, 5};
    ASSERT_HR(S_OK, stream->Write(data, sizeof data, nullptr));
    stream = nullptr;
    ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));

    // A copy through CopyStorage, then through bytes.
    CComPtr<IStorage> copy;
    ASSERT_HR(S_OK, com::CreateMemoryStorage(&copy));
    ASSERT_HR(S_OK, ole::CopyStorage(root, copy));
    std::vector<BYTE> bytes;
    ASSERT_HR(S_OK, com::StorageToBytes(copy, bytes));
    CComPtr<IStorage> reopened;
    ASSERT_HR(S_OK, com::OpenMemoryStorage(bytes.data(), bytes.size(), &reopened));
    CComPtr<IStorage> reInner;
    ASSERT_HR(S_OK, reopened->OpenStorage(u"_1", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &reInner));
    CLSID got{};
    ReadClassStg(reInner, &got);
    EXPECT_EQ(cls, got);
    CComPtr<IStream> reStream;
    ASSERT_HR(S_OK, reInner->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &reStream));
    BYTE back[8] = {};
    ULONG n = 0;
    // Asking for 8 bytes returns only the 5 written.
    reStream->Read(back, sizeof back, &n);
    ASSERT_EQ(5u, n);
    EXPECT_EQ(0, std::memcmp(back, data, 5));

    // Bytes of a sub-storage alone, and bytes that are not a compound file.
    std::vector<BYTE> innerBytes;
    // A sub-storage turned into bytes opens as a root of its own and keeps its class.
    ASSERT_HR(S_OK, com::StorageToBytes(reInner, innerBytes));
    CComPtr<IStorage> alone;
    ASSERT_HR(S_OK, com::OpenMemoryStorage(innerBytes.data(), innerBytes.size(), &alone));
    ReadClassStg(alone, &got);
    EXPECT_EQ(cls, got);
    CComPtr<IStorage> none;
    // Five bytes that are no compound file are refused with STG_E_FILEALREADYEXISTS.
    EXPECT_HR(STG_E_FILEALREADYEXISTS, com::OpenMemoryStorage(data, sizeof data, &none));
    // Half of a valid file must fail too, with any error.
    bytes.resize(bytes.size() / 2);
    EXPECT_TRUE(FAILED(com::OpenMemoryStorage(bytes.data(), bytes.size(), &none)));
}

TEST(Clipboard, FormatsAreReplacedEmptiedAndReadOnlyWhileOpen)
{
    // Registered formats lie at 0xC000 or above; names match regardless of case, a different name
    // gets a different number, and an empty name gets 0.
    const UINT fragment = RegisterClipboardFormatW(u"QelWordFragment");
    EXPECT_GE(fragment, 0xC000u);
    EXPECT_EQ(fragment, RegisterClipboardFormatW(u"qelwordfragment"));
    EXPECT_NE(fragment, RegisterClipboardFormatW(u"Another"));
    EXPECT_EQ(0u, RegisterClipboardFormatW(u""));

    // Reading needs the clipboard open, so nothing comes back before OpenClipboard.
    EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT));  // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 4);
    // SetClipboardData returns the handle it was given, and reading back while open gives the same
    // handle.
    EXPECT_EQ(text, SetClipboardData(CF_UNICODETEXT, text));
    EXPECT_EQ(text, GetClipboardData(CF_UNICODETEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(fragment));
    ASSERT_TRUE(CloseClipboard());
    // A second close fails because the clipboard is no longer open.
    EXPECT_FALSE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying on the next open drops the text set during the earlier one.
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT));
    CloseClipboard();
}

}  // namespace
