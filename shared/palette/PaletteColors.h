// What every palette of the system is made of: colours of 3 bytes in the order blue, green,
// red (the byte order of a 24-bit DIB pixel), the eight special colours, the default
// palette and the conversions between RGB and YCbCr. The SDK renders with them and the
// dialog manager previews with them, so both show the same colours.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "win/gdi.h"
#include "win/types.h"

namespace qel::palette {

// Special colour roles (indices into CSpecialColors).
enum SpecialColorIndex : int {
    SPC_BLACK = 0,        // always black
    SPC_UNDERFLOW = 1,    // below the camera range, invalid values
    SPC_OVERFLOW = 2,     // above the camera range
    SPC_BELOW_SCALE = 3,
    SPC_ABOVE_SCALE = 4,
    SPC_ISO_FIRST = 5,    // the two default isotherm colours, used in turn
    SPC_ISO_SECOND = 6,
    SPC_MEASUREMENT = 7,  // the default measurement colour
};

inline constexpr int kSpecialColorCount = 8;

// The default palette: 224 colours from a cubic ramp in YCbCr, of kind 2.
inline constexpr LONG kDefaultPaletteColors = 224;
inline constexpr BYTE kDefaultPaletteKind = 2;
std::vector<BYTE> DefaultPaletteColors();

// A COLORREF (red | green << 8 | blue << 16) from 3 bytes blue, green, red.
inline constexpr COLORREF BgrToColorRef(const BYTE* bgr)
{
    return static_cast<COLORREF>(bgr[2]) | (static_cast<COLORREF>(bgr[1]) << 8) | (static_cast<COLORREF>(bgr[0]) << 16);
}

// ITU-R BT.601 in single precision. YCbCrToRgb limits each channel to 0..255 and truncates;
// RgbToYCbCr limits each to 16..255 and truncates.
struct RgbBytes {
    BYTE red, green, blue;
};
struct YCrCbBytes {
    BYTE y, cr, cb;
};
RgbBytes YCbCrToRgb(float y, float cr, float cb);
YCrCbBytes RgbToYCbCr(BYTE red, BYTE green, BYTE blue);

}  // namespace qel::palette

// Eight colours of 3 bytes.
class CSpecialColors {
public:
    // The defaults of a new palette.
    CSpecialColors() { SetDefaults(); }
    void SetDefaults();
    // All eight black (the start of a palette-file load).
    void Clear();

    // The 3 bytes of entry i; black for an entry above 7 (or below 0).
    std::array<BYTE, 3> Get(int i) const;
    void Get(int i, BYTE* bgr) const;
    void Set(int i, const BYTE* bgr);
    void Set(int i, BYTE blue, BYTE green, BYTE red);
    // The 24 bytes in order.
    std::span<const BYTE, 24> Bytes() const { return m_bytes; }
    void SetBytes(std::span<const BYTE, 24> bytes);

    bool operator==(const CSpecialColors& o) const { return m_bytes == o.m_bytes; }

private:
    std::array<BYTE, 24> m_bytes{};
};
