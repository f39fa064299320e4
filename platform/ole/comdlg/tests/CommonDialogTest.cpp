// The common-dialog control as a form's code drives it: registered like any server,
// created by its program id, set up by properties, and its open dialog answered by the
// user-interface script.
#include <gtest/gtest.h>

#include <fstream>

#include "MSComDlg.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "com/ptr.h"
#include "com/variant.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/commdlg.h"
#include "win/module.h"
#include "win/text.h"

namespace {

// Registers the built server as a form's host would: it loads the library, calls its exported
// DllRegisterServer and frees the library again. A missing library gives CO_E_DLLNOTFOUND, and a
// missing export gives CO_E_ERRORINDLL.
HRESULT RegisterControl()
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / "ComDlg32.so").string());
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return CO_E_DLLNOTFOUND;
    auto reg = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module, "DllRegisterServer"));
    const HRESULT hr = reg ? reg() : CO_E_ERRORINDLL;
    FreeLibrary(module);
    return hr;
}

class CommonDialogControl : public ::testing::Test {
protected:
    // Each test registers the control, resolves its version-independent program id, checks that it
    // maps to CLSID_CommonDialog, and creates an in-process instance through ICommonDialog.
    void SetUp() override
    {
        ASSERT_HR(S_OK, RegisterControl());
        CLSID clsid{};
        ASSERT_HR(S_OK, CLSIDFromProgID(u"MSComDlg.CommonDialog", &clsid));
        EXPECT_EQ(clsid, CLSID_CommonDialog);
        ASSERT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICommonDialog,
                                         reinterpret_cast<void**>(&dlg)));
    }
    std::u16string FileName()
    {
        CComBSTR name;
        EXPECT_HR(S_OK, dlg->get_FileName(&name));
        // A null BSTR reads as empty, so the tests can compare a cleared name with an empty
        // string.
        return name ? std::u16string(name.m_str, name.Length()) : std::u16string();
    }

    CComPtr<ICommonDialog> dlg;
    qeltest::TempDir dir;
};

TEST_F(CommonDialogControl, PropertiesSetUpTheOpenDialogAndTheChosenPathComesBack)
{
    {
        // The block closes the stream before the dialog runs, so the file exists with its content.
        std::ofstream(dir / "plant.ksm") << "x";
    }
    const std::u16string folder = win::Utf8ToWide(dir.path().string());
    CComBSTR initDir(folder.c_str()), title(u"Open"), filter(u"KSM Files (*.ksm)|*.ksm");
    ASSERT_HR(S_OK, dlg->put_InitDir(initDir));
    ASSERT_HR(S_OK, dlg->put_DialogTitle(title));
    ASSERT_HR(S_OK, dlg->put_Filter(filter));
    ASSERT_HR(S_OK, dlg->put_CancelError(VARIANT_FALSE));

    // The strict script answers each open dialog with the handler given to openFile and checks the
    // request the dialog received.
    qeltest::StrictScript script;
    script.openFile([&](const win::ui::FileRequest& r) {
        EXPECT_FALSE(r.save);
        EXPECT_EQ(r.initialDir, folder);
        EXPECT_EQ(r.title, u"Open");
        using Pair = std::pair<std::u16string, std::u16string>;
        // The '|'-separated filter property comes back from the platform as one description and
        // pattern pair.
        EXPECT_EQ(r.filters, (std::vector<Pair>{{u"KSM Files (*.ksm)", u"*.ksm"}}));
        // The name is empty here because no FileName was set before the first ShowOpen.
        EXPECT_EQ(r.file, u"");
        return win::ui::FileAnswer::Path(dir.wide("plant.ksm"));
    });
    ASSERT_HR(S_OK, dlg->ShowOpen());
    EXPECT_EQ(FileName(), dir.wide("plant.ksm"));

    // The next dialog starts from the name chosen last; a cancel empties it.
    script.openFile([&](const win::ui::FileRequest& r) {
        EXPECT_EQ(r.file, dir.wide("plant.ksm"));
        return win::ui::FileAnswer::Cancel();
    });
    // With CancelError off, a cancel still answers S_OK; only the emptied name shows that it was
    // cancelled.
    EXPECT_HR(S_OK, dlg->ShowOpen());
    EXPECT_EQ(FileName(), u"");
}

TEST_F(CommonDialogControl, ACancelRaisesTheCancelErrorOnlyWhenAsked)
{
    ASSERT_HR(S_OK, dlg->put_CancelError(VARIANT_TRUE));
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_HR(S_OK, dlg->get_CancelError(&on));
    EXPECT_EQ(on, VARIANT_TRUE);
    qeltest::StrictScript script;
    script.openFile([](const win::ui::FileRequest&) { return win::ui::FileAnswer::Cancel(); });
    // This is the control's cancel error, which ShowOpen answers only because CancelError was set
    // first.
    EXPECT_HR(static_cast<HRESULT>(0x800A7FF3u), dlg->ShowOpen());
    EXPECT_EQ(FileName(), u"");
}

TEST_F(CommonDialogControl, PropertiesAreReachedThroughDispatchToo)
{
    CComPtr<IDispatch> disp;
    ASSERT_HR(S_OK, dlg->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)));
    // GetIDsOfNames takes non-const name pointers, so the literal is cast.
    LPOLESTR name = const_cast<LPOLESTR>(u"DialogTitle");
    DISPID id = 0;
    ASSERT_HR(S_OK, disp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id));
    CComVariant value(u"Pick one");
    DISPID put = DISPID_PROPERTYPUT;
    // A property put needs its single argument named DISPID_PROPERTYPUT; hence one argument and
    // one named argument.
    DISPPARAMS params{&value, &put, 1, 1};
    ASSERT_HR(S_OK, disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr));
    CComBSTR title;
    ASSERT_HR(S_OK, dlg->get_DialogTitle(&title));
    EXPECT_EQ(std::u16string(title.m_str, title.Length()), u"Pick one");
}

}  // namespace
