// The photo's stream in a document: its archive against bytes written by hand, the older
// layout with its raw picture item, damaged and lying records, saves that must fail rather
// than lose the photo, and photos that come back from a saved document whose files are gone.
#include "PhotoHost.h"

#include <filesystem>

#include "Fixtures.h"
#include "TestStreams.h"
#include "WordSession.h"
#include "om/Objects.h"

namespace {

using archivetest::Bytes;
using archivetest::Le;
using phototest::PhotoHost;
using phototest::PhotoTest;
using phototest::SavedBytes;
using phototest::WriteFile;

// Two clearly different colours, so that each half of a test picture can be told apart in the
// saved bytes.
constexpr COLORREF kRed = RGB(220, 30, 30), kBlue = RGB(30, 40, 210);

// A 4 x 3 bitmap with its left two columns red and its right two blue.
Bytes SmallBmp() { return picturetest::MakeBmp(4, 3, [](int x, int) { return x < 2 ? kRed : kBlue; }); }
// A 16 x 8 JPEG split at column 8, with halves wide enough to keep their colours through
// compression.
Bytes SmallJpeg() { return picturetest::MakeJpeg(16, 8, [](int x, int) { return x < 8 ? kRed : kBlue; }); }
// A 5 x 4 GIF with a two-entry palette, where an even x + y picks red and an odd one picks blue,
// giving a checkerboard.
Bytes SmallGif()
{
    picturetest::GifImage gif;
    gif.width = 5;
    gif.height = 4;
    gif.palette = {kRed, kBlue};
    gif.index = [](int x, int y) { return (x + y) & 1; };
    return picturetest::MakeGif(gif);
}

// Record 110 as the tables lay it out.
Bytes Record110(std::int32_t cx, std::int32_t cy, std::int32_t enableResize, std::uint32_t colour, std::int32_t style,
                std::int32_t visible, std::int32_t width, std::uint32_t size = 48)
{
    // After the header come the size again, the record number 110, and three more words, which
    // make 20 bytes; then the seven fields follow.
    Le r;
    r.header(102, size).u32(size).u32(110).u32(1).u32(0).u32(0);
    // The colour is cast to int32 so all seven fields can be written from one array.
    const std::int32_t fields[] = {cx, cy, enableResize, static_cast<std::int32_t>(colour), style, visible, width};
    // Only (size - 20) / 4 fields are written: the default 48 gives all 7, and 40 gives 5,
    // dropping visible and width.
    for (std::size_t i = 0; i < (size - 20) / 4 && i < std::size(fields); ++i) r.i32(fields[i]);
    return r.b;
}

// Record 1001 of the picture object; its size the data's unless given.
Bytes Record1001(const Bytes& data, std::uint32_t valid = 1, std::uint32_t offset = 32,
                 std::optional<std::uint32_t> size = std::nullopt)
{
    const auto n = static_cast<std::uint32_t>(data.size());
    // Eight words (32 bytes) come before the data, so the default offset 32 points at the data's
    // first byte; valid, offset and size can each be set to a wrong value.
    return Le().header(102, n + 32).u32(n + 32).u32(1001).u32(1).u32(0).u32(0).u32(valid).u32(offset).u32(size.value_or(n)).raw(data).b;
}

// The photo's archive, uncompressed: begin; {20, 1000, 1}; the state; the marker; the
// picture object with the records given; end.
Bytes PhotoPlain(const Bytes& state, const std::vector<Bytes>& pictureRecords)
{
    // The photo opens with a 100 header and record 1000, then its state and the 1001 marker.
    Le p;
    p.header(100, 0).record20(1000, 1).raw(state).record20(1001, 0);
    // The picture object nests inside the photo with the same opening.
    p.header(100, 0).record20(1000, 1);
    for (const Bytes& r : pictureRecords) p.raw(r);
    // The first 101 header closes the picture object and the second closes the photo.
    p.header(101, 0).header(101, 0);
    return p.b;
}

// Reads the packed and plain sizes at offsets 34 and 38 of the container and inflates the packed
// bytes that start at offset 42.
Bytes Plain(const Bytes& container)
{
    const std::uint32_t packed = archivetest::ReadLe32(container, 10 + 24);
    const std::uint32_t plain = archivetest::ReadLe32(container, 10 + 28);
    return archivetest::Inflate(container.data() + 42, packed, plain);
}

// Loads the bytes into the hosted photo through IPersistStreamInit, over a memory stream.
HRESULT Load(const PhotoHost& host, const Bytes& bytes)
{
    archivetest::MemStream stream(bytes);
    return host.As<IPersistStreamInit>()->Load(stream);
}

// A save with FALSE keeps the control dirty; one with TRUE clears the flag; both write the same
// bytes.
TEST_F(PhotoTest, TheArchiveIsWrittenAsLaidOutAndTheDirtyFlagClearedOnlyWhenAsked)
{
    qeltest::TempDir dir;
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    const Bytes bmp = SmallBmp();
    ASSERT_EQ(0, host.Open(WriteFile(dir, "p.bmp", bmp)));
    CComPtr<IPersistStreamInit> persist = host.As<IPersistStreamInit>();

    // The first save passes FALSE, asking that the dirty flag be left as it is.
    archivetest::MemStream copy;
    ASSERT_HR(S_OK, persist->Save(copy, FALSE));
    // Opening the photo made the control dirty, and the FALSE save keeps it so.
    EXPECT_HR(S_OK, persist->IsDirty());
    // The extent is the host's default place of 260 x 180 pixels (10..270 by 20..200) in HIMETRIC;
    // EnableResize and visible are 1, colour and style 0, width 1; the record holds the BMP file
    // unchanged.
    const Bytes expected = PhotoPlain(Record110(ole::PixelsToHimetric(260), ole::PixelsToHimetric(180), 1, 0, 0, 1, 1),
                                      {Record1001(bmp)});
    EXPECT_EQ(expected, Plain(copy.bytes()));

    archivetest::MemStream saved;
    ASSERT_HR(S_OK, persist->Save(saved, TRUE));
    // Only a save with TRUE clears the dirty flag, so IsDirty now answers S_FALSE.
    EXPECT_HR(S_FALSE, persist->IsDirty());
    EXPECT_EQ(expected, Plain(saved.bytes()));
}

TEST_F(PhotoTest, AStreamWrittenByHandGivesItsStateAndPicture)
{
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    const Bytes gif = SmallGif();
    // Every stored value differs from the defaults, so each one read back proves that it came from
    // the stream.
    ASSERT_HR(S_OK, Load(host, archivetest::Container(PhotoPlain(Record110(5000, 3000, 0, RGB(9, 8, 7), PS_DOT, 0, 4),
                                                                  {Record1001(gif)}))));
    SIZEL extent{};
    host.Site()->Object()->GetExtent(DVASPECT_CONTENT, &extent);
    EXPECT_EQ(5000, extent.cx);
    EXPECT_EQ(3000, extent.cy);
    OLE_COLOR colour = 0;
    LONG style = 0, width = 0;
    VARIANT_BOOL visible = VARIANT_TRUE;
    // 1 is a sentinel; the stored EnableResize of 0 must replace it.
    SHORT resize = 1;
    host.Photo()->get_BorderColor(&colour);
    host.Photo()->get_BorderStyle(&style);
    host.Photo()->get_BorderWidth(&width);
    host.Photo()->get_BorderVisible(&visible);
    host.As<IQelTracker>()->get_EnableResize(&resize);
    EXPECT_EQ(RGB(9, 8, 7), colour);
    EXPECT_EQ(PS_DOT, style);
    EXPECT_EQ(4, width);
    EXPECT_EQ(VARIANT_FALSE, visible);
    EXPECT_EQ(0, resize);
    // The picture gives back exactly the GIF's bytes, so it was loaded from the record's data
    // unchanged.
    EXPECT_EQ(gif, SavedBytes(host.Object()->Picture().Picture()));
    // A load leaves the control clean.
    EXPECT_HR(S_FALSE, host.As<IPersistStreamInit>()->IsDirty());
    // Activated after the load: no tracker, as stored.
    ASSERT_HR(S_OK, host.Activate());
    // Because EnableResize was stored as 0, activation creates no tracker.
    EXPECT_EQ(nullptr, host.Object()->Tracker());
}

// Each case spoils one field of record 1001; the load still succeeds and the new photo's
// placeholder stays.
TEST_F(PhotoTest, StoredPicturesWithoutValidDataOrLyingAboutItKeepThePlaceholder)
{
    const Bytes jpeg = SmallJpeg();
    const auto n = static_cast<std::uint32_t>(jpeg.size());
    const Bytes state = Record110(6000, 4000, 1, 0, 0, 1, 1);
    // Offsets below 32 point inside the record's head, and n + 1 or 0x7FFFFFF0 reach past its end.
    const struct {
        const char* what;
        Bytes record;
    } cases[] = {
        {"valid 0", Record1001(jpeg, 0)},
        {"offset 0", Record1001(jpeg, 1, 0)},
        {"offset inside the record's head", Record1001(jpeg, 1, 20)},
        {"size one past the record", Record1001(jpeg, 1, 32, n + 1)},
        {"offset far past the record", Record1001(jpeg, 1, 0x7FFFFFF0u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PhotoHost host;
        ASSERT_HR(S_OK, host.Create());
        // The pointer of the placeholder that a freshly created photo holds, compared after the
        // load.
        IPicture* placeholder = host.Object()->Picture().Picture();
        ASSERT_NE(nullptr, placeholder);
        // A refused picture does not fail the load.
        EXPECT_HR(S_OK, Load(host, archivetest::Container(PhotoPlain(state, {c.record}))));
        EXPECT_EQ(placeholder, host.Object()->Picture().Picture());
        // The rest of the stream was read all the same.
        SIZEL extent{};
        host.Site()->Object()->GetExtent(DVASPECT_CONTENT, &extent);
        // The extent from record 110 arrived, so the reader went on past the rejected picture.
        EXPECT_EQ(6000, extent.cx);
    }
}

TEST_F(PhotoTest, RecordsTooShortForTheirFieldsFailTheLoad)
{
    // 28 bytes in all, holding seven words, and so no size field and no data.
    const Bytes shortPicture = Le().header(102, 28).u32(28).u32(1001).u32(1).u32(0).u32(0).u32(1).u32(32).b;
    const struct {
        const char* what;
        Bytes plain;
    } cases[] = {
        {"record 110 of 40 bytes", PhotoPlain(Record110(6000, 4000, 1, 0, 0, 1, 1, 40), {})},
        {"record 1001 of 28 bytes", PhotoPlain(Record110(6000, 4000, 1, 0, 0, 1, 1), {shortPicture})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PhotoHost host;
        ASSERT_HR(S_OK, host.Create());
        // A record shorter than its fields fails the whole load with E_FAIL.
        EXPECT_HR(E_FAIL, Load(host, archivetest::Container(c.plain)));
    }
}

// The older layout: version, _cx, _cy, then an 18-byte item header (type at +4), its sized
// block, and the picture file's bytes to the end.
Bytes Legacy(std::uint32_t version, std::uint16_t item, const Bytes& picture)
{
    // The extent values 4233 and 2117 differ from any default, so reading them back shows they
    // came from the stream.
    Le l;
    l.u32(version).u32(4233).u32(2117);
    // The item header is 4 + 2 + 4 + 4 + 4 = 18 bytes, with the item type as the u16 at offset 4.
    l.u32(0).u16(item).u32(0).u8('V').u8('O').u8('K').u8('R').u32(0);
    // The length 12 covers its own word and the eight bytes after it, so the picture's bytes must
    // begin right after them.
    l.u32(12).u32(0xAAAAAAAAu).u32(0x55555555u);  // the sized block, dropped
    l.raw(picture);
    return l.b;
}

TEST_F(PhotoTest, TheOlderLayoutGivesItsExtentAndRawPictureAndRefusesNewerVersions)
{
    const Bytes jpeg = SmallJpeg();
    {
        PhotoHost host;
        ASSERT_HR(S_OK, host.Create());
        // Version 0x710 with item 2022 loads the raw picture that follows the sized block.
        ASSERT_HR(S_OK, Load(host, Legacy(0x710, 2022, jpeg)));
        SIZEL extent{};
        host.Site()->Object()->GetExtent(DVASPECT_CONTENT, &extent);
        EXPECT_EQ(4233, extent.cx);
        EXPECT_EQ(2117, extent.cy);
        // The picture's saved bytes are the JPEG exactly as appended.
        EXPECT_EQ(jpeg, SavedBytes(host.Object()->Picture().Picture()));
    }
    // An unknown item, bytes that are no picture, or no item at all still load with S_OK. Version
    // 1809, one above 0x710, or all ones fails, as does a stream too short to hold the extent.
    const struct {
        const char* what;
        Bytes stream;
        HRESULT expected;
    } cases[] = {
        {"another item", Legacy(0x710, 2021, jpeg), S_OK},
        {"picture bytes that are none", Legacy(0x710, 2022, Bytes(30, 0x11)), S_OK},
        {"no item at all", Le().u32(0x710).u32(1).u32(2).b, S_OK},
        {"version 1809", Legacy(1809, 2022, jpeg), E_FAIL},
        {"version of all ones", Legacy(0xFFFFFFFFu, 2022, jpeg), E_FAIL},
        {"no extent", Le().u32(0x710).u32(1).b, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PhotoHost host;
        ASSERT_HR(S_OK, host.Create());
        IPicture* placeholder = host.Object()->Picture().Picture();
        EXPECT_HR(c.expected, Load(host, c.stream));
        // Whether the load succeeds or fails, the placeholder stays.
        EXPECT_EQ(placeholder, host.Object()->Picture().Picture());
    }
}

// A picture whose bytes cannot be had.
class UnsavablePicture : public IPicture {
public:
    // The interface table through which com::Object answers QueryInterface; IPicture is its only
    // entry.
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<UnsavablePicture, IPicture>()};
    HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Type(SHORT*) override { return E_NOTIMPL; }
    // A non-zero size, so that only SaveAsFile stands in the save's way.
    HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* w) override { return *w = 100, S_OK; }
    HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* h) override { return *h = 100, S_OK; }
    HRESULT STDMETHODCALLTYPE Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                                     OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, LPCRECT) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CurDC(HDC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PictureChanged() override { return S_OK; }
    // The only failure that matters to the save: the picture cannot write its bytes.
    HRESULT STDMETHODCALLTYPE SaveAsFile(IStream*, BOOL, LONG*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE get_Attributes(DWORD*) override { return E_NOTIMPL; }
};

// Whether the stream refuses to write or the picture cannot give its bytes, Save returns E_FAIL
// and the control stays dirty.
TEST_F(PhotoTest, ASaveThatCannotStoreThePhotoFailsAndStaysDirty)
{
    qeltest::TempDir dir;
    PhotoHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_EQ(0, host.Open(WriteFile(dir, "p.gif", SmallGif())));
    CComPtr<IPersistStreamInit> persist = host.As<IPersistStreamInit>();

    // The stream refuses the bytes.
    archivetest::VectorStream full;
    // The stream is set to fail every write.
    full.failWrites = true;
    EXPECT_HR(E_FAIL, persist->Save(&full, TRUE));
    EXPECT_HR(S_OK, persist->IsDirty());

    // The picture cannot give its bytes.
    CComPtr<IPicture> unsavable;
    ASSERT_HR(S_OK, com::Object<UnsavablePicture>::CreateInstance(IID_IPicture, reinterpret_cast<void**>(&unsavable)));
    // Picture() returns a const reference, so the const_cast is what lets the test swap the
    // unsavable picture in directly.
    const_cast<CPictureHolder&>(host.Object()->Picture()).SetPicture(unsavable);
    archivetest::MemStream stream;
    EXPECT_HR(E_FAIL, persist->Save(stream, TRUE));
    EXPECT_HR(S_OK, persist->IsDirty());
    // A null stream is refused with E_POINTER.
    EXPECT_HR(E_POINTER, persist->Save(nullptr, TRUE));
}

// ---- in a document -----------------------------------------------------------------------------

CComPtr<IQelPhoto3> PhotoOfShape(const Word::InlineShapePtr& shape)
{
    // Gets the shape's OLE object as IDispatch and queries it for IQelPhoto3; the result is null
    // if the object is not a photo.
    CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
    CComQIPtr<IQelPhoto3> photo{static_cast<IUnknown*>(object.p)};
    return CComPtr<IQelPhoto3>(photo.p);
}

// Three photos saved in a document come back with their exact file bytes after the files are
// deleted, so the document itself must hold them.
TEST_F(PhotoTest, PhotosComeBackByteForByteFromASavedDocumentAfterTheirFilesAreGone)
{
    qeltest::TempDir dir;
    const std::u16string path = dir.wide("report.doc");
    const std::vector<Bytes> files = {SmallBmp(), SmallJpeg(), SmallGif()};
    const char* names[] = {"p.bmp", "p.jpg", "p.gif"};
    {
        wordtest::WordSession w;
        // The controls are displayed before they are added, and the test stops if that fails.
        ASSERT_HR(S_OK, static_cast<word::DocObj*>(w.doc().GetInterfacePtr())->displayControls());
        w.paragraph(u"Photos");
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Each control adds one inline shape, and the collection counts from 1, so this photo
            // is Item(i + 1).
            w.control(u"QelGraphics.QelPhoto.1");
            CComPtr<IQelPhoto3> photo = PhotoOfShape(w.doc().GetInlineShapes().Item(static_cast<long>(i + 1)));
            ASSERT_TRUE(photo);
            const std::u16string file = WriteFile(dir, names[i], files[i]);
            LONG error = -1;
            ASSERT_HR(S_OK, photo->OpenPhoto(CComBSTR(file.c_str()), &error));
            ASSERT_EQ(0, error);
        }
        // The document is saved within the block; the session ends at its closing brace.
        w.doc().SaveAs(path);
    }
    // The source files are deleted, so only the document can supply the pictures.
    for (const char* name : names) std::filesystem::remove(dir / name);

    // A second, fresh session, so nothing carries over from the one that saved.
    wordtest::WordSession other;
    Word::_DocumentPtr back = other.app().GetDocuments().Open(path);
    ASSERT_EQ(3, back.GetInlineShapes().GetCount());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(names[i]);
        CComPtr<IQelPhoto3> photo = PhotoOfShape(back.GetInlineShapes().Item(static_cast<long>(i + 1)));
        ASSERT_TRUE(photo);
        // The held picture is read through the implementation class behind the interface.
        const auto* object = static_cast<CQelPhoto*>(static_cast<IQelPhoto3*>(photo.p));
        EXPECT_EQ(files[i], SavedBytes(object->Picture().Picture()));
    }
    // Closes the document without saving it again.
    back.Close(CComVariant(false));
}

}  // namespace
