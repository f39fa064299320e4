/*
 * Answers the registry questions and plays the COM calls that the shell makes when something is
 * dropped on a file or a file is opened. Extension and FileTypeKey find the type's key below
 * HKEY_CLASSES_ROOT. DropHandlerOf reads a handler class id from that key and then from the
 * extension's key. PlayDrop creates the handler in this process and loads the file into it through
 * IPersistFile. It then calls DragEnter, DragOver and, if accepted, Drop, passing a FileDropData
 * object. OpenCommandOf reads the type's open command and turns it into an argument vector.
 */
#include "ShellDrop.h"

#include "com/combase.h"
#include "com/object.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/shell.h"

namespace shell {

namespace {

// This key state is passed to DragEnter, DragOver and Drop alike.
constexpr DWORD kKeyState = 0x0001u;  // the left button, as a drag with the mouse holds it

// The default value of HKEY_CLASSES_ROOT\key; empty when missing or not text.
std::u16string DefaultText(const std::u16string& key)
{
    HKEY handle = nullptr;
    // A missing or unreadable key yields an empty string, which callers read as "not registered".
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return {};
    std::u16string text;
    DWORD type = 0;
    DWORD size = 0;
    // The first query only measures the value in bytes. Only REG_SZ is accepted, and a value
    // shorter than one character is ignored.
    if (RegQueryValueExW(handle, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
        size >= sizeof(char16_t)) {
        // Bytes are converted to characters; a 16-byte value gives 8 characters. The trailing
        // terminators are then trimmed, so a 7-letter name results.
        text.resize(size / sizeof(char16_t));
        if (RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
            ERROR_SUCCESS)
            text.clear();
        while (!text.empty() && text.back() == u'\0') text.pop_back();
    }
    RegCloseKey(handle);
    return text;
}

bool KeyExists(const std::u16string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// Returns the text from the last dot, including the dot, but only when that dot lies after the
// last separator. For example, "C:\a.b\report" gives empty because its dot is at 4 and its slash
// at 6, while "C:\x\r.ksm" gives ".ksm".
std::u16string Extension(const std::u16string& file)
{
    const size_t slash = file.find_last_of(u"/\\");
    const size_t dot = file.rfind(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
    return file.substr(dot);
}

// The data object offers only CF_HDROP content in global memory. Its paths are filled in after
// creation, and each GetData builds a new drop handle.
class FileDropData : public IDataObject {
public:
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<FileDropData, IDataObject>()};

    std::vector<std::u16string> paths;

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium) return E_INVALIDARG;
        *medium = STGMEDIUM{};
        // The format checks are left to QueryGetData, so both methods accept exactly the same
        // requests.
        if (const HRESULT hr = QueryGetData(format); hr != S_OK) return hr;
        HDROP drop = win::MakeDropHandle(paths, POINT{0, 0});
        if (!drop) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = drop;
        // With no release owner, the receiver of the medium frees the global block.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        if (!format) return E_INVALIDARG;
        // The first mismatch decides the error; for example, CF_TEXT asked for on a stream gives
        // DV_E_FORMATETC.
        if (format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        // tymed is a bit mask, so a request naming several media passes as long as global memory
        // is among them.
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

}  // namespace

// Prefers the key that the extension's default value names, but only if that key exists. If the
// value is empty or names a missing key, the extension's own key is returned.
std::u16string FileTypeKey(const std::u16string& file)
{
    const std::u16string extension = Extension(file);
    if (extension.empty() || !KeyExists(extension)) return {};
    const std::u16string named = DefaultText(extension);
    if (!named.empty() && KeyExists(named)) return named;
    return extension;
}

HRESULT DropHandlerOf(const std::u16string& file, CLSID* clsid)
{
    // clsid is zeroed first, so every failure leaves it zero.
    if (!clsid) return E_POINTER;
    *clsid = CLSID{};
    const std::u16string extension = Extension(file);
    if (extension.empty()) return REGDB_E_CLASSNOTREG;
    // The named key first, then the extension's own.
    for (const std::u16string& key : {FileTypeKey(file), extension}) {
        // An unregistered type gives an empty key, which is skipped. When FileTypeKey returns the
        // extension itself, the same key is simply read twice.
        if (key.empty()) continue;
        const std::u16string handler = DefaultText(key + u"\\shellex\\DropHandler");
        // A value that does not parse as a class id falls through to the next key.
        if (!handler.empty() && SUCCEEDED(CLSIDFromString(handler.c_str(), clsid))) return S_OK;
    }
    return REGDB_E_CLASSNOTREG;
}

CComPtr<IDataObject> MakeFileDropData(const std::vector<std::u16string>& paths)
{
    com::Object<FileDropData>* object = nullptr;
    // If creation fails, the result is null, which the path overload of PlayDrop reports as
    // E_OUTOFMEMORY.
    if (FAILED(com::Object<FileDropData>::CreateInstance(&object))) return nullptr;
    CComPtr<IDataObject> data;
    data.Attach(object);
    object->paths = paths;
    return data;
}

HRESULT PlayDrop(const std::u16string& file, IDataObject* data, DropTrace* trace)
{
    DropTrace local;
    // When trace is null, a local record takes the handler's answers.
    DropTrace& t = trace ? *trace : local;
    CLSID clsid{};
    // Only failures in finding, creating, querying or loading the handler are returned; the drag
    // answers go to the trace alone.
    if (const HRESULT hr = DropHandlerOf(file, &clsid); FAILED(hr)) return hr;
    CComPtr<IDropTarget> target;
    if (const HRESULT hr =
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTarget, reinterpret_cast<void**>(&target));
        FAILED(hr))
        return hr;
    CComPtr<IPersistFile> persist;
    if (const HRESULT hr = target->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)); FAILED(hr))
        return hr;
    t.load = persist->Load(file.c_str(), 0);
    if (FAILED(t.load)) return t.load;
    const POINTL at{0, 0};
    // All three effects are offered, and the handler narrows each of them in place.
    const DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    t.enterEffect = allowed;
    t.enter = target->DragEnter(data, kKeyState, at, &t.enterEffect);
    t.overEffect = allowed;
    // DragOver is called even when DragEnter refused. In that case DragLeave follows, drop stays
    // E_FAIL, and dropEffect stays 0.
    t.over = target->DragOver(kKeyState, at, &t.overEffect);
    // A target that refuses the drag never sees the drop.
    if (FAILED(t.enter) || t.enterEffect == DROPEFFECT_NONE) {
        target->DragLeave();
        return S_OK;
    }
    // The drop starts from the effect that DragOver left.
    t.dropEffect = t.overEffect;
    t.drop = target->Drop(data, kKeyState, at, &t.dropEffect);
    // The result of Drop is recorded only in the trace, so S_OK comes back even when Drop fails.
    return S_OK;
}

HRESULT PlayDrop(const std::u16string& file, const std::vector<std::u16string>& paths, DropTrace* trace)
{
    CComPtr<IDataObject> data = MakeFileDropData(paths);
    if (!data) return E_OUTOFMEMORY;
    return PlayDrop(file, data, trace);
}

HRESULT OpenCommandOf(const std::u16string& file, std::vector<std::u16string>& argv)
{
    argv.clear();
    const std::u16string type = FileTypeKey(file);
    if (type.empty()) return REGDB_E_KEYMISSING;
    const std::u16string command = DefaultText(type + u"\\shell\\open\\command");
    if (command.empty()) return REGDB_E_KEYMISSING;
    int count = 0;
    // Splits the command line as the platform does. The returned array is freed with LocalFree
    // once it has been copied.
    LPWSTR* split = CommandLineToArgvW(command.c_str(), &count);
    if (!split) return E_OUTOFMEMORY;
    bool named = false;
    for (int i = 0; i < count; ++i) {
        std::u16string arg(split[i]);
        // The search resumes after the inserted path, so a path that itself contains "%1" is not
        // replaced again. For example, "app.exe /x "%1"" becomes app.exe, /x and then the file.
        for (size_t at = arg.find(u"%1"); at != std::u16string::npos; at = arg.find(u"%1", at + file.size())) {
            arg.replace(at, 2, file);
            named = true;
        }
        argv.push_back(std::move(arg));
    }
    LocalFree(split);
    // A command that splits into no arguments counts as missing.
    if (argv.empty()) return REGDB_E_KEYMISSING;
    // With no placeholder, for example "app.exe /x", the file is appended as the last argument.
    if (!named) argv.push_back(file);
    return S_OK;
}

}  // namespace shell
