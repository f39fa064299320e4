// The built-in logo: the file and the image the image component shows when no file is
// open. The image is drawn from the SDK module's bitmap resource 220; its "temperatures"
// are a fixed linear reading of the 8-bit samples.
#pragma once

#include <span>
#include <vector>

#include "image/IRImage.h"
#include "imagefile/ImgFile.h"

inline constexpr DWORD kLogoFileRecordTag = 1018;
inline constexpr DWORD kLogoFileRecordSize = 20;
inline constexpr DWORD kLogoImageRecordTag = 1010;
inline constexpr DWORD kLogoImageRecordSize = 56;
inline constexpr DWORD kLogoRecordVersion = 1;

// The logo image's own object parameters, stored in record 1010.
struct LogoObjParams {
    float emissivity = 1.0f;
    float distance = 0.0f;
    float reflectedTemp = 293.15f;
    float atmosphericTemp = 293.15f;
    float relativeHumidity = 0.5f;
    float transmission = 1.0f;
    float extOpticsTemp = 293.15f;
    float extOpticsTransmission = 1.0f;
    float referenceTemp = 0.0f;
};

class CLogoImage : public CIRImage {
public:
    CLogoImage();
    ~CLogoImage() override;

    // The view state (record 1001), then an object with the own parameters (record 1010).
    void Serialize(CQelArchive& ar) override;

    LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) override;
    LONG GetSampleLayout() override;
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    // Signal output: the raw value. Otherwise raw × 8/23 + 263.15 K inside the calibrated
    // range, 263.15 K (state 4) at or below its low end and (high - 1) × 8/23 + 263.15 K
    // (state 5) at or above its high end, in the output unit.
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    using CIRImage::RawToValue;
    using CIRImage::ValueToRaw;
    // Replaces the 8-bit samples; 61 when the count differs.
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    // Draws the samples from the bitmap (nothing when they exist); 4 when the bitmap cannot
    // be loaded or read, and then the image holds no samples.
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override;
    BOOL ConversionOutdated() override;
    LONG UpdateConversion() override;
    const BYTE* GetSample8(POINT pt) override;
    const BYTE* GetRow8(POINT pt) override;

    const LogoObjParams& GetOwnParams() const { return m_ownParams; }
    void SetOwnParams(const LogoObjParams& params) { m_ownParams = params; }
    // The module whose bitmap resource is read; null (the default) is the module that holds
    // this code.
    void SetResourceModule(HMODULE hModule) { m_hResourceModule = hModule; }
    const BYTE* Samples() const { return m_pSamples; }

private:
    void ReleaseSamples();
    // The own parameters into the shared ones, or the shared ones into the own.
    void ExchangeObjParams();

    BYTE* m_pSamples = nullptr;
    std::size_t m_nSampleCount = 0;
    LogoObjParams m_ownParams;
    // The output code the value table was built for; -1 before the first build.
    LONG m_nConvertedCode = -1;
    HMODULE m_hResourceModule = nullptr;
};

class CLogoFile : public CImgFile {
public:
    explicit CLogoFile(CQelImage* pImgComp);
    ~CLogoFile() override;

    // The file's and the image's objects, then an object with record 1018.
    void Serialize(CQelArchive& ar) override;

    // The logo cannot be opened, read or saved (4) and has no sound (28): the base's
    // SaveFile, OpenFile, ReadImage and sound operations answer so.
    LONG Open(LPCWSTR pszPath) override;
    LONG SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload) override;
    DWORD GetRawDataSize() override;
    LONG GetRawData(BYTE* pOut, DWORD nSize) override;
    // Clears the comments, then adds each label/value pair: 8-bit texts, each ending at its
    // 0 byte, label then value; a label without its value is dropped.
    LONG ParseTextBlock(std::span<const BYTE> data, BOOL bFromFile) override;
    CIRImage* CreateImage() override;
};

namespace qelsdk {

// An 8-bit bottom-up bitmap with a 256-entry palette, as read from its packed form.
struct LogoDib {
    LONG width = 0;
    LONG height = 0;
    std::span<const BYTE> palette;  // 256 entries of blue, green, red, reserved
    std::span<const BYTE> rows;     // height rows of the padded row size, bottom row first
    std::size_t stride = 0;
};

// 0, or 4 when the bytes are not such a bitmap or do not hold all its rows.
LONG ReadLogoDib(std::span<const BYTE> packed, LogoDib& dib);
// The logo's samples, top row first (width × height bytes).
void DrawLogoSamples(const LogoDib& dib, BYTE* pSamples);

}  // namespace qelsdk
