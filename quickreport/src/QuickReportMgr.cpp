/*
 * Lists the quick-report templates as the .dot files in the "IR" subfolder of a word processor's
 * default file path, collects image paths from AddImage or from files and folders dropped on a
 * template-chooser file, and hands the template and images to the add-in object found in the
 * running object table. Load must come before Drop, since Drop reads the template from the file
 * Load named. CountTemplates fills m_templates for GetTemplate to index. m_images persists across
 * calls until a report is created or ClearImages runs. GetWordApp records in m_wordWasRunning
 * whether it attached to a running word processor, which decides whether CountTemplates quits it
 * afterwards.
 */
#include "QuickReportMgr.h"

#include <cstring>

#include "TavWordAddin.h"
#include "TemplateFile.h"
#include "com/combase.h"
#include "ole/ole2.h"
#include "win/crt.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"
#include "win/window.h"

namespace {

// Asks a running word processor to enter the running object table.
constexpr UINT WM_WORD_REGISTER_ROT = WM_USER + 18;
// RunQuickReport compares each installed add-in's ProgId with this to find the add-in it must
// connect.
constexpr char16_t kAddInProgId[] = u"TavWordAddin.TavWordAddinObject";

std::u16string Wide(const std::string& ansi) { return win::AnsiToWide(ansi); }

// The "missing argument" of an optional automation parameter.
VARIANT Missing()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

}  // namespace

// ---- IQuickReportMgr ---------------------------------------------------------------------

HRESULT CQuickReportMgr::CountTemplates(LONG* nNumOfTemplates)
{
    if (!nNumOfTemplates) return E_POINTER;
    // Written before the first call into the word processor, so that a failure later on
    // leaves a defined count.
    *nNumOfTemplates = 0;
    try {
        CComPtr<Word::_Application> app = GetWordApp();
        if (!app) return E_UNEXPECTED;
        CComPtr<Word::Options> options;
        // Only a missing application is an error; a missing Options object or default path still
        // returns S_OK with a count of 0.
        if (FAILED(app->get_Options(&options)) || !options) return S_OK;
        CComBSTR folder;
        if (FAILED(options->get_DefaultFilePath(2, &folder))) return S_OK;
        LONG count = 0;
        if (folder.Length() > 0) {
            const std::string base = win::WideToAnsi(std::u16string_view(folder.m_str, folder.Length())) + "/IR";
            WIN32_FIND_DATAA found{};
            HANDLE find = FindFirstFileA((base + "/*.dot").c_str(), &found);
            if (find != INVALID_HANDLE_VALUE) {
                do {
                    ++count;
                    // Stores the base, a slash and the found name, in the order the search returns
                    // them, for GetTemplate to index.
                    m_templates.push_back(Wide(base + "/" + found.cFileName));
                } while (FindNextFileA(find, &found));
                FindClose(find);
            }
        }
        *nNumOfTemplates = count;
        // A word processor started for this call is ended again.
        if (!m_wordWasRunning) {
            VARIANT save = Missing();
            VARIANT format = Missing();
            VARIANT route = Missing();
            app->Quit(&save, &format, &route);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CQuickReportMgr::GetTemplate(LONG nTemplateIndex, BSTR* pbsPath)
{
    if (!pbsPath) return E_POINTER;
    *pbsPath = nullptr;
    // A GetTemplate before any CountTemplates fills the list first; that call's result and count
    // are ignored, since only the list's size matters here.
    if (m_templates.empty()) {
        LONG ignored = 0;
        (void)CountTemplates(&ignored);
    }
    // With three templates, an index of -1 or 3 returns E_POINTER and leaves *pbsPath null.
    if (nTemplateIndex < 0 || static_cast<size_t>(nTemplateIndex) >= m_templates.size()) return E_POINTER;
    const std::u16string& path = m_templates[static_cast<size_t>(nTemplateIndex)];
    *pbsPath = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    return *pbsPath ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQuickReportMgr::AddImage(BSTR bsImagePath)
{
    try {
        // A null BSTR is stored as an empty string, which RunQuickReport skips when it hands
        // images to the add-in.
        m_images.emplace_back(bsImagePath ? std::u16string(bsImagePath, SysStringLen(bsImagePath)) : std::u16string());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CQuickReportMgr::ClearImages()
{
    m_images.clear();
    return S_OK;
}

HRESULT CQuickReportMgr::CreateReport(BSTR bsTemplate)
{
    try {
        // A null template becomes an empty path. The call returns S_OK even when memory runs out
        // or RunQuickReport gives up.
        m_templatePath = bsTemplate ? std::u16string(bsTemplate, SysStringLen(bsTemplate)) : std::u16string();
        RunQuickReport();
    } catch (const std::bad_alloc&) {
    }
    return S_OK;
}

// ---- IPersistFile ------------------------------------------------------------------------

HRESULT CQuickReportMgr::Load(LPCOLESTR pszFileName, DWORD)
{
    try {
        // Only the path is kept. The open mode is ignored, and the file is read in Drop.
        m_settingsPath = pszFileName ? std::u16string(pszFileName) : std::u16string();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// ---- IDropTarget -------------------------------------------------------------------------

HRESULT CQuickReportMgr::DragEnter(IDataObject*, DWORD, POINTL, DWORD* pdwEffect)
{
    // Every drag is offered a copy, whatever its data; Drop decides what is done.
    if (pdwEffect) *pdwEffect = DROPEFFECT_COPY;
    return S_OK;
}

HRESULT CQuickReportMgr::DragOver(DWORD, POINTL, DWORD* pdwEffect)
{
    if (pdwEffect) *pdwEffect = DROPEFFECT_COPY;
    return S_OK;
}

HRESULT CQuickReportMgr::Drop(IDataObject* pDataObj, DWORD, POINTL, DWORD* pdwEffect)
{
    // The effect is set to none before any check, and Drop returns S_OK on every path, including
    // when nothing is done.
    if (pdwEffect) *pdwEffect = DROPEFFECT_NONE;
    if (!pDataObj) return S_OK;
    // Asks for the dropped file list as an HDROP held in global memory.
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(pDataObj->GetData(&format, &medium))) return S_OK;
    try {
        // The template-chooser file is read first and sets m_templatePath. Dropped files are
        // collected only when it returns Proceed, and the medium is released before the report
        // runs.
        const bool proceed = qr::ReadTemplateFile(m_settingsPath, m_templatePath) == qr::TemplateFileResult::Proceed;
        if (proceed) AddDroppedFiles(static_cast<HDROP>(medium.hGlobal));
        ReleaseStgMedium(&medium);
        if (proceed) RunQuickReport();
    } catch (const std::bad_alloc&) {
        // The medium is released on the out-of-memory path too.
        ReleaseStgMedium(&medium);
    }
    return S_OK;
}

// ---- ISupportErrorInfo -------------------------------------------------------------------

HRESULT CQuickReportMgr::InterfaceSupportsErrorInfo(REFIID riid)
{
    // Only IQuickReportMgr reports error info.
    return riid == IID_IQuickReportMgr ? S_OK : S_FALSE;
}

// ---- The internal operations -------------------------------------------------------------

CComPtr<Word::_Application> CQuickReportMgr::GetWordApp()
{
    CLSID clsid{};
    // The ProgID is looked up before the message is sent, but its failure is only checked
    // afterwards, so a running main window is asked to register either way.
    const HRESULT found = CLSIDFromProgID(u"Word.Application", &clsid);
    if (HWND main = FindWindowW(u"OpusApp", nullptr)) SendMessageW(main, WM_WORD_REGISTER_ROT, 0, 0);
    if (FAILED(found)) return nullptr;

    // Polls up to 10 times, sleeping 0, 5, …, 45 ms (225 ms in all), for the instance to appear in
    // the running object table after the message.
    for (DWORD i = 0; i < 10; ++i) {
        CComPtr<IUnknown> running;
        if (SUCCEEDED(GetActiveObject(clsid, nullptr, &running)) && running) {
            CComPtr<Word::_Application> app;
            running->QueryInterface(Word::IID__Application, reinterpret_cast<void**>(&app));
            // An attached instance was not started here, so CountTemplates leaves it running.
            m_wordWasRunning = true;
            return app;
        }
        Sleep(i * 5);
    }

    CComPtr<IUnknown> created;
    // Otherwise a new instance is started, and m_wordWasRunning keeps its value, so a first
    // CountTemplates quits it again.
    if (FAILED(CoCreateInstance(Word::CLSID_Application, nullptr, CLSCTX_ALL, IID_IUnknown,
                                reinterpret_cast<void**>(&created))) ||
        !created)
        return nullptr;
    // Puts the created object into its running state.
    if (FAILED(OleRun(created))) return nullptr;
    CComPtr<Word::_Application> app;
    if (FAILED(created->QueryInterface(Word::IID__Application, reinterpret_cast<void**>(&app)))) return nullptr;
    return app;
}

void CQuickReportMgr::AddImageFile(const std::string& path) { m_images.push_back(Wide(path)); }

void CQuickReportMgr::AddDroppedFiles(HDROP drop)
{
    // An index of 0xFFFFFFFF asks for the number of dropped files.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // A path is taken whatever its length: this file system has no limit of 260
        // characters, and a buffer of that size would cut a deep image's path.
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        if (length == 0) continue;
        // The reported length excludes the terminator. For a 12-character path, the buffer holds
        // 13 and is then resized to the 12 characters copied.
        std::string item(static_cast<size_t>(length) + 1, '\0');
        item.resize(DragQueryFileA(drop, i, item.data(), length + 1));
        if (item.empty()) continue;
        const win::PathParts parts = win::SplitPath(item);
        const std::string path = parts.drive + parts.dir + parts.fname + parts.ext;
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // Folders are walked recursively. Anything else, including a path whose attributes can't
        // be read, is added as an image without any check of its extension.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            AddFolderFiles(path);
        else
            AddImageFile(path);
    }
}

void CQuickReportMgr::AddFolderFiles(const std::string& folder)
{
    _finddata_t entry{};
    const intptr_t find = _findfirst((folder + "/*.*").c_str(), &entry);
    if (find == -1) return;
    do {
        // Without this skip, "." and ".." would recurse into the same folder and its parent.
        if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0) continue;
        const std::string path = folder + "/" + entry.name;
        if (entry.attrib & _A_SUBDIR) {
            // A linked folder is never walked: a link back up the tree would never end.
            if (!(entry.attrib & FILE_ATTRIBUTE_REPARSE_POINT)) AddFolderFiles(path);
            continue;
        }
        // Every file that is not a folder is added, whatever its type.
        AddImageFile(path);
    } while (_findnext(find, &entry) == 0);
    _findclose(find);
}

void CQuickReportMgr::RunQuickReport()
{
    CComPtr<Word::_Application> app = GetWordApp();
    if (!app) return;
    // The word processor is made visible before the add-in is sought; a failure here ends the
    // report.
    if (FAILED(app->put_Visible(static_cast<VARIANT_BOOL>(1)))) return;

    CComPtr<Office::COMAddIns> addIns;
    if (FAILED(app->get_COMAddIns(&addIns)) || !addIns) return;
    // Add-ins are numbered from 1, and the count is reread on each pass. The loop stops at the
    // first matching ProgId, connecting that add-in if needed, or when i passes the count. Any
    // failed call ends the report.
    for (long i = 1;; ++i) {
        long count = 0;
        if (FAILED(addIns->get_Count(&count))) return;
        if (i > count) break;
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I2;
        index.iVal = static_cast<SHORT>(i);
        CComPtr<Office::COMAddIn> addIn;
        if (FAILED(addIns->Item(&index, &addIn)) || !addIn) return;
        CComBSTR progId;
        if (FAILED(addIn->get_ProgId(&progId))) return;
        if (std::u16string_view(progId.m_str ? progId.m_str : u"", progId.Length()) != kAddInProgId) continue;
        VARIANT_BOOL connected = VARIANT_FALSE;
        if (FAILED(addIn->get_Connect(&connected))) return;
        if (!connected && FAILED(addIn->put_Connect(VARIANT_TRUE))) return;
        break;
    }

    CComPtr<IUnknown> running;
    // Polls up to 10 times, sleeping 0, 100, …, 900 ms (4.5 s in all), while the add-in registers
    // its object.
    for (DWORD j = 0; j < 10; ++j) {
        if (SUCCEEDED(GetActiveObject(CLSID_CTavWordAddinObject, nullptr, &running)) && running) break;
        // The pointer is emptied before its address is passed to GetActiveObject again.
        running.Release();
        Sleep(j * 100);
    }
    CComPtr<ITavWordAddinObject> object;
    if (running) running->QueryInterface(IID_ITavWordAddinObject, reinterpret_cast<void**>(&object));
    // When the add-in object is not found, nothing is handed over and the images are kept.
    if (object) {
        if (FAILED(object->put_QRTemplate(CComBSTR(m_templatePath.c_str())))) return;
        for (const std::u16string& image : m_images) {
            if (image.empty()) continue;
            if (FAILED(object->AddQRImage(CComBSTR(image.c_str())))) return;
        }
        if (FAILED(object->CreateQuickReport())) return;
        // Images are cleared only after CreateQuickReport succeeds, so an earlier failure keeps
        // them for another attempt.
        m_images.clear();
    }
    object.Release();
    running.Release();
    // A later count of templates leaves this word processor running.
    m_wordWasRunning = true;
}
