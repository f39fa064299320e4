// The texts of value states and units that every value formatter of the system shares.
//
// Entries 0 to 5 are the marks of value states 0 to 5. From entry 6 come four texts per
// output type (temperature, temperature difference, object-signal difference, signal,
// object signal, radiance), indexed by 6 + output type + temperature unit, the fourth of
// each row being "?". Entry 30 is the text of "no unit", 31 and 32 the distance units.
// The 8-bit form is Windows-1252: the degree sign is the byte 0xB0, the superscript two
// the byte 0xB2.
#pragma once

#include <array>
#include <span>

#include "win/module.h"

namespace qel::detail {

template <typename Ch>
struct UnitNameTable;

template <>
struct UnitNameTable<char> {
    static constexpr std::array<const char*, 33> texts = {
        "NONE", "INVALID", "", "*", "<", ">",
        "\xB0" "C", "\xB0" "F", "K", "?",
        "dC", "dF", "dK", "?",
        "dOS", "dOS", "dOS", "?",
        "S", "S", "S", "?",
        "OS", "OS", "OS", "?",
        "W/m\xB2", "W/m\xB2", "W/m\xB2", "?",
        "", "m", "ft",
    };
};

template <>
struct UnitNameTable<char16_t> {
    static constexpr std::array<const char16_t*, 33> texts = {
        u"NONE", u"INVALID", u"", u"*", u"<", u">",
        u"\u00B0C", u"\u00B0F", u"K", u"?",
        u"dC", u"dF", u"dK", u"?",
        u"dOS", u"dOS", u"dOS", u"?",
        u"S", u"S", u"S", u"?",
        u"OS", u"OS", u"OS", u"?",
        u"W/m\u00B2", u"W/m\u00B2", u"W/m\u00B2", u"?",
        u"", u"m", u"ft",
    };
};

}  // namespace qel::detail

template <typename Ch>
inline constexpr const std::array<const Ch*, 33>& QelUnitNames = qel::detail::UnitNameTable<Ch>::texts;

inline constexpr const std::array<const char*, 33>& QelUnitNamesA = QelUnitNames<char>;
inline constexpr const std::array<const char16_t*, 33>& QelUnitNamesW = QelUnitNames<char16_t>;

// Where the rows of units start, where "no unit" is, and where the distance units start.
inline constexpr int kQelFirstUnitName = 6;
inline constexpr int kQelNoUnitName = 30;
inline constexpr int kQelFirstDistUnitName = 31;

namespace qel::detail {

inline constexpr std::array<QEL_STRING_ENTRY, 26> kUnitStringEntries = [] {
    std::array<QEL_STRING_ENTRY, 26> entries{};
    for (UINT i = 0; i < 24; ++i) entries[i] = {1000 + i, QelUnitNamesW[kQelFirstUnitName + i]};
    entries[24] = {1100, QelUnitNamesW[kQelFirstDistUnitName]};
    entries[25] = {1101, QelUnitNamesW[kQelFirstDistUnitName + 1]};
    return entries;
}();

}  // namespace qel::detail

// The unit texts of the SDK's string table, sorted by number: 1000 to 1023 the unit rows
// (the same texts as entries 6 to 29 above), 1100 "m" and 1101 "ft". The SDK module
// builds its exported table from these, so the names it lends every formatter that takes
// them from the resources are the built-in ones.
constexpr std::span<const QEL_STRING_ENTRY, 26> QelUnitStringEntries()
{
    return qel::detail::kUnitStringEntries;
}
