// The structured-storage image file (image type 37, extension "tmw"): a compound file
// whose streams hold the picture and its description, some of them objects serialized by
// the acquisition programs that wrote them. `CStgFile` reads every storage and stream into
// a list of named blocks and writes them back; `CStgImageFile` gives the streams their
// roles, chooses the kind of image the file carries and turns the stored measurement
// tools into analysis items; `CStgImage` shows a picture of no radiometric kind as signal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "com/storage.h"
#include "image/IRImage.h"
#include "imagefile/ImgFile.h"

// Kinds of the file's blocks (`CFileBlock::Id`); the block's value word is its level.
enum QelStgBlockKind : LONG {
    STGBLOCK_STORAGE = 1,
    STGBLOCK_STREAM = 2,
};

// Source types a file may carry besides the image types of its radiometric kinds.
inline constexpr LONG kStgPlainSource = 999;

inline constexpr DWORD kStgFileRecordTag = 1029;
inline constexpr DWORD kStgImageFileRecordTag = 1030;
inline constexpr DWORD kStgImageRecordTag = 1015;
inline constexpr DWORD kStgRecordVersion = 1;

// One block in the raw-data form: {u32 kind, u32 level, u32 data size, u32 0, the name in
// 64 UTF-16 units with its terminating 0, u32 0, u32 0}, then the data.
inline constexpr std::size_t kStgBlockRecordSize = 152;
inline constexpr std::size_t kStgBlockNameUnits = 64;

// The picture's header in "Image Block": {i32 row length, i32 width, i32 height, 10 bytes,
// u16 bytes per sample}.
inline constexpr std::size_t kStgPictureHeaderSize = 24;

class CStgImage : public CIRImage {
public:
    CStgImage();
    ~CStgImage() override;

    // The view state, then an object with an empty record 1015.
    void Serialize(CQelArchive& ar) override;

    // Takes the picture, camera-details and temperature-information blocks of the file.
    LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) override;
    void ClearData() override;
    LONG GetSampleLayout() override;
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    // Temperature and signal codes (0-3, 12-19) give the raw value itself with state 2;
    // others give non-zero with nothing written.
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    using CIRImage::RawToValue;
    using CIRImage::ValueToRaw;
    // Replaces the picture by the rectangle (x1, y1 of 0: the last column, row) of the
    // samples, rows padded to 4 samples. 61 when width × height differs from the current
    // count, 9 for a rectangle outside the frame, 4 for a mode that is not 1 or 2.
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    // 4 without a picture; 3 for a header that does not describe the stream's bytes.
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override;
    BOOL ConversionOutdated() override;
    LONG UpdateConversion() override;
    void AfterRange() override;
    const WORD* GetSample16(POINT pt) override;
    const BYTE* GetSample8(POINT pt) override;
    const WORD* GetRow16(POINT pt) override;
    const BYTE* GetRow8(POINT pt) override;

private:
    // The first byte of frame row y (from the top) of the picture; rows are stored
    // bottom-up.
    const BYTE* RowStart(LONG y) const;

    CFileBlock* m_pPicture = nullptr;
    CFileBlock* m_pCameraDetails = nullptr;
    CFileBlock* m_pTemperature = nullptr;
    std::size_t m_nBytesPerSample = 0;
    // The 16-bit samples of the current decode (the picture's are unaligned and may be
    // replaced by the file).
    std::vector<WORD> m_samples16;
    LONG m_nConvertedCode = -1;
};

class CStgFile : public CImgFile {
public:
    CStgFile(LONG nType, CQelImage* pImgComp);
    ~CStgFile() override;

    // The base objects, then an object with an empty record 1029.
    void Serialize(CQelArchive& ar) override;

    // Writes every block, in order and at its level, into a new compound file that
    // replaces the one at the path when it is complete; 3 when that fails.
    LONG SaveFile(LPCWSTR pszPath) override;
    // The raw-data form back into blocks, then the streams' roles; with bReload the image
    // decodes again. 3 when a block record does not fit in the bytes or the levels do not
    // nest.
    LONG SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload) override;
    DWORD GetRawDataSize() override;
    LONG GetRawData(BYTE* pOut, DWORD nSize) override;
    LONG GetSound(BYTE* pOut, DWORD nSize) override;
    // 4 when the path is not a compound file or cannot be opened as one.
    LONG OpenFile(LPCWSTR pszPath) override;
    void CloseFile() override;
    // 4 without a storage or when a storage or stream cannot be read; then the streams'
    // roles.
    LONG ReadImage(LONG nIndex) override;
    void CloseAll() override;

    // Gives the blocks their roles; see CStgImageFile.
    virtual LONG ParseStreams() = 0;

    // The block of a stream of the root storage, by name compared as the compound file
    // compares it (without case); null when there is none.
    CFileBlock* FindStream(std::u16string_view name) const;
    // True when two elements of one storage have names that differ only in case: the
    // compound file holds them as one element, so one of them would be lost on save.
    bool HasNameTwins() const;

protected:
    LONG WalkStorage(IStorage* pStorage, DWORD nLevel);
    LONG AddBlock(LONG nKind, DWORD nLevel, std::u16string name, std::span<const BYTE> data, CFileBlock** ppBlock);

    IStorage* m_pStorage = nullptr;
};

namespace qelstg {

// Element names as the compound file compares them: letters of ASCII and Latin-1 without
// case, every other unit as it stands.
bool SameElementName(std::u16string_view a, std::u16string_view b);

// What the image of a radiometric source kind reads from the file, each a view of a
// stream's bytes (empty when the file lacks it): the picture ("Image Block", with its
// 24-byte header), the source's header or camera block (the parameter block of "Camera
// Details", after the bytes that chose the source type), its calibration block (the
// parameters of "Temperature Information") and the derived parameter record ("VOKR Data").
struct SourceStreams {
    CFileBlock* picture = nullptr;
    std::span<BYTE> header;
    std::span<BYTE> calibration;
    std::span<BYTE> params;
};

}  // namespace qelstg

class CStgImageFile : public CStgFile {
public:
    explicit CStgImageFile(CQelImage* pImgComp, LONG nType = 37);
    ~CStgImageFile() override;

    // CStgFile's objects, then an object with the record {24, 1030, 1, 0, 0, source type}.
    void Serialize(CQelArchive& ar) override;
    // Builds "VOKR Mdef Data" from the items (in place of an earlier one); 5 without memory.
    LONG StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems) override;
    // By source type: 1 the fixed-size legacy image, 32, 33, 35 and 36 the TIFF-based
    // images, 999 a CStgImage.
    CIRImage* CreateImage() override;
    void CloseAll() override;
    LONG LoadAnalyses() override;
    // Assigns the roles, chooses the source type, builds "VOKR Data" when the file has
    // none and makes the image of that type: 4 without blocks, 3 without "Image Block",
    // 5 when no memory or no image of the type can be had.
    LONG ParseStreams() override;
    LONG GetSourceType() const { return m_nSourceType; }
    // The streams the image of the source kind reads.
    qelstg::SourceStreams GetSourceStreams() const;

private:
    LONG SelectSourceType();
    LONG BuildDerivedData();
    void ReadImageTools(std::span<const BYTE> stream);
    void ReadIsotherms(std::span<const BYTE> stream);
    bool ReadMeasurementStream(std::span<const BYTE> stream);

    LONG m_nSourceType = kStgPlainSource;
    // Where the parameters of the temperature information start, and its table, when
    // there is one (0 entries when not).
    std::size_t m_nTempParams = 0;
    // Where the source's parameter block starts in "Camera Details" (0: none).
    std::size_t m_nCameraParams = 0;
    std::size_t m_nTempTableEntries = 0;
    bool m_bHasTempInfo = false;
};

// The detection step: 37 when the file starts with the compound-file signature.
LONG DetectStg(HANDLE hFile, LONG* pFrames, LONG* pKind);
// The factory's creator.
CImgFile* CreateStgFile(LONG nType, CQelImage* pImgComp);

namespace qelstg {

// The serialized-object layouts of the acquisition programs, decoded with every length
// checked: the items of "Image Tools" and "Isotherms" and the source type of
// "Camera Details", exposed for the tests.
struct ToolContext {
    // The unit kind of reflected temperatures (u16 at 56 of "VOKR Data").
    WORD nUnitKind = 0;
    LONG nCentreX = 0;
    LONG nCentreY = 0;
    // Converts a value of the given output code into kelvin through the image; false when
    // it cannot.
    CIRImage* pImage = nullptr;
};
StoredItemList ParseImageTools(std::span<const BYTE> stream, const ToolContext& ctx);
StoredItemList ParseIsotherms(std::span<const BYTE> stream, CIRImage* pImage);
// The source type, and where the source's parameter block starts (right after the
// compared bytes; 0 for source type 999).
LONG SourceTypeFromCameraDetails(std::span<const BYTE> stream, std::size_t* pParams = nullptr);

}  // namespace qelstg
