/*
 * Adapts the image component's scale to IDibScale by forwarding each call to the held CQelScale
 * pointer, which is null unless one was passed to the constructor or SetScale.
 */
#include "dib/DibSources.h"

#include <limits>
#include <optional>

#include "QelError.h"
#include "isotherm/Isotherm.h"

namespace {

double DewPointOrNaN(double dAtmTempKelvin, double dRelHum)
{
    const std::optional<double> d = qeliso::DewPoint(dAtmTempKelvin, dRelHum);
    // A missing dew point from the isotherm formula becomes a quiet NaN, the form ApplyIsotherms
    // is handed.
    return d ? *d : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

LONG CDibScaleAdapter::ComputeColorDistr(LONG nColours)
{
    // Without a scale every method fails with QERR_FAILED, returns an empty table, or leaves its
    // outputs untouched.
    return m_pScale ? m_pScale->ComputeColorDistr(nColours) : static_cast<LONG>(QERR_FAILED);
}

LONG CDibScaleAdapter::ApplyIsotherms(std::span<ScaleIsoMap* const> maps)
{
    return m_pScale ? m_pScale->ApplyIsotherms(maps, DewPointOrNaN) : static_cast<LONG>(QERR_FAILED);
}

ImageScaleLut CDibScaleAdapter::GetLut() const { return m_pScale ? m_pScale->GetLut() : ImageScaleLut{}; }

void CDibScaleAdapter::GetLimits(AnaValue& minRec, AnaValue& maxRec, double& dMin, double& dMax) const
{
    if (!m_pScale) return;
    // The scale type GetScale reports is discarded; only the records and the minimum and maximum
    // values reach the caller.
    LONG type = 0;
    m_pScale->GetScale(minRec, maxRec, type);
    m_pScale->GetMinMax(dMin, dMax);
}

LONG CDibScaleAdapter::RenderColorBar(std::span<BYTE> bits, std::span<const BYTE> colourTable, LONG nColours,
                                      LONG nRows, LONG nColumns, LONG nFillBytes, std::span<const IsoIndexMap> isoMaps)
{
    if (!m_pScale) return QERR_FAILED;
    return m_pScale->RenderColorBar(bits, colourTable, nColours, nRows, nColumns, nFillBytes, isoMaps);
}
