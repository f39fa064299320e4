// The tree a compound file is held as in memory, and the interface of the module that
// turns bytes into such a tree and back (compound_gsf.cpp, over libgsf). The COM runtime
// loads that module the first time a compound file is read or written, so that a process
// which never touches one never loads libgsf and what libgsf pulls in.
//
// Everything here is inline: the runtime and the module each compile it, and neither
// links the other.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "com/storage.h"

namespace com::detail {

struct Element {
    std::u16string name;  // UTF-16 units, as the file keeps them
    bool storage = false;
    CLSID clsid{};  // a storage's class
    std::vector<BYTE> data;
    std::vector<std::shared_ptr<Element>> children;
};
using ElementPtr = std::shared_ptr<Element>;

inline char16_t NameUpper(char16_t c)
{
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // Latin-1 lower-case letters, except the division sign and y with diaeresis.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

// The compound file's order of names: the shorter first, then unit by unit in upper case.
inline bool NameBefore(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t ua = NameUpper(a[i]);
        const char16_t ub = NameUpper(b[i]);
        if (ua != ub) return ua < ub;
    }
    return false;
}

inline bool SameName(std::u16string_view a, std::u16string_view b) { return !NameBefore(a, b) && !NameBefore(b, a); }

// Whether every surrogate in the name is one half of a pair: only such a name survives the
// trip through the UTF-8 names of the library that writes the file.
inline bool WellFormedUtf16(std::u16string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

inline ElementPtr FindChild(const Element& parent, std::u16string_view name)
{
    for (const ElementPtr& child : parent.children)
        if (SameName(child->name, name)) return child;
    return nullptr;
}

inline void InsertChild(Element& parent, ElementPtr child)
{
    auto at = parent.children.begin();
    while (at != parent.children.end() && !NameBefore(child->name, (*at)->name)) ++at;
    parent.children.insert(at, std::move(child));
}

// Streams keep 32-bit sizes and positions, as the platform's do; a file is read whole, so
// nothing larger than this is opened.
inline constexpr ULONGLONG kMaxCompoundSize = 0x7FFFFFFFull;

// The module's entry points. Parse fills an empty root from a whole compound file (whose
// signature the caller has checked): STG_E_DOCFILECORRUPT when its structure does not hold
// together or a name in it is not one the file can hold, STG_E_INSUFFICIENTMEMORY when it
// does not fit. Serialise writes the tree as a compound file: STG_E_INVALIDNAME for a name
// that cannot be written as it is, STG_E_WRITEFAULT when the library fails.
struct CompoundCodec {
    HRESULT (*parse)(const BYTE* bytes, size_t size, Element& root);
    HRESULT (*serialise)(const Element& root, std::vector<BYTE>& bytes);
};

// The module's file name (in the folder of the COM runtime's own library) and the one
// symbol it exports: a function answering its codec.
inline constexpr const char* kCompoundModule = "libqel_compound.so";
inline constexpr const char* kCompoundCodecSymbol = "QelCompoundCodec";
using CompoundCodecProc = const CompoundCodec* (*)();

}  // namespace com::detail
