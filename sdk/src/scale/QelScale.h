// The temperature (output-value) scale of the current image: the minimum and maximum
// output values the palette spans, how they are chosen, the preferred scale a newly opened
// image takes, and the lookup table that maps every raw value of the image to a colour
// index and an isotherm number. The image component owns one scale; the image reaches it
// through `IImageScale`, the bitmap component renders through its table.
//
// Colour indices of the table: 0 … 7 are the special colours (1 invalid value and below
// the table, 2 above the table, 3 below the scale, 4 above the scale), 8 … n + 7 the n
// palette colours.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "QelObject.h"
#include "image/AnaValue.h"
#include "image/ImageScale.h"
#include "scale/LutBuffer.h"

class CIRImage;

enum QelScaleType : LONG {
    SCALE_FROM_IMAGE = 0,
    SCALE_AUTO = 1,
    SCALE_FIXED = 2,
};

enum QelColorDistr : LONG {
    DISTR_OUTPUT_LINEAR = 0,
    DISTR_HISTOGRAM_EQ = 1,
    DISTR_SIGNAL_LINEAR = 2,
};

// The special colour indices the table uses.
enum QelScaleIndex : WORD {
    SCIDX_INVALID = 1,
    SCIDX_BELOW_TABLE = 1,
    SCIDX_ABOVE_TABLE = 2,
    SCIDX_BELOW_SCALE = 3,
    SCIDX_ABOVE_SCALE = 4,
    SCIDX_FIRST_COLOUR = 8,
};

// One isotherm as the scale's table sees it. The isotherm list fills the kind, the limits
// with the output code they are held in and the colour-index range; `ApplyIsotherms` fills
// the raw range and the linear raw → index mapping, and moves the limits to the image's
// output code when that changed.
struct ScaleIsoMap {
    double low = 0.0;
    double high = 0.0;
    LONG outputType = 0;
    LONG type = ISO_ABOVE;
    LONG firstIndex = 0;
    LONG lastIndex = 0;
    WORD firstRaw = 0;
    LONG rawCount = 0;  // 0: no raw range yet
    double scale = 0.0;
    double offset = 0.0;

    IsoIndexMap IndexMap() const { return IsoIndexMap{type, firstIndex, lastIndex, scale, offset}; }
};

// The dew point (kelvin) for an air temperature (kelvin) and a relative humidity; supplied
// by the isotherm list, which owns the formula.
using ScaleDewPointFn = double (*)(double dAtmTempKelvin, double dRelHum);

class CQelScale : public CQelObject, public IImageScale {
public:
    // The flag array holds one byte per entry, so at most this many isotherms can be told
    // apart; `ApplyIsotherms` flags no isotherm beyond it (the isotherm list refuses more).
    static constexpr std::size_t kMaxIsotherms = 255;
    // The stored record: tag 1000, version 1, 114 bytes.
    static constexpr DWORD kRecordTag = 1000;
    static constexpr DWORD kRecordVersion = 1;
    static constexpr DWORD kRecordSize = 114;
    // Bar samples: 16 segments.
    static constexpr int kBarSamples = 17;

    CQelScale();
    // Copies every member, both arrays of the table included (the image component renders
    // a colour strip on a copy).
    CQelScale(const CQelScale& other);
    CQelScale& operator=(const CQelScale&) = delete;
    ~CQelScale() override;

    // ---- CQelObject ------------------------------------------------------------------
    // One data record (tag 1000, version 1, 114 bytes). A record shorter than 114 bytes
    // throws CQelArchiveError(36).
    void Serialize(CQelArchive& ar) override;
    // The older stream's scale record (a sized block): u32 size at 0, u32 version at 4,
    // the items at the offsets of the stored record (20 … 113); the distribution-from-image
    // flag only when the version is not 1. 36 for a block shorter than 114 bytes (nothing
    // is taken).
    LONG LoadLegacy(std::span<const BYTE> block);

    // ---- IImageScale -----------------------------------------------------------------
    // Binds the image, takes its calibrated range, invalidates the bar samples and runs
    // Update(new image, not forced, bKeep).
    LONG NewImageArrived(CIRImage& image, BOOL bKeep) override;
    // The image's raw range changed: its calibrated range is taken again, the limits are
    // marked changed and the table is sized for the new range.
    LONG TableMustFollow(CIRImage& image) override;
    // The image's output code changed: Update(not new, not forced, no keep).
    LONG ImageValuesChanged(CIRImage& image) override;
    void GetMinMax(double& dMin, double& dMax) const override;
    ImageScaleLut GetLut() const override;

    // ---- operations ----------------------------------------------------------------------
    // Binds the image, copies its calibrated range and invalidates the bar samples; a new
    // image runs Update(TRUE, force, FALSE), another marks the limits changed and sizes the
    // table for the image's raw range. Returns the table allocation result (0, 5, 9).
    LONG AttachImage(CIRImage* pImage, BOOL bNewImage);
    // Recomputes limits and table size; returns the table allocation result (0, 5, 9).
    LONG Update(BOOL bNewImage, BOOL bForce, BOOL bKeep);
    LONG SetAutoScale();
    LONG SetScaleFromImage();
    LONG SetFixedScale(double dMin, double dMax);
    void SetPrefScale(double dMin, double dMax);
    void GetScale(AnaValue& minRec, AnaValue& maxRec, LONG& nType) const;
    void GetPrefScale(AnaValue& minRec, AnaValue& maxRec, LONG& nType) const;
    LONG GetScaleType() const { return m_nType; }
    LONG GetPrefScaleType() const { return m_nPrefType; }
    void SetPrefScaleType(LONG nType) { m_nPrefType = nType; }
    // Stores the mode (any value) and sets change bit 0x4000.
    LONG SetColorDistr(LONG nMode);
    LONG GetColorDistr() const { return m_nColorDistr; }
    BOOL GetSpanLock() const { return m_bSpanLock; }
    void SetSpanLock(BOOL b) { m_bSpanLock = b; }
    BOOL GetDistrFromImage() const { return m_bDistrFromImage; }
    void SetDistrFromImage(BOOL b) { m_bDistrFromImage = b; }
    float GetMinSpan() const { return m_fMinSpan; }
    void SetMinSpan(float f) { m_fMinSpan = f; }
    // The image's automatic minimum and maximum values as of the last update.
    void GetAutoMinMax(double& dMin, double& dMax) const;
    // The values the table uses: the current ones limited to the calibrated range.
    void GetTableMinMax(double& dMin, double& dMax) const;
    CIRImage* GetImage() const { return m_pImage; }

    // Pending change bits (UEV_SCALE, UEV_COLORDISTR); the image component posts them.
    DWORD GetEvents() const { return m_nEvents; }
    DWORD TakeEvents();
    void ClearEvents() { m_nEvents = 0; }

    // Fills the colour-index array for nColours palette colours (indices 8 … nColours + 7)
    // by the colour distribution. 4 without table, without image or on an empty range.
    LONG ComputeColorDistr(LONG nColours);
    // Fills the isotherm flags: entry flags become k for the k-th map (later maps win);
    // maps beyond kMaxIsotherms get no flags. Sets each map's raw range and mapping.
    // Returns the ClearFlags result (0, 5, 9).
    LONG ApplyIsotherms(std::span<ScaleIsoMap* const> maps, ScaleDewPointFn dewPoint = nullptr);
    // Renders the colour strip: rows × columns pixels of 3 bytes, bottom row first, each row
    // followed by nFillBytes. 4 when the buffer is too small or a colour index would fall
    // outside the colour table (3 bytes per entry); nothing is written then.
    LONG RenderColorBar(std::span<BYTE> bits, std::span<const BYTE> colourTable, LONG nColours, LONG nRows,
                        LONG nColumns, LONG nFillBytes, std::span<const IsoIndexMap> isoMaps);

    const CLutBuffer& GetTable() const { return m_lut; }
    // The raw values of the bar samples and the limits they were computed for (minimum
    // above maximum: none).
    const std::array<double, kBarSamples>& GetBarSamples() const { return m_barRaw; }
    void GetBarLimits(double& dMin, double& dMax) const
    {
        dMin = m_dBarMin;
        dMax = m_dBarMax;
    }

private:
    // Reads the items of the stored record from offset 20 on (shared with the older
    // record); false, and nothing taken, when the bytes end early.
    bool ReadItems(qel::ByteReader fields, BOOL bTakeDistrFlag);
    void SetSpecialIndices();
    void TakeCalibratedRange();
    void ComputeBarSamples(BOOL bForce);
    // Raw limits of the histogram and signal distributions, limited to the table; 4 for an
    // empty range. A range wholly beyond the table fills it with the above-scale (or
    // below-scale) index and sets bFilled.
    LONG DistributionRawLimits(LONG& lo, LONG& hi, bool& bFilled);
    LONG HistogramEqualization(LONG nColours);
    LONG SignalLinear(LONG nColours);
    LONG OutputLinear(LONG nColours);
    // The colour index of a raw value for the strip (before isotherms).
    WORD BarIndex(LONG raw, LONG row, LONG nColours, double w, double c) const;

    CIRImage* m_pImage = nullptr;
    DWORD m_nEvents = 0;
    LONG m_nPrefType = SCALE_FROM_IMAGE;
    LONG m_nType = SCALE_FROM_IMAGE;
    LONG m_nLimitsOutput = 0;
    AnaValue m_curMin{10.0, VSTATE_NONE, 0};
    AnaValue m_curMax{50.0, VSTATE_NONE, 0};
    AnaValue m_prefMin{10.0, VSTATE_NONE, 0};
    AnaValue m_prefMax{50.0, VSTATE_NONE, 0};
    CLutBuffer m_lut;
    LONG m_nColorDistr = DISTR_OUTPUT_LINEAR;
    float m_fMinSpan = -1.0f;
    // special colour indices
    WORD m_nIdxInvalid = SCIDX_INVALID;
    WORD m_nIdxBelowScale = SCIDX_BELOW_SCALE;
    WORD m_nIdxAboveScale = SCIDX_ABOVE_SCALE;
    WORD m_nIdxBelowTable = SCIDX_BELOW_TABLE;
    WORD m_nIdxAboveTable = SCIDX_ABOVE_TABLE;
    // current values, the same limited to the calibrated range, the automatic ones
    double m_dMin = 10.0;
    double m_dMax = 50.0;
    double m_dTableMin = 10.0;
    double m_dTableMax = 50.0;
    double m_dAutoMin = 0.0;
    double m_dAutoMax = 0.0;
    // the image's calibrated range: value and raw value at each end
    double m_dCalValueLow = 0.0;
    double m_dCalRawLow = 0.0;
    double m_dCalValueHigh = 0.0;
    double m_dCalRawHigh = 0.0;
    // bar samples and the limits they were computed for
    std::array<double, kBarSamples> m_barRaw{};
    double m_dBarMin = 0.0;
    double m_dBarMax = -1.0;
    BOOL m_bSpanLock = FALSE;
    BOOL m_bDistrFromImage = TRUE;
    SHORT m_nSettings[3] = {32, 0, 0};
};
