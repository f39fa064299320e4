// The photo's stream as a container hands it to the photo's Load: its archive (records 1000,
// 110, the marker 1001 and the picture object with its record 1001 of raw picture bytes) and
// the older layout with its 18-byte item header and raw picture. What loads is drawn, rendered
// as the metafile and saved; a saved photo loads again with the same picture bytes.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "PictureFiles.h"
#include "QelPhoto.h"
#include "bytes/ByteCursor.h"
#include "win/clipboard.h"

namespace qelfuzz {

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "photo stream: %s\n", what);
    std::abort();
}

CComPtr<IQelPhoto3> NewPhoto()
{
    CComPtr<IQelPhoto3> photo;
    if (FAILED(com::Object<CQelPhoto>::CreateInstance(IID_IQelPhoto3, reinterpret_cast<void**>(&photo)))) return nullptr;
    return photo;
}

CQelPhoto& Of(IQelPhoto3* photo) { return *static_cast<CQelPhoto*>(photo); }

Bytes PictureBytes(IPicture* picture)
{
    if (!picture) return {};
    CComPtr<IStream> stream = StreamOf({});
    LONG size = 0;
    if (FAILED(picture->SaveAsFile(stream, FALSE, &size))) return {};
    return StreamBytes(stream);
}

Bytes Saved(IQelPhoto3* photo)
{
    CComQIPtr<IPersistStreamInit> persist{static_cast<IUnknown*>(photo)};
    CComPtr<IStream> stream = StreamOf({});
    if (!persist || FAILED(persist->Save(stream, TRUE))) return {};
    return StreamBytes(stream);
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    const auto colour = [](int x, int y) { return RGB(x * 20, y * 30, 120); };
    picturetest::GifImage gif;
    gif.width = 6;
    gif.height = 4;
    gif.palette = {RGB(255, 0, 0), RGB(0, 0, 255)};
    gif.index = [](int x, int y) { return (x + y) & 1; };
    const std::pair<const char*, Bytes> pictures[] = {
        {"bmp", picturetest::MakeBmp(5, 3, colour)},
        {"jpg", picturetest::MakeJpeg(8, 8, colour)},
        {"gif", picturetest::MakeGif(gif)},
    };
    for (const auto& [name, bytes] : pictures) {
        CComPtr<IQelPhoto3> photo = NewPhoto();
        if (!photo) return;
        const std::u16string file = ScratchFile(std::string("seed.") + name, bytes);
        LONG error = 0;
        photo->OpenPhoto(CComBSTR(file.c_str()), &error);
        const Bytes saved = Saved(photo);
        if (!saved.empty()) seeds.Add(std::string("current-") + name + ".stream", saved);
    }
    // The older layout: version, extent, the item header of a raw picture, its block, the
    // picture's bytes.
    qel::ByteWriter legacy;
    legacy.u32(0x710);
    legacy.u32(6000);
    legacy.u32(4000);
    legacy.u32(0);
    legacy.u16(2022);
    legacy.u32(0);
    legacy.bytes("VOKR", 4);
    legacy.u32(0);
    legacy.u32(8);
    legacy.u32(0);
    legacy.bytes(pictures[1].second);
    seeds.Add("older.stream", legacy.take());
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    CComPtr<IQelPhoto3> photo = NewPhoto();
    if (!photo) return;
    CComQIPtr<IPersistStreamInit> persist{static_cast<IUnknown*>(photo.p)};
    if (!persist || persist->Load(StreamOf(data)) != S_OK) return;

    // Drawn, and rendered as the document's picture.
    std::vector<BYTE> pixels(64 * 48 * 4);
    HDC dc = win::CreateSurfaceDC(pixels.data(), 64, 48, 64 * 4);
    CComQIPtr<IViewObject> view{static_cast<IUnknown*>(photo.p)};
    const RECTL bounds{0, 0, 64, 48};
    if (view) view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
    DeleteDC(dc);
    CComQIPtr<IDataObject> dataObject{static_cast<IUnknown*>(photo.p)};
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    if (dataObject && SUCCEEDED(dataObject->GetData(&format, &medium))) ReleaseStgMedium(&medium);

    // Saved and loaded again: the same picture.
    const Bytes saved = Saved(photo);
    if (saved.empty()) Fail("a loaded photo does not save");
    CComPtr<IQelPhoto3> again = NewPhoto();
    if (!again) return;
    CComQIPtr<IPersistStreamInit> reload{static_cast<IUnknown*>(again.p)};
    if (!reload || reload->Load(StreamOf(saved)) != S_OK) Fail("a saved photo does not load");
    if (PictureBytes(Of(photo).Picture().Picture()) != PictureBytes(Of(again).Picture().Picture()))
        Fail("a saved photo loads another picture");
}

}  // namespace qelfuzz
