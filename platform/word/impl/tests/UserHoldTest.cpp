// A word processor started as a program through its registration belongs to the user once
// a client has made it visible: the client's last release leaves it running (its window,
// its documents), and only Quit ends it. One never made visible ends with its last release.
#include <gtest/gtest.h>

#include "com/combase.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/text.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

using namespace Word;

constexpr UINT kRegisterActive = WM_USER + 18;

class UserHold : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / "QelWord.so").string());
        HMODULE module = LoadLibraryW(path.c_str());
        ASSERT_TRUE(module);
        auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
        ASSERT_TRUE(registerServer);
        ASSERT_HR(S_OK, registerServer());
        FreeLibrary(module);
    }
    static _ApplicationPtr Start()
    {
        CLSID clsid{};
        EXPECT_HR(S_OK, CLSIDFromProgID(u"Word.Application", &clsid));
        _ApplicationPtr app;
        EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Application,
                                         reinterpret_cast<void**>(&app)));
        return app;
    }
};

TEST_F(UserHold, AVisibleProgramOutlivesItsClientUntilItQuits)
{
    {
        _ApplicationPtr app = Start();
        app.GetDocuments().Add();
        app.PutVisible(VARIANT_TRUE);
        // Hiding it again does not give it back.
        app.PutVisible(VARIANT_FALSE);
        app.PutVisible(VARIANT_TRUE);
    }
    HWND main = FindWindowW(u"OpusApp", nullptr);
    ASSERT_NE(nullptr, main);
    SendMessageW(main, kRegisterActive, 0, 0);
    CComPtr<IUnknown> running;
    ASSERT_HR(S_OK, GetActiveObject(CLSID_Application, nullptr, &running));
    _ApplicationPtr again;
    ASSERT_HR(S_OK, running->QueryInterface(IID__Application, reinterpret_cast<void**>(&again)));
    running.Release();
    EXPECT_EQ(1, again.GetDocuments().GetCount());
    CComVariant save(static_cast<int>(wdDoNotSaveChanges));
    EXPECT_HR(S_OK, again->Quit(&save, nullptr, nullptr));
    again = nullptr;
    EXPECT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
}

TEST_F(UserHold, AProgramNeverMadeVisibleEndsWithItsLastRelease)
{
    {
        _ApplicationPtr app = Start();
        app.GetDocuments().Add();
    }
    EXPECT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
}

}  // namespace
