// For tests and benchmarks: the platform's fake control standing in for the display
// controls, which are not all built yet. Once the fake control's class is registered, its
// class key loses its own program id and the display controls' program ids (or any other
// name given) are pointed at its class, so a control the word processor makes from one of
// those names keeps that name as its class type, exactly as asked.
#pragma once

#include <initializer_list>
#include <string>

#include "FakeControl.h"
#include "com/guid.h"
#include "win/registry.h"

namespace embeddedtest {

inline LONG SetDefaultValue(const std::u16string& key, const std::u16string& value)
{
    HKEY h = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(h);
    return rc;
}

// Call after the fake control's own registration. "QelTest.FakeControl.1" still makes the
// fake control under its own name: a foreign object to the display controls' walk.
inline HRESULT MapProgIdsToFakeControl(std::initializer_list<const char16_t*> progIds)
{
    OLECHAR clsid[40] = {};
    if (StringFromGUID2(faketest::CLSID_FakeControl, clsid, 40) == 0) return E_FAIL;
    const std::u16string classKey = u"CLSID\\" + std::u16string(clsid);
    const LONG gone = RegDeleteKeyW(HKEY_CLASSES_ROOT, (classKey + u"\\ProgID").c_str());
    if (gone != ERROR_SUCCESS && gone != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(gone);
    for (const char16_t* progId : progIds)
        if (const LONG rc = SetDefaultValue(std::u16string(progId) + u"\\CLSID", clsid); rc != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(rc);
    return S_OK;
}

}  // namespace embeddedtest
