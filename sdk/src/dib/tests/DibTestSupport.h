// What the bitmap component's tests share: a scale double with a lookup table the test
// fills, an image source over a synthetic image, and small readers of bitmaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../../image/tests/TestImage.h"
#include "QelObject.h"
#include "dib/DibBitmap.h"
#include "dib/DibSources.h"
#include "win/gdi.h"

namespace dibtest {

using Bytes = std::vector<std::uint8_t>;

// A scale whose table maps raw values first … first + n − 1 to the indices the test gives.
// ApplyIsotherms flags the raw range the test gave for each map (map k flags k) and sets
// the map's linear mapping over it.
class TestScale : public IDibScale {
public:
    void SetLut(LONG first, std::vector<WORD> indices);
    // The raw range [lo, hi] the k-th isotherm (1-based) colours.
    void SetIsoRange(std::size_t k, LONG lo, LONG hi);

    LONG ComputeColorDistr(LONG nColours) override;
    LONG ApplyIsotherms(std::span<ScaleIsoMap* const> maps) override;
    ImageScaleLut GetLut() const override;
    void GetLimits(AnaValue& minRec, AnaValue& maxRec, double& dMin, double& dMax) const override;
    // Rows of colour index 8 + row (the palette's own order), fill bytes 0.
    LONG RenderColorBar(std::span<BYTE> bits, std::span<const BYTE> colourTable, LONG nColours, LONG nRows,
                        LONG nColumns, LONG nFillBytes, std::span<const IsoIndexMap> isoMaps) override;

    LONG distrResult = 0;
    LONG lastColours = 0;
    int distrCalls = 0;
    double min = 20.0;
    double max = 40.0;

private:
    LONG m_first = 0;
    std::vector<WORD> m_index;
    std::vector<BYTE> m_flags;
    std::vector<std::pair<LONG, LONG>> m_isoRanges;
};

// The image component as the tests give it: a synthetic image and a scale.
class TestSource : public IDibImageSource {
public:
    CIRImage* GetImage() override { return image; }
    CImgFile* GetFile() override { return file; }
    IDibScale* GetScale() override { return scale; }
    bool HasSound() override { return sound; }
    bool HasTextComments() override { return text; }
    void FormatLimits(const AnaValue& minRec, const AnaValue& maxRec, std::u16string& minText,
                      std::u16string& maxText) override;

    CIRImage* image = nullptr;
    CImgFile* file = nullptr;
    IDibScale* scale = nullptr;
    bool sound = false;
    bool text = false;
};

// A width × height frame of raw values and its image with the linear test calibration
// (raw × 0.01 + 273.15 K, shown in °C) over raws lo … hi, ranged so that rendering can run.
void PrepareImage(CTestImage& image, LONG width, LONG height, std::vector<WORD> frame, LONG lo = 1,
                  LONG hi = 65534);

// The pixels of a bitmap handle as 32-bit B, G, R, X rows, top-down.
struct Pixels {
    LONG width = 0;
    LONG height = 0;
    std::vector<std::uint32_t> bgrx;
    std::uint32_t At(LONG x, LONG y) const { return bgrx[static_cast<std::size_t>(y) * width + x]; }
};
Pixels ReadPixels(HBITMAP bitmap);

// B | G << 8 | R << 16 of the 3 bytes at p.
inline std::uint32_t Bgr(const BYTE* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
}

// A wrapper over a metafile DC: every drawing call made through it is recorded.
class RecordingDC : public CQelDC {
public:
    RecordingDC() { Attach(CreateMetaFileW(nullptr)); }
    ~RecordingDC() override;
    // Ends the recording and gives the recorded calls.
    std::vector<win::MetaRecord> Records();
};

// The recorded calls of one kind.
std::vector<win::MetaRecord> OfKind(const std::vector<win::MetaRecord>& records, win::MetaFunction f);
// The texts of the recorded text calls, in order, with their reference points.
struct DrawnText {
    std::u16string text;
    LONG x;
    LONG y;
};
std::vector<DrawnText> Texts(const std::vector<win::MetaRecord>& records);

// An object's stored bytes (uncompressed archive), and an object loaded from them (0 or
// the archive's error code).
Bytes Save(CQelObject& object);
LONG Load(CQelObject& object, const Bytes& archive);

// Little-endian fields appended to a byte vector.
void PutU16(Bytes& b, std::uint16_t v);
void PutU32(Bytes& b, std::uint32_t v);

}  // namespace dibtest
