// The AFF radiometric image file: a big-endian container holding one image record or a run
// of them (frames), an optional analysis block, sound block and text block. Image type 2
// (`CAffImage`) has a 568-byte record header with the camera's full calibration; image type
// 51 (`CAffSeqImage`) a 3200-byte header with a linear value scale.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/aff/RecordView.h"
#include "formats/fixed/BlockFile.h"
#include "formats/fixed/LegacyConversion.h"
#include "image/IRImage.h"
#include "imagefile/RadIRImage.h"

inline constexpr DWORD kAffFileRecordTag = 1020;
inline constexpr DWORD kAffImageRecordTag = 1002;
inline constexpr DWORD kAffSeqImageRecordTag = 1003;

// The conversion of one set of object parameters: signal gain and offset and the limits
// of the linear signal.
class CAffConversion : public CConversionContext {
public:
    double transmission = 1.0;
    double gain = 0.5;
    double offset = 0.0;
    std::int32_t upper3 = 0, upper2 = 0, lower1 = 0, lowerHalf = 0;
    std::int32_t outerUpper = 0, outerLower = 0, innerUpper = 0, innerLower = 0;
    // Limit the signal by gain and offset alone.
    bool gainOnly = false;
    float presetTransmission = 0.0f;
    float opticsTemp = 0.0f;
    float opticsTrans = 1.0f;
};

// The record's calibration and linearisation, taken together for the conversion.
struct AffCalibration {
    double r = 0, b = 0, f = 0, alpha1 = 0, alpha2 = 0, beta1 = 0, beta2 = 0, x = 0, upper = 0, lower = 0;
    std::int32_t signalOffset = 0;
    double gain = 0, nonlinearity = 0;
    std::int16_t rawOffset = 0;
    std::uint16_t rawLow = 0, rawHigh = 0;

    static AffCalibration From(const qellegacy::RecordView& rec);
};

// The conversion's steps (the linear signal is an integer; 0xFFF00002 marks no value).
namespace qelaff {
inline constexpr std::int32_t kNoValue = static_cast<std::int32_t>(0xFFF00002u);
std::int32_t RawToLin(const AffCalibration& c, double raw);
std::int32_t LinToRaw(const AffCalibration& c, std::int32_t lin);
double TempToSignal(const AffCalibration& c, double kelvin);
double SignalToTemp(const AffCalibration& c, double signal);
double AtmTransmission(const AffCalibration& c, double atmKelvin, double humidity, double distance);
}  // namespace qelaff

class CAffFile;

class CAffImage : public CIRImage {
public:
    CAffImage();
    ~CAffImage() override;

    void Serialize(CQelArchive& ar) override;
    LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) override;
    void ClearData() override;
    LONG GetSampleLayout() override;
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    using CIRImage::RawToValue;
    using CIRImage::ValueToRaw;
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    // Brings the record into host order (once) and takes geometry, ranges and information;
    // 4 without data, or when the record is shorter than its header and samples or its
    // raw range is empty.
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override;
    BOOL ConversionOutdated() override;
    LONG UpdateConversion() override;
    const WORD* GetSample16(POINT pt) override;
    const WORD* GetRow16(POINT pt) override;

    // Converts a big-endian record to host order; records that are already are left.
    // The order is decided once for the bytes the file holds (the file keeps it), so a
    // record whose first word stays above 16 in host order is not converted again by a
    // second decode. False when the record is too short for its header and samples
    // (nothing is changed).
    virtual bool SwapRecord();

    // The value of a raw sample under an output code.
    LONG RawToValueAs(WORD nRaw, LONG nCode, AnaValue& out, const CConversionContext* pContext) const;
    const CAffConversion& Conversion() const { return m_conv; }
    qellegacy::RecordView Record() const;
    DWORD GetInfoWord() const { return m_nInfoWord; }

private:
    struct ConversionInputs;
    ConversionInputs CurrentInputs() const;
    void ComputeGain(CAffConversion& ctx, const AffCalibration& cal, double emissivity, double distance,
                     double ambKelvin, double atmKelvin, double humidity) const;
    void ComputeExtension(const AffCalibration& cal);

    CFileBlock* m_pRecord = nullptr;
    CAffFile* m_pAffFile = nullptr;
    qellegacy::SampleBuffer m_samples;
    DWORD m_nInfoWord = 0;
    CAffConversion m_conv;
    std::unique_ptr<CAffConversion> m_pItemContext;
    qellegacy::ConversionCache<ConversionInputs> m_cache;
};

class CAffSeqImage : public CIRImage {
public:
    CAffSeqImage();
    ~CAffSeqImage() override;

    void Serialize(CQelArchive& ar) override;
    LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) override;
    void ClearData() override;
    LONG GetSampleLayout() override;
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    using CIRImage::RawToValue;
    using CIRImage::ValueToRaw;
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override;
    BOOL ConversionOutdated() override;
    LONG UpdateConversion() override;
    const WORD* GetSample16(POINT pt) override;

    // The output code the record's scale kind stands for (4, 8 or 12), or -1.
    LONG ScaleOutputCode() const;
    qellegacy::RecordView Record() const;

private:
    CFileBlock* m_pRecord = nullptr;
    qellegacy::SampleBuffer m_samples;
    float m_fLow = 0.0f, m_fHigh = 0.0f, m_fK = 1.0f;
    LONG m_nRawLow = 0, m_nRawHigh = 0;
    LONG m_nCachedCode = -1;
    LONG m_nCachedRawLow = -1, m_nCachedRawHigh = -1;
    float m_fCachedLow = 0.0f, m_fCachedHigh = 0.0f;
};

// The byte order of the image record the file holds, decided from its first word when the
// record is first decoded: a big-endian record is held in host order from then on and
// goes out big-endian again, whatever its first word reads in host order.
struct AffRecordOrder {
    bool decided = false;
    bool big = false;
};

namespace qelaff {
// Reverses the fields of a type-2 record header and its first `samples` samples: the one
// conversion both ways, since every table reverses fields in place.
void ConvertRecord(std::span<BYTE> record, std::size_t samples);
}  // namespace qelaff

class CAffFile : public CBlockFile {
public:
    CAffFile(CQelImage* pImgComp, LONG nType);
    ~CAffFile() override;

    void Serialize(CQelArchive& ar) override;
    LONG SaveFile(LPCWSTR pszPath) override;
    LONG ParseTextBlock(std::span<const BYTE> data, BOOL bFromFile) override;
    LONG StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems) override;
    LONG StoreScale() override;
    CIRImage* CreateImage() override;
    LONG LoadExtras() override;
    LONG LoadAnalyses() override;
    LONG ReadHeader() override;
    // New bytes for the record: its byte order is decided again when it is decoded.
    LONG ReadImage(LONG nIndex) override;
    LONG SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload) override;
    // The record in the byte order it came in, as the file and the stored state hold it.
    LONG GetRawData(BYTE* pOut, DWORD nSize) override;

    // The file's bytes as SaveFile writes them; 7 without an image record.
    LONG BuildFileBytes(std::vector<BYTE>& out);
    CFileBlock& RecordBlock() { return m_pixels.block; }
    CFileBlock& AnalysisBlock() { return m_analysis.block; }
    CFileBlock& TextBlock() { return m_text.block; }
    AffRecordOrder& RecordOrder() { return m_order; }

private:
    // A copy of the held record in the order it came in (empty when that is host order).
    bool RecordInStoredOrder(std::vector<BYTE>& out) const;

    // The analysis block's meeting with the image: levels and distances.
    struct AnaContextHolder;
    LONG AnalysesFromCamera();

    AffRecordOrder m_order;
};

// The detection step: 2 when the file is an AFF file holding type-2 image records, else 0.
LONG DetectAff(HANDLE hFile, LONG* pFrames, LONG* pKind);
CImgFile* CreateAffFile(LONG nType, CQelImage* pImgComp);
