// The column record of a summary table and the "_stb" bookmark name that carries a
// table's columns in the document. Nothing here touches the word processor: the tag is
// decoded and encoded as text, and the headers are added by the table object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

// What one column shows. id is the Column contents dialog's random number for a new
// column (0 once read back from a tag); useLabel asks for a header made from the object's
// label at each update and is not kept in the tag either.
struct SumColumn {
    std::int32_t id = 0;
    std::int32_t objectNumber = -1;
    std::int32_t imageNumber = -1;
    std::int32_t useLabel = 0;
    std::int32_t valueType = 0;
    std::u16string header;

    bool operator==(const SumColumn&) const = default;
};

using SumColumnList = std::vector<SumColumn>;

// The Columns dialog stops at this many columns.
inline constexpr std::size_t kMaxSumColumns = 8;
// A tag holds the table id, image numbers and object numbers in one base-36 character
// each, so none of them may pass this.
inline constexpr std::int32_t kMaxSumTagDigit = 35;
// Value types the table writes itself rather than through the cell texts.
inline constexpr std::int32_t kSumPageNumber = 97;
inline constexpr std::int32_t kSumFreeColumn = 98;

inline constexpr std::u16string_view kSumTagPrefix = u"_stb";

// n taken as unsigned, digits 0-9 and A-Z, most significant first, "0" for zero.
std::u16string ToBase36(std::uint32_t n);
// -1 for the empty text. Letters are not folded: "a" counts 42, as the table's own
// writer never produces one. Wraps like the 32-bit sum it is rather than overflowing.
std::int32_t FromBase36(std::u16string_view text);

// True for a bookmark name that marks a summary table.
bool IsSumTableTag(std::u16string_view name);
// "_stb" and the table id.
std::u16string SumTagHead(std::uint32_t tableId);
// The four characters of one column: the value type in two, image and object number in
// one each.
std::u16string SumColumnCode(const SumColumn& column);
// Whether the column's code is four characters that read back as the same numbers: a
// value type of two digits, image and object numbers of one.
bool FitsSumTag(const SumColumn& column);
// SumTagHead(tableId) and every column's code; empty when the id or a column does not fit
// in its characters, as such a tag would shift every later column when read back.
std::u16string BuildSumTag(std::uint32_t tableId, const SumColumnList& columns);
// tag ";" path "\" name: the key the add-in files a table object under.
std::u16string SumTableKey(std::u16string_view tag, std::u16string_view path, std::u16string_view name);

// Appends the columns a tag describes, without headers (id and useLabel 0). A group of one
// or two characters ends the text with E_INVALIDARG; the columns read before it stay.
HRESULT ParseSumTagColumns(std::u16string_view tag, SumColumnList& columns);
