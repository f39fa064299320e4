#include "formats/fixed/LegacyConversion.h"

#include "QelError.h"

namespace qellegacy {

void TakeStoredObjParams(CQelObjParams& p, const StoredObjParams& s, LONG outputCode, LONG distUnit)
{
    // A stored value out of range leaves the one in force: the image shows what it can.
    (void)p.SetEmissivity(s.emissivity);
    (void)p.SetDistance(s.distance);
    (void)p.SetAmbTemp(s.ambTemp);
    (void)p.SetAtmTemp(s.atmTemp);
    (void)p.SetRelHum(s.humidity);
    if (s.refTemp) (void)p.SetRefTemp(*s.refTemp);
    if (s.estTransmission > 0.0 && p.SetEstTransmission(s.estTransmission) == QERR_OK)
        p.SetUseEstTransmission(1);
    else
        p.SetUseEstTransmission(0);
    if (s.hasOptics) {
        (void)p.SetExtOptTrans(s.opticsTrans);
        (void)p.SetExtOptTemp(s.opticsTemp);
    } else {
        (void)p.SetExtOptTrans(1.0);
        (void)p.SetExtOptTemp(p.GetAtmTemp());
    }
    (void)p.SetOutputType(outputCode);
    (void)p.SetDistUnit(distUnit);
}

}  // namespace qellegacy
