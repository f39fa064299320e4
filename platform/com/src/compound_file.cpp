// Compound files: the file is parsed into a tree of elements held in memory, the storages
// and streams handed out work on that tree, and a commit serialises the whole tree into a
// new compound file that replaces the old one by a rename. Parsing and serialising are
// libgsf's, in a module of their own loaded on the first file read or written, so that a
// process that never meets a compound file never loads libgsf and all it pulls in.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "com/combase.h"
#include "com/storage.h"
#include "compound_tree.h"
#include "stream_copy.h"
#include "win/file.h"
#include "win/own_module.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

using com::detail::Element;
using com::detail::ElementPtr;
using com::detail::FindChild;
using com::detail::InsertChild;

// Compared against the first bytes of a file or buffer before any parse, and by StgIsStorageFile.
constexpr BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The upper bound for a whole file read, for a memory buffer, and for any stream's size or seek
// target.
constexpr ULONGLONG kMaxSize = com::detail::kMaxCompoundSize;

// ---- the tree ------------------------------------------------------------------------

// A name the file can hold: 1 to 31 units, none of the four separators, and every
// surrogate paired, since a lone one could not be written as it is and would come back
// as another name.
bool ValidName(LPCOLESTR name)
{
    if (!name) return false;
    const size_t n = win::WideLength(name);
    // STG_MAX_NAME_UNITS caps the length in UTF-16 units, so a character written as a surrogate
    // pair counts as two.
    if (n == 0 || n > STG_MAX_NAME_UNITS) return false;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = name[i];
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
    }
    return com::detail::WellFormedUtf16(std::u16string_view(name, n));
}

void RemoveChild(Element& parent, const ElementPtr& child)
{
    // Removes by pointer identity, so only this very element is taken out, never another element
    // with the same name.
    std::erase(parent.children, child);
}

// ---- the codec module ----------------------------------------------------------------

// Loaded once, from the layer's folder where the codec module lies beside this library, and
// kept for the life of the process; null when the module cannot be loaded, which every
// caller answers as a failure of the call, never a crash.
const com::detail::CompoundCodec* Codec()
{
    // A function-local static is initialised once, even under concurrent first calls, so the
    // module is looked up at most once. A null result is kept as well, and later calls fail at
    // once without another attempt.
    static const com::detail::CompoundCodec* const codec = win::detail::own_module_table<com::detail::CompoundCodecProc>(
        com::detail::kCompoundModule, com::detail::kCompoundCodecSymbol);
    return codec;
}

HRESULT ParseCompoundFile(const BYTE* bytes, size_t size, Element& root)
{
    // A buffer shorter than the signature, or not starting with it, is refused before the codec is
    // asked for. A file that is not a compound file therefore never loads the module.
    if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return STG_E_FILEALREADYEXISTS;
    const com::detail::CompoundCodec* codec = Codec();
    if (!codec) return STG_E_READFAULT;
    // The codec fills root in place with the parsed elements.
    return codec->parse(bytes, size, root);
}

HRESULT SerialiseTree(const Element& root, std::vector<BYTE>& bytes)
{
    const com::detail::CompoundCodec* codec = Codec();
    if (!codec) return STG_E_WRITEFAULT;
    return codec->serialise(root, bytes);
}

// Maps a Win32 last-error to the storage code a caller expects. Anything not listed gets the
// caller's fallback, which differs between reading and writing.
HRESULT StorageErrorOf(DWORD lastError, HRESULT fallback)
{
    switch (lastError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return STG_E_FILENOTFOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return STG_E_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return STG_E_INSUFFICIENTMEMORY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return STG_E_MEDIUMFULL;
    default: return fallback;
    }
}

HRESULT ReadWholeFile(LPCOLESTR path, std::vector<BYTE>& bytes)
{
    // The file is shared for reading only, so another process holding it open for writing makes
    // this open fail with a sharing violation, which maps to STG_E_ACCESSDENIED.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return StorageErrorOf(GetLastError(), STG_E_FILENOTFOUND);
    HRESULT hr = S_OK;
    LARGE_INTEGER size{};
    // A size beyond kMaxSize is refused before any allocation is tried.
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        hr = STG_E_READFAULT;
    } else if (static_cast<ULONGLONG>(size.QuadPart) > kMaxSize) {
        hr = STG_E_INSUFFICIENTMEMORY;
    } else {
        try {
            // A failed allocation becomes STG_E_INSUFFICIENTMEMORY, and the read below is then
            // skipped.
            bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            hr = STG_E_INSUFFICIENTMEMORY;
        }
        DWORD got = 0;
        // A failed ReadFile or a short read counts as a fault. An empty file reads nothing and
        // leaves bytes empty, which the parser then refuses.
        if (SUCCEEDED(hr) && !bytes.empty() &&
            (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()))
            hr = STG_E_READFAULT;
    }
    // The handle is closed on every path, and the file is not held open afterwards, so a later
    // commit can replace it.
    CloseHandle(file);
    return hr;
}

// The new file goes beside the old one under a name of its own, reaches the disk, and
// only then takes the old one's place.
HRESULT ReplaceFile(const std::u16string& path, const std::vector<BYTE>& bytes)
{
    std::u16string folder = path;
    const size_t slash = folder.find_last_of(u"/\\");
    // The target's folder: for a\b.stg it is a, for /b.stg it is /, and for a bare b.stg it is the
    // current folder. The temporary file therefore lies beside the target, and the rename stays
    // within one folder.
    folder = slash == std::u16string::npos ? std::u16string(u".") : folder.substr(0, slash == 0 ? 1 : slash);
    OLECHAR temp[MAX_PATH + 16] = {};
    // With a unique number of zero, GetTempFileNameW also creates the empty file. That is why the
    // open below asks for TRUNCATE_EXISTING instead of creating a file.
    if (GetTempFileNameW(folder.c_str(), u"stg", 0, temp) == 0) return StorageErrorOf(GetLastError(), STG_E_WRITEFAULT);
    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HRESULT hr = S_OK;
    if (file == INVALID_HANDLE_VALUE) {
        hr = StorageErrorOf(GetLastError(), STG_E_WRITEFAULT);
    } else {
        DWORD put = 0;
        if (!bytes.empty() &&
            (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) || put != bytes.size()))
            hr = StorageErrorOf(GetLastError(), STG_E_WRITEFAULT);
        // The data is flushed before the rename, so the old name is replaced only after the new
        // bytes have been handed to disk.
        if (SUCCEEDED(hr) && !FlushFileBuffers(file)) hr = StorageErrorOf(GetLastError(), STG_E_WRITEFAULT);
        CloseHandle(file);
    }
    // MOVEFILE_REPLACE_EXISTING puts the new file over the old one; until this point the old file
    // is untouched.
    if (SUCCEEDED(hr) && !MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING))
        hr = StorageErrorOf(GetLastError(), STG_E_WRITEFAULT);
    // On any failure the temporary file is deleted, and the old file stays as it was.
    if (FAILED(hr)) DeleteFileW(temp);
    return hr;
}

// ---- the open file -------------------------------------------------------------------

// One per opened or created file: its tree, its path and how it was opened. Every
// storage and stream handed out holds it, and locks its mutex for the whole of a call.
struct Document {
    // Every call on any storage or stream of the file takes this lock, so all of them run one at a
    // time; CommitLocked expects it to be held already.
    std::mutex mutex;
    std::u16string path;
    // Shared with the element pointers handed to storages and streams, so a child held by an open
    // stream outlives its removal from the tree.
    ElementPtr root = std::make_shared<Element>();
    // Set from the root's open mode; CommitLocked refuses to write while it is false.
    bool writable = false;
    // With STGM_TRANSACTED, changes reach the file only through an explicit Commit on the root;
    // without it, the root's final release commits as well.
    bool transacted = false;
    // Set by every change to the tree and cleared by a successful commit. A direct root commits at
    // release only while it is set.
    bool dirty = false;

    // True for storages made by CreateMemoryStorage and OpenMemoryStorage, whose path is empty;
    // their bytes are taken out through StorageToBytes.
    bool inMemory = false;

    HRESULT CommitLocked()
    {
        if (!writable) return STG_E_ACCESSDENIED;
        // A storage in memory has nowhere to write: its bytes are what it holds.
        if (inMemory) {
            dirty = false;
            return S_OK;
        }
        std::vector<BYTE> bytes;
        // The whole tree is serialised and then replaces the file. If either step fails, dirty
        // stays set, so a later commit tries again.
        HRESULT hr = SerialiseTree(*root, bytes);
        if (SUCCEEDED(hr)) hr = ReplaceFile(path, bytes);
        if (SUCCEEDED(hr)) dirty = false;
        return hr;
    }
};
using DocumentPtr = std::shared_ptr<Document>;

// Either write flag makes the mode a writing one; STGM_READ is zero, so a plain read mode never
// does.
bool WantsWrite(DWORD grfMode) { return (grfMode & (STGM_WRITE | STGM_READWRITE)) != 0; }

bool ModeValid(DWORD grfMode)
{
    // STGM_WRITE and STGM_READWRITE set together are refused.
    if ((grfMode & 3u) == 3u) return false;
    // The share field must be one of the named share modes, or left at zero.
    const DWORD share = grfMode & 0x70u;
    return share == 0 || share == STGM_SHARE_DENY_NONE || share == STGM_SHARE_DENY_READ ||
           share == STGM_SHARE_DENY_WRITE || share == STGM_SHARE_EXCLUSIVE;
}

// Allocated with CoTaskMemAlloc because whoever receives the STATSTG frees the name with
// CoTaskMemFree, as ElementEnum::Next does after a failure.
LPOLESTR CopyName(const std::u16string& name)
{
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!copy) return nullptr;
    std::memcpy(copy, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
    return copy;
}

// The whole STATSTG is cleared first, so times and other unset fields read as zero. Only
// STATFLAG_DEFAULT copies the name, and a failed copy fails the call after the other fields have
// been filled.
HRESULT FillStat(STATSTG* stat, DWORD flag, const std::u16string& name, bool storage, ULONGLONG size, DWORD mode)
{
    if (!stat) return STG_E_INVALIDPOINTER;
    if (flag != STATFLAG_DEFAULT && flag != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
    std::memset(stat, 0, sizeof *stat);
    stat->type = storage ? STGTY_STORAGE : STGTY_STREAM;
    stat->cbSize.QuadPart = size;
    stat->grfMode = mode;
    if (flag == STATFLAG_DEFAULT) {
        stat->pwcsName = CopyName(name);
        if (!stat->pwcsName) return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

// The reference count and interface answering shared by streams, enumerators and storages. Each
// object starts with one reference, owned by whoever created it.
template <class Interface>
class RefCounted : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // acq_rel makes every earlier use of the object by other threads visible before the final
    // delete.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

    template <class... Iids>
    HRESULT Answer(REFIID riid, void** ppv, const Iids&... iids)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The fold compares riid with each listed id. For ElementStream, IID_IStream and
        // IID_ISequentialStream succeed, and anything else but IID_IUnknown gives E_NOINTERFACE.
        // Every match hands out the same Interface pointer with one more reference.
        if (riid != IID_IUnknown && ((riid != iids) && ...)) return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<Interface*>(this);
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// ---- streams -------------------------------------------------------------------------

class ElementStream final : public RefCounted<com::MemoryStreamCommon> {
public:
    // Holds the document and its element, so both stay alive as long as the stream does; position_
    // belongs to this stream alone, clones included.
    ElementStream(DocumentPtr doc, ElementPtr element, DWORD mode, ULONG position = 0)
        : doc_(std::move(doc)), element_(std::move(element)), mode_(mode), position_(position)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return Answer(riid, ppv, IID_ISequentialStream, IID_IStream);
    }

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        std::lock_guard lock(doc_->mutex);
        const std::vector<BYTE>& data = element_->data;
        // A position at or past the end leaves nothing available, so the read succeeds with zero
        // bytes, as at the end of a stream.
        const ULONG available = position_ < data.size() ? static_cast<ULONG>(data.size() - position_) : 0;
        const ULONG n = std::min(cb, available);
        if (n) std::memcpy(pv, data.data() + position_, n);
        position_ += n;
        if (pcbRead) *pcbRead = n;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten) *pcbWritten = 0;
        // Checked against the mode the stream was opened with, before the size or the pointer is
        // looked at.
        if (!WantsWrite(mode_)) return STG_E_ACCESSDENIED;
        if (cb == 0) return S_OK;
        if (!pv) return STG_E_INVALIDPOINTER;
        std::lock_guard lock(doc_->mutex);
        // Computed in 64 bits, so position plus cb cannot wrap before it is checked against
        // kMaxSize.
        const ULONGLONG end = ULONGLONG{position_} + cb;
        if (end > kMaxSize) return STG_E_MEDIUMFULL;
        std::vector<BYTE>& data = element_->data;
        try {
            // Growing the vector zero-fills, so a write after a seek past the end leaves zero
            // bytes in the gap.
            if (end > data.size()) data.resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        std::memcpy(data.data() + position_, pv, cb);
        position_ = static_cast<ULONG>(end);
        // Marks the file as changed; the bytes reach the disk only when the root commits.
        doc_->dirty = true;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override
    {
        std::lock_guard lock(doc_->mutex);
        HRESULT hr = S_OK;
        LONGLONG base = 0;
        switch (dwOrigin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = position_; break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(element_->data.size()); break;
        default: hr = STG_E_INVALIDFUNCTION; break;
        }
        if (SUCCEEDED(hr)) {
            const LONGLONG move = dlibMove.QuadPart;
            const auto limit = static_cast<LONGLONG>(kMaxSize);
            // move is bounded by kMaxSize in both directions before base + move is formed, so the
            // sum cannot overflow. A target before 0 or past kMaxSize fails and leaves position_
            // unchanged. From position 10, STREAM_SEEK_CUR with -4 gives 6.
            if (move > limit || move < -limit || base + move < 0 || base + move > limit)
                hr = STG_E_INVALIDFUNCTION;
            else
                position_ = static_cast<ULONG>(base + move);
        }
        // The position is reported even after a failed seek; it is then the unchanged one.
        if (plibNewPosition) plibNewPosition->QuadPart = position_;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override
    {
        if (!WantsWrite(mode_)) return STG_E_ACCESSDENIED;
        if (libNewSize.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
        std::lock_guard lock(doc_->mutex);
        try {
            // Truncating or growing leaves position_ as it is, so a read from beyond the new end
            // returns nothing.
            element_->data.resize(static_cast<size_t>(libNewSize.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        doc_->dirty = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override
    {
        std::lock_guard lock(doc_->mutex);
        // Reports the stream's current size and the mode it was opened with.
        return FillStat(pstatstg, grfStatFlag, element_->name, false, element_->data.size(), mode_);
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override
    {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        std::lock_guard lock(doc_->mutex);
        *ppstm = new (std::nothrow) ElementStream(doc_, element_, mode_, position_);
        return *ppstm ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

private:
    DocumentPtr doc_;
    ElementPtr element_;
    DWORD mode_;
    ULONG position_;
};

// ---- enumeration ---------------------------------------------------------------------

struct Entry {
    // One child as EnumElements found it; storages are recorded with size 0.
    std::u16string name;
    bool storage;
    ULONGLONG size;
};

class ElementEnum final : public RefCounted<IEnumSTATSTG> {
public:
    // Clones share the same read-only snapshot, so changes to the tree after EnumElements never
    // show up in the enumeration.
    ElementEnum(std::shared_ptr<const std::vector<Entry>> entries, size_t next)
        : entries_(std::move(entries)), next_(next)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return Answer(riid, ppv, IID_IEnumSTATSTG);
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override
    {
        if (pceltFetched) *pceltFetched = 0;
        if (celt && !rgelt) return STG_E_INVALIDPOINTER;
        // Asking for more than one element requires pceltFetched, so the caller can learn how many
        // were filled.
        if (celt > 1 && !pceltFetched) return STG_E_INVALIDPARAMETER;
        ULONG fetched = 0;
        while (fetched < celt && next_ < entries_->size()) {
            const Entry& e = (*entries_)[next_];
            const HRESULT hr = FillStat(&rgelt[fetched], STATFLAG_DEFAULT, e.name, e.storage, e.size, 0);
            if (FAILED(hr)) {
                // When a name copy fails, the names already filled in this call are freed, and the
                // error is returned with nothing reported as fetched.
                for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(rgelt[i].pwcsName);
                return hr;
            }
            ++fetched;
            ++next_;
        }
        if (pceltFetched) *pceltFetched = fetched;
        // S_FALSE means the snapshot ran out before celt elements were filled: asking for 5 with 3
        // left fills 3 and answers S_FALSE.
        return fetched == celt ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override
    {
        // next_ never passes the snapshot's size, because Next, Skip and Clone all keep it within
        // bounds, so this subtraction cannot wrap.
        const size_t left = entries_->size() - next_;
        next_ += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Reset() override
    {
        next_ = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG** ppenum) override
    {
        if (!ppenum) return STG_E_INVALIDPOINTER;
        *ppenum = new (std::nothrow) ElementEnum(entries_, next_);
        return *ppenum ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

private:
    std::shared_ptr<const std::vector<Entry>> entries_;
    size_t next_;
};

// ---- storages ------------------------------------------------------------------------

class ElementStorage final : public RefCounted<IStorage> {
public:
    // isRoot_ decides whether Commit writes the file and whether the final release may commit;
    // only MakeRoot passes true.
    ElementStorage(DocumentPtr doc, ElementPtr element, DWORD mode, bool isRoot)
        : doc_(std::move(doc)), element_(std::move(element)), mode_(mode), isRoot_(isRoot)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, ppv, IID_IStorage); }

    HRESULT STDMETHODCALLTYPE CreateStream(LPCOLESTR pwcsName, DWORD grfMode, DWORD, DWORD, IStream** ppstm) override
    {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        ElementPtr created;
        // The new stream gets grfMode as its own mode, not this storage's; the reserved arguments
        // are ignored.
        const HRESULT hr = CreateElement(pwcsName, grfMode, false, created);
        if (FAILED(hr)) return hr;
        *ppstm = new (std::nothrow) ElementStream(doc_, std::move(created), grfMode);
        return *ppstm ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

    HRESULT STDMETHODCALLTYPE OpenStream(LPCOLESTR pwcsName, void*, DWORD grfMode, DWORD, IStream** ppstm) override
    {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        ElementPtr found;
        const HRESULT hr = OpenElement(pwcsName, grfMode, false, found);
        if (FAILED(hr)) return hr;
        *ppstm = new (std::nothrow) ElementStream(doc_, std::move(found), grfMode);
        return *ppstm ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

    HRESULT STDMETHODCALLTYPE CreateStorage(LPCOLESTR pwcsName, DWORD grfMode, DWORD, DWORD, IStorage** ppstg) override
    {
        if (!ppstg) return STG_E_INVALIDPOINTER;
        *ppstg = nullptr;
        ElementPtr created;
        const HRESULT hr = CreateElement(pwcsName, grfMode, true, created);
        if (FAILED(hr)) return hr;
        *ppstg = new (std::nothrow) ElementStorage(doc_, std::move(created), grfMode, false);
        return *ppstg ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

    HRESULT STDMETHODCALLTYPE OpenStorage(LPCOLESTR pwcsName, IStorage*, DWORD grfMode, SNB snbExclude, DWORD,
                                          IStorage** ppstg) override
    {
        if (!ppstg) return STG_E_INVALIDPOINTER;
        *ppstg = nullptr;
        // Excluding elements by name is not supported, so any non-null list fails.
        if (snbExclude) return STG_E_INVALIDFUNCTION;
        ElementPtr found;
        const HRESULT hr = OpenElement(pwcsName, grfMode, true, found);
        if (FAILED(hr)) return hr;
        *ppstg = new (std::nothrow) ElementStorage(doc_, std::move(found), grfMode, false);
        return *ppstg ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

    HRESULT STDMETHODCALLTYPE CopyTo(DWORD, const IID*, SNB, IStorage*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) override { return E_NOTIMPL; }

    // A sub-storage's changes are already in the file's copy; the root's commit writes
    // the file.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override
    {
        if (!WantsWrite(mode_)) return STG_E_ACCESSDENIED;
        if (!isRoot_) return S_OK;
        std::lock_guard lock(doc_->mutex);
        return doc_->CommitLocked();
    }

    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** ppenum) override
    {
        if (!ppenum) return STG_E_INVALIDPOINTER;
        *ppenum = nullptr;
        std::lock_guard lock(doc_->mutex);
        try {
            auto entries = std::make_shared<std::vector<Entry>>();
            // Children are listed in the order the tree holds them, as InsertChild placed them.
            for (const ElementPtr& child : element_->children)
                entries->push_back({child->name, child->storage, child->storage ? 0 : child->data.size()});
            *ppenum = new ElementEnum(std::move(entries), 0);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DestroyElement(LPCOLESTR pwcsName) override
    {
        if (!WantsWrite(mode_)) return STG_E_ACCESSDENIED;
        if (!pwcsName) return STG_E_INVALIDPOINTER;
        std::lock_guard lock(doc_->mutex);
        // Only a direct child of this storage is looked up; a name is never treated as a path.
        const ElementPtr found = FindChild(*element_, pwcsName);
        if (!found) return STG_E_FILENOTFOUND;
        // A stream still open on the removed element keeps it alive, but nothing written through
        // it reaches the file any more.
        RemoveChild(*element_, found);
        doc_->dirty = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE RenameElement(LPCOLESTR pwcsOldName, LPCOLESTR pwcsNewName) override
    {
        if (!WantsWrite(mode_)) return STG_E_ACCESSDENIED;
        if (!pwcsOldName || !pwcsNewName) return STG_E_INVALIDPOINTER;
        if (!ValidName(pwcsNewName)) return STG_E_INVALIDNAME;
        std::lock_guard lock(doc_->mutex);
        const ElementPtr found = FindChild(*element_, pwcsOldName);
        if (!found) return STG_E_FILENOTFOUND;
        // Renaming to a name already present fails before anything changes; this includes renaming
        // an element to its own name.
        if (FindChild(*element_, pwcsNewName)) return STG_E_FILEALREADYEXISTS;
        RemoveChild(*element_, found);
        found->name = pwcsNewName;
        // The element was taken out and is inserted again, so InsertChild places it under its new
        // name as it would any new child.
        InsertChild(*element_, found);
        doc_->dirty = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetElementTimes(LPCOLESTR, const FILETIME*, const FILETIME*, const FILETIME*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) override
    {
        if (!WantsWrite(mode_)) return STG_E_ACCESSDENIED;
        std::lock_guard lock(doc_->mutex);
        // Stored on the element, written with the tree at commit, and returned by Stat.
        element_->clsid = clsid;
        doc_->dirty = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStateBits(DWORD, DWORD) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override
    {
        std::lock_guard lock(doc_->mutex);
        // The root reports the file's path as its name; a sub-storage reports its element's name.
        const HRESULT hr = FillStat(pstatstg, grfStatFlag, isRoot_ ? doc_->path : element_->name, true, 0, mode_);
        if (SUCCEEDED(hr)) pstatstg->clsid = element_->clsid;
        return hr;
    }

    // The tree below this storage and the file it belongs to, for the memory helpers.
    const ElementPtr& element() const { return element_; }
    const DocumentPtr& document() const { return doc_; }

private:
    ~ElementStorage() override
    {
        // A direct root writes its changes when it goes, as it has no other moment to.
        if (!isRoot_ || doc_->transacted || !doc_->dirty) return;
        std::lock_guard lock(doc_->mutex);
        // The result is dropped, since a destructor cannot return it; a caller that needs the
        // result calls Commit before the final release.
        doc_->CommitLocked();
    }

    HRESULT CreateElement(LPCOLESTR name, DWORD grfMode, bool storage, ElementPtr& created)
    {
        // The checks run in order: flags, then the rights of this storage and of the new element,
        // then the name. The tree is touched only after the lock is taken.
        if (!ModeValid(grfMode)) return STG_E_INVALIDFLAG;
        if (!WantsWrite(mode_) || !WantsWrite(grfMode)) return STG_E_ACCESSDENIED;
        if (!name) return STG_E_INVALIDPOINTER;
        if (!ValidName(name)) return STG_E_INVALIDNAME;
        std::lock_guard lock(doc_->mutex);
        if (const ElementPtr existing = FindChild(*element_, name)) {
            // With STGM_CREATE, an existing child of the same name is replaced, whether it was a
            // stream or a storage.
            if (!(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            RemoveChild(*element_, existing);
        }
        try {
            created = std::make_shared<Element>();
            created->name = name;
            created->storage = storage;
            InsertChild(*element_, created);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        doc_->dirty = true;
        return S_OK;
    }

    HRESULT OpenElement(LPCOLESTR name, DWORD grfMode, bool storage, ElementPtr& found)
    {
        if (!ModeValid(grfMode)) return STG_E_INVALIDFLAG;
        // A reading open is allowed under any storage; a writing one also needs this storage to be
        // writable.
        if (WantsWrite(grfMode) && !WantsWrite(mode_)) return STG_E_ACCESSDENIED;
        if (!name) return STG_E_INVALIDPOINTER;
        std::lock_guard lock(doc_->mutex);
        found = FindChild(*element_, name);
        // A child of the other kind counts as not found, so opening a stream's name as a storage
        // gives STG_E_FILENOTFOUND.
        if (!found || found->storage != storage) {
            found = nullptr;
            return STG_E_FILENOTFOUND;
        }
        return S_OK;
    }

    DocumentPtr doc_;
    ElementPtr element_;
    DWORD mode_;
    bool isRoot_;
};

// A created file counts as changed from the start, so that even an empty one is written.
HRESULT MakeRoot(LPCOLESTR path, DWORD grfMode, ElementPtr root, bool created, IStorage** ppstg)
{
    // The Document and its root ElementStorage are made together, and the storage's single
    // reference goes to *ppstg.
    try {
        auto doc = std::make_shared<Document>();
        doc->path = path;
        doc->root = std::move(root);
        doc->root->storage = true;
        doc->writable = WantsWrite(grfMode);
        doc->transacted = (grfMode & STGM_TRANSACTED) != 0;
        doc->dirty = created;
        ElementPtr element = doc->root;
        *ppstg = new ElementStorage(std::move(doc), std::move(element), grfMode, true);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

}  // namespace

HRESULT StgIsStorageFile(LPCOLESTR pwcsName)
{
    if (!pwcsName) return STG_E_INVALIDPOINTER;
    HANDLE file = CreateFileW(pwcsName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return StorageErrorOf(GetLastError(), STG_E_FILENOTFOUND);
    BYTE head[sizeof kSignature] = {};
    DWORD got = 0;
    const BOOL ok = ReadFile(file, head, sizeof head, &got, nullptr);
    CloseHandle(file);
    if (!ok) return STG_E_READFAULT;
    // A file shorter than the signature, or starting with other bytes, answers S_FALSE instead of
    // an error.
    return got == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0 ? S_OK : S_FALSE;
}

HRESULT StgOpenStorage(LPCOLESTR pwcsName, IStorage*, DWORD grfMode, SNB snbExclude, DWORD, IStorage** ppstgOpen)
{
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!pwcsName) return STG_E_INVALIDNAME;
    // Opening never creates or converts, so those flags are refused.
    if (!ModeValid(grfMode) || (grfMode & (STGM_CREATE | STGM_CONVERT))) return STG_E_INVALIDFLAG;
    if (snbExclude) return STG_E_INVALIDFUNCTION;
    std::vector<BYTE> bytes;
    // The whole file is read and parsed up front. After that, only the tree is used, and the file
    // is touched again only by a commit.
    HRESULT hr = ReadWholeFile(pwcsName, bytes);
    if (FAILED(hr)) return hr;
    ElementPtr root;
    try {
        root = std::make_shared<Element>();
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    hr = ParseCompoundFile(bytes.data(), bytes.size(), *root);
    if (FAILED(hr)) return hr;
    return MakeRoot(pwcsName, grfMode, std::move(root), false, ppstgOpen);
}

HRESULT StgCreateDocfile(LPCOLESTR pwcsName, DWORD grfMode, DWORD, IStorage** ppstgOpen)
{
    if (!ppstgOpen) return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!pwcsName) return STG_E_INVALIDNAME;
    if (!ModeValid(grfMode) || (grfMode & STGM_CONVERT)) return STG_E_INVALIDFLAG;
    // A created file must be writable, since it comes into being on disk only when it is
    // committed.
    if (!WantsWrite(grfMode)) return STG_E_INVALIDFLAG;
    // Without STGM_CREATE an existing path fails. With it, nothing is written here; the old file
    // is replaced only when the new tree is committed.
    if (!(grfMode & STGM_CREATE) && GetFileAttributesW(pwcsName) != INVALID_FILE_ATTRIBUTES)
        return STG_E_FILEALREADYEXISTS;
    ElementPtr root;
    try {
        root = std::make_shared<Element>();
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return MakeRoot(pwcsName, grfMode, std::move(root), true, ppstgOpen);
}

namespace com {

HRESULT CreateMemoryStorage(IStorage** ppstg)
{
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    ElementPtr root;
    try {
        root = std::make_shared<Element>();
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    const HRESULT hr = MakeRoot(u"", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, std::move(root), false, ppstg);
    // inMemory is set right after MakeRoot succeeds, before the caller can use the storage, so no
    // commit ever tries to write to the empty path.
    if (SUCCEEDED(hr)) static_cast<ElementStorage*>(*ppstg)->document()->inMemory = true;
    return hr;
}

HRESULT OpenMemoryStorage(const BYTE* bytes, SIZE_T size, IStorage** ppstg)
{
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    if (!bytes && size) return STG_E_INVALIDPOINTER;
    if (size > kMaxSize) return STG_E_INSUFFICIENTMEMORY;
    // The tree takes its own copy of every stream, so the caller's bytes are read in place.
    ElementPtr root;
    try {
        root = std::make_shared<Element>();
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    // Parsing copies every stream into the tree, so the caller may free bytes once this returns.
    HRESULT hr = ParseCompoundFile(bytes, static_cast<size_t>(size), *root);
    if (FAILED(hr)) return hr;
    hr = MakeRoot(u"", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, std::move(root), false, ppstg);
    if (SUCCEEDED(hr)) static_cast<ElementStorage*>(*ppstg)->document()->inMemory = true;
    return hr;
}

HRESULT StorageToBytes(IStorage* pstg, std::vector<BYTE>& bytes)
{
    if (!pstg) return STG_E_INVALIDPOINTER;
    // Only the layer's own storages hold a tree to write.
    IStorage* own = nullptr;
    // QueryInterface yields the object's IStorage pointer, and dynamic_cast then tells the layer's
    // own storages apart from any other implementation.
    if (FAILED(pstg->QueryInterface(IID_IStorage, reinterpret_cast<void**>(&own)))) return STG_E_INVALIDFUNCTION;
    auto* storage = dynamic_cast<ElementStorage*>(own);
    HRESULT hr = STG_E_INVALIDFUNCTION;
    if (storage) {
        std::lock_guard lock(storage->document()->mutex);
        // Serialises the tree under the storage that was passed, so a sub-storage yields a
        // compound file of its own elements only. The document's lock keeps other calls out
        // meanwhile.
        hr = SerialiseTree(*storage->element(), bytes);
    }
    // Releases the reference QueryInterface added, whether or not the object was one of the
    // layer's own storages.
    own->Release();
    return hr;
}

}  // namespace com
