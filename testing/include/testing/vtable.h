// The slot of a virtual member function in its class's vtable, for tests that pin an
// interface's or a class's vtable order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qeltest {

// Read from the pointer to member as the Itanium C++ ABI lays it out (the ARM variant keeps
// the virtual flag in the adjustment instead); -1 for a non-virtual member.
template <class C, class F>
std::ptrdiff_t Slot(F C::*member)
{
    struct Raw {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } raw;
    static_assert(sizeof(member) == sizeof(raw));
    std::memcpy(&raw, &member, sizeof raw);
#if defined(__arm__) || defined(__aarch64__)
    if ((raw.adj & 1) == 0) return -1;
    return static_cast<std::ptrdiff_t>(raw.ptr / sizeof(void*));
#else
    if ((raw.ptr & 1) == 0) return -1;
    return static_cast<std::ptrdiff_t>((raw.ptr - 1) / sizeof(void*));
#endif
}

}  // namespace qeltest
