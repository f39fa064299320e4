// What the add-in puts on the word processor's command bars: the buttons of its toolbar,
// the entries of its menu popup and its two sub-popups, and which of them each bar state
// enables. Captions and faces are numbers of the resource library.
#pragma once

#include <cstdint>
#include <string_view>

#include "win/types.h"

// The state the bars show.
enum BarState : int {
    // No document open; also the frozen state of a busy guard.
    BS_NO_DOCUMENT = 0,
    // A document without a focused embedded control; also set when a busy guard ends.
    BS_DOCUMENT = 1,
    // A photo, profile or histogram control has the focus.
    BS_CONTROL_FOCUS = 2,
    // An IR viewer has the focus; the draw-tool commands act on it.
    BS_VIEWER_FOCUS = 3,
};

namespace barslayout {

// The bit of each state in an entry's enabled set.
constexpr std::uint8_t kNoDocument = 1u << BS_NO_DOCUMENT;
constexpr std::uint8_t kDocument = 1u << BS_DOCUMENT;
constexpr std::uint8_t kControlFocus = 1u << BS_CONTROL_FOCUS;
constexpr std::uint8_t kViewerFocus = 1u << BS_VIEWER_FOCUS;

// Where a menu entry goes.
enum class Parent { Main, QuickInsert, Analysis };

struct BarEntry {
    const char16_t* tag;
    Parent parent;  // the toolbar's entries are all Main
    int command;    // -1 for a sub-popup
    UINT caption;   // 0: the caption is given at set-up (the Quick Insert names)
    UINT face;      // 0: no face
    bool beginGroup;
    std::uint8_t enabledIn;
    // The place of the draw-tool controls, after which the pressed tool is set in the
    // viewer state.
    bool lastDrawTool;
};

// The toolbar's buttons in the order they are added.
extern const BarEntry kToolbarButtons[24];
// The menu's entries in the order they are added, the two sub-popups and the database
// item included.
extern const BarEntry kMenuEntries[39];

inline constexpr std::u16string_view kToolbarName = u"Zeltrava Toolbar";
inline constexpr std::u16string_view kMenuBarName = u"Menu Bar";
inline constexpr std::u16string_view kMenuTag = u"Zeltrava Menu";
inline constexpr std::u16string_view kQuickInsertTag = u"TavMenuQuickInsert";
inline constexpr std::u16string_view kAnalysisTag = u"TavMenuAnalysis";
inline constexpr std::u16string_view kDatabaseTag = u"TavMenuDatabase";
inline constexpr UINT kMenuCaption = 2314;
inline constexpr UINT kQuickInsertCaption = 2321;
inline constexpr UINT kAnalysisCaption = 2315;

// The toolbar's and the menu's control of a draw tool as a viewer reports it; empty for
// a tool without one (7, 13, -1 and the rest).
std::u16string_view ToolbarDrawToolTag(short drawTool);
std::u16string_view MenuDrawToolTag(short drawTool);

}  // namespace barslayout
