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

namespace {

using com::detail::Element;
using com::detail::ElementPtr;

// A directory nested deeper than this is taken for a corrupt one (a loop in its links).
constexpr int kMaxDepth = 64;

// ---- names ---------------------------------------------------------------------------

std::optional<std::string> ExactUtf8(std::u16string_view name)
{
    if (!com::detail::WellFormedUtf16(name)) return std::nullopt;
    std::string out;
    out.reserve(name.size() * 3);
    for (size_t i = 0; i < name.size(); ++i) {
        char32_t cp = name[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (name[++i] - 0xDC00);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Well-formed UTF-8 only: no overlong forms, no encoded surrogates, nothing past U+10FFFF,
// no sequence cut short.
std::optional<std::u16string> ExactUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        int length = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            return std::nullopt;
        }
        if (utf8.size() - i < static_cast<size_t>(length)) return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        i += static_cast<size_t>(length);
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    return out;
}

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
        std::optional<std::u16string> wide = ExactUtf16(name);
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
        const std::optional<std::string> name = ExactUtf8(child->name);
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
