// A synthetic image format for the image model's tests and benchmarks: 16-bit (or 8-bit)
// samples held in memory and a linear conversion, kelvin = raw × gain + offset, delivered
// in the unit of the output code; signal output gives the raw value. A measurement context
// scales the gain by its emissivity. The scale double hands out a lookup table the test
// fills and records what the image told it.
#pragma once

#include <vector>

#include "image/IRImage.h"

class CTestContext : public CConversionContext {
public:
    double gain = 1.0;
};

class CTestImage : public CIRImage {
public:
    using CIRImage::RawToValue;
    using CIRImage::ValueToRaw;

    CTestImage();

    // A full frame of width × height samples with the valid window (x0, y0, x1, y1).
    void SetFrame(LONG width, LONG height, std::vector<WORD> samples, RECT window);
    void SetFrame(LONG width, LONG height, std::vector<WORD> samples)
    {
        SetFrame(width, height, std::move(samples), RECT{0, 0, width - 1, height - 1});
    }
    void SetFrame8(LONG width, LONG height, std::vector<BYTE> samples);
    // Calibrated raw range lo..hi; the extension continues the line beyond it.
    void SetCalibration(LONG lo, LONG hi, double gain, double offset);
    void SetNoValue(LONG marker) { m_nNoValue = marker; }
    void SetStoredRange(LONG lo, LONG hi) { m_nStoredLow = lo; m_nStoredHigh = hi; }
    void SetLens(const char* text, float angle) { SetInfoText(m_szLens, text); m_fLensAngle = angle; }
    void SetEqualisation(LONG method) { m_nEqualisation = method; }
    void SetPixelFormat(LONG word) { m_nPixelFormat = word; }
    void SetLoaded() { m_bLoaded = TRUE; }
    // Marks the conversion outdated (as a change of parameters would).
    void Invalidate() { m_bOutdated = true; }

    const std::vector<WORD>& Frame() const { return m_frame; }
    int ConversionCalls() const { return m_nConversions; }
    void ResetConversionCalls() { m_nConversions = 0; }
    double Gain() const { return m_dGain; }
    double Offset() const { return m_dOffset; }

    // ---- format operations ----
    LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) override;
    LONG GetSampleLayout() override { return 0; }
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    LONG DecodeImage(BOOL) override { return 0; }
    LONG AcceptOutputType(LONG nCode) override;
    BOOL ConversionOutdated() override;
    LONG UpdateConversion() override;
    const WORD* GetSample16(POINT pt) override;
    const BYTE* GetSample8(POINT pt) override;
    const WORD* GetRow16(POINT pt) override;
    const BYTE* GetRow8(POINT pt) override;

private:
    std::vector<WORD> m_frame;
    std::vector<BYTE> m_frame8;
    double m_dGain = 0.01;
    double m_dOffset = 273.15;
    bool m_bOutdated = true;
    LONG m_nBuiltFor = -1;
    int m_nConversions = 0;
    CTestContext m_context;
};

class CTestScale : public IImageScale {
public:
    // A lookup table over first..last with the given colour indices (isotherm flags 0).
    void SetLut(LONG first, std::vector<WORD> indices);
    void SetIsoFlag(LONG raw, BYTE k);

    LONG NewImageArrived(CIRImage&, BOOL) override { ++newImages; return 0; }
    LONG TableMustFollow(CIRImage&) override { ++tableFollows; return tableResult; }
    LONG ImageValuesChanged(CIRImage&) override { ++valueChanges; return 0; }
    void GetMinMax(double& dMin, double& dMax) const override { dMin = min; dMax = max; }
    ImageScaleLut GetLut() const override;

    int newImages = 0;
    int tableFollows = 0;
    int valueChanges = 0;
    LONG tableResult = 0;
    double min = 0.0;
    double max = 0.0;

private:
    LONG m_first = 0;
    std::vector<WORD> m_index;
    std::vector<BYTE> m_flags;
};

namespace imagetest {

// A small deterministic generator, the same on every platform.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : m_state(seed) {}
    std::uint32_t Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    // A value in lo..hi.
    LONG Range(LONG lo, LONG hi) { return lo + static_cast<LONG>(Next() % static_cast<std::uint32_t>(hi - lo + 1)); }

private:
    std::uint32_t m_state;
};

std::vector<WORD> RandomFrame(LONG width, LONG height, LONG lo, LONG hi, std::uint32_t seed);
// first, first + 1, ... : count samples.
std::vector<WORD> Ramp(std::size_t count, LONG first);

// The value and state the value table holds for a raw value: the conversion with the
// linear extension, stored as a float.
AnaValue TableValue(CTestImage& image, WORD raw);

// The statistics of the listed pixels, computed one pixel at a time through the
// image's conversion (the value table's raw range clamps the raw value).
AnaValues ScalarStatistics(CTestImage& image, const std::vector<POINT>& pixels);

}  // namespace imagetest
