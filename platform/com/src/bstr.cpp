// BSTR: a block of [4-byte byte length][text][2-byte terminator], padded to a multiple
// of 8 bytes; the BSTR points at the text, 4 bytes into the block.
#include <cstdlib>
#include <cstring>

#include "com/oleauto.h"

namespace {

constexpr size_t kPrefix = sizeof(DWORD);
// Keeps the length word and every size computed from it far from overflow.
constexpr size_t kMaxBytes = 0x7FFFFFF0u;

BYTE* block_of(BSTR text) { return reinterpret_cast<BYTE*>(text) - kPrefix; }

// A BSTR of `bytes` bytes, all zero, terminator included.
BSTR alloc_bytes(size_t bytes)
{
    if (bytes > kMaxBytes) return nullptr;
    const size_t total = (kPrefix + bytes + sizeof(OLECHAR) + 7) & ~size_t{7};
    BYTE* block = static_cast<BYTE*>(std::calloc(1, total));
    if (!block) return nullptr;
    const DWORD length = static_cast<DWORD>(bytes);
    std::memcpy(block, &length, sizeof length);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

size_t wide_length(const OLECHAR* text)
{
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    BSTR text = alloc_bytes(size_t{ui} * sizeof(OLECHAR));
    if (text && strIn && ui) std::memcpy(text, strIn, size_t{ui} * sizeof(OLECHAR));
    return text;
}

BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz) return nullptr;
    const size_t n = wide_length(psz);
    if (n > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(n));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len)
{
    BSTR text = alloc_bytes(len);
    if (text && psz && len) std::memcpy(text, psz, len);
    return text;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    if (!pbstr) return FALSE;
    // Allocate before freeing: psz may lie inside the old text.
    BSTR fresh = SysAllocString(psz);
    if (psz && !fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstrString)
{
    if (bstrString) std::free(block_of(bstrString));
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr) return 0;
    DWORD length = 0;
    std::memcpy(&length, block_of(bstr), sizeof length);
    return length;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }
