#include "FilterTypes.h"

namespace {

struct FilterTypeText {
    UINT string;
    const char16_t* builtIn;
};

// By filter type: report, report property, image, image text comment, spot, area, line,
// isotherm.
constexpr FilterTypeText kNames[] = {
    {2514, u"Report"}, {2515, u"Report prop."}, {2516, u"IR"},   {2521, u"Text comment"},
    {2517, u"Spot"},   {2518, u"Area"},         {2519, u"Line"}, {2520, u"Iso"},
};

}  // namespace

std::u16string FilterTypeName(HINSTANCE resources, long type)
{
    if (type < 0 || type >= static_cast<long>(std::size(kNames))) return u"N/A";
    const FilterTypeText& t = kNames[type];
    char16_t text[64] = {};
    const int length = resources ? LoadStringW(resources, t.string, text, 64) : 0;
    if (length <= 0) return t.builtIn;
    return std::u16string(text, static_cast<size_t>(length));
}
