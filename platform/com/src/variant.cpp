// VARIANT: init, clear, copy and the conversions between the numeric types, VT_BOOL and
// VT_BSTR. Numbers are read and written in the C locale whatever the process locale is.
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "com/oleauto.h"

namespace {

using Int128 = __int128;

// The two flags a VARIANT here may carry; valid_vt rejects every other flag bit.
constexpr VARTYPE kFlagMask = VT_BYREF | VT_ARRAY;

bool is_integer_type(VARTYPE base)
{
    switch (base) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
        return true;
    default:
        return false;
    }
}

// Whether vt names a value a VARIANT can hold: VT_VARIANT only by reference, VT_EMPTY
// and VT_NULL only as plain values.
bool valid_vt(VARTYPE vt)
{
    // Any bit outside the type mask and these two flags, such as VT_VECTOR, makes the type
    // invalid.
    if (vt & ~(VT_TYPEMASK | kFlagMask)) return false;
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE flags = vt & kFlagMask;
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
        return flags == 0;
    case VT_VARIANT:
        return (flags & VT_BYREF) != 0;
    // These types are accepted with or without VT_BYREF or VT_ARRAY; callers refuse plain arrays
    // themselves.
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

void reset(VARIANT* v)
{
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    // Writing llVal zeroes the whole 64-bit value slot, so no old number or pointer lingers.
    v->llVal = 0;
}

// A copy of src that owns its own text and references into out; out is overwritten
// without being cleared.
[[nodiscard]] HRESULT duplicate(const VARIANT* src, VARIANT* out)
{
    *out = *src;
    // By-reference values are copied as the same pointer; what they point at stays with the
    // caller.
    if (src->vt & VT_BYREF) return S_OK;
    switch (src->vt) {
    case VT_BSTR:
        if (src->bstrVal) {
            // Copied by byte length, so embedded zeros and odd byte lengths survive. A null BSTR
            // stays null.
            out->bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal), SysStringByteLen(src->bstrVal));
            if (!out->bstrVal) {
                reset(out);
                return E_OUTOFMEMORY;
            }
        }
        return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        // The copy shares the interface and takes its own reference, which VariantClear later
        // releases.
        if (src->punkVal) src->punkVal->AddRef();
        return S_OK;
    default:
        return S_OK;
    }
}

// A source value, read through any reference; it owns nothing.
struct Source {
    // Signed and unsigned values are widened to 128 bits, so every 64-bit value fits either way.
    // VT_R4, VT_R8 and VT_DATE all travel in real, told apart by kind.
    enum Kind { Empty, Null, Signed, Unsigned, Real, Single, Date, Bool, Text, Unknown, Dispatch, Other } kind = Other;
    Int128 integer = 0;
    double real = 0;
    bool flag = false;
    BSTR text = nullptr;
    IUnknown* unk = nullptr;
};

[[nodiscard]] HRESULT read_source(const VARIANT* v, Source* s, int depth = 0)
{
    const bool byref = (v->vt & VT_BYREF) != 0;
    const VARTYPE base = v->vt & VT_TYPEMASK;
    // Arrays, plain or by reference, become Other, which every conversion except one to VT_EMPTY
    // rejects as a type mismatch.
    if (v->vt & VT_ARRAY) {
        s->kind = Source::Other;
        return S_OK;
    }
    // A by-reference value with a null pointer is refused before it is read through.
    if (byref && !v->byref) return E_INVALIDARG;
    if (base == VT_VARIANT) {
        // A reference to a variant: one more step, bounded so a loop of references ends.
        if (depth >= 4) return DISP_E_TYPEMISMATCH;
        // Each hop raises depth by one, so four nested references are followed and a fifth is
        // refused.
        return read_source(v->pvarVal, s, depth + 1);
    }
    switch (base) {
    case VT_EMPTY: s->kind = Source::Empty; break;
    case VT_NULL: s->kind = Source::Null; break;
    case VT_I1: s->kind = Source::Signed; s->integer = byref ? *reinterpret_cast<const CHAR*>(v->byref) : v->cVal; break;
    case VT_I2: s->kind = Source::Signed; s->integer = byref ? *v->piVal : v->iVal; break;
    case VT_I4: s->kind = Source::Signed; s->integer = byref ? *v->plVal : v->lVal; break;
    case VT_INT: s->kind = Source::Signed; s->integer = byref ? *v->pintVal : v->intVal; break;
    case VT_I8: s->kind = Source::Signed; s->integer = byref ? *v->pllVal : v->llVal; break;
    case VT_UI1: s->kind = Source::Unsigned; s->integer = byref ? *v->pbVal : v->bVal; break;
    case VT_UI2: s->kind = Source::Unsigned; s->integer = byref ? *reinterpret_cast<const USHORT*>(v->byref) : v->uiVal; break;
    case VT_UI4: s->kind = Source::Unsigned; s->integer = byref ? *v->pulVal : v->ulVal; break;
    case VT_UINT: s->kind = Source::Unsigned; s->integer = byref ? *v->puintVal : v->uintVal; break;
    case VT_UI8: s->kind = Source::Unsigned; s->integer = byref ? *reinterpret_cast<const ULONGLONG*>(v->byref) : v->ullVal; break;
    case VT_R4: s->kind = Source::Single; s->real = byref ? *v->pfltVal : v->fltVal; break;
    case VT_R8: s->kind = Source::Real; s->real = byref ? *v->pdblVal : v->dblVal; break;
    case VT_DATE: s->kind = Source::Date; s->real = byref ? *reinterpret_cast<const DATE*>(v->byref) : v->date; break;
    // Any non-zero VARIANT_BOOL counts as true.
    case VT_BOOL: s->kind = Source::Bool; s->flag = (byref ? *v->pboolVal : v->boolVal) != 0; break;
    // The string is borrowed, not copied; it stays owned by the source variant.
    case VT_BSTR: s->kind = Source::Text; s->text = byref ? *v->pbstrVal : v->bstrVal; break;
    case VT_UNKNOWN: s->kind = Source::Unknown; s->unk = byref ? *v->ppunkVal : v->punkVal; break;
    case VT_DISPATCH: s->kind = Source::Dispatch; s->unk = byref ? *v->ppdispVal : v->pdispVal; break;
    default: s->kind = Source::Other; break;
    }
    return S_OK;
}

locale_t c_locale()
{
    // Created once on first use and shared by every later parse.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A number parsed from text: exact when the text is a plain integer, else a double.
struct ParsedNumber {
    // isInteger is set only for plain integers whose magnitude fits 64 bits; real is filled in
    // then as well.
    bool isInteger = false;
    Int128 integer = 0;
    double real = 0;
};

// Only spaces and tabs are trimmed; any other whitespace makes the parse fail.
bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The ASCII of a BSTR, or false when it holds anything else (an embedded zero too).
bool text_to_ascii(BSTR text, std::string* out)
{
    const UINT n = SysStringLen(text);
    out->clear();
    out->reserve(n);
    for (UINT i = 0; i < n; ++i) {
        // A null BSTR has length 0 and yields an empty string.
        if (text[i] == 0 || text[i] > 0x7F) return false;
        out->push_back(static_cast<char>(text[i]));
    }
    return true;
}

std::string trim(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Accepts [sign] digits [. digits] [e [sign] digits] with at least one mantissa digit,
// and surrounding blanks. DISP_E_TYPEMISMATCH for anything else, DISP_E_OVERFLOW for a
// value beyond the range of a double.
[[nodiscard]] HRESULT parse_number(BSTR text, ParsedNumber* out)
{
    std::string ascii;
    if (!text_to_ascii(text, &ascii)) return DISP_E_TYPEMISMATCH;
    const std::string s = trim(ascii);
    size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t digitsStart = i;
    size_t mantissaDigits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++mantissaDigits;
    const size_t intEnd = i;
    bool plainInteger = true;
    if (i < s.size() && s[i] == '.') {
        plainInteger = false;
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return DISP_E_TYPEMISMATCH;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plainInteger = false;
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++expDigits;
        // An exponent needs digits: "1e" and "1e+" are refused.
        if (expDigits == 0) return DISP_E_TYPEMISMATCH;
    }
    // Anything left over is refused, as in "12abc" or "0x10".
    if (i != s.size()) return DISP_E_TYPEMISMATCH;

    if (plainInteger) {
        unsigned long long magnitude = 0;
        // Only the digit run is parsed, and the sign is applied afterwards. 18446744073709551616
        // is out of range here and falls through to strtod_l.
        const auto [end, ec] = std::from_chars(s.data() + digitsStart, s.data() + intEnd, magnitude);
        if (ec == std::errc() && end == s.data() + intEnd) {
            out->isInteger = true;
            // Negated in 128 bits, so "-18446744073709551615" is held exactly; the caller's range
            // check decides whether it fits.
            out->integer = negative ? -static_cast<Int128>(magnitude) : static_cast<Int128>(magnitude);
            out->real = static_cast<double>(out->integer);
            return S_OK;
        }
        // Too long for 64 bits: read it as a double like any other number.
    }
    errno = 0;
    // The whole trimmed text, sign included, is read with "." as the decimal point.
    const double value = strtod_l(s.c_str(), nullptr, c_locale());
    // Only overflow to infinity is an error; "1e-400" sets ERANGE but is accepted as a tiny value
    // or zero.
    if (errno == ERANGE && std::isinf(value)) return DISP_E_OVERFLOW;
    out->isInteger = false;
    out->real = value;
    return S_OK;
}

// Rounds half to even, as the platform's conversions to integers do.
double round_half_even(double v)
{
    // Examples: 2.7 gives 3, 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3, and fmod gives
    // -1, which is odd, so the result is -2.
    const double floor = std::floor(v);
    const double diff = v - floor;
    if (diff > 0.5) return floor + 1;
    if (diff < 0.5) return floor;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

struct IntegerRange {
    Int128 min;
    Int128 max;
};

// Bounds are inclusive. Types that are not integers get {0, 0}.
IntegerRange range_of(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: return {-128, 127};
    case VT_I2: return {-32768, 32767};
    case VT_I4: case VT_INT: return {-2147483648LL, 2147483647LL};
    case VT_I8: return {static_cast<Int128>(INT64_MIN), static_cast<Int128>(INT64_MAX)};
    case VT_UI1: return {0, 0xFF};
    case VT_UI2: return {0, 0xFFFF};
    case VT_UI4: case VT_UINT: return {0, 0xFFFFFFFFLL};
    case VT_UI8: return {0, static_cast<Int128>(UINT64_MAX)};
    default: return {0, 0};
    }
}

// Only meaningful for the integer types, whose unsigned members start at 0.
bool is_unsigned_type(VARTYPE vt) { return range_of(vt).min == 0; }

void store_integer(VARIANT* out, VARTYPE vt, Int128 value)
{
    // Callers check the range first; the casts here only narrow values known to fit.
    reset(out);
    out->vt = vt;
    switch (vt) {
    case VT_I1: out->cVal = static_cast<CHAR>(value); break;
    case VT_I2: out->iVal = static_cast<SHORT>(value); break;
    case VT_I4: out->lVal = static_cast<LONG>(value); break;
    case VT_INT: out->intVal = static_cast<INT>(value); break;
    case VT_I8: out->llVal = static_cast<LONGLONG>(value); break;
    case VT_UI1: out->bVal = static_cast<BYTE>(value); break;
    case VT_UI2: out->uiVal = static_cast<USHORT>(value); break;
    case VT_UI4: out->ulVal = static_cast<ULONG>(value); break;
    case VT_UINT: out->uintVal = static_cast<UINT>(value); break;
    case VT_UI8: out->ullVal = static_cast<ULONGLONG>(value); break;
    default: break;
    }
}

[[nodiscard]] HRESULT real_to_integer(double v, VARTYPE vt, VARIANT* out)
{
    // NaN is an overflow. Infinities fail every comparison below and end up as overflows too.
    if (std::isnan(v)) return DISP_E_OVERFLOW;
    const double r = round_half_even(v);
    const IntegerRange range = range_of(vt);
    // Compared as doubles first: every bound below 2^64 converts exactly, and the
    // upper test is strict against the next power of two for the 64-bit types.
    if (vt == VT_I8) {
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return DISP_E_OVERFLOW;
    } else if (vt == VT_UI8) {
        if (!(r >= 0.0 && r < 18446744073709551616.0)) return DISP_E_OVERFLOW;
    } else if (!(r >= static_cast<double>(range.min) && r <= static_cast<double>(range.max))) {
        return DISP_E_OVERFLOW;
    }
    store_integer(out, vt, static_cast<Int128>(r));
    return S_OK;
}

[[nodiscard]] HRESULT to_integer(const Source& s, VARTYPE vt, VARIANT* out)
{
    const IntegerRange range = range_of(vt);
    Int128 value = 0;
    switch (s.kind) {
    // An empty source converts to 0.
    case Source::Empty:
        break;
    case Source::Signed:
    case Source::Unsigned:
        value = s.integer;
        break;
    case Source::Bool:
        // True is all bits set: -1, or the largest value of an unsigned type.
        value = s.flag ? (is_unsigned_type(vt) ? range.max : -1) : 0;
        break;
    case Source::Real:
    case Source::Single:
    case Source::Date:
        // Reals, floats and dates are rounded half to even before the range check.
        return real_to_integer(s.real, vt, out);
    case Source::Text: {
        ParsedNumber n;
        const HRESULT hr = parse_number(s.text, &n);
        if (FAILED(hr)) return hr;
        // Text with a fraction or an exponent is rounded like a double, so "2.5" gives 2. Plain
        // integer text is checked exactly.
        if (!n.isInteger) return real_to_integer(n.real, vt, out);
        value = n.integer;
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    // Compared in 128 bits: "300" to VT_UI1 and -1 to VT_UI4 both overflow.
    if (value < range.min || value > range.max) return DISP_E_OVERFLOW;
    store_integer(out, vt, value);
    return S_OK;
}

[[nodiscard]] HRESULT to_real(const Source& s, VARTYPE vt, VARIANT* out)
{
    double value = 0;
    switch (s.kind) {
    case Source::Empty: break;
    case Source::Signed:
    // An empty source gives 0.0. Integers beyond 2^53 are rounded to the nearest double.
    case Source::Unsigned: value = static_cast<double>(s.integer); break;
    // True converts to -1.0, matching its integer value.
    case Source::Bool: value = s.flag ? -1.0 : 0.0; break;
    case Source::Real:
    case Source::Single:
    case Source::Date: value = s.real; break;
    case Source::Text: {
        ParsedNumber n;
        const HRESULT hr = parse_number(s.text, &n);
        if (FAILED(hr)) return hr;
        value = n.real;
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    reset(out);
    if (vt == VT_R4) {
        // Finite values beyond FLT_MAX, such as 1e39, overflow. Infinity and NaN pass through to
        // the float unchanged.
        if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return DISP_E_OVERFLOW;
        out->vt = VT_R4;
        out->fltVal = static_cast<float>(value);
    } else {
        out->vt = VT_R8;
        out->dblVal = value;
    }
    return S_OK;
}

bool equals_no_case(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

[[nodiscard]] HRESULT to_bool(const Source& s, VARIANT* out)
{
    bool value = false;
    switch (s.kind) {
    case Source::Empty: break;
    case Source::Signed:
    case Source::Unsigned: value = s.integer != 0; break;
    case Source::Bool: value = s.flag; break;
    case Source::Real:
    case Source::Single:
    case Source::Date: value = s.real != 0; break;
    case Source::Text: {
        std::string ascii;
        if (!text_to_ascii(s.text, &ascii)) return DISP_E_TYPEMISMATCH;
        const std::string word = trim(ascii);
        // "true" and "false" match in any case after trimming. Other text must be a number, where
        // non-zero means true: "2" gives true, "0.0" false, and "yes" a type mismatch.
        if (equals_no_case(word, "true")) {
            value = true;
            break;
        }
        if (equals_no_case(word, "false")) break;
        ParsedNumber n;
        // Parsed again from the BSTR itself; parse_number does its own trimming.
        const HRESULT hr = parse_number(s.text, &n);
        if (FAILED(hr)) return hr;
        value = n.isInteger ? n.integer != 0 : n.real != 0;
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    reset(out);
    out->vt = VT_BOOL;
    out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// 15 significant digits for a double and 7 for a float, exponent form as printf's %G.
std::string format_real(double v, bool single)
{
    // -0 compares equal to 0, and assigning 0 turns it into +0.
    if (v == 0) v = 0;  // no "-0"
    char buffer[64];
    // The float path narrows the value back to float first, so 0.1f prints as "0.1" rather than
    // its double expansion. Large values take exponent form, so 1e20 becomes "1E+20" after the
    // loop below.
    const auto result = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v),
                                               std::chars_format::general, 7)
                               : std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    for (char& c : text) {
        if (c == 'e') c = 'E';
    }
    return text;
}

std::string format_integer(Int128 v)
{
    const bool negative = v < 0;
    // Negated as unsigned, so even the most negative 128-bit value has a magnitude.
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string digits;
    // A do-while, so 0 still yields "0".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude);
    if (negative) digits.insert(digits.begin(), '-');
    return digits;
}

[[nodiscard]] HRESULT to_text(const Source& s, USHORT flags, VARIANT* out)
{
    std::string text;
    switch (s.kind) {
    // An empty source gives an empty BSTR that is allocated, not null.
    case Source::Empty: break;
    case Source::Signed:
    case Source::Unsigned: text = format_integer(s.integer); break;
    case Source::Bool:
        text = (flags & VARIANT_ALPHABOOL) ? (s.flag ? "True" : "False") : (s.flag ? "-1" : "0");
        break;
    case Source::Real: text = format_real(s.real, false); break;
    case Source::Single: text = format_real(s.real, true); break;
    case Source::Date: {
        // A date reads as the user's regional date and time.
        BSTR date = nullptr;
        const HRESULT hr = VarBstrFromDate(s.real, LOCALE_USER_DEFAULT, 0, &date);
        if (FAILED(hr)) return hr;
        reset(out);
        out->vt = VT_BSTR;
        out->bstrVal = date;
        return S_OK;
    }
    // Null, interfaces and Other have no text form here.
    default:
        return DISP_E_TYPEMISMATCH;
    }
    // The string is allocated with room for the terminator and filled by widening each ASCII
    // character.
    BSTR bstr = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
    if (!bstr) return E_OUTOFMEMORY;
    for (size_t i = 0; i < text.size(); ++i) bstr[i] = static_cast<OLECHAR>(text[i]);
    reset(out);
    out->vt = VT_BSTR;
    out->bstrVal = bstr;
    return S_OK;
}

[[nodiscard]] HRESULT duplicate_text(BSTR text, VARIANT* out)
{
    reset(out);
    out->vt = VT_BSTR;
    // A null BSTR stays a null VT_BSTR.
    if (!text) return S_OK;
    out->bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
    if (out->bstrVal) return S_OK;
    reset(out);
    return E_OUTOFMEMORY;
}

[[nodiscard]] HRESULT to_interface(const Source& s, VARTYPE vt, VARIANT* out)
{
    if (s.kind != Source::Unknown && s.kind != Source::Dispatch) return DISP_E_TYPEMISMATCH;
    void* result = nullptr;
    if (s.unk) {
        // The reference from QueryInterface passes to the result, and VariantClear releases it. A
        // null source pointer gives a null result without a query.
        const HRESULT hr = s.unk->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &result);
        if (FAILED(hr)) return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
    }
    reset(out);
    out->vt = vt;
    out->punkVal = static_cast<IUnknown*>(result);
    if (vt == VT_DISPATCH) out->pdispVal = static_cast<IDispatch*>(result);
    return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg)
{
    // Null is ignored. Earlier contents are overwritten without being released.
    if (pvarg) reset(pvarg);
}

HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (!pvarg) return E_INVALIDARG;
    // An invalid type returns before anything is touched.
    if (!valid_vt(pvarg->vt)) return DISP_E_BADVARTYPE;
    // This layer has no SAFEARRAY: an array value cannot have been made here.
    if ((pvarg->vt & VT_ARRAY) && !(pvarg->vt & VT_BYREF)) return DISP_E_BADVARTYPE;
    // By-reference values free nothing; the referent belongs to whoever set the reference.
    if (!(pvarg->vt & VT_BYREF)) {
        switch (pvarg->vt) {
        case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (pvarg->punkVal) pvarg->punkVal->Release();
            break;
        default: break;
        }
    }
    reset(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc)
{
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    // Copying a variant onto itself does nothing.
    if (pvargDest == pvargSrc) return S_OK;
    if (!valid_vt(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    if ((pvargSrc->vt & VT_ARRAY) && !(pvargSrc->vt & VT_BYREF)) return DISP_E_BADVARTYPE;
    VARIANT copy;
    // The copy is made before the destination is cleared, so a failure here leaves the destination
    // as it was.
    HRESULT hr = duplicate(pvargSrc, &copy);
    if (FAILED(hr)) return hr;
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        // If the destination cannot be cleared, the fresh copy is released and the destination
        // stays unchanged.
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt)
{
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    if (!valid_vt(pvarSrc->vt) || !valid_vt(vt)) return DISP_E_BADVARTYPE;
    if ((pvarSrc->vt & VT_ARRAY) && !(pvarSrc->vt & VT_BYREF)) return DISP_E_BADVARTYPE;

    VARIANT result;
    reset(&result);
    HRESULT hr = S_OK;
    // Same type means a plain duplicate: references keep the same pointer, and VT_NULL converts
    // only to itself.
    if (pvarSrc->vt == vt) {
        hr = duplicate(pvarSrc, &result);
    } else if (vt & kFlagMask) {
        // A conversion cannot make a reference or an array.
        hr = DISP_E_TYPEMISMATCH;
    } else {
        Source source;
        hr = read_source(pvarSrc, &source);
        if (SUCCEEDED(hr)) {
            if (is_integer_type(vt))
                hr = to_integer(source, vt, &result);
            else if (vt == VT_R4 || vt == VT_R8)
                hr = to_real(source, vt, &result);
            else if (vt == VT_BOOL)
                hr = to_bool(source, &result);
            else if (vt == VT_BSTR)
                hr = source.kind == Source::Text ? duplicate_text(source.text, &result) : to_text(source, wFlags, &result);
            else if (vt == VT_UNKNOWN || vt == VT_DISPATCH)
                hr = to_interface(source, vt, &result);
            else if (vt == VT_EMPTY)
                hr = S_OK;
            else
                hr = DISP_E_TYPEMISMATCH;
        }
    }
    // On any failure the destination is left untouched.
    if (FAILED(hr)) return hr;
    // The result owns copies of everything it holds, so the source (which may be the
    // destination) can be cleared now.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        // If the destination cannot be cleared, the result is released and the destination keeps
        // its old value.
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}
