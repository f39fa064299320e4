// GUID text form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters.
#include "com/guid.h"

#include "win/types.h"

namespace {

constexpr int kGuidTextLength = 38;

// Writes `digits` hex digits, most significant first, and advances the caller's pointer: 0x1A2
// with 4 digits writes 01A2.
void put_hex(OLECHAR*& out, unsigned long long value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) *out++ = static_cast<OLECHAR>(kDigits[(value >> (4 * i)) & 0xF]);
}

// Writes 38 characters and a terminator, so out needs room for 39. The first two bytes of Data4
// come before the last hyphen and the other six after it.
void format_guid(REFGUID g, OLECHAR* out)
{
    *out++ = u'{';
    put_hex(out, g.Data1, 8);
    *out++ = u'-';
    put_hex(out, g.Data2, 4);
    *out++ = u'-';
    put_hex(out, g.Data3, 4);
    *out++ = u'-';
    put_hex(out, g.Data4[0], 2);
    put_hex(out, g.Data4[1], 2);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i) put_hex(out, g.Data4[i], 2);
    *out++ = u'}';
    *out = 0;
}

int hex_digit(OLECHAR c)
{
    // Characters above ASCII are refused before the narrowing to char, which could otherwise turn
    // one into a hex digit.
    if (c > 0x7F) return -1;
    return com::HexDigit(static_cast<char>(c));
}

// Reads `digits` hex digits at text[at]; false when one is not a hex digit.
bool read_hex(LPCOLESTR text, int at, int digits, unsigned long long* value)
{
    unsigned long long v = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = hex_digit(text[at + i]);
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    *value = v;
    return true;
}

// The text must be exactly the braced form: the terminator is checked last, and every
// character before it is checked first, so a short text stops at its terminator.
bool parse_guid(LPCOLESTR text, GUID* out)
{
    for (int i = 0; i < kGuidTextLength; ++i) {
        if (text[i] == 0) return false;
    }
    if (text[kGuidTextLength] != 0) return false;
    if (text[0] != u'{' || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-' ||
        text[37] != u'}')
        return false;
    unsigned long long v = 0;
    // The GUID is built in a copy and stored only once every field has parsed.
    GUID g{};
    // The fields sit at fixed offsets: Data1 at 1, Data2 at 10, Data3 at 15, Data4 at 20 and 22,
    // then six bytes from 25 to 36.
    if (!read_hex(text, 1, 8, &v)) return false;
    g.Data1 = static_cast<DWORD>(v);
    if (!read_hex(text, 10, 4, &v)) return false;
    g.Data2 = static_cast<WORD>(v);
    if (!read_hex(text, 15, 4, &v)) return false;
    g.Data3 = static_cast<WORD>(v);
    if (!read_hex(text, 20, 2, &v)) return false;
    g.Data4[0] = static_cast<BYTE>(v);
    if (!read_hex(text, 22, 2, &v)) return false;
    g.Data4[1] = static_cast<BYTE>(v);
    for (int i = 0; i < 6; ++i) {
        if (!read_hex(text, 25 + 2 * i, 2, &v)) return false;
        g.Data4[2 + i] = static_cast<BYTE>(v);
    }
    *out = g;
    return true;
}

HRESULT guid_from_string(LPCOLESTR text, GUID* out, HRESULT failure)
{
    if (!out) return E_INVALIDARG;
    // A null text gives GUID_NULL and success; a malformed text gives GUID_NULL and the caller's
    // failure code.
    if (!text) {
        *out = GUID_NULL;
        return S_OK;
    }
    if (!parse_guid(text, out)) {
        *out = GUID_NULL;
        return failure;
    }
    return S_OK;
}

}  // namespace

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    // Returns the number of characters written including the terminator, always 39, or 0 when the
    // buffer cannot hold them.
    if (!lpsz || cchMax < kGuidTextLength + 1) return 0;
    format_guid(rguid, lpsz);
    return kGuidTextLength + 1;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) { return guid_from_string(lpsz, pclsid, CO_E_CLASSSTRING); }

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) { return guid_from_string(lpsz, lpiid, CO_E_IIDSTRING); }

namespace com {

std::u16string GuidText(REFGUID guid)
{
    OLECHAR text[kGuidTextLength + 1];
    format_guid(guid, text);
    // The terminator is left out of the returned string.
    return std::u16string(text, kGuidTextLength);
}

}  // namespace com
