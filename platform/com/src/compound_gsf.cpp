// The module that reads and writes compound files through libgsf, loaded by the COM
// runtime on the first compound file a process reads or writes (see compound_tree.h).
//
// libgsf names elements in UTF-8 while the file and the layer keep UTF-16 units, so every
// name crosses that boundary exactly: a name that does not come back unit for unit (an
// unpaired surrogate, bytes that are not UTF-8) is refused, never replaced by something
// else, so that an element is never renamed behind its owner's back.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "compound_tree.h"
#include "win/text.h"

namespace {

using com::detail::Element;
using com::detail::ElementPtr;

// A directory nested deeper than this is taken for a corrupt one (a loop in its links).
constexpr int kMaxDepth = 64;

// ---- class ids -----------------------------------------------------------------------

// A class id as the file keeps it: Data1, Data2 and Data3 little-endian, then Data4.
void ClassToBytes(const CLSID& clsid, guint8 (&out)[16])
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<guint8>(clsid.Data1 >> (8 * i));
    out[4] = static_cast<guint8>(clsid.Data2);
    out[5] = static_cast<guint8>(clsid.Data2 >> 8);
    out[6] = static_cast<guint8>(clsid.Data3);
    out[7] = static_cast<guint8>(clsid.Data3 >> 8);
    std::memcpy(out + 8, clsid.Data4, 8);
}

CLSID ClassFromBytes(const guint8 (&in)[16])
{
    CLSID clsid{};
    clsid.Data1 = static_cast<DWORD>(in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<DWORD>(in[3]) << 24));
    clsid.Data2 = static_cast<WORD>(in[4] | (in[5] << 8));
    clsid.Data3 = static_cast<WORD>(in[6] | (in[7] << 8));
    std::memcpy(clsid.Data4, in + 8, 8);
    return clsid;
}

void ReadClass(GsfInfile* directory, Element& into)
{
    guint8 bytes[16] = {};
    if (GSF_IS_INFILE_MSOLE(directory) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(directory), bytes))
        into.clsid = ClassFromBytes(bytes);
}

// ---- reading -------------------------------------------------------------------------

void InitGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

template <class T>
struct GObjectRelease {
    void operator()(T* object) const
    {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectRelease<T>>;

// Fills a storage element from a directory of the file. A stream larger than the file
// itself cannot be genuine: the file holds every byte of it.
HRESULT ReadDirectory(GsfInfile* directory, Element& into, ULONGLONG fileSize, int depth)
{
    if (depth > kMaxDepth) return STG_E_DOCFILECORRUPT;
    const int count = gsf_infile_num_children(directory);
    for (int i = 0; i < count; ++i) {
        const char* name = gsf_infile_name_by_index(directory, i);
        GPtr<GsfInput> child(gsf_infile_child_by_index(directory, i));
        if (!name || !child) return STG_E_DOCFILECORRUPT;
        auto element = std::make_shared<Element>();
        std::optional<std::u16string> wide = win::Utf8ToWideExact(name);
        if (!wide) return STG_E_DOCFILECORRUPT;
        element->name = std::move(*wide);
        if (element->name.empty() || element->name.size() > STG_MAX_NAME_UNITS ||
            !com::detail::WellFormedUtf16(element->name))
            return STG_E_DOCFILECORRUPT;
        if (com::detail::FindChild(into, element->name)) return STG_E_DOCFILECORRUPT;
        const bool isDirectory = GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        if (isDirectory) {
            element->storage = true;
            ReadClass(GSF_INFILE(child.get()), *element);
            const HRESULT hr = ReadDirectory(GSF_INFILE(child.get()), *element, fileSize, depth + 1);
            if (FAILED(hr)) return hr;
        } else {
            const gsf_off_t size = gsf_input_size(child.get());
            if (size < 0 || static_cast<ULONGLONG>(size) > fileSize) return STG_E_DOCFILECORRUPT;
            element->data.resize(static_cast<size_t>(size));
            if (size > 0 && !gsf_input_read(child.get(), static_cast<size_t>(size), element->data.data()))
                return STG_E_DOCFILECORRUPT;
        }
        com::detail::InsertChild(into, std::move(element));
    }
    return S_OK;
}

HRESULT Parse(const BYTE* bytes, size_t size, Element& root)
{
    try {
        InitGsf();
        GPtr<GsfInput> input(gsf_input_memory_new(bytes, static_cast<gsf_off_t>(size), FALSE));
        if (!input) return STG_E_INSUFFICIENTMEMORY;
        GError* error = nullptr;
        GPtr<GsfInfile> file(gsf_infile_msole_new(input.get(), &error));
        if (error) g_error_free(error);
        if (!file) return STG_E_DOCFILECORRUPT;
        ReadClass(file.get(), root);
        return ReadDirectory(file.get(), root, size, 0);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// ---- writing -------------------------------------------------------------------------

HRESULT WriteDirectory(GsfOutfile* directory, const Element& from)
{
    for (const ElementPtr& child : from.children) {
        const std::optional<std::string> name = win::WideToUtf8Exact(child->name);
        if (!name) return STG_E_INVALIDNAME;
        GPtr<GsfOutput> out(gsf_outfile_new_child(directory, name->c_str(), child->storage));
        if (!out) return STG_E_WRITEFAULT;
        if (child->storage && child->clsid != GUID_NULL) {
            guint8 bytes[16];
            ClassToBytes(child->clsid, bytes);
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.get()), bytes);
        }
        HRESULT hr = S_OK;
        if (child->storage)
            hr = WriteDirectory(GSF_OUTFILE(out.get()), *child);
        else if (!child->data.empty() && !gsf_output_write(out.get(), child->data.size(), child->data.data()))
            hr = STG_E_WRITEFAULT;
        if (!gsf_output_close(out.get()) && SUCCEEDED(hr)) hr = STG_E_WRITEFAULT;
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT Serialise(const Element& root, std::vector<BYTE>& bytes)
{
    try {
        InitGsf();
        GPtr<GsfOutput> memory(gsf_output_memory_new());
        if (!memory) return STG_E_INSUFFICIENTMEMORY;
        HRESULT hr = S_OK;
        {
            GPtr<GsfOutfile> file(gsf_outfile_msole_new(memory.get()));
            if (!file) return STG_E_INSUFFICIENTMEMORY;
            if (root.clsid != GUID_NULL) {
                guint8 id[16];
                ClassToBytes(root.clsid, id);
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(file.get()), id);
            }
            hr = WriteDirectory(file.get(), root);
            if (!gsf_output_close(GSF_OUTPUT(file.get())) && SUCCEEDED(hr)) hr = STG_E_WRITEFAULT;
        }
        if (FAILED(hr)) return hr;
        const gsf_off_t size = gsf_output_size(memory.get());
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
        if (size < 0 || (size > 0 && !data)) return STG_E_WRITEFAULT;
        bytes.assign(data, data + size);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

const com::detail::CompoundCodec kCodec{Parse, Serialise};

}  // namespace

extern "C" __attribute__((visibility("default"))) const com::detail::CompoundCodec* QelCompoundCodec()
{
    return &kCodec;
}
