#include "TempDoc.h"

#include "win/file.h"
#include "word/wrappers.h"

namespace {

// The longest temporary folder a temporary name can still be made in.
constexpr DWORD kTempFolderChars = 246;

}  // namespace

CTempDoc::~CTempDoc() { CloseAndDelete(); }

void CTempDoc::CloseAndDelete()
{
    if (m_document) {
        CComVariant save(false);
        m_document->Close(&save, nullptr, nullptr);
        m_document.Release();
    }
    if (!m_path.empty()) {
        DeleteFileW(m_path.c_str());
        m_path.clear();
    }
}

bool CTempDoc::OpenCopy(const std::u16string& path, Word::_Application* app)
{
    // One copy at a time: an earlier one goes as it would at the end.
    CloseAndDelete();
    if (!PathFileExistsW(path.c_str())) return false;

    char16_t folder[kTempFolderChars + 1] = {};
    const DWORD length = GetTempPathW(kTempFolderChars + 1, folder);
    if (length == 0 || length > kTempFolderChars) return false;
    char16_t name[MAX_PATH + 1] = {};
    // The platform makes the empty file, so the name stays ours.
    if (GetTempFileNameW(folder, u"tmp", 0, name) == 0) return false;
    m_path = name;
    if (!CopyFileW(path.c_str(), m_path.c_str(), FALSE)) {
        // The empty file made for the name is not left behind.
        DeleteFileW(m_path.c_str());
        m_path.clear();
        return false;
    }
    if (!app) return false;
    try {
        m_document = Word::_ApplicationPtr(app).GetDocuments().Open(m_path, CComVariant(false)).GetInterfacePtr();
    } catch (const _com_error&) {
        m_document.Release();
        return false;
    }
    return m_document != nullptr;
}
