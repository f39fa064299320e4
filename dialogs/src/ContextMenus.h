// The two context menus the SDK asks for with a right click: the analysis menu over the
// selected measurements and the viewer menu over the image or its scale. Each is built
// from its layout table with texts of the resource library, its states read from the SDK
// just before it opens, and the chosen command run at once against the SDK.
#pragma once

#include <span>
#include <vector>

#include "ContextMenu.h"

// Command ids of both menus.
enum DlgMgrMenuCmd : UINT {
    ID_CURSOR = 202,
    ID_DELETE = 203,
    ID_ANA_SETTINGS = 204,
    ID_VIEWER_OPEN = 207,
    ID_VIEWER_SAVEAS = 208,
    ID_VIEWER_IMG_SETTINGS = 210,
    ID_TOOL_FLYING_SPOT = 211,
    ID_TOOL_SELECT = 212,
    ID_TOOL_SPOT = 213,
    ID_TOOL_AREA = 214,
    ID_TOOL_ELLIPSE = 215,
    ID_TOOL_POLYGON = 216,
    ID_TOOL_LINE = 217,
    ID_TOOL_POLYLINE = 218,
    ID_ISO_ABOVE = 219,
    ID_ISO_BELOW = 220,
    ID_ISO_INTERVAL = 221,
    ID_TOOL_DELTA = 222,
    ID_ANA_OPEN = 226,
    ID_ANA_SAVEAS = 227,
    ID_ANA_IMG_SETTINGS = 228,
    ID_VIEWER_ANA_SETTINGS = 229,
    ID_EDIT_DELTA = 230,
    ID_VIEWER_SCALE = 237,
    ID_ANA_SCALE = 238,
    ID_FORMULAS = 240,
    ID_TOOL_MARKER = 245,
    ID_TOOL_ZOOM = 246,
    ID_ZOOM_1 = 249,
    ID_ZOOM_2 = 250,
    ID_ZOOM_4 = 251,
    ID_ZOOM_8 = 252,
    ID_ROTATE_LEFT = 271,
    ID_ROTATE_RIGHT = 272,
};

// One line of a menu layout: an item (command and text), a separator, the start of a
// popup (its title text) or the end of the innermost popup.
struct MenuLine {
    enum Kind : unsigned char { Item, Separator, Popup, End };
    Kind kind;
    UINT command;
    UINT text;
};

std::span<const MenuLine> AnalysisMenuLayout();
std::span<const MenuLine> ViewerMenuLayout();

// A popup menu made from a layout with the texts of the resource library; null when the
// platform refuses one of the menus.
HMENU BuildMenu(std::span<const MenuLine> layout, HMODULE resources);

class CAnalysisMenu : public CContextMenu {
public:
    using CContextMenu::CContextMenu;

    void SetAnalysis(long id, long typeBits)
    {
        id_ = id;
        type_ = typeBits;
    }
    void SetFilterKind(LONG kind) { filterKind_ = kind; }

    void BuildAndTrack() override;
    void OnCommand(UINT command) override;

private:
    void SetStates(HMENU menu);
    void DeleteAnalyses();
    // The ids of the analyses selected now, as the SDK's analysis data tells them.
    std::vector<long> SelectedAnalyses();
    void EditDelta();
    long id_ = -1;  // -1: several analyses are selected
    long type_ = 0;
    LONG filterKind_ = 0;
};

class CViewerMenu : public CContextMenu {
public:
    using CContextMenu::CContextMenu;

    void SetFilterKind(LONG kind) { filterKind_ = kind; }
    // The Open command alone, as ShowOpenFileDlg runs it: true when the SDK refused the file.
    bool RunOpen();

    void BuildAndTrack() override;
    void OnCommand(UINT command) override;

private:
    LONG filterKind_ = 0;
};
