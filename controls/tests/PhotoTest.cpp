// The photo control hosted in the OLE test container from the registered server: photos of
// each format opened and fitted (checked by pixel), failures that keep what is shown, the
// metafile, the drop, the open dialog and its menu, its events and properties, and the
// tracker's resize.
#include "PhotoHost.h"

#include <algorithm>

#include "ContainerMenu.h"
#include "DropData.h"
#include "QelFileFilter.h"
#include "ViewerTesting.h"
#include "com/connpoint.h"
#include "ole/ole2.h"
#include "settings/SettingsKey.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/clipboard.h"
#include "win/shell.h"
#include "win/uiscript.h"
#include "win/window.h"

namespace {

using phototest::Drawing;
using phototest::PhotoHost;
using phototest::PhotoTest;
using phototest::WriteFile;

// The two picture colours and the white that fills the bitmap behind the photo.
constexpr COLORREF kRed = RGB(220, 30, 30), kBlue = RGB(30, 40, 210), kWhite = RGB(255, 255, 255);
// The photo's frame: 260 x 180, the photo inside a 5-pixel margin (250 x 170 from (5, 5)).
constexpr int kW = 260, kH = 180;

enum class Format { Bmp, Jpeg, Gif };

// A picture of w x h in one colour, in the format asked.
std::vector<BYTE> Solid(Format format, int w, int h, COLORREF colour)
{
    // Each format encodes the same single colour, so the drawing checks need no knowledge of the
    // format.
    switch (format) {
    case Format::Bmp: return picturetest::MakeBmp(w, h, [&](int, int) { return colour; });
    case Format::Jpeg: return picturetest::MakeJpeg(w, h, [&](int, int) { return colour; });
    case Format::Gif: {
        picturetest::GifImage gif;
        gif.width = w;
        gif.height = h;
        // The index is always 0, so only the first palette colour shows; white fills the second
        // entry.
        gif.palette = {colour, kWhite};
        gif.index = [](int, int) { return 0; };
        return picturetest::MakeGif(gif);
    }
    }
    // Reached only for a value outside the enum.
    return {};
}

// The file extension of each format, used both to name the files and to label the trace.
const char* Name(Format f) { return f == Format::Bmp ? "bmp" : f == Format::Jpeg ? "jpg" : "gif"; }

// A JPEG's colours come back close to what was written, the others exactly.
bool Shows(COLORREF expected, COLORREF got) { return picturetest::Near(expected, got, 8); }

TEST_F(PhotoTest, PhotosOfEachFormatAreFittedInsideTheMarginAtTheTopLeft)
{
    qeltest::TempDir dir;
    // Every format is drawn and checked at the same pixels.
    for (const Format format : {Format::Bmp, Format::Jpeg, Format::Gif}) {
        SCOPED_TRACE(Name(format));
        PhotoHost host;
        ASSERT_HR(S_OK, host.Create());
        ASSERT_HR(S_OK, host.Activate());

        // Landscape, 80 x 40: fitted to the full width (250 x 125 from (5, 5)), white below.
        const std::u16string wide = WriteFile(dir, std::string("wide.") + Name(format), Solid(format, 80, 40, kRed));
        // 80 x 40 scaled by 250/80 gives 250 x 125, so red covers rows 5 to 129; row 130, on the
        // edge, is not checked, and row 131 is white.
        EXPECT_EQ(0, host.Open(wide));
        Drawing landscape(host.Photo(), kW, kH);
        ASSERT_HR(S_OK, landscape.hr);
        EXPECT_TRUE(Shows(kRed, landscape.at(5, 5)));
        EXPECT_TRUE(Shows(kRed, landscape.at(254, 129)));
        EXPECT_EQ(kWhite, landscape.at(254, 131));
        EXPECT_EQ(kWhite, landscape.at(3, 50));  // the margin

        // Portrait, 40 x 80 in the landscape frame: the full height (85 x 170 from (5, 5)),
        // at the left edge, white to its right.
        const std::u16string tall = WriteFile(dir, std::string("tall.") + Name(format), Solid(format, 40, 80, kBlue));
        // 40 x 80 scaled by 170/80 gives 85 x 170, so blue covers columns 5 to 89; column 90, on
        // the edge, is not checked, and columns from 91 are white.
        EXPECT_EQ(0, host.Open(tall));
        Drawing portrait(host.Photo(), kW, kH);
        EXPECT_TRUE(Shows(kBlue, portrait.at(5, 5)));
        EXPECT_TRUE(Shows(kBlue, portrait.at(89, 174)));
        EXPECT_EQ(kWhite, portrait.at(91, 100));
        EXPECT_EQ(kWhite, portrait.at(200, 100));
        EXPECT_EQ(kWhite, portrait.at(3, 100));
        // The border is drawn on the frame's edge.
        EXPECT_EQ(RGB(0, 0, 0), portrait.at(0, 100));
    }
}

// The placeholder, fitted as a photo is: 276 x 186 into 250 x 170 gives 250 x 168.
bool ShowsPlaceholder(const Drawing& d)
{
    // Its edge at the fitted picture's corner, its card inside, the camera's body left of its
    // lens in the middle, and white below the picture.
    return d.at(5, 5) == RGB(0xB4, 0xB4, 0xB4) && d.at(30, 30) == RGB(0xF2, 0xF2, 0xF2) &&
           d.at(86, 95) == RGB(0x5A, 0x5A, 0x5A) && d.at(130, 100) == RGB(0x7C, 0xA8, 0xD8) && d.at(130, 176) == kWhite;
}

TEST_F(PhotoTest, ANewPhotoShowsThePlaceholderAndAMissingFileKeepsWhatIsShown)
{
    qeltest::TempDir dir;
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    CComPtr<IPersistStreamInit> persist = host.As<IPersistStreamInit>();
    // A new photo draws the placeholder and is not dirty.
    EXPECT_TRUE(ShowsPlaceholder(Drawing(host.Photo(), kW, kH)));
    EXPECT_HR(S_FALSE, persist->IsDirty());

    // No photo yet: the placeholder stays, the error is 7, and the control is dirty.
    const int changes = host.Container().dataChanges;
    // A failed open still counts as a change: the dirty flag is set and the container is told.
    EXPECT_EQ(7, host.Open(dir.wide("missing.jpg")));
    EXPECT_TRUE(ShowsPlaceholder(Drawing(host.Photo(), kW, kH)));
    EXPECT_HR(S_OK, persist->IsDirty());
    EXPECT_GT(host.Container().dataChanges, changes);

    // A photo shown stays when the next file is missing or no picture.
    EXPECT_EQ(0, host.Open(WriteFile(dir, "p.bmp", Solid(Format::Bmp, 80, 40, kRed))));
    // The pointer of the picture now shown; a failed open must leave it in place.
    IPicture* shown = host.Object()->Picture().Picture();
    // A file with a .jpg name whose content is text.
    std::ofstream(dir / "notes.jpg") << "not a picture";
    for (const char* name : {"missing.jpg", "notes.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(7, host.Open(dir.wide(name)));
        EXPECT_EQ(shown, host.Object()->Picture().Picture());
        // (100, 50) lies inside the red 250 x 125 area.
        EXPECT_EQ(kRed, Drawing(host.Photo(), kW, kH).at(100, 50));
    }
    LONG error = 0;
    // A null out pointer gives E_POINTER, while a null path with an out pointer gives S_OK and
    // error 7.
    EXPECT_HR(E_POINTER, host.Photo()->OpenPhoto(nullptr, nullptr));
    EXPECT_HR(S_OK, host.Photo()->OpenPhoto(nullptr, &error));
    EXPECT_EQ(7, error);
}

TEST_F(PhotoTest, AnUnchangedPhotoIsRepaintedFromItsCache)
{
    qeltest::TempDir dir;
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    EXPECT_EQ(0, host.Open(WriteFile(dir, "p.bmp", Solid(Format::Bmp, 80, 40, kRed))));
    // The first drawing at these bounds fills the cache with red.
    EXPECT_EQ(kRed, Drawing(host.Photo(), kW, kH).at(100, 50));
    // The picture changes behind the control's back: the same bounds show the cache...
    const std::vector<BYTE> blue = Solid(Format::Bmp, 80, 40, kBlue);
    CComPtr<IPicture> other;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(blue.data(), blue.size(), &other));
    // Putting the picture straight into the holder gives the control no notice of the change.
    const_cast<CPictureHolder&>(host.Object()->Picture()).SetPicture(other);
    // The same bounds reuse the cached image, so it is still red.
    EXPECT_EQ(kRed, Drawing(host.Photo(), kW, kH).at(100, 50));
    // ...new bounds draw anew.
    EXPECT_EQ(kBlue, Drawing(host.Photo(), kW + 2, kH).at(100, 50));
}

TEST_F(PhotoTest, TheMetafileDrawsThePhotoFittedWithoutAMapMode)
{
    qeltest::TempDir dir;
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    EXPECT_EQ(0, host.Open(WriteFile(dir, "tall.gif", Solid(Format::Gif, 40, 80, kBlue))));
    CComPtr<IDataObject> data = host.As<IDataObject>();
    // Only CF_METAFILEPICT in TYMED_MFPICT is offered.
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    ASSERT_HR(S_OK, data->GetData(&format, &medium));
    ASSERT_EQ(static_cast<DWORD>(TYMED_MFPICT), medium.tymed);
    // With pUnkForRelease null, the caller owns the medium and frees it with ReleaseStgMedium.
    EXPECT_EQ(nullptr, medium.pUnkForRelease);
    const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    ASSERT_TRUE(pict);
    // The picture carries no fixed map mode, and its extents are the frame's 260 x 180 pixels in
    // HIMETRIC.
    EXPECT_EQ(MM_ANISOTROPIC, pict->mm);
    EXPECT_EQ(ole::PixelsToHimetric(kW), pict->xExt);
    EXPECT_EQ(ole::PixelsToHimetric(kH), pict->yExt);
    std::vector<win::MetaRecord> records;
    // The records are read while the METAFILEPICT is locked, and the lock is released right after.
    ASSERT_TRUE(win::GetMetaFileRecords(pict->hMF, records));
    GlobalUnlock(medium.hMetaFilePict);
    bool mapMode = false;
    std::vector<std::vector<LONG>> pictures;
    for (const win::MetaRecord& r : records) {
        // No record may set the map mode, and the photo is drawn by exactly one StretchDIBits.
        if (r.function == win::MetaFunction::SetMapMode) mapMode = true;
        if (r.function == win::MetaFunction::StretchDIBits) pictures.push_back(r.params);
    }
    EXPECT_FALSE(mapMode);
    ASSERT_EQ(1u, pictures.size());
    // The first four parameters must be present before they are compared.
    ASSERT_GE(pictures[0].size(), 4u);
    // 40 x 80 fitted into 250 x 170 at (5, 5): 85 x 170.
    EXPECT_EQ((std::vector<LONG>{5, 5, 85, 170}), std::vector<LONG>(pictures[0].begin(), pictures[0].begin() + 4));
    // Frees the metafile and its global block.
    ReleaseStgMedium(&medium);

    // The same format over TYMED_HGLOBAL is refused with DV_E_FORMATETC.
    FORMATETC other{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_HR(DV_E_FORMATETC, data->GetData(&other, &medium));
    // A null FORMATETC is refused with E_POINTER.
    EXPECT_HR(E_POINTER, data->GetData(nullptr, &medium));
}

TEST_F(PhotoTest, ADropOpensTheFirstOfItsFilesAndADropWithoutFilesNothing)
{
    qeltest::TempDir dir;
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    // Only the first file is red, so red at (100, 50) shows that the first file was the one
    // opened.
    auto data = oletest::DropData::Make();
    data->files = std::vector<std::u16string>{WriteFile(dir, "first.jpg", Solid(Format::Jpeg, 80, 40, kRed)),
                                              WriteFile(dir, "second.bmp", Solid(Format::Bmp, 80, 40, kBlue)),
                                              WriteFile(dir, "third.gif", Solid(Format::Gif, 80, 40, kBlue))};
    // The drop answers with the copy effect.
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), ole::PlayDrop(host.Window(), data, POINTL{20, 30}));
    EXPECT_TRUE(Shows(kRed, Drawing(host.Photo(), kW, kH).at(100, 50)));
    // Every storage medium the drop obtained was released.
    EXPECT_EQ(0, data->OutstandingMedia());

    // Nothing offered as files: nothing changes, not even the dirty flag.
    CComPtr<IPersistStreamInit> persist = host.As<IPersistStreamInit>();
    // A TRUE save to a fresh HGLOBAL stream clears the dirty flag, so any change the next drop
    // makes to it would show.
    ASSERT_HR(S_OK, persist->Save(CComPtr<IStream>([] {
                                      CComPtr<IStream> s;
                                      CreateStreamOnHGlobal(nullptr, TRUE, &s);
                                      return s;
                                  }()),
                                  TRUE));
    IPicture* shown = host.Object()->Picture().Picture();
    auto empty = oletest::DropData::Make();
    // A file group descriptor names a file but offers no file paths.
    empty->descriptorW = oletest::FileGroupDescriptorW({u"photo.jpg"});
    // The drop still answers with the copy effect but opens nothing.
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), ole::PlayDrop(host.Window(), empty, POINTL{20, 30}));
    EXPECT_EQ(shown, host.Object()->Picture().Picture());
    EXPECT_HR(S_FALSE, persist->IsDirty());

    // A dropped file that is no picture shows no message and keeps the photo.
    std::ofstream(dir / "notes.txt") << "text";
    auto text = oletest::DropData::Make();
    text->files = std::vector<std::u16string>{dir.wide("notes.txt")};
    // The strict script has no message box queued, so any box that appears fails the test.
    qeltest::StrictScript script;  // no message box may show
    ole::PlayDrop(host.Window(), text, POINTL{20, 30});
    EXPECT_EQ(shown, host.Object()->Picture().Picture());
}

TEST_F(PhotoTest, TheDialogOpensWithThePhotoFilterInTheRememberedFolderAndRemembersTheNewOne)
{
    qeltest::TempDir dir;
    std::filesystem::create_directories(dir / "before");
    std::filesystem::create_directories(dir / "shots");
    {
        // The key object lives only in this block; the folder is written before the photo is
        // created.
        CSettingsKeyW key(SK_OPENED_PHOTO_PATH);
        key.SetFolder(win::Utf8ToWide((dir / "before").string() + "/"));
    }
    const std::u16string photo = WriteFile(dir, "shots/p.gif", Solid(Format::Gif, 80, 40, kRed));
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());

    qeltest::StrictScript script;
    win::ui::FileRequest asked;
    // The handler records the request it receives and answers with the photo's path, as if the
    // user had picked it.
    script.openFile([&](const win::ui::FileRequest& request) {
        asked = request;
        return win::ui::FileAnswer::Path(photo);
    });
    // A double click with the left button opens the dialog.
    SendMessageW(host.Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 30));
    // No steps remaining shows that the dialog was shown.
    EXPECT_EQ(0u, script.stepsLeft());
    EXPECT_EQ(host.Window(), asked.owner);
    EXPECT_FALSE(asked.save);
    // The dialog starts in the remembered folder, trailing slash included.
    EXPECT_EQ(win::Utf8ToWide((dir / "before").string() + "/"), asked.initialDir);
    // The photo filter, then "All files" from the common last entry.
    ASSERT_EQ(2u, asked.filters.size());
    EXPECT_EQ(u"Photos (*.jpg;*.jpeg;*.bmp;*.gif;*.png)", asked.filters[0].first);
    EXPECT_EQ(u"*.*", asked.filters[1].second);
    EXPECT_EQ(kRed, Drawing(host.Photo(), kW, kH).at(100, 50));
    // The folder of the chosen file becomes the remembered one.
    EXPECT_EQ(win::Utf8ToWide((dir / "shots").string() + "/"), CSettingsKeyW(SK_OPENED_PHOTO_PATH).GetValue());
}

TEST_F(PhotoTest, AFileFromTheDialogThatCannotBeOpenedIsToldAndCancelChangesNothing)
{
    qeltest::TempDir dir;
    std::ofstream(dir / "notes.jpg") << "no picture";
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    CComPtr<IPersistStreamInit> persist = host.As<IPersistStreamInit>();
    {
        qeltest::StrictScript script;
        // Cancelling the dialog leaves the control clean.
        script.openFile([](const win::ui::FileRequest&) { return win::ui::FileAnswer::Cancel(); });
        SendMessageW(host.Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 30));
        EXPECT_EQ(0u, script.stepsLeft());
        EXPECT_HR(S_FALSE, persist->IsDirty());
    }
    qeltest::StrictScript script;
    script.openFile([&](const win::ui::FileRequest&) { return win::ui::FileAnswer::Path(dir.wide("notes.jpg")); });
    // The message box about the failed file is answered with IDOK.
    script.messageBox(IDOK);
    SendMessageW(host.Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 30));
    EXPECT_EQ(0u, script.stepsLeft());
    ASSERT_EQ(1u, script.messageBoxes().size());
    const win::ui::MessageBoxRecord& box = script.messageBoxes()[0];
    EXPECT_EQ(host.Window(), box.owner);
    EXPECT_EQ(u"The file cannot be opened.", box.text);
    EXPECT_EQ(u"Dovrant", box.caption);
    // The mask 0xF0 keeps only the icon bits of the box's type.
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), box.type & 0xF0u);
    // The file that could not be opened left the placeholder in place.
    EXPECT_TRUE(ShowsPlaceholder(Drawing(host.Photo(), kW, kH)));
}

TEST_F(PhotoTest, TheContextMenuOffersOpenAsItsDefaultAndOpensThroughTheDialog)
{
    qeltest::TempDir dir;
    const std::u16string photo = WriteFile(dir, "p.jpg", Solid(Format::Jpeg, 80, 40, kRed));
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    qeltest::StrictScript script;
    win::ui::MenuRequest shown;
    // The handler records the menu and returns the open command, as if it had been chosen.
    script.menu([&](const win::ui::MenuRequest& request) {
        shown = request;
        return static_cast<UINT>(qelphoto::kOpenCommand);
    });
    script.openFile([&](const win::ui::FileRequest&) { return win::ui::FileAnswer::Path(photo); });
    // A right-button press opens the menu.
    SendMessageW(host.Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 30));
    EXPECT_EQ(0u, script.stepsLeft());
    ASSERT_EQ(1u, shown.items.size());
    EXPECT_EQ(static_cast<UINT>(qelphoto::kOpenCommand), shown.items[0].id);
    EXPECT_EQ(u"&Open...", shown.items[0].text);
    EXPECT_TRUE(shown.items[0].isDefault);
    // TPM_RETURNCMD makes the menu return the chosen command rather than post it.
    EXPECT_TRUE(shown.flags & TPM_RETURNCMD);
    EXPECT_TRUE(shown.flags & TPM_RIGHTBUTTON);
    EXPECT_TRUE(Shows(kRed, Drawing(host.Photo(), kW, kH).at(100, 50)));

    // Dismissed, the menu opens nothing.
    qeltest::StrictScript dismissed;
    // An answer of 0 means the menu was dismissed, so no dialog step may follow.
    dismissed.menu(0u);
    SendMessageW(host.Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 30));
    EXPECT_EQ(0u, dismissed.stepsLeft());
}

// One right click, a press and its release, opens the photo's menu alone: the release
// belongs to that menu and does not go on to the container's. A release on its own still
// reaches the container's menu.
TEST_F(PhotoTest, ARightClickOpensOneMenu)
{
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    // The shared check clicks at (30, 30) on the photo's window and watches the container's window
    // for a second menu.
    controlstest::ExpectARightClickOpensOneMenu(host.Window(), host.Container().window, POINT{30, 30});
}

// The photo's events, one line each, with the locale of every call.
class PhotoEvents : public _IQelPhotoEventsSink {
public:
    // Finds the photo's event connection point and advises this sink on it, keeping both the point
    // and the cookie for the destructor.
    HRESULT Connect(IUnknown* photo)
    {
        CComQIPtr<IConnectionPointContainer> container{photo};
        if (!container) return E_NOINTERFACE;
        HRESULT hr = container->FindConnectionPoint(IID__IQelPhotoEvents, &point_);
        // The cast picks the events interface to hand to Advise.
        return FAILED(hr) ? hr : point_->Advise(static_cast<_IQelPhotoEvents*>(this), &cookie_);
    }
    ~PhotoEvents() override
    {
        // Unadvises only if Connect went through to a cookie.
        if (point_ && cookie_) point_->Unadvise(cookie_);
    }
    // Records the locale and DISPID of every call before the base class dispatches it to Focus or
    // Destroyed.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* info, UINT* arg) override
    {
        locales.push_back(lcid);
        dispids.push_back(id);
        return _IQelPhotoEventsSink::Invoke(id, riid, lcid, flags, params, result, info, arg);
    }
    void Focus(LONG nID, LONG bFocus) override { lines.push_back("Focus " + std::to_string(nID) + " " + std::to_string(bFocus)); }
    void Destroyed(LONG nID) override { lines.push_back("Destroyed " + std::to_string(nID)); }

    // One line per event, in the order the events arrived.
    std::vector<std::string> lines;
    std::vector<LCID> locales;
    std::vector<DISPID> dispids;

private:
    CComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

TEST_F(PhotoTest, FocusAndDestructionAreFiredWithTheIdentifierAndLocaleZero)
{
    // The add-in records each photo window that reports itself to it.
    viewertest::RecordingAddIn addIn;
    ASSERT_TRUE(addIn.Registered());
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    PhotoEvents events;
    ASSERT_HR(S_OK, events.Connect(host.Photo()));
    ASSERT_HR(S_OK, host.Photo()->put_Identifier(4711));
    // -1 is a sentinel, replaced by 0 before activation and by 1 after.
    SHORT created = -1;
    ASSERT_HR(S_OK, host.Photo()->get_WindowCreated(&created));
    EXPECT_EQ(0, created);
    ASSERT_HR(S_OK, host.Activate());
    ASSERT_HR(S_OK, host.Photo()->get_WindowCreated(&created));
    EXPECT_EQ(1, created);
    // The window reported itself to the add-in with its IQelPhoto3.
    ASSERT_EQ(1u, addIn.Reports().size());
    // The report is queried for IQelPhoto3, and its IUnknown must be the host's photo.
    CComQIPtr<IQelPhoto3> reported{addIn.Reports()[0].p};
    EXPECT_EQ(static_cast<IUnknown*>(host.Photo()), static_cast<IUnknown*>(reported.p));

    // Giving the focus and taking it away fires two Focus events, with 1 and then 0.
    SetFocus(host.Window());
    SetFocus(host.Container().window);
    // Deactivation destroys the window, which fires Destroyed.
    ASSERT_HR(S_OK, host.Deactivate());
    EXPECT_EQ((std::vector<std::string>{"Focus 4711 1", "Focus 4711 0", "Destroyed 4711"}), events.lines);
    // DISPID 1 is the focus event and 2 the destruction event.
    EXPECT_EQ((std::vector<DISPID>{1, 1, 2}), events.dispids);
    EXPECT_EQ((std::vector<LCID>{0, 0, 0}), events.locales);
}

TEST_F(PhotoTest, PropertiesHoldTheirValuesAndOnlyTheIdentifierMarksTheControlDirty)
{
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    IQelPhoto3* photo = host.Photo();
    CComPtr<IPersistStreamInit> persist = host.As<IPersistStreamInit>();
    ASSERT_HR(S_OK, photo->put_BorderColor(RGB(1, 2, 3)));
    ASSERT_HR(S_OK, photo->put_BorderStyle(PS_DASH));
    ASSERT_HR(S_OK, photo->put_BorderWidth(3));
    ASSERT_HR(S_OK, photo->put_BorderVisible(VARIANT_FALSE));
    OLE_COLOR colour = 0;
    LONG style = 0, width = 0;
    VARIANT_BOOL visible = VARIANT_TRUE;
    photo->get_BorderColor(&colour);
    photo->get_BorderStyle(&style);
    photo->get_BorderWidth(&width);
    photo->get_BorderVisible(&visible);
    EXPECT_EQ(RGB(1, 2, 3), colour);
    EXPECT_EQ(PS_DASH, style);
    EXPECT_EQ(3, width);
    EXPECT_EQ(VARIANT_FALSE, visible);
    // Changing the border leaves the control clean.
    EXPECT_HR(S_FALSE, persist->IsDirty());
    // Without a visible border nothing is drawn on the frame's edge.
    EXPECT_EQ(kWhite, Drawing(photo, kW, kH).at(0, 100));

    LONG id = 0;
    ASSERT_HR(S_OK, photo->get_Identifier(&id));
    // A new photo already has a non-zero identifier.
    EXPECT_NE(0, id);
    ASSERT_HR(S_OK, photo->put_Identifier(id + 1));
    ASSERT_HR(S_OK, photo->get_Identifier(&id));
    // Changing the identifier makes the control dirty.
    EXPECT_HR(S_OK, persist->IsDirty());

    CComPtr<IQelTracker> tracker = host.As<IQelTracker>();
    SHORT enable = 0;
    ASSERT_HR(S_OK, tracker->get_EnableResize(&enable));
    EXPECT_EQ(1, enable);
    EXPECT_NE(nullptr, host.Object()->Tracker());
    // Turning resizing off removes the tracker, and turning it back on creates a new one.
    ASSERT_HR(S_OK, tracker->put_EnableResize(0));
    EXPECT_EQ(nullptr, host.Object()->Tracker());
    ASSERT_HR(S_OK, tracker->put_EnableResize(1));
    EXPECT_NE(nullptr, host.Object()->Tracker());

    CComPtr<ISupportErrorInfo> errors = host.As<ISupportErrorInfo>();
    ASSERT_TRUE(errors);
    // Only IQelPhoto reports support for error information; IQelTracker does not.
    EXPECT_HR(S_OK, errors->InterfaceSupportsErrorInfo(IID_IQelPhoto));
    EXPECT_HR(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_IQelTracker));
}

TEST_F(PhotoTest, TheTrackersNewSizeBecomesThePlaceAndTheExtent)
{
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    ASSERT_HR(S_OK, Drawing(host.Photo(), kW, kH).hr);  // the zoom of a paint at 1:1
    CComPtr<IPersistStreamInit> persist = host.As<IPersistStreamInit>();
    ASSERT_NE(nullptr, host.Object()->Tracker());
    // The tracker's rectangle is set directly, then WM_TRACKER_RESIZED makes the control take it
    // up.
    host.Object()->Tracker()->m_rect = RECT{0, 0, 300, 150};
    SendMessageW(host.Window(), WM_TRACKER_RESIZED, 0, 0);
    // The place keeps its left and top from (10, 20), so it becomes 10..310 wide and reaches to 20
    // + 150 = 170 at the bottom.
    EXPECT_EQ(10, host.Container().place.left);
    EXPECT_EQ(310, host.Container().place.right);
    EXPECT_EQ(170, host.Container().place.bottom);
    SIZEL extent{};
    ASSERT_HR(S_OK, host.Site()->Object()->GetExtent(DVASPECT_CONTENT, &extent));
    // The extent is the new 300 x 150 pixels in HIMETRIC.
    EXPECT_EQ(ole::PixelsToHimetric(300), extent.cx);
    EXPECT_EQ(ole::PixelsToHimetric(150), extent.cy);
    // The resize makes the control dirty.
    EXPECT_HR(S_OK, persist->IsDirty());
}

}  // namespace
