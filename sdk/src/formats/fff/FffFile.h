// The FFF radiometric image file (image type 61): a 64-byte header, a directory of 32-byte
// entries and records (pixels, camera and calibration data, palette, measurements, text
// comments, voice comment); further blocks of the same size make a sequence. `CFffFile`
// reads and writes the blocks, `CFffImage` decodes the pixels and the camera record and
// converts raw values through `CRadConverter`.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/IRImage.h"
#include "imagefile/RadIRImage.h"
#include "radiometry/RadConverter.h"

class CFffFile;
namespace qelfff {
struct BlockHeader;
struct DirEntry;
class CFffMeasurements;
}  // namespace qelfff

// Tag of the empty record each FFF object adds to the archive.
inline constexpr DWORD kFffRecordTag = 1004;
inline constexpr DWORD kFffRecordVersion = 1;

// The byte order a camera or pixel record came in, decided from its first word when its
// bytes arrive (a file's block, a stored state's raw data). The held bytes stay in that
// order until the image is decoded and are in host order from then on, whatever their first
// word reads. A record goes out (saved file, raw data) in the order it came in: its first
// word is all a reader has to tell the order by, and a big-endian record held in host order
// may well read above 16 there and be taken for big-endian again.
struct FffRecordOrder {
    bool big = false;        // came big-endian
    bool converted = false;  // the held bytes were brought into host order
    bool HeldInHostOrder() const { return !big || converted; }
};

namespace qelfff {
// Whether a record's first word, read little-endian, marks it big-endian (above 16).
bool MarksBigEndian(std::span<const BYTE> record);
// Reverses the fields of a camera record (no change when it is shorter than its layout):
// the one conversion both ways.
void ConvertCamera(std::span<BYTE> camera);
// Reverses the pixel header and the samples it announces, as many as the record holds;
// `headerBig` says in which order the header is read for width and height.
void ConvertPixels(std::span<BYTE> pixels, bool headerBig);
}  // namespace qelfff

// What the writer needs of the palette in force (the bitmap component's): whether the
// image's own palette is shown, and otherwise the palette record of the current palette.
class IFffPaletteSource {
public:
    virtual ~IFffPaletteSource() = default;
    // True when the palette in force is the one the image brought with it.
    virtual bool UsesImagePalette() = 0;
    // The palette record (112-byte header, then the colours) of the current palette;
    // 0 or a QelError code.
    virtual LONG BuildFffBlock(std::vector<BYTE>& block) = 0;
};

// A measurement's own conversion: an engine initialised with the measurement's parameters.
class CFffConversionContext : public CConversionContext {
public:
    explicit CFffConversionContext(LONG nImageType) : m_nImageType(nImageType) {}
    CRadConverter converter;
    LONG ImageType() const { return m_nImageType; }

private:
    LONG m_nImageType;
};

class CFffImage : public CIRImage {
public:
    // The image type is the file's (61 for FFF files).
    explicit CFffImage(LONG nType = 61);
    ~CFffImage() override;

    // The view state (record 1001), then an object with an empty record 1004.
    void Serialize(CQelArchive& ar) override;

    // Takes the file's pixel, camera, palette and measurement blocks; a new image adds
    // change bit 0x1. 5 when the file is no FFF file.
    LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) override;
    // Zoom and pan back to their defaults; the file's blocks are forgotten.
    void ClearData() override;
    // 2 when the camera record's layout switch is 0, else 1.
    LONG GetSampleLayout() override;
    // A measurement's own engine, initialised from the camera record with the given
    // parameters (an external-optics transmission of 0 taken as 1.0).
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    // Temperature outputs (in their unit), object signal and signal (the raw value itself,
    // state 2); other outputs give non-zero with nothing written.
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    using CIRImage::RawToValue;
    using CIRImage::ValueToRaw;
    // Replaces the samples (mode 1 8-bit, 2 16-bit) and the geometry of the pixel and
    // camera records; 61 when width × height differs from the current count, 9 for a valid
    // window outside the frame, 4 without pixels.
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    // Brings the pixel and camera records into host order, doubles a half-resolution image
    // and takes geometry, ranges and information. 4 when a record is missing, too short
    // for what it announces, or its valid window lies outside the frame.
    LONG DecodeImage(BOOL bKeep) override;
    // Brings the palette record's header into host order.
    LONG AfterDecode() override;
    // Temperature (0-3), signal (12-15) and object signal (16-19) as asked; any other code
    // keeps the current output type with the requested unit.
    LONG AcceptOutputType(LONG nCode) override;
    BOOL ConversionOutdated() override;
    LONG UpdateConversion() override;
    // The sample at (first valid column + x, first valid row + y).
    const WORD* GetSample16(POINT pt) override;
    // The sample at (x, y) of the full frame.
    const WORD* GetRow16(POINT pt) override;

    const CRadConverter& GetConverter() const { return m_converter; }
    // The smallest span the colour scale may take for this image (from the camera record).
    float GetMinScaleSpan() const { return m_fMinScaleSpan; }

private:
    struct ConversionInputs;
    ConversionInputs CurrentInputs() const;
    std::span<BYTE> CameraBytes() const;
    std::span<BYTE> PixelBytes() const;
    // Replaces the file's half-resolution pixel record by one of twice the width and height.
    LONG DoubleImage();
    // Copies the pixel record's samples (host order) into the image's sample area.
    LONG TakeSamples(std::span<const BYTE> pixels, LONG nWidth, LONG nHeight);
    void ReleaseSamples();
    // The camera record's object parameters into the shared ones, or the shared ones into
    // the camera record.
    void ApplyFileParams(std::span<const BYTE> camera);
    void WriteImageParams(std::span<BYTE> camera);
    void ComputeExtension();

    CFffFile* m_pFffFile = nullptr;
    CFileBlock* m_pPixels = nullptr;
    CFileBlock* m_pCamera = nullptr;
    CFileBlock* m_pPalette = nullptr;
    CFileBlock* m_pAnalysis = nullptr;
    // The samples of the full frame, row by row (VirtualAlloc).
    WORD* m_pSamples = nullptr;
    std::size_t m_nSampleCount = 0;
    // Samples the area holds; it outlives ClearData so that the next image of its size
    // does not start from fresh pages.
    std::size_t m_nSampleCapacity = 0;
    CRadConverter m_converter;
    std::unique_ptr<CFffConversionContext> m_pItemContext;
    float m_fMinScaleSpan = 0.0f;
    // What the conversion was last built from; null before the first build.
    std::unique_ptr<ConversionInputs> m_pCache;
};

class CFffFile : public CRadIRImage {
public:
    explicit CFffFile(CQelImage* pImgComp, LONG nType = 61);
    ~CFffFile() override;

    // The base objects, then one object holding an empty record 1004.
    void Serialize(CQelArchive& ar) override;

    // ---- CImgFile operations ---------------------------------------------------------------
    // Writes the current block as a new FFF file (beside the target, then renamed over it):
    // 7 without pixels, 4 or the system error's code when a write fails.
    LONG SaveFile(LPCWSTR pszPath) override;
    // Takes the raw-data form (72-byte header, camera record, palette, pixels) or a whole
    // FFF block in memory; 3 when the bytes are neither or a part lies outside them.
    LONG SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload) override;
    // 72 + camera + palette + pixel lengths (0 without pixels).
    DWORD GetRawDataSize() override;
    // The camera record and the pixels in the order they came in.
    LONG GetRawData(BYTE* pOut, DWORD nSize) override;
    // Label/value pairs of {u32 kind (0 UTF-16, else 8-bit), 4 bytes, text and its 0}.
    LONG ParseTextBlock(std::span<const BYTE> data, BOOL bFromFile) override;
    // The sound without the voice record's 8-byte header.
    LONG GetSoundSize() override;
    LONG GetSound(BYTE* pOut, DWORD nSize) override;
    // Keeps the sound as a voice record (with its 8-byte header).
    LONG SetSound(const BYTE* pData, DWORD nSize) override;
    // Builds the measurement record from the lists and the record's items of types without
    // tools; 5 when it cannot be built or held.
    LONG StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems) override;
    // Level and span of the camera record from the image's scale; 4 without a scale.
    LONG StoreScale() override;
    CIRImage* CreateImage() override;
    LONG ReadImage(LONG nIndex) override;
    // The base, then the PNG and half-resolution flags are cleared.
    void CloseAll() override;
    // The text-comment record into the comment list.
    LONG LoadExtras() override;
    // The measurement record into the analysis and isotherm lists (and the image's reference
    // temperature); 4 when memory runs out. A record that does not hold what it announces
    // was refused with its block: the lists stay empty.
    LONG LoadAnalyses() override;
    // Header and directory of the first block; a second block makes a sequence.
    LONG ReadHeader() override;

    // ---- state the image and the writer share --------------------------------------------
    void SetPaletteSource(IFffPaletteSource* pSource) { m_pPaletteSource = pSource; }
    BOOL IsPng() const { return m_bPng; }
    // True when the pixel record was stored at half resolution and has been doubled.
    BOOL WasDoubled() const { return m_bDoubled; }
    void SetDoubled(BOOL b) { m_bDoubled = b; }
    CFileBlock& PixelBlock() { return m_pixels.block; }
    CFileBlock& CameraBlock() { return m_camera.block; }
    CFileBlock& PaletteBlock() { return m_palette.block; }
    CFileBlock& AnalysisBlock() { return m_analysis.block; }
    CFileBlock& TextBlock() { return m_text.block; }
    CFileBlock& VoiceBlock() { return m_sound.block; }
    FffRecordOrder& CameraOrder() { return m_cameraOrder; }
    FffRecordOrder& PixelOrder() { return m_pixelOrder; }
    // The foreign records of the current block: each a 32-byte directory entry (host
    // order) followed by the record's bytes.
    std::vector<const CFileBlock*> ForeignRecords() const;

    // The measurement record's items that are kept for types without tools.
    const qelfff::CFffMeasurements& Measurements() const { return *m_pMeasurements; }

    // The FFF bytes of the current block as SaveFile writes them; 0 or a QelError code.
    LONG BuildFileBytes(std::vector<BYTE>& out);

protected:
    // Header and directory of the block at nStart, which has nAvailable bytes of the file
    // before it: 4 for a short read, 3 for a wrong magic or a directory outside the bytes.
    LONG ReadHeadAndDirectory(std::uint64_t nStart, std::uint64_t nAvailable, qelfff::BlockHeader& head,
                              std::vector<qelfff::DirEntry>& entries);
    // Takes the records of one block held in memory: 2 without pixel or camera record, 3 for
    // a record outside the block, 4 for a pixel stream that does not decode, 5 without
    // memory. A measurement record that does not hold what it announces is left out.
    LONG LoadBlock(std::span<const BYTE> block);
    LONG TakeRecord(RadBlockSlot& slot, LONG nId, std::span<const BYTE> bytes);
    LONG TakePngPixels(std::span<const BYTE> record);
    LONG SetRawForm(std::span<const BYTE> data);
    void ClearForeign();
    // The pixel record as written: halved again when it was doubled, PNG-encoded when it
    // was read so; 4 when the held pixels are shorter than their header says.
    LONG BuildPixelRecord(std::vector<BYTE>& out);
    // The held camera and pixel records in the order they came in: the held bytes, or a
    // copy converted back into that order (which may throw std::bad_alloc).
    std::span<const BYTE> CameraAsStored(std::vector<BYTE>& copy) const;
    std::span<const BYTE> PixelsAsStored(std::vector<BYTE>& copy) const;
    // The order of the camera and pixel records just taken, from their first words.
    void DecideRecordOrders();

    BOOL m_bPng = FALSE;
    BOOL m_bDoubled = FALSE;
    std::uint16_t m_nPixelSubtype = 2;
    std::uint32_t m_nMeasureVersion = 0;
    IFffPaletteSource* m_pPaletteSource = nullptr;
    FffRecordOrder m_cameraOrder;
    FffRecordOrder m_pixelOrder;
    std::unique_ptr<qelfff::CFffMeasurements> m_pMeasurements;
    // The bytes of the block last read, kept for the next read of a block of up to its
    // size (the frames of a sequence, the same file again): no clearing, no fresh pages.
    std::unique_ptr<BYTE[]> m_pReadBuffer;
    std::size_t m_nReadCapacity = 0;
};

// The detection step: 61 when the file starts with the FFF magic, else 0.
LONG DetectFff(HANDLE hFile, LONG* pFrames, LONG* pKind);
// The factory's creator.
CImgFile* CreateFffFile(LONG nType, CQelImage* pImgComp);
