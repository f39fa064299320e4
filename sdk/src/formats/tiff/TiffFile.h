// The TIFF-based camera files: little-endian TIFF of two camera families. Type 33 holds
// 16-bit samples with a private camera block, calibration table and atmospheric table;
// type 35 is its 8-bit variant; type 32 holds 8-bit samples with a camera block stored
// right after the image file directory; type 36 is an 8-bit TIFF without usable
// calibration. One file class (`CTiffFile`) reads and writes them all: the file is its
// one block, and every change made through the image (stored pixels, written-back
// parameters) is made to those bytes in place, so that saving writes them as they stand.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/tiff/TiffTags.h"
#include "image/IRImage.h"
#include "formats/fixed/BlockFile.h"
#include "imagefile/RadIRImage.h"
#include "radiometry/QelUnits.h"

inline constexpr DWORD kTiffFileRecordTag = 1025;
inline constexpr DWORD kTiffImage33RecordTag = 1007;
inline constexpr DWORD kTiffImage32RecordTag = 1008;
inline constexpr DWORD kTiffImage35RecordTag = 1009;
inline constexpr DWORD kTiffRecordVersion = 1;

// Gain and offset from raw values to object signal.
class CTiffConversion : public CConversionContext {
public:
    double gain = 1.0;
    double offset = 0.0;
};

class CTiffImage : public CIRImage {
public:
    ~CTiffImage() override;

    // The kept object parameters, in their stored order.
    enum Kept { KEPT_EMISSIVITY, KEPT_DISTANCE, KEPT_AMB, KEPT_ATM, KEPT_HUMIDITY, KEPT_EST_TRANS, KEPT_OPT_TEMP,
                KEPT_OPT_TRANS, KEPT_COUNT };

    // Takes the file's block as the TIFF bytes, or the streams of a structured-storage
    // file (the picture with its 24-byte header, the camera and calibration blocks); 5 for
    // a file of another kind.
    LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) override;
    void ClearData() override;
    void MarkUnloaded() override;
    LONG GetSampleLayout() override { return 0; }
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    using CIRImage::RawToValue;
    using CIRImage::ValueToRaw;
    // A TIFF: replaces the samples in place (rows y0..y1 of the source become image rows
    // 0, 1, ...) and rewrites ImageWidth, ImageLength and RowsPerStrip: 61 when width x
    // height differs from the stored array or the samples lie in more than one strip.
    // A stream source: the picture becomes the area x0..x1, y0..y1, its rows padded with
    // zeros to a multiple of 4 samples (5 when the stream cannot grow). 9 for an area
    // outside the source, 4 for a mode that is not 1 or 2 or a size that does not fit.
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    // The common part: geometry and samples from the tags; 4 without data, 3 for a file
    // whose directory, sizes or strips do not lie in its bytes.
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override;
    BOOL ConversionOutdated() override { return TRUE; }
    LONG UpdateConversion() override;
    // A structured-storage source of a radiometric kind takes its stored scale from the
    // file's derived data record.
    void AfterRange() override;
    const WORD* GetSample16(POINT pt) override;
    const BYTE* GetSample8(POINT pt) override;

    void SetLinearTagSearch(bool bLinear) { m_bLinear = bLinear; }
    bool IsStreamSource() const { return m_bStream; }
    float KeptValue(Kept k) const { return m_kept[k]; }
    std::span<const BYTE> Bytes() const { return m_data; }

protected:
    CTiffImage(LONG nType, std::size_t nBytesPerSample);

    std::optional<qeltiff::TiffEntry> Find(std::uint16_t tag) const;
    std::uint32_t Int(std::uint16_t tag, std::uint32_t nDefault) const;
    std::optional<std::string> Text(std::uint16_t tag) const;
    // The bytes of a private block at its tag's offset: at least nMinimum of them must lie
    // in the data (the view runs to the end of the entry's bytes or the minimum, whichever
    // is larger, never past the data); empty when they do not.
    std::span<BYTE> Block(std::uint16_t tag, std::size_t nMinimum) const;
    // True when bytes of the block (a view of the file's bytes) lie in the TIFF header or
    // the first directory: what the image writes back into such a block would rewrite
    // the directory, and the saved file would not open again.
    bool OverLayout(std::span<const BYTE> block) const;
    // The kept floats into the parameters (from the file) or the other way round.
    void ExchangeKept();
    // The parameters' values kept as the eight floats.
    void KeepParams(const CQelObjParams& p);

    // What the radiometric types share in bringing their conversion up to date.
    // The conversion's gain and offset for a set of parameters (a type without a
    // radiometric conversion leaves it as it is).
    virtual void ComputeGain(CTiffConversion& /*c*/, const CQelObjParams& /*p*/, bool /*bSetComputed*/) {}
    // With the SDK's parameters, fromFile fills them from the file when they follow the
    // image (the SDK then hears of it), else toFile writes them into the file's blocks;
    // without them, the file's own values are used. The conversion is then computed.
    void ApplyObjParams(const std::function<void(CQelObjParams&)>& fromFile,
                        const std::function<void(const CQelObjParams&)>& toFile);
    // An item's conversion: a copy of the image's, recomputed for the item's own
    // parameters when bCompute; 7 when there is no memory for it.
    LONG PrepareItemConversion(CConversionContext*& pContext, const CQelObjParams& objParams, bool bCompute);
    // Temperatures, signals and object signals are taken as asked; another type keeps the
    // current output type in the unit asked for.
    LONG AcceptRadiometricOutput(LONG nCode) const;
    // The value of a sample in the output type: a temperature from toKelvin, an object
    // signal from toObjSig (both given the conversion of pContext, or the image's, and the
    // state to set), the sample itself as signal; invalid for other types or a value that
    // is not finite.
    template <class ToKelvin, class ToObjSig>
    LONG ConvertSample(WORD nRaw, AnaValue& out, const CConversionContext* pContext, const ToKelvin& toKelvin,
                       const ToObjSig& toObjSig) const
    {
        const auto* ctx = dynamic_cast<const CTiffConversion*>(pContext);
        const CTiffConversion& c = ctx ? *ctx : m_conv;
        const LONG code = m_nOutputCode;
        LONG state = VSTATE_VALUE;
        double value = 0.0;
        if (qelrad::IsTemperatureOutput(code))
            value = KelvinToUnit(toKelvin(c, state));
        else if (qelrad::IsSignalOutput(code))
            value = nRaw;
        else if (qelrad::IsObjSigOutput(code))
            value = toObjSig(c, state);
        else
            state = VSTATE_INVALID;
        if (!std::isfinite(value)) {
            value = 0.0;
            state = VSTATE_INVALID;
        }
        out = AnaValue{value, state, 0};
        return QERR_OK;
    }
    void SetPlainExtension() { SetExtension(0.0, 0.0, 1.0, 65535.0, 65535.0, 1.0); }
    bool HasSamples() const { return !m_samples16.empty() || !m_samples8.empty(); }

    bool m_bLinear = false;
    std::span<BYTE> m_data;
    // A structured-storage source: the picture's stream (24-byte header {u32 row stride in
    // samples, u32 width, u32 height, ..., u16 bytes per sample at 22}, rows bottom-up)
    // and the blocks its streams carry.
    bool m_bStream = false;
    CFileBlock* m_pPicture = nullptr;
    std::span<BYTE> m_streamHeader;
    std::span<BYTE> m_streamCalibration;
    // The file's derived data record ("VOKR Data"): object parameters, zoom and scale
    // over those of the source's own blocks.
    std::span<BYTE> m_streamParams;
    std::size_t m_nBytesPerSample;
    std::vector<std::size_t> m_strips;
    std::uint32_t m_nRowsPerStrip = 0;
    std::vector<WORD> m_samples16;
    std::vector<BYTE> m_samples8;
    float m_kept[KEPT_COUNT] = {1.0f, 0.0f, 293.15f, 293.15f, 0.5f, 1.0f, 293.15f, 1.0f};
    CTiffConversion m_conv;
    std::unique_ptr<CTiffConversion> m_pItemContext;

private:
    LONG ReadStrips(std::uint32_t width, std::uint32_t height);
    LONG DecodeStream();
    LONG StoreStreamPixels(LONG nMode, const BYTE* pIn, LONG nWidth, LONG x0, LONG y0, LONG x1, LONG y1);
};

// Type 33: 16-bit samples, the camera, calibration, parameter and atmospheric blocks.
class CTiffImage33 : public CTiffImage {
public:
    CTiffImage33();
    ~CTiffImage33() override;

    // The view state, then an empty record 1007 (the kept floats are not archived).
    void Serialize(CQelArchive& ar) override;
    void MarkUnloaded() override;
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    using CTiffImage::RawToValue;
    using CTiffImage::ValueToRaw;
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    // The common part, then the blocks: 3 for a missing or bad camera or calibration block
    // or missing RowsPerStrip.
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override;
    LONG UpdateConversion() override;

    // ---- the type's own operations ----------------------------------------------------
    // The camera's spots: present when the spot entries are valid and the spot's flag is 1.
    virtual bool Spot1Position(POINT& pt) const;
    virtual bool Spot2Position(POINT& pt) const;
    virtual void ComputeExtension();
    // The calibration table's signal at a temperature (kelvin), extrapolated along the end
    // segments.
    virtual double TempToSignal(double dKelvin) const;
    // The object signal of a raw value, limited to 1..32768 (state 4 / 5).
    virtual double RawToObjSig(double dRaw, const CTiffConversion& c, LONG& nState) const;
    // The temperature (kelvin) of an object signal, read from the calibration table, and its
    // state.
    virtual double RawToTemp(double dSignal, LONG& nState) const;
    // The raw value of an object signal (RawToObjSig undone, rounded).
    virtual double ObjSigToRaw(double dSignal) const;
    // A signal limited to the table's ends.
    virtual double ClampSignal(double dSignal) const;

    // The atmospheric table's transmission estimate (1 without a usable table or when the
    // lens and filter do not ask for it).
    double TableTransmission(double dAtmKelvin, double dHumidity, double dDistance) const;
    double LowKelvin() const { return m_dLow; }
    double HighKelvin() const { return m_dHigh; }
    const double* Lut() const { return m_lut; }

protected:
    CTiffImage33(LONG nType, std::size_t nBytesPerSample);
    void ComputeGain(CTiffConversion& c, const CQelObjParams& p, bool bSetComputed) override;
    LONG DecodeBlocks(BOOL bKeep);
    BYTE CameraByte(std::size_t at) const;
    std::int16_t CameraI16(std::size_t at) const;
    std::uint16_t CameraU16(std::size_t at) const;
    BYTE ParamByte(std::size_t at) const;
    void PutParamByte(std::size_t at, BYTE v);

    std::span<BYTE> m_camera;
    std::span<BYTE> m_calibration;
    std::span<BYTE> m_transmission;
    // The parameter block: the tag's bytes, or a detached copy of the Make text's bytes
    // (which changes write back into the text where they lie inside it).
    std::span<BYTE> m_params;
    std::vector<BYTE> m_paramCopy;
    std::span<BYTE> m_paramText;
    bool m_bParamTag = false;
    double m_lut[256] = {};
    double m_dLow = 0.0, m_dHigh = 0.0, m_dStep = 1.0, m_dLowerValid = 0.0;
    WORD m_nScaleLow = 0, m_nScaleHigh = 0;
    // Stream sources hold the 16-bit camera's samples eight times finer.
    double m_dRawScale = 1.0;
};

// Type 35: the 8-bit variant; a sample v stands for the raw value v x k + low of the
// camera's scale.
class CTiffImage35 : public CTiffImage33 {
public:
    CTiffImage35();
    ~CTiffImage35() override;

    // What type 33 writes, then an empty record 1009.
    void Serialize(CQelArchive& ar) override;
    LONG DecodeImage(BOOL bKeep) override;
    const WORD* GetSample16(POINT) override { return nullptr; }
    double RawToObjSig(double dRaw, const CTiffConversion& c, LONG& nState) const override;
    double ObjSigToRaw(double dSignal) const override;

private:
    double ScaleStep() const;
};

// Type 32: 8-bit samples with the camera block after the directory and its own signal
// table.
class CTiffImage32 : public CTiffImage {
public:
    CTiffImage32();
    ~CTiffImage32() override;

    // The view state, then record 1008 with the eight kept floats.
    void Serialize(CQelArchive& ar) override;
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) override;
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) override;
    double ValueToRaw(double dValue) override;
    using CTiffImage::RawToValue;
    using CTiffImage::ValueToRaw;
    // 3 for a Make text of another camera or a camera block that does not lie in the file.
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override;
    LONG UpdateConversion() override;

    // ---- the type's own operations ----------------------------------------------------
    // The temperature (kelvin) of a sample and its state.
    virtual double RawToTemp(double dRaw, const CTiffConversion& c, LONG& nState) const;
    // The object signal of a sample.
    virtual double RawToObjSig(double dRaw, const CTiffConversion& c) const;

    // The signal table's signal at a temperature (kelvin): 0 below the table, 65535 at and
    // above its top.
    double TableSignal(double dKelvin) const;
    // The temperature (kelvin) of a signal through the table; 5000 above it.
    double TableTemp(double dSignal) const;

    bool IsRadiometric() const { return m_bRadiometric; }
    bool ExtendedRange() const;
    // The zoom fraction scaled by the lens (kept with the image).
    double InfoValue() const { return m_dInfo; }

protected:
    explicit CTiffImage32(LONG nType);
    // 3 unless the Make text is absent or begins with one of the camera makers' prefixes.
    LONG CheckMake() const;
    void ComputeGain(CTiffConversion& c, const CQelObjParams& p, bool bSetComputed) override;
    void ComputeExtension();
    BYTE ParamByte(std::size_t at) const;
    std::uint16_t ParamU16(std::size_t at) const;
    double AmbientKelvin() const;

    bool m_bRadiometric = false;
    std::span<BYTE> m_paramArea;
    float m_table[256] = {};
    double m_dInfo = 0.0;
};

// Type 36: an 8-bit TIFF shown as its samples.
class CTiffImage36 : public CTiffImage32 {
public:
    CTiffImage36();
    ~CTiffImage36() override;
    LONG DecodeImage(BOOL bKeep) override;
};

class CTiffFile : public CBlockFile {
public:
    CTiffFile(CQelImage* pImgComp, LONG nType);
    ~CTiffFile() override;

    // The base objects, then an object with an empty record 1025.
    void Serialize(CQelArchive& ar) override;
    // The file's bytes as held in memory; 7 without them.
    LONG SaveFile(LPCWSTR pszPath) override;
    LONG GetSoundSize() override { return 0; }
    LONG GetSound(BYTE* pOut, DWORD nSize) override { return CImgFile::GetSound(pOut, nSize); }
    LONG GetSoundFormat() override { return 0; }
    CIRImage* CreateImage() override;
    // Types 33 and 35: the camera's two spots and their difference.
    LONG LoadAnalyses() override;
    // One block: the whole file, or for a type-33 sequence one frame of it. 3 for a file
    // of 512 bytes or less or frames that do not fit, 4 without StripOffsets.
    LONG ReadHeader() override;
    // The frame's blocks; 3 as well for a frame of a sequence whose own layout gives
    // another frame size than the first one's, or whose strip lies over its header or
    // directory.
    LONG ReadImage(LONG nIndex) override;
};

// The detection step: 32, 33, 35 or 36 for a TIFF of these cameras, else 0.
LONG DetectTiff(HANDLE hFile, LONG* pFrames, LONG* pKind);
CImgFile* CreateTiffFile(LONG nType, CQelImage* pImgComp);
// The image of a TIFF type (32, 33, 35 or 36; the 8-bit variant of the 16-bit camera
// searches its tags one by one); null for another type or without memory.
CIRImage* CreateTiffImage(LONG nType);

namespace qeltiff {

// The type a TIFF's first bytes (up to 512) stand for and the frame count a file of
// nFileSize bytes then holds; 0 when none.
LONG DetectTiffBytes(std::span<const BYTE> head, std::uint64_t nFileSize, LONG* pFrames);

}  // namespace qeltiff
