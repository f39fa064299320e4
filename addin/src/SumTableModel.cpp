/*
 * Turns a summary table's columns into the "_stb" bookmark name and back, working on text alone. A
 * tag is the prefix, one base-36 character for the table id, then four characters per column: two
 * for the value type and one each for the image and object numbers. BuildSumTag writes only tags
 * that read back as the same numbers. ParseSumTagColumns splits the text after its first five
 * characters into these fixed groups.
 */
#include "SumTableModel.h"

std::u16string ToBase36(std::uint32_t n)
{
    std::u16string text;
    do {
        const std::uint32_t digit = n % 36;
        // Each digit is put at the front, so the most significant digit comes first: 71 gives 71 %
        // 36 = 35, which is 'Z', then 71 / 36 = 1, which is '1', so the text is "1Z".
        text.insert(text.begin(), static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + (digit - 10)));
        n /= 36;
    } while (n != 0);
    return text;
}

std::int32_t FromBase36(std::u16string_view text)
{
    if (text.empty()) return -1;
    // Unsigned arithmetic: a long or strange text wraps instead of overflowing.
    std::uint32_t sum = 0;
    for (char16_t c : text) {
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        // 55 maps 'A' (65) to 10, and 48 maps '0' (48) to 0.
        const std::uint32_t digit = static_cast<std::uint32_t>(c) - (letter ? 55u : 48u);
        sum = sum * 36u + digit;
    }
    return static_cast<std::int32_t>(sum);
}

bool IsSumTableTag(std::u16string_view name) { return name.starts_with(kSumTagPrefix); }

std::u16string SumTagHead(std::uint32_t tableId) { return std::u16string(kSumTagPrefix) + ToBase36(tableId); }

std::u16string SumColumnCode(const SumColumn& column)
{
    std::u16string code;
    // Pads a one-digit value type to two characters, so type 5 is written as "05".
    if (column.valueType < 36) code += u'0';
    code += ToBase36(static_cast<std::uint32_t>(column.valueType));
    code += ToBase36(static_cast<std::uint32_t>(column.imageNumber));
    code += ToBase36(static_cast<std::uint32_t>(column.objectNumber));
    return code;
}

bool FitsSumTag(const SumColumn& column)
{
    const auto digit = [](std::int32_t n) { return n >= 0 && n <= kMaxSumTagDigit; };
    return column.valueType >= 0 && column.valueType < 36 * 36 && digit(column.imageNumber) &&
           digit(column.objectNumber);
}

std::u16string BuildSumTag(std::uint32_t tableId, const SumColumnList& columns)
{
    // An id above 35 would take two characters and shift every column after it.
    if (tableId > static_cast<std::uint32_t>(kMaxSumTagDigit)) return {};
    std::u16string tag = SumTagHead(tableId);
    for (const SumColumn& column : columns) {
        if (!FitsSumTag(column)) return {};
        tag += SumColumnCode(column);
    }
    return tag;
}

std::u16string SumTableKey(std::u16string_view tag, std::u16string_view path, std::u16string_view name)
{
    std::u16string key(tag);
    key += u';';
    key += path;
    key += u'\\';
    key += name;
    return key;
}

HRESULT ParseSumTagColumns(std::u16string_view tag, SumColumnList& columns)
{
    // Skips the four-character prefix and the one-character table id.
    std::u16string_view rest = tag.size() > 5 ? tag.substr(5) : std::u16string_view();
    while (!rest.empty()) {
        if (rest.size() < 3) return E_INVALIDARG;
        SumColumn column;
        column.id = 0;
        column.useLabel = 0;
        column.valueType = FromBase36(rest.substr(0, 2));
        column.imageNumber = FromBase36(rest.substr(2, 1));
        column.objectNumber = FromBase36(rest.substr(3, 1));  // -1 when the text ends after three
        columns.push_back(std::move(column));
        // A final group of only three characters is taken whole, so the loop ends.
        rest.remove_prefix(rest.size() < 4 ? rest.size() : 4);
    }
    return S_OK;
}
