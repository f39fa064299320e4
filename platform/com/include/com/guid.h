// GUIDs: class, interface and library ids, with their text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <cstring>
#include <string>

#include "win/types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && std::memcmp(a.Data4, b.Data4, 8) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

namespace com {

constexpr int HexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A GUID from its text form without braces, at compile time:
// com::MakeGuid("3A98C988-7C3B-4153-8739-93E74838ABA9").
constexpr GUID MakeGuid(const char (&s)[37])
{
    auto hex = [&](int at, int digits) {
        unsigned long long v = 0;
        for (int i = 0; i < digits; ++i) {
            const int d = HexDigit(s[at + i]);
            if (d < 0) throw "bad GUID literal";
            v = v * 16 + static_cast<unsigned>(d);
        }
        return v;
    };
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "bad GUID literal";
    GUID g{static_cast<DWORD>(hex(0, 8)), static_cast<WORD>(hex(9, 4)), static_cast<WORD>(hex(14, 4)), {}};
    g.Data4[0] = static_cast<BYTE>(hex(19, 2));
    g.Data4[1] = static_cast<BYTE>(hex(21, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<BYTE>(hex(24 + 2 * i, 2));
    return g;
}

}  // namespace com

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};

// Text form with braces, upper case, 38 characters and a terminator; returns 39, or 0
// when cchMax is below 39.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// Parses the text form with braces; CO_E_CLASSSTRING when it is not one. Hex digits may
// be of either case. A null text is GUID_NULL. On failure the GUID is set to GUID_NULL.
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
// As CLSIDFromString, with CO_E_IIDSTRING when the text is not a GUID.
#define CO_E_IIDSTRING MakeHResult(0x800401F4u)
HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);

namespace com {
// The text form with braces, upper case.
std::u16string GuidText(REFGUID guid);
}  // namespace com
