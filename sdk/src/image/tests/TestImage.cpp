/*
 * CTestImage holds its samples in in-memory vectors and converts raw to value along a straight
 * line: raw times gain plus offset gives kelvin, which is then shown in the output unit. For
 * signal output it returns the raw number itself. Tests set the calibration, frame and options,
 * then call ComputeRange. UpdateConversion rebuilds the extension whenever the calibration or
 * output type has changed. RawToValue counts its calls so tests can check how often values are
 * converted. The imagetest helpers build frames and a reference ScalarStatistics that converts
 * each pixel through RawToValue and rounds it to float, as the table does.
 */
#include "TestImage.h"

#include <cmath>
#include <cstring>

#include "QelError.h"
#include "radiometry/QelObjParams.h"

// By default one raw step is 0.01 K and the output is in Celsius, so raw 100 reads 100 × 0.01 +
// 273.15 K, that is 1.0 °C.
CTestImage::CTestImage()
{
    m_nType = 61;
    m_nEqualisation = EQUALISE_SAMPLED;
    SetCalibration(1, 65534, 0.01, 273.15);
    LONG celsius = TUNIT_C;
    (void)SetOutputType(celsius, FALSE);
}

// resize pads a short sample vector with zeros and cuts a long one, so the frame always holds
// exactly width × height samples.
void CTestImage::SetFrame(LONG width, LONG height, std::vector<WORD> samples, RECT window)
{
    m_nSampleKind = SAMPLES_16BIT;
    m_frame = std::move(samples);
    m_frame.resize(static_cast<std::size_t>(width) * height);
    SetFrameGeometry(width, height, window.left, window.top, window.right, window.bottom);
}

void CTestImage::SetFrame8(LONG width, LONG height, std::vector<BYTE> samples)
{
    m_nSampleKind = SAMPLES_8BIT;
    m_frame8 = std::move(samples);
    m_frame8.resize(static_cast<std::size_t>(width) * height);
    SetFrameGeometry(width, height, 0, 0, width - 1, height - 1);
}

// Setting m_bOutdated makes ConversionOutdated report true, so the next range computation rebuilds
// the conversion.
void CTestImage::SetCalibration(LONG lo, LONG hi, double gain, double offset)
{
    m_nCalLow = lo;
    m_nCalHigh = hi;
    m_dGain = gain;
    m_dOffset = offset;
    m_bOutdated = true;
}

LONG CTestImage::AttachFileData(CImgFile* pFile, BOOL bNewImage)
{
    m_pFile = pFile;
    if (bNewImage) m_nEvents |= UEV_NEW_IMAGE;
    return 0;
}

// The context's gain is the image gain times the emissivity; for example, 0.01 × 0.5 gives 0.005.
// There is only one context, so each call overwrites the last.
LONG CTestImage::PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams)
{
    m_context.gain = m_dGain * objParams.GetEmissivity();
    pContext = &m_context;
    return 0;
}

// Every call is counted, including signal output. A null context falls back to the image's own
// gain.
LONG CTestImage::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext)
{
    ++m_nConversions;
    if (qelrad::IsSignalOutput(m_nOutputCode)) {
        out = AnaValue{static_cast<double>(nRaw), VSTATE_VALUE, 0};
        return 0;
    }
    const double gain = pContext ? static_cast<const CTestContext*>(pContext)->gain : m_dGain;
    out = AnaValue{KelvinToUnit(nRaw * gain + m_dOffset), VSTATE_VALUE, 0};
    return 0;
}

// This inverts RawToValue without any context, so it ignores emissivity.
double CTestImage::ValueToRaw(double dValue)
{
    if (qelrad::IsSignalOutput(m_nOutputCode)) return dValue;
    return (UnitToKelvin(dValue) - m_dOffset) / m_dGain;
}

// The frame size cannot change here. The sample count must equal the frame already held, and the
// buffer must hold 2 bytes per sample for 16 bits or 1 byte otherwise.
LONG CTestImage::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight,
                             LONG x0, LONG y0, LONG x1, LONG y1)
{
    const std::size_t count = static_cast<std::size_t>(nWidth) * nHeight;
    const std::size_t held = nMode == SAMPLES_16BIT ? m_frame.size() : m_frame8.size();
    if (count != held || nBytes < count * (nMode == SAMPLES_16BIT ? 2 : 1)) return QERR_SIZE_MISMATCH;
    if (nMode == SAMPLES_16BIT) std::memcpy(m_frame.data(), pSamples, count * 2);
    else std::memcpy(m_frame8.data(), pSamples, count);
    SetFrameGeometry(nWidth, nHeight, x0, y0, x1, y1);
    return 0;
}

// Any other code is refused by returning the current code unchanged.
LONG CTestImage::AcceptOutputType(LONG nCode)
{
    // Temperatures, temperature differences and signal.
    if ((nCode >= 0 && nCode <= 7) || qelrad::IsSignalOutput(nCode)) return nCode;
    return m_nOutputCode;
}

BOOL CTestImage::ConversionOutdated() { return m_bOutdated || m_nBuiltFor != m_nOutputCode; }

// Both anchors sit at the calibration ends. The slope is raw units per value unit; a kelvin step
// is 1.8 °F, so for Fahrenheit the gain per degree is multiplied by 1.8. For example, a gain of
// 0.01 in Celsius gives 100 raw per degree.
LONG CTestImage::UpdateConversion()
{
    m_bOutdated = false;
    m_nBuiltFor = m_nOutputCode;
    if (qelrad::IsSignalOutput(m_nOutputCode)) {
        SetExtension(0, 0, 1.0, 65535.0, 65535.0, 1.0);
        return 0;
    }
    // The line continues beyond both ends: raw units per value unit is 1 / (gain in unit).
    const double unitGain = qelrad::TempUnitOf(m_nOutputCode) == TUNIT_F ? m_dGain * 1.8 : m_dGain;
    SetExtension(KelvinToUnit(m_nCalLow * m_dGain + m_dOffset), m_nCalLow, 1.0 / unitGain,
                 KelvinToUnit(m_nCalHigh * m_dGain + m_dOffset), m_nCalHigh, 1.0 / unitGain);
    return 0;
}

// Takes image coordinates and adds the window offset m_x0, m_y0. Returns null for the wrong sample
// kind or a point outside the image.
const WORD* CTestImage::GetSample16(POINT pt)
{
    if (m_nSampleKind != SAMPLES_16BIT || pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return &m_frame[static_cast<std::size_t>(m_y0 + pt.y) * m_nFrameWidth + (m_x0 + pt.x)];
}

const BYTE* CTestImage::GetSample8(POINT pt)
{
    if (m_nSampleKind != SAMPLES_8BIT || pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return &m_frame8[static_cast<std::size_t>(m_y0 + pt.y) * m_nFrameWidth + (m_x0 + pt.x)];
}

// Unlike GetSample16, this takes frame coordinates without the window offset.
const WORD* CTestImage::GetRow16(POINT pt)
{
    if (m_nSampleKind != SAMPLES_16BIT || pt.x < 0 || pt.y < 0 || pt.x >= m_nFrameWidth || pt.y >= m_nFrameHeight)
        return nullptr;
    return &m_frame[static_cast<std::size_t>(pt.y) * m_nFrameWidth + pt.x];
}

const BYTE* CTestImage::GetRow8(POINT pt)
{
    if (m_nSampleKind != SAMPLES_8BIT || pt.x < 0 || pt.y < 0 || pt.x >= m_nFrameWidth || pt.y >= m_nFrameHeight)
        return nullptr;
    return &m_frame8[static_cast<std::size_t>(pt.y) * m_nFrameWidth + pt.x];
}

// Every flag restarts at 0.
void CTestScale::SetLut(LONG first, std::vector<WORD> indices)
{
    m_first = first;
    m_index = std::move(indices);
    m_flags.assign(m_index.size(), 0);
}

// at() throws std::out_of_range for a raw value outside the table.
void CTestScale::SetIsoFlag(LONG raw, BYTE k) { m_flags.at(static_cast<std::size_t>(raw - m_first)) = k; }

ImageScaleLut CTestScale::GetLut() const
{
    ImageScaleLut lut;
    lut.first = m_first;
    // An empty table gives last = first - 1.
    lut.last = m_first + static_cast<LONG>(m_index.size()) - 1;
    lut.colorIndex = m_index.data();
    lut.isoFlags = m_flags.data();
    return lut;
}

namespace imagetest {

// The frame depends only on its arguments, so the same seed always gives the same frame.
std::vector<WORD> RandomFrame(LONG width, LONG height, LONG lo, LONG hi, std::uint32_t seed)
{
    Lcg rng(seed);
    std::vector<WORD> frame(static_cast<std::size_t>(width) * height);
    for (WORD& w : frame) w = static_cast<WORD>(rng.Range(lo, hi));
    return frame;
}

// The WORD cast wraps values past 65535.
std::vector<WORD> Ramp(std::size_t count, LONG first)
{
    std::vector<WORD> frame(count);
    for (std::size_t i = 0; i < count; ++i) frame[i] = static_cast<WORD>(first + static_cast<LONG>(i));
    return frame;
}

AnaValue TableValue(CTestImage& image, WORD raw)
{
    AnaValue v;
    image.RawToValue(raw, v);
    return AnaValue{static_cast<double>(static_cast<float>(v.value)), v.state, 0};
}

// A raw value outside the calibrated range is clamped to the nearer end before it is converted.
// For example, with a range of 100..3000, raw 50 is converted as 100.
AnaValues ScalarStatistics(CTestImage& image, const std::vector<POINT>& pixels)
{
    LONG lo = 0;
    LONG hi = 0;
    image.GetCalibratedRawRange(lo, hi);
    CStatAccumulator acc(image.GetStatOptions());
    for (const POINT& p : pixels) {
        const WORD raw = *image.GetSample16(p);
        const LONG clamped = raw < lo ? lo : (raw > hi ? hi : raw);
        const AnaValue v = TableValue(image, static_cast<WORD>(clamped));
        acc.Add(v.value, v.state, v.word);
    }
    AnaValues out{};
    acc.Finish(out);
    return out;
}

}  // namespace imagetest
