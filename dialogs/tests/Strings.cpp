// The test program's string table, standing in for the resource library.
#include <string>

#include "win/module.h"

namespace {

// Joined with string 2202 ("All files|*.*|", 14 characters), string 5318 just fits the
// 2048-byte filter buffer with the closing '|' and the terminator; 5325 is one too long.
const std::u16string kFits(2048 - 2 - 14, u'x');
const std::u16string kTooLong(2048 - 1 - 14, u'x');

const QEL_STRING_ENTRY kStrings[] = {
    {628, u"Dovrant"},
    {629, u"The file cannot be opened."},
    {1475, u"Message 1475"},
    {2202, u"All files|*.*|"},
    {2204, u"Photos|*.jpg|"},
    {5150, u"Message 5150"},
    {5151, u"The number is not valid."},
    {5152, u"Message 5152"},
    {5258, u"Message 5258"},
    {5260, u"IR images|*.jpg;*.img|"},
    {5266, u"Message 5266"},
    {5267, u"Message 5267"},
    {5314, u"Message 5314"},
    {5315, u"Message 5315"},
    {5316, u"Message 5316"},
    {5317, u"An error occurred."},
    {5318, kFits.c_str()},
    {5325, kTooLong.c_str()},
    {5345, u"Message 5345"},
    {5354, u"Message 5354"},
    {5355, u"Message 5355"},
    {5356, u"Message 5356"},
    {5359, u"Message 5359"},
    {5378, u"Message 5378"},
};

}  // namespace

QEL_DEFINE_STRING_TABLE(kStrings)
