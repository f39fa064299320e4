// Files. Paths are the operating system's (UTF-16 here, UTF-8 at the system call). A
// failure sets the last error to the system error code that matches errno.
#pragma once

#include <string_view>

#include "win/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
// A symbolic link: the search reports it with the attributes of what it points to, so a
// walk that must not follow links can tell.
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
// The system error code for an errno value.
DWORD ErrnoToWin32(int err);

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, const void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead, void* lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped);
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER* lpNewFilePointer, DWORD dwMoveMethod);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER* lpFileSize);
DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh);
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
// The C runtime descriptor behind a file handle (for libraries that read through stdio);
// -1 for a bad handle. It stays the handle's: CloseHandle closes it.
int FileHandleToFd(HANDLE hFile);

DWORD GetFileAttributesW(LPCWSTR lpFileName);
// Only the read-only bit is kept by the system here, as the file's write permission: set,
// every write permission goes; clear, the owner may write. The file's other permissions
// stay as they are, and the other attribute bits are taken and not kept.
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
// TRUE when a file or folder exists at the path.
BOOL PathFileExistsW(LPCWSTR pszPath);
// Whether the path names a folder (FILE_ATTRIBUTE_DIRECTORY when it does, else FALSE).
BOOL PathIsDirectoryW(LPCWSTR pszPath);
BOOL DeleteFileW(LPCWSTR lpFileName);
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
BOOL CreateDirectoryW(LPCWSTR lpPathName, const void* lpSecurityAttributes);
BOOL RemoveDirectoryW(LPCWSTR lpPathName);
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// The absolute form of a path, worked out from its text alone (the file need not exist):
// a relative path is taken from the current folder, backslashes become the platform's
// separator, "." and ".." parts are resolved, a separator at the end stays. Returns the
// length copied (without terminator), the size needed (with terminator) when nBufferLength
// is too small, or 0 for a null or empty name (ERROR_INVALID_NAME). *lpFilePart, when asked
// for, points at the last part in the buffer, or is null when the path ends in a separator.
DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
// With uUnique 0, creates the file exclusively (O_EXCL) and returns the number used, 0 on
// failure; another number only names the file (<path>/<3 letters of prefix><hex>.tmp).
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// The 8-bit forms: names are Windows-1252, converted at the call; otherwise as the wide
// forms.
DWORD GetFileAttributesA(LPCSTR lpFileName);
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
BOOL CreateDirectoryA(LPCSTR lpPathName, const void* lpSecurityAttributes);
BOOL DeleteFileA(LPCSTR lpFileName);
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
BOOL PathFileExistsA(LPCSTR pszPath);
BOOL PathIsDirectoryA(LPCSTR pszPath);
// The folder's name is given in Windows-1252: a folder without that form gives 0 with
// ERROR_NO_UNICODE_TRANSLATION.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);

// Paths have no short 8.3 form here: the path itself is the short form. Returns the
// length copied (without terminator), the size needed (with terminator) when cchBuffer is
// too small, or 0 when the path does not exist (ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND). Source and buffer may be the same.
DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);
DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer);

// Finding files. The pattern is a folder and a last part with the platform's wildcards:
// "*" any run of characters, "?" one character, compared without regard to case; a
// pattern ending in ".*" also takes names without a dot, and "*.*" every name. So "*.*g"
// takes "a.jpg" and "b.img" but not "noext". Entries come in the order of the folder's
// listing, "." and ".." included when they match, as the platform gives them. A name
// that does not fit cFileName (MAX_PATH with terminator) or has no Windows-1252 form is
// passed over by the A forms.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};

// INVALID_HANDLE_VALUE when nothing matches (ERROR_FILE_NOT_FOUND) or the folder is
// missing (ERROR_PATH_NOT_FOUND). FindNext gives FALSE with ERROR_NO_MORE_FILES at the end.
HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData);
BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData);
HANDLE FindFirstFileW(LPCWSTR lpFileName, WIN32_FIND_DATAW* lpFindFileData);
BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

namespace win {

// The platform's wildcard match of one name against the last part of a pattern.
bool MatchFilePattern(std::u16string_view pattern, std::u16string_view name);

// For tests, whose rights may ignore a read-only folder: the next create for writing of
// the file at the path (CreateFileW with GENERIC_WRITE, whatever the disposition; the
// target of MoveFileExW or CopyFileW), or the next WriteFile to a handle opened on it,
// fails with the system error, once. A folder's path arms that for every file directly in
// it (the first of them takes it). A path armed again gets the new error; error 0 takes
// it away.
void FailNextWrite(std::u16string_view path, DWORD error);
void ClearWriteFailures();

}  // namespace win

// An MS-DOS date (day, month, years since 1980) and time (two-second units, minute, hour)
// as a file time, taken as it stands (no time zone applied). FALSE for a field out of
// range (a 31 April, an hour 24) or a null pointer.
BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, FILETIME* lpFileTime);
// A local file time as UTC, by the process's time zone (TZ) with its daylight saving rule
// at that moment. FALSE for a null pointer or a time the system cannot place.
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, FILETIME* lpFileTime);
