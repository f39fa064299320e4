// The numbered texts of the product (English), the icons the dialogs show and the
// pictures of the result tables' dialog. A deliverable loads the library through the
// registration of one of its servers and reads the texts, icons and pictures by number; a
// number missing here reads as an empty text, or as no icon or picture.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "win/icon.h"
#include "win/module.h"

namespace {

// Sorted by number.
const QEL_STRING_ENTRY kStrings[] = {
    {1, u"Zeltrava Dovrant 7.0"},
    {501, u"Position"},
    {503, u"Value"},
    {504, u"Label"},
    {505, u"Object Parameters"},
    {510, u"Object Parameters"},
    {550, u"Isotherm"},
    {569, u"Connect..."},
    {576, u"OK"},
    {577, u"Cancel"},
    {593, u"Expression"},
    {599, u"Voice"},
    {601, u"Add..."},
    {603, u"Delete"},
    {608, u"Label"},
    {609, u"Edit..."},
    {617, u"Solid"},
    {618, u"More colours..."},
    {619, u"Automatic"},
    {628, u"Dovrant"},
    {629, u"The file cannot be opened."},
    {632, u"No colour"},
    {1200, u"Measured value"},
    {1202, u"External optics"},
    {1203, u"&Emissivity:"},
    {1204, u"&Distance:"},
    {1209, u"&Temperature:"},
    {1210, u"T&ransmission:"},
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
    {1423, u"Settings..."},
    {1424, u"Isotherms"},
    {1433, u"Type"},
    {1438, u"More rows..."},
    {1459, u"Text"},
    {1463, u"Image Settings"},
    {1464, u"Right to left"},
    {1465, u"Left to right"},
    {1474, u"Color"},
    {1500, u"Difference between"},
    {1501, u"DeltaT"},
    {1504, u"minus"},
    {2001, u"Profile table"},
    {2003, u"Hide inactive profiles"},
    {2004, u"At Cursor"},
    {2008, u"Cursor X"},
    {2009, u"Cursor Y"},
    {2011, u"Direction"},
    {2013, u"QelProfile 7.0"},
    {2101, u"Max. class %"},
    {2102, u"Below range %"},
    {2103, u"Above range %"},
    {2104, u"Above %"},
    {2105, u"Between %"},
    {2106, u"Below %"},
    {2107, u"QelHistogram 7.0"},
    {2108, u"Min"},
    {2109, u"Max"},
    {2110, u"Average"},
    {2112, u"Grid lines"},
    {2113, u"Histogram table"},
    {2114, u"Hide inactive histograms"},
    {2115, u"Thresholds"},
    {2116, u"None"},
    {2117, u"Step:"},
    {2118, u"Band:"},
    {2119, u"Lock Axes"},
    {2120, u"Class width"},
    {2121, u"Plot area:"},
    {2122, u"Table background:"},
    {2123, u"Table text:"},
    {2125, u"Table columns"},
    {2126, u"Colors"},
    {2128, u"IR-Scale"},
    {2129, u"Auto"},
    {2130, u"Fixed"},
    {2131, u"Temperature axis"},
    {2132, u"Percentage axis"},
    {2133, u"Scale and grid lines:"},
    {2134, u"Text:"},
    {2135, u"% maximum"},
    {2136, u"General"},
    {2137, u"Axes"},
    {2138, u"Profile lines"},
    {2139, u"Histogram Settings"},
    {2140, u"Profile Settings"},
    {2141, u"Position"},
    {2142, u"Horizontal:"},
    {2143, u"Vertical:"},
    {2144, u"Size"},
    {2145, u"Height:"},
    {2146, u"Width:"},
    {2153, u"Analysis Settings"},
    {2165, u"Line style"},
    {2166, u"QelGraphics 7.0"},
    {2200, u"Palette files (*.pal)|*.pal|"},
    {2202, u"All files (*.*)|*.*|"},
    {2204, u"Photos (*.jpg;*.jpeg;*.bmp;*.gif;*.png)|*.jpg;*.jpeg;*.bmp;*.gif;*.png|"},
    {2207, u"Edit Text Comment"},
    {2208, u"A text comment needs a label."},
    {2210, u"Add Text Comment"},
    {2211, u"Method"},
    {2212, u"Auto"},
    {2213, u"Fixed"},
    {2214, u"Step color:"},
    {2215, u"Band color:"},
    {2216, u"View class width"},
    {2217, u"That label is taken."},
    {2221, u"&Save"},
    {2222, u"&New"},
    {2223, u"&Open..."},
    {2224, u"The file cannot be read."},
    {2225, u"Choose a Report Template"},
    {2226, u"Kestrum names the Word report template of a quick report. Drop infrared images on a template-chooser "
           u"file to build the report with that template."},
    {2227, u"Do you want to save the changes?"},
    {2228, u"Untitled"},
    {2230, u"Save &As..."},
    {2231, u"E&xit"},
    {2234, u"&Help"},
    {2235, u"&About"},
    {2236, u"&Use this template when creating the report:"},
    {2237, u"The file %s cannot be saved. Your changes are kept."},
    {2246, u"Version"},
    {2248, u"&File"},
    {2300, u"IR Viewer"},
    {2301, u"Profile"},
    {2302, u"Result Table"},
    {2303, u"Area"},
    {2304, u"Ellipse"},
    {2305, u"Flying Spot"},
    {2306, u"Isotherm Above"},
    {2307, u"Isotherm Below"},
    {2308, u"Isotherm Interval"},
    {2309, u"Line"},
    {2310, u"Polygon Area"},
    {2311, u"Polyline"},
    {2312, u"Select"},
    {2313, u"Spot"},
    {2314, u"&Dovrant"},
    {2315, u"&Analysis"},
    {2316, u"&Units..."},
    {2317, u"Histogram"},
    {2318, u"&About Dovrant..."},
    {2319, u"Result Field"},
    {2320, u"Photo"},
    {2321, u"&Quick Insert"},
    {2322, u"&Custom..."},
    {2323, u"Free column"},
    {2324, u"Select the IR viewer to connect:"},
    {2325, u"Celsius (\u00B0C)"},
    {2326, u"Fahrenheit (\u00B0F)"},
    {2327, u"Kelvin (K)"},
    {2328, u"Metres (m)"},
    {2329, u"Feet (ft)"},
    {2331, u"(Empty)"},
    {2332, u"IR Viewer"},
    {2333, u"Profile"},
    {2334, u"Histogram"},
    {2335, u"Photo"},
    {2336, u"Report Wizard"},
    {2338, u"Image &Database..."},
    {2339, u"The images were written to the image database."},
    {2340, u"The document has never been saved. It must be saved before it is written to the image database. Save it now?"},
    {2341, u"The document has changes that are not saved. Save them before it is written to the image database?"},
    {2342, u"This report is already in the image database. Delete its earlier parameters and measurements?"},
    {2351, u"The images could not be written to the image database %s."},
    {2358, u"This template is open in Word. Close it before you build a report on it."},
    {2360, u"&BRIX"},
    {2361, u"Image databases (*.mdb)|*.mdb|All files (*.*)|*.*"},
    {2363, u"Delete"},
    {2364, u"&Versions..."},
    {2366, u"About Dovrant"},
    {2367, u"Zeltrava Dovrant"},
    {2368, u"Copyright \u00A9 Zeltrava. All rights reserved."},
    {2373, u"Image Database"},
    {2381, u"Quick Insert Layouts"},
    {2398, u"Temperature:"},
    {2399, u"Distance:"},
    {2401, u"Component Versions"},
    {2402, u"Installed components:"},
    // The image database's query dialog.
    {2503, u"Image Database Query"},
    {2504, u"Database"},
    {2505, u"Queries"},
    {2506, u"&Search"},
    {2507, u"Found images"},
    {2508, u"C&lear"},
    {2509, u"&Remove"},
    {2510, u"Type"},
    {2511, u"Label"},
    {2512, u"Operator"},
    {2513, u"Value"},
    // The filter types of the image database's stored queries.
    {2514, u"Report"},
    {2515, u"Report prop."},
    {2516, u"IR"},
    {2517, u"Spot"},
    {2518, u"Area"},
    {2519, u"Line"},
    {2520, u"Iso"},
    {2521, u"Text comment"},
    {5000, u"Result Table"},
    {5002, u"Value"},
    {5003, u"Results"},
    {5004, u"Object parameters"},
    {5005, u"Emissivity"},
    {5006, u"Object distance"},
    {5007, u"Ambient temperature"},
    {5008, u"Atmospheric temperature"},
    {5009, u"Atmospheric transmission"},
    {5010, u"Relative humidity"},
    {5011, u"Reference temperature"},
    {5012, u"Date"},
    {5013, u"Time"},
    {5014, u"File"},
    {5015, u"Folder"},
    {5016, u"Image name"},
    {5017, u"Maximum"},
    {5018, u"Minimum"},
    {5019, u"Camera"},
    {5020, u"Serial number"},
    {5021, u"Lens"},
    {5022, u"Filter"},
    {5023, u"Level"},
    {5024, u"Span"},
    {5025, u"Image information 6"},
    {5026, u"Image information 7"},
    {5027, u"Zoom"},
    {5034, u"Image"},
    {5035, u"Value"},
    {5036, u"X"},
    {5037, u"Y"},
    {5038, u"Image values"},
    {5039, u"Text comments"},
    {5040, u"Object parameters"},
    {5041, u"Spots"},
    {5042, u"Areas"},
    {5043, u"Lines"},
    {5044, u"Isotherms"},
    {5045, u"Cursor value"},
    {5046, u"Range"},
    {5048, u"Start X"},
    {5049, u"Start Y"},
    {5050, u"End X"},
    {5051, u"End Y"},
    {5052, u"Cursor X"},
    {5053, u"Cursor Y"},
    {5054, u"Cursor position"},
    {5055, u"Average"},
    {5056, u"Left"},
    {5057, u"Top"},
    {5058, u"Right"},
    {5059, u"Bottom"},
    {5060, u"Interval width"},
    {5061, u"All text comments"},
    {5062, u"Table Items..."},
    {5064, u"No value selected"},
    {5065, u"Table Items"},
    {5066, u"Field Contents"},
    {5067, u"Field Contents..."},
    {5068, u"IR Object"},
    {5069, u"Show Label"},
    {5072, u"Current Analysis:"},
    {5073, u"Borders and Shading..."},
    {5074, u"Table Properties..."},
    {5075, u"QelTables 7.0"},
    {5076, u"External optics transmission"},
    {5077, u"External optics temperature"},
    {5078, u"Formulas"},
    {5079, u"Result"},
    {5080, u"Differences"},
    {5081, u"Difference"},
    {5082, u"Measurements"},
    {5093, u"Page"},
    {5094, u"Report page %d of %d, made from template page %d"},
    {5095, u"Zeltrava Dovrant 7.0 Report Wizard, version 7.0"},
    {5101, u"Welcome to the Report Wizard"},
    {5108, u"Text and Voice Comments"},
    {5110, u"Document Properties"},
    {5113, u"Press Finish to build the report from the pages you have set up, or Back to change them."},
    {5114, u"The wizard has everything it needs for the report."},
    {5120, u"Properties of the report:"},
    {5122, u"Template pages:"},
    {5123, u"Report pages:"},
    {5124, u"Add &Images..."},
    {5125, u"&Database..."},
    {5126, u"Add &Page"},
    {5127, u"Move &Up"},
    {5128, u"Move &Down"},
    {5129, u"&Remove"},
    {5130, u"Comments of the selected IR image:"},
    {5131, u"IR image "},
    {5132, u"Photo "},
    {5135, u"Property"},
    {5136, u"Label"},
    {5137, u"Value"},
    {5138, u"Zeltrava Dovrant 7.0 Report Wizard"},
    {5139, u"Voice"},
    {5140, u"Page"},
    {5141, u"Re&place..."},
    {5142, u"Table Parameters"},
    {5143, u"Table Items"},
    {5144, u"Select All"},
    {5145, u"Deselect All"},
    {5146, u"&Keep Current Settings as Default"},
    {5147, u"Report templates and wizard files (*.dot;*.irw)|*.dot;*.irw|Report templates (*.dot)|*.dot|"
           u"Wizard files (*.irw)|*.irw|All files (*.*)|*.*"},
    {5148, u"More colours..."},
    {5149, u"No background"},
    {5150, u"This label cannot be used."},
    {5151, u"This is not a valid number, or it lies outside the allowed range."},
    {5152, u"The formula is not valid."},
    {5153, u"Text Comments"},
    {5154, u"Marker"},
    {5158, u"&Label:"},
    {5159, u"&Value:"},
    {5162, u"Settings for new IR images"},
    {5163, u"&Advanced..."},
    {5164, u"Colors"},
    {5165, u"&Max:"},
    {5166, u"M&in:"},
    {5168, u"Preferred output"},
    {5169, u"&Temperature"},
    {5170, u"&Object signal"},
    {5174, u"Scale limits"},
    {5175, u"Scale limits from &image"},
    {5176, u"A&uto adjust"},
    {5177, u"Pre-defined scale &limits"},
    {5180, u"Please wait while the document is being processed."},
    {5181, u"&Solid"},
    {5182, u"&Contrast"},
    {5183, u"&Palette"},
    {5184, u"&Open..."},
    {5186, u"&Browse..."},
    {5187, u"Advanced Palette Settings"},
    {5188, u"Appearance"},
    {5189, u"Color distribution"},
    {5190, u"&Histogram equalization"},
    {5191, u"&Signal linear"},
    {5192, u"&Output linear"},
    {5193, u"Object Parameters"},
    {5194, u"&Atmospheric temperature:"},
    {5195, u"&Reflected temperature:"},
    {5196, u"Reference"},
    {5197, u"&Value:"},
    {5199, u"&Computed transmission:"},
    {5200, u"&Fixed transmission:"},
    {5201, u"Relative &humidity:"},
    {5203, u"New Images"},
    {5204, u"Summary Table"},
    {5205, u"Show value:"},
    {5207, u"Background:"},
    {5208, u"Set for all analysis"},
    {5209, u"Custom"},
    {5210, u"Set for all analysis"},
    {5211, u"Absolute value"},
    {5212, u"Degrees"},
    {5213, u"Radians"},
    {5214, u"Formulas of this image:"},
    {5215, u"Close"},
    {5216, u"No value"},
    {5218, u"Value if true:"},
    {5219, u"Value if false:"},
    {5220, u"Colour:"},
    {5221, u"Text values are put in quotes. A colour colours the value."},
    {5223, u"Page"},
    {5224, u"Page number"},
    {5225, u"No."},
    {5226, u"Summary Table Columns"},
    {5227, u"Column Contents"},
    {5228, u"Header"},
    {5229, u"Columns..."},
    {5230, u"Update Values"},
    {5231, u"Name:"},
    {5232, u"Size"},
    {5233, u"Rows:"},
    {5234, u"Columns:"},
    {5235, u"Contents"},
    {5236, u"Merge"},
    {5237, u"Add a result table"},
    {5238, u"A"},
    {5239, u"B"},
    {5240, u"1"},
    {5241, u"2"},
    {5242, u"3"},
    {5243, u"&Edit..."},
    {5244, u"&Add..."},
    {5245, u"&Delete"},
    {5246, u"Zoom"},
    {5247, u"Building report page "},
    {5248, u"Registering summary tables"},
    {5249, u"Writing document properties and updating fields"},
    {5250, u"Connecting controls"},
    {5251, u"Done"},
    {5252, u"Font size:"},
    {5253, u"Small"},
    {5254, u"Medium"},
    {5255, u"Large"},
    {5257, u"Renewing control identifiers"},
    {5258, u"This label is taken."},
    {5259, u"Wizard files (*.irw)|*.irw|"},
    {5260, u"IR images (*.img;*.jpg;*.fff)|*.img;*.jpg;*.fff|"},
    {5261, u"Please select an IR viewer in the list first."},
    {5262, u"Select IR Viewer"},
    {5263, u"Images (*.jpg;*.jpeg;*.jfif;*.jpe;*.img;*.bmp;*.seq;*.tif;*.tiff;*.png;*.gif;*.tgw;*.tmw;*.fff)|"
           u"*.jpg;*.jpeg;*.jfif;*.jpe;*.img;*.bmp;*.seq;*.tif;*.tiff;*.png;*.gif;*.tgw;*.tmw;*.fff|"},
    {5264, u"PDF files (*.pdf)|*.pdf|"},
    {5265, u"Print to PDF"},
    {5266, u"The wizard file is damaged, or its template has changed since it was saved."},
    {5267, u"The template %1 of this wizard file cannot be found."},
    {5275, u"Update"},
    {5276, u"Atmospheric transmission"},
    {5277, u"Zeltrava Avi Wizard"},
    {5289, u"Images:"},
    {5294, u"%s already exists.\nDo you want to replace it?"},
    {5295, u"The folder %s does not exist. Do you want to create it?"},
    {5296, u"The folder could not be created."},
    {5299, u"&Additional codecs (chosen at export)"},
    {5308, u"&Uncompressed video (every frame exact)"},
    {5310, u"Please enter a frame rate as a whole number from 1 to 9999."},
    {5313, u"&AVI Player"},
    {5314, u"The file cannot be written: access is denied."},
    {5315, u"The file is in use by another program."},
    {5316, u"There is not enough memory."},
    {5317, u"The operation failed."},
    {5318, u"IR sequences (*.seq;*.fff)|*.seq;*.fff|"},
    {5319, u"Dovrant brings infrared images into Word reports: live image viewers, histograms, profiles, "
           u"photos and tables of measured values."},
    {5320, u"Temperature"},
    {5321, u"&Invert"},
    {5322, u"Pre-defined &analysis symbols and isotherms"},
    {5323, u"Pre-defined &palette and color distribution"},
    {5324, u"Pre-defined &object parameters"},
    {5325, u"AVI files (*.avi)|*.avi|"},
    {5326, u"&More..."},
    {5327, u"AVI Export Wizard"},
    {5328, u"Welcome to the AVI Export Wizard"},
    {5329, u"This wizard turns an IR sequence into an AVI video: every image of the sequence with its measurements and its scale, one frame each."},
    {5330, u"IR sequence"},
    {5331, u"Open the IR sequence and name the AVI file to write."},
    {5332, u"Options"},
    {5333, u"Choose the compression and the frame rate of the video."},
    {5334, u"Completing the AVI Export Wizard"},
    {5335, u"Click Finish to write the AVI file."},
    {5339, u"Dovrant version"},
    {5340, u"&Open..."},
    {5341, u"Save as:"},
    {5343, u"Uncompressed video keeps every pixel of the images; additional codecs make smaller files."},
    {5344, u"Frame rate (frames per second):"},
    {5345, u"The file cannot be read."},
    {5346, u"Insert Images"},
    {5347, u"Pick a template page and add IR images and photos to it: with Add Images, by dropping files or "
           u"folders on it, or from the image database. Each set of images becomes report pages."},
    {5348, u"Double-click a report page's image to replace it. Drop a file on an image to put it there."},
    {5349, u"Pick an IR image in the report list to see its text comments. Click a value to change it. "
           u"Play the image's voice comment with the buttons."},
    {5350, u"The report takes these properties from its template. Click a value to change it."},
    {5351, u"Completing the Report Wizard"},
    {5352, u"This wizard helps you put IR images, photos and comments on the pages of a report template. "
           u"Press Next to begin."},
    {5353, u"The palette file %s cannot be read."},
    {5354, u"The file cannot be written."},
    {5355, u"The file or its medium is write-protected."},
    {5356, u"The disk is full."},
    {5357, u"Analysis:"},
    {5359, u"The file format is not supported."},
    {5360, u"Please enter an image number from 1 to 35."},
    {5361, u"Please enter an object number from 1 to 35."},
    {5362, u"Exporting AVI"},
    {5363, u"Compressing image:"},
    {5364, u"No label"},
    {5365, u"The report has changes that are not saved. Do you want to save them in a wizard file?"},
    {5366, u"New Formula"},
    {5367, u"Edit Formula"},
    {5368, u"IF"},
    {5369, u"Logical test"},
    {5370, u"Add Analysis"},
    {5371, u"Decimals:"},
    {5372, u"Summary table: "},
    {5373, u"Preparing the report"},
    {5374, u"Formula"},
    {5375, u"&Help"},
    {5378, u"The formula refers to itself through other formulas."},
    {5379, u"Please give the layout a name."},
    {5380, u"The manual cannot be opened: %s is not installed."},
    {5381, u"The program %s cannot be started."},
    {5382, u"Difference"},
    {5383, u"Use these units as my default"},
    {5384, u"Setting the units of IR images"},
    {5385, u"Image number:"},
    {5386, u"Object number:"},
    {5387, u"Use the object's label as header"},
    {5388, u"Header:"},
    {5389, u"&Save..."},
    {5390, u"Histogram:"},
    {5391, u"Image folder:"},
    {5392, u"Database file:"},
    {5393, u"Keep image directory and database as default"},
    {5394, u"Choose the folder of the images"},
    {5395, u"Zeltrava Dovrant 7.0"},
    {5396, u"Updating page numbers"},
    {5397, u"A summary table has at most 8 columns."},
    {5398, u"Cursor"},
    {5399, u"Delete"},
    {5400, u"Edit DeltaT..."},
    {5401, u"Formulas..."},
    {5402, u"Analysis Settings..."},
    {5403, u"Open..."},
    {5404, u"Save As..."},
    {5405, u"Show IR Scale"},
    {5406, u"Image"},
    {5407, u"Zoom"},
    {5408, u"1x"},
    {5409, u"2x"},
    {5410, u"4x"},
    {5411, u"8x"},
    {5412, u"Image Settings..."},
    {5413, u"Analysis"},
    {5414, u"Select"},
    {5415, u"Flying Spotmeter"},
    {5416, u"Spotmeter"},
    {5417, u"Area"},
    {5418, u"Ellipse"},
    {5419, u"Polygon Area"},
    {5420, u"Line"},
    {5421, u"Polygon Line"},
    {5422, u"Marker"},
    {5423, u"Isotherm Above"},
    {5424, u"Isotherm Below"},
    {5425, u"Isotherm Interval"},
    {5426, u"DeltaT"},
    {5427, u"Formulas..."},
    {5428, u"Writing the report... "},
    {5429, u"Writing the report properties... "},
    {5430, u"Writing the IR images... "},
    {5431, u"Select Units"},
    {5432, u"Comment"},
    {5433, u"Rotate Left"},
    {5434, u"Rotate Right"},
    {5446, u"The report could not be finished: it stopped at report page %d of %d. The document keeps what "
           u"was built up to there."},
    {5447, u"The report could not be finished: it stopped at \"%s\". The document keeps what was built up to "
           u"there."},
    {5448, u"The report leaves out %d of the files given to it: they could not be opened, or the template has "
           u"no place for them.%s"},
};

// The icons, 16 x 16, one character a pixel: '.' is transparent.
const win::IconPaletteEntry kPalette[] = {
    {'k', 0x000000},  // outline
    {'g', 0x00A000},  // green
    {'b', 0x0050C0},  // blue
    {'r', 0xD00000},  // red
};

// Icon 172 in kIcons. IconBytes accepts only arrays of exactly 16 rows, each read as 16 pixels;
// 'k' is the black outline, 'b' the blue of kPalette, and '.' stays transparent.
const char* const kPause[] = {  // 172
    "................",
    "................",
    "................",
    "....kkk..kkk....",
    "....kbk..kbk....",
    "....kbk..kbk....",
    "....kbk..kbk....",
    "....kbk..kbk....",
    "....kbk..kbk....",
    "....kbk..kbk....",
    "....kbk..kbk....",
    "....kbk..kbk....",
    "....kkk..kkk....",
    "................",
    "................",
    "................",
};

// Icon 173, drawn in the black 'k' and the green 'g'. Its point reaches column 14 in rows 7 and 8.
const char* const kPlay[] = {  // 173
    "................",
    "................",
    "...kk...........",
    "...kggk.........",
    "...kggggk.......",
    "...kggggggk.....",
    "...kggggggggk...",
    "...kggggggggggk.",
    "...kggggggggggk.",
    "...kggggggggk...",
    "...kggggggk.....",
    "...kggggk.......",
    "...kggk.........",
    "...kk...........",
    "................",
    "................",
};

// Icon 174: a red 'r' square in a black frame, with four blank rows above and below it.
const char* const kStop[] = {  // 174
    "................",
    "................",
    "................",
    "................",
    "....kkkkkkkk....",
    "....krrrrrrk....",
    "....krrrrrrk....",
    "....krrrrrrk....",
    "....krrrrrrk....",
    "....krrrrrrk....",
    "....krrrrrrk....",
    "....kkkkkkkk....",
    "................",
    "................",
    "................",
    "................",
};

// Icon 181, drawn in the red 'r' alone, with no outline.
const char* const kDelete[] = {  // 181
    "................",
    "................",
    "................",
    "...rr......rr...",
    "....rr....rr....",
    ".....rr..rr.....",
    "......rrrr......",
    ".......rr.......",
    "......rrrr......",
    ".....rr..rr.....",
    "....rr....rr....",
    "...rr......rr...",
    "................",
    "................",
    "................",
    "................",
};

// Icon 182. kUp below is exactly this picture turned top to bottom; both are blue only.
const char* const kDown[] = {  // 182
    "................",
    "................",
    "......bbbb......",
    "......bbbb......",
    "......bbbb......",
    "......bbbb......",
    "......bbbb......",
    ".bbbbbbbbbbbbbb.",
    "..bbbbbbbbbbbb..",
    "...bbbbbbbbbb...",
    "....bbbbbbbb....",
    ".....bbbbbb.....",
    "......bbbb......",
    ".......bb.......",
    "................",
    "................",
};

// Icon 183: kDown turned top to bottom, with the arrow head in rows 2 to 8 over a four-pixel shaft
// in rows 9 to 13.
const char* const kUp[] = {  // 183
    "................",
    "................",
    ".......bb.......",
    "......bbbb......",
    ".....bbbbbb.....",
    "....bbbbbbbb....",
    "...bbbbbbbbbb...",
    "..bbbbbbbbbbbb..",
    ".bbbbbbbbbbbbbb.",
    "......bbbb......",
    "......bbbb......",
    "......bbbb......",
    "......bbbb......",
    "......bbbb......",
    "................",
    "................",
};

// Icon 184, the last of kIcons. Its red 'r' centre fills columns 7 and 8 of rows 7 and 8.
const char* const kAnalysis[] = {  // 184: a spot to measure
    "................",
    ".......kk.......",
    "......kkkk......",
    "....kkkkkkkk....",
    "...kk..kk..kk...",
    "...k........k...",
    "..kk........kk..",
    ".kkkk..rr..kkkk.",
    ".kkkk..rr..kkkk.",
    "..kk........kk..",
    "...k........k...",
    "...kk..kk..kk...",
    "....kkkkkkkk....",
    "......kkkk......",
    ".......kk.......",
    "................",
};

// The node pictures of the Table Items dialog's tree, 15 x 15: each is stored as a 24-bit
// bitmap and a mask of the same size, white where the background shows.
const win::IconPaletteEntry kNodePalette[] = {
    {'k', 0x000000},  // outline
    {'b', 0x0050C0},  // blue
    {'r', 0xD00000},  // red
    {'y', 0xFFD000},  // yellow
    {'g', 0x00A000},  // green
    {'w', 0xFFFFFF},  // white
};
// Maps only '.', to white. nodeBitmaps pairs it with 0x000000, so a node's mask is white wherever
// its rows have '.' and black wherever they draw.
const win::IconPaletteEntry kMaskPalette[] = {{'.', 0xFFFFFF}};

// First in kNodeBitmaps, so first in the tree's image list: bitmap 5016 with mask 5017. It has 15
// rows of 15 characters, matching the width nodeBitmaps passes.
const char* const kTableNode[] = {
    "...............",
    ".kkkkkkkkkkkkk.",
    ".kbbbbbbbbbbbk.",
    ".kbbbbbbbbbbbk.",
    ".kkkkkkkkkkkkk.",
    ".kwwwwkwwwwwwk.",
    ".kkkkkkkkkkkkk.",
    ".kwwwwkwwwwwwk.",
    ".kkkkkkkkkkkkk.",
    ".kwwwwkwwwwwwk.",
    ".kkkkkkkkkkkkk.",
    ".kwwwwkwwwwwwk.",
    ".kkkkkkkkkkkkk.",
    "...............",
    "...............",
};

// Bitmaps 5008 and 5009. Columns 0 and 14 are drawn in rows 2 to 12, so there the mask has no
// clear border at the sides.
const char* const kImageNode[] = {
    "...............",
    "...............",
    "kkkkkkkkkkkkkkk",
    "kbbbbbbbbbbbbbk",
    "kbbbbbbrrbbbbbk",
    "kbbbbbrryrbbbbk",
    "kbbbbrryyyrbbbk",
    "kbbbbryyyyrbbbk",
    "kbbbbrryyrrbbbk",
    "kbbbbbrrrrbbbbk",
    "kbbbbbbrrbbbbbk",
    "kbbbbbbbbbbbbbk",
    "kkkkkkkkkkkkkkk",
    "...............",
    "...............",
};

// Bitmaps 5021 and 5003. Its mask number is not image + 1, so each pair in kNodeBitmaps must stay
// as written.
const char* const kAnalysisNode[] = {
    "...............",
    "......kkk......",
    "....kk...kk....",
    "...k.......k...",
    "..k.........k..",
    "..k.........k..",
    ".k....rrr....k.",
    ".k....rrr....k.",
    ".k....rrr....k.",
    "..k.........k..",
    "..k.........k..",
    "...k.......k...",
    "....kk...kk....",
    "......kkk......",
    "...............",
};

// Bitmaps 5018 and 5019. The black cross reaches every edge: rows 0 and 14 and columns 0 and 14.
const char* const kSpotNode[] = {
    ".......k.......",
    ".......k.......",
    ".......k.......",
    ".......k.......",
    ".......k.......",
    "...............",
    ".......r.......",
    "kkkkk.rrr.kkkkk",
    ".......r.......",
    "...............",
    ".......k.......",
    ".......k.......",
    ".......k.......",
    ".......k.......",
    ".......k.......",
};

// Bitmaps 5012 and 5013: a single black diagonal from the top left to the bottom right.
const char* const kLineNode[] = {
    "...............",
    ".kk............",
    ".kkk...........",
    "..kkk..........",
    "...kkk.........",
    "....kkk........",
    ".....kkk.......",
    "......kkk......",
    ".......kkk.....",
    "........kkk....",
    ".........kkk...",
    "..........kkk..",
    "...........kkk.",
    "............kk.",
    "...............",
};

// Bitmaps 5004 and 5005. The rectangle's inside is '.', so its mask leaves the inside clear as
// well as the outside.
const char* const kAreaNode[] = {
    "...............",
    "...............",
    ".kkkkkkkkkkkkk.",
    ".k...........k.",
    ".k...........k.",
    ".k...........k.",
    ".k...........k.",
    ".k...........k.",
    ".k...........k.",
    ".k...........k.",
    ".k...........k.",
    ".k...........k.",
    ".kkkkkkkkkkkkk.",
    "...............",
    "...............",
};

// Bitmaps 5020 and 5002, another pair whose mask number lies below the image number.
const char* const kTextNode[] = {
    "...............",
    ".kkkkkkkkkkkkk.",
    ".kkkkkkkkkkkkk.",
    ".kk...kkk...kk.",
    "......kkk......",
    "......kkk......",
    "......kkk......",
    "......kkk......",
    "......kkk......",
    "......kkk......",
    "......kkk......",
    "......kkk......",
    ".....kkkkk.....",
    "...............",
    "...............",
};

// Bitmaps 5014 and 5015. The '.' between the red column and the black outline is background in the
// mask too.
const char* const kObjparamsNode[] = {
    "...............",
    "......kkk......",
    ".....k...k.....",
    ".....k.r.k.....",
    ".....k.r.k.....",
    ".....k.r.k.....",
    ".....k.r.k.....",
    ".....k.r.k.....",
    ".....k.r.k.....",
    "....k.rrr.k....",
    "....k.rrr.k....",
    "....k.rrr.k....",
    ".....k...k.....",
    "......kkk......",
    "...............",
};

// Bitmaps 5010 and 5011: five yellow 'y' rows between blue 'b' rows, all inside a black frame.
const char* const kIsothermNode[] = {
    "...............",
    "kkkkkkkkkkkkkkk",
    "kbbbbbbbbbbbbbk",
    "kbbbbbbbbbbbbbk",
    "kyyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyk",
    "kbbbbbbbbbbbbbk",
    "kbbbbbbbbbbbbbk",
    "kbbbbbbbbbbbbbk",
    "kkkkkkkkkkkkkkk",
    "...............",
    "...............",
};

// Bitmaps 5006 and 5007: a red-filled black triangle whose base row 12 spans columns 1 to 13.
const char* const kDifferenceNode[] = {
    "...............",
    ".......k.......",
    "......krk......",
    "......krk......",
    ".....krrrk.....",
    ".....krrrk.....",
    "....krr.rrk....",
    "....krr.rrk....",
    "...krr...rrk...",
    "...krr...rrk...",
    "..krr.....rrk..",
    "..krrrrrrrrrk..",
    ".kkkkkkkkkkkkk.",
    "...............",
    "...............",
};

// The last node, bitmaps 5070 and 5072, and the only node picture that uses the green 'g'.
const char* const kFormulaNode[] = {
    "...............",
    ".....kkk.......",
    "....k...k......",
    "....k..........",
    "....k..........",
    "..kkkkk........",
    "....k...g...g..",
    "....k....g.g...",
    "....k.....g....",
    "....k....g.g...",
    "....k...g...g..",
    "....k..........",
    "...k...........",
    ".kk............",
    "...............",
};

// The check boxes of the graph controls' result tables: checked and unchecked, in the
// histogram's set (5073, 5074) and the profile's (402, 403).
const char* const kCheckedBox[] = {
    "kkkkkkkkkkkkkkk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwkwwk", "kwwwwwwwwwkkwwk",
    "kwwwwwwwwkkkwwk", "kwwkwwwwkkkwwwk", "kwwkkwwkkkwwwwk", "kwwkkkkkkwwwwwk", "kwwwkkkkwwwwwwk",
    "kwwwwkkwwwwwwwk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kkkkkkkkkkkkkkk",
};
// The same frame as kCheckedBox with the tick left out. Neither box has a '.', and allBitmaps
// builds no mask for either: one bitmap per number.
const char* const kUncheckedBox[] = {
    "kkkkkkkkkkkkkkk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwk", "kkkkkkkkkkkkkkk",
};

// The faces of the add-in's toolbar buttons and menu items, 16 x 16 on the grey of the
// buttons they sit on.
const win::IconPaletteEntry kFacePalette[] = {
    {'k', 0x000000}, {'w', 0xFFFFFF}, {'r', 0xD00000}, {'g', 0x00A000}, {'b', 0x0050C0},
    {'y', 0xF0D000}, {'o', 0xE07000}, {'d', 0x808080},
};

// Bitmap 170 in kFaceBitmaps: 16 rows of 16 characters in kFacePalette. Its '.' pixels come out as
// the button grey 0xC0C0C0 that allBitmaps passes.
const char* const kDeleteFace[] = {  // 170
    "................",
    "................",
    "................",
    "...rr.......rr..",
    "....rr.....rr...",
    ".....rr...rr....",
    "......rr.rr.....",
    ".......rrr......",
    ".......rrr......",
    "......rr.rr.....",
    ".....rr...rr....",
    "....rr.....rr...",
    "...rr.......rr..",
    "................",
    "................",
    "................",
};

// Bitmap 171: a black triangle outline with a blue 'b' line inside its left side.
const char* const kDeltaFace[] = {  // 171
    "................",
    "................",
    "........k.......",
    ".......k.k......",
    ".......kbk......",
    "......kb..k.....",
    "......kb..k.....",
    ".....kb....k....",
    ".....kb....k....",
    "....kb......k...",
    "....kb......k...",
    "...kb........k..",
    "...kb........k..",
    "..kbkkkkkkkkkkk.",
    "................",
    "................",
};

// Bitmap 185: a red flag in a black frame on a pole that ends in a three-pixel foot.
const char* const kMarkerFace[] = {  // 185
    "................",
    "................",
    "....kkkkkkkkk...",
    "....kkrrrrrrk...",
    "....kkrrrrrrk...",
    "....kkrrrrrrk...",
    "....kkrrrrrrk...",
    "....kkkkkkkkk...",
    "....k...........",
    "....k...........",
    "....k...........",
    "....k...........",
    "....k...........",
    "....k...........",
    "...kkk..........",
    "................",
};

// Bitmap 194: a white table in black rules with a blue 'b' mark in one cell.
const char* const kSumTableFace[] = {  // 194
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kwwwwwkwwwwwwk.",
    ".kwwwwwkwwwwwwk.",
    ".kwwwwwkwwwwwwk.",
    ".kkkkkkkkkkkkkk.",
    ".kwwwwwkwwwwwwk.",
    ".kwwwwwkwbbbbwk.",
    ".kwwwwwkwwbbwwk.",
    ".kwwwwwkwbbbbwk.",
    ".kkkkkkkkkkkkkk.",
    ".kwwwwwkwwwwwwk.",
    ".kwwwwwkwwwwwwk.",
    ".kwwwwwkwwwwwwk.",
    ".kkkkkkkkkkkkkk.",
    "................",
};

// Bitmap 201: a white page with grey 'd' lines above a red band.
const char* const kPdfFace[] = {  // 201
    "................",
    "...kkkkkkkkkk...",
    "...kwwwwwwwwk...",
    "...kwddddddwk...",
    "...kwwwwwwwwk...",
    "...kwddddddwk...",
    "...kwwwwwwwwk...",
    "...kwwwwwwwwk...",
    "...kwwwwwwwwk...",
    "...kkkkkkkkkk...",
    "...krrrrrrrrk...",
    "...krrrrrrrrk...",
    "...kkkkkkkkkk...",
    "...kwwwwwwwwk...",
    "...kkkkkkkkkk...",
    "................",
};

// Bitmap 209. The white 'w' pixels of rows 4 and 11 repeat every three columns, starting at column
// 2.
const char* const kAviFace[] = {  // 209
    "................",
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kwddwddwddwddk.",
    ".kddddddddddddk.",
    ".kdkkkkkkkkkkdk.",
    ".kdkbbbbbbbbkdk.",
    ".kdkbbbbbbbbkdk.",
    ".kdkkkkkkkkkkdk.",
    ".kddddddddddddk.",
    ".kwddwddwddwddk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
    "................",
};

// Bitmap 215, the only face that uses the orange 'o'. Rows 2 to 13 fill all 16 columns.
const char* const kBrixFace[] = {  // 215
    "................",
    "................",
    "kkkkkkkkkkkkkkkk",
    "ookkooookkooookk",
    "kkkkkkkkkkkkkkkk",
    "kkkkkkkkkkkkkkkk",
    "kooookkooookkooo",
    "kkkkkkkkkkkkkkkk",
    "kkkkkkkkkkkkkkkk",
    "ookkooookkooookk",
    "kkkkkkkkkkkkkkkk",
    "kkkkkkkkkkkkkkkk",
    "kooookkooookkooo",
    "kkkkkkkkkkkkkkkk",
    "................",
    "................",
};

// Bitmap 216: a lens with a blue cross, and a handle running to the bottom right.
const char* const kZoomFace[] = {  // 216
    "................",
    "................",
    "....kkkkk.......",
    "...kkwwwkk......",
    "..kkwwbwwkk.....",
    "..kwwwbwwwk.....",
    "..kwbbbbbwk.....",
    "..kwwwbwwwk.....",
    "..kkwwbwwkk.....",
    "...kkwwwkkk.....",
    "....kkkkk.kk....",
    "...........kk...",
    "............kk..",
    ".............kk.",
    "..............k.",
    "................",
};

// Bitmap 5022: a grey 'd' and black stick ending in yellow 'y' sparks at the top right.
const char* const kWizardFace[] = {  // 5022
    "................",
    "............y...",
    "..........y.y.y.",
    "...........yyy..",
    ".........yyyyyyy",
    "...........yyy..",
    "..........ydy.y.",
    ".........kd.y...",
    "........kd......",
    ".......kd.......",
    "......kd........",
    ".....kd.........",
    "....kd..........",
    "...kd...........",
    "..kd............",
    "................",
};

// Bitmap 5028: a black outline only. Its inside is '.', so the button grey shows through.
const char* const kEllipseFace[] = {  // 5028
    "................",
    "................",
    "................",
    ".....kkkkkk.....",
    "...kk......kk...",
    "..kk........kk..",
    ".kk..........kk.",
    ".k............k.",
    ".k............k.",
    ".kk..........kk.",
    "..kk........kk..",
    "...kk......kk...",
    ".....kkkkkk.....",
    "................",
    "................",
    "................",
};

// Bitmap 5031: a white field in a black frame, with blue bars at both ends and a black line in the
// middle.
const char* const kFieldFace[] = {  // 5031
    "................",
    "................",
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kwwwwwwwwwwwwk.",
    ".kwbbwwwwwwbbwk.",
    ".kwbbwwwwwwbbwk.",
    ".kwbbwkkkkwbbwk.",
    ".kwbbwwwwwwbbwk.",
    ".kwwwwwwwwwwwwk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
    "................",
    "................",
};

// Bitmap 5034: a black cross with a red centre pixel and a blue arrow in the top-right quarter.
const char* const kFlyingSpotFace[] = {  // 5034
    "................",
    "........k.......",
    "........k..bbbbb",
    "........k.....bb",
    "........k....b.b",
    "........k...b..b",
    "........k..b...b",
    "................",
    ".kkkkkk.r.kkkkk.",
    "................",
    "........k.......",
    "........k.......",
    "........k.......",
    "........k.......",
    "........k.......",
    "................",
};

// Bitmap 5037: four bars of rising and falling height on a black baseline in row 14.
const char* const kHistogramFace[] = {  // 5037
    "................",
    "................",
    "................",
    "........kkk.....",
    "........kbk.....",
    "........kbk.....",
    ".....kkkkbk.....",
    ".....kbkkbk.....",
    ".....kbkkbkkkk..",
    ".....kbkkbkkbk..",
    "..kkkkbkkbkkbk..",
    "..kbkkbkkbkkbk..",
    "..kbkkbkkbkkbk..",
    "..kbkkbkkbkkbk..",
    ".kkkkkkkkkkkkkk.",
    "................",
};

// Bitmap 5038: a red and yellow spot on a blue field in a black frame.
const char* const kViewerFace[] = {  // 5038
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kbbbbbbbbbbbbk.",
    ".kbbbrrrrrbbbbk.",
    ".kbbrrrrrrrbbbk.",
    ".kbrryyyyyrrbbk.",
    ".kbrryyyyyrrbbk.",
    ".kbrryyyyyrrbbk.",
    ".kbbrrrrrrrbbbk.",
    ".kbbbrrrrrbbbbk.",
    ".kbbbbbbbbbbbbk.",
    ".kbbbbbbbbbbbbk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
};

// Bitmap 5041. kIsoBelowFace is this picture turned top to bottom, with its bar blue instead of
// red.
const char* const kIsoAboveFace[] = {  // 5041
    "................",
    "........k.......",
    ".......kkk......",
    "......k.k.k.....",
    ".....k..k..k....",
    "........k.......",
    "........k.......",
    "........k.......",
    "........k.......",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".krrrrrrrrrrrrk.",
    ".krrrrrrrrrrrrk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
};

// Bitmap 5044, the mirror of kIsoAboveFace with a blue bar.
const char* const kIsoBelowFace[] = {  // 5044
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kbbbbbbbbbbbbk.",
    ".kbbbbbbbbbbbbk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "........k.......",
    "........k.......",
    "........k.......",
    "........k.......",
    ".....k..k..k....",
    "......k.k.k.....",
    ".......kkk......",
    "........k.......",
    "................",
};

// Bitmap 5045: a yellow band in a black frame, with a separate black line above and below it.
const char* const kIsoIntervalFace[] = {  // 5045
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
};

// Bitmap 5046: a black line between two 3 x 3 end blocks at opposite corners.
const char* const kLineFace[] = {  // 5046
    "................",
    "............kkk.",
    "............kkk.",
    "............kkk.",
    "...........k....",
    "..........k.....",
    ".........k......",
    "........k.......",
    ".......k........",
    "......k.........",
    ".....k..........",
    "....k...........",
    ".kkk............",
    ".kkk............",
    ".kkk............",
    "................",
};

// Bitmap 5049: a grey camera body with a white lens and a yellow 'y' dot.
const char* const kPhotoFace[] = {  // 5049
    "................",
    "................",
    "....kkkkk.......",
    "....kdddk.......",
    ".kkkkkkkkkkkkkk.",
    ".kddddddddddddk.",
    ".kddddkkkkkdydk.",
    ".kdddkkwwwkkddk.",
    ".kdddkwwwwwkddk.",
    ".kdddkwwwwwkddk.",
    ".kdddkkwwwkkddk.",
    ".kddddkkkkkdddk.",
    ".kddddddkdddddk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
};

// Bitmap 5053: an irregular black outline left open inside.
const char* const kPolyAreaFace[] = {  // 5053
    "................",
    "................",
    "................",
    ".....kk.........",
    ".....k.kkkkk....",
    "....k.......kk..",
    "....k........k..",
    "....k.......k...",
    "...k........k...",
    "...k........k...",
    "...k.......k....",
    "..k........k....",
    "..kkkkk...k.....",
    ".......kkkk.....",
    "................",
    "................",
};

// Bitmap 5056: an open black zigzag.
const char* const kPolyLineFace[] = {  // 5056
    "................",
    "................",
    "................",
    "..............k.",
    ".....k.......k..",
    "....k.k......k..",
    "....k.k.....k...",
    "....k..k....k...",
    "...k...k...k....",
    "..k.....k.k.....",
    "..k.....k.k.....",
    "..k......k......",
    ".k..............",
    "................",
    "................",
    "................",
};

// Bitmap 5059: a red curve over black axes along column 1 and row 14.
const char* const kProfileFace[] = {  // 5059
    "................",
    ".k..............",
    ".k..............",
    ".k..............",
    ".k.....rr.......",
    ".k....r..r......",
    ".k....r..r......",
    ".k...r....r.....",
    ".k..r......r..r.",
    ".k..r......r.r..",
    ".k.r........r...",
    ".kr.............",
    ".k..............",
    ".k..............",
    ".kkkkkkkkkkkkkk.",
    "................",
};

// Bitmap 5062: a blue header row above two rows of white cells in black rules.
const char* const kTableFace[] = {  // 5062
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kbbbbbbbbbbbbk.",
    ".kbbbbbbbbbbbbk.",
    ".kkkkkkkkkkkkkk.",
    ".kwwwwkwwwkwwwk.",
    ".kwwwwkwwwkwwwk.",
    ".kwwwwkwwwkwwwk.",
    ".kkkkkkkkkkkkkk.",
    ".kwwwwkwwwkwwwk.",
    ".kwwwwkwwwkwwwk.",
    ".kwwwwkwwwkwwwk.",
    ".kkkkkkkkkkkkkk.",
    "................",
    "................",
};

// Bitmap 5065: a white arrow pointer in a black outline.
const char* const kSelectFace[] = {  // 5065
    "................",
    "....k...........",
    "....kk..........",
    "....kwk.........",
    "....kwwk........",
    "....kwwwk.......",
    "....kwwwwk......",
    "....kwwwwwk.....",
    "....kwwwwwwk....",
    "....kwwwwkkkk...",
    "....kwkwwk......",
    "....kk.kwwk.....",
    "....k...kwwk....",
    "........kwwk....",
    ".........kk.....",
    "................",
};

// Bitmap 5066: a black circle with cross hairs and a red centre.
const char* const kSpotFace[] = {  // 5066
    "................",
    ".......k........",
    ".......k........",
    ".....kkkkkk.....",
    "....k..k...k....",
    "...k...k....k...",
    "...k..rrr...k...",
    ".kkkkkrrrkkkkkk.",
    "..kk..rrr...k...",
    "...k...k....k...",
    "...k...k....k...",
    "....k..k...k....",
    ".....kkkkkk.....",
    ".......k........",
    ".......k........",
    "................",
};

// Bitmap 5069: a black rectangle left open inside.
const char* const kAreaFace[] = {  // 5069
    "................",
    "................",
    "................",
    "..kkkkkkkkkkkk..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..k..........k..",
    "..kkkkkkkkkkkk..",
    "................",
    "................",
    "................",
};

// Bitmap 5071, the last face: a black integral-like sign beside a blue mark.
const char* const kFormulaFace[] = {  // 5071
    "................",
    "................",
    ".....kkk........",
    ".....k..........",
    ".....k..........",
    "....k...bb...bb.",
    "..kkkkk.b.b.b.b.",
    "....k...b.b.b.b.",
    "....k...b..b..b.",
    "....k...b..b..b.",
    "....k...b.b.b.b.",
    "...k....b.b.b.b.",
    "...k....bb...bb.",
    "...k............",
    "................",
    "................",
};
// Pairs a bitmap number with the rows of one of the face arrays above. rows points at static data,
// which stays valid for the whole program.
struct FaceBitmap {
    WORD id;
    const char* const* rows;
};
// allBitmaps adds the faces in this order, after the node pictures and the About picture. A face
// array that is not listed here is never published.
const FaceBitmap kFaceBitmaps[] = {
    {170, kDeleteFace},
    {171, kDeltaFace},
    {185, kMarkerFace},
    {194, kSumTableFace},
    {201, kPdfFace},
    {209, kAviFace},
    {215, kBrixFace},
    {216, kZoomFace},
    {5022, kWizardFace},
    {5028, kEllipseFace},
    {5031, kFieldFace},
    {5034, kFlyingSpotFace},
    {5037, kHistogramFace},
    {5038, kViewerFace},
    {5041, kIsoAboveFace},
    {5044, kIsoBelowFace},
    {5045, kIsoIntervalFace},
    {5046, kLineFace},
    {5049, kPhotoFace},
    {5053, kPolyAreaFace},
    {5056, kPolyLineFace},
    {5059, kProfileFace},
    {5062, kTableFace},
    {5065, kSelectFace},
    {5066, kSpotFace},
    {5069, kAreaFace},
    {5071, kFormulaFace},
};

// Picture and mask numbers of each node picture, in the order of the tree's image list.
struct NodeBitmap {
    // Bitmap number of the node picture itself.
    WORD image;
    // Bitmap number of its mask. This is not always image + 1: for example 5021/5003 and
    // 5070/5072.
    WORD mask;
    // 15 rows of 15 characters, drawn once in colour and once as a mask.
    const char* const* rows;
};
// The order here is the order of the tree's image list. Moving an entry changes which picture each
// list position shows, not just its number.
const NodeBitmap kNodeBitmaps[] = {
    {5016, 5017, kTableNode},    {5008, 5009, kImageNode},     {5021, 5003, kAnalysisNode},
    {5018, 5019, kSpotNode},     {5012, 5013, kLineNode},      {5004, 5005, kAreaNode},
    {5020, 5002, kTextNode},     {5014, 5015, kObjparamsNode}, {5010, 5011, kIsothermNode},
    {5006, 5007, kDifferenceNode}, {5070, 5072, kFormulaNode},
};

// One finished bitmap and its number. kResources points into bytes, so a BitmapBytes must not be
// changed or moved once entries are built.
struct BitmapBytes {
    WORD id;
    std::vector<BYTE> bytes;
};

// Builds two bitmaps per node, the image first and then its mask, 22 in all, keeping kNodeBitmaps'
// order.
std::vector<BitmapBytes> nodeBitmaps()
{
    std::vector<BitmapBytes> bitmaps;
    for (const NodeBitmap& node : kNodeBitmaps) {
        // The colour picture uses kNodePalette. Its '.' pixels come out white, the 0xFFFFFF passed
        // last.
        bitmaps.push_back({node.image, win::BitmapFromRows(node.rows, 15, kNodePalette,
                                                           static_cast<int>(std::size(kNodePalette)), 0xFFFFFF)});
        // The mask reads the same rows through kMaskPalette: '.' white, every drawn pixel black.
        bitmaps.push_back({node.mask, win::BitmapFromRows(node.rows, 15, kMaskPalette, 1, 0x000000)});
    }
    return bitmaps;
}

// The About picture (212): a framed infrared image on a grey background, 8-bit with a
// colour table. The background is 192,192,192 and the frame's edges are the light and dark
// 3D greys, so a load that maps the 3D colours and makes the background transparent shows
// them in the colours of the dialog it sits on.
constexpr int kAboutWidth = 200;
// 72 rows of 200 pixels; the frame keeps 8 pixels clear on every side.
constexpr int kAboutHeight = 72;
// Indices into the colour table: the three fixed greys take 0 to 2, so the heat steps start at 3.
constexpr BYTE kAboutBackground = 0, kAboutShadow = 1, kAboutLight = 2, kAboutFirstHeat = 3;
// With 32 steps, the heat indices run from 3 to 34 and the colour table holds 35 entries. The top
// index 2 + kAboutHeatSteps must stay within a BYTE.
constexpr int kAboutHeatSteps = 32;

// The colours of the heat scale, from cold to hot, between which the steps are spread.
constexpr std::uint32_t kHeatStops[] = {0x000000, 0x20008C, 0xB40096, 0xE65A00, 0xFFC800, 0xFFFFE6};

// Spreads step 0 to 31 evenly over the five gaps between the six stops, blending each channel
// linearly. For example, step 10 gives at = 50/31 = 1.613, so low = 1 and t = 0.613. Red is 32 +
// 148 x 0.613 = 123, green is 0, and blue is 140 + 10 x 0.613 = 146, giving 0x7B0092.
std::uint32_t heat_colour(int step)
{
    // Position on the stop scale, from 0.0 at step 0 to 5.0 at step 31.
    const double at = static_cast<double>(step) * (std::size(kHeatStops) - 1) / (kAboutHeatSteps - 1);
    // Step 31 gives at = 5. The min keeps low at 4 with t = 1, so the last step is exactly the
    // last stop and low + 1 never runs past the array.
    const auto low = std::min(static_cast<size_t>(at), std::size(kHeatStops) - 2);
    const double t = at - static_cast<double>(low);
    std::uint32_t rgb = 0;
    // Shifts 16, 8 and 0 take red, green and blue in turn. Each rounded channel lies between its
    // two stops, so it stays within 0 to 255 and cannot spill into the next byte.
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double a = (kHeatStops[low] >> shift) & 0xFF, b = (kHeatStops[low + 1] >> shift) & 0xFF;
        rgb |= static_cast<std::uint32_t>(std::lround(a + (b - a) * t)) << shift;
    }
    return rgb;
}

// Gives the colour-table index of one pixel, with y counted from the top. It returns the
// background outside the frame, a light or shadow edge on the frame's border, and a heat step
// inside.
BYTE about_pixel(int x, int y)
{
    // The frame covers x 8 to 191 and y 8 to 63; right and bottom are exclusive.
    constexpr int left = 8, top = 8, right = kAboutWidth - 8, bottom = kAboutHeight - 8;
    if (x < left || x >= right || y < top || y >= bottom) return kAboutBackground;
    // The light test comes first, so corners shared with the shadow edges are light. For example,
    // (8, 63) and (191, 8) are both light.
    if (y == top || x == left) return kAboutLight;
    // Only the bottom row 63 and the right column 191 that are not already light become shadow.
    if (y == bottom - 1 || x == right - 1) return kAboutShadow;
    // Two bright spots, one centred at (70, 36) and a weaker one at 0.7 of its height at (140,
    // 30), plus a ramp that rises from 0 at the top to 0.15 at the bottom.
    const double dx1 = x - 70.0, dy1 = y - 36.0, dx2 = x - 140.0, dy2 = y - 30.0;
    double heat = std::exp(-(dx1 * dx1 / 900.0 + dy1 * dy1 / 300.0)) +
                  0.7 * std::exp(-(dx2 * dx2 / 400.0 + dy2 * dy2 / 200.0)) + 0.15 * (y - top) / (bottom - top);
    // The sum can pass 1. At (70, 36) the first spot alone is 1 and the ramp adds 0.075, so
    // clamping keeps the index within the table.
    heat = std::clamp(heat, 0.0, 1.0);
    // Rounds to one of the 32 steps. At (140, 30), heat is about 0.0038 + 0.7 + 0.059 = 0.763;
    // times 31 that is 23.6, which rounds to 24, giving index 27.
    return static_cast<BYTE>(kAboutFirstHeat + std::lround(heat * (kAboutHeatSteps - 1)));
}

// Builds an 8-bit bitmap in resource form: a 40-byte info header, the colour table, then the pixel
// rows, with no file header. That is 40 + 35 x 4 + 200 x 72 = 14580 bytes.
std::vector<BYTE> aboutPicture()
{
    // The first three entries must stay in the order of kAboutBackground, kAboutShadow and
    // kAboutLight, because about_pixel returns those indices.
    std::vector<std::uint32_t> table = {0xC0C0C0, 0x808080, 0xDFDFDF};
    for (int step = 0; step < kAboutHeatSteps; ++step) table.push_back(heat_colour(step));
    std::vector<BYTE> bytes;
    // Appends v in little-endian order, lowest byte first.
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    // The same for two bytes.
    const auto put16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<BYTE>(v));
        bytes.push_back(static_cast<BYTE>(v >> 8));
    };
    // The header size, followed by width, height, planes and bit count.
    put32(40);
    put32(kAboutWidth);
    put32(kAboutHeight);  // bottom row first
    put16(1);
    put16(8);
    put32(0);  // BI_RGB
    // Image size 0, which BI_RGB allows, then zero horizontal and vertical resolution.
    put32(0);
    put32(0);
    put32(0);
    // The number of colour-table entries, 35; the 0 after it marks every colour as important.
    put32(static_cast<std::uint32_t>(table.size()));
    put32(0);
    for (std::uint32_t rgb : table) put32(rgb);  // blue, green, red, 0
    // Each row is padded to a multiple of 4 bytes. 200 already is one, so no padding bytes are
    // added; a width of 201 would give a stride of 204.
    constexpr int stride = (kAboutWidth + 3) / 4 * 4;
    // Writes y = 71 first, the picture's bottom row, because the positive height in the header
    // means rows are stored bottom-up.
    for (int y = kAboutHeight - 1; y >= 0; --y)
        for (int x = 0; x < stride; ++x) bytes.push_back(x < kAboutWidth ? about_pixel(x, y) : 0);
    return bytes;
}

// Collects every bitmap: 22 node pictures, the About picture 212, 27 faces and 4 check boxes, 54
// in all, with no number used twice.
std::vector<BitmapBytes> allBitmaps()
{
    std::vector<BitmapBytes> bitmaps = nodeBitmaps();
    bitmaps.push_back({212, aboutPicture()});
    for (const FaceBitmap& face : kFaceBitmaps)
        bitmaps.push_back({face.id, win::BitmapFromRows(face.rows, 16, kFacePalette,
                                                        static_cast<int>(std::size(kFacePalette)), 0xC0C0C0)});
    // The same two check-box pictures are published twice, under 5073/5074 and under 402/403,
    // drawn in kNodePalette with white for '.'.
    for (const auto& [id, rows] : {std::pair<WORD, const char* const*>{5073, kCheckedBox}, {5074, kUncheckedBox},
                                   {402, kCheckedBox}, {403, kUncheckedBox}})
        bitmaps.push_back({id, win::BitmapFromRows(rows, 15, kNodePalette, static_cast<int>(std::size(kNodePalette)),
                                                   0xFFFFFF)});
    return bitmaps;
}

// Defined before kResources. Objects at namespace scope in one file are initialized in order, so
// the bitmaps exist when resourceEntries reads them.
const std::vector<BitmapBytes> kBitmaps = allBitmaps();

// Each icon is a directory of one image; the image has the icon's number as well.
struct IconBytes {
    // The number used for both the group and the image resource.
    WORD id;
    // The 16 x 16 icon image, built from the rows in kPalette.
    std::vector<BYTE> image;
    // A one-image icon directory. It records the image's size and refers to it by id.
    std::vector<BYTE> group;
    // Takes exactly 16 rows, as the array reference demands. image is declared before group, so it
    // is already built when group reads its size.
    IconBytes(WORD id, const char* const (&rows)[16])
        : id(id), image(win::IconImageFromRows(rows, 16, kPalette, static_cast<int>(std::size(kPalette)))),
          group(win::IconGroupOf(16, 16, static_cast<DWORD>(image.size()), id))
    {
    }
};

// Each pair is a number and its picture. The entries are defined before kResources, which points
// into their bytes.
const IconBytes kIcons[] = {
    {172, kPause}, {173, kPlay}, {174, kStop}, {181, kDelete}, {182, kDown}, {183, kUp}, {184, kAnalysis},
};

// Lists a group icon and then its image for each of the 7 icons, followed by all 54 bitmaps, 68
// entries in all. Each entry points into kIcons or kBitmaps and copies no bytes.
std::vector<QEL_RESOURCE_ENTRY> resourceEntries()
{
    std::vector<QEL_RESOURCE_ENTRY> entries;
    for (const IconBytes& icon : kIcons) {
        // The group entry comes first, with its image right after it under the same number.
        entries.push_back({14 /* RT_GROUP_ICON */, icon.id, icon.group.data(), static_cast<DWORD>(icon.group.size())});
        entries.push_back({3 /* RT_ICON */, icon.id, icon.image.data(), static_cast<DWORD>(icon.image.size())});
    }
    for (const BitmapBytes& bitmap : kBitmaps)
        entries.push_back({2 /* RT_BITMAP */, bitmap.id, bitmap.bytes.data(), static_cast<DWORD>(bitmap.bytes.size())});
    return entries;
}

// Built once at load time. Its pointers stay valid because kIcons and kBitmaps are const and never
// resized.
const std::vector<QEL_RESOURCE_ENTRY> kResources = resourceEntries();

}  // namespace

// Publishes kStrings, whose entries run in ascending number. A new text goes in at the place of
// its number to keep that order.
QEL_DEFINE_STRING_TABLE(kStrings)

extern "C" __attribute__((visibility("default"))) const QEL_RESOURCE_ENTRY* QelResourceTable(UINT* count)
{
    *count = static_cast<UINT>(kResources.size());
    // Sets the count to 68 and returns the first entry; the caller must pass a place for the
    // count.
    return kResources.data();
}
