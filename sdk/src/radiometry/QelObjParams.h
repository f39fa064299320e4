// The object parameters of an image, of the image component and of every measurement item
// that has its own: emissivity, distance, reflected and atmospheric temperature, humidity,
// the atmospheric transmissions, the external optics, the reference temperature, the output
// code and the distance unit. Values are single-precision floats (kelvin, metres), each
// with its own limits; the records are copied, never shared.
#pragma once

#include <cstdint>
#include <span>

#include "QelObject.h"
#include "radiometry/QelUnits.h"

// A stored value with its limits.
struct QelBoundedValue {
    float min;
    float value;
    float max;

    bool Contains(double v) const { return v >= min && v <= max; }
};

// Override bits: a set bit means the record keeps its own value of that parameter.
enum QelObjParOverride : LONG {
    OBJPAR_OVR_EMISSIVITY = 1,
    OBJPAR_OVR_DISTANCE = 2,
    OBJPAR_OVR_AMBTEMP = 4,
};

// Every setter returns QERR_OK or QERR_OUT_OF_RANGE (9). Nothing here throws but Serialize
// (CQelArchiveError 36 for a damaged record). The "InUnit" calls take the output code of the
// image whose units apply (bits 0-1 the temperature unit); all getters are pure.
class CQelObjParams : public CQelObject {
public:
    // The stored record: tag 1000, version 1, 80 bytes.
    static constexpr DWORD kRecordTag = 1000;
    static constexpr DWORD kRecordVersion = 1;
    static constexpr DWORD kRecordSize = 80;

    CQelObjParams();
    CQelObjParams(const CQelObjParams& other);
    CQelObjParams& operator=(const CQelObjParams& other);
    ~CQelObjParams() override;

    // Legacy loading reads nothing here: the image component hands the older record to
    // LoadOlderRecord.
    void Serialize(CQelArchive& ar) override;

    // Every value, both flags, the reference temperature, output code, distance unit,
    // override bits and the limits.
    void CopyValues(const CQelObjParams& other);
    // Lets a measurement item follow its image: emissivity, reflected temperature and
    // distance only where this record's override bit is clear; always the atmospheric
    // temperature, the user's transmission and its flag, humidity, the external optics
    // and the reference temperature.
    void CopyFromImage(const CQelObjParams& image);
    // The older record stream's parameter block as stored: a first u32, a kind word (0 or 1:
    // nothing to take) and fifteen 32-bit values. Returns QERR_OK, or QERR_ARCHIVE_FORMAT
    // for a block too short for what its kind announces (nothing is taken then).
    LONG LoadOlderRecord(std::span<const std::uint8_t> payload);

    // Checked setters (kelvin, metres).
    LONG SetEmissivity(double v);
    LONG SetAmbTemp(double kelvin);
    LONG SetDistance(double metres);
    LONG SetAtmTemp(double kelvin);
    LONG SetRelHum(double v);
    LONG SetExtOptTemp(double kelvin);
    LONG SetComputedTransmission(double v);
    LONG SetEstTransmission(double v);
    LONG SetExtOptTrans(double v);
    LONG SetRefTemp(double kelvin);
    LONG SetOutputType(LONG code);
    LONG SetDistUnit(LONG unit);

    // Set or clear the override bit; 1 when the current value lies within its limits,
    // otherwise the bit is cleared and 0 returned.
    LONG EnableEmissivity(bool bOn);
    LONG EnableDistance(bool bOn);
    LONG EnableAmbTemp(bool bOn);

    float GetEmissivity() const { return m_emissivity.value; }
    float GetAmbTemp() const { return m_ambTemp.value; }
    float GetAtmTemp() const { return m_atmTemp.value; }
    float GetDistance() const { return m_distance.value; }
    float GetComputedTransmission() const { return m_computedTrans.value; }
    float GetEstTransmission() const { return m_estTrans.value; }
    bool GetUseEstTransmission() const { return m_nUseEstTrans != 0; }
    // The flag that selects the user's transmission, stored as given (the image's property
    // and its settings record set it directly, without the value's check).
    void SetUseEstTransmission(LONG flag) { m_nUseEstTrans = flag; }
    float GetRelHum() const { return m_relHum.value; }
    bool GetUseExtOpt() const { return m_nUseExtOpt != 0; }
    float GetExtOptTemp() const { return m_extOptTemp.value; }
    float GetExtOptTrans() const { return m_extOptTrans.value; }
    float GetRefTemp() const { return m_refTemp.value; }
    LONG GetOutputType() const { return m_nOutputType; }
    LONG GetDistUnit() const { return m_nDistUnit; }
    LONG GetOverrides() const { return m_nOverrides; }

    const QelBoundedValue& EmissivityLimits() const { return m_emissivity; }
    const QelBoundedValue& AmbTempLimits() const { return m_ambTemp; }
    const QelBoundedValue& AtmTempLimits() const { return m_atmTemp; }
    const QelBoundedValue& DistanceLimits() const { return m_distance; }
    // The limits the computed and the user's transmission share.
    const QelBoundedValue& TransmissionLimits() const { return m_computedTrans; }
    const QelBoundedValue& RelHumLimits() const { return m_relHum; }
    const QelBoundedValue& ExtOptTempLimits() const { return m_extOptTemp; }
    const QelBoundedValue& ExtOptTransLimits() const { return m_extOptTrans; }
    const QelBoundedValue& RefTempLimits() const { return m_refTemp; }

    // In the units of the image whose output code is given, and of this record's distance unit.
    double GetAmbTempInUnit(LONG outputCode) const;
    double GetAtmTempInUnit(LONG outputCode) const;
    double GetExtOptTempInUnit(LONG outputCode) const;
    double GetRefTempInUnit(LONG outputCode) const;
    LONG SetAmbTempInUnit(LONG outputCode, double v);
    LONG SetAtmTempInUnit(LONG outputCode, double v);
    LONG SetExtOptTempInUnit(LONG outputCode, double v);
    LONG SetRefTempInUnit(LONG outputCode, double v);
    double GetDistanceInUnit() const;
    LONG SetDistanceInUnit(double v);
    void GetAmbTempLimitsInUnit(LONG outputCode, double& min, double& max) const;
    void GetAtmTempLimitsInUnit(LONG outputCode, double& min, double& max) const;
    void GetExtOptTempLimitsInUnit(LONG outputCode, double& min, double& max) const;
    void GetDistanceLimitsInUnit(double& min, double& max) const;

    // The reference temperature in the image's unit with state VSTATE_VALUE when it is
    // above 0, otherwise the number as stored with VSTATE_NONE.
    void GetRefValue(LONG outputCode, double& value, LONG& state) const;

private:
    struct StoredValues;
    StoredValues Stored() const;
    void TakeStored(const StoredValues& v);
    LONG SetOverride(LONG bit, bool bOn, const QelBoundedValue& value);

    QelBoundedValue m_emissivity;
    QelBoundedValue m_ambTemp;
    QelBoundedValue m_atmTemp;
    QelBoundedValue m_distance;
    QelBoundedValue m_computedTrans;
    QelBoundedValue m_estTrans;
    LONG m_nUseEstTrans = 0;
    QelBoundedValue m_relHum;
    LONG m_nUseExtOpt = 0;
    QelBoundedValue m_extOptTemp;
    QelBoundedValue m_extOptTrans;
    QelBoundedValue m_refTemp;
    LONG m_nOutputType = 2;
    LONG m_nDistUnit = DUNIT_M;
    LONG m_nOverrides = 0;
};
