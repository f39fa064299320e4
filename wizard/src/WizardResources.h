// The report wizard's own bitmaps, drawn here: the page-summary icons, the side picture of
// every wizard page and the icon of the page headings. The wizard's server exports them as
// its resource table (WIZARD_DEFINE_RESOURCE_TABLE in its module file); a test program
// that links the wizard does the same to find them.
#pragma once

#include <cstdint>
#include <vector>

#include "win/module.h"

namespace wizres {

// 12 x 12: an IR image (a palette band), a photo (a landscape), a profile (a curve), a
// histogram (bars), a result table (a grid), a header page (a page of text).
inline constexpr UINT kIrImageBitmap = 203;
inline constexpr UINT kPhotoBitmap = 204;
inline constexpr UINT kProfileBitmap = 208;
inline constexpr UINT kHistogramBitmap = 209;
inline constexpr UINT kTableBitmap = 210;
inline constexpr UINT kHeaderPageBitmap = 211;
// 88 x 370: the side picture of the wizard pages, a thermogram.
inline constexpr UINT kSidePictureBitmap = 207;
// 28 x 40: the icon of most page headings, a report page.
inline constexpr UINT kHeadingIconBitmap = 217;

// 26 x 26: an empty photo place of the report list, a landscape sign.
inline constexpr UINT kPhotoPlaceholderBitmap = 218;
// 27 x 46: a header page in the report list, a page of text.
inline constexpr UINT kHeaderRowBitmap = 219;

inline constexpr int kPhotoPlaceholderSize = 26;
inline constexpr int kHeaderRowWidth = 27;
inline constexpr int kHeaderRowHeight = 46;

inline constexpr int kSummaryIconSize = 12;
inline constexpr int kSidePictureWidth = 88;
inline constexpr int kSidePictureHeight = 370;
inline constexpr int kHeadingIconWidth = 28;
inline constexpr int kHeadingIconHeight = 40;

// The module that holds the wizard's code, and so its resources: the server, or the test
// program that links the wizard.
HMODULE WizardModule();

// The bytes of one of the bitmaps above as its RT_BITMAP resource (a 24-bit DIB); empty
// for any other id.
const std::vector<BYTE>& BitmapBytes(UINT id);

// The resource table: every bitmap above.
const QEL_RESOURCE_ENTRY* ResourceTable(UINT* count);

}  // namespace wizres

// The exported resource table of the module being built: the wizard's bitmaps.
#define WIZARD_DEFINE_RESOURCE_TABLE()                                                                  \
    extern "C" __attribute__((visibility("default"))) const QEL_RESOURCE_ENTRY* QelResourceTable(UINT* count) \
    {                                                                                                   \
        return wizres::ResourceTable(count);                                                            \
    }
