// One isotherm: the levels it colours (above, below, between two levels, or below the dew
// point), how it colours them (one solid colour, a generated ramp, or a palette), its
// colour map for rendering, and its stored forms (the archive object, the older stream's
// record, and the item an image file carries).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "QelObject.h"
#include "image/ImageScale.h"
#include "scale/QelScale.h"
#include "imagefile/ImgFile.h"
#include "win/types.h"

class CIRImage;

// The isotherm kinds are the image model's `QelIsoKind` values (1 above, 2 below,
// 3 interval, 6 dew point); every other value is refused.
using QelIsoType = QelIsoKind;

// How an isotherm colours its range. 1 is not an appearance.
enum QelIsoAppearance : LONG {
    ISO_APPEAR_SOLID = 0,
    ISO_APPEAR_RAMP = 2,
    ISO_APPEAR_PALETTE = 3,
};

// What the colour-scale drag grabbed.
enum QelIsoDragPart : LONG {
    ISO_PART_NONE = 0,
    ISO_PART_LOW = 1,
    ISO_PART_HIGH = 2,
    ISO_PART_INTERVAL = 3,
};

namespace qeliso {

// The flag array of the scale's lookup table has one byte per raw value and names the
// isotherm that colours it (1 … 255); a 256th isotherm could not be told apart from the
// first, so a list holds at most this many. Beyond it `Add` and the older stream's items
// are refused with QERR_NO_SUCH_ISOTHERM (32); an image's items and stored state keep
// their first 255 isotherms and drop the rest.
inline constexpr std::size_t kMaxIsotherms = CQelScale::kMaxIsotherms;
// The most colours one isotherm holds. Generated ramps and the built-in palette have 120;
// a palette file or a stored table with more is refused, which also bounds the colour
// table a rendering allocates.
inline constexpr LONG kMaxIsoColors = 256;
// The colours of a generated ramp and of the built-in isotherm palette.
inline constexpr LONG kRampColors = 120;
// Ramp kinds ("contrast colour" at the interface).
inline constexpr LONG kMinRampKind = 1;
inline constexpr LONG kMaxRampKind = 4;

// Value members an isotherm answers for formulas.
inline constexpr DWORD kMemberTemp = 0x2;
inline constexpr DWORD kMemberWidth = 0x10000;

// Stored forms.
inline constexpr DWORD kListRecordTag = 1000;   // the list's own record (24 bytes)
inline constexpr DWORD kListRecordSize = 24;
inline constexpr DWORD kIsoMarkerTag = 1001;    // announces one isotherm's object
inline constexpr DWORD kIsoRecordTag = 1002;    // the isotherm's own record (71 bytes)
inline constexpr DWORD kIsoRecordSize = 71;
inline constexpr DWORD kColorTableTag = 106;    // marker and colour-table record
inline constexpr DWORD kLabelMarkerTag = 1003;
inline constexpr DWORD kPalFileMarkerTag = 1004;
// The older stream's isotherm record: the fixed part, the label field (64 UTF-16 units).
inline constexpr std::size_t kLegacyRecordFixedSize = 187;
inline constexpr std::size_t kLegacyLabelUnits = 64;
// Item ids of the older stream that carry isotherms.
inline constexpr WORD kLegacyIsoItem = 2005;
inline constexpr WORD kLegacyIsoListItem = 2032;

// Solid colour of a new isotherm, stored bytes (blue, green, red).
inline constexpr std::array<BYTE, 3> kDefaultSolidColor{45, 153, 72};

// The built-in isotherm palette: 120 colours, 3 bytes (blue, green, red) each.
std::span<const BYTE> BuiltInPalette();
// A generated ramp of 120 colours of kind 1 … 4; empty for another kind.
std::vector<BYTE> MakeRamp(LONG nKind);

// COLORREF (0x00BBGGRR) to stored bytes (blue, green, red); the high byte is ignored.
std::array<BYTE, 3> ColorRefToBgr(DWORD color);

bool IsValidType(LONG nType);

// The dew point in kelvin of air at `dAtmTempKelvin` with the relative humidity `dRelHum`
// (0 … 1, as the object parameters hold it), by the Magnus form: e = 0.611 ×
// 2.718281828^(17.27 T / (T + 237.3)) × RH, d = ln e, Td = (237.3 d + 116.9) / (16.78 − d)
// in degrees Celsius. A humidity above 1 counts as 1. Nothing (std::nullopt) when the
// humidity is 0 or less or not finite, the temperature is not finite or at or below
// −237.3 °C, or the result is not finite: there is no dew point to colour below.
std::optional<double> DewPoint(double dAtmTempKelvin, double dRelHum);
// The dew point of the image's atmosphere (its object parameters) in the image's output
// type and unit; nothing without parameters or when `DewPoint` gives nothing.
std::optional<double> DewPointOf(CIRImage& image);
// `DewPoint` for the scale's table (`ScaleDewPointFn`): a quiet NaN where `DewPoint` gives
// nothing, so that the caller's finiteness check drops the isotherm.
double DewPointForScale(double dAtmTempKelvin, double dRelHum);

}  // namespace qeliso

// The colour part of an isotherm: the limits and the output type they are held in, the
// kind, the colour-table index range, the raw range the scale found for it and the linear
// raw-to-index mapping. It is the scale's view of an isotherm (`ScaleIsoMap`), so the list
// hands its maps to `CQelScale::ApplyIsotherms` as they are.
struct CIsoColorMap : ScaleIsoMap {
    // The first colour index when first = last; else ⌊raw × scale + offset⌋ limited to
    // first … last.
    LONG IndexOf(LONG raw) const { return IndexMap().IndexOf(raw); }
    // Stores the raw range and sets the linear mapping over it: with fewer than 2 raw
    // values scale 0 and offset the last index for an "above" isotherm, else the first;
    // otherwise scale = (last − first) / (count − 1), offset = first − scale × first raw.
    void SetRawRange(WORD nFirstRaw, LONG nRawCount);
};

// The form in which image files carry isotherms: the formats read them into the file's
// isotherm items and the list hands them over for saving.
class CImageIsoItem : public CStoredItem {
public:
    LONG nId = 0;
    LONG nType = ISO_ABOVE;
    LONG nAppearance = ISO_APPEAR_SOLID;
    LONG nRampKind = 0;
    std::array<BYTE, 3> solidColor = qeliso::kDefaultSolidColor;
    LONG nColorCount = 1;
    LONG bDefaultColor = 0;
    double dHigh = 0.0;
    double dLow = 0.0;
    std::u16string label;
    LONG nOutputType = 0;
};

class CIsotherm : public CQelObject {
public:
    CIsotherm();
    ~CIsotherm() override;

    // The isotherm's object: record 1002, the colour table (when there is one), the label
    // and the palette file name. Loading takes these in any order and throws
    // CQelArchiveError(36) for a record that does not hold what it announces: a short
    // 1002, a colour table whose count differs from the record's or from its bytes, a
    // count outside 1 … kMaxIsoColors, a marker not followed by its record.
    void Serialize(CQelArchive& ar) override;
    // Reads one record of the older stream (its length word first). 0, or 36 for a record
    // that does not hold what it announces (nothing is taken then).
    LONG LoadLegacyRecord(std::span<const std::uint8_t> record);

    // ---- appearance --------------------------------------------------------------------
    // 0 solid (the table goes, count 1, ramp kind 0, default-colour flag set); 2 ramp of
    // kind 1; 3 the built-in palette. 1 is refused (false); other values change nothing.
    bool SetAppearance(LONG nAppearance);
    // Regenerates the ramp with that kind; only for appearance 2 and kinds 1 … 4.
    bool SetRampKind(LONG nKind);
    // Takes the colours of a palette file (appearance 3 only; 1 … kMaxIsoColors colours).
    bool TakePaletteColors(std::span<const BYTE> colors, std::u16string fileName);

    // ---- state ---------------------------------------------------------------------------
    LONG GetId() const { return m_nId; }
    void SetId(LONG nId) { m_nId = nId; }
    LONG GetType() const { return m_nType; }
    void SetType(LONG nType)
    {
        m_nType = nType;
        m_map.type = nType;
    }
    LONG GetAppearance() const { return m_nAppearance; }
    LONG GetRampKind() const { return m_nRampKind; }
    // The colour count as held and stored.
    LONG GetColorCount() const { return m_nColorCount; }
    // The colour entries the isotherm takes in a rendering: its table's colours for a ramp
    // or a palette (0 when it has no table), else its one solid colour.
    LONG RenderColorCount() const;
    BOOL GetDefaultColorFlag() const { return m_bDefaultColor; }
    void SetDefaultColorFlag(BOOL b) { m_bDefaultColor = b; }
    const std::array<BYTE, 3>& GetSolidColor() const { return m_solid; }
    void SetSolidColor(const std::array<BYTE, 3>& bgr) { m_solid = bgr; }
    // The colour table (empty for a solid isotherm).
    std::span<const BYTE> GetColorTable() const { return m_colors; }
    const std::u16string& GetLabel() const { return m_label; }
    void SetLabel(std::u16string label) { m_label = std::move(label); }
    const std::u16string& GetPalFileName() const { return m_palFileName; }
    LONG GetStoredValue() const { return m_nStoredValue; }
    double GetLow() const { return m_map.low; }
    double GetHigh() const { return m_map.high; }
    void SetLow(double d) { m_map.low = d; }
    void SetHigh(double d) { m_map.high = d; }
    LONG GetOutputType() const { return m_map.outputType; }
    void SetOutputType(LONG n) { m_map.outputType = n; }
    CIsoColorMap& GetMap() { return m_map; }
    const CIsoColorMap& GetMap() const { return m_map; }
    // "Iso" followed by the id, or "DP" for a dew-point isotherm.
    std::u16string DefaultLabel() const;

    // Formula values: member 0x2 the low limit (above and interval) or the high limit
    // (below), member 0x10000 an interval's width; state 2. False for anything else.
    bool GetValue(DWORD nMember, double& dValue, LONG& nState) const;

    // The image item carrying this isotherm, and an isotherm taking one.
    CImageIsoItem ToImageItem() const;
    void TakeImageItem(const CImageIsoItem& item);

private:
    // Takes everything a load read into a scratch isotherm.
    void TakeLoaded(CIsotherm&& in);

    CIsoColorMap m_map;
    LONG m_nStoredValue = 0;
    std::u16string m_label;
    std::u16string m_palFileName;
    LONG m_nId = 1;
    LONG m_nType = ISO_ABOVE;
    LONG m_nAppearance = ISO_APPEAR_SOLID;
    LONG m_nRampKind = 0;
    LONG m_nColorCount = 1;
    BOOL m_bDefaultColor = TRUE;
    std::array<BYTE, 3> m_solid = qeliso::kDefaultSolidColor;
    std::vector<BYTE> m_colors;
};
