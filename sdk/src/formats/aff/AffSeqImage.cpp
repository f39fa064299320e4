/*
 * Reads and writes the type-51 image record of an AFF file through the record block that
 * AttachFileData takes from a CAffFile, so AttachFileData must run before any call that goes
 * through Record(). DecodeImage copies the samples after the 3200-byte header into m_samples and
 * loads size, raw and value ranges, level, span, time, frame rate, zoom and text fields.
 * StorePixels writes new samples back into the record, but only at the sample count already
 * decoded. RawToValue, ValueToRaw and UpdateConversion all use the linear scale that DecodeImage
 * derives (m_nRawLow, m_fLow, m_fK), and ConversionOutdated reports whether that scale or the
 * output code has changed since its previous call.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "QelRecords.h"
#include "QelSdkTypes.h"
#include "formats/aff/AffFile.h"
#include "formats/aff/AffLayout.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/QelObjParams.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"
#include "win/text.h"

using namespace qelaff;
using qellegacy::RecordView;

namespace {

// Used when the record's frame-rate field is 0.
constexpr float kDefaultFrameRate = 50.0f;
// Pixel format used when the record's sample-info field is 0.
constexpr LONG kDefaultSampleInfo = 3;

// True for the two output types that go through the linear value scale; OUT_SIGNAL is handled
// separately.
bool value_type(LONG code) { return qelrad::OutputTypeOf(code) == OUT_DTEMP || qelrad::OutputTypeOf(code) == OUT_DOBJSIG; }

}  // namespace

CAffSeqImage::CAffSeqImage()
{
    m_nType = QIMG_AFF_SEQ;
    m_nSampleKind = SAMPLES_16BIT;
    m_nOutputCode = OUT_DTEMP;
}

CAffSeqImage::~CAffSeqImage() = default;

void CAffSeqImage::Serialize(CQelArchive& ar)
{
    CIRImage::Serialize(ar);
    qellegacy::SerializeEmptyObject(ar, kAffSeqImageRecordTag);
}

RecordView CAffSeqImage::Record() const
{
    return qellegacy::ViewOf(m_pRecord);
}

LONG CAffSeqImage::AttachFileData(CImgFile* pFile, BOOL bNewImage)
{
    // Only a CAffFile supplies a record block; any other file type fails with QERR_NO_MEMORY.
    auto* file = dynamic_cast<CAffFile*>(pFile);
    if (!file) return QERR_NO_MEMORY;
    m_pFile = pFile;
    // The image keeps a pointer into the file's block, which stays usable only while that block
    // does; ClearData sets it back to null.
    m_pRecord = &file->RecordBlock();
    if (bNewImage) m_nEvents |= UEV_NEW_IMAGE;
    return QERR_OK;
}

void CAffSeqImage::ClearData()
{
    CIRImage::ClearData();
    m_pRecord = nullptr;
    // The sample area stays for the next picture of the same size.
    m_samples.Clear();
    // Resets the geometry to zero size, with end points of −1.
    SetFrameGeometry(0, 0, 0, 0, -1, -1);
    // −1 makes the next ConversionOutdated call return TRUE for any real output code.
    m_nCachedCode = -1;
}

LONG CAffSeqImage::GetSampleLayout() { return Record().u32(kSeqLayout) != 0 ? 1 : 0; }

LONG CAffSeqImage::ScaleOutputCode() const
{
    switch (Record().i32(kSeqScaleKind)) {
    case 0:
    case 2: return OUT_DTEMP;
    case 4:
    case 5: return OUT_DOBJSIG;
    default: return OUT_SIGNAL;
    }
}

LONG CAffSeqImage::DecodeImage(BOOL bKeep)
{
    const RecordView rec = Record();
    if (rec.size() < kSeqHeaderSize) return QERR_FAILED;
    const LONG w = rec.u16(kSeqWidth);
    const LONG h = rec.u16(kSeqHeight);
    // The product is taken in size_t, so 65535 × 65535 cannot overflow a LONG.
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // The record holds every sample its header announces.
    if (count == 0 || (rec.size() - kSeqHeaderSize) / 2 < count) return QERR_FAILED;
    if (!m_samples.Resize(count)) return QERR_NO_MEMORY;
    m_samples.TakeLittleEndian(rec.bytes().subspan(kSeqHeaderSize, 2 * count));
    SetFrameGeometry(w, h, 0, 0, w - 1, h - 1);
    m_nSampleKind = SAMPLES_16BIT;
    const LONG info = rec.u16(kSeqSampleInfo);
    m_nPixelFormat = info == 0 ? kDefaultSampleInfo : info;
    m_nRawLow = rec.u16(kSeqRawLow);
    m_nRawHigh = rec.u16(kSeqRawHigh);
    // The calibrated range is the raw range in ascending order, even when the record stores it
    // reversed.
    m_nCalLow = std::min(m_nRawLow, m_nRawHigh);
    m_nCalHigh = std::max(m_nRawLow, m_nRawHigh);
    // These are the values for raw low and raw high. With raw 1000 and 3000 and values 20 and 120,
    // the slope below is (120 − 20) / (3000 − 1000) = 0.05.
    m_fLow = static_cast<float>(rec.f64(kSeqValueLow));
    m_fHigh = static_cast<float>(rec.f64(kSeqValueHigh));
    // A raw range without width has no slope of its own.
    m_fK = m_nRawHigh > m_nRawLow ? static_cast<float>((double{m_fHigh} - m_fLow) / (m_nRawHigh - m_nRawLow)) : 1.0f;
    // A NaN, infinite or zero slope would break later divisions by m_fK (ValueToRaw,
    // UpdateConversion), so 1 takes its place.
    if (!std::isfinite(m_fK) || m_fK == 0.0f) m_fK = 1.0f;
    // Only the low 16 bits of the level field count, read as signed: 0x0001FFFF gives −1.
    const LONG level = static_cast<std::int16_t>(rec.i32(kSeqLevel) & 0xFFFF);
    const LONG span = rec.i32(kSeqSpan);
    m_nLevel = level;
    m_nSpan = span;
    // The stored range is centred on level, and integer halving drops an odd unit: level 500 and
    // span 201 give 400 to 600.
    m_nStoredLow = level - span / 2;
    m_nStoredHigh = level + span / 2;
    // The scale kind picks the output type while the temperature unit already in use is kept;
    // UEV_OUTPUT is raised only when the combined code changes.
    const LONG code = ScaleOutputCode() | qelrad::TempUnitOf(m_nOutputCode);
    if (code != m_nOutputCode) {
        m_nOutputCode = code;
        m_nEvents |= UEV_OUTPUT;
    }
    m_tImageTime = rec.i32(kSeqTime);
    const std::int16_t rate = rec.i16(kSeqFrameRate);
    m_fFrameRate = rate != 0 ? rate : kDefaultFrameRate;
    // With bKeep set, the current zoom stays; otherwise a zero, negative or non-finite zoom from
    // the record becomes 1.
    if (!bKeep) {
        const float zoom = rec.f32(kSeqZoom);
        m_fZoom = std::isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f;
    }
    m_dFurtherTemp[0] = rec.f32(kSeqRangeUpper);
    m_dFurtherTemp[1] = rec.f32(kSeqRangeLower);
    m_nFurtherTempCount = 2;
    SetInfoText(m_szCamera, rec.text(kSeqCamera, kSeqTextSize - 1));
    SetInfoText(m_szSerial, rec.text(kSeqSerial, kSeqTextSize - 1));
    SetInfoText(m_szLens, rec.text(kSeqLens, kSeqTextSize - 1));
    SetInfoText(m_szFilter, rec.text(kSeqFilter, kSeqTextSize - 1));
    // The description goes to the file, not to the image, and only when a file is attached.
    if (m_pFile) m_pFile->SetDescription(win::AnsiToWide(rec.text(kSeqDescription, kSeqTextSize - 1)));
    return QERR_OK;
}

const WORD* CAffSeqImage::GetSample16(POINT pt)
{
    // Returns null before samples exist or for points outside width × height; rows lie
    // m_nFrameWidth samples apart.
    if (!m_samples.data() || pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return m_samples.data() + static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(m_nFrameWidth) +
           static_cast<std::size_t>(pt.x);
}

LONG CAffSeqImage::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight,
                               LONG, LONG, LONG, LONG)
{
    const RecordView rec = Record();
    if (rec.size() < kSeqHeaderSize) return QERR_FAILED;
    // Width and height must fit the record's 16-bit fields.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 0xFFFF || nHeight > 0xFFFF) return QERR_SIZE_MISMATCH;
    const std::size_t count = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
    // Only the sample count decoded before is accepted, so the record's sample area never has to
    // grow; 320 × 240 may replace 240 × 320.
    if (count != m_samples.size()) return QERR_SIZE_MISMATCH;
    const std::size_t sampleBytes = nMode == SAMPLES_8BIT ? 1 : 2;
    // nBytes must hold count samples of the given width, and the record must have room for count
    // 16-bit samples even when the input is 8-bit.
    if ((nMode != SAMPLES_8BIT && nMode != SAMPLES_16BIT) || !pSamples || nBytes / sampleBytes < count ||
        (rec.size() - kSeqHeaderSize) / 2 < count)
        return QERR_FAILED;
    qellegacy::StoreSamples(rec, kSeqHeaderSize, static_cast<const BYTE*>(pSamples), nMode == SAMPLES_16BIT, count,
                            m_samples);
    rec.put16(kSeqWidth, static_cast<std::uint16_t>(nWidth));
    rec.put16(kSeqHeight, static_cast<std::uint16_t>(nHeight));
    if (nMode == SAMPLES_8BIT) rec.put32(kSeqFlags, rec.u32(kSeqFlags) | 1u);
    SetFrameGeometry(nWidth, nHeight, 0, 0, nWidth - 1, nHeight - 1);
    return QERR_OK;
}

// A code of any type the scale supports is returned unchanged; for any other type the current
// output type is kept and only the requested temperature unit is taken.
LONG CAffSeqImage::AcceptOutputType(LONG nCode)
{
    const LONG type = qelrad::OutputTypeOf(nCode);
    if (type == OUT_DTEMP || type == OUT_DOBJSIG || type == OUT_SIGNAL) return nCode;
    return qelrad::OutputTypeOf(m_nOutputCode) | qelrad::TempUnitOf(nCode);
}

LONG CAffSeqImage::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext*)
{
    const LONG code = m_nOutputCode;
    // Signal output passes the raw value through unchanged, whatever the range.
    if (qelrad::IsSignalOutput(code)) {
        out = AnaValue{static_cast<double>(nRaw), VSTATE_VALUE, 0};
        return QERR_OK;
    }
    if (!value_type(code)) return QERR_FAILED;
    double value = 0.0;
    LONG state = VSTATE_VALUE;
    // With raw 1000 to 3000, k 0.05 and low 20, raw 2000 gives (2000 − 1000) × 0.05 + 20 = 70.
    if (nRaw >= m_nRawLow && nRaw <= m_nRawHigh) {
        // The record stores the values its raw low and raw high stand for, so the scale
        // counts from the raw low: raw x k + low would shift every value by raw low x k,
        // and the scale would jump where it meets the low and high given below and above.
        value = (LONG{nRaw} - m_nRawLow) * double{m_fK} + m_fLow;
    } else if (nRaw == 0) {
        // A raw 0 that falls outside the raw range yields no value rather than a clamped one.
        return QERR_FAILED;
    } else if (nRaw < m_nRawLow) {
        // Other raws outside the range are clamped to the nearer end and flagged below or above.
        value = m_fLow;
        state = VSTATE_BELOW;
    } else {
        value = m_fHigh;
        state = VSTATE_ABOVE;
    }
    // OUT_DTEMP holds differences, so Fahrenheit output is scaled with no offset.
    if (code == OUT_DTEMP + LONG{TUNIT_F}) value *= qelrad::kFahrenheitScale;
    out = AnaValue{value, state, 0};
    return QERR_OK;
}

double CAffSeqImage::ValueToRaw(double v)
{
    const LONG code = m_nOutputCode;
    if (value_type(code)) {
        if (code == OUT_DTEMP + LONG{TUNIT_F}) v *= qelrad::kFahrenheitToKelvinScale;
        // Inverts RawToValue's in-range formula, truncating toward zero: 70 with low 20, k 0.05
        // and raw low 1000 gives 1000 + 1000 = 2000; results outside the raw range are not
        // clamped.
        return std::trunc((v - m_fLow) / m_fK) + m_nRawLow;
    }
    // Signal values round half up for positive inputs: 12.5 gives 13.
    if (qelrad::IsSignalOutput(code)) return std::trunc(v + 0.5);
    return 0.0;
}

// Compares the scale inputs with the copies from the previous call and then refreshes the copies,
// so each change is reported to one call only.
BOOL CAffSeqImage::ConversionOutdated()
{
    const bool changed = m_nCachedCode != m_nOutputCode || m_nCachedRawLow != m_nRawLow ||
                         m_nCachedRawHigh != m_nRawHigh || m_fCachedLow != m_fLow || m_fCachedHigh != m_fHigh;
    m_nCachedCode = m_nOutputCode;
    m_nCachedRawLow = m_nRawLow;
    m_nCachedRawHigh = m_nRawHigh;
    m_fCachedLow = m_fLow;
    m_fCachedHigh = m_fHigh;
    return changed ? TRUE : FALSE;
}

LONG CAffSeqImage::UpdateConversion()
{
    if (m_pObjParams && m_bUseImageObjParams) {
        (void)m_pObjParams->SetRefTemp(std::max(0.0f, m_pObjParams->RefTempLimits().min));
        m_nEvents |= UEV_OBJPAR;
    }
    SetCalibratedRange(m_nCalLow, m_nCalHigh);
    const LONG code = m_nOutputCode;
    if (value_type(code)) {
        // The slope handed on is 1/k, raw units per value unit: k 0.05 gives 20.
        double low = m_fLow, high = m_fHigh, slope = 1.0 / m_fK;
        // In Fahrenheit both ends are scaled, and the slope is divided by the same factor to stay
        // consistent with them.
        if (code == OUT_DTEMP + LONG{TUNIT_F}) {
            low *= qelrad::kFahrenheitScale;
            high *= qelrad::kFahrenheitScale;
            slope /= qelrad::kFahrenheitScale;
        }
        SetExtension(low, m_nRawLow, slope, high, m_nRawHigh, slope);
    } else if (qelrad::IsSignalOutput(code)) {
        // Signal output maps the full 16-bit raw range one to one.
        SetExtension(0.0, 0.0, 1.0, 65535.0, 65535.0, 1.0);
    }
    return QERR_OK;
}

LONG CAffSeqImage::PrepareConversion(CConversionContext*& pContext, const CQelObjParams&)
{
    // This image needs no conversion context, so callers get null along with success.
    pContext = nullptr;
    return QERR_OK;
}
