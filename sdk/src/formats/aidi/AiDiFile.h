// The AI/DI radiometric image files: one block (a header, 13-bit samples and a trailer) or
// a run of equal blocks, the single block of version 2 optionally followed by an analysis
// block. Type 21 is the camera line whose pictures are resampled to their aspect and whose
// clock needs a leap-day fix; type 11 every other camera.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/aff/RecordView.h"
#include "image/IRImage.h"
#include "formats/fixed/BlockFile.h"
#include "formats/fixed/LegacyConversion.h"
#include "imagefile/RadIRImage.h"

inline constexpr DWORD kAiDiFileRecordTag = 1033;
inline constexpr DWORD kAiDi21FileRecordTag = 1034;
inline constexpr DWORD kAiDi21FileRecordVersion = 2;
inline constexpr DWORD kAiDiImageRecordTag = 1031;
inline constexpr DWORD kAiDi21ImageRecordTag = 1032;

// The conversion of one set of object parameters.
class CAiDiConversion : public CConversionContext {
public:
    bool signalOutput = false;
    std::int16_t kind = 0;
    float cal[12] = {};  // the calibration floats from header offset 170
    double transmission = 1.0;
    double gain = 1.0;
    double offset = 0.0;
    std::int32_t rawOffset = 0;
    std::int32_t innerUpper = 0, innerLower = 0, outerUpper = 0, outerLower = 0;

    double R() const { return cal[0]; }
    double B() const { return cal[1]; }
    double F() const { return cal[2]; }
};

// The conversion's steps.
namespace qelaidi {
std::int32_t RawToSignal(const CAiDiConversion& c, LONG raw);
LONG SignalToRaw(const CAiDiConversion& c, double signal);
std::int32_t TempToSignal(const CAiDiConversion& c, double kelvin);
double SignalToTemp(const CAiDiConversion& c, double signal);
double AtmTransmission(const CAiDiConversion& c, double atmKelvin, double humidity, double distance);
// The time of a type-21 picture, its clock's leap-day slip undone.
std::uint32_t FixLeapDayTime(std::int32_t t, std::uint16_t sub3Word, std::uint16_t sub2Word0, std::uint16_t sub2Word2);
// Resamples every row of a picture to trunc(0.738 x width) samples; returns the new width.
LONG ResampleRows(std::span<const std::uint16_t> in, LONG width, LONG height, std::vector<std::uint16_t>& out);
// Converts a block between its stored big-endian order and host order (header first into
// host order, last out of it); the caller has checked that P and the picture lie inside.
void ConvertBlock(std::span<BYTE> block, std::size_t trailer, std::size_t samples, bool toHost);
}  // namespace qelaidi

// The byte order of the block the file holds, decided from its id and probe word when the
// block is first decoded: a big-endian block is held in host order from then on and goes
// out big-endian again, whatever its probe word reads in host order.
struct AiDiBlockOrder {
    bool decided = false;
    bool big = false;
};

class CAiDiFile;

class CAiDiImage : public CIRImage {
public:
    CAiDiImage();
    ~CAiDiImage() override;

    void Serialize(CQelArchive& ar) override;
    LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) override;
    void ClearData() override;
    LONG GetSampleLayout() override { return 0; }
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    using CIRImage::RawToValue;
    using CIRImage::ValueToRaw;
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    // 4 without data, for an unknown id, or for a block too short for its picture and
    // trailer; "AI" blocks are brought into host order first.
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override;
    BOOL ConversionOutdated() override;
    LONG UpdateConversion() override;
    const WORD* GetSample16(POINT pt) override;

    // Brings an "AI" block into host order once for the bytes the file holds (the file
    // keeps the order it decided); false for a block too short for it.
    virtual bool SwapRecord();

    // A level given in one output code as the other code gives it: through the raw value,
    // each code with the conversion it has under the image's parameters (codes of one
    // kind only change their unit).
    double LevelAs(double dValue, LONG nFromCode, LONG nToCode) const;

    qellegacy::RecordView Block() const;
    qellegacy::RecordView Trailer() const;
    std::size_t TrailerOffset() const { return m_nTrailer; }
    const CAiDiConversion& Conversion() const { return m_conv; }

protected:
    // Checks the block and finds its trailer; false when it is no picture.
    bool Locate();
    LONG DecodeCommon(BOOL bKeep);
    LONG TakeSamples();
    void InitConversion(CAiDiConversion& c, const CQelObjParams& p, double tau, LONG code) const;
    // The image's conversion as it would be under another output code.
    void ConversionFor(LONG code, CAiDiConversion& c) const;
    LONG RawToValueWith(WORD nRaw, LONG code, const CAiDiConversion& c, AnaValue& out) const;
    double ValueToRawWith(double v, LONG code, const CAiDiConversion& c) const;
    std::int32_t ValueToSignalOrScale(const CAiDiConversion& c, double v, bool temperature) const;
    AiDiBlockOrder& Order();

    CFileBlock* m_pBlock = nullptr;
    CAiDiFile* m_pAiDiFile = nullptr;
    AiDiBlockOrder m_detachedOrder;
    std::size_t m_nTrailer = 0;
    float m_fBigZoom = 0.0f;
    bool m_bHasBigZoom = false;
    qellegacy::SampleBuffer m_samples;
    CAiDiConversion m_conv;
    std::unique_ptr<CAiDiConversion> m_pItemContext;
    struct ConversionInputs;
    qellegacy::ConversionCache<ConversionInputs> m_cache;
    ConversionInputs CurrentInputs() const;
};

class CAiDiImage21 : public CAiDiImage {
public:
    CAiDiImage21();
    void Serialize(CQelArchive& ar) override;
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override;
    bool IsNonRadiometric() const { return m_bNonRadiometric; }

private:
    bool m_bNonRadiometric = false;
};

class CAiDiFile : public CBlockFile {
public:
    CAiDiFile(CQelImage* pImgComp, LONG nType);
    ~CAiDiFile() override;

    void Serialize(CQelArchive& ar) override;
    LONG SaveFile(LPCWSTR pszPath) override;
    LONG StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems) override;
    LONG StoreScale() override;
    CIRImage* CreateImage() override;
    LONG LoadAnalyses() override;
    LONG ReadHeader() override;

    // New bytes for the block: its byte order is decided again when it is decoded. 3 for
    // a frame of a sequence whose own header gives another image size than the stride or
    // names the other camera line.
    LONG ReadImage(LONG nIndex) override;
    LONG SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload) override;
    // The block (GetRawDataSize bytes of it) in the byte order it came in.
    LONG GetRawData(BYTE* pOut, DWORD nSize) override;

    // The bytes SaveFile writes; 7 without an image block.
    LONG BuildFileBytes(std::vector<BYTE>& out);
    CFileBlock& ImageBlock() { return m_pixels.block; }
    CFileBlock& AnalysisBlock() { return m_analysis.block; }
    AiDiBlockOrder& BlockOrder() { return m_order; }

private:
    // Takes a copy of the held block (host order) back to the order it came in.
    void ToStoredOrder(std::span<BYTE> bytes) const;

    AiDiBlockOrder m_order;
};

class CAiDiFile21 : public CAiDiFile {
public:
    CAiDiFile21(CQelImage* pImgComp, LONG nType);
    void Serialize(CQelArchive& ar) override;
    DWORD GetRawDataSize() override;
    void CloseAll() override;
    // New bytes for the block drop the raw size set for the bytes before.
    LONG ReadImage(LONG nIndex) override;
    LONG SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload) override;
    // A size not above the block's becomes the raw size; 1, else 0.
    virtual LONG SetRawDataSize(DWORD nSize);

private:
    DWORD m_nRawSize = 0;
};

LONG DetectAiDi21(HANDLE hFile, LONG* pFrames, LONG* pKind);
LONG DetectAiDi11(HANDLE hFile, LONG* pFrames, LONG* pKind);
CImgFile* CreateAiDiFile(LONG nType, CQelImage* pImgComp);
