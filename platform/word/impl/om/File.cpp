// The document file: a compound file whose root holds the content stream.
#include "com/storage.h"
#include "om/Objects.h"

namespace word {

namespace {

// The class of the document file's root storage.
constexpr CLSID kDocumentClass = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0B001");
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// A content stream beyond this size is not one this program wrote.
constexpr ULONGLONG kMaxContent = 512u * 1024u * 1024u;

}  // namespace

HRESULT ReadDocumentFile(const std::u16string& path, model::DocumentContent& content)
{
    CComPtr<IStorage> root;
    HRESULT hr = StgOpenStorage(path.c_str(), nullptr, kRead | STGM_TRANSACTED, nullptr, 0, &root);
    if (hr == STG_E_FILENOTFOUND) return WDE_NO_FILE;
    if (FAILED(hr)) return WDE_BAD_FILE;
    STATSTG stat{};
    if (FAILED(root->Stat(&stat, STATFLAG_NONAME))) return WDE_BAD_FILE;
    // A storage of another class is another program's file; one without a class may be
    // ours written where classes are not kept.
    if (stat.clsid != kDocumentClass && stat.clsid != GUID{}) return WDE_BAD_FILE;
    CComPtr<IStream> stream;
    if (FAILED(root->OpenStream(u"Content", nullptr, kRead, 0, &stream))) return WDE_BAD_FILE;
    STATSTG streamStat{};
    if (FAILED(stream->Stat(&streamStat, STATFLAG_NONAME)) || streamStat.cbSize.QuadPart > kMaxContent) return WDE_BAD_FILE;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(streamStat.cbSize.QuadPart));
    ULONG read = 0;
    if (!bytes.empty() && (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) || read != bytes.size()))
        return WDE_BAD_FILE;
    hr = model::ReadContent(bytes, content);
    return FAILED(hr) ? WDE_BAD_FILE : S_OK;
}

HRESULT WriteDocumentFile(const std::u16string& path, const model::DocumentContent& content)
{
    const std::vector<std::uint8_t> bytes = model::WriteContent(content);
    if (bytes.size() > kMaxContent) return WDE_CMD_FAILED;
    // The file on disk is replaced only by the commit, which writes a new file and renames
    // it over the old one.
    CComPtr<IStorage> root;
    HRESULT hr = StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE | STGM_TRANSACTED, 0, &root);
    if (FAILED(hr)) return WDE_CMD_FAILED;
    if (FAILED(root->SetClass(kDocumentClass))) return WDE_CMD_FAILED;
    CComPtr<IStream> stream;
    if (FAILED(root->CreateStream(u"Content", kWrite | STGM_CREATE, 0, 0, &stream))) return WDE_CMD_FAILED;
    ULONG written = 0;
    if (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size())
        return WDE_CMD_FAILED;
    stream.Release();
    if (FAILED(root->Commit(STGC_DEFAULT))) return WDE_CMD_FAILED;
    return S_OK;
}

}  // namespace word
