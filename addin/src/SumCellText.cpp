// The text of one summary-table cell: what a column names, read from one viewer's image,
// its analysis data stream, its isotherms or its text comments.
#include "SumCellText.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "QELSDK.h"
#include "SumTable.h"
#include "anadata/AnaDataSubscription.h"
#include "com/bstr.h"
#include "formula/FormulaEngine.h"
#include "resmodule/ValueFormatter.h"
#include "settings/SettingsKey.h"
#include "win/module.h"

namespace {

// One run of codes, first to last inclusive, whose value names are consecutive resource numbers
// starting at firstName.
struct NameRange {
    std::int32_t first;
    std::int32_t last;
    UINT firstName;
};

// Codes whose names follow each other in the resources.
constexpr NameRange kNameRanges[] = {
    {1, 7, 5005},   {8, 9, 5076},   {10, 25, 5012}, {32, 32, 5035}, {33, 39, 5005}, {40, 41, 5036},
    {42, 42, 5045}, {43, 44, 5017}, {45, 45, 5046}, {47, 53, 5005}, {54, 54, 5048}, {55, 55, 5050},
    {56, 56, 5049}, {57, 60, 5051}, {61, 62, 5017}, {63, 63, 5046}, {64, 64, 5055}, {65, 71, 5005},
    {72, 72, 5056}, {74, 74, 5057}, {77, 77, 5058}, {79, 79, 5059}, {83, 83, 5035}, {84, 84, 5060},
    {85, 85, 503},  {86, 86, 5081}, {96, 96, 5079},
};

// Each byte becomes one char16_t, which keeps ASCII characters as they are; the fixed printf
// formats used here produce only such text.
std::u16string Widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// printf in the C locale's form for the fixed formats of the cells.
std::u16string Printed(const char* format, double value)
{
    char buffer[64];
    // snprintf returns the length the whole text would need, so n can exceed what the buffer
    // holds.
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < 0) return {};
    // A result of 64 or more was cut to 63 characters plus the terminator, so only those 63 are
    // taken; a negative result gives empty text.
    return Widen(std::string_view(buffer, static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer - 1));
}

std::u16string ResText(HMODULE module, UINT id)
{
    // A missing module or id 0 gives empty text without calling LoadStringW.
    if (!module || id == 0) return {};
    char16_t buffer[512] = {};
    // At most 511 characters are kept; n is the count copied and is 0 for a missing string.
    const int n = LoadStringW(module, id, buffer, static_cast<int>(std::size(buffer)));
    return n > 0 ? std::u16string(buffer, static_cast<std::size_t>(n)) : std::u16string();
}

std::u16string TakeBstr(BSTR b)
{
    // The BSTR's own length is used, so embedded nulls survive; the string is freed in every case,
    // so the caller gives up ownership even when a call failed.
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return s;
}

template <class I>
CComPtr<I> Ask(IUnknown* unknown)
{
    CComPtr<I> p;
    // The HRESULT is ignored: a failed query leaves the pointer null, and callers test the result.
    if (unknown) unknown->QueryInterface(com::iid_of<I>::value, reinterpret_cast<void**>(&p));
    return p;
}

// What one cell reads from its viewer, obtained once per call.
struct CellSources {
    CComPtr<IQelImage3> image;
    CComPtr<IQelIsotherm> isotherms;
    CComPtr<IUnknown> analysis;
    std::u16string tempUnit;
    std::u16string distUnit;
    // The viewer's current output type and temperature unit, handed to every Format call.
    int unitIndex = 0;
    CValueFormatterW formatter;

    std::u16string Formatted(double value, LONG state)
    {
        const char16_t* text = formatter.Format(QelValueWithState{value, state}, unitIndex);
        // A null result from the formatter gives empty text.
        return text ? std::u16string(text) : std::u16string();
    }
};

// The state given to values that carry none of their own, such as differences and image info
// values.
constexpr LONG kValid = 2;
constexpr char16_t kSpace = u' ';

// Both the HRESULT and the SDK's separate error output must report success, so S_OK with a nonzero
// error counts as a failure.
bool Ok(HRESULT hr, LONG error) { return SUCCEEDED(hr) && error == 0; }

// Image values: nothing of the analysis stream. False when a call fails.
bool ImageText(std::int32_t code, CellSources& s, std::u16string& text)
{
    IQelImage3* image = s.image;
    double v = 0.0;
    LONG error = 0;
    // With v = 21.5 and a unit text U, this gives "21.5 U ".
    const auto withTemp = [&](double value) { return Printed("%.1f", value) + kSpace + s.tempUnit + kSpace; };
    const auto infoString = [&](short info, std::u16string& out) {
        BSTR b = nullptr;
        const HRESULT hr = image->GetImageInfoAsString(info, &b, &error);
        // The BSTR is taken before the result is tested, so it is freed on failure too.
        out = TakeBstr(b);
        return Ok(hr, error);
    };
    const auto infoDouble = [&](short info) { return Ok(image->GetImageInfoAsDouble(info, &v, &error), error); };
    switch (code) {
    case 1:
        if (FAILED(image->get_Emissivity(&v))) return false;
        text = Printed("%.2f", v) + kSpace;
        return true;
    case 2:
        if (FAILED(image->get_ObjectDistance(&v))) return false;
        text = Printed("%.1f", v) + kSpace + s.distUnit + kSpace;
        return true;
    case 3:
        if (FAILED(image->get_AmbTemp(&v))) return false;
        text = withTemp(v);
        return true;
    case 4:
        if (FAILED(image->get_AtmTemp(&v))) return false;
        text = withTemp(v);
        return true;
    case 5:
        if (FAILED(image->get_ComputedTransmission(&v))) return false;
        text = Printed("%.1f", v) + kSpace;
        return true;
    case 6:
        if (FAILED(image->get_RelHum(&v))) return false;
        // The humidity arrives as a fraction: 0.45 gives "45.0 % ".
        text = Printed("%.1f", v * 100.0) + u" % ";
        return true;
    case 7: {
        SHORT state = 0;
        if (!Ok(image->GetImageInfoAsOutput(7, &v, &state, &error), error)) return false;
        const int keep = s.unitIndex;
        // Only the low two bits of the index apply to this value, e.g. 6 becomes 2; the full index
        // is restored afterwards.
        s.unitIndex = keep & 3;
        text = s.Formatted(v, state) + kSpace;
        s.unitIndex = keep;
        return true;
    }
    case 8:
        if (FAILED(image->get_ExtOptTrans(&v))) return false;
        text = Printed("%.1f", v) + kSpace;
        return true;
    case 9:
        if (FAILED(image->get_ExtOptTemp(&v))) return false;
        text = withTemp(v);
        return true;
    case 12:
    case 13: {
        std::u16string path;
        if (!infoString(8, path)) return false;
        // The SDK names its files with the platform's "/", a path stored elsewhere may
        // hold "\": either one ends the folder.
        const std::u16string folder = GetPathFolder(path);
        // For path "C:/img/a.jpg" with folder "C:/img/", code 12 gives "a.jpg" and code 13 gives
        // "C:/img"; a folder that is empty or lacks a trailing separator leaves the whole path.
        if (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/'))
            path = code == 12 ? path.substr(folder.size()) : folder.substr(0, folder.size() - 1);
        text = path + kSpace;
        return true;
    }
    case 15:
    case 16:
        // Codes 15 and 16 ask info 1 and 2.
        if (!infoDouble(static_cast<short>(code - 14))) return false;
        text = s.Formatted(v, kValid) + kSpace;
        return true;
    case 23:
    case 24:
        // Codes 23 and 24 ask info 6 and 7.
        if (!infoDouble(static_cast<short>(code - 17))) return false;
        text = withTemp(v);
        return true;
    case 25:
        if (!infoDouble(3)) return false;
        text = Printed("%.1f", v) + kSpace;
        return true;
    default: break;
    }
    // The remaining information texts: date, time, file name, camera, serial number,
    // lens, filter, level and span.
    static constexpr struct {
        std::int32_t code;
        short info;
    } kInfoTexts[] = {{10, 1}, {11, 2}, {14, 3}, {17, 4}, {18, 5}, {19, 6}, {20, 7}, {21, 9}, {22, 10}};
    // A code in no table leaves text unchanged and still reports true.
    for (const auto& entry : kInfoTexts) {
        if (entry.code != code) continue;
        std::u16string value;
        if (!infoString(entry.info, value)) return false;
        text = value + kSpace;
        return true;
    }
    return true;
}

// The value text of an object code from its record.
std::u16string RecordText(std::int32_t code, const qel::anadata::AnaDataRecord& r, CellSources& s)
{
    const auto plain = [](double v) { return Printed("%.1f", v) + kSpace; };
    const auto withTemp = [&](double v) { return Printed("%.1f", v) + kSpace + s.tempUnit + kSpace; };
    const auto count = [](std::int32_t v) { return Printed("%.0f", static_cast<double>(v)) + kSpace; };
    const auto value = [&](const qel::anadata::AnaDataValue& v) { return s.Formatted(v.value, v.state) + kSpace; };
    // Object parameters, the same for spots, lines and areas. The SDK never writes the
    // atmosphere's fields, so those read as the zeros the record holds there.
    const std::int32_t base = code >= 65 ? 65 : code >= 47 ? 47 : 33;
    // The range test is needed because base alone would also map codes such as 40 or 54 onto
    // parameters.
    if ((code >= 33 && code <= 39) || (code >= 47 && code <= 53) || (code >= 65 && code <= 71)) {
        switch (code - base) {
        case 0: return Printed("%.2f", r.emissivity) + kSpace;
        case 1: return Printed("%.1f", r.distance) + kSpace + s.distUnit + kSpace;
        case 2: return withTemp(r.reflectedTemp);
        case 3: return withTemp(0.0);
        case 4:
        case 5: return plain(0.0);
        default: return withTemp(0.0);
        }
    }
    // Codes 42 and 58 to 60 show "-" while the record has no cursor shown.
    const bool cursor = r.cursorShown != 0;
    switch (code) {
    // The SDK keeps a spot's reading in the maximum's slot (312); the minimum's slot of a
    // spot is never filled.
    case 32: return value(r.values[1]);
    case 40: return count(r.bounds[2]);
    case 41: return count(r.bounds[1]);
    case 42: return cursor ? value(r.cursorValue) : u"-";
    case 43:
    case 61: return value(r.values[1]);
    case 44:
    case 62: return value(r.values[0]);
    case 45:
    // Maximum minus minimum, formatted with kValid whatever the two values' own states are.
    case 63: return s.Formatted(r.values[1].value - r.values[0].value, kValid) + kSpace;
    case 64: return value(r.values[2]);
    case 54:
    case 72: return count(r.bounds[0]);
    case 56:
    case 74: return count(r.bounds[1]);
    case 55:
    case 77: return count(r.bounds[2]);
    case 57:
    case 79: return count(r.bounds[3]);
    case 58: return cursor ? count(r.cursorPoint[0]) : u"-";
    case 59: return cursor ? count(r.cursorPoint[1]) : u"-";
    case 60: return cursor ? count(r.cursorIndex) : u"-";
    case 86: {
        qel::formula::FormulaBlock block;
        // A formula block that does not decode shows "-".
        if (!qel::formula::FormulaBlock::Decode(r.formulaBlock, block)) return u"-";
        return s.Formatted(block.value, block.state) + kSpace;
    }
    case 96: {
        qel::formula::FormulaBlock block;
        if (!qel::formula::FormulaBlock::Decode(r.formulaBlock, block)) return u"-";
        // With bit value 2 set in its flags, the block's text is shown in place of its value.
        if (block.flags & 2u) return block.text + kSpace;
        // The formula's own precision, without mark or unit.
        CValueFormatterW own;
        own.Init(false, false, block.precision, true);
        const char16_t* text = own.Format(QelValueWithState{block.value, block.state}, s.unitIndex);
        return (text ? std::u16string(text) : std::u16string()) + kSpace;
    }
    default: return {};
    }
}

}  // namespace

UINT SumValueNameId(std::int32_t valueType)
{
    // Ranges are searched in order; e.g. 50 falls in 47 to 53 and gives 5005 + 3 = 5008, while
    // codes such as 26 to 31 or 73 match none and give 0.
    for (const NameRange& r : kNameRanges)
        if (valueType >= r.first && valueType <= r.last) return r.firstName + static_cast<UINT>(valueType - r.first);
    return 0;
}

LONG SumObjectKinds(std::int32_t valueType)
{
    // Only codes with a value name get kinds; 83 to 85 and the image codes fall through to 0.
    if (SumValueNameId(valueType) == 0) return 0;
    if (valueType >= 32 && valueType <= 41) return kSumSpotKinds;
    if (valueType >= 42 && valueType <= 60) return kSumLineKinds;
    if (valueType >= 61 && valueType <= 79) return kSumAreaKinds;
    if (valueType == 86) return kSumDifferenceKinds;
    if (valueType == 96) return kSumFormulaKinds;
    return 0;
}

// Every failure on the way gives empty text; header mode yields the column's header text instead
// of its value.
std::u16string CSumTable::SumCellText(const SumColumn& column, IQelIRViewer3* viewer, bool headerMode) const
{
    std::u16string text;
    const std::int32_t code = column.valueType;
    if (!viewer || SumValueNameId(code) == 0) return text;

    CellSources s;
    CComPtr<IUnknown> unknown;
    if (FAILED(viewer->get_IQelImage(&unknown))) return text;
    s.image = Ask<IQelImage3>(unknown);
    // Only the image is required: isotherms and analysis may remain null and are tested where they
    // are used.
    if (!s.image) return text;
    // CComPtr's address-of operator expects an empty pointer, so the holder is released before
    // each further get_ call.
    unknown.Release();
    if (FAILED(viewer->get_IQelIsotherm(&unknown))) return text;
    s.isotherms = Ask<IQelIsotherm>(unknown);
    unknown.Release();
    if (FAILED(viewer->get_IQelAnalysis(&unknown))) return text;
    // Stored as IUnknown but queried as IQelAnalysis3, so it is null when the viewer lacks that
    // interface.
    s.analysis = Ask<IQelAnalysis3>(unknown);
    unknown.Release();

    BSTR b = nullptr;
    if (FAILED(s.image->get_TempUnitStr(&b))) return text;
    s.tempUnit = TakeBstr(b);
    b = nullptr;
    if (FAILED(s.image->get_DistUnitStr(&b))) return text;
    s.distUnit = TakeBstr(b);
    SHORT unit = 0;
    if (FAILED(s.image->get_CurOutputTypeAndTUnit(&unit))) return text;
    s.unitIndex = unit;
    s.formatter.Init(true, true, 1, true);

    if (const LONG kinds = SumObjectKinds(code)) {
        // One subscription per cell, walked from the first record.
        qel::anadata::CAnaDataSubscription subscription;
        const qel::anadata::AnaDataRecord* record = nullptr;
        if (SUCCEEDED(subscription.Subscribe(s.analysis)) && SUCCEEDED(subscription.Read()))
            record = subscription.FindRecord(kinds, column.objectNumber);
        if (!record) text = u"-";
        else if (!headerMode) text = RecordText(code, *record, s);
        else if (code == 96) text = record->label;
        else text = record->label + kSpace + ResText(m_resModule, SumValueNameId(code));
        // Reached on every path through this block, even when subscribing failed.
        subscription.Unsubscribe();
        return text;
    }

    if (code == 83 || code == 84) {
        if (!s.isotherms) return text;
        LONG type = 0;
        LONG error = 0;
        double low = 0.0;
        double high = 0.0;
        BSTR label = nullptr;
        const HRESULT hr = s.isotherms->GetInfo(column.objectNumber, &type, &label, &low, &high, &error);
        // The label is taken before the result is tested, so it is freed on failure too.
        const std::u16string name = TakeBstr(label);
        if (!Ok(hr, error)) return text;
        // Code 83 shows the low limit for type 1 and the high one for types 2 and 3; code 84 shows
        // the width for any type, e.g. low 20 and high 30 give 10; code 83's header is empty for
        // other types.
        const bool limited = type >= 1 && type <= 3;
        if (headerMode) {
            if (code == 84 || limited) text = name + kSpace + ResText(m_resModule, SumValueNameId(code));
        } else if (code == 84) {
            text = s.Formatted(high - low, kValid) + kSpace;
        } else if (limited) {
            text = s.Formatted(type == 1 ? low : high, kValid) + kSpace;
        }
        return text;
    }

    if (code == 85) {
        // Comment numbers start at 1; a number from a tag may be anything.
        if (column.objectNumber < 1) return u"-";
        BSTR label = nullptr;
        BSTR value = nullptr;
        LONG error = 0;
        const HRESULT hr = s.image->GetTextCmt(column.objectNumber - 1, &label, &value, &error);
        const std::u16string labelText = TakeBstr(label);
        const std::u16string valueText = TakeBstr(value);
        if (!Ok(hr, error)) return u"-";
        // Both BSTRs were freed above whatever the outcome; the header shows the comment's label,
        // the cell its value.
        return headerMode ? labelText : valueText;
    }

    // ImageText only writes text on success, so a failing image call leaves the cell empty.
    ImageText(code, s, text);
    return text;
}
