// SAFEARRAY vectors. The descriptor sits in a block behind its element type, so the type
// of any array made here can be read back; the elements are a separate zeroed block.
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

#include "com/oleauto.h"

namespace {

// vt sits just before the descriptor, so block_of can step back from a SAFEARRAY pointer to its
// Block. SafeArrayDestroy and SafeArrayGetVartype therefore expect arrays returned by
// SafeArrayCreateVector.
struct Block {
    VARTYPE vt;
    SAFEARRAY array;
};

// The element size of a type a SAFEARRAY may hold, with its feature flag; 0 for others.
ULONG element_size(VARTYPE vt, USHORT* features)
{
    *features = FADF_HAVEVARTYPE;
    // Every supported type gets FADF_HAVEVARTYPE. Types that hold strings, interfaces or variants
    // also get the flag SafeArrayDestroy uses to release each element.
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: *features |= FADF_BSTR; return sizeof(BSTR);
    case VT_UNKNOWN: *features |= FADF_UNKNOWN; return sizeof(IUnknown*);
    case VT_DISPATCH: *features |= FADF_DISPATCH; return sizeof(IDispatch*);
    case VT_VARIANT: *features |= FADF_VARIANT; return sizeof(VARIANT);
    default: return 0;
    }
}

Block* block_of(SAFEARRAY* psa)
{
    // Subtracting the member's offset turns the descriptor pointer back into its enclosing Block.
    return reinterpret_cast<Block*>(reinterpret_cast<char*>(psa) - offsetof(Block, array));
}

// nDim is 1-based. The upper bound is summed in 64 bits so it cannot wrap; an empty array with
// lower bound 0 reports an upper bound of -1.
HRESULT bound(SAFEARRAY* psa, UINT nDim, LONG* out, bool upper)
{
    if (!psa || !out) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    // Bounds are stored last dimension first.
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    *out = upper ? static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1) : b.lLbound;
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    USHORT features = 0;
    const ULONG size = element_size(vt, &features);
    if (size == 0) return nullptr;
    // The last index must fit a LONG: lower bound 2147483000 with 1000 elements is refused. With
    // no elements the sum is lLbound - 1, which always fits.
    if (static_cast<long long>(lLbound) + cElements - 1 > std::numeric_limits<LONG>::max()) return nullptr;
    // Refuses counts whose byte size would overflow a ULONG before calloc multiplies them.
    if (cElements > std::numeric_limits<ULONG>::max() / size) return nullptr;
    // Value-initialised, so the lock count and every other descriptor field start at zero.
    auto* block = new (std::nothrow) Block{};
    if (!block) return nullptr;
    void* data = nullptr;
    // An empty vector has a null pvData and allocates nothing.
    if (cElements > 0) {
        // calloc zeroes the elements, so elements never assigned are null strings, null pointers
        // or VT_EMPTY variants when SafeArrayDestroy walks them.
        data = std::calloc(cElements, size);
        if (!data) {
            delete block;
            return nullptr;
        }
    }
    block->vt = vt;
    block->array.cDims = 1;
    block->array.fFeatures = features;
    block->array.cbElements = size;
    block->array.pvData = data;
    block->array.rgsabound[0] = SAFEARRAYBOUND{cElements, lLbound};
    return &block->array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (!psa) return S_OK;
    // Only the first dimension is counted; arrays made here have exactly one.
    const ULONG n = psa->rgsabound[0].cElements;
    if (psa->pvData) {
        // Elements are released by the feature flag set at creation: strings freed, non-null
        // interfaces released, variants cleared.
        if (psa->fFeatures & FADF_BSTR) {
            for (ULONG i = 0; i < n; ++i) SysFreeString(static_cast<BSTR*>(psa->pvData)[i]);
        } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            for (ULONG i = 0; i < n; ++i)
                if (IUnknown* p = static_cast<IUnknown**>(psa->pvData)[i]) p->Release();
        } else if (psa->fFeatures & FADF_VARIANT) {
            for (ULONG i = 0; i < n; ++i) VariantClear(&static_cast<VARIANT*>(psa->pvData)[i]);
        }
        std::free(psa->pvData);
    }
    delete block_of(psa);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) { return bound(psa, nDim, plLbound, false); }

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) { return bound(psa, nDim, plUbound, true); }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt)
{
    if (!psa || !pvt) return E_INVALIDARG;
    // Every array made by SafeArrayCreateVector carries this flag.
    if (!(psa->fFeatures & FADF_HAVEVARTYPE)) return E_INVALIDARG;
    *pvt = block_of(psa)->vt;
    return S_OK;
}
