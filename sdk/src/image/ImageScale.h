// What the image needs of the colour scale and of the isotherms, and nothing more: the
// scale owns the raw-value lookup table that rendering walks and is told when a new image
// arrived or the image's raw range changed. The scale implements `IImageScale`; the
// isotherm list hands one `IsoIndexMap` per isotherm to the render calls.
#pragma once

#include <algorithm>
#include <cmath>

#include "util/Saturate.h"
#include "win/types.h"

class CIRImage;

// A read-only view of the scale's lookup table: entry i belongs to raw value first + i.
// `isoFlags` may be null (no isotherm applied); a flag k > 0 names the k-th isotherm map.
struct ImageScaleLut {
    LONG first = 0;
    LONG last = -1;
    const WORD* colorIndex = nullptr;
    const BYTE* isoFlags = nullptr;
    // Colour indices for samples outside the table.
    WORD belowTableIndex = 1;
    WORD aboveTableIndex = 2;

    LONG Count() const { return colorIndex && last >= first ? last - first + 1 : 0; }
};

class IImageScale {
public:
    virtual ~IImageScale() = default;
    // The image was loaded anew; the scale takes its ranges and rebuilds, keeping its type
    // and limits when bKeep is set (an image decoded again rather than opened). Returns 0
    // or a QelError code.
    virtual LONG NewImageArrived(CIRImage& image, BOOL bKeep) = 0;
    // The image's conversion changed (value table rebuilt); the scale sizes its table for
    // the new raw range. Returns 0 or a QelError code.
    virtual LONG TableMustFollow(CIRImage& image) = 0;
    // The image's values changed without a new image (another output code); the scale
    // takes them over and recomputes. Returns 0 or a QelError code.
    virtual LONG ImageValuesChanged(CIRImage& image) = 0;
    // The scale's current minimum and maximum values, in the image's output unit.
    virtual void GetMinMax(double& dMin, double& dMax) const = 0;
    virtual ImageScaleLut GetLut() const = 0;
};

enum QelIsoKind : LONG {
    ISO_ABOVE = 1,
    ISO_BELOW = 2,
    ISO_INTERVAL = 3,
    ISO_DEWPOINT = 6,
};

// The colour part of one isotherm: its kind, its colour-table index range and the linear
// raw-to-index mapping.
struct IsoIndexMap {
    LONG type = ISO_ABOVE;
    LONG firstIndex = 0;
    LONG lastIndex = 0;
    double scale = 0.0;
    double offset = 0.0;

    LONG IndexOf(LONG raw) const
    {
        if (firstIndex == lastIndex) return firstIndex;
        const double d = std::floor(raw * scale + offset);
        const LONG i = qelsdk::SaturateCast<LONG>(d, firstIndex);
        return std::clamp(i, std::min(firstIndex, lastIndex), std::max(firstIndex, lastIndex));
    }
};
