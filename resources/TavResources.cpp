// The numbered texts of the product (English). A deliverable loads the library through
// the registration of one of its servers and reads the texts by number; a number missing
// here reads as an empty text.
#include "win/module.h"

namespace {

// Sorted by number.
const QEL_STRING_ENTRY kStrings[] = {
    {1, u"Zeltrava Dovrant 7.0"},
    {504, u"Label"},
    {576, u"OK"},
    {577, u"Cancel"},
    {593, u"Expression"},
    {601, u"Add..."},
    {603, u"Delete"},
    {609, u"Edit..."},
    {628, u"Dovrant"},
    {632, u"No colour"},
    {1200, u"Measured value"},
    {1302, u"Colors"},
    {1304, u"&Show out of range colors"},
    {1305, u"Saturation, overflow"},
    {1306, u"Saturation, underflow"},
    {1307, u"Out of range, overflow"},
    {1308, u"Out of range, underflow"},
    {1309, u"&High-resolution"},
    {1310, u"S&how saturation colors"},
    {1312, u"&Max:"},
    {1313, u"M&in:"},
    {1463, u"Image Settings"},
    {1500, u"Difference between"},
    {1501, u"DeltaT"},
    {1504, u"minus"},
    {2200, u"Palette files (*.pal)|*.pal|"},
    {2202, u"All files (*.*)|*.*|"},
    {5148, u"More colours..."},
    {5163, u"&Advanced..."},
    {5164, u"Colors"},
    {5174, u"Scale limits"},
    {5186, u"&Browse..."},
    {5187, u"Advanced Palette Settings"},
    {5188, u"Appearance"},
    {5189, u"Color distribution"},
    {5190, u"&Histogram equalization"},
    {5191, u"&Signal linear"},
    {5192, u"&Output linear"},
    {5211, u"Absolute value"},
    {5212, u"Degrees"},
    {5213, u"Radians"},
    {5214, u"Formulas of this image:"},
    {5215, u"Close"},
    {5218, u"Value if true:"},
    {5219, u"Value if false:"},
    {5220, u"Colour:"},
    {5221, u"Text values are put in quotes. A colour colours the value."},
    {5321, u"&Invert"},
    {5353, u"The palette file %s cannot be read."},
    {5366, u"New Formula"},
    {5367, u"Edit Formula"},
    {5368, u"IF"},
    {5369, u"Logical test"},
    {5370, u"Add Analysis"},
    {5371, u"Decimals:"},
};

}  // namespace

QEL_DEFINE_STRING_TABLE(kStrings)
