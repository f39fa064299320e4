#include "TavRepairTmpl.h"

#include <sys/stat.h>

#include <cstring>

#include "InstallerEngine.h"
#include "embedded/EmbeddedCtrl.h"
#include "insertctrl/InsertCtrl.h"
#include "settings/SettingsKey.h"
#include "win/crt.h"
#include "win/file.h"
#include "win/module.h"
#include "win/shell.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace {

constexpr UINT kBrowseTitle = 101;
constexpr DWORD kWordContext = 0x17;  // in-process server and handler, local and remote server
constexpr long kWholeStory = 6;  // wdStory
constexpr long kPageBreak = 7;   // wdPageBreak
constexpr long kUserTemplatesPath = 2;

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && win::WideCompareNoCase(a, b) == 0;
}

std::u16string ReplaceAll(std::u16string text, const std::u16string& from, const std::u16string& to)
{
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The file's name without folder and extension.
std::u16string BaseName(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    return name;
}

HMODULE ThisModule() { return GetModuleOfAddress(reinterpret_cast<const void*>(&ThisModule)); }

}  // namespace

void DeleteWordTypeCache(const char* fileName)
{
    char temp[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) return;
    std::string folder(temp, length);
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    DeleteFileA((folder + "Word8.0/" + fileName).c_str());
}

CDllRegistrar::CDllRegistrar(std::string fileName) : fileName_(std::move(fileName))
{
    // Constructing the settings key also makes the user's \Settings key on a first start.
    CSettingsKeyA key(SK_SETTINGS);
    char path[MAX_PATH + 1] = {};
    DWORD size = sizeof path - 1;
    if (key.QueryValue(HKEY_LOCAL_MACHINE, "Path", path, &size)) {
        installFolder_.assign(path, strnlen(path, sizeof path));
        while (!installFolder_.empty() && (installFolder_.back() == '\\' || installFolder_.back() == '/'))
            installFolder_.pop_back();
    }
}

bool CDllRegistrar::Register() const { return Run(false); }
bool CDllRegistrar::Unregister() const { return Run(true); }

bool CDllRegistrar::Run(bool unregister) const
{
    // Without an install folder the server would be looked for at the file system's root.
    if (installFolder_.empty()) return false;
    const std::string path = win::ModuleFileA(installFolder_ + "/" + fileName_);
    const std::string command = std::string(unregister ? "regsvr32 /u /s \"" : "regsvr32 /s \"") + path + "\"";
    DWORD exitCode = 0;
    // Waited for: the word processor must start after the add-in is gone, and the add-in must
    // be registered again before anyone starts the user's word processor.
    return setup::RunSystemProgram(command, exitCode) && exitCode == 0;
}

void CTavRepairTmpl::FinalRelease()
{
    QuitWord();
    templates_.clear();
}

void CTavRepairTmpl::QuitWord()
{
    if (!word_) return;
    try {
        Word::_ApplicationPtr(word_.p).Quit();
    } catch (const _com_error&) {
    }
    word_.Release();
}

HRESULT CTavRepairTmpl::Initialize(LONG* plResult)
{
    if (!plResult) return E_POINTER;
    CDllRegistrar addin("tavwordaddin.dll");
    addin.Unregister();
    DeleteWordTypeCache("QELGRAPHICSLIB.exd");
    DeleteWordTypeCache("QELTABLESLIB.exd");
    // A second start would leave the first instance running unseen.
    QuitWord();
    try {
        CComPtr<Word::_Application> word;
        const HRESULT created = CoCreateInstance(Word::CLSID_Application, nullptr, kWordContext,
                                                 Word::IID__Application, reinterpret_cast<void**>(&word));
        // Registered again whether or not the word processor started: otherwise a failed
        // start would leave the user's word processor without its add-in.
        addin.Register();
        Word::CheckHr(created);
        word_ = word;
        const Word::_ApplicationPtr app(word.p);
        app.PutVisible(VARIANT_FALSE);
        templatePath_ = app.DefaultFilePath(kUserTemplatesPath);
        *plResult = 0;
    } catch (const _com_error&) {
        *plResult = 1;
    }
    return S_OK;
}

HRESULT CTavRepairTmpl::RepairTemplates()
{
    templates_.clear();
    // An empty path would be searched from the file system's root (when the word processor
    // did not start, Initialize leaves it empty): every template of the machine would be
    // backed up, opened and saved.
    if (templatePath_.empty()) return S_OK;
    backupRoot_ = templatePath_ + u"/BACKUP Dovrant Templates";
    if (backupTemplates_) FireReparingTemplate(u"Backup templates");
    ListTemplates(templatePath_);
    for (const std::u16string& path : templates_) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        // The file's own permissions are given back as they were: setting the read-only
        // attribute again would take every write bit, the group's and the others' too.
        const std::string systemPath = win::PathToUtf8(path.c_str());
        struct stat before {};
        const bool haveMode = readOnly && ::stat(systemPath.c_str(), &before) == 0;
        if (readOnly) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        RepairTemplate(word_, path);
        if (haveMode)
            ::chmod(systemPath.c_str(), before.st_mode & 07777);
        else if (readOnly)
            SetFileAttributesW(path.c_str(), attributes);
    }
    return S_OK;
}

void CTavRepairTmpl::ListTemplates(const std::u16string& folder)
{
    std::u16string backupFolder;
    if (backupTemplates_) {
        backupFolder = ReplaceAll(folder, templatePath_, backupRoot_);
        CreateDirectoryW(backupFolder.c_str(), nullptr);
    }
    // The C runtime's search: "." and ".." first, then the names in one order on every machine.
    _finddata_t found{};
    const std::string pattern = win::WideToAnsi(folder) + "/*.*";
    const intptr_t search = _findfirst(pattern.c_str(), &found);
    if (search == -1) return;
    do {
        const std::u16string name = win::AnsiToWide(std::string(found.name, strnlen(found.name, sizeof found.name)));
        // By name: the first entry need not be ".".
        if (name == u"." || name == u"..") continue;
        const std::u16string path = folder + u"/" + name;
        if (found.attrib & _A_SUBDIR) {
            // A linked folder is not walked: a link to a parent would never end.
            if (found.attrib & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            // Searched where it is listed, so the templates keep the listing's order.
            if (includeSubDir_ && !EqualNoCase(path, backupRoot_)) ListTemplates(path);
            continue;
        }
        const size_t dot = name.rfind(u'.');
        const std::u16string base = dot == std::u16string::npos ? name : name.substr(0, dot);
        const std::u16string extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
        if (EqualNoCase(base, u"Normal") || (!base.empty() && base.find(u'~') != std::u16string::npos) ||
            !EqualNoCase(extension, u".dot"))
            continue;
        if (backupTemplates_) CopyFileW(path.c_str(), (backupFolder + u"/" + name).c_str(), FALSE);
        templates_.push_back(path);
    } while (_findnext(search, &found) == 0);
    _findclose(search);
}

void CTavRepairTmpl::RepairTemplate(Word::_Application* word, const std::u16string& path)
{
    // Without a word processor the repair fails at its first call: said without raising
    // an error per template of a long list.
    if (!word) return;
    try {
        const Word::_ApplicationPtr app(word);
        const Word::_DocumentPtr doc = app.GetDocuments().Open(path);
        CEmbeddedCtrlEnum controls;
        if (!controls.First(doc.GetInterfacePtr(), nullptr, -1)) {
            doc.Close(CComVariant(false));
            return;
        }
        FireReparingTemplate(u"Upgrade template: " + BaseName(path));
        const Word::SelectionPtr selection = app.GetSelection();
        selection.EndKey(CComVariant(static_cast<int>(kWholeStory)));
        selection.InsertBreak(kPageBreak);
        InsertControl(word, u"QelGraphics.QelPhoto.1", true, 0.0f, 0.0f);
        doc.Undo(3);
        doc.Close(CComVariant(true));
    } catch (const _com_error&) {
    }
}

void CTavRepairTmpl::FireReparingTemplate(const std::u16string& text)
{
    bool failed = false;
    events_.ForEachSink([&](IUnknown* sink) {
        if (failed) return;
        CComQIPtr<IDispatch> dispatch(sink);
        if (!dispatch) return;
        CComVariant argument(text.c_str());
        DISPPARAMS params{&argument, nullptr, 1, 0};
        // The first sink that fails ends the round, as it always has.
        failed = FAILED(dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                         nullptr));
    });
}

HRESULT CTavRepairTmpl::get_TemplatePath(BSTR* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = templatePath_.empty() ? nullptr : SysAllocString(templatePath_.c_str());
    return S_OK;
}

HRESULT CTavRepairTmpl::put_TemplatePath(BSTR newVal)
{
    templatePath_ = newVal ? std::u16string(newVal, SysStringLen(newVal)) : std::u16string();
    return S_OK;
}

HRESULT CTavRepairTmpl::get_IncludeSubDir(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = includeSubDir_;
    return S_OK;
}

HRESULT CTavRepairTmpl::put_IncludeSubDir(SHORT newVal)
{
    includeSubDir_ = newVal;
    return S_OK;
}

HRESULT CTavRepairTmpl::get_BackupTemplates(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = backupTemplates_;
    return S_OK;
}

HRESULT CTavRepairTmpl::put_BackupTemplates(SHORT newVal)
{
    backupTemplates_ = newVal;
    return S_OK;
}

HRESULT CTavRepairTmpl::BrowseForDir(LONG* plResult)
{
    if (!plResult) return E_POINTER;
    WCHAR title[256] = {};
    LoadStringW(ThisModule(), kBrowseTitle, title, 256);
    BROWSEINFOW info{};
    info.lpszTitle = title;
    *plResult = 1;
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) {
        WCHAR path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(chosen, path)) {
            templatePath_ = path;
            *plResult = 0;
        }
        CoTaskMemFree(chosen);
    }
    return S_OK;
}
