// The radiometric conversion engine: raw detector value -> signal -> object signal ->
// temperature (kelvin), with the range limits of the camera's calibration and the estimate
// of the atmospheric transmission. One engine per radiometric image, and one per
// measurement item that has its own object parameters.
//
// Purity: after Init (or the default constructor) every const member below is a pure
// function of the three blocks handed to Init and its arguments; two engines initialised
// from equal blocks answer alike, and an answer never changes until the next Init. So a
// caller may memoise RawToValue over (blocks, output code, raw). Init, Update and
// ComputeLimits are the only calls that change the engine.
#pragma once

#include <cstdint>
#include <span>

#include "win/types.h"

// The raw-scale block as stored in the image file (48 bytes; the fields after offset 24
// are not used here).
struct RadRawScale {
    static constexpr std::size_t kSize = 48;
    std::int32_t j0 = 0;           // raw offset J0
    float j1 = 1.0f;               // raw factor J1
    std::uint16_t lowRaw = 1;      // lowest valid raw value
    std::uint16_t highRaw = 0xFFFE;  // highest valid raw value
    std::uint16_t linSwitch = 0;   // non-zero: linearised
    float linCoef = 0.0f;          // linearisation coefficient c
    std::int32_t linOffset = 0;    // linearisation raw offset L

    // Reads the block at the start of `bytes` (little-endian); false when it is shorter
    // than the block.
    static bool Read(std::span<const std::uint8_t> bytes, RadRawScale& out);
};

// The object-parameter block as stored in the image file (48 bytes; the last 16 are not
// used here).
struct RadObjPar {
    static constexpr std::size_t kSize = 48;
    float emissivity = 0.0f;
    float distance = 0.0f;         // metres
    float reflTemp = 0.0f;         // K
    float atmTemp = 0.0f;          // K
    float extOptTemp = 0.0f;       // K
    float extOptTrans = 0.0f;
    float atmTrans = 0.0f;         // 0: estimated from humidity, temperature and distance
    float relHum = 0.0f;

    static bool Read(std::span<const std::uint8_t> bytes, RadObjPar& out);
    // Writes the eight values over the start of `bytes` (little-endian), leaving the rest;
    // false (and nothing written) when it is shorter than the block.
    bool Write(std::span<std::uint8_t> bytes) const;
};

// The calibration block as stored in the image file (132 bytes): the Planck constants,
// the atmospheric constants and the four range temperatures.
struct RadCalib {
    static constexpr std::size_t kSize = 132;
    // Offsets within the block.
    static constexpr std::size_t kOffR = 8, kOffB = 12, kOffF = 16;
    static constexpr std::size_t kOffAlpha1 = 32, kOffAlpha2 = 36, kOffBeta1 = 40, kOffBeta2 = 44, kOffX = 48;
    static constexpr std::size_t kOffCalMax = 72, kOffCalMin = 76, kOffTrustMax = 80, kOffTrustMin = 84;

    float r = 0.0f, b = 0.0f, f = 0.0f;
    float alpha1 = 0.0f, alpha2 = 0.0f, beta1 = 0.0f, beta2 = 0.0f, x = 0.0f;
    float calMax = 0.0f, calMin = 0.0f;      // K
    float trustMax = 0.0f, trustMin = 0.0f;  // K

    static bool Read(std::span<const std::uint8_t> bytes, RadCalib& out);
};

// The range state ClampSignal reports.
enum RadClampState : LONG {
    CLAMP_NO_VALUE = 0,   // the signal is not a number
    CLAMP_TRUSTED = 1,    // strictly inside the trusted range
    CLAMP_ABOVE = 2,      // above the hard maximum; clamped to it
    CLAMP_BELOW = 3,      // below the hard minimum; clamped to it
    CLAMP_UNCERTAIN = 4,  // inside the hard limits, outside the trusted range
};

// The QelValueState a clamp state stands for: 1 plain value, 2 above (">"), 3 below ("<"),
// 4 uncertain ("*"), anything else invalid.
LONG ClampStateToValueState(LONG clampState);

class CRadConverter {
public:
    // The saturated signal, and the bound used where there is no calibration.
    static constexpr double kMaxSignal = 100000.0;
    static constexpr double kMinSignal = 1e-6;

    CRadConverter();

    // Copies the blocks (a null one is absent: zeroed, the raw scale at its defaults) and,
    // when object parameters were given, runs Update and ComputeLimits. Values that are not
    // numbers are taken as 0, and an external-optics transmission of 0 as 1.0 (no optics).
    void Init(const RadRawScale* rawScale, const RadObjPar* objPar, const RadCalib* calib);
    // The same from stored blocks; an empty span is an absent block. A block shorter than
    // its size is taken as absent and the call returns false.
    bool InitFromBlocks(std::span<const std::uint8_t> rawScale, std::span<const std::uint8_t> objPar,
                        std::span<const std::uint8_t> calib);

    // Pure conversions.
    double RawToSignal(LONG raw) const;
    WORD SignalToRaw(double signal) const;
    double SignalToObjSig(double s) const;
    double ObjSigToSignal(double o) const;
    double ObjSigToTemp(double o) const;
    double TempToObjSig(double kelvin) const;
    double ClampSignal(double s, LONG* pState) const;
    double RawToTemp(LONG raw, LONG* pState) const;
    double GetTransmission() const { return m_dTransmission; }
    // From the object parameters and the atmospheric constants; 0.4 to 1.0.
    double EstimateTransmission() const;

    // A raw value as the value of an output code (temperature in its unit, object signal,
    // or the raw value itself for signal outputs) with its QelValueState. False, with
    // value 0 and state VSTATE_INVALID, for output types the engine does not produce.
    bool RawToValue(LONG raw, LONG outputCode, double& value, LONG& state) const;
    // The inverse: a value of an output code as a raw value. Other outputs round the value.
    LONG ValueToRaw(double value, LONG outputCode) const;

    // Gain K1, offset K2 and the signal bounds of the calibration.
    void Update();
    // The hard and trusted signal limits used for clamping.
    void ComputeLimits();

    double GetK1() const { return m_dK1; }
    double GetK2() const { return m_dK2; }
    double GetUpperBound() const { return m_dUpperBound; }
    double GetUpperTrustedBound() const { return m_dUpperTrusted; }
    double GetLowerTrustedBound() const { return m_dLowerTrusted; }
    double GetLowerBound() const { return m_dLowerBound; }
    double GetHardMax() const { return m_dHardMax; }
    double GetHardMin() const { return m_dHardMin; }
    double GetTrustedMax() const { return m_dTrustedMax; }
    double GetTrustedMin() const { return m_dTrustedMin; }

    const RadRawScale& RawScale() const { return m_rawScale; }
    const RadObjPar& ObjPar() const { return m_objPar; }
    const RadCalib& Calib() const { return m_calib; }
    bool HasRawScale() const { return m_bHasRawScale; }
    bool HasObjPar() const { return m_bHasObjPar; }
    bool HasCalib() const { return m_bHasCalib; }

private:
    double PlanckFloor() const;

    double m_dTransmission = 0.0;
    double m_dK1 = 0.0;
    double m_dK2 = 0.0;
    RadRawScale m_rawScale;
    bool m_bHasRawScale = false;
    RadObjPar m_objPar;
    bool m_bHasObjPar = false;
    RadCalib m_calib;
    bool m_bHasCalib = false;
    double m_dUpperBound = kMaxSignal;
    double m_dUpperTrusted = kMaxSignal;
    double m_dLowerTrusted = kMinSignal;
    double m_dLowerBound = kMinSignal;
    double m_dHardMax = kMaxSignal;
    double m_dHardMin = kMinSignal;
    double m_dTrustedMax = kMaxSignal;
    double m_dTrustedMin = kMinSignal;
};
