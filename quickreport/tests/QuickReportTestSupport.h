// What the manager's tests share: servers registered into the test's registry, template-
// chooser files written byte by byte, and a recording double of the add-in that stands in
// the running object table where the add-in would.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TavWordAddin.h"
#include "com/atl.h"
#include "com/combase.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"

namespace qrtest {

namespace fs = std::filesystem;

inline HRESULT CallServerEntry(const char* module, const char* entry)
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / module).string());
    HMODULE handle = LoadLibraryW(path.c_str());
    if (!handle) return E_FAIL;
    auto fn = reinterpret_cast<HRESULT (*)()>(GetProcAddress(handle, entry));
    const HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(handle);
    return hr;
}

inline HRESULT Register(const char* module) { return CallServerEntry(module, "DllRegisterServer"); }

// Sets the default value of a key below HKEY_CLASSES_ROOT, making the key.
inline void SetClassesDefault(const std::u16string& key, const std::u16string& text)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr));
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(handle);
}

inline void WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A template-chooser file as it is written: "Word", CR LF, "Template=", the path, CR LF.
inline std::string ChooserBytes(const std::string& templatePath)
{
    return "Word\r\nTemplate=" + templatePath + "\r\n";
}

// A stand-in of the add-in object that only records what it is handed, in the running
// object table under the add-in's class id for as long as it lives there.
class RecordingAddInDouble : public com::DualImpl<ITavWordAddinObject> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<RecordingAddInDouble, ITavWordAddinObject>(),
        com::Entry<RecordingAddInDouble, ITavWordAddinObject, IDispatch>(),
    };

    std::vector<std::string> calls;
    // The call (counted from 1 over all calls) that fails with E_FAIL; 0: none.
    int failAt = 0;

    HRESULT STDMETHODCALLTYPE put_QRTemplate(BSTR newVal) override { return Note("QRTemplate " + Text(newVal)); }
    HRESULT STDMETHODCALLTYPE AddQRImage(BSTR bsImage) override { return Note("AddQRImage " + Text(bsImage)); }
    HRESULT STDMETHODCALLTYPE CreateQuickReport() override { return Note("CreateQuickReport"); }
    HRESULT STDMETHODCALLTYPE ObjectCreated(IUnknown*) override { return Note("ObjectCreated"); }

private:
    static std::string Text(BSTR text)
    {
        return text ? win::WideToUtf8(std::u16string(text, SysStringLen(text))) : std::string("(null)");
    }
    HRESULT Note(std::string call)
    {
        calls.push_back(std::move(call));
        if (failAt == static_cast<int>(calls.size())) {
            calls.back() += " (fails)";
            return E_FAIL;
        }
        return S_OK;
    }
};

// The double made and entered in the running object table; revoked when this goes.
class RunningAddInDouble {
public:
    RunningAddInDouble()
    {
        com::Object<RecordingAddInDouble>* object = nullptr;
        if (SUCCEEDED(com::Object<RecordingAddInDouble>::CreateInstance(&object))) {
            holder_.Attach(static_cast<ITavWordAddinObject*>(object));
            double_ = object;
            RegisterActiveObject(holder_, CLSID_CTavWordAddinObject, ACTIVEOBJECT_STRONG, &cookie_);
        }
    }
    ~RunningAddInDouble()
    {
        if (cookie_) RevokeActiveObject(cookie_, nullptr);
    }
    RunningAddInDouble(const RunningAddInDouble&) = delete;
    RunningAddInDouble& operator=(const RunningAddInDouble&) = delete;

    RecordingAddInDouble* operator->() const { return double_; }
    bool running() const { return cookie_ != 0; }

private:
    CComPtr<ITavWordAddinObject> holder_;
    RecordingAddInDouble* double_ = nullptr;
    DWORD cookie_ = 0;
};

}  // namespace qrtest
