// The 8-bit camera whose block follows the image file directory (type 32) with its own
// signal table, and the plain 8-bit TIFF (type 36).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <new>

#include "QelRecords.h"
#include "QelSdkTypes.h"
#include "bytes/ByteCursor.h"
#include "formats/stg/StgDerived.h"
#include "formats/tiff/TiffFile.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/QelObjParams.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"

using namespace qeltiff;

namespace {

// The Make texts of the two camera makers whose files these are.
constexpr std::string_view kMakePrefixes[] = {"Ostrin", "VOKR "};

// The camera block: its first word chooses where the parameter area and the table lie.
constexpr std::size_t kLayoutWord = 0;
// In the newer layout this word, times kNewerParamStep, gives how far the parameter area lies past
// the block start. For example, block 1000 with second word 3 gives the area at 1120 and the table
// at 1173.
constexpr std::size_t kSecondWord = 2;
constexpr std::size_t kOlderParams = 2;
constexpr std::size_t kOlderTable = 42;
constexpr std::size_t kNewerParamStep = 40;
constexpr std::size_t kNewerTable = 53;
// The table is 256 u16 signals, so 512 bytes are needed from the table offset.
constexpr std::size_t kTableEntries = 256;

// The parameter area (byte offsets).
constexpr std::size_t kZoomFraction = 2;
constexpr std::size_t kSecond = 4;
constexpr std::size_t kMinute = 5;
constexpr std::size_t kHour = 6;
constexpr std::size_t kYear = 7;
constexpr std::size_t kDay = 8;
constexpr std::size_t kMonth = 9;
constexpr std::size_t kLensBits = 11;
constexpr std::size_t kFlags = 12;
constexpr std::size_t kEmissivity = 14;
constexpr std::size_t kAmbient = 15;
constexpr std::size_t kSerial = 23;
constexpr std::size_t kSpan = 32;
constexpr std::size_t kLevel = 36;
// The area is 38 bytes, so kLevel (36) is the last u16 that fits in it.
constexpr std::size_t kParamSize = 38;

constexpr std::uint16_t kLensMask = 0x206;
constexpr BYTE kFlagExtended = 0x04;
constexpr BYTE kFlagAmbientScale = 0x01;

// The table's temperatures: entry i stands for i x step - base degrees Celsius.
constexpr double kStep = 2.56;
constexpr double kBase = 250.0;
constexpr double kExtendedStep = 25.6;
constexpr double kExtendedBase = 2500.0;
// Upper cap for converted temperatures; TableTemp returns it for signals at or past the last
// entry.
constexpr double kMaxKelvin = 5000.0;
constexpr double kTopSignal = 65535.0;
// The 8-bit sample r is mapped around its centre 128: level + span x (r - 128) / 256.
constexpr double kSampleScale = 256.0;
constexpr double kSampleCentre = 128.0;
// An estimated transmission below this, or above 1, is ignored in favour of 1.0.
constexpr double kMinTau = 0.01;
// Raw distances sampled inward from each end of the calibrated range to measure the edge slopes:
// 50 raw for temperature, 5 for object signal.
constexpr double kFitStep = 50.0;
constexpr double kObjSigFitStep = 5.0;
// Floor for the value change in a slope fit, so a flat or falling stretch never divides by zero or
// gives a negative slope.
constexpr double kMinFitSpan = 0.0001;

// Packed two-digit decimal: 0x59 gives 5 x 10 + 9 = 59.
int bcd(BYTE b) { return (b >> 4) * 10 + (b & 0x0F); }

}  // namespace

// Type 32; CTiffImage36 passes its own type through the second constructor.
CTiffImage32::CTiffImage32() : CTiffImage32(QIMG_TIFF32) {}

// A negative KEPT_ATM means the file's ambient has not yet been copied in. DecodeImage fills it
// only while negative, so a value restored by Serialize survives decoding.
CTiffImage32::CTiffImage32(LONG nType) : CTiffImage(nType, 1)
{
    // Not yet taken from the file.
    m_kept[KEPT_ATM] = -1.0f;
}

CTiffImage32::~CTiffImage32() = default;

// The base image is stored first, then one record holding every m_kept float in order.
void CTiffImage32::Serialize(CQelArchive& ar)
{
    CIRImage::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter rec(kTiffImage32RecordTag, kTiffRecordVersion);
        for (float v : m_kept) rec.out().f32(v);
        ar.WriteRecord(rec.bytes());
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([this](const QelRecord& rec) {
        // Records with another tag or a version below 1 are skipped, leaving m_kept as it was.
        if (rec.tag != kTiffImage32RecordTag || rec.version < 1) return;
        qel::ByteReader in = rec.fields();
        // Reading goes into a local array so that a short record throws before m_kept is changed.
        float kept[KEPT_COUNT];
        for (float& v : kept) v = in.f32();
        if (in.failed()) qelsdk::ThrowArchiveFormat();
        std::copy(std::begin(kept), std::end(kept), m_kept);
    });
}

// Yields 0 outside the area, including before any decode, when the area is empty.
BYTE CTiffImage32::ParamByte(std::size_t at) const { return at < m_paramArea.size() ? m_paramArea[at] : 0; }

std::uint16_t CTiffImage32::ParamU16(std::size_t at) const { return qel::ByteReader(m_paramArea).at(at, 2).u16(); }

// Flag bit 0x04 switches the table scale to 25.6-degree steps from -2500 °C.
bool CTiffImage32::ExtendedRange() const { return (ParamByte(kFlags) & kFlagExtended) != 0; }

double CTiffImage32::AmbientKelvin() const
{
    const double w = ParamU16(kAmbient);
    // Flag bit 0x01, which is separate from the table's range bit, picks the ambient scale. For
    // example, word 27315 with the bit clear gives 273.15 - 250 = 23.15 °C.
    const double celsius = (ParamByte(kFlags) & kFlagAmbientScale) ? w / 10.0 - kExtendedBase : w / 100.0 - kBase;
    return celsius + qelrad::kKelvinOffset;
}

// A file without a Make text is accepted; otherwise the text must begin with one of kMakePrefixes.
LONG CTiffImage32::CheckMake() const
{
    const auto make = Text(TAG_MAKE);
    if (!make) return QERR_OK;
    for (std::string_view prefix : kMakePrefixes)
        if (make->compare(0, prefix.size(), prefix) == 0) return QERR_OK;
    return QERR_BAD_FORMAT;
}

LONG CTiffImage32::DecodeImage(BOOL bKeep)
{
    // Cleared first so a failed decode leaves the conversion unavailable: PrepareConversion gets
    // false, and UpdateConversion fails.
    m_paramArea = {};
    // Structured-storage sources have no file bytes, so only file data is checked.
    if (!m_data.empty())
        if (const LONG r = CheckMake()) return r;
    if (const LONG r = CTiffImage::DecodeImage(bKeep)) return r;
    // The image is treated as radiometric exactly when no TAG_CAMERA_BLOCK entry is found.
    m_bRadiometric = !Find(TAG_CAMERA_BLOCK).has_value();
    m_dInfo = 0.0;
    if (!m_bRadiometric) {
        for (char (*text)[64] : {&m_szCamera, &m_szSerial, &m_szLens, &m_szFilter}) SetInfoText(*text, "*");
        // For example, stored range 0..255 gives level 127 and span 255.
        m_nLevel = (m_nStoredLow + m_nStoredHigh) / 2;
        m_nSpan = m_nStoredHigh - m_nStoredLow;
        return QERR_OK;
    }

    // The camera block follows the directory (a structured-storage source carries it as
    // its header); its area and its table must lie in the bytes.
    const std::span<BYTE> bytes = m_bStream ? m_streamHeader : m_data;
    // For a stream source the block starts at the header's first byte.
    std::uint64_t block = 0;
    if (!m_bStream) {
        // For example, a first directory at 8 with 10 entries ends at 8 + 2 + 120 + 4 = 134, where
        // the block starts.
        const auto end = TiffDirectoryEnd(m_data, 0);
        if (!end) return QERR_BAD_FORMAT;
        block = *end;
    }
    const qel::ByteReader all(bytes);
    // Both layout words must be present before they are read.
    if (block + 4 > bytes.size()) return QERR_BAD_FORMAT;
    const std::uint16_t layout = all.at(static_cast<std::size_t>(block) + kLayoutWord, 2).u16();
    const std::uint16_t second = all.at(static_cast<std::size_t>(block) + kSecondWord, 2).u16();
    // A layout word of 0 or 1 means fixed offsets; any larger value places the area by the second
    // word.
    const bool older = layout <= 1;
    const std::uint64_t params = block + (older ? kOlderParams : kNewerParamStep * second);
    const std::uint64_t table = params + (older ? kOlderTable : kNewerTable);
    // The sums are 64-bit, so a second word up to 65535 times 40 cannot wrap before the bounds
    // test.
    if (table + 2 * kTableEntries > bytes.size() || params + kParamSize > bytes.size()) return QERR_BAD_FORMAT;
    m_paramArea = bytes.subspan(static_cast<std::size_t>(params), kParamSize);
    const qel::ByteReader entries = all.at(static_cast<std::size_t>(table), 2 * kTableEntries);
    for (std::size_t i = 0; i < kTableEntries; ++i) m_table[i] = entries.at(2 * i, 2).u16();

    std::tm t{};
    const int year = bcd(ParamByte(kYear));
    // Two-digit years below 70 are taken as 20xx: 0x07 gives 2007, 0x95 gives 1995.
    t.tm_year = (year < 70 ? 2000 + year : 1900 + year) - 1900;
    t.tm_mon = bcd(ParamByte(kMonth)) - 1;
    t.tm_mday = bcd(ParamByte(kDay));
    // mktime normalises overflow, so a stored hour of 23 becomes midnight of the next day.
    t.tm_hour = bcd(ParamByte(kHour)) + 1;
    t.tm_min = bcd(ParamByte(kMinute));
    t.tm_sec = bcd(ParamByte(kSecond));
    // Lets mktime decide daylight saving for the local time; a failed conversion stores 0.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    m_tImageTime = when == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(when);

    // After masking, 0 is 1X, 2 is 3X, and 4 or 6 is 10X. Any other code shows "-" with factor 0,
    // so m_dInfo becomes 0.
    const std::uint16_t lens = ParamU16(kLensBits) & kLensMask;
    const char* lensText = "-";
    double lensFactor = 0.0;
    if (lens == 0) {
        lensText = "1X";
        lensFactor = 20.0;
    } else if (lens == 2) {
        lensText = "3X";
        lensFactor = 6.7;
    } else if (lens == 4 || lens == 6) {
        lensText = "10X";
        lensFactor = 2.0;
    }
    char serial[8];
    // Four upper-case hex digits; a u16 never needs more, so 8 bytes hold them and the terminator.
    std::snprintf(serial, sizeof serial, "%.4X", static_cast<unsigned>(ParamU16(kSerial)));
    const auto shown = [](std::string s) { return s.empty() ? std::string("-") : s; };
    SetInfoText(m_szCamera, shown(Text(TAG_MODEL).value_or("")));
    SetInfoText(m_szSerial, serial);
    SetInfoText(m_szLens, lensText);
    SetInfoText(m_szFilter, ExtendedRange() ? "OPEN  XT RNG" : "OPEN  NORM");
    // For example, zoom byte 255 with the 1X lens gives 255 x 20 / 255 = 20.0.
    m_dInfo = ParamByte(kZoomFraction) * lensFactor / 255.0;
    if (m_kept[KEPT_ATM] < 0.0f) {
        m_kept[KEPT_ATM] = static_cast<float>(AmbientKelvin());
        // The optics temperature starts equal to the atmosphere value only on this first fill.
        m_kept[KEPT_OPT_TEMP] = m_kept[KEPT_ATM];
    }
    m_nLevel = ParamU16(kLevel);
    m_nSpan = ParamU16(kSpan);
    // With bKeep the current zoom stays. Otherwise a stream source takes it from its derived
    // parameter record and a file resets it to 1.
    if (!bKeep) m_fZoom = m_bStream ? qelstg::DerivedRecord(m_streamParams).Zoom(1.0f) : 1.0f;
    return QERR_OK;
}

// Table position b from the temperature, then linear interpolation. For example, 20 °C gives b =
// 270 / 2.56 = 105.47, so the result is t[105] + 0.47 x (t[106] - t[105]). Positions of 255 or
// more return 65535, so i + 1 never passes 255.
double CTiffImage32::TableSignal(double dKelvin) const
{
    const double celsius = dKelvin - qelrad::kKelvinOffset;
    const double b = ExtendedRange() ? (celsius + kExtendedBase) / kExtendedStep : (celsius + kBase) / kStep;
    if (std::isnan(b) || b < 0.0) return 0.0;
    if (b >= 255.0) return kTopSignal;
    const auto i = static_cast<std::size_t>(b);
    return m_table[i] + (double{m_table[i + 1]} - m_table[i]) * (b - static_cast<double>(i));
}

// Inverse of TableSignal by binary search, which assumes the table does not decrease. Signals
// below entry 0, or NaN, give the table's lowest temperature. For example, t[105]=1000,
// t[106]=1100 and s=1050 give index 105.5, so 105.5 x 2.56 - 250 = 20.08 °C.
double CTiffImage32::TableTemp(double s) const
{
    if (!(s >= m_table[0])) return (ExtendedRange() ? -kExtendedBase : -kBase) + qelrad::kKelvinOffset;
    std::size_t lo = 0;
    std::size_t hi = kTableEntries;  // m_table[lo] <= s, and m_table[hi] > s when hi < 256
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (m_table[mid] <= s)
            lo = mid;
        else
            hi = mid;
    }
    // lo can only reach 255 when s is at least the last entry.
    if (lo > 254) return kMaxKelvin;
    double index = static_cast<double>(lo);
    // A flat step keeps the whole index instead of dividing by zero.
    if (m_table[lo + 1] > m_table[lo]) index += (s - m_table[lo]) / (double{m_table[lo + 1]} - m_table[lo]);
    return ExtendedRange() ? index * kExtendedStep - kExtendedBase + qelrad::kKelvinOffset
                           : index * kStep - kBase + qelrad::kKelvinOffset;
}

double CTiffImage32::RawToObjSig(double dRaw, const CTiffConversion& c) const { return dRaw * c.gain + c.offset; }

// nState is only written for the two clamped cases; otherwise the caller's value stands.
double CTiffImage32::RawToTemp(double dRaw, const CTiffConversion& c, LONG& nState) const
{
    double s = RawToObjSig(dRaw, c);
    if (s <= 0.0) {
        s = 0.0;
        nState = VSTATE_BELOW;
    }
    double t = TableTemp(s);
    if (t >= kMaxKelvin) {
        t = kMaxKelvin;
        nState = VSTATE_ABOVE;
    }
    return t;
}

// Inverts measured = tau x (e x obj + (1-e) x amb) + (1-tau) x amb, with the ambient signal from
// the table. For example, e=1, tau=1, span 2560 and level 5000 give gain 10 and offset 3720, so
// raw 128 maps to 5000. A non-positive emissivity or a non-finite result leaves c unchanged.
void CTiffImage32::ComputeGain(CTiffConversion& c, const CQelObjParams& p, bool bSetComputed)
{
    const double est = p.GetEstTransmission();
    const double tau = p.GetUseEstTransmission() && est >= kMinTau && est <= 1.0 ? est : 1.0;
    const double e = p.GetEmissivity();
    if (!(e > 0.0)) return;
    const double samb = TableSignal(p.GetAmbTemp());
    const double span = ParamU16(kSpan);
    const double level = ParamU16(kLevel);
    const double gain = span / (e * tau * kSampleScale);
    const double offset =
        (level - span * kSampleCentre / kSampleScale - (1.0 - tau) * samb) / (e * tau) - (1.0 - e) * samb / e;
    if (!std::isfinite(gain) || !std::isfinite(offset)) return;
    c.gain = gain;
    c.offset = offset;
    if (bSetComputed && m_pObjParams) (void)m_pObjParams->SetComputedTransmission(1.0);
}

LONG CTiffImage32::PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams)
{
    if (!m_bRadiometric) {
        pContext = nullptr;
        return QERR_OK;
    }
    // The last argument is true only after DecodeImage found the parameter area.
    return PrepareItemConversion(pContext, objParams, !m_paramArea.empty());
}

LONG CTiffImage32::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext)
{
    if (!m_bRadiometric) return CTiffImage::RawToValue(nRaw, out, pContext);
    // ConvertSample chooses between the temperature path and the object-signal path.
    return ConvertSample(
        nRaw, out, pContext, [&](const CTiffConversion& c, LONG& state) { return RawToTemp(nRaw, c, state); },
        [&](const CTiffConversion& c, LONG&) { return RawToObjSig(nRaw, c); });
}

// Inverse of the chosen output. With offset 3720 and gain 10, the value 5000 gives trunc(128 +
// 0.5) = 128. NaN becomes 0, an infinite result is clamped to ±1e9, and unhandled output codes
// give 0.
double CTiffImage32::ValueToRaw(double dValue)
{
    const LONG code = m_nOutputCode;
    double raw = 0.0;
    if (!m_bRadiometric || qelrad::IsSignalOutput(code))
        raw = std::trunc(dValue);
    else if (qelrad::IsObjSigOutput(code))
        raw = std::trunc((dValue - m_conv.offset) / m_conv.gain + 0.5);
    else if (qelrad::IsTemperatureOutput(code))
        raw = std::trunc((TableSignal(UnitToKelvin(dValue)) - m_conv.offset) / m_conv.gain + 0.5);
    if (std::isnan(raw)) return 0.0;
    return std::clamp(raw, -1e9, 1e9);
}

LONG CTiffImage32::AcceptOutputType(LONG nCode)
{
    if (!m_bRadiometric) return CTiffImage::AcceptOutputType(nCode);
    return AcceptRadiometricOutput(nCode);
}

LONG CTiffImage32::UpdateConversion()
{
    if (!m_bRadiometric) return CTiffImage::UpdateConversion();
    // Without the file's parameter area there is nothing to read or write back.
    if (m_paramArea.empty()) return QERR_FAILED;
    const auto fromFile = [this](CQelObjParams& p) {
        (void)p.SetAmbTemp(AmbientKelvin());
        // The emissivity byte is a percentage: 95 gives 0.95, and 100 or more gives 1.0.
        const BYTE e = ParamByte(kEmissivity);
        (void)p.SetEmissivity(e >= 100 ? 1.0 : e * 0.01);
        (void)p.SetRelHum(m_kept[KEPT_HUMIDITY]);
        (void)p.SetAtmTemp(m_kept[KEPT_ATM]);
        (void)p.SetDistance(m_kept[KEPT_DISTANCE]);
        // An estimated transmission is used only if it is positive and the parameters accept it.
        if (m_kept[KEPT_EST_TRANS] > 0.0f && p.SetEstTransmission(m_kept[KEPT_EST_TRANS]) == QERR_OK)
            p.SetUseEstTransmission(1);
        else
            p.SetUseEstTransmission(0);
        (void)p.SetExtOptTrans(m_kept[KEPT_OPT_TRANS]);
        (void)p.SetExtOptTemp(m_kept[KEPT_OPT_TEMP]);
        (void)p.SetRefTemp(0.0);
    };
    // Writes the edited emissivity and ambient back into the area, using the same flag-bit scale
    // AmbientKelvin reads. For example, 23.15 °C with the bit clear is stored as 27315, low byte
    // first.
    const auto toFile = [this](const CQelObjParams& p) {
        m_paramArea[kEmissivity] = qelsdk::SaturateRound<BYTE>(p.GetEmissivity() * 100.0);
        const double celsius = p.GetAmbTemp() - qelrad::kKelvinOffset;
        const std::uint16_t amb = (ParamByte(kFlags) & kFlagAmbientScale)
                                      ? qelsdk::SaturateRound<std::uint16_t>((celsius + kExtendedBase) * 10.0)
                                      : qelsdk::SaturateRound<std::uint16_t>((celsius + kBase) * 100.0);
        m_paramArea[kAmbient] = static_cast<BYTE>(amb);
        m_paramArea[kAmbient + 1] = static_cast<BYTE>(amb >> 8);
        KeepParams(p);
    };
    // The extension is computed last, so that it samples values under the conversion just applied.
    ApplyObjParams(fromFile, toFile);
    SetCalibratedRange(m_nCalLow, m_nCalHigh);
    ComputeExtension();
    return QERR_OK;
}

// The slopes are in raw counts per value unit at each end of the calibrated range. For example,
// value 20 at raw 100 and 25 at raw 150 give 50 / 5 = 10.
void CTiffImage32::ComputeExtension()
{
    const LONG code = m_nOutputCode;
    const bool temp = qelrad::IsTemperatureOutput(code);
    if (!temp && !qelrad::IsObjSigOutput(code)) {
        SetPlainExtension();
        return;
    }
    const double step = temp ? kFitStep : kObjSigFitStep;
    const auto value = [this](double raw) {
        AnaValue v;
        (void)RawToValue(static_cast<WORD>(raw), v, nullptr);
        return v.value;
    };
    const double lowRaw = m_nCalLow;
    const double highRaw = m_nCalHigh;
    const double low = value(lowRaw);
    const double high = value(highRaw);
    const double slopeLow = step / std::max(value(lowRaw + step) - low, kMinFitSpan);
    const double slopeHigh = step / std::max(high - value(highRaw - step), kMinFitSpan);
    SetExtension(low, lowRaw, slopeLow, high, highRaw, slopeHigh);
}

// ---- CTiffImage36 ------------------------------------------------------------------------

CTiffImage36::CTiffImage36() : CTiffImage32(QIMG_TIFF36) {}

CTiffImage36::~CTiffImage36() = default;

// Type 36 is never radiometric and carries no camera block, so the time is the decode time and the
// info texts are placeholders.
LONG CTiffImage36::DecodeImage(BOOL bKeep)
{
    m_paramArea = {};
    if (!m_data.empty())
        if (const LONG r = CheckMake()) return r;
    if (const LONG r = CTiffImage::DecodeImage(bKeep)) return r;
    m_bRadiometric = false;
    m_tImageTime = static_cast<std::int64_t>(std::time(nullptr));
    if (!bKeep) m_fZoom = 1.0f;
    for (char (*text)[64] : {&m_szCamera, &m_szSerial, &m_szLens, &m_szFilter}) SetInfoText(*text, "*");
    m_nLevel = (m_nStoredLow + m_nStoredHigh) / 2;
    m_nSpan = m_nStoredHigh - m_nStoredLow;
    return QERR_OK;
}
