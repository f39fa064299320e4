// A dragged virtual file's group descriptor as the viewer reads it: the first byte picks
// the layout (odd: wide), the rest is the descriptor's global memory. The name read must
// stay within the first descriptor, and the name the copy gets names a file of the folder
// it goes into: no separator, not empty, not "." or "..".
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "ViewerDrop.h"
#include "ole/oleidl.h"

namespace qelfuzz {

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "drop descriptor: %s\n", what);
    std::abort();
}

Bytes Descriptor(bool wide, const std::u16string& name)
{
    const std::size_t each = wide ? sizeof(FILEDESCRIPTORW) : sizeof(FILEDESCRIPTORA);
    Bytes b(1 + 4 + each, 0);
    b[0] = wide ? 1 : 0;
    b[1] = 1;
    for (std::size_t i = 0; i < name.size() && i < MAX_PATH; ++i) {
        if (wide) {
            b[1 + 4 + 72 + 2 * i] = static_cast<std::uint8_t>(name[i] & 0xFF);
            b[1 + 4 + 72 + 2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
        } else {
            b[1 + 4 + 72 + i] = static_cast<std::uint8_t>(name[i]);
        }
    }
    return b;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("wide.fgd", Descriptor(true, u"sub\\img.jpg"));
    seeds.Add("ansi.fgd", Descriptor(false, u"mail\\IR_0001.jpg"));
    seeds.Add("dots.fgd", Descriptor(true, u"..\\.."));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    const bool wide = data[0] & 1;
    const std::optional<std::u16string> name = qelviewer::FirstDescriptorName(data.subspan(1), wide);
    if (!name) return;
    if (name->size() > MAX_PATH) Fail("a name longer than its field");
    const std::optional<std::u16string> leaf = qelviewer::DroppedFileLeaf(*name);
    if (!leaf) return;
    if (leaf->empty() || *leaf == u"." || *leaf == u"..") Fail("a name that names no file");
    if (leaf->find_first_of(u"\\/") != std::u16string::npos) Fail("a name with a folder part");
}

}  // namespace qelfuzz
