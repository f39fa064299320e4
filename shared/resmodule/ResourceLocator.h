// Finding modules through the registration of the system's COM servers: the server file
// of a program id, and the resource library TavResources that lies beside a server (or,
// in a development tree, in its own project folder).
//
// Every failure falls back to the TavResources library beside the module that contains
// this code (the server that asks), never to one found along a search path. The caller
// owns a returned handle and frees it with FreeLibrary; null means even that failed.
#pragma once

#include <string>

#include "win/types.h"

// The module of the program id's registered in-process server, loaded from its path.
template <typename Ch>
HMODULE LocateResourceDll(const Ch* progId);

// TavResources as it lies relative to the program id's registered server.
template <typename Ch>
HMODULE LocateResourceDllDev(const Ch* progId);

// The full path of the program id's registered in-process server, or an empty text.
template <typename Ch>
std::basic_string<Ch> GetServerPath(const Ch* progId);

// Whether this build looks for TavResources in a development tree (the build option
// QEL_DEV_RESOURCE_FOLDERS, off by default and in every release build).
#ifndef QEL_DEV_RESOURCE_FOLDERS
#define QEL_DEV_RESOURCE_FOLDERS 0
#endif
inline constexpr bool kDevResourceFolders = QEL_DEV_RESOURCE_FOLDERS != 0;

// Where TavResources lies for a server file: with devFolders, a server in a development
// tree's Debug (or Release) output folder finds it four levels up, below
// Morvil\TavResources\Debug (or \Release); otherwise, and for an installed server, in the
// server's own folder. Empty when the server path is too short for the form it calls for.
template <typename Ch>
std::basic_string<Ch> resource_dll_dev_path(const std::basic_string<Ch>& serverPath,
                                            bool devFolders = kDevResourceFolders);

// The last resort of the locators: TavResources beside the module that contains this code,
// or, when that module's folder is unknown, the program's folder.
HMODULE load_resource_dll_beside_caller();
