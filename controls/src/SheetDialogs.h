// The dialog templates of the graphs' settings pages: the histogram's general (106),
// threshold (107) and axis (108) pages, the profile's general (142), axis (147) and lines
// (152) pages. The words in them are placeholders: each page loads its texts from the
// resource library when it sets itself up.
#pragma once

#include "win/dialog.h"

namespace sheetdlg {

// Control ids the pages and the tests share.
namespace hist {
// 106, general.
inline constexpr int kGeneralGroup = 248, kGridLines = 238, kTable = 239, kHideInactive = 229,
                     kClassWidth = 325, kColumnsGroup = 344, kColumns = 291, kColoursGroup = 256,
                     kPlotLabel = 257, kPlotColour = 258, kTableBackLabel = 262, kTableBackColour = 263,
                     kTableTextLabel = 264, kTableTextColour = 265, kCurveLabel = 267, kCurveColour = 266;
// 108, axes.
inline constexpr int kTempGroup = 326, kIrScale = 341, kAuto = 342, kFixed = 343, kMaxLabel = 241,
                     kMax = 245, kMaxUnit = 340, kMinLabel = 240, kMin = 244, kMinUnit = 344,
                     kPercentGroup = 327, kPercentAuto = 336, kPercentFixed = 337, kPercentMax = 242,
                     kPercentUnit = 345, kAxisColoursGroup = 328, kScaleLabel = 259, kScaleColour = 274,
                     kTextLabel = 261, kTextColour = 260;
// 107, thresholds.
inline constexpr int kMethodGroup = 338, kNone = 280, kStep = 281, kBand = 282, kStepValue = 283,
                     kStepUnit = 340, kBandLow = 284, kBandLowUnit = 341, kBandHigh = 285, kBandHighUnit = 342,
                     kThresholdColoursGroup = 339, kStepColourLabel = 205, kStepColour = 203,
                     kBandColourLabel = 258, kBandColour = 204;
}  // namespace hist

namespace prof {
// 142, general.
inline constexpr int kGridLines = 229, kTable = 232, kHideInactive = 307, kColumns = 298, kPlotLabel = 309,
                     kTableBackLabel = 310, kTableTextLabel = 311, kPlotColour = 312, kTableBackColour = 313,
                     kTableTextColour = 308, kGeneralGroup = 329, kColumnsGroup = 335, kColoursGroup = 279;
// 147, axis.
inline constexpr int kIrScale = 234, kAuto = 224, kFixed = 225, kAxisGroup = 330, kColoursGroup2 = 302,
                     kMaxLabel = 331, kMinLabel = 332, kAxesColourLabel = 333, kTextColourLabel = 303,
                     kMaxUnit = 334, kMinUnit = 319, kMin = 227, kMax = 226, kAxesColour = 305,
                     kTextColour = 306;
// 152, lines.
inline constexpr int kLines = 202;
}  // namespace prof

const DLGTABLE& HistogramGeneralDialog();    // 106
const DLGTABLE& HistogramThresholdDialog();  // 107
const DLGTABLE& HistogramAxisDialog();       // 108
const DLGTABLE& ProfileGeneralDialog();      // 142
const DLGTABLE& ProfileAxisDialog();         // 147
const DLGTABLE& ProfileLinesDialog();        // 152

}  // namespace sheetdlg
