// The program's icon (resource 128): a report template with a thermal strip, mended with
// a spanner.
#include <iterator>
#include <vector>

#include "TemplateUtilityDlg.h"
#include "win/icon.h"
#include "win/module.h"

namespace {

// Maps each letter used in kIcon to a colour.
const win::IconPaletteEntry kPalette[] = {
    {'k', 0x202020},  // outline
    {'w', 0xFFFFFF},  // page
    {'f', 0xC8C8C8},  // the folded corner
    {'s', 0x808080},  // lines of text
    {'r', 0xD02010},  // hot
    {'o', 0xF08020},
    {'y', 0xF0D030},
    {'b', 0x2040C0},  // cold
    {'g', 0x208030},  // the spanner
};

// One string per pixel row, one character per pixel, drawn with the letters of kPalette. The 32
// rows of 32 characters match the size that IconBytes declares for the group.
const char* const kIcon[] = {
    "................................",
    "................................",
    ".....kkkkkkkkkkkkkkkk...........",
    ".....kwwwwwwwwwwwwwwkk..........",
    ".....kwwwwwwwwwwwwwwkfk.........",
    ".....kwwrrroooyyyybbkffk........",
    ".....kwwrrroooyyyybbkfffk.......",
    ".....kwwrrroooyyyybbkffffk......",
    ".....kwwwwwwwwwwwwwwkkkkkkk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwsssssssssssssssswwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwsssssssssssssssswwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwwwwwwwwwwwwwwwwwwwk.....",
    ".....kwwsssssssssssssssswwk.....",
    ".....kwwwwwwwwwwwwwwwwggggk.....",
    ".....kwwwwwwwwwwwwwwwwgwwgk.....",
    ".....kwwwwwwwwwwwwwwwggwwgk.....",
    ".....kwwwwwwwwwwwwwwggggggk.....",
    ".....kwwwwwwwwwwwwwgggwwwwk.....",
    ".....kwwwwwwwwwwwwgggwwwwwk.....",
    ".....kwwwwwwwwwwwgggwwwwwwk.....",
    ".....kwwwwwwwwwwgggwwwwwwwk.....",
    ".....kwwwwwwwgggggwwwwwwwwk.....",
    ".....kwwwwwwwggggwwwwwwwwwk.....",
    ".....kwwwwwwwgggwwwwwwwwwwk.....",
    ".....kkkkkkkkkkkkkkkkkkkkkk.....",
    "................................",
    "................................"
};

struct IconBytes {
    // image must be declared before group because group's initializer reads image.size(). Members
    // are initialized in the order they are declared.
    std::vector<BYTE> image = win::IconImageFromRows(kIcon, static_cast<int>(std::size(kIcon)), kPalette,
                                                     static_cast<int>(std::size(kPalette)));
    // Describes one 32 by 32 image of the size built above. The image data itself is listed under
    // RT_ICON with ID 1 in kResources.
    std::vector<BYTE> group = win::IconGroupOf(32, 32, static_cast<DWORD>(image.size()), 1);
};

// A namespace-scope object, so it lives for the whole program. kResources holds pointers into its
// vectors.
const IconBytes kIconBytes;

// Defined after kIconBytes in the same file, so its data() pointers are taken after both vectors
// are built. The group ID is the one SetIcons passes to LoadImageW.
const QEL_RESOURCE_ENTRY kResources[] = {
    {14 /* RT_GROUP_ICON */, tmplmgr::IDI_TEMPLATE_UTILITY, kIconBytes.group.data(),
     static_cast<DWORD>(kIconBytes.group.size())},
    {3 /* RT_ICON */, 1, kIconBytes.image.data(), static_cast<DWORD>(kIconBytes.image.size())},
};

}  // namespace

QEL_DEFINE_RESOURCE_TABLE(kResources)
