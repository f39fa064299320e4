// What the shapes' records hold: a control hosted through its site, a control's stored
// state (not made into a control, or not makeable), or a picture's file bytes.
#pragma once

#include <memory>
#include <vector>

#include "ole/site.h"
#include "om/Objects.h"

namespace word {

class StoredObject : public model::ShapeObject {
public:
    CComPtr<IStorage> storage;  // in memory, never written to
};

class PictureObject : public model::ShapeObject {
public:
    std::vector<BYTE> bytes;
};

class Control : public model::ShapeObject, public ole::SiteContainer {
public:
    explicit Control(DocObj* doc) : doc_(doc) {}
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    HWND ContainerWindow() override;
    RECT PositionOf(ole::COleSite& site) override;
    void PositionChanged(ole::COleSite& site, const RECT& rect) override;

    ole::COleSite* site() const { return site_; }
    // Where the control's window goes for a shape of this size (points).
    RECT placeFor(float width, float height) const;

    CComPtr<ole::COleSite> site_;
    DocObj* doc_;
    // Taken out of place on purpose (the test interface): the display step and edits
    // leave it so until it is put back.
    bool parked_ = false;
};

// Creates a control of the class: loaded from the storage (none: new), given its size
// when one is given, advised.
HRESULT NewControl(DocObj* doc, REFCLSID clsid, IStorage* load, const SIZEL* extent, std::shared_ptr<Control>& out);

inline float HimetricToPoints(LONG himetric) { return static_cast<float>(himetric) * 72.0f / 2540.0f; }
inline LONG PointsToHimetric(float points) { return static_cast<LONG>(points * 2540.0f / 72.0f + 0.5f); }

}  // namespace word
