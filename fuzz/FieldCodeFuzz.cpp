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
    std::u16string token = u"_tb";
    for (char c : std::to_string(id)) token.push_back(static_cast<char16_t>(c));
    std::u16string lowered;
    for (char16_t c : code) lowered.push_back(Lower(c));
    if (lowered.find(token) == std::u16string::npos) std::abort();
}

}  // namespace qelfuzz
