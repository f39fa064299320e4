// The shell's side of a drop on a file, as a library: the shell stand-in plays it, and so
// do the tests of drop handlers.
//
// A file type names its drop handler in the registry under HKEY_CLASSES_ROOT:
// ".ext\shellex\DropHandler" holds the handler's class id; when ".ext"'s default value
// names another key (a program id or "CLSID\{...}"), that key's shellex\DropHandler is
// looked at first. The shell creates the handler, hands it the file (IPersistFile::Load),
// then plays DragEnter, DragOver and Drop with a data object holding the dropped paths as
// CF_HDROP, and releases it.
#pragma once

#include <string>
#include <vector>

#include "com/ptr.h"
#include "ole/oleidl.h"

namespace shell {

// What the handler answered at each step of a drop.
struct DropTrace {
    HRESULT load = E_FAIL;
    HRESULT enter = E_FAIL;
    HRESULT over = E_FAIL;
    HRESULT drop = E_FAIL;
    DWORD enterEffect = 0;
    DWORD overEffect = 0;
    DWORD dropEffect = 0;
};

// The key of the file's type below HKEY_CLASSES_ROOT: the extension's key, or the key its
// default value names. Empty when the extension is not registered.
std::u16string FileTypeKey(const std::u16string& file);
// The class id of the drop handler registered for the file's type;
// REGDB_E_CLASSNOTREG when there is none.
HRESULT DropHandlerOf(const std::u16string& file, CLSID* clsid);
// A data object offering the paths as CF_HDROP (content aspect, global memory), a new
// block for every GetData.
CComPtr<IDataObject> MakeFileDropData(const std::vector<std::u16string>& paths);
// Plays the drop of the data on the file. The handler's own answers are in trace; the
// result is the first failure of finding, creating or loading the handler, else S_OK.
HRESULT PlayDrop(const std::u16string& file, IDataObject* data, DropTrace* trace = nullptr);
HRESULT PlayDrop(const std::u16string& file, const std::vector<std::u16string>& paths, DropTrace* trace = nullptr);
// The argument vector of the type's open command for the file: the registered command
// line split as the platform splits one, each "%1" replaced by the file's path (and the
// file added at the end when no argument names it). REGDB_E_KEYMISSING when the type has
// no open command.
HRESULT OpenCommandOf(const std::u16string& file, std::vector<std::u16string>& argv);

}  // namespace shell
