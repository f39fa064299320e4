// What the isotherm tests share: an owner double that records the changes the list
// reports, an image with a scale of 20 … 40 °C and an atmosphere at 20 °C and 50 %.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "image/tests/TestImage.h"
#include "isotherm/IsoList.h"
#include "radiometry/QelObjParams.h"

namespace isotest {

class RecordingHost : public IIsoListHost {
public:
    CIRImage* GetIsoImage() override { return image; }
    void PostIsoChange(DWORD nEvents, LONG nId) override { posts.emplace_back(nEvents, nId); }

    CIRImage* image = nullptr;
    std::vector<std::pair<DWORD, LONG>> posts;
};

// A list with an owner whose image has a scale of 20 … 40 and object parameters.
struct ListWithImage {
    ListWithImage()
    {
        scale.min = 20.0;
        scale.max = 40.0;
        image.SetScale(&scale);
        (void)params.SetAtmTemp(293.15);
        (void)params.SetRelHum(0.5);
        image.SetObjParams(&params);
        host.image = &image;
        list.SetHost(&host, &lock);
    }

    // Adds through the interface and returns the new id (the last isotherm's).
    LONG AddIso(LONG type)
    {
        LONG err = -1;
        EXPECT_EQ(S_OK, list.Add(type, &err));
        EXPECT_EQ(0, err);
        return list.At(list.Count() - 1)->GetId();
    }

    CTestImage image;
    CTestScale scale;
    CQelObjParams params;
    RecordingHost host;
    CCritSec lock;
    CIsoList list;
};

}  // namespace isotest
