// A frequency table over the values of a region: the request (limits, range mode,
// thresholds, number of classes) and the counts the image fills in. The stored block of
// the analysis stream maps onto these fields one to one.
#pragma once

#include <vector>

#include "win/types.h"

enum QelFreqRangeMode : LONG {
    FREQ_RANGE_GIVEN = 0,
    FREQ_RANGE_FROM_SCALE = 1,  // the scale's current limits, written back
};

enum QelFreqThresholdMode : LONG {
    FREQ_THRESHOLD_NONE = 0,
    FREQ_THRESHOLD_ONE = 1,
    FREQ_THRESHOLD_BAND = 2,
};

struct QelFreqTable {
    double lower = 0.0;
    double upper = 0.0;
    LONG rangeMode = FREQ_RANGE_GIVEN;
    LONG thresholdMode = FREQ_THRESHOLD_NONE;
    double threshold1 = 0.0;
    double threshold2 = 0.0;
    DWORD belowThreshold = 0;
    DWORD betweenThresholds = 0;
    DWORD aboveThreshold = 0;
    // The number of classes is the size of `classCounts` (an empty vector counts as one
    // class and is grown to it).
    DWORD largestClass = 0;
    DWORD belowRange = 0;
    DWORD aboveRange = 0;
    DWORD counted = 0;
    std::vector<DWORD> classCounts;
};
