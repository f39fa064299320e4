// The numbers the SDK shares with its clients: hint kinds and change bits (carried by the
// `Updated` event), component ids (stored in the SDK's archive) and the GUI hint codes.
#pragma once

#include "win/types.h"

// The kind of a hint and of an `Updated` event.
enum QelUpdateMsg : LONG {
    UPD_IMAGE = 100,
    UPD_ANALYSIS = 101,
    UPD_PALETTE = 102,
    UPD_DISABLEITEMS = 103,
    UPD_ISOTHERM = 104,
    UPD_LOADED = 105,
};

// Change bits of a hint; one namespace for every kind. Bit 0x20 is not used.
enum QelUpdateEvents : DWORD {
    UEV_NEW_IMAGE = 0x1,
    UEV_IMG_DATA = 0x2,
    UEV_OBJPAR = 0x4,
    UEV_SCALE = 0x8,
    UEV_OUTPUT = 0x10,
    UEV_ANA_REMOVED = 0x40,
    UEV_ANA_ADDED = 0x80,
    UEV_ANA_DATA = 0x100,
    UEV_ANA_OBJPAR = 0x200,
    UEV_ANA_CURSOR = 0x400,
    UEV_ANA_VALUE = 0x800,
    UEV_PALETTE = 0x1000,
    UEV_DISTUNIT = 0x2000,
    UEV_COLORDISTR = 0x4000,
    UEV_ISO_REMOVED = 0x8000,
    UEV_ISO_ADDED = 0x10000,
    UEV_ISO_DRAGGING = 0x20000,
    UEV_ISO_CHANGED = 0x40000,
    UEV_CMT_ADDED = 0x80000,
    UEV_CMT_CHANGED = 0x100000,
    UEV_CMT_DELETED = 0x200000,
    UEV_SAVED = 0x400000,
    UEV_ANA_LABEL = 0x800000,
    UEV_ANA_GEOMETRY = 0x1000000,
    UEV_ZOOM = 0x2000000,
    UEV_VIEW_RESET = 0x4000000,
    UEV_DRAWTOOL = 0x8000000,
    UEV_CURSOR_ON = 0x10000000,
    UEV_CURSOR_OFF = 0x20000000,
    UEV_DISABLEITEMS = 0x40000000,
    UEV_TURNED = 0x80000000,
};

// The fixed id of each component. 7 is not used; the document itself is 0.
enum QelComponentId : LONG {
    COMP_NONE = 0,
    COMP_EVENTMGR = 1,
    COMP_DIB = 2,
    COMP_IMAGE = 3,
    COMP_SOUND = 4,
    COMP_ANALYSIS = 5,
    COMP_SCALESLIDER = 6,
    COMP_GUI = 8,
};

// The gestures that GUI elements report through `QelIRSDKHint`.
enum QelHintCode : LONG {
    HINT_ANA_MENU = 0,
    HINT_ANA_SETTINGS = 1,
    HINT_EDIT_DELTA = 2,
    HINT_FORMULA_ADDED = 3,
    HINT_VIEWER_MENU = 4,
    HINT_OPEN_IMG = 5,
    HINT_IMG_SETTINGS = 7,
};
