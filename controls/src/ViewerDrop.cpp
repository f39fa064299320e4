// Opening an image from the viewer's own dialog, and images dropped onto the viewer: a
// file from the shell, or a virtual file (a mail attachment, say) copied into a folder of
// the viewer's own in the temporary folder first.
#include "ViewerDrop.h"

#include <cstring>
#include <vector>

#include "QelIRViewer.h"
#include "com/oleauto.h"
#include "ole/oleidl.h"
#include "random/RandomId.h"
#include "win/clipboard.h"
#include "win/commdlg.h"
#include "win/file.h"
#include "win/memory.h"
#include "win/shell.h"
#include "win/text.h"

namespace qelviewer {

namespace {

constexpr std::size_t kDescriptorNameOffset = 72;
constexpr ULONG kCopyBlock = 1024;

}  // namespace

std::optional<std::u16string> FirstDescriptorName(std::span<const std::uint8_t> bytes, bool wide)
{
    const std::size_t descriptorSize = wide ? sizeof(FILEDESCRIPTORW) : sizeof(FILEDESCRIPTORA);
    if (bytes.size() < 4 + descriptorSize) return std::nullopt;
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    if (count == 0) return std::nullopt;
    const std::uint8_t* field = bytes.data() + 4 + kDescriptorNameOffset;
    std::u16string name;
    if (wide) {
        for (std::size_t i = 0; i < MAX_PATH; ++i) {
            const auto unit = static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
            if (!unit) break;
            name.push_back(unit);
        }
        return name;
    }
    std::size_t length = 0;
    while (length < MAX_PATH && field[length]) ++length;
    if (length == 0) return name;
    const int units = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(field), static_cast<int>(length),
                                          nullptr, 0);
    if (units <= 0) return std::nullopt;
    name.resize(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(field), static_cast<int>(length), name.data(), units);
    return name;
}

std::optional<std::u16string> DroppedFileLeaf(std::u16string_view name)
{
    const std::size_t slash = name.find_last_of(u"\\/");
    const std::u16string_view leaf = slash == std::u16string_view::npos ? name : name.substr(slash + 1);
    // A name that names no file of its own would land on the folder or above it.
    if (leaf.empty() || leaf == u"." || leaf == u"..") return std::nullopt;
    return std::u16string(leaf);
}

namespace {

// The full path of the temporary folder, ended by a separator; empty when it has none.
std::u16string TemporaryFolder()
{
    char16_t temp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return {};
    char16_t full[MAX_PATH] = {};
    const DWORD m = GetFullPathNameW(temp, MAX_PATH, full, nullptr);
    if (m == 0 || m >= MAX_PATH) return {};
    std::u16string folder(full, m);
    if (folder.back() != u'/' && folder.back() != u'\\') folder.push_back(u'/');
    return folder;
}

// A folder nobody else has used, made in the temporary folder for one dropped file: the
// copy never lands on a file that is there already. Empty when none could be made.
std::u16string MakeDropFolder()
{
    const std::u16string temp = TemporaryFolder();
    if (temp.empty()) return {};
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::u16string folder = temp + win::FormatW("QelDrop%08X", qel::CreateRandomId());
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

// Copies the stream into a new file at path until the stream ends: a read may give fewer
// bytes than asked before the end. True when the whole stream was written and held at
// least one byte; otherwise the file is gone again.
bool CopyStreamToNewFile(IStream* stream, const std::u16string& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<std::uint8_t> block(kCopyBlock);
    std::uint64_t total = 0;
    bool whole = false;
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(block.data(), kCopyBlock, &read);
        if (FAILED(hr) || read > kCopyBlock) break;
        if (read > 0) {
            DWORD written = 0;
            if (!WriteFile(file, block.data(), read, &written, nullptr) || written != read) break;
            total += read;
        }
        if (read == 0 || hr == S_FALSE) {
            whole = true;
            break;
        }
    }
    CloseHandle(file);
    if (whole && total > 0) return true;
    DeleteFileW(path.c_str());
    return false;
}

// The first virtual file of the drop copied into a folder of its own; empty when there is
// none, it has no usable name, or it holds nothing.
std::u16string CopyFirstVirtualFile(IDataObject* data)
{
    const auto descriptorA = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORA));
    const auto descriptorW = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW));
    const auto contentsFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_FILECONTENTS));
    FORMATETC descriptor{descriptorA, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    bool wide = false;
    if (data->QueryGetData(&descriptor) != S_OK) {
        descriptor.cfFormat = descriptorW;
        wide = true;
        if (data->QueryGetData(&descriptor) != S_OK) return {};
    }
    FORMATETC contents{contentsFormat, nullptr, DVASPECT_CONTENT, 0, TYMED_ISTREAM};
    if (data->QueryGetData(&contents) != S_OK) return {};

    STGMEDIUM descriptorMedium{};
    if (data->GetData(&descriptor, &descriptorMedium) != S_OK) return {};
    std::optional<std::u16string> name;
    if (descriptorMedium.tymed == TYMED_HGLOBAL && descriptorMedium.hGlobal) {
        if (const auto* p = static_cast<const std::uint8_t*>(GlobalLock(descriptorMedium.hGlobal))) {
            name = FirstDescriptorName(std::span(p, GlobalSize(descriptorMedium.hGlobal)), wide);
            GlobalUnlock(descriptorMedium.hGlobal);
        }
    }
    ReleaseStgMedium(&descriptorMedium);
    const std::optional<std::u16string> leaf = name ? DroppedFileLeaf(*name) : std::nullopt;
    if (!leaf) return {};

    STGMEDIUM contentsMedium{};
    if (data->GetData(&contents, &contentsMedium) != S_OK) return {};
    std::u16string copied;
    if (contentsMedium.tymed == TYMED_ISTREAM && contentsMedium.pstm) {
        const std::u16string folder = MakeDropFolder();
        if (!folder.empty()) {
            const std::u16string path = folder + u"/" + *leaf;
            if (path.size() < MAX_PATH && CopyStreamToNewFile(contentsMedium.pstm, path))
                copied = path;
            else
                RemoveDirectoryW(folder.c_str());
        }
    }
    ReleaseStgMedium(&contentsMedium);
    return copied;
}

}  // namespace

void RemoveDropCopy(const std::u16string& path)
{
    DeleteFileW(path.c_str());
    const std::size_t slash = path.find_last_of(u"\\/");
    if (slash != std::u16string::npos && slash > 0) RemoveDirectoryW(path.substr(0, slash).c_str());
}

}  // namespace qelviewer

HRESULT STDMETHODCALLTYPE CQelIRViewer::OpenImage(LONG* plError)
{
    if (!plError) return E_POINTER;
    char16_t file[MAX_PATH] = {};
    static constexpr char16_t kFilter[] =
        u"Image files (*.img;*.jpg;*.tif;*.t?w)\0*.img;*.jpg;*.tif;*.t?w\0All files\0*.*\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = u"Open IR image";
    ofn.lpstrDefExt = u"jpg";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn)) {
        // Callers take 0 for an opened file, whatever the dialog left as the last error.
        *plError = qelviewer::kOpenImageNoFile;
        return S_OK;
    }
    CComQIPtr<IQelImage> image{m_spSdk.p};
    LONG error = 4;
    if (!image || FAILED(image->OpenImgFile(CComBSTR(file), &error))) error = 4;
    if (error == 0) ReleaseDropCopy();
    *plError = error;
    return S_OK;
}

DWORD CQelIRViewer::DropImage(IDataObject* pDataObj)
{
    if (!pDataObj) return DROPEFFECT_COPY;
    std::u16string path = ::FirstShellFile(pDataObj);
    const bool copied = path.empty();
    if (copied) path = qelviewer::CopyFirstVirtualFile(pDataObj);
    if (path.empty()) return DROPEFFECT_COPY;
    CComQIPtr<IQelImage> image{m_spSdk.p};
    LONG error = 0;
    const bool opened = image && SUCCEEDED(image->OpenImgFile(CComBSTR(path.c_str()), &error)) && error == 0;
    if (!opened) {
        // A copy the SDK could not open is of no use to anybody.
        if (copied) qelviewer::RemoveDropCopy(path);
        return DROPEFFECT_COPY;
    }
    ReleaseDropCopy();
    if (copied) {
        // The copy stays while its image is shown: the SDK may read the file again. A
        // sequence's copy stays for good, as its frames are read from the file and a saved
        // document finds the sequence again by that path.
        CComQIPtr<IQelImage3> sequence{m_spSdk.p};
        SHORT isSequence = 0;
        if (!sequence || FAILED(sequence->IsSeqFile(&isSequence)) || !isSequence) m_strDropCopy = path;
    }
    return DROPEFFECT_COPY;
}

void CQelIRViewer::ReleaseDropCopy()
{
    if (m_strDropCopy.empty()) return;
    qelviewer::RemoveDropCopy(m_strDropCopy);
    m_strDropCopy.clear();
}
