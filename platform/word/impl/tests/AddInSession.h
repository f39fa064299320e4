// The fixture of tests that meet the word processor as its clients and add-ins do:
// QelWord.so and the recording add-in registered into the test's registry, the
// Application made by CoCreateInstance, and the add-in's log read back line by line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace wordaddintest {

using namespace Word;

using Log = std::vector<std::string>;

// Modules are looked up in the test binaries' directory, not on the library search path.
inline HMODULE LoadModule(const char* name)
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / name).string());
    return LoadLibraryW(path.c_str());
}

inline void SetText(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& value)
{
    HKEY k = nullptr;
    // ASSERT_EQ in a void function returns from this helper on failure; the test itself keeps
    // running.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    // The size is in bytes and includes the terminating null: u"Second" is 6 units, written as (6
    // + 1) * 2 = 14 bytes.
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(k);
}

inline void SetNumber(HKEY root, const std::u16string& key, const char16_t* name, DWORD value)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

// The trailing backslash lets a ProgID be appended to form the add-in's subkey.
inline const std::u16string kAddIns = u"Software\\Microsoft\\Office\\Word\\Addins\\";

class AddIns : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server module and the recording add-in are both registered before any Application is
        // created, so the add-in list is read with both entries present.
        for (const char* name : {"QelWord.so", "WordTestAddIn.so"}) {
            HMODULE module = LoadModule(name);
            ASSERT_TRUE(module) << name;
            auto registerServer = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module, "DllRegisterServer"));
            ASSERT_TRUE(registerServer);
            ASSERT_HR(S_OK, registerServer());
        }
        HMODULE addIn = LoadModule("WordTestAddIn.so");
        readLog_ = reinterpret_cast<HRESULT (*)(BSTR*)>(GetProcAddress(addIn, "RecordingAddInLog"));
        note_ = reinterpret_cast<void (*)(const char*)>(GetProcAddress(addIn, "RecordingAddInNote"));
        auto clear = reinterpret_cast<void (*)()>(GetProcAddress(addIn, "RecordingAddInClear"));
        // All three log exports must be present; clearing the log afterwards starts each test with
        // nothing recorded.
        ASSERT_TRUE(readLog_ && note_ && clear);
        clear();
    }

    // The add-ins' log since the last look, one line each.
    Log log()
    {
        BSTR text = nullptr;
        readLog_(&text);
        const std::string all = win::WideToUtf8(TakeText(text));
        Log lines;
        size_t from = seen_;
        for (size_t at = all.find('\n', from); at != std::string::npos; at = all.find('\n', from)) {
            lines.push_back(all.substr(from, at - from));
            from = at + 1;
        }
        seen_ = from;
        return lines;
    }
    void note(const std::string& line) { note_(line.c_str()); }

    _ApplicationPtr start()
    {
        CLSID clsid{};
        // EXPECT, not ASSERT, so a failed lookup or creation still returns, possibly with a null
        // Application.
        EXPECT_HR(S_OK, CLSIDFromProgID(u"Word.Application", &clsid));
        EXPECT_EQ(CLSID_Application, clsid);
        _ApplicationPtr app;
        EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Application,
                                         reinterpret_cast<void**>(&app)));
        return app;
    }
    static void quit(const _ApplicationPtr& app, long save = wdDoNotSaveChanges)
    {
        // The save option is passed as a VT_I4 variant built from an int.
        CComVariant s(static_cast<int>(save));
        EXPECT_HR(S_OK, app->Quit(&s, nullptr, nullptr));
    }
    static CComPtr<Office::COMAddIn> addIn(const _ApplicationPtr& app, short index)
    {
        CComPtr<Office::COMAddIns> list;
        CheckHr(app->get_COMAddIns(&list));
        CComVariant i(index);
        CComPtr<Office::COMAddIn> item;
        CheckHr(list->Item(&i, &item));
        return item;
    }

    // A scratch directory for the test's files.
    qeltest::TempDir dir;

private:
    HRESULT (*readLog_)(BSTR*) = nullptr;
    void (*note_)(const char*) = nullptr;
    // How many characters of the log earlier calls of log() have already returned.
    size_t seen_ = 0;
};

}  // namespace wordaddintest
