/*
 * Builds the colours an isotherm draws with, computes the dew-point level that dew-point isotherms
 * colour below, and keeps a CIsotherm's appearance, colour count and colour table in step.
 * SetAppearance, SetRampKind and TakePaletteColors each replace m_colors together with
 * m_nColorCount, while RenderColorCount reads the table's size. CIsoColorMap turns raw values into
 * colour-table indices once the scale has given it a raw range. ToImageItem and TakeImageItem move
 * an isotherm to and from an image's item, and TakeImageItem replays the appearance through
 * SetAppearance.
 */
#include "isotherm/Isotherm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "image/IRImage.h"
#include "palette/IsothermPalette.h"
#include "radiometry/QelObjParams.h"
#include "radiometry/QelUnits.h"

namespace qeliso {

namespace {

// The ramps run over these levels of their main channel.
constexpr LONG kRampFirstLevel = 135;

// Magnus form constants (saturation pressure in kPa, temperature in degrees Celsius).
constexpr double kMagnusE0 = 0.611;
constexpr double kMagnusBase = 2.718281828;
constexpr double kMagnusA = 17.27;
constexpr double kMagnusB = 237.3;
constexpr double kMagnusC = 116.9;
constexpr double kMagnusD = 16.78;

}  // namespace

// Both appearances with a table report the same 120 colours, so m_nColorCount is kRampColors for
// either.
static_assert(kRampColors == qel::palette::kIsothermPaletteColors);
std::span<const BYTE> BuiltInPalette() { return qel::palette::IsothermPalette(); }

std::vector<BYTE> MakeRamp(LONG nKind)
{
    // Kinds outside 1 … 4 give an empty vector, which SetRampKind takes as a refusal.
    if (nKind < kMinRampKind || nKind > kMaxRampKind) return {};
    std::vector<BYTE> out;
    out.reserve(kRampColors * 3);
    // j runs from 135 to 254, which is 120 levels that all fit in a byte; the dim value j / 4 goes
    // from 33 to 63.
    for (LONG j = kRampFirstLevel; j < kRampFirstLevel + kRampColors; ++j) {
        const auto b = static_cast<BYTE>(j / 4);
        const auto c = static_cast<BYTE>(j);
        switch (nKind) {
        // Kinds 1 to 3 put the bright level in the red, blue or green byte of the stored
        // blue-green-red order and the dim level in the other two.
        case 1: out.insert(out.end(), {b, b, c}); break;
        case 2: out.insert(out.end(), {c, b, b}); break;
        case 3: out.insert(out.end(), {b, c, b}); break;
        // The third byte is raised by 10 only while that stays below 255: j = 244 gives 254, and
        // from 245 on it stays j.
        default: out.insert(out.end(), {b, c, static_cast<BYTE>(j < 245 ? j + 10 : j)}); break;
        }
    }
    return out;
}

std::array<BYTE, 3> ColorRefToBgr(DWORD color)
{
    // Example: 0x00FF8000 gives {0xFF, 0x80, 0x00}; each cast keeps only the low byte, so the top
    // byte of the COLORREF is dropped.
    return {static_cast<BYTE>(color >> 16), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color)};
}

bool IsValidType(LONG nType)
{
    return nType == ISO_ABOVE || nType == ISO_BELOW || nType == ISO_INTERVAL || nType == ISO_DEWPOINT;
}

std::optional<double> DewPoint(double dAtmTempKelvin, double dRelHum)
{
    // Without water in the air (or without a number) there is no dew point; the
    // logarithm of 0 would make every level NaN.
    if (!std::isfinite(dRelHum) || dRelHum <= 0.0 || !std::isfinite(dAtmTempKelvin)) return std::nullopt;
    // A humidity of 1.5 is taken as saturated air (1.0).
    const double rh = std::min(dRelHum, 1.0);
    const double t = qelrad::KelvinToCelsius(dAtmTempKelvin);
    // At −237.3 °C or below, the exponent's denominator is zero or negative.
    if (t + kMagnusB <= 0.0) return std::nullopt;
    // Example: 20 °C and RH 0.5 give an exponent of 1.342, e ≈ 0.611 × 3.828 × 0.5 ≈ 1.169, d ≈
    // 0.157, and Td ≈ 154.06 / 16.62 ≈ 9.3 °C.
    const double e = kMagnusE0 * std::pow(kMagnusBase, kMagnusA * t / (t + kMagnusB)) * rh;
    const double d = std::log(e);
    // At d = 16.78 the denominator below becomes zero, and above it the sign flips.
    if (!std::isfinite(d) || d >= kMagnusD) return std::nullopt;
    const double td = qelrad::CelsiusToKelvin((kMagnusB * d + kMagnusC) / (kMagnusD - d));
    if (!std::isfinite(td)) return std::nullopt;
    return td;
}

std::optional<double> DewPointOf(CIRImage& image)
{
    const CQelObjParams* params = image.GetObjParams();
    if (!params) return std::nullopt;
    const auto td = DewPoint(params->GetAtmTemp(), params->GetRelHum());
    if (!td) return std::nullopt;
    // A temperature in kelvin, taken into whatever the image delivers.
    double v = *td;
    // A failed conversion or a non-finite result gives nothing rather than a level in the wrong
    // unit.
    if (!image.ConvertValueFrom(TUNIT_K, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

double DewPointForScale(double dAtmTempKelvin, double dRelHum)
{
    // Callers that can't take an optional get NaN, and NaN fails every comparison.
    return DewPoint(dAtmTempKelvin, dRelHum).value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace qeliso

// ---- CIsoColorMap --------------------------------------------------------------------------

void CIsoColorMap::SetRawRange(WORD nFirstRaw, LONG nRawCount)
{
    firstRaw = nFirstRaw;
    rawCount = nRawCount;
    // With 0 or 1 raw values there is no slope; scale 0 pins every raw value to a single end
    // index.
    if (nRawCount < 2) {
        scale = 0.0;
        offset = type == ISO_ABOVE ? lastIndex : firstIndex;
        return;
    }
    // Example: indices 0 … 119 over raw 1000 … 1240 (count 241) give a scale of 119 / 240 ≈ 0.496
    // and an offset ≈ −495.8, so raw 1000 maps to 0 and raw 1240 to about 119.
    scale = static_cast<double>(lastIndex - firstIndex) / static_cast<double>(nRawCount - 1);
    offset = firstIndex - scale * nFirstRaw;
}

// ---- CIsotherm -----------------------------------------------------------------------------

CIsotherm::CIsotherm() { m_map.type = m_nType; }

CIsotherm::~CIsotherm() = default;

bool CIsotherm::SetAppearance(LONG nAppearance)
{
    switch (nAppearance) {
    case ISO_APPEAR_SOLID:
        m_nAppearance = ISO_APPEAR_SOLID;
        // Without a table, RenderColorCount falls back to the single solid colour.
        m_colors.clear();
        m_nColorCount = 1;
        m_nRampKind = 0;
        m_bDefaultColor = TRUE;
        return true;
    case 1: return false;
    // The default-colour flag is left as it was.
    case ISO_APPEAR_RAMP:
        m_nAppearance = ISO_APPEAR_RAMP;
        m_nRampKind = 1;
        m_colors = qeliso::MakeRamp(1);
        m_nColorCount = qeliso::kRampColors;
        return true;
    case ISO_APPEAR_PALETTE: {
        const auto builtIn = qeliso::BuiltInPalette();
        m_nAppearance = ISO_APPEAR_PALETTE;
        m_colors.assign(builtIn.begin(), builtIn.end());
        m_nColorCount = qeliso::kRampColors;
        return true;
    }
    // Unknown values report success without changing anything.
    default: return true;
    }
}

bool CIsotherm::SetRampKind(LONG nKind)
{
    if (m_nAppearance != ISO_APPEAR_RAMP) return false;
    auto ramp = qeliso::MakeRamp(nKind);
    // The table is replaced only after the ramp is built, so a refused kind keeps the old colours
    // and kind.
    if (ramp.empty()) return false;
    m_colors = std::move(ramp);
    m_nRampKind = nKind;
    m_nColorCount = qeliso::kRampColors;
    return true;
}

bool CIsotherm::TakePaletteColors(std::span<const BYTE> colors, std::u16string fileName)
{
    if (m_nAppearance != ISO_APPEAR_PALETTE) return false;
    // Three colours are 9 bytes; 10 bytes are refused because they don't split into whole colours.
    if (colors.empty() || colors.size() % 3 != 0) return false;
    if (colors.size() / 3 > static_cast<std::size_t>(qeliso::kMaxIsoColors)) return false;
    m_colors.assign(colors.begin(), colors.end());
    m_nColorCount = static_cast<LONG>(colors.size() / 3);
    m_palFileName = std::move(fileName);
    return true;
}

LONG CIsotherm::RenderColorCount() const
{
    // The count comes from the table's bytes, not m_nColorCount, so a ramp or palette holding no
    // table yields 0.
    if (m_nAppearance == ISO_APPEAR_RAMP || m_nAppearance == ISO_APPEAR_PALETTE)
        return static_cast<LONG>(m_colors.size() / 3);
    return 1;
}

std::u16string CIsotherm::DefaultLabel() const
{
    if (m_nType == ISO_DEWPOINT) return u"DP";
    std::u16string label = u"Iso";
    // std::to_string gives ASCII digits and a minus sign, so widening each char is exact: id 12
    // gives "Iso12" and id −3 gives "Iso-3".
    for (char c : std::to_string(m_nId)) label.push_back(static_cast<char16_t>(c));
    return label;
}

bool CIsotherm::GetValue(DWORD nMember, double& dValue, LONG& nState) const
{
    if (nMember == qeliso::kMemberTemp) {
        // A dew-point isotherm has no temperature member, because its level is derived.
        if (m_nType == ISO_ABOVE || m_nType == ISO_INTERVAL)
            dValue = GetLow();
        else if (m_nType == ISO_BELOW)
            dValue = GetHigh();
        else
            return false;
    } else if (nMember == qeliso::kMemberWidth && m_nType == ISO_INTERVAL) {
        // Example: low 30 and high 35 give a width of 5.
        dValue = GetHigh() - GetLow();
    } else {
        return false;
    }
    nState = VSTATE_VALUE;
    return true;
}

CImageIsoItem CIsotherm::ToImageItem() const
{
    CImageIsoItem item;
    item.nId = m_nId;
    item.nType = m_nType;
    item.nAppearance = m_nAppearance;
    item.nRampKind = m_nRampKind;
    item.solidColor = m_solid;
    // Images carry the kind of colouring, not the colours: one colour, no default flag.
    item.nColorCount = 1;
    item.bDefaultColor = 0;
    item.dHigh = GetHigh();
    item.dLow = GetLow();
    item.label = m_label;
    item.nOutputType = GetOutputType();
    return item;
}

void CIsotherm::TakeImageItem(const CImageIsoItem& item)
{
    m_nId = item.nId;
    // SetType also copies the type into the colour map.
    SetType(item.nType);
    SetLow(item.dLow);
    SetHigh(item.dHigh);
    SetOutputType(item.nOutputType);
    m_label = item.label.empty() ? DefaultLabel() : item.label;
    m_nColorCount = item.nColorCount;
    m_nRampKind = item.nRampKind;
    m_solid = item.solidColor;
    // The appearance is applied as a client would set it, so a ramp starts at kind 1 and
    // a palette with the built-in colours; the item's own flag then says whether the
    // solid colour is the list's default.
    SetAppearance(item.nAppearance);
    // SetAppearance leaves the old appearance in place for values it refuses or ignores; for any
    // appearance that isn't a ramp or palette, the count copied from the item goes back to 1.
    if (m_nAppearance != ISO_APPEAR_RAMP && m_nAppearance != ISO_APPEAR_PALETTE) m_nColorCount = 1;
    m_bDefaultColor = item.bDefaultColor != 0 ? TRUE : FALSE;
}
