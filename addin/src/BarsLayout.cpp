/*
 * Defines everything the add-in puts on its command bars: the toolbar buttons, the menu entries,
 * and a lookup from a viewer's draw-tool number to the tag of its button and its menu item. Each
 * entry holds the same fields in a fixed order: tag, parent popup, command code, caption and face
 * numbers, group start, a bit set of the bar states that enable it, and the draw-group end flag.
 * The tables here are read elsewhere in the order they are listed, so reordering rows changes what
 * appears on the bars. Both lookups walk kDrawTools from the start and return the first row whose
 * tool number matches.
 */
#include "BarsLayout.h"

namespace barslayout {

namespace {

// The state letters are single bits and are ORed into enabledIn. For example, N | D | C | V is 1 |
// 2 | 4 | 8 = 15, so the entry is enabled in every state, while V alone enables it only while a
// viewer has the focus.
constexpr std::uint8_t N = kNoDocument;
constexpr std::uint8_t D = kDocument;
constexpr std::uint8_t C = kControlFocus;
constexpr std::uint8_t V = kViewerFocus;
constexpr Parent M = Parent::Main;
constexpr Parent Q = Parent::QuickInsert;
constexpr Parent A = Parent::Analysis;

struct ToolTags {
    short tool;
    const char16_t* toolbar;
    const char16_t* menu;
};

// Tool numbers 7 and 13 have no row, so the lookups give an empty view for them. Each tag here
// also appears as a tag in kToolbarButtons or kMenuEntries.
constexpr ToolTags kDrawTools[] = {
    {0, u"TavTbSelect", u"TavMenuSelect"},
    {1, u"TavTbArea", u"TavMenuArea"},
    {2, u"TavTbEllipse", u"TavMenuEllipse"},
    {3, u"TavTbPolyArea", u"TavMenuPolyArea"},
    {4, u"TavTbLine", u"TavMenuLine"},
    {5, u"TavTbPolyLine", u"TavMenuPolyLine"},
    {6, u"TavTbSpot", u"TavMenuSpot"},
    {8, u"TavTbFlyingSpot", u"TavMenuFlyingSpot"},
    {9, u"TavTbIsoAbove", u"TavMenuIsoAbove"},
    {10, u"TavTbIsoInterval", u"TavMenuIsoInterval"},
    {11, u"TavTbIsoBelow", u"TavMenuIsoBelow"},
    {12, u"TavTbDelta", u"TavMenuDelta"},
    {14, u"TavTbMarker", u"TavMenuMarker"},
    {15, u"TavTbZoom", u"TavMenuZoom"},
};

}  // namespace

// The bound 24 must match the extern declaration in the header. Only the IsoBelow row has
// lastDrawTool set, which marks the end of the draw-tool buttons. Rows for tools the viewer
// reports use the same tags as kDrawTools.
const BarEntry kToolbarButtons[24] = {
    {u"TavTbWizard", M, 0, 2336, 5022, true, N | D | C | V, false},
    {u"TavTbViewer", M, 1, 2300, 5038, true, D, false},
    {u"TavTbProfile", M, 2, 2301, 5059, false, D, false},
    {u"TavTbHistogram", M, 3, 2317, 5037, false, D, false},
    {u"TavTbTable", M, 4, 2302, 5062, false, D, false},
    {u"TavTbField", M, 5, 2319, 5031, false, D, false},
    {u"TavTbPhoto", M, 6, 2320, 5049, false, D, false},
    {u"TavTbSumTable", M, 7, 5204, 194, false, D, false},
    {u"TavTbDelete", M, 8, 2363, 170, true, C | V, false},
    {u"TavTbSelect", M, 9, 2312, 5065, true, V, false},
    {u"TavTbFlyingSpot", M, 10, 2305, 5034, false, V, false},
    {u"TavTbSpot", M, 11, 2313, 5066, false, V, false},
    {u"TavTbArea", M, 12, 2303, 5069, false, V, false},
    {u"TavTbEllipse", M, 13, 2304, 5028, false, V, false},
    {u"TavTbPolyArea", M, 14, 2310, 5053, false, V, false},
    {u"TavTbLine", M, 15, 2309, 5046, false, V, false},
    {u"TavTbPolyLine", M, 16, 2311, 5056, false, V, false},
    {u"TavTbDelta", M, 17, 5382, 171, false, V, false},
    {u"TavTbMarker", M, 18, 5154, 185, false, V, false},
    {u"TavTbZoom", M, 19, 5246, 216, false, V, false},
    {u"TavTbIsoAbove", M, 20, 2306, 5041, true, V, false},
    {u"TavTbIsoInterval", M, 21, 2308, 5045, false, V, false},
    {u"TavTbIsoBelow", M, 22, 2307, 5044, false, V, true},
    {u"TavTbPDF", M, 24, 5265, 201, true, D | C | V, false},
};

// The two sub-popup rows have command -1 and an empty enabled set. Rows whose parent is
// QuickInsert or Analysis belong under them. Quick Insert rows 1 to 5 have caption 0, so their
// names come at set-up. Formula, Units, Database, AVI, BRIX, Help and About exist only in the
// menu.
const BarEntry kMenuEntries[39] = {
    {u"TavMenuWizard", M, 0, 2336, 5022, true, N | D | C | V, false},
    {u"TavMenuViewer", M, 1, 2300, 5038, true, D, false},
    {u"TavMenuProfile", M, 2, 2301, 5059, false, D, false},
    {u"TavMenuHistogram", M, 3, 2317, 5037, false, D, false},
    {u"TavMenuTable", M, 4, 2302, 5062, false, D, false},
    {u"TavMenuField", M, 5, 2319, 5031, false, D, false},
    {u"TavMenuPhoto", M, 6, 2320, 5049, false, D, false},
    {u"TavMenuSumTable", M, 7, 5204, 194, false, D, false},
    {u"TavMenuDelete", M, 8, 2363, 170, true, C | V, false},
    {u"TavMenuQuickInsert", M, -1, kQuickInsertCaption, 0, true, 0, false},
    {u"TavMenuQI1", Q, 31, 0, 0, false, D, false},
    {u"TavMenuQI2", Q, 32, 0, 0, false, D, false},
    {u"TavMenuQI3", Q, 33, 0, 0, false, D, false},
    {u"TavMenuQI4", Q, 34, 0, 0, false, D, false},
    {u"TavMenuQI5", Q, 35, 0, 0, false, D, false},
    {u"TavMenuQICustom", Q, 36, 2322, 0, true, D | C | V, false},
    {u"TavMenuAnalysis", M, -1, kAnalysisCaption, 0, true, 0, false},
    {u"TavMenuSelect", A, 9, 2312, 5065, true, V, false},
    {u"TavMenuFlyingSpot", A, 10, 2305, 5034, false, V, false},
    {u"TavMenuSpot", A, 11, 2313, 5066, false, V, false},
    {u"TavMenuArea", A, 12, 2303, 5069, false, V, false},
    {u"TavMenuEllipse", A, 13, 2304, 5028, false, V, false},
    {u"TavMenuPolyArea", A, 14, 2310, 5053, false, V, false},
    {u"TavMenuLine", A, 15, 2309, 5046, false, V, false},
    {u"TavMenuPolyLine", A, 16, 2311, 5056, false, V, false},
    {u"TavMenuDelta", A, 17, 5382, 171, false, V, false},
    {u"TavMenuMarker", A, 18, 5154, 185, false, V, false},
    {u"TavMenuZoom", A, 19, 5246, 216, false, V, false},
    {u"TavMenuFormula", A, 23, 5374, 5071, false, V, false},
    {u"TavMenuIsoAbove", A, 20, 2306, 5041, true, V, false},
    {u"TavMenuIsoInterval", A, 21, 2308, 5045, false, V, false},
    {u"TavMenuIsoBelow", A, 22, 2307, 5044, false, V, true},
    {u"TavMenuUnits", M, 25, 2316, 0, true, D | C | V, false},
    {u"TavMenuDatabase", M, 30, 2338, 0, true, D | C | V, false},
    {u"TavMenuPDF", M, 24, 5265, 201, false, D | C | V, false},
    {u"TavMenuAVI", M, 26, 5313, 209, false, N | D | C | V, false},
    {u"TavMenuBRIX", M, 27, 2360, 215, false, N | D | C | V, false},
    {u"TavMenuHelp", M, 28, 5375, 0, true, N | D | C | V, false},
    {u"TavMenuAbout", M, 29, 2318, 0, true, N | D | C | V, false},
};

// The first row with the matching tool number wins. A value of -1 or any number without a row
// gives an empty view, which callers can test with empty().
std::u16string_view ToolbarDrawToolTag(short drawTool)
{
    for (const ToolTags& t : kDrawTools)
        if (t.tool == drawTool) return t.toolbar;
    return {};
}

std::u16string_view MenuDrawToolTag(short drawTool)
{
    for (const ToolTags& t : kDrawTools)
        if (t.tool == drawTool) return t.menu;
    return {};
}

}  // namespace barslayout
