/*
 * Helpers for the formula dialog tests: they write the decimal and list separators under the
 * current user's regional settings, read an edit's selection and a control's text, and save a
 * drawn dialog as a PNG.
 */
#include "FormulaTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "win/registry.h"
#include "win/text.h"

namespace dlgtest {

void SetSeparators(const char* decimal, const char* list)
{
    HKEY key = nullptr;
    // ASSERT_EQ returns from this void function when it fails, so nothing is written and no key is
    // left open.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &key, nullptr));
    // The size counts the terminating NUL that REG_SZ keeps, so "," gives 2 bytes.
    RegSetValueExA(key, "sDecimal", 0, REG_SZ, reinterpret_cast<const BYTE*>(decimal),
                   static_cast<DWORD>(std::strlen(decimal) + 1));
    RegSetValueExA(key, "sList", 0, REG_SZ, reinterpret_cast<const BYTE*>(list),
                   static_cast<DWORD>(std::strlen(list) + 1));
    RegCloseKey(key);
}

std::pair<DWORD, DWORD> Selection(HWND edit)
{
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

std::string Text(const win::ui::Dialog& dlg, int id) { return win::WideToAnsi(dlg.text(id)); }

std::string DrawDialog(HWND dialog, const std::string& name, const std::string& temporaryFolder)
{
    const char* folder = std::getenv("QEL_DIALOG_PNG_DIR");
    // An empty variable counts as unset, the same as a missing one.
    const std::filesystem::path path =
        std::filesystem::path(folder && *folder ? folder : temporaryFolder) / (name + ".png");
    // Flushes any pending painting so that the PNG shows the dialog's current state.
    UpdateWindow(dialog);
    EXPECT_EQ(S_OK, win::WriteWindowPng(dialog, win::AnsiToWide(path.string()).c_str()));
    return path.string();
}

}  // namespace dlgtest
