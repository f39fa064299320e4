// OLE compound files: a storage holds named streams and named sub-storages.
//
// A compound file is read whole into memory when it is opened; every change to its
// streams and storages lands in that copy at once, and only a commit of the root storage
// (or, when it was opened direct, the release of its last reference) writes the file. The
// commit writes a complete new compound file beside the old one and renames it over it,
// so the file on disk is always the old one or the new one, never a mixture.
//
// Elements are enumerated in the compound file's own order (shorter names first, then the
// names compared in upper case), whatever order they were created in, so that a reader
// walking a storage depth first always meets its elements in the same order.
//
// Share modes and priority storages are nominal: one process, nothing to share with.
#pragma once

#include <vector>

#include "com/objidl.h"

#define STGM_READ 0x00000000u
#define STGM_WRITE 0x00000001u
#define STGM_READWRITE 0x00000002u
#define STGM_SHARE_DENY_NONE 0x00000040u
#define STGM_SHARE_DENY_READ 0x00000030u
#define STGM_SHARE_DENY_WRITE 0x00000020u
#define STGM_SHARE_EXCLUSIVE 0x00000010u
#define STGM_DIRECT 0x00000000u
#define STGM_TRANSACTED 0x00010000u
#define STGM_FAILIFTHERE 0x00000000u
#define STGM_CREATE 0x00001000u
#define STGM_CONVERT 0x00020000u

#define STGC_OVERWRITE 1u
#define STGC_ONLYIFCURRENT 2u

// Names of elements: at most this many UTF-16 units, none of them '/', '\', ':' or '!'.
#define STG_MAX_NAME_UNITS 31u

using SNB = LPOLESTR*;

struct IEnumSTATSTG : IUnknown {
    // The names of the elements fetched are the caller's, freed with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG** ppenum) = 0;

protected:
    ~IEnumSTATSTG() = default;
};
QEL_DECLARE_IID(IEnumSTATSTG, "0000000D-0000-0000-C000-000000000046")

struct IStorage : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateStream(LPCOLESTR pwcsName, DWORD grfMode, DWORD reserved1,
                                                   DWORD reserved2, IStream** ppstm) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenStream(LPCOLESTR pwcsName, void* reserved1, DWORD grfMode,
                                                 DWORD reserved2, IStream** ppstm) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStorage(LPCOLESTR pwcsName, DWORD grfMode, DWORD reserved1,
                                                    DWORD reserved2, IStorage** ppstg) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority, DWORD grfMode,
                                                  SNB snbExclude, DWORD reserved, IStorage** ppstg) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                                             IStorage* pstgDest) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveElementTo(LPCOLESTR pwcsName, IStorage* pstgDest, LPCOLESTR pwcsNewName,
                                                    DWORD grfFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                                   IEnumSTATSTG** ppenum) = 0;
    virtual HRESULT STDMETHODCALLTYPE DestroyElement(LPCOLESTR pwcsName) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenameElement(LPCOLESTR pwcsOldName, LPCOLESTR pwcsNewName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetElementTimes(LPCOLESTR pwcsName, const FILETIME* pctime,
                                                      const FILETIME* patime, const FILETIME* pmtime) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

protected:
    ~IStorage() = default;
};
QEL_DECLARE_IID(IStorage, "0000000B-0000-0000-C000-000000000046")

// S_OK when the file begins with the compound-file signature, S_FALSE when it does not
// (or is shorter), STG_E_FILENOTFOUND when it cannot be read.
HRESULT StgIsStorageFile(LPCOLESTR pwcsName);
// Opens a compound file: STG_E_FILENOTFOUND, STG_E_ACCESSDENIED when it cannot be read,
// STG_E_FILEALREADYEXISTS when it is not a compound file, STG_E_DOCFILECORRUPT when its
// structure does not hold together, STG_E_INSUFFICIENTMEMORY when it does not fit.
HRESULT StgOpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD reserved,
                       IStorage** ppstgOpen);
// A new, empty compound file at the path. An existing file gives STG_E_FILEALREADYEXISTS
// unless STGM_CREATE is given; it is replaced only by the first commit, so it survives a
// storage that is dropped uncommitted. STGM_CONVERT is not offered (STG_E_INVALIDFLAG).
HRESULT StgCreateDocfile(LPCOLESTR pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);

namespace com {
// A compound file held in memory only: a new empty one, or one parsed from bytes (the
// bytes are copied; errors as StgOpenStorage). Commit keeps the changes where they are.
HRESULT CreateMemoryStorage(IStorage** ppstg);
HRESULT OpenMemoryStorage(const BYTE* bytes, SIZE_T size, IStorage** ppstg);
// The bytes of a compound file whose root holds what this storage holds (any storage the
// layer handed out, a sub-storage included). STG_E_INVALIDFUNCTION for another's storage.
HRESULT StorageToBytes(IStorage* pstg, std::vector<BYTE>& bytes);
}  // namespace com
