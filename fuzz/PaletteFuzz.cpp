// Palette files as a client loads them: IQelPalette::LoadFromFile on the SDK object's
// palette, with an image open, then drawing with the new colours. Seeds are the SDK's
// own palettes written out in the two file forms.
#include <string>

#include "FuzzSupport.h"
#include "palette/PaletteSet.h"
#include "win/text.h"

namespace qelfuzz {

namespace {

CPaletteSet& PaletteOf(CQelIRSDK& sdk) { return *sdk.CQelDib::GetPaletteSet(); }

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    Sdk sdk;
    const std::span<const BYTE> colours = PaletteOf(*sdk).GetColors();
    const std::size_t count = colours.size() / 3;

    // Binary: 103, the colour count at 4, format 1 (colours follow) at 10, six special
    // colours from 11, the kind at 32; the colours as blue, green, red from 120.
    Bytes binary(120, 0);
    binary[0] = 103;
    binary[4] = static_cast<std::uint8_t>(count);
    binary[5] = static_cast<std::uint8_t>(count >> 8);
    binary[10] = 1;
    for (std::size_t k = 0; k < 18; ++k) binary[11 + k] = static_cast<std::uint8_t>(40 * k);
    binary.insert(binary.end(), colours.begin(), colours.end());
    seeds.Add("sdk.pal", binary);

    // Text: the numbers of special and palette colours, then one colour a line as red,
    // green, blue.
    std::string text = "7 " + std::to_string(count) + "\r\n";
    for (int k = 0; k < 7; ++k) text += std::to_string(30 * k) + " " + std::to_string(255 - 30 * k) + " 0\r\n";
    for (std::size_t k = 0; k < count; ++k)
        text += std::to_string(colours[3 * k + 2]) + " " + std::to_string(colours[3 * k + 1]) + " " +
                std::to_string(colours[3 * k]) + "\r\n";
    seeds.Add("sdk.txt", Bytes(text.begin(), text.end()));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk) return;
    if (OpenImage(*sdk, "palette.fff", fffsynth::BuildFff({})) != 0) return;
    const std::u16string path = ScratchFile("input.pal", data);
    BSTR bpath = SysAllocString(path.c_str());
    LONG error = 0;
    (void)PaletteOf(*sdk).LoadFromFile(bpath, &error);
    SysFreeString(bpath);
    if (error == 0) Exercise(*sdk);

    // The dialog manager's previews read the same file through the 8-bit path.
    CPaletteFile::Content content;
    CSpecialColors special;
    if (CPaletteFile::ReadA(win::WideToAnsi(path).c_str(), content, &special) && content.colors.empty()) __builtin_trap();
}

}  // namespace qelfuzz
