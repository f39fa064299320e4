#include "isotherm/Isotherm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "image/IRImage.h"
#include "radiometry/QelObjParams.h"
#include "radiometry/QelUnits.h"

namespace qeliso {

namespace {

// The built-in isotherm palette, stored bytes (blue, green, red): from black through deep
// red, orange and yellow to white.
constexpr BYTE kBuiltIn[kRampColors * 3] = {
    0,   0,   0,   1,   1,   7,   3,   2,   14,  4,   2,   21,  5,   3,   27,  7,   4,   34,  8,   5,   41,
    9,   5,   48,  10,  6,   55,  12,  7,   62,  13,  8,   68,  14,  8,   75,  16,  9,   82,  17,  10,  92,
    20,  12,  103, 21,  12,  109, 22,  13,  116, 23,  14,  123, 25,  15,  130, 26,  15,  137, 27,  16,  144,
    29,  17,  150, 30,  18,  157, 31,  18,  164, 33,  19,  171, 34,  20,  178, 35,  21,  185, 36,  21,  191,
    38,  22,  198, 39,  23,  205, 38,  25,  207, 36,  28,  208, 35,  30,  210, 34,  32,  212, 32,  35,  213,
    31,  37,  215, 30,  39,  217, 29,  41,  218, 27,  44,  220, 26,  46,  222, 25,  48,  223, 23,  51,  225,
    22,  53,  227, 21,  55,  228, 20,  58,  230, 18,  60,  232, 17,  62,  233, 16,  64,  235, 14,  67,  237,
    13,  69,  238, 12,  71,  240, 10,  74,  242, 9,   76,  243, 8,   78,  245, 7,   80,  247, 5,   83,  248,
    4,   85,  250, 3,   87,  252, 1,   90,  253, 0,   92,  255, 0,   96,  255, 0,   100, 255, 0,   105, 255,
    0,   109, 255, 0,   113, 255, 0,   117, 255, 0,   121, 255, 0,   126, 255, 0,   130, 255, 0,   134, 255,
    0,   138, 255, 0,   142, 255, 0,   147, 255, 0,   151, 255, 0,   155, 255, 0,   159, 255, 0,   163, 255,
    0,   168, 255, 0,   172, 255, 0,   176, 255, 0,   180, 255, 0,   184, 255, 0,   189, 255, 0,   193, 255,
    0,   197, 255, 0,   201, 255, 0,   205, 255, 0,   210, 255, 0,   214, 255, 0,   218, 255, 8,   219, 255,
    17,  220, 255, 25,  222, 255, 34,  223, 255, 42,  224, 255, 51,  225, 255, 60,  227, 255, 68,  228, 255,
    76,  229, 255, 85,  230, 255, 94,  232, 255, 102, 233, 255, 111, 234, 255, 119, 235, 255, 128, 237, 255,
    136, 238, 255, 144, 239, 255, 153, 240, 255, 161, 241, 255, 170, 243, 255, 179, 244, 255, 187, 245, 255,
    195, 246, 255, 204, 248, 255, 213, 249, 255, 221, 250, 255, 230, 251, 255, 238, 253, 255, 247, 254, 255,
    255, 255, 255,
};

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

std::span<const BYTE> BuiltInPalette() { return kBuiltIn; }

std::vector<BYTE> MakeRamp(LONG nKind)
{
    if (nKind < kMinRampKind || nKind > kMaxRampKind) return {};
    std::vector<BYTE> out;
    out.reserve(kRampColors * 3);
    for (LONG j = kRampFirstLevel; j < kRampFirstLevel + kRampColors; ++j) {
        const auto b = static_cast<BYTE>(j / 4);
        const auto c = static_cast<BYTE>(j);
        switch (nKind) {
        case 1: out.insert(out.end(), {b, b, c}); break;
        case 2: out.insert(out.end(), {c, b, b}); break;
        case 3: out.insert(out.end(), {b, c, b}); break;
        default: out.insert(out.end(), {b, c, static_cast<BYTE>(j < 245 ? j + 10 : j)}); break;
        }
    }
    return out;
}

std::array<BYTE, 3> ColorRefToBgr(DWORD color)
{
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
    const double rh = std::min(dRelHum, 1.0);
    const double t = qelrad::KelvinToCelsius(dAtmTempKelvin);
    if (t + kMagnusB <= 0.0) return std::nullopt;
    const double e = kMagnusE0 * std::pow(kMagnusBase, kMagnusA * t / (t + kMagnusB)) * rh;
    const double d = std::log(e);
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
    if (!image.ConvertValueFrom(TUNIT_K, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

double DewPointForScale(double dAtmTempKelvin, double dRelHum)
{
    return DewPoint(dAtmTempKelvin, dRelHum).value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace qeliso

// ---- CIsoColorMap --------------------------------------------------------------------------

void CIsoColorMap::SetRawRange(WORD nFirstRaw, LONG nRawCount)
{
    firstRaw = nFirstRaw;
    rawCount = nRawCount;
    if (nRawCount < 2) {
        scale = 0.0;
        offset = type == ISO_ABOVE ? lastIndex : firstIndex;
        return;
    }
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
        m_colors.clear();
        m_nColorCount = 1;
        m_nRampKind = 0;
        m_bDefaultColor = TRUE;
        return true;
    case 1: return false;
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
    default: return true;
    }
}

bool CIsotherm::SetRampKind(LONG nKind)
{
    if (m_nAppearance != ISO_APPEAR_RAMP) return false;
    auto ramp = qeliso::MakeRamp(nKind);
    if (ramp.empty()) return false;
    m_colors = std::move(ramp);
    m_nRampKind = nKind;
    m_nColorCount = qeliso::kRampColors;
    return true;
}

bool CIsotherm::TakePaletteColors(std::span<const BYTE> colors, std::u16string fileName)
{
    if (m_nAppearance != ISO_APPEAR_PALETTE) return false;
    if (colors.empty() || colors.size() % 3 != 0) return false;
    if (colors.size() / 3 > static_cast<std::size_t>(qeliso::kMaxIsoColors)) return false;
    m_colors.assign(colors.begin(), colors.end());
    m_nColorCount = static_cast<LONG>(colors.size() / 3);
    m_palFileName = std::move(fileName);
    return true;
}

LONG CIsotherm::RenderColorCount() const
{
    if (m_nAppearance == ISO_APPEAR_RAMP || m_nAppearance == ISO_APPEAR_PALETTE)
        return static_cast<LONG>(m_colors.size() / 3);
    return 1;
}

std::u16string CIsotherm::DefaultLabel() const
{
    if (m_nType == ISO_DEWPOINT) return u"DP";
    std::u16string label = u"Iso";
    for (char c : std::to_string(m_nId)) label.push_back(static_cast<char16_t>(c));
    return label;
}

bool CIsotherm::GetValue(DWORD nMember, double& dValue, LONG& nState) const
{
    if (nMember == qeliso::kMemberTemp) {
        if (m_nType == ISO_ABOVE || m_nType == ISO_INTERVAL)
            dValue = GetLow();
        else if (m_nType == ISO_BELOW)
            dValue = GetHigh();
        else
            return false;
    } else if (nMember == qeliso::kMemberWidth && m_nType == ISO_INTERVAL) {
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
    if (m_nAppearance != ISO_APPEAR_RAMP && m_nAppearance != ISO_APPEAR_PALETTE) m_nColorCount = 1;
    m_bDefaultColor = item.bDefaultColor != 0 ? TRUE : FALSE;
}
