// For tests: the fake control registered in the test's registry.
#pragma once

#include "FakeControl.h"

#include "testing/support.h"
#include "win/module.h"
#include "win/text.h"

namespace faketest {

// Registers both fake classes in the current (temporary) registry, as regsvr32 would.
inline HRESULT RegisterFakeControl()
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / "OleFakeControl.so").string());
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return CO_E_DLLNOTFOUND;
    auto reg = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module, "DllRegisterServer"));
    const HRESULT hr = reg ? reg() : CO_E_ERRORINDLL;
    FreeLibrary(module);
    return hr;
}

}  // namespace faketest
