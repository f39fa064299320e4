// The fixed-size legacy image file (image type 1): one 140 x 140 picture of 8-bit samples
// behind an 846-byte header, the file always 20446 bytes long. `CFixedFile` reads and writes
// the file's one block; `CFixedImage` decodes it (and the two-stream 8-bit pictures of
// structured-storage files) and converts samples through a linear gain and offset into the
// camera's signal.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "image/IRImage.h"
#include "formats/fixed/BlockFile.h"
#include "imagefile/RadIRImage.h"

// Tags of the records the fixed-size classes add to the archive.
inline constexpr DWORD kFixedImageRecordTag = 1035;
inline constexpr DWORD kFixedImageRecordVersion = 1;
inline constexpr DWORD kFixedFileRecordTag = 1036;
inline constexpr DWORD kFixedFileRecordVersion = 1;

// Gain and offset from samples to object signal.
class CFixedConversion : public CConversionContext {
public:
    double gain = 1.0;
    double offset = 0.0;
};

class CFixedImage : public CIRImage {
public:
    CFixedImage();
    ~CFixedImage() override;

    // The view state, then an object with record 1035: the five object parameters the
    // file does not hold (humidity, estimated transmission, optics temperature and
    // transmission, reference temperature).
    void Serialize(CQelArchive& ar) override;

    // Takes the file's image block as header and samples, or the two streams of a
    // structured-storage file (its source's header, the picture after its 24-byte header);
    // 5 for a file of another kind.
    LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) override;
    // The two streams of a structured-storage file: the header stream (header offset 2 on,
    // at least 844 bytes) and the bottom-up sample stream (at least 19600 bytes). 3 when a
    // stream is too short; nothing is taken then.
    LONG AttachStreams(std::span<BYTE> headerStream, std::span<BYTE> sampleStream, BOOL bNewImage);
    void ClearData() override;
    LONG GetSampleLayout() override { return 0; }
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    using CIRImage::RawToValue;
    using CIRImage::ValueToRaw;
    // Takes a 140 x 140 picture (mode 1 bytes, mode 2 16-bit values cut to 0..255); 61 for
    // any other size, 9 for rows outside it.
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override;
    BOOL ConversionOutdated() override;
    LONG UpdateConversion() override;
    const BYTE* GetSample8(POINT pt) override;
    const BYTE* GetRow8(POINT pt) override { return GetSample8(pt); }

    // The temperature's signal under the header's Planck constants, limited to what the
    // conversion can take back; false when a limit applied.
    bool TempToSignal(double dKelvin, double& dSignal) const;
    const CFixedConversion& Conversion() const { return m_conv; }
    double LargestSignal() const { return m_dLargestSignal; }
    bool IsDifferenceImage() const;
    // The parameter text of the header (up to its 0, never past the header).
    std::string ParamText() const;
    // A header byte, or 0 outside the header.
    BYTE HeaderByte(std::size_t at) const;

private:
    struct ConversionInputs;
    ConversionInputs CurrentInputs() const;
    double HeaderF64(std::size_t at) const;
    std::int16_t HeaderI16(std::size_t at) const;
    void PutHeaderF64(std::size_t at, double v);
    bool HasHeader() const;
    void ComputeGain(CFixedConversion& conv, const CQelObjParams& params, bool bSetComputed);
    void ComputeExtension();

    // The header as a view: byte i of the header is byte i - m_nHeaderBase of the span.
    std::span<BYTE> m_header;
    std::size_t m_nHeaderBase = 0;
    std::span<BYTE> m_samples;
    BOOL m_bTwoStreams = FALSE;
    // Two streams of a structured-storage file: its derived data record, whose object
    // parameters go over the header's.
    std::span<BYTE> m_streamParams;
    double m_dUpperSignal = 600.0;
    double m_dLowerSignal = 4.0;
    double m_dLargestSignal = 0.0;
    double m_dLargestSignal09 = 0.0;
    // Kept object parameters: humidity, estimated transmission, optics temperature and
    // transmission, reference temperature.
    float m_kept[5] = {0.5f, 1.0f, 293.15f, 1.0f, 0.0f};
    CFixedConversion m_conv;
    std::unique_ptr<CFixedConversion> m_pItemContext;
    std::unique_ptr<ConversionInputs> m_pCache;
};

class CFixedFile : public CBlockFile {
public:
    explicit CFixedFile(CQelImage* pImgComp);
    ~CFixedFile() override;

    // The base objects, then an object holding an empty record 1036.
    void Serialize(CQelArchive& ar) override;
    // The image block as held in memory; 7 without one.
    LONG SaveFile(LPCWSTR pszPath) override;
    CIRImage* CreateImage() override;
    // No text comments.
    LONG LoadExtras() override;
    // The camera's spot and isotherms.
    LONG LoadAnalyses() override;
    // One block of 20446 bytes.
    LONG ReadHeader() override;
};

namespace qelsdk {

// Writes a file's image block as held in memory to the path (beside it, then renamed over
// it): 7 without an image block, the opener's error, or the mapped system error of a failed
// write (4 when the system gives none). Shared by the formats whose files are their block.
LONG SaveRawBlock(CRadIRImage& file, LPCWSTR pszPath);
// Writes the bytes as the file's new content at the path (beside it, then renamed over it):
// the opener's error, or the mapped system error of a failed write (4 when the system gives
// none).
LONG WriteFileBytes(CRadIRImage& file, LPCWSTR pszPath, std::span<const BYTE> bytes);

}  // namespace qelsdk

CImgFile* CreateFixedFile(LONG nType, CQelImage* pImgComp);
