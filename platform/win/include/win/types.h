// Base types of the platform layer: the integer, character and handle types the
// system's code is written with, the HRESULT codes and the system error codes the
// callers test for. Wide characters are UTF-16 code units, as on the original
// platform, so text written to a stream keeps its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define STDMETHODCALLTYPE
#define CALLBACK
// STDAPI declares a function with C linkage that returns an HRESULT; WINAPI, STDMETHODCALLTYPE and
// CALLBACK expand to nothing, so declarations written with them compile unchanged.
#define STDAPI extern "C" HRESULT

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using FLOAT = float;
using DOUBLE = double;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t;
using OLECHAR = char16_t;

// Integers that carry a pointer or a handle have the pointer's width.
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PLONG = LONG*;

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LCID = DWORD;

using HANDLE = void*;
using HGLOBAL = HANDLE;
// Each handle kind points to its own incomplete struct, so an HWND, HKEY or HDC will not convert
// into another without a cast. HMODULE is HINSTANCE itself, so those two mix freely.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HKEY__;
using HKEY = HKEY__*;
struct HWND__;
using HWND = HWND__*;
struct HDC__;
using HDC = HDC__*;

using FARPROC = void (*)();

// The u halves and QuadPart share storage; the low part comes first, which matches a little-endian
// layout, where QuadPart 0x100000002 reads as LowPart 2 and HighPart 1. Only HighPart carries the
// sign.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

// Kept as two DWORDs rather than one 64-bit field, so the struct needs only 4-byte alignment; the
// full value is (dwHighDateTime << 32) | dwLowDateTime.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};

#ifndef TRUE
// Guarded so that a TRUE defined by an earlier header is left alone; FALSE is defined only
// together with TRUE.
#define TRUE 1
#define FALSE 0
#endif

#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
// All bits set, which is not the null pointer: a handle check must compare with the right one of
// the two.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// The cast through DWORD_PTR lets a pointer-width WPARAM or LPARAM be split. For example,
// 0x00030002 gives LOWORD 2 and HIWORD 3, and MAKELONG(2, 3) builds it back; each argument is cut
// to 16 bits first.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))

// HRESULT

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// A code fails exactly when its top bit is set. S_FALSE (1) therefore counts as success, so a test
// against S_OK and a test with SUCCEEDED differ for it.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Turns an unsigned literal into the signed HRESULT with the same bits, so codes above 0x7FFFFFFF
// come out negative and FAILED sees them.
constexpr HRESULT MakeHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL MakeHResult(0x80004001u)
#define E_NOINTERFACE MakeHResult(0x80004002u)
#define E_POINTER MakeHResult(0x80004003u)
#define E_ABORT MakeHResult(0x80004004u)
#define E_FAIL MakeHResult(0x80004005u)
#define E_UNEXPECTED MakeHResult(0x8000FFFFu)
#define E_ACCESSDENIED MakeHResult(0x80070005u)
#define E_HANDLE MakeHResult(0x80070006u)
#define E_OUTOFMEMORY MakeHResult(0x8007000Eu)
#define E_INVALIDARG MakeHResult(0x80070057u)

#define CLASS_E_NOAGGREGATION MakeHResult(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE MakeHResult(0x80040111u)
#define REGDB_E_CLASSNOTREG MakeHResult(0x80040154u)
#define REGDB_E_KEYMISSING MakeHResult(0x80040152u)
#define REGDB_E_READREGDB MakeHResult(0x80040150u)
#define REGDB_E_WRITEREGDB MakeHResult(0x80040151u)
#define CO_E_CLASSSTRING MakeHResult(0x800401F3u)
#define CO_E_DLLNOTFOUND MakeHResult(0x800401F8u)
#define CO_E_ERRORINDLL MakeHResult(0x800401F9u)
#define CO_E_NOTINITIALIZED MakeHResult(0x800401F0u)
#define MK_E_UNAVAILABLE MakeHResult(0x800401E3u)
// Codes in the 0x80040200 range mean something only per interface. The same value appears here
// under two names (SELFREG_E_CLASS and CONNECT_E_ADVISELIMIT), so one switch cannot list both.
#define SELFREG_E_CLASS MakeHResult(0x80040201u)
#define SELFREG_E_TYPELIB MakeHResult(0x80040200u)

#define CONNECT_E_NOCONNECTION MakeHResult(0x80040200u)
#define CONNECT_E_ADVISELIMIT MakeHResult(0x80040201u)
#define CONNECT_E_CANNOTCONNECT MakeHResult(0x80040202u)
#define CONNECT_E_OVERRIDDEN MakeHResult(0x80040203u)

#define DISP_E_UNKNOWNINTERFACE MakeHResult(0x80020001u)
#define DISP_E_MEMBERNOTFOUND MakeHResult(0x80020003u)
#define DISP_E_PARAMNOTFOUND MakeHResult(0x80020004u)
#define DISP_E_TYPEMISMATCH MakeHResult(0x80020005u)
#define DISP_E_UNKNOWNNAME MakeHResult(0x80020006u)
#define DISP_E_NONAMEDARGS MakeHResult(0x80020007u)
#define DISP_E_BADVARTYPE MakeHResult(0x80020008u)
#define DISP_E_EXCEPTION MakeHResult(0x80020009u)
#define DISP_E_OVERFLOW MakeHResult(0x8002000Au)
#define DISP_E_BADINDEX MakeHResult(0x8002000Bu)
#define DISP_E_UNKNOWNLCID MakeHResult(0x8002000Cu)
#define DISP_E_PARAMNOTOPTIONAL MakeHResult(0x8002000Fu)
#define DISP_E_BADPARAMCOUNT MakeHResult(0x8002000Eu)
#define TYPE_E_ELEMENTNOTFOUND MakeHResult(0x8002802Bu)

#define STG_E_INVALIDFUNCTION MakeHResult(0x80030001u)
#define STG_E_FILENOTFOUND MakeHResult(0x80030002u)
#define STG_E_ACCESSDENIED MakeHResult(0x80030005u)
#define STG_E_INSUFFICIENTMEMORY MakeHResult(0x80030008u)
#define STG_E_INVALIDPOINTER MakeHResult(0x80030009u)
#define STG_E_WRITEFAULT MakeHResult(0x8003001Du)
#define STG_E_READFAULT MakeHResult(0x8003001Eu)
#define STG_E_SEEKERROR MakeHResult(0x80030019u)
#define STG_E_MEDIUMFULL MakeHResult(0x80030070u)
#define STG_E_INVALIDPARAMETER MakeHResult(0x80030057u)
#define STG_E_INVALIDFLAG MakeHResult(0x800300FFu)
#define STG_E_FILEALREADYEXISTS MakeHResult(0x80030050u)
#define STG_E_INVALIDNAME MakeHResult(0x800300FCu)
#define STG_E_DOCFILECORRUPT MakeHResult(0x80030109u)

// System error codes, as GetLastError reports them.

#define ERROR_SUCCESS 0L
// Plain long constants, compared with GetLastError's DWORD and passed to HRESULT_FROM_WIN32 as
// they are.
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_NOT_READY 21L
#define ERROR_SEEK 25L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_NOT_LOCKED 158L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_DIRECTORY 267L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_NOACCESS 998L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_KEY_DELETED 1018L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_TIMEOUT 1460L

// Zero and negative values are taken as HRESULTs already and pass through unchanged. A positive
// code keeps its low 16 bits, takes the Win32 facility 7 and gets the failure bit: 5
// (ERROR_ACCESS_DENIED) becomes 0x80070005, which is E_ACCESSDENIED, and ERROR_SUCCESS becomes
// S_OK.
constexpr HRESULT HRESULT_FROM_WIN32(long x)
{
    return x <= 0 ? static_cast<HRESULT>(x)
                  : static_cast<HRESULT>((static_cast<std::uint32_t>(x) & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}
