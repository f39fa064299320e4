// One decoded IR image: its samples, the conversion of raw samples into output values, the
// object parameters in force, the value range, statistics, frequency tables and rendering
// into colour indices. Each image format derives its own image from `CIRImage` and fills
// the operations marked "format".
//
// Samples are read through `GetSample16`/`GetSample8` (one call per row: the samples of a
// row of the valid window lie next to each other, left to right), and every per-pixel pass
// walks rows with plain pointers and reads values from the value table, so a format's
// conversion runs at most once per distinct raw value.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QelObject.h"
#include "image/AnaValue.h"
#include "image/FreqTable.h"
#include "image/ImageScale.h"
#include "image/ValueTable.h"

class CImgFile;
class CQelImage;
class CQelObjParams;

// A horizontal run of pixels of a region: row y, columns x .. x + length - 1.
struct AnaSpan {
    LONG x = 0;
    LONG y = 0;
    LONG length = 0;
};

// Where a region's hottest and coldest pixel lie, by the image's own values: the first
// valid pixel (regions walked in order, each run from its first x) holding the region's
// highest or lowest value. `want*` asks; `found*` tells whether `*At` was set.
struct RegionExtrema {
    bool wantMax = false;
    bool wantMin = false;
    bool foundMax = false;
    bool foundMin = false;
    POINT maxAt{0, 0};
    POINT minAt{0, 0};
};

// The pixels of one side of a line or polyline, in path order.
using PixelPath = std::span<const POINT>;

// A format's prepared conversion for parameters other than the image's own (one per
// measurement with its own object parameters). Formats derive their own.
class CConversionContext {
public:
    virtual ~CConversionContext() = default;
};

// Sample kinds.
enum QelSampleKind : LONG {
    SAMPLES_8BIT = 1,
    SAMPLES_16BIT = 2,
};

// Colour-equalisation methods (`BuildColorMapping`).
enum QelEqualisation : LONG {
    EQUALISE_EVEN = 0,
    EQUALISE_SAMPLED = 1,
    EQUALISE_SQRT = 2,
};

enum QelImageTypeCode : LONG {
    IMGTYPE_LOGO = 0,
    IMGTYPE_NONE = 999,
};

// The change bits a fresh image starts with.
inline constexpr DWORD kFreshImageEvents = 0x17;
// The statistics options a fresh image starts with: minimum, maximum and average (the
// standard deviation needs bits 31 and 0x8).
inline constexpr DWORD kDefaultStatOptions = 0x40000007;
// Object tag of the image's view-state record.
inline constexpr DWORD kImageRecordTag = 1001;
inline constexpr DWORD kImageRecordSize = 44;

namespace qelsdk {

// The older settings record (the image component's item 2001) carries the view state of
// its image between its fixed fields and its raw data: from byte 38 up to the raw data's
// offset (the record's end when it has no raw data), never past the carried word at 568.
//   38 u32 state kind: 0 none, 1 or 2
//   42 u32 output code
//   46 kind 1: a u32 value that is skipped;   kind 2: u32 use-the-image's-parameters flag
//   50 kind 1: u32 use-the-image's-parameters flag;   kind 2: the pixel-format word, skipped
//   54 f32 zoom
//   58 the file's path, UTF-16 up to its terminating 0 (when the part reaches past 58)
inline constexpr std::size_t kOlderStateStart = 38;
inline constexpr std::size_t kOlderStateViewEnd = 58;
inline constexpr std::size_t kOlderStateLimit = 568;
std::span<const BYTE> OlderStatePart(std::span<const BYTE> record);

}  // namespace qelsdk

class CIRImage : public CQelObject {
public:
    CIRImage();
    ~CIRImage() override;

    // ---- CQelObject ------------------------------------------------------------------
    // Stores and loads the view state (record 1001). A record shorter than its 44 bytes
    // throws CQelArchiveError(36).
    void Serialize(CQelArchive& ar) override;

    // ---- virtual operations, in slot order -------------------------------------------
    virtual LONG GetImageType();
    // Format: takes the file's blocks as the image's data; bNewImage adds change bit 0x1.
    virtual LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) = 0;
    // Decode, after-decode hook, ComputeRange, then tells the scale a new image arrived.
    virtual LONG LoadImage(BOOL bKeep);
    // Zoom 1.0, pan 0, 0; formats also forget the file's blocks.
    virtual void ClearData();
    virtual void MarkUnloaded();
    // The code is replaced by the one the image accepts; 22 when that differs.
    virtual LONG SetOutputType(LONG& nCode, BOOL bRecompute);
    virtual LONG SetDistUnit(LONG& nUnit);
    // Statistics of one pixel, of horizontal runs, along polyline sides, of a rectangle
    // (inclusive corners). objParams: a measurement's own parameters, or null.
    virtual LONG GetValueAt(const POINT* pPoint, AnaValues& out, const CQelObjParams* pObjParams);
    virtual LONG GetSpanStatistics(std::span<const AnaSpan> spans, AnaValues& out,
                                   const CQelObjParams* pObjParams);
    // pValues (may be null) receives the value of every pixel of the joined path (a vertex
    // shared by two sides once); pixels outside the image stay {0, 0, 0}.
    virtual LONG GetPolylineStatistics(std::span<const PixelPath> sides, AnaValues& out,
                                       std::vector<AnaValue>* pValues, const CQelObjParams* pObjParams);
    virtual LONG GetRectStatistics(const RECT& rect, AnaValues& out, const CQelObjParams* pObjParams);
    virtual LONG GetSpanHistogram(QelFreqTable& table, std::span<const AnaSpan> spans,
                                  const CQelObjParams* pObjParams);
    virtual LONG GetPolylineHistogram(std::span<const PixelPath> sides, QelFreqTable& table,
                                      const CQelObjParams* pObjParams);
    virtual LONG GetRectHistogram(QelFreqTable& table, const RECT& rect, const CQelObjParams* pObjParams);
    // 1 delivered, 0 not.
    virtual LONG GetImageValue(DWORD nMember, AnaValue& out);
    // Bottom-up rows, pad bytes skipped after each row. The buffer must hold
    // height × (width × bytes per pixel + pad) bytes, and every colour index used must lie
    // inside the colour table (3 bytes per entry); otherwise 4 and nothing is written.
    virtual LONG RenderRGB(std::span<BYTE> buffer, std::span<const BYTE> colourTable, LONG nPad,
                           std::span<const IsoIndexMap> isoMaps);
    virtual LONG RenderIndices(std::span<BYTE> buffer, LONG nPad, std::span<const IsoIndexMap> isoMaps);
    // edges: count + 1 bin edges relative to the value table; colours: count entries out.
    virtual LONG BuildColorMapping(std::span<LONG> coloursPerBin, std::span<const LONG> edges, LONG nColours);
    // Format: the sample layout code the format reports.
    virtual LONG GetSampleLayout() = 0;
    // The view state carried by an older settings record (see qelsdk::OlderStatePart):
    // state kind 0 changes nothing; kinds 1 and 2 set the output code, the
    // use-the-image's-parameters flag and the zoom. 36 when a kind 1 or 2 state does not
    // fit in the state part.
    virtual LONG ApplyFileRecord(std::span<const BYTE> record);
    // Format: prepares a context for a measurement's parameters (already completed from
    // the image's own); sets pContext to null when the format has none.
    virtual LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams& objParams) = 0;
    // Format: the conversion inside the calibrated range under the current output code;
    // pContext null means the image's own parameters. Returns 0, or non-zero with nothing
    // written.
    virtual LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext* pContext) = 0;
    // Format: the inverse, under the current output code.
    virtual double ValueToRaw(double dValue) = 0;
    virtual LONG GetSampleInfo();
    // 1 or -3 a quarter turn clockwise, 2 or -2 a half turn, 3 or -1 a quarter turn
    // anticlockwise; other values change nothing. 7 without samples, 4 without memory.
    virtual LONG Turn(LONG n);
    // Format: replaces the samples (mode 1 8-bit, 2 16-bit); 61 when width × height
    // differs from the current sample count.
    virtual LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight,
                             LONG x0, LONG y0, LONG x1, LONG y1) = 0;
    // Format: decodes the attached blocks into samples and header fields.
    virtual LONG DecodeImage(BOOL bKeep) = 0;
    virtual LONG AfterDecode();
    // Format: the output code this image delivers when `nCode` is asked for.
    virtual LONG AcceptOutputType(LONG nCode) = 0;
    // Format: 1 when the parameters or the calibration changed since the table was built.
    virtual BOOL ConversionOutdated() = 0;
    // Format: applies the object parameters, sets the calibrated raw range and the linear
    // extension (`SetCalibratedRange`, `SetExtension`).
    virtual LONG UpdateConversion() = 0;
    virtual LONG ComputeRange();
    virtual void AfterRange();
    // The sample at (x, y) of the valid window, or null; the rest of the row follows it.
    virtual const WORD* GetSample16(POINT pt);
    virtual const BYTE* GetSample8(POINT pt);
    // Copies the samples of the rectangle (inclusive; the whole valid window when null) row
    // by row into 16-bit values. 4 when the capacity is below the count, 9 when a row ends
    // outside the image.
    virtual LONG CopySamples(const RECT* pRect, WORD* pOut, std::size_t nCapacity);
    // The sample at (x, y) of the full frame, or null (base: as GetSample16/GetSample8).
    virtual const WORD* GetRow16(POINT pt);
    virtual const BYTE* GetRow8(POINT pt);

    // ---- statistics and extremum positions in one pass ---------------------------------
    // The statistics of the runs (as GetSpanStatistics; `out` may be null) and, with the
    // same count of the region's raw values, where its extremes lie. 4 for an empty list.
    LONG MeasureSpans(std::span<const AnaSpan> spans, AnaValues* out, const CQelObjParams* pObjParams,
                      RegionExtrema* pExtrema);
    // The same over a rectangle (inclusive corners in either order, clipped to the image),
    // walked row by row.
    LONG MeasureRect(const RECT& rect, AnaValues* out, const CQelObjParams* pObjParams, RegionExtrema* pExtrema);

    // ---- conversion with linear extension ----------------------------------------------
    // Inside the extension's raw range the format's conversion; at or beyond an end the
    // straight line through that end (state 4 below, 5 above).
    void RawToValue(WORD nRaw, AnaValue& out);
    // The raw value of a value given in output code nCode; the extension applies when
    // nCode is the current code (a derived class that overrides the format's ValueToRaw
    // brings this into scope with `using CIRImage::ValueToRaw`).
    double ValueToRaw(double dValue, LONG nCode);
    // The value of a raw value under output code nCode, which need not be the current one
    // (then the format's conversion without the extension); 1 with a value, 0 when the
    // format has none under that code.
    LONG RawToValueIn(WORD nRaw, LONG nCode, AnaValue& out);
    double KelvinToUnit(double dKelvin) const;
    double UnitToKelvin(double dValue) const;

    // ---- output conversion of values ------------------------------------------------------
    // 1 converted (or nothing to do), 0 refused.
    LONG ConvertValues(LONG nFromCode, double& dMin, double& dMax, double* pValues, std::size_t nCount,
                       BOOL bRescale);
    LONG ConvertValueFrom(LONG nFromCode, double& dValue);

    // ---- state other parts read -----------------------------------------------------------
    void GetZoom(float& fZoom, float& fPanX, float& fPanY) const;
    void SetZoom(float fZoom, float fPanX, float fPanY);
    void GetStoredRawRange(LONG& nLow, LONG& nHigh) const;
    void GetAutoRawRange(LONG& nLow, LONG& nHigh) const;
    void GetStoredScale(AnaValue& minRec, AnaValue& maxRec, double& dMin, double& dMax);
    void GetAutoScale(AnaValue& minRec, AnaValue& maxRec, double& dMin, double& dMax);
    void SetObjParams(CQelObjParams* pObjParams) { m_pObjParams = pObjParams; }
    CQelObjParams* GetObjParams() const { return m_pObjParams; }
    void SetScale(IImageScale* pScale) { m_pScale = pScale; }
    IImageScale* GetScale() const { return m_pScale; }
    void SetImageComponent(CQelImage* pComponent) { m_pImageComponent = pComponent; }
    CQelImage* GetImageComponent() const { return m_pImageComponent; }
    CImgFile* GetFile() const { return m_pFile; }

    // Information getters; each returns 0 or 21 for a number without an entry.
    LONG GetInfoAsString(LONG nInfo, std::u16string& text);
    LONG GetInfoAsDouble(LONG nInfo, double& dValue);
    LONG GetInfoAsLong(LONG nInfo, LONG& nValue);
    LONG GetInfoAsOutput(LONG nInfo, double& dValue, LONG& nState);

    LONG GetOutputType() const { return m_nOutputCode; }
    // The output code last asked for, which the format may deliver in another form.
    LONG GetRequestedOutputType() const { return m_nRequestedCode; }
    LONG GetDistUnit() const { return m_nDistUnit; }
    BOOL GetUseImageObjParams() const { return m_bUseImageObjParams; }
    void SetUseImageObjParams(BOOL b) { m_bUseImageObjParams = b; }
    DWORD GetPendingEvents() const { return m_nEvents; }
    void AddEvents(DWORD n) { m_nEvents |= n; }
    void ClearEvents() { m_nEvents = 0; }
    BOOL IsLoaded() const { return m_bLoaded; }
    LONG GetSampleKind() const { return m_nSampleKind; }
    LONG GetWidth() const { return m_nWidth; }
    LONG GetHeight() const { return m_nHeight; }
    LONG GetFrameWidth() const { return m_nFrameWidth; }
    LONG GetFrameHeight() const { return m_nFrameHeight; }
    RECT GetValidWindow() const { return RECT{m_x0, m_y0, m_x1, m_y1}; }
    LONG GetNoValueMarker() const { return m_nNoValue; }
    void GetCalibratedRawRange(LONG& nLow, LONG& nHigh) const { nLow = m_nCalLow; nHigh = m_nCalHigh; }
    void GetRawMinMax(LONG& nMin, LONG& nMax) const { nMin = m_nRawMin; nMax = m_nRawMax; }
    const AnaValue& GetImageMin() const { return m_imageMin; }
    const AnaValue& GetImageMax() const { return m_imageMax; }
    const AnaValue& GetAutoMin() const { return m_autoMin; }
    const AnaValue& GetAutoMax() const { return m_autoMax; }
    const AnaValue& GetStoredMin() const { return m_storedMin; }
    const AnaValue& GetStoredMax() const { return m_storedMax; }
    // The calibrated range's ends: value and raw value at the low and at the high end.
    void GetExtension(double& dValueLow, double& dRawLow, double& dValueHigh, double& dRawHigh) const;
    const CValueTable& GetValueTable() const { return m_table; }
    LONG GetEqualisation() const { return m_nEqualisation; }
    DWORD GetStatOptions() const { return m_nStatOptions; }
    void SetStatOptions(DWORD n) { m_nStatOptions = n; }
    float GetLensAngle() const { return m_fLensAngle; }
    // The size of the measurement shapes drawn on this image, in half-widths; 0 leaves
    // the shapes as they are.
    LONG GetShapeSize() const { return m_nShapeSize; }
    void SetShapeSize(LONG n) { m_nShapeSize = n; }
    std::string_view GetName() const { return m_szName; }
    std::string_view GetLens() const { return m_szLens; }
    std::string_view GetFilter() const { return m_szFilter; }
    std::string_view GetSerial() const { return m_szSerial; }
    std::string_view GetCamera() const { return m_szCamera; }
    std::int64_t GetImageTime() const { return m_tImageTime; }

protected:
    // Copies at most 63 characters of text into one of the information strings.
    static void SetInfoText(char (&field)[64], std::string_view text);
    // The full frame's size and the valid window inside it (inclusive corners); the valid
    // width and height follow from the window. For StorePixels and DecodeImage.
    void SetFrameGeometry(LONG nFrameWidth, LONG nFrameHeight, LONG x0, LONG y0, LONG x1, LONG y1);
    // Formats call these from UpdateConversion.
    void SetCalibratedRange(LONG nLow, LONG nHigh) { m_nCalLow = nLow; m_nCalHigh = nHigh; }
    // Value and raw value at each end, and raw units per value unit beyond it.
    void SetExtension(double dValueLow, double dRawLow, double dRawPerValueLow, double dValueHigh, double dRawHigh,
                      double dRawPerValueHigh);

    // links
    CQelImage* m_pImageComponent = nullptr;
    IImageScale* m_pScale = nullptr;
    CQelObjParams* m_pObjParams = nullptr;
    CImgFile* m_pFile = nullptr;
    // identity and change
    LONG m_nType = IMGTYPE_NONE;
    DWORD m_nEvents = kFreshImageEvents;
    DWORD m_nStatOptions = kDefaultStatOptions;
    BOOL m_bLoaded = FALSE;
    // output
    LONG m_nOutputCode = 2;
    LONG m_nDistUnit = 0;
    BOOL m_bUseImageObjParams = FALSE;
    // samples
    LONG m_nSampleKind = SAMPLES_16BIT;
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    LONG m_nFrameWidth = 0;
    LONG m_nFrameHeight = 0;
    LONG m_x0 = 0;
    LONG m_y0 = 0;
    LONG m_x1 = -1;
    LONG m_y1 = -1;
    LONG m_nNoValue = -1;
    LONG m_nPixelFormat = 0;
    // raw ranges
    LONG m_nCalLow = 0;
    LONG m_nCalHigh = 0;
    LONG m_nStoredLow = 0;
    LONG m_nStoredHigh = 0;
    LONG m_nAutoLow = 0;
    LONG m_nAutoHigh = 0;
    LONG m_nRawMin = 0;
    LONG m_nRawMax = 0;
    // values
    AnaValue m_imageMin;
    AnaValue m_imageMax;
    AnaValue m_autoMin;
    AnaValue m_autoMax;
    AnaValue m_storedMin;
    AnaValue m_storedMax;
    // the linear extension beyond the calibrated range
    double m_dExtValueLow = 0.0;
    double m_dExtRawLow = 0.0;
    double m_dExtRawPerValueLow = 1.0;
    double m_dExtValueHigh = 65535.0;
    double m_dExtRawHigh = 65535.0;
    double m_dExtRawPerValueHigh = 1.0;
    // the value table
    CValueTable m_table;
    // information
    char m_szName[64] = {};
    char m_szLens[64] = {};
    char m_szFilter[64] = {};
    char m_szSerial[64] = {};
    char m_szCamera[64] = {};
    std::int64_t m_tImageTime = 0;
    LONG m_nLevel = 0;
    LONG m_nSpan = 0;
    float m_fZoom = 1.0f;
    float m_fPanX = 0.0f;
    float m_fPanY = 0.0f;
    float m_fFrameRate = 0.0f;
    float m_fLensAngle = 0.0f;
    LONG m_nShapeSize = 0;
    // further numbers delivered as information 6 and 7 of GetInfoAsDouble (kelvin) and
    // how many of them the format filled
    double m_dFurtherTemp[2] = {0.0, 0.0};
    LONG m_nFurtherTempCount = 0;
    LONG m_nEqualisation = EQUALISE_EVEN;
    BOOL m_bAfterRangePending = FALSE;

private:
    friend struct ImagePasses;
    // Computes the value table entry of one raw value (index relative to the table).
    void FillTableEntry(LONG nIndex);

    // The output code last asked for; ComputeRange delivers what the format accepts of it.
    LONG m_nRequestedCode = 2;
    // Reused between renders: the colour index of every raw value of the value table.
    std::vector<WORD> m_renderIndex;
};
