// What the older radiometric formats' images share around their conversion: the object
// parameters a conversion was built from, kept to tell when it must be built again, and
// taking the parameters the image stores into the parameters in force. Each format keeps
// its own stored types, tolerances and conversion.
#pragma once

#include <memory>
#include <new>
#include <optional>

#include "radiometry/QelObjParams.h"

namespace qellegacy {

// The object parameters in force, in the precision a format compares them at. The
// transmission is 0 unless the estimated one is in use.
template <class Value, class Optics = Value>
struct ObjParamInputs {
    Value emissivity{}, distance{}, atmTemp{}, ambTemp{}, humidity{}, transmission{};
    Optics opticsTrans{}, opticsTemp{};

    static ObjParamInputs From(const CQelObjParams& p)
    {
        ObjParamInputs in;
        in.emissivity = p.GetEmissivity();
        in.distance = p.GetDistance();
        in.atmTemp = p.GetAtmTemp();
        in.ambTemp = p.GetAmbTemp();
        in.humidity = p.GetRelHum();
        in.transmission = p.GetUseEstTransmission() ? Value(p.GetEstTransmission()) : Value(0);
        in.opticsTrans = p.GetExtOptTrans();
        in.opticsTemp = p.GetExtOptTemp();
        return in;
    }
};

// The object parameters an image stores, as its format reads them.
struct StoredObjParams {
    double emissivity = 0, distance = 0, ambTemp = 0, atmTemp = 0, humidity = 0;
    std::optional<double> refTemp;
    // 0 where the image stores none.
    double estTransmission = 0;
    bool hasOptics = false;
    double opticsTrans = 0, opticsTemp = 0;
};

// Makes the image's stored parameters the ones in force. An estimated transmission the
// parameters refuse is not used; without stored optics the external optics are clear and
// at the atmosphere's temperature.
void TakeStoredObjParams(CQelObjParams& p, const StoredObjParams& s, LONG outputCode, LONG distUnit);

// The inputs the current conversion was built from. Without any (none built yet, or no
// memory to keep them) the conversion counts as outdated.
template <class Inputs>
class ConversionCache {
public:
    // current() is asked only when there is something to compare it with.
    template <class Current>
    bool Outdated(Current&& current) const
    {
        return !m_pInputs || !m_pInputs->SameAs(current());
    }

    void Store(const Inputs& in) noexcept
    {
        try {
            m_pInputs = std::make_unique<Inputs>(in);
        } catch (const std::bad_alloc&) {
            m_pInputs.reset();
        }
    }

    void Clear() noexcept { m_pInputs.reset(); }

private:
    std::unique_ptr<Inputs> m_pInputs;
};

}  // namespace qellegacy
