// Colour conversions, the default palette and the special colours.
#include "palette/PaletteColors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qel::palette {

namespace {

// Limits, then truncates toward zero (the limits keep the value inside a byte).
BYTE LimitTruncate(float v, float lo, float hi)
{
    return static_cast<BYTE>(std::clamp(v, lo, hi));
}

}  // namespace

RgbBytes YCbCrToRgb(float y, float cr, float cb)
{
    const float a = 1.164f * (y - 16.0f);
    const float red = a + 1.596f * (cr - 128.0f);
    const float green = a - 0.813f * (cr - 128.0f) - 0.391f * (cb - 128.0f);
    const float blue = a + 2.018f * (cb - 128.0f);
    return {LimitTruncate(red, 0.0f, 255.0f), LimitTruncate(green, 0.0f, 255.0f), LimitTruncate(blue, 0.0f, 255.0f)};
}

YCrCbBytes RgbToYCbCr(BYTE red, BYTE green, BYTE blue)
{
    const float r = red, g = green, b = blue;
    const float y = 0.257f * r + 0.504f * g + 0.098f * b + 16.0f;
    const float cb = -0.148f * r - 0.291f * g + 0.439f * b + 128.0f;
    const float cr = 0.439f * r - 0.368f * g - 0.071f * b + 128.0f;
    return {LimitTruncate(y, 16.0f, 255.0f), LimitTruncate(cr, 16.0f, 255.0f), LimitTruncate(cb, 16.0f, 255.0f)};
}

namespace {

// The ramp's components are whole numbers limited to the video range.
float RoundLimit(float v)
{
    return std::clamp(std::round(v), 16.0f, 239.0f);
}

}  // namespace

std::vector<BYTE> DefaultPaletteColors()
{
    std::vector<BYTE> colors;
    colors.reserve(kDefaultPaletteColors * 3);
    for (int i = 0; i < kDefaultPaletteColors; ++i) {
        // The powers are exact integers; the cubics are evaluated in single precision.
        const float fi = static_cast<float>(i);
        const float i2 = static_cast<float>(i * i);
        const float i3 = static_cast<float>(i * i * i);
        const float y = RoundLimit(fi + 16.0f);
        const float cr = RoundLimit(0.0000148f * i3 - 0.012f * i2 + 2.03f * fi + 101.0f);
        const float cb = RoundLimit(0.000136f * i3 - 0.0424f * i2 + 2.65f * fi + 140.0f);
        const RgbBytes c = YCbCrToRgb(y, cr, cb);
        colors.insert(colors.end(), {c.blue, c.green, c.red});
    }
    return colors;
}

}  // namespace qel::palette

void CSpecialColors::SetDefaults()
{
    // Stored bytes, blue first.
    static constexpr std::array<BYTE, 24> kDefaults = {
        0,   0,   0,    // black
        255, 0,   0,    // below the camera range, invalid
        0,   0,   199,  // above the camera range
        100, 100, 100,  // below the scale
        150, 150, 150,  // above the scale
        45,  153, 72,   // first isotherm default
        22,  160, 229,  // second isotherm default
        255, 255, 0,    // measurements
    };
    m_bytes = kDefaults;
}

void CSpecialColors::Clear() { m_bytes.fill(0); }

std::array<BYTE, 3> CSpecialColors::Get(int i) const
{
    if (i < 0 || i >= qel::palette::kSpecialColorCount) return {0, 0, 0};
    const std::size_t at = static_cast<std::size_t>(i) * 3;
    return {m_bytes[at], m_bytes[at + 1], m_bytes[at + 2]};
}

void CSpecialColors::Get(int i, BYTE* bgr) const
{
    const std::array<BYTE, 3> c = Get(i);
    std::memcpy(bgr, c.data(), 3);
}

void CSpecialColors::Set(int i, const BYTE* bgr) { Set(i, bgr[0], bgr[1], bgr[2]); }

void CSpecialColors::Set(int i, BYTE blue, BYTE green, BYTE red)
{
    if (i < 0 || i >= qel::palette::kSpecialColorCount) return;
    const std::size_t at = static_cast<std::size_t>(i) * 3;
    m_bytes[at] = blue;
    m_bytes[at + 1] = green;
    m_bytes[at + 2] = red;
}

void CSpecialColors::SetBytes(std::span<const BYTE, 24> bytes) { std::copy(bytes.begin(), bytes.end(), m_bytes.begin()); }
