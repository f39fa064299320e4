// The document file: a compound file whose root holds the content stream, the controls'
// storages under "Objects" and the pictures' bytes under "Pictures".
#include <string>

#include "com/storage.h"
#include "om/Objects.h"
#include "om/Shapes.h"
#include "win/text.h"

namespace word {

namespace {

// The class of the document file's root storage.
constexpr CLSID kDocumentClass = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0B001");
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// A content stream or picture beyond this size is not one this program wrote.
constexpr ULONGLONG kMaxContent = 512u * 1024u * 1024u;

std::u16string NumberName(std::uint32_t n) { return u"_" + win::Utf8ToWide(std::to_string(n)); }

HRESULT ReadStream(IStorage* storage, LPCOLESTR name, std::vector<std::uint8_t>& bytes)
{
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(name, nullptr, kRead, 0, &stream))) return WDE_BAD_FILE;
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > kMaxContent) return WDE_BAD_FILE;
    bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    if (!bytes.empty() && (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) || read != bytes.size()))
        return WDE_BAD_FILE;
    return S_OK;
}

HRESULT WriteStream(IStorage* storage, LPCOLESTR name, const std::vector<std::uint8_t>& bytes)
{
    CComPtr<IStream> stream;
    if (FAILED(storage->CreateStream(name, kWrite | STGM_CREATE, 0, 0, &stream))) return WDE_CMD_FAILED;
    ULONG written = 0;
    if (!bytes.empty() &&
        (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size()))
        return WDE_CMD_FAILED;
    return S_OK;
}

// A stored object's state, copied out of the file into memory so the file can go.
HRESULT ReadObject(IStorage* objects, std::uint32_t number, std::shared_ptr<model::ShapeObject>& out)
{
    if (!objects) return WDE_BAD_FILE;
    CComPtr<IStorage> source;
    if (FAILED(objects->OpenStorage(NumberName(number).c_str(), nullptr, kRead, nullptr, 0, &source))) return WDE_BAD_FILE;
    auto stored = std::make_shared<StoredObject>();
    if (FAILED(com::CreateMemoryStorage(&stored->storage))) return E_OUTOFMEMORY;
    if (FAILED(ole::CopyStorage(source, stored->storage))) return WDE_BAD_FILE;
    out = std::move(stored);
    return S_OK;
}

}  // namespace

HRESULT ReadDocumentStorage(IStorage* root, model::DocumentContent& content)
{
    STATSTG stat{};
    if (FAILED(root->Stat(&stat, STATFLAG_NONAME))) return WDE_BAD_FILE;
    // A storage of another class is another program's file; one without a class may be
    // ours written where classes are not kept.
    if (stat.clsid != kDocumentClass && stat.clsid != GUID{}) return WDE_BAD_FILE;
    std::vector<std::uint8_t> bytes;
    if (HRESULT hr = ReadStream(root, u"Content", bytes); FAILED(hr)) return hr;
    model::DocumentContent read;
    if (FAILED(model::ReadContent(bytes, read))) return WDE_BAD_FILE;

    // Every object and picture a shape names must be there.
    CComPtr<IStorage> objects;
    CComPtr<IStorage> pictures;
    root->OpenStorage(u"Objects", nullptr, kRead, nullptr, 0, &objects);
    root->OpenStorage(u"Pictures", nullptr, kRead, nullptr, 0, &pictures);
    model::StoryState& main = read.stories.front().state;
    for (model::InlineShapeRec& rec : main.shapes) {
        if (rec.kind == model::kShapeControl) {
            if (HRESULT hr = ReadObject(objects, rec.number, rec.object); FAILED(hr)) return hr;
        } else {
            auto picture = std::make_shared<PictureObject>();
            if (!pictures || FAILED(ReadStream(pictures, NumberName(rec.number).c_str(), picture->bytes)))
                return WDE_BAD_FILE;
            rec.object = std::move(picture);
        }
    }
    for (model::FloatingShapeRec& rec : main.floating)
        if (HRESULT hr = ReadObject(objects, rec.number, rec.object); FAILED(hr)) return hr;
    content = std::move(read);
    return S_OK;
}

HRESULT WriteDocumentStorage(IStorage* root, const model::DocumentContent& given, bool clearDirty)
{
    model::DocumentContent content = given;
    if (FAILED(root->SetClass(kDocumentClass))) return WDE_CMD_FAILED;
    CComPtr<IStorage> objects;
    CComPtr<IStorage> pictures;
    std::uint32_t objectNumber = 0;
    std::uint32_t pictureNumber = 0;
    // Objects are numbered afresh in document order: inline shapes, then floating ones.
    const auto saveObject = [&](const std::shared_ptr<model::ShapeObject>& object, std::uint32_t& number) -> HRESULT {
        if (!objects && FAILED(root->CreateStorage(u"Objects", kWrite | STGM_CREATE, 0, 0, &objects))) return WDE_CMD_FAILED;
        number = ++objectNumber;
        CComPtr<IStorage> target;
        if (FAILED(objects->CreateStorage(NumberName(number).c_str(), kWrite | STGM_CREATE, 0, 0, &target)))
            return WDE_CMD_FAILED;
        if (auto control = std::dynamic_pointer_cast<Control>(object); control && control->site_)
            return FAILED(control->site_->Save(target, clearDirty)) ? WDE_CMD_FAILED : S_OK;
        // A control that could not be made gives back exactly what it was stored as.
        if (auto stored = std::dynamic_pointer_cast<StoredObject>(object))
            return FAILED(ole::CopyStorage(stored->storage, target)) ? WDE_CMD_FAILED : S_OK;
        return WDE_CMD_FAILED;
    };
    for (model::StoredStory& story : content.stories) {
        if (story.number != model::kMainStory) continue;
        for (model::InlineShapeRec& rec : story.state.shapes) {
            if (rec.kind == model::kShapeControl) {
                if (HRESULT hr = saveObject(rec.object, rec.number); FAILED(hr)) return hr;
                continue;
            }
            auto picture = std::dynamic_pointer_cast<PictureObject>(rec.object);
            if (!picture) return WDE_CMD_FAILED;
            if (!pictures && FAILED(root->CreateStorage(u"Pictures", kWrite | STGM_CREATE, 0, 0, &pictures)))
                return WDE_CMD_FAILED;
            rec.number = ++pictureNumber;
            if (HRESULT hr = WriteStream(pictures, NumberName(rec.number).c_str(), picture->bytes); FAILED(hr)) return hr;
        }
        for (model::FloatingShapeRec& rec : story.state.floating)
            if (HRESULT hr = saveObject(rec.object, rec.number); FAILED(hr)) return hr;
    }
    const std::vector<std::uint8_t> bytes = model::WriteContent(content);
    if (bytes.size() > kMaxContent) return WDE_CMD_FAILED;
    return WriteStream(root, u"Content", bytes);
}

HRESULT ReadDocumentFile(const std::u16string& path, model::DocumentContent& content)
{
    CComPtr<IStorage> root;
    HRESULT hr = StgOpenStorage(path.c_str(), nullptr, kRead | STGM_TRANSACTED, nullptr, 0, &root);
    if (hr == STG_E_FILENOTFOUND) return WDE_NO_FILE;
    if (FAILED(hr)) return WDE_BAD_FILE;
    return ReadDocumentStorage(root, content);
}

HRESULT WriteDocumentFile(const std::u16string& path, const model::DocumentContent& content)
{
    // The file on disk is replaced only by the commit, which writes a new file and renames
    // it over the old one.
    CComPtr<IStorage> root;
    HRESULT hr = StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE | STGM_TRANSACTED, 0, &root);
    if (FAILED(hr)) return WDE_CMD_FAILED;
    if (hr = WriteDocumentStorage(root, content, true); FAILED(hr)) return hr;
    if (FAILED(root->Commit(STGC_DEFAULT))) return WDE_CMD_FAILED;
    return S_OK;
}

}  // namespace word
