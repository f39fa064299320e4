// What a test uses of the image-database query's recording double (FendrelQueryDouble.so,
// in the test programs' folder): registering it under the query's class id in the test's
// registry, queuing what its dialogs accept, and reading the calls it got.
#pragma once

#include <string>
#include <vector>

#include "com/bstr.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/text.h"

namespace fendreltest {

inline HMODULE DoubleModule()
{
    static HMODULE module =
        LoadLibraryW(win::Utf8ToWide((qeltest::BinDir() / "FendrelQueryDouble.so").string()).c_str());
    return module;
}

// Registers the double into the current registry; false when it could not be.
inline bool RegisterDouble()
{
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(DoubleModule(), "DllRegisterServer"));
    return reg && SUCCEEDED(reg());
}

// Forgets the calls and the answers not yet taken.
inline void Reset()
{
    auto clear = reinterpret_cast<void (*)(int)>(GetProcAddress(DoubleModule(), "FendrelDoubleClear"));
    if (clear) clear(1);
}

// The next QueryDatabase accepts these paths (none: the user cancelled).
inline void QueueAccepted(const std::vector<std::u16string>& paths)
{
    std::u16string text;
    for (const std::u16string& p : paths) text += p + u"\n";
    auto queue = reinterpret_cast<void (*)(const char16_t*)>(GetProcAddress(DoubleModule(), "FendrelDoubleQueue"));
    if (queue) queue(text.c_str());
}

// The calls since the last look, one line each; the log is emptied.
inline std::vector<std::string> TakeCalls()
{
    auto read = reinterpret_cast<HRESULT (*)(BSTR*)>(GetProcAddress(DoubleModule(), "FendrelDoubleLog"));
    auto clear = reinterpret_cast<void (*)(int)>(GetProcAddress(DoubleModule(), "FendrelDoubleClear"));
    std::vector<std::string> lines;
    if (!read || !clear) return lines;
    BSTR text = nullptr;
    read(&text);
    const std::string all = win::WideToUtf8(std::u16string(text ? text : u"", text ? SysStringLen(text) : 0));
    SysFreeString(text);
    clear(0);
    size_t from = 0;
    for (size_t at = all.find('\n'); at != std::string::npos; at = all.find('\n', from)) {
        lines.push_back(all.substr(from, at - from));
        from = at + 1;
    }
    return lines;
}

}  // namespace fendreltest
