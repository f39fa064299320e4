// The common-dialog control's class: its properties and the open dialog they set up,
// run through the platform's 8-bit GetOpenFileNameA.
//
// ShowOpen writes the chosen path into FileName. A cancelled dialog leaves FileName
// empty, so a caller can tell a cancel by the empty name; with CancelError set it also
// answers the control's error for a cancel.
#include <algorithm>
#include <string>
#include <vector>

#include "MSComDlg.h"
#include "com/bstr.h"
#include "com/object.h"
#include "com/server.h"
#include "win/commdlg.h"
#include "win/dialog.h"
#include "win/text.h"

namespace {

// The control's error 32755, "Cancel was selected", as its HRESULT.
constexpr HRESULT kCancelError = static_cast<HRESULT>(0x800A7FF3u);
// Size in characters of the buffer the dialog writes the chosen path into; ShowOpen passes it as
// nMaxFile, so a path and its terminating NUL must fit within it.
constexpr DWORD kFileChars = 261;

// Every string getter answers through here: a null out pointer gives E_POINTER, otherwise a new
// BSTR with the field's exact length is handed to the caller.
HRESULT OutText(const std::u16string& text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // An empty text counts as success whatever SysAllocStringLen returned; only a failed
    // allocation of a non-empty text gives E_OUTOFMEMORY.
    return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

// A null BSTR reads as an empty string. The length comes from SysStringLen, so embedded NULs are
// kept.
std::u16string InText(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

class CCommonDialog : public com::DualImpl<ICommonDialog> {
public:
    // The QueryInterface table; the second entry answers IDispatch through the ICommonDialog
    // implementation, which is what lets script callers reach the properties by name.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CCommonDialog, ICommonDialog>(),
        com::Entry<CCommonDialog, ICommonDialog, IDispatch>(),
    };

    HRESULT STDMETHODCALLTYPE get_InitDir(BSTR* pVal) override { return OutText(initDir_, pVal); }
    HRESULT STDMETHODCALLTYPE put_InitDir(BSTR newVal) override { return Put(initDir_, newVal); }
    HRESULT STDMETHODCALLTYPE get_DialogTitle(BSTR* pVal) override { return OutText(title_, pVal); }
    HRESULT STDMETHODCALLTYPE put_DialogTitle(BSTR newVal) override { return Put(title_, newVal); }
    HRESULT STDMETHODCALLTYPE get_CancelError(VARIANT_BOOL* pVal) override
    {
        if (!pVal) return E_POINTER;
        *pVal = cancelError_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_CancelError(VARIANT_BOOL newVal) override
    {
        cancelError_ = newVal != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Filter(BSTR* pVal) override { return OutText(filter_, pVal); }
    HRESULT STDMETHODCALLTYPE put_Filter(BSTR newVal) override { return Put(filter_, newVal); }
    HRESULT STDMETHODCALLTYPE get_FileName(BSTR* pVal) override { return OutText(fileName_, pVal); }
    HRESULT STDMETHODCALLTYPE put_FileName(BSTR newVal) override { return Put(fileName_, newVal); }

    HRESULT STDMETHODCALLTYPE ShowOpen() override
    {
        // "description|pattern|..." becomes the platform's list of NUL-ended parts.
        std::string filter = win::WideToAnsi(filter_);
        // Example: "KSM Files (*.ksm)|*.ksm" becomes "KSM Files (*.ksm)\0*.ksm" here.
        std::replace(filter.begin(), filter.end(), '|', '\0');
        // The two extra NULs end the last pattern and then the whole list, which the platform
        // needs in order to find the end.
        filter.append(2, '\0');
        std::vector<char> file(kFileChars, '\0');
        const std::string initial = win::WideToAnsi(fileName_);
        // A name too long to leave room for its terminator is dropped, and the dialog starts with
        // an empty name.
        if (initial.size() < kFileChars) std::copy(initial.begin(), initial.end(), file.begin());
        const std::string dir = win::WideToAnsi(initDir_);
        const std::string title = win::WideToAnsi(title_);

        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = GetActiveWindow();
        // Each optional field tests the wide property, not the converted string; when the property
        // is empty the platform gets null and uses its default.
        ofn.lpstrFilter = filter_.empty() ? nullptr : filter.c_str();
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = kFileChars;
        ofn.lpstrInitialDir = initDir_.empty() ? nullptr : dir.c_str();
        ofn.lpstrTitle = title_.empty() ? nullptr : title.c_str();
        ofn.Flags = OFN_EXPLORER;
        // A failed call clears the name first, so the name is empty after both a cancel and an
        // error.
        if (!GetOpenFileNameA(&ofn)) {
            fileName_.clear();
            // A nonzero extended error means the dialog itself failed rather than being cancelled.
            if (CommDlgExtendedError() != 0) return E_FAIL;
            return cancelError_ ? kCancelError : S_OK;
        }
        // The path runs to the first NUL in the buffer, or to the buffer's end when it has none.
        fileName_ = win::AnsiToWide(std::string_view(file.data(), std::find(file.begin(), file.end(), '\0') - file.begin()));
        return S_OK;
    }

private:
    // Every string setter stores a copy of the argument and always succeeds; a null BSTR clears
    // the field.
    static HRESULT Put(std::u16string& field, BSTR value)
    {
        field = InText(value);
        return S_OK;
    }

    std::u16string initDir_;
    std::u16string title_;
    std::u16string filter_;
    std::u16string fileName_;
    bool cancelError_ = false;
};

// The registration row: the class id, its name, the versioned and version-independent program ids,
// apartment threading, the type library, and the factory that makes a CCommonDialog.
constexpr com::ServerClass kClasses[] = {
    {&CLSID_CommonDialog, u"CommonDialog Class", u"MSComDlg.CommonDialog.1", u"MSComDlg.CommonDialog", u"Apartment",
     &LIBID_MSComDlg, &com::CreatorOf<CCommonDialog>},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_MSComDlg, 1, 2, u"Common dialog control"};

constexpr com::ServerInterface kInterfaces[] = {
    {&IID_ICommonDialog, u"ICommonDialog"},
};

// Gathers the class, type-library and interface tables into one module, which the exported entry
// points serve.
com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
