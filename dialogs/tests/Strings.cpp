// The test program's string table, standing in for the resource library.
#include <string>

#include "win/module.h"

namespace {

// Joined with string 2202 ("All files|*.*|", 14 characters), string 5318 just fits the
// 2048-byte filter buffer with the closing '|' and the terminator; 5325 is one too long.
const std::u16string kFits(2048 - 2 - 14, u'x');
// Worked through: kFits has 2032 characters, plus the 14 of string 2202 gives 2046, and the '|'
// and terminator bring it to 2048. kTooLong has 2033 characters, so the same sum comes to 2049.
const std::u16string kTooLong(2048 - 1 - 14, u'x');

// Ids are listed in ascending order and none repeats, though some texts repeat under different
// ids. Tests match several texts word for word: caption 628, and messages 2208, 2217 and 5317.
// Changing one changes what those tests expect. Entries 5318 and 5325 point into the two strings
// above. Those strings are defined earlier in this translation unit, so they are built before the
// table takes their pointers.
const QEL_STRING_ENTRY kStrings[] = {
    {501, u"Position"},
    {503, u"Value"},
    {504, u"Label"},
    {505, u"Object Parameters"},
    {510, u"Object Parameters"},
    {576, u"OK"},
    {577, u"Cancel"},
    {593, u"Expression"},
    {601, u"Add..."},
    {603, u"Delete"},
    {608, u"Label"},
    {609, u"Edit..."},
    {628, u"Dovrant"},
    {629, u"The file cannot be opened."},
    {632, u"No colour"},
    {1200, u"Measured value"},
    {1424, u"Isotherms"},
    {1463, u"Image Settings"},
    {1475, u"Message 1475"},
    {1500, u"Difference between"},
    {1501, u"DeltaT"},
    {1504, u"minus"},
    {2153, u"Analysis Settings"},
    {2200, u"Palettes|*.pal|"},
    {2202, u"All files|*.*|"},
    {2204, u"Photos|*.jpg|"},
    {2207, u"Edit Text Comment"},
    {2208, u"A text comment needs a label."},
    {2210, u"Add Text Comment"},
    {2217, u"That label is taken."},
    {5148, u"More colours..."},
    {5150, u"Message 5150"},
    {5151, u"The number is not valid."},
    {5152, u"Message 5152"},
    {5153, u"Text Comments"},
    {5164, u"Colors"},
    {5203, u"New Images"},
    {5211, u"Absolute value"},
    {5212, u"Degrees"},
    {5213, u"Radians"},
    {5214, u"Formulas of this image:"},
    {5215, u"Close"},
    {5218, u"Value if true:"},
    {5219, u"Value if false:"},
    {5220, u"Colour:"},
    {5221, u"Text values are put in quotes. A colour colours the value."},
    {5253, u"Small"},
    {5254, u"Medium"},
    {5255, u"Large"},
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
    {5353, u"The palette file %s cannot be read."},
    {5354, u"Message 5354"},
    {5355, u"Message 5355"},
    {5356, u"Message 5356"},
    {5359, u"Message 5359"},
    {5366, u"New Formula"},
    {5367, u"Edit Formula"},
    {5368, u"IF"},
    {5369, u"Logical test"},
    {5370, u"Add Analysis"},
    {5371, u"Decimals:"},
    {5378, u"Message 5378"},
};

}  // namespace

// The macro is expanded at global scope, outside the anonymous namespace. kStrings is still
// visible here because it is in the same translation unit.
QEL_DEFINE_STRING_TABLE(kStrings)
