// Field codes as the table manager reads them to find the field a right click landed on:
// the input's bytes are the code's UTF-16 units, low byte first, handed to the reader of
// the "_Tb<id>" token. What it answers must name the field: the id, in decimal, written
// right after a "_Tb" of the code.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "QelTableManager.h"

namespace qelfuzz {

namespace {

std::vector<std::uint8_t> Units(std::u16string_view code)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t c : code) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Whether some "_Tb" of the code is followed by the id's number: its sign, then its digits,
// leading zeros allowed (the token is read as a number).
bool NamesId(std::u16string_view code, LONG id)
{
    const std::string wanted = std::to_string(id < 0 ? -static_cast<long long>(id) : static_cast<long long>(id));
    for (std::size_t at = 0; at + 3 <= code.size(); ++at) {
        if (Lower(code[at]) != u'_' || Lower(code[at + 1]) != u't' || Lower(code[at + 2]) != u'b') continue;
        std::size_t i = at + 3;
        const bool negative = i < code.size() && code[i] == u'-';
        if (negative) ++i;
        if (negative != (id < 0) && id != 0) continue;  // "-0" reads as 0
        while (i < code.size() && code[i] == u'0') ++i;
        std::string digits;
        while (i < code.size() && code[i] >= u'0' && code[i] <= u'9') digits.push_back(static_cast<char>(code[i++]));
        if (digits.empty()) digits = "0";
        if (digits == wanted) return true;
    }
    return false;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("field.txt", Units(u" DOCVARIABLE _Tb123456 \\* MERGEFORMAT "));
    seeds.Add("negative.txt", Units(u" DOCVARIABLE _Tb-5 \\* MERGEFORMAT "));
    seeds.Add("other.txt", Units(u" DOCVARIABLE X_Tb12 _TB2147483648 _tb7a _Tb9 "));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    std::u16string code;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        code.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    LONG id = 0;
    if (!FieldIdOfCode(code, &id)) return;
    if (!NamesId(code, id)) std::abort();
}

}  // namespace qelfuzz
