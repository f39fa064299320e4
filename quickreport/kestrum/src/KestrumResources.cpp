// The program's icon (resource 1): a chooser page with a thermal strip and the arrow that
// points it at a template.
#include <iterator>
#include <vector>

#include "win/icon.h"
#include "win/module.h"

namespace {

const win::IconPaletteEntry kPalette[] = {
    {'k', 0x202020},  // outline
    {'w', 0xFFFFFF},  // page
    {'r', 0xD02010},  // hot
    {'o', 0xF08020},
    {'y', 0xF0D030},
    {'b', 0x2040C0},  // cold, and the arrow
};

const char* const kIcon[] = {
    "................",
    "..kkkkkkkkk.....",
    "..kwwwwwwwkk....",
    "..kwwwwwwwkwk...",
    "..kwrrooyykkkk..",
    "..kwrrooyybbwk..",
    "..kwwwwwwwwwwk..",
    "..kwkkkkkkkwwk..",
    "..kwwwwwwwwwwk..",
    "..kwkkkkkwwwwk..",
    "..kwwwwwwwwbwk..",
    "..kwwwwwwwwbbk..",
    "..kwwwbbbbbbbbk.",
    "..kwwwwwwwwbbk..",
    "..kkkkkkkkkbkk..",
    "................",
};

struct IconBytes {
    std::vector<BYTE> image = win::IconImageFromRows(kIcon, static_cast<int>(std::size(kIcon)), kPalette,
                                                     static_cast<int>(std::size(kPalette)));
    std::vector<BYTE> group = win::IconGroupOf(16, 16, static_cast<DWORD>(image.size()), 1);
};

const IconBytes kIconBytes;

const QEL_RESOURCE_ENTRY kResources[] = {
    {14 /* RT_GROUP_ICON */, 1, kIconBytes.group.data(), static_cast<DWORD>(kIconBytes.group.size())},
    {3 /* RT_ICON */, 1, kIconBytes.image.data(), static_cast<DWORD>(kIconBytes.image.size())},
};

}  // namespace

QEL_DEFINE_RESOURCE_TABLE(kResources)
