// What the tests of the add-in's dialogs share: TavResources loaded from the build, and
// a window drawn to a PNG (kept in $QEL_KEEP_PNG_DIR when that is set, to be looked at).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testing/png.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/window.h"

namespace addintest {

struct ResLibrary {
    HMODULE h = LoadLibraryW(u"TavResources.dll");
    ~ResLibrary()
    {
        if (h) FreeLibrary(h);
    }
    ResLibrary() = default;
    ResLibrary(const ResLibrary&) = delete;
    ResLibrary& operator=(const ResLibrary&) = delete;
};

inline ::testing::AssertionResult DrawToPng(HWND hwnd, const std::string& name, qeltest::PngPixels& png)
{
    UpdateWindow(hwnd);
    qeltest::TempDir dir;
    const HRESULT hr = win::WriteWindowPng(hwnd, dir.wide(name).c_str());
    if (hr != S_OK) return ::testing::AssertionFailure() << "WriteWindowPng gave " << qeltest::HResultText(hr);
    if (const char* keep = std::getenv("QEL_KEEP_PNG_DIR"))
        std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / name,
                                   std::filesystem::copy_options::overwrite_existing);
    if (!qeltest::ReadPng((dir / name).string(), png)) return ::testing::AssertionFailure() << "unreadable PNG";
    return ::testing::AssertionSuccess();
}

// How many pixels of the picture differ from the dialog's face: something was drawn.
inline int DrawnPixels(const qeltest::PngPixels& png, COLORREF face)
{
    int n = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) n += png.At(x, y) != face;
    return n;
}

}  // namespace addintest
