// The value texts of the result rows: image values and object parameters as the SDK's
// image reports them, measurement values from a record of the analysis data stream, and
// isotherm limits. The result field shows the same texts.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "QELSDK.h"
#include "ResultTable.h"
#include "com/bstr.h"
#include "resmodule/ValueFormatter.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace {

using qel::anadata::AnaDataRecord;
using qel::anadata::AnaDataValue;

// Offsets inside the record's formula block (the block starts at byte 456 of the record):
// the calculated value and state (1480), its precision (1492), the text result (1496) and
// the calculation flags (1624).
constexpr std::size_t kBlockStart = 456;
constexpr std::size_t kCalcValueAt = 1480 - kBlockStart;
constexpr std::size_t kCalcStateAt = 1488 - kBlockStart;
constexpr std::size_t kPrecisionAt = 1492 - kBlockStart;
constexpr std::size_t kTextResultAt = 1496 - kBlockStart;
constexpr std::size_t kTextResultUnits = 64;
constexpr std::size_t kCalcFlagsAt = 1624 - kBlockStart;
// The calculation's result is its text, not its value.
constexpr std::uint32_t kCalcTextResult = 0x2;

constexpr LONG kStatePlain = 2;
constexpr LONG kStateUncertain = 3;
constexpr LONG kAnaDifference = 1024;

// Isotherm types.
constexpr LONG kIsoAbove = 1;
constexpr LONG kIsoBelow = 2;
constexpr LONG kIsoInterval = 3;
constexpr LONG kIsoStored = 6;

template <typename T>
T BlockField(const AnaDataRecord& record, std::size_t at)
{
    T v{};
    std::memcpy(&v, record.formulaBlock.data() + at, sizeof v);
    return v;
}

// A zero-terminated wide text of the block, never read past its field.
std::u16string BlockText(const AnaDataRecord& record, std::size_t at, std::size_t units)
{
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i) {
        const auto unit = BlockField<std::uint16_t>(record, at + 2 * i);
        if (unit == 0) break;
        text.push_back(static_cast<char16_t>(unit));
    }
    return text;
}

void Check(HRESULT hr)
{
    if (FAILED(hr)) _com_issue_error(hr);
}

std::u16string TakeBstr(BSTR b)
{
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return s;
}

// The formatter of the result rows: mark and unit shown, one decimal, names from the
// resources.
class RowFormatter {
public:
    RowFormatter() { formatter_.Init(true, true, 1, true); }
    std::u16string Format(double value, LONG state, int unitIndex)
    {
        const char16_t* text = formatter_.Format(QelValueWithState{value, state}, unitIndex);
        return text ? std::u16string(text) : std::u16string();
    }
    // With its own unit and precision settings.
    std::u16string Format(double value, LONG state, int unitIndex, bool showUnit, LONG precision)
    {
        formatter_.Init(true, showUnit, precision, true);
        return Format(value, state, unitIndex);
    }

private:
    CValueFormatterW formatter_;
};

// A number printed as the table's buffers hold it: 260 characters at most (a distance of
// 1e300 would otherwise fill a cell with digits).
std::u16string Number(const char* format, double value)
{
    constexpr std::size_t kMaxNumberChars = 260;
    std::u16string text = win::FormatW(format, value);
    if (text.size() > kMaxNumberChars) text.resize(kMaxNumberChars);
    return text;
}

std::u16string WithUnit(const char* format, double value, std::u16string_view unit)
{
    std::u16string text = Number(format, value);
    text += u' ';
    text += unit;
    return text;
}

// The part of a path after its last separator ("\\" or "/"), or before it; the whole path
// when it has none.
std::u16string PathPart(const std::u16string& path, bool fileName)
{
    const std::size_t slash = path.find_last_of(u"\\/");
    if (slash == std::u16string::npos) return path;
    return fileName ? path.substr(slash + 1) : path.substr(0, slash);
}

std::u16string InfoString(IQelImage* image, SHORT info)
{
    BSTR text = nullptr;
    LONG error = 0;
    Check(image->GetImageInfoAsString(info, &text, &error));
    return TakeBstr(text);
}

double InfoDouble(IQelImage* image, SHORT info)
{
    double value = 0.0;
    LONG error = 0;
    Check(image->GetImageInfoAsDouble(info, &value, &error));
    return value;
}

QelValueWithState InfoOutput(IQelImage* image, SHORT info)
{
    double value = 0.0;
    SHORT state = 0;
    LONG error = 0;
    Check(image->GetImageInfoAsOutput(info, &value, &state, &error));
    return {value, state};
}

template <typename Getter>
double ImageDouble(IQelImage* image, Getter getter)
{
    double value = 0.0;
    Check((image->*getter)(&value));
    return value;
}

// The image's user comment, else its description.
std::u16string CommentText(IUnknown* sdk)
{
    std::u16string text;
    CComPtr<IQelImage6> image6;
    if (SUCCEEDED(sdk->QueryInterface(IID_IQelImage6, reinterpret_cast<void**>(&image6)))) {
        BSTR comment = nullptr;
        Check(image6->get_UserComment(&comment));
        text = TakeBstr(comment);
    }
    if (text.empty()) {
        CComPtr<IQelImage4> image4;
        if (SUCCEEDED(sdk->QueryInterface(IID_IQelImage4, reinterpret_cast<void**>(&image4)))) {
            BSTR description = nullptr;
            Check(image4->get_ImageDescription(&description));
            text = TakeBstr(description);
        }
    }
    return text;
}

}  // namespace

std::u16string CResultTable::ImageValueText(LONG item)
{
    const CComPtr<IQelImage> image = QueryImage();
    IQelImage* const img = image.p;
    RowFormatter formatter;
    std::u16string text;
    switch (item) {
    case 1: text = Number("%.2f", ImageDouble(img, &IQelImage::get_Emissivity)); break;
    case 2: text = WithUnit("%.1f", ImageDouble(img, &IQelImage::get_ObjectDistance), distUnitText); break;
    case 3: text = WithUnit("%.1f", ImageDouble(img, &IQelImage::get_AmbTemp), tempUnitText); break;
    case 4: text = WithUnit("%.1f", ImageDouble(img, &IQelImage::get_AtmTemp), tempUnitText); break;
    case 5: {
        double transmission = ImageDouble(img, &IQelImage::get_EstimatedAtmTransmission);
        if (transmission == 0.0) transmission = ImageDouble(img, &IQelImage::get_ComputedTransmission);
        text = Number("%.2f", transmission);
        break;
    }
    case 6: text = WithUnit("%.1f", ImageDouble(img, &IQelImage::get_RelHum) * 100.0, u"%"); break;
    case 7: {
        // The reference temperature is a temperature whatever the output type.
        const QelValueWithState v = InfoOutput(img, 7);
        text = formatter.Format(v.value, v.state, static_cast<int>(unitIndex & 3));
        break;
    }
    case 8: text = Number("%.2f", ImageDouble(img, &IQelImage::get_ExtOptTrans)); break;
    case 9: text = WithUnit("%.1f", ImageDouble(img, &IQelImage::get_ExtOptTemp), tempUnitText); break;
    case 10: text = InfoString(img, 1); break;
    case 11: text = InfoString(img, 2); break;
    case 12: text = PathPart(InfoString(img, 8), true); break;
    case 13: text = PathPart(InfoString(img, 8), false); break;
    case 14: text = InfoString(img, 3); break;
    case 15:
    case 16: {
        const QelValueWithState v = InfoOutput(img, item == 15 ? 1 : 2);
        text = formatter.Format(v.value, v.state, static_cast<int>(unitIndex));
        break;
    }
    case 17: text = InfoString(img, 4); break;
    case 18: text = InfoString(img, 5); break;
    case 19: text = InfoString(img, 6); break;
    case 20: text = InfoString(img, 7); break;
    case 21: text = InfoString(img, 9); break;
    case 22: text = InfoString(img, 10); break;
    case 23: text = WithUnit("%.1f", InfoDouble(img, 6), tempUnitText); break;
    case 24: text = WithUnit("%.1f", InfoDouble(img, 7), tempUnitText); break;
    case 25: text = Number("%.1f", InfoDouble(img, 3)); break;
    case ITEM_USER_COMMENT:
        text = CommentText(sdk);
        // The comment may span lines: it ends with a line break of its own instead of the blank.
        if (!text.empty()) text += u"\n\r";
        return text;
    default: return {};
    }
    text += u' ';
    return text;
}

std::u16string CResultTable::AnaValueText(LONG item, const AnaDataRecord* record, LONG& formatted)
{
    if (record == nullptr) return {};
    const AnaDataRecord& r = *record;
    RowFormatter formatter;
    const int unit = static_cast<int>(unitIndex);
    const auto value = [&](const AnaDataValue& v) { return formatter.Format(v.value, v.state, unit); };
    const auto integer = [](std::int32_t v) { return Number("%.0f", static_cast<double>(v)); };
    std::u16string text;
    bool fromFormatter = false;
    switch (item) {
    // The SDK keeps a spot's value in the maximum's slot (312), the only one it fills for a
    // spot; the minimum's slot (296) of a spot's record stays empty.
    case 32: text = value(r.values[1]); fromFormatter = true; break;
    case 44:
    case 62: text = value(r.values[0]); fromFormatter = true; break;
    case 43:
    case 61: text = value(r.values[1]); fromFormatter = true; break;
    case 64: text = value(r.values[2]); fromFormatter = true; break;
    case 45:
    case 63:
        text = formatter.Format(r.values[1].value - r.values[0].value, kStatePlain, unit);
        fromFormatter = true;
        break;
    case 42:
        if (r.cursorShown == 0) return {};
        text = value(r.cursorValue);
        fromFormatter = true;
        break;
    case 33:
    case 47:
    case 65: text = Number("%.2f", static_cast<double>(r.emissivity)); break;
    case 34:
    case 48:
    case 66: text = WithUnit("%.1f", static_cast<double>(r.distance), distUnitText); break;
    case 35:
    case 49:
    case 67: text = WithUnit("%.1f", static_cast<double>(r.reflectedTemp), tempUnitText); break;
    case 40:
    case 55:
    case 77: text = integer(r.bounds[2]); break;
    case 41:
    case 56:
    case 74: text = integer(r.bounds[1]); break;
    case 54:
    case 72: text = integer(r.bounds[0]); break;
    case 57:
    case 79: text = integer(r.bounds[3]); break;
    case 58:
    case 59:
    case 60:
        if (r.cursorShown == 0) return {};
        text = integer(item == 58 ? r.cursorPoint[0] : item == 59 ? r.cursorPoint[1] : r.cursorIndex);
        break;
    case 86:
        if ((BlockField<std::uint32_t>(r, kCalcFlagsAt) & kCalcTextResult) != 0) {
            text = BlockText(r, kTextResultAt, kTextResultUnits);
        } else {
            const double v = BlockField<double>(r, kCalcValueAt);
            const LONG state = BlockField<std::int32_t>(r, kCalcStateAt);
            if (r.type == kAnaDifference)
                text = formatter.Format(v, state, unit);
            else
                text = formatter.Format(v, state, unit, false, BlockField<std::int16_t>(r, kPrecisionAt));
        }
        fromFormatter = true;
        break;
    default: return {};
    }
    formatted = fromFormatter ? 1 : 0;
    text += u' ';
    return text;
}

std::u16string CResultTable::IsothermValueText(LONG item, LONG isothermId)
{
    ReadUnits();
    const CComPtr<IQelIsotherm> isotherm = QueryIsotherm();
    LONG type = 0;
    BSTR label = nullptr;
    double low = 0.0;
    double high = 0.0;
    LONG error = 0;
    Check(isotherm->GetInfo(isothermId, &type, &label, &low, &high, &error));
    SysFreeString(label);
    RowFormatter formatter;
    const int unit = static_cast<int>(unitIndex);
    std::u16string text;
    if (item == 83) {
        if (type == kIsoAbove)
            text = formatter.Format(low, kStatePlain, unit);
        else if (type == kIsoBelow || type == kIsoInterval || type == kIsoStored)
            text = formatter.Format(high, kStatePlain, unit);
    } else if (item == 84) {
        if (type == kIsoInterval)
            text = formatter.Format(high - low, kStatePlain, unit);
        else
            text = formatter.Format(0.0, kStateUncertain, unit, true, 0);
    }
    if (!text.empty()) text += u' ';
    return text;
}
