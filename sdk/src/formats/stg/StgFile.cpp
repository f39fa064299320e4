// The compound file as a list of named blocks: read whole, depth first, and written back
// whole into a new file.
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "QelError.h"
#include "QelRecords.h"
#include "bytes/ByteCursor.h"
#include "com/ptr.h"
#include "formats/fixed/BlockFile.h"
#include "formats/stg/StgFile.h"
#include "win/file.h"
#include "win/sync.h"

namespace {

// The root is opened read-only and transacted; other openers may read but not write.
constexpr DWORD kStgOpenMode = STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED;
// Elements inside a storage have to be opened exclusively.
constexpr DWORD kElementReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
// STGM_CREATE replaces any element of the same name in the new file.
constexpr DWORD kElementWriteMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
constexpr std::uint32_t kSignatureLow = 0xE011CFD0u;
constexpr std::uint32_t kSignatureHigh = 0xE11AB1A1u;
// The image's change bit for "saved under a path".
constexpr DWORD kSavedEvent = 0x400000;

// Storing writes a bare record with the tag and the current version; loading reads the next object
// and discards its record.
void SerializeBareObject(CQelArchive& ar, DWORD tag)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, tag, kStgRecordVersion);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([](const QelRecord&) {});
}

char16_t FoldElementUnit(char16_t c)
{
    // Shifting by 32 maps a Latin-1 lower-case letter to its upper case: 0xE9 becomes 0xC9.
    // Characters outside these ranges are not folded.
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // Latin-1 lower-case letters, except the division sign and y with diaeresis.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

std::u16string FoldElementName(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded) c = FoldElementUnit(c);
    return folded;
}

bool ReadStream(IStream* stream, std::vector<BYTE>& data)
{
    STATSTG stat{};
    // Read takes a ULONG count, so streams over 4 GiB are refused. resize may throw bad_alloc,
    // which WalkStorage catches.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > 0xFFFFFFFFu) return false;
    data.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    ULONG got = 0;
    // An empty stream succeeds without a Read, and a short read fails.
    return data.empty() || (SUCCEEDED(stream->Read(data.data(), static_cast<ULONG>(data.size()), &got)) &&
                            got == data.size());
}

}  // namespace

bool qelstg::SameElementName(std::u16string_view a, std::u16string_view b)
{
    // Folding keeps lengths, so different lengths never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldElementUnit(a[i]) != FoldElementUnit(b[i])) return false;
    return true;
}

// ---- construction and persistence -----------------------------------------------------

CStgFile::CStgFile(LONG nType, CQelImage* pImgComp) : CImgFile(nType, pImgComp) { m_strDefaultExt = u"tmw"; }

// Releases the storage; the blocks are freed with the object.
CStgFile::~CStgFile() { CloseFile(); }

void CStgFile::Serialize(CQelArchive& ar)
{
    CImgFile::Serialize(ar);
    SerializeBareObject(ar, kStgFileRecordTag);
}

LONG CStgFile::GetSound(BYTE* pOut, DWORD nSize)
{
    // The buffer is cleared even though no sound exists.
    if (pOut && nSize) std::memset(pOut, 0, nSize);
    return QERR_NO_SOUND;
}

CFileBlock* CStgFile::FindStream(std::u16string_view name) const
{
    // Only streams at level 0 are searched, with folded names; the first match wins.
    for (const auto& block : m_namedBlocks)
        if (block->Id() == STGBLOCK_STREAM && block->m_nValue == 0 && qelstg::SameElementName(block->m_strName, name))
            return block.get();
    return nullptr;
}

bool CStgFile::HasNameTwins() const
{
    // Each element is keyed by the storage that holds it (the index of its block, -1 for
    // the root) and its folded name.
    std::set<std::pair<long, std::u16string>> seen;
    // parents holds the chain of storages enclosing the current level. This needs the list's
    // depth-first order, with each storage right before its contents.
    std::vector<long> parents{-1};
    for (std::size_t i = 0; i < m_namedBlocks.size(); ++i) {
        const CFileBlock& block = *m_namedBlocks[i];
        if (block.Id() != STGBLOCK_STORAGE && block.Id() != STGBLOCK_STREAM) continue;
        const std::size_t level = block.m_nValue;
        if (level >= parents.size()) return false;  // the levels do not nest; the writer refuses them
        // Drops storages deeper than this block. After a level-0 storage at index 3, parents is
        // {-1, 3}, and a later level-0 block cuts it back to {-1}.
        parents.resize(level + 1);
        // A pair already present means a twin.
        if (!seen.emplace(parents.back(), FoldElementName(block.m_strName)).second) return true;
        if (block.Id() == STGBLOCK_STORAGE) parents.push_back(static_cast<long>(i));
    }
    return false;
}

LONG CStgFile::AddBlock(LONG nKind, DWORD nLevel, std::u16string name, std::span<const BYTE> data,
                        CFileBlock** ppBlock)
{
    try {
        auto block = std::make_unique<CFileBlock>();
        // A block always has an area, so that an empty stream or a storage still carries
        // its kind.
        const auto size = static_cast<DWORD>(data.size());
        // At least one byte is allocated, so area is non-null even for empty data.
        BYTE* area = block->Alloc(size == 0 ? 1 : size, nKind, 0);
        if (!area) return QERR_NO_MEMORY;
        block->Alloc(size, nKind, 0);
        if (!data.empty()) std::memcpy(area, data.data(), data.size());
        block->m_nValue = nLevel;
        block->m_strName = std::move(name);
        // The pointer stays valid while m_namedBlocks owns the block.
        if (ppBlock) *ppBlock = block.get();
        m_namedBlocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    return QERR_OK;
}

// ---- reading --------------------------------------------------------------------------

LONG DetectStg(HANDLE hFile, LONG* pFrames, LONG*)
{
    BYTE head[8] = {};
    std::size_t got = 0;
    // Files shorter than 8 bytes are not this format. A nonzero result is the detected type, and 0
    // means no match.
    if (!qelsdk::ReadFileStart(hFile, head, got) || got != sizeof head) return 0;
    qel::ByteReader r(head);
    if (r.u32() != kSignatureLow || r.u32() != kSignatureHigh) return 0;
    if (pFrames) *pFrames = 1;
    return 37;
}

LONG CStgFile::OpenFile(LPCWSTR pszPath)
{
    // Any storage open from before is released first.
    CloseFile();
    if (!pszPath || !*pszPath) return QERR_OPEN_FAILED;
    HANDLE file = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    // Both a null handle and INVALID_HANDLE_VALUE count as failure.
    if (!file || file == INVALID_HANDLE_VALUE) return qelsdk::OpenErrorCode();
    // The signature is checked with a plain handle, which is closed before structured storage
    // opens the path.
    const LONG type = DetectStg(file, nullptr, nullptr);
    CloseHandle(file);
    if (type == 0) return QERR_FAILED;
    m_strPath = pszPath;
    // Only readers are let in while the file is open; the save writes a new file anyway.
    if (FAILED(StgOpenStorage(pszPath, nullptr, kStgOpenMode, nullptr, 0, &m_pStorage))) {
        // Keeps the member null on failure, so CloseFile does not release a bad pointer.
        m_pStorage = nullptr;
        return QERR_FAILED;
    }
    m_nNumImages = 1;
    m_bIsSequence = FALSE;
    return QERR_OK;
}

void CStgFile::CloseFile()
{
    if (m_pStorage) m_pStorage->Release();
    m_pStorage = nullptr;
}

void CStgFile::CloseAll()
{
    // Base state goes first, then the storage.
    CImgFile::CloseAll();
    CloseFile();
}

LONG CStgFile::WalkStorage(IStorage* pStorage, DWORD nLevel)
{
    CComPtr<IEnumSTATSTG> elements;
    // Depth first: a storage's block is added before the blocks of its contents, which get nLevel
    // + 1.
    HRESULT hr = pStorage->EnumElements(0, nullptr, 0, &elements);
    if (FAILED(hr)) return QERR_FAILED;
    STATSTG stat{};
    ULONG fetched = 0;
    while ((hr = elements->Next(1, &stat, &fetched)) == S_OK && fetched == 1) {
        // The name is copied before CoTaskMemFree frees the enumerator's string.
        const std::u16string name = stat.pwcsName ? stat.pwcsName : u"";
        CoTaskMemFree(stat.pwcsName);
        LONG r = QERR_OK;
        // Element types other than stream and storage are skipped.
        if (stat.type == STGTY_STREAM) {
            CComPtr<IStream> stream;
            std::vector<BYTE> data;
            try {
                if (FAILED(pStorage->OpenStream(name.c_str(), nullptr, kElementReadMode, 0, &stream)) ||
                    !ReadStream(stream, data))
                    return QERR_FAILED;
            } catch (const std::bad_alloc&) {
                return QERR_NO_MEMORY;
            }
            r = AddBlock(STGBLOCK_STREAM, nLevel, name, data, nullptr);
        } else if (stat.type == STGTY_STORAGE) {
            CComPtr<IStorage> sub;
            if (FAILED(pStorage->OpenStorage(name.c_str(), nullptr, kElementReadMode, nullptr, 0, &sub)))
                return QERR_FAILED;
            r = AddBlock(STGBLOCK_STORAGE, nLevel, name, {}, nullptr);
            if (r == QERR_OK) r = WalkStorage(sub, nLevel + 1);
        }
        if (r != QERR_OK) return r;
    }
    // Next returns S_FALSE at the end, which is no failure; an error HRESULT gives QERR_FAILED.
    return FAILED(hr) ? LONG{QERR_FAILED} : LONG{QERR_OK};
}

LONG CStgFile::ReadImage(LONG)
{
    if (!m_pStorage) return QERR_FAILED;
    // The list is rebuilt from scratch on each read.
    m_namedBlocks.clear();
    if (const LONG r = WalkStorage(m_pStorage, 0)) {
        // An early return in the walk can leave some blocks behind, so the list is cleared.
        m_namedBlocks.clear();
        return r;
    }
    // Twins could not be written back, since the second would replace the first.
    if (HasNameTwins()) {
        m_namedBlocks.clear();
        return QERR_BAD_FORMAT;
    }
    // The streams are interpreted only after the whole tree is in memory.
    return ParseStreams();
}

// ---- writing --------------------------------------------------------------------------

LONG CStgFile::SaveFile(LPCWSTR pszPath)
{
    if (!pszPath || !*pszPath) return QERR_EMPTY_PATH;
    // Two elements the compound file cannot tell apart: the second would replace the first.
    if (HasNameTwins()) return QERR_BAD_FORMAT;
    // Always a new file: what the target held before is no part of this image.
    CComPtr<IStorage> root;
    // With a transacted root, nothing reaches the disk before the final commits. A failure part
    // way can still leave the new file, and m_strPath stays unchanged.
    if (FAILED(StgCreateDocfile(pszPath, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_TRANSACTED, 0,
                                &root)))
        return QERR_BAD_FORMAT;
    // The storages open at each level; a block of level n goes into the storage at n.
    std::vector<CComPtr<IStorage>> open;
    open.emplace_back(root);
    for (const auto& block : m_namedBlocks) {
        const DWORD level = block->m_nValue;
        // A block may be at most one level deeper than the storages open now.
        if (level >= open.size()) return QERR_BAD_FORMAT;
        // Storages deeper than this block's level are released.
        open.resize(level + 1);
        IStorage* parent = open.back();
        if (block->Id() == STGBLOCK_STORAGE) {
            CComPtr<IStorage> sub;
            if (FAILED(parent->CreateStorage(block->m_strName.c_str(), kElementWriteMode | STGM_TRANSACTED, 0, 0, &sub)))
                return QERR_BAD_FORMAT;
            open.push_back(sub);
        } else if (block->Id() == STGBLOCK_STREAM) {
            CComPtr<IStream> stream;
            if (FAILED(parent->CreateStream(block->m_strName.c_str(), kElementWriteMode, 0, 0, &stream)))
                return QERR_BAD_FORMAT;
            ULONG put = 0;
            // An empty stream is created but gets no Write.
            if (block->Size() &&
                (FAILED(stream->Write(block->Data(), block->Size(), &put)) || put != block->Size()))
                return QERR_BAD_FORMAT;
        }
    }
    // Innermost first: a transacted child's commit goes into its parent, which must commit
    // afterwards to carry it further.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (FAILED((*it)->Commit(STGC_DEFAULT))) return QERR_BAD_FORMAT;
    // The path and the saved event are updated only after every commit has succeeded.
    m_strPath = pszPath;
    if (m_pImage) m_pImage->AddEvents(kSavedEvent);
    return QERR_OK;
}

// ---- the raw-data form ----------------------------------------------------------------

DWORD CStgFile::GetRawDataSize()
{
    // Each block takes a fixed record plus its data. The sum is taken in 64 bits and saturates to
    // 0xFFFFFFFF, which GetRawData refuses.
    std::uint64_t total = 0;
    for (const auto& block : m_namedBlocks)
        if (block->Id() == STGBLOCK_STORAGE || block->Id() == STGBLOCK_STREAM)
            total += kStgBlockRecordSize + block->Size();
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(total);
}

LONG CStgFile::GetRawData(BYTE* pOut, DWORD nSize)
{
    const DWORD need = GetRawDataSize();
    if (!pOut || nSize < need || need == 0xFFFFFFFFu) return QERR_FAILED;
    qel::ByteWriter out;
    for (const auto& block : m_namedBlocks) {
        if (block->Id() != STGBLOCK_STORAGE && block->Id() != STGBLOCK_STREAM) continue;
        // Record layout: kind, level, data size, a zero word, the name in a fixed width, two zero
        // words, then the data.
        out.u32(static_cast<std::uint32_t>(block->Id()));
        out.u32(block->m_nValue);
        out.u32(block->Size());
        out.u32(0);
        out.fixedWideString(block->m_strName, kStgBlockNameUnits);
        out.u32(0);
        out.u32(0);
        if (block->Size()) out.bytes(block->Data(), block->Size());
    }
    std::memcpy(pOut, out.data().data(), out.size());
    return QERR_OK;
}

LONG CStgFile::SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload)
{
    // A reload of a file with a path closes everything first.
    if (bReload && !m_strPath.empty()) CloseAll();
    std::vector<std::unique_ptr<CFileBlock>> previous;
    // The current blocks are kept aside, to be restored if the new data fails.
    previous.swap(m_namedBlocks);
    // A null pData reads as empty: no blocks, then ParseStreams on an empty list.
    qel::ByteReader in(std::span<const BYTE>(pData, pData ? nSize : 0));
    DWORD depth = 0;
    LONG r = QERR_OK;
    while (r == QERR_OK && in.remaining() > 0) {
        const std::uint32_t kind = in.u32();
        const std::uint32_t level = in.u32();
        const std::uint32_t size = in.u32();
        in.skip(4);
        std::u16string name = in.fixedWideString(kStgBlockNameUnits);
        in.skip(8);
        // Each read may fail; the failed flag is checked once, after all fields.
        const auto data = in.bytes(size);
        // A block may go one level deeper only right after a storage.
        if (in.failed() || (kind != STGBLOCK_STORAGE && kind != STGBLOCK_STREAM) || level > depth || name.empty() ||
            (kind == STGBLOCK_STORAGE && size != 0)) {
            r = QERR_BAD_FORMAT;
            break;
        }
        // After a storage, the next block may go one level deeper; after a stream, it may not.
        depth = kind == STGBLOCK_STORAGE ? level + 1 : level;
        r = AddBlock(static_cast<LONG>(kind), level, std::move(name), data, nullptr);
    }
    if (r == QERR_OK && HasNameTwins()) r = QERR_BAD_FORMAT;
    if (r == QERR_OK) r = ParseStreams();
    if (r != QERR_OK) {
        // What was held before stays.
        m_namedBlocks.swap(previous);
        return r;
    }
    // A reload attaches this file to the image, then loads the image from it.
    if (bReload && m_pImage) {
        r = m_pImage->AttachFileData(this, FALSE);
        if (r == QERR_OK) r = m_pImage->LoadImage(FALSE);
    }
    return r;
}

// nothrow new returns null when allocation fails. The arguments are passed in the order pImgComp,
// nType.
CImgFile* CreateStgFile(LONG nType, CQelImage* pImgComp) { return new (std::nothrow) CStgImageFile(pImgComp, nType); }
