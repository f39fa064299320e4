/*
 * Builds the data object that tests hand to drop targets, plus the bytes of file group
 * descriptors. QueryGetData and GetData both record the request in `requests`, then check it
 * against the public fields through Offered. GetData hands out either a global block (a drop
 * handle or a copy of a descriptor's bytes) or a ChunkedStream over one contents item. Each medium
 * it hands out gets a MediumOwner as its pUnkForRelease. The owner keeps the data object alive
 * and, on its last release, frees the block and lowers the outstanding count, which
 * OutstandingMedia reports.
 */
#include "DropData.h"

#include <algorithm>
#include <cstring>

#include "win/clipboard.h"
#include "win/memory.h"
#include "win/shell.h"
#include "win/text.h"

namespace oletest {

namespace {

// The FILEDESCRIPTOR fields up to the name are 4+16+8+8+4+8+8+8+4+4 bytes, the last four being
// nFileSizeLow at offset 68.
constexpr std::size_t kDescriptorHead = 72;  // the fields before the name

// Lays out the count, then one zero-filled descriptor of `each` bytes per name. Only the flags,
// the low size and the name are written. For the wide form with two names: each = 72 + 260*2 =
// 592, so the result is 4 + 2*592 = 1188 bytes.
template <typename Char>
std::vector<std::uint8_t> GroupDescriptor(const std::vector<std::basic_string<Char>>& names,
                                          const std::vector<std::uint32_t>& sizes)
{
    const std::size_t each = kDescriptorHead + MAX_PATH * sizeof(Char);
    std::vector<std::uint8_t> bytes(4 + names.size() * each, 0);
    const auto count = static_cast<std::uint32_t>(names.size());
    std::memcpy(bytes.data(), &count, 4);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::uint8_t* d = bytes.data() + 4 + i * each;
        const std::uint32_t flags = FD_FILESIZE;
        std::memcpy(d, &flags, 4);
        // Sizes may be shorter than names; the missing ones are written as 0.
        const std::uint32_t size = i < sizes.size() ? sizes[i] : 0;
        std::memcpy(d + 68, &size, 4);  // nFileSizeLow
        // A name of MAX_PATH characters or more fills the whole field, so nothing is left for a
        // terminator.
        const std::size_t n = std::min<std::size_t>(names[i].size(), MAX_PATH);
        std::memcpy(d + kDescriptorHead, names[i].data(), n * sizeof(Char));
    }
    return bytes;
}

HGLOBAL BlockOf(const std::vector<std::uint8_t>& bytes)
{
    // Asks for at least one byte, so an empty vector still gets a block rather than a zero-size
    // one.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::max<std::size_t>(bytes.size(), 1));
    if (!block) return nullptr;
    if (!bytes.empty()) std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// Owns what one medium holds; its last release frees it and tells the data object.
class MediumOwner : public IUnknown {
public:
    // Only IUnknown: the owner is reached only as pUnkForRelease.
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<MediumOwner, IUnknown>()};
    MediumOwner(com::Object<DropData>* data, HGLOBAL block, IStream* stream)
        : data_(data), block_(block), stream_(stream)
    {
    }
    // The block is freed here, not by the target, because ReleaseStgMedium leaves an HGLOBAL alone
    // when pUnkForRelease is set.
    void FinalRelease()
    {
        if (block_) GlobalFree(block_);
        data_->MediumReleased();
    }

private:
    // Keeps the data object alive while any medium it gave is still held, so MediumReleased always
    // has an object to call.
    CComPtr<com::Object<DropData>> data_;
    HGLOBAL block_;
    CComPtr<IStream> stream_;
};

// A source's stream over bytes: every Read gives at most chunk bytes, and reads fail once
// failAfter bytes were given.
class ChunkedStream : public IStream {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ChunkedStream, IStream>(),
        com::Entry<ChunkedStream, IStream, ISequentialStream>(),
    };
    ChunkedStream(std::vector<std::uint8_t> bytes, ULONG chunk, long failAfter)
        : bytes_(std::move(bytes)), chunk_(chunk), failAfter_(failAfter)
    {
    }

    // Each read is capped three ways: by what is left, by chunk_, and by the bytes remaining
    // before failAfter_. With 250 bytes, chunk 100 and reads of 4096, the reads give 100 (S_OK),
    // 100 (S_OK) and 50 (S_FALSE), then 0 (S_FALSE). With failAfter 120 instead, the reads give
    // 100, then 20, then STG_E_READFAULT.
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        if (failAfter_ >= 0 && at_ >= static_cast<std::size_t>(failAfter_)) return STG_E_READFAULT;
        std::size_t n = std::min<std::size_t>(cb, bytes_.size() - at_);
        if (chunk_) n = std::min<std::size_t>(n, chunk_);
        if (failAfter_ >= 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(failAfter_) - at_);
        if (n) std::memcpy(pv, bytes_.data() + at_, n);
        at_ += n;
        if (pcbRead) *pcbRead = static_cast<ULONG>(n);
        // S_FALSE only when the read came short because the end was reached; a read cut short by
        // chunk_ or failAfter_ alone still returns S_OK.
        return n < cb && at_ == bytes_.size() ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::vector<std::uint8_t> bytes_;
    ULONG chunk_;
    long failAfter_;
    std::size_t at_ = 0;
};

// RegisterClipboardFormatW returns the same id for the same name within a session, so comparing
// against it on every call is consistent.
UINT Format(const char16_t* name) { return RegisterClipboardFormatW(name); }

}  // namespace

std::vector<std::uint8_t> FileGroupDescriptorA(const std::vector<std::string>& names,
                                               const std::vector<std::uint32_t>& sizes)
{
    return GroupDescriptor(names, sizes);
}

std::vector<std::uint8_t> FileGroupDescriptorW(const std::vector<std::u16string>& names,
                                               const std::vector<std::uint32_t>& sizes)
{
    return GroupDescriptor(names, sizes);
}

CComPtr<com::Object<DropData>> DropData::Make()
{
    com::Object<DropData>* made = nullptr;
    // The smart pointer takes its own reference, and the Release below drops the one that came
    // with `made`, leaving the caller with the returned pointer's.
    if (FAILED(com::Object<DropData>::CreateInstance(&made))) return {};
    CComPtr<com::Object<DropData>> data(made);
    made->Release();
    return data;
}

std::string DropData::Describe(const char* verb, const FORMATETC& format) const
{
    std::string name;
    // CF_HDROP is named by hand because GetClipboardFormatNameW gives no name for predefined
    // formats. Other unnamed formats fall back to their number. An example line is "Get
    // FileContents 0 4".
    if (format.cfFormat == CF_HDROP) {
        name = "CF_HDROP";
    } else {
        char16_t buffer[128] = {};
        if (GetClipboardFormatNameW(format.cfFormat, buffer, 128) > 0)
            name = win::WideToUtf8(buffer);
        else
            name = std::to_string(format.cfFormat);
    }
    return std::string(verb) + " " + name + " " + std::to_string(format.lindex) + " " + std::to_string(format.tymed);
}

// The aspect is checked first, so a wrong aspect gives DV_E_DVASPECT even for an unoffered format.
// Asking for CF_HDROP on TYMED_ISTREAM gives DV_E_TYMED. FileContents with lindex -1, or one past
// the last item, gives DV_E_LINDEX. An empty optional or empty contents falls through to
// DV_E_FORMATETC.
HRESULT DropData::Offered(const FORMATETC& format) const
{
    if (format.dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format.cfFormat == CF_HDROP && files) return (format.tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
    if ((format.cfFormat == Format(CFSTR_FILEDESCRIPTORA) && descriptorA) ||
        (format.cfFormat == Format(CFSTR_FILEDESCRIPTORW) && descriptorW))
        return (format.tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
    if (format.cfFormat == Format(CFSTR_FILECONTENTS) && !contents.empty()) {
        if (format.lindex < 0 || static_cast<std::size_t>(format.lindex) >= contents.size()) return DV_E_LINDEX;
        return (format.tymed & TYMED_ISTREAM) ? S_OK : DV_E_TYMED;
    }
    return DV_E_FORMATETC;
}

HRESULT DropData::QueryGetData(FORMATETC* pformatetc)
{
    if (!pformatetc) return E_POINTER;
    // Recorded before validation, so refused queries also appear in `requests`.
    requests.push_back(Describe("Query", *pformatetc));
    return Offered(*pformatetc);
}

HRESULT DropData::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium)
{
    if (!pformatetcIn || !pmedium) return E_POINTER;
    requests.push_back(Describe("Get", *pformatetcIn));
    *pmedium = STGMEDIUM{};
    // The medium is already zeroed, so a refused request leaves the caller an empty medium.
    const HRESULT offered = Offered(*pformatetcIn);
    if (FAILED(offered)) return offered;
    auto* self = static_cast<com::Object<DropData>*>(this);
    HGLOBAL block = nullptr;
    CComPtr<IStream> stream;
    if (pformatetcIn->cfFormat == CF_HDROP) {
        block = win::MakeDropHandle(*files, POINT{0, 0});
    } else if (pformatetcIn->cfFormat == Format(CFSTR_FILEDESCRIPTORA)) {
        block = BlockOf(*descriptorA);
    } else if (pformatetcIn->cfFormat == Format(CFSTR_FILEDESCRIPTORW)) {
        block = BlockOf(*descriptorW);
    } else {
        com::Object<ChunkedStream>* made = nullptr;
        // Offered has already checked lindex against contents, so the index is in range. The
        // stream gets its own copy of the item's bytes and the current readChunk and
        // failReadAfter.
        if (FAILED(com::Object<ChunkedStream>::CreateInstance(&made, contents[static_cast<std::size_t>(pformatetcIn->lindex)],
                                                               readChunk, failReadAfter)))
            return E_OUTOFMEMORY;
        // Attach takes over the reference CreateInstance returned, without adding another.
        stream.Attach(static_cast<IStream*>(made));
    }
    if (!block && !stream) return E_OUTOFMEMORY;
    com::Object<MediumOwner>* owner = nullptr;
    // The owner takes its own reference on the stream. If the owner cannot be made, the block is
    // freed here and the local pointer releases the stream, so nothing is left behind.
    if (FAILED(com::Object<MediumOwner>::CreateInstance(&owner, self, block, stream.p))) {
        if (block) GlobalFree(block);
        return E_OUTOFMEMORY;
    }
    if (block) {
        pmedium->tymed = TYMED_HGLOBAL;
        pmedium->hGlobal = block;
    } else {
        pmedium->tymed = TYMED_ISTREAM;
        // Released with the medium through its owner, which holds the reference.
        pmedium->pstm = stream.p;
    }
    pmedium->pUnkForRelease = static_cast<IUnknown*>(owner);
    // Counted only once the medium is complete; MediumOwner::FinalRelease brings it back down.
    ++outstanding_;
    return S_OK;
}

}  // namespace oletest
