// The C runtime's path and folder-listing calls, over the file calls of win/file.h. Names
// are 8-bit (Windows-1252), as the runtime's narrow forms take them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "win/file.h"

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Splits a path into drive ("C:"), folder (up to and with its last separator), name and
// extension (from the last dot of the last part, the dot included). Either separator
// splits. A null out pointer skips that part; each part is cut to fit its _MAX_ size.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);

namespace win {
// The same four parts, each whole however long the path: the file system here has no
// limit of 260 characters, so a caller that must not cut a path splits it with this.
struct PathParts {
    std::string drive;
    std::string dir;
    std::string fname;
    std::string ext;
};
PathParts SplitPath(std::string_view path);
}  // namespace win

#define _A_NORMAL 0x00u
#define _A_RDONLY 0x01u
#define _A_HIDDEN 0x02u
#define _A_SYSTEM 0x04u
#define _A_SUBDIR 0x10u
#define _A_ARCH 0x20u

// attrib carries the whole attribute word of the file search, so a symbolic link also
// shows FILE_ATTRIBUTE_REPARSE_POINT.
struct _finddata_t {
    unsigned attrib;
    std::int64_t time_create;
    std::int64_t time_access;
    std::int64_t time_write;
    std::uint32_t size;
    char name[_MAX_PATH];
};

// The entries of the pattern's folder that match it: "." and ".." first (when they
// match), then the other names in byte order, so a walk is the same on every machine.
// -1 with errno ENOENT when nothing matches or the folder cannot be listed.
intptr_t _findfirst(const char* filespec, _finddata_t* fileinfo);
// 0 for the next entry, -1 with errno ENOENT at the end.
int _findnext(intptr_t handle, _finddata_t* fileinfo);
int _findclose(intptr_t handle);
