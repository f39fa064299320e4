// The two bitmaps of the bitmap component: the rendered IR image and the strip of the
// colour scale. Both are 24-bit bottom-up device-independent bitmaps whose rows end on a
// 4-byte boundary; they are drawn through the drawing-context wrapper.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CritSec.h"
#include "QelObject.h"
#include "dib/RenderTable.h"
#include "image/AnaValue.h"
#include "image/ImageScale.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"

class CIRImage;
class IDibScale;

// The colours of one rendering: the colour table (8 special colours, the palette colours,
// then every isotherm's colours; 3 bytes B, G, R each) and one index map per isotherm, in
// list order. Built by the bitmap component from its palette and isotherm list.
struct DibColours {
    std::vector<BYTE> table;
    LONG nPaletteColours = 0;
    std::vector<IsoIndexMap> isoMaps;

    LONG Entries() const { return static_cast<LONG>(table.size() / 3); }
};

// Error codes of the bitmaps.
inline constexpr LONG kDibNoMemory = 4;

class CDibBitmap : public CQelObject {
public:
    CDibBitmap();
    ~CDibBitmap() override;

    // Two nested objects of one record each: {20, 1001, 1, 0, 0} and {20, ownTag, 1, 0, 0};
    // reading reads both objects to their ends and takes nothing.
    void Serialize(CQelArchive& ar) override;

    // Draws the bitmap into (x, y, w, h) of the wrapper's logical space, stretched with the
    // stretch flag, else at its own size; nothing without bits.
    virtual void Draw(CQelDC& dc, int x, int y, int w, int h);
    // Sizes the bits for w × h pixels (kept when the size is unchanged). 0, 4 when the bits
    // cannot be allocated, 9 for a size without pixels.
    virtual LONG Resize(LONG w, LONG h);

    bool HasBits() const { return !m_bits.empty(); }
    std::span<const BYTE> Bits() const { return m_bits; }
    std::span<BYTE> Bits() { return m_bits; }
    const BITMAPINFOHEADER& Header() const { return m_header; }
    LONG Width() const { return m_nWidth; }
    LONG Height() const { return m_nHeight; }
    LONG BytesPerRow() const { return m_nBytesPerRow; }
    LONG FillBytes() const { return m_nFillBytes; }
    DWORD ImageSize() const { return m_nImageSize; }
    BOOL GetStretch() const { return m_bStretch; }
    void SetStretch(BOOL b) { m_bStretch = b; }
    CCritSec& GetLock() { return m_lock; }
    void FreeBits();

protected:
    // The tag of the second stored object: 1002 for the image, 1003 for the colour scale.
    virtual DWORD StoredTag() const = 0;
    void InitHeader();

    BITMAPINFOHEADER m_header{};
    std::vector<BYTE> m_bits;
    LONG m_nFillBytes = 0;
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    LONG m_nBitsPerPixel = 24;
    LONG m_nBytesPerRow = 0;
    DWORD m_nImageSize = 0;
    BOOL m_bStretch = TRUE;
    bool m_bHeaderReady = false;
    CCritSec m_lock;
};

// The rendered IR image.
class CImageBitmap : public CDibBitmap {
public:
    // Resizes to the image and writes its pixels through the colours and the scale's
    // table: one lookup per pixel in a raw-value-to-colour table that is rebuilt only when
    // the colours, the isotherm maps, the scale's table or the image's raw range changed.
    // 0; 7 without samples; 4 when a colour index falls outside the colour table or
    // memory runs out (the previous pixels then stay).
    LONG Render(CIRImage& image, const ImageScaleLut& lut, const DibColours& colours);
    // Takes what Render would read of the image and the scale now (the samples, the value
    // range, the scale's table) with the colours, and makes the pixels only when Realize is
    // called: they are then the pixels Render would have made at this call, whatever
    // changed in between. A rendering that could not start gives its code here and leaves
    // the previous pixels (or the previous deferred rendering) as Render does.
    LONG Defer(CIRImage& image, const ImageScaleLut& lut, const DibColours& colours);
    // Makes the deferred rendering, if one waits: 0 or its Render code.
    LONG Realize();
    bool IsStale() const { return m_pending != nullptr; }
    const CRenderTable& Table() const { return m_table; }

    CImageBitmap();
    ~CImageBitmap() override;

protected:
    DWORD StoredTag() const override { return 1002; }

private:
    struct Pending;
    // The code of a rendering that cannot start; 0 when it can.
    static LONG CannotStart(CIRImage& image, const DibColours& colours);
    LONG RenderNow(CIRImage& image, const ImageScaleLut& lut, const DibColours& colours);

    CRenderTable m_table;
    std::unique_ptr<Pending> m_pending;
};

// The colour scale beside the image: the strip, its frame and axis, the ticks and the
// minimum and maximum texts.
class CScaleBar : public CDibBitmap {
public:
    static constexpr LONG kStripWidth = 16;

    CScaleBar();
    ~CScaleBar() override;

    // Takes the limit texts, sizes the strip (16 × palette colours) and has the scale
    // render it; without a scale (renderer null) the strip holds the palette colours, the
    // first colour in the bottom row. 0 or a QelError code.
    LONG Render(const std::u16string& minText, const std::u16string& maxText, double dMin, double dMax,
                const DibColours& colours, IDibScale* scale);
    // The strip, frame, axis, ticks and texts for the rectangle (x, y, x + w, y + h) in the
    // wrapper's y-up logical units.
    void Draw(CQelDC& dc, int x, int y, int w, int h) override;

    const std::u16string& MinText() const { return m_sMin; }
    const std::u16string& MaxText() const { return m_sMax; }
    double MinValue() const { return m_dMin; }
    double MaxValue() const { return m_dMax; }

protected:
    DWORD StoredTag() const override { return 1003; }

private:
    void DrawTicks(CQelDC& dc, const RECT& rc, int yt, int yb);

    std::u16string m_sMin;
    std::u16string m_sMax;
    double m_dMin = 0.0;
    double m_dMax = 0.0;
    CQelFont m_font;
    HPEN m_hPen = nullptr;
    HBRUSH m_hBrush = nullptr;
};

namespace dib {

// One tick of the colour scale: its value, its position on the axis and its kind.
struct ScaleTick {
    double value = 0.0;
    int y = 0;
    int length = 3;     // 10 at a label step, 5 at other integral values, 3 otherwise
    bool label = false;  // carries a "%.0f" text (when it also lies between the ends)
};

// The most ticks one scale draws; a span that would need more gets none beyond it.
inline constexpr int kMaxScaleTicks = 1000;

// The (tick, label) step pair for a span drawn over `axisLength` units.
void ChooseTickSteps(double dSpan, int axisLength, double& tick, double& label);
// The ticks from ceil(min / tick) × tick up to max, bounded: none for non-finite limits or
// an axis of no length, at most kMaxScaleTicks.
std::vector<ScaleTick> ComputeScaleTicks(double dMin, double dMax, int yt, int yb);

}  // namespace dib
