// Text: the ANSI code page (Windows-1252) and UTF-16, UTF-8 where the layer meets the
// operating system, and the few number formats the system prints, always in the C locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define CP_1252 1252u

// As the platform's calls: with cchWideChar 0 (or cbMultiByte 0) the needed size is
// returned. cbMultiByte -1 means a terminated source whose terminator is converted too.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);
// a x b / c in 64 bits, rounded half away from zero; -1 when c is 0 or the result does
// not fit an int, as the platform's call answers.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

UINT GetACP();
UINT GetOEMCP();

// The user's locale: 1033 (English, United States) unless a test set another.
LCID GetUserDefaultLCID();
namespace win {
// For tests: the locale GetUserDefaultLCID answers from now on (0: the default again).
void SetUserDefaultLCID(LCID lcid);
}  // namespace win

namespace win {

// For tests: the OEM code page GetOEMCP answers, 850 until set (0 sets it back), as on a
// machine set up for another language (932 for Japanese). Only GetOEMCP changes; the
// conversions keep their code pages.
void SetOemCodePageForTests(UINT codePage);

std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);
// The same conversions where a replacement would rename something (an element of a
// compound file): nothing when the text does not come back unit for unit, that is an
// unpaired surrogate or bytes that are not well-formed UTF-8.
std::optional<std::u16string> Utf8ToWideExact(std::string_view utf8);
std::optional<std::string> WideToUtf8Exact(std::u16string_view wide);
// The UTF-8 path of a wide path, for the system calls.
std::string PathToUtf8(LPCWSTR path);

// printf-style formatting in the C locale, whatever the process locale is. FormatW takes
// the formatted bytes (a %s argument included) as Windows-1252.
std::string FormatA(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::u16string FormatW(const char* format, ...) __attribute__((format(printf, 1, 2)));

size_t WideLength(LPCWSTR text);
int WideCompareNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace win
