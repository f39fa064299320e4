// What a saved image file takes from the measurements: the component that keeps them
// (the analysis component) hands them over as the file's analysis items. The image
// component looks for this on the analysis component when it saves.
#pragma once

#include "imagefile/ImgFile.h"

class IStoredAnalysesSource {
public:
    virtual ~IStoredAnalysesSource() = default;
    // Empties `items` and appends one item per measurement.
    virtual void ExportToImage(StoredItemList& items) = 0;
};
