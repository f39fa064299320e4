// The copies of measurement records a result table or field keeps, one list per kind.
#pragma once

#include <string>
#include <vector>

#include "anadata/AnaDataRecord.h"
#include "win/types.h"

// Copies of the SDK's records, in the order their list keeps them. Isotherm entries are
// records made by the table itself: only their id and label are set.
using AnaRecordList = std::vector<qel::anadata::AnaDataRecord>;

// One text comment of the image as a result field offers it.
struct TextCmtEntry {
    std::u16string label;
    std::u16string value;
    LONG selected = 0;
};
