// What the scale's tests share: a synthetic image bound to a scale, loaded as the image
// component loads one.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "../../image/tests/TestImage.h"
#include "QelError.h"
#include "scale/QelScale.h"

namespace scaletest {

// An image of the given samples over the calibrated raw range lo..hi, kelvin = raw × gain +
// offset, delivered in output code `code` (0 Celsius, 2 kelvin), bound to the scale and
// loaded (the scale hears of the new image).
inline void Load(CTestImage& image, CQelScale& scale, std::vector<WORD> samples, LONG lo, LONG hi, double gain = 1.0,
                 double offset = 273.15, LONG code = 0)
{
    image.SetCalibration(lo, hi, gain, offset);
    const auto width = static_cast<LONG>(samples.size());
    image.SetFrame(width, 1, std::move(samples));
    LONG c = code;
    (void)image.SetOutputType(c, FALSE);
    image.SetScale(&scale);
    ASSERT_EQ(QERR_OK, image.LoadImage(FALSE));
}

// The value the image's value table holds for a raw value.
inline double ValueOf(CTestImage& image, WORD raw) { return imagetest::TableValue(image, raw).value; }

}  // namespace scaletest
