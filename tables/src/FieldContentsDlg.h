// The Field Contents dialog: the one value a result field shows, chosen as a category of
// the image, a value of it and, for measurements, the measurement. The dialog object is the
// field's CFieldContents (ItemSelection.h); this is its template, which the tables' module
// exports with its other dialogs.
#pragma once

#include "win/dialog.h"

enum : WORD {
    IDD_FIELD_CONTENTS = 202,
    IDC_FC_OBJECTS = 205,
    IDC_FC_VALUES = 206,
    IDC_FC_ANALYSIS = 207,
    IDC_FC_ANALYSIS_LABEL = 208,
    IDC_FC_OBJECTS_GROUP = 209,
    IDC_FC_VALUES_GROUP = 210,
    IDC_FC_SHOW_LABEL = 211,
    IDC_FC_CELL_LABEL = 212,
    IDC_FC_CELL = 213,
};

extern const DLGTABLE kFieldContentsTemplate;
