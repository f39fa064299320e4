/*
 * Folds Windows system error codes into the few QelError codes that have messages. MapLastError
 * must run before any other call can overwrite the thread's last error.
 */
#include "LastError.h"

#include "QelError.h"
#include "win/file.h"

namespace qel {

LONG MapSystemError(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return QERR_OK;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_FAULT:
    case ERROR_LOCK_VIOLATION:
        return QERR_WRITE_DENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_TOO_MANY_OPEN_FILES:
        return QERR_NO_MEMORY;
    case ERROR_WRITE_PROTECT:
        return QERR_WRITE_PROTECTED;
    case ERROR_SHARING_VIOLATION:
        return QERR_SHARING_VIOLATION;
    case ERROR_DISK_FULL:
        return QERR_DISK_FULL;
    // Every unlisted system error becomes the generic failure.
    default:
        return QERR_FAILED;
    }
}

LONG MapLastError() { return MapSystemError(GetLastError()); }

}  // namespace qel
