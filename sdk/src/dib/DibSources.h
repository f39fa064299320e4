// What the bitmap component needs of the image component: the image to render, its file
// and its scale. The component reaches the image component through this seam, so its
// rendering, drawing and exports can be driven by a test double.
#pragma once

#include <span>

#include <string>

#include "image/AnaValue.h"
#include "image/ImageScale.h"
#include "scale/QelScale.h"
#include "win/types.h"

class CIRImage;
class CImgFile;

// The scale's part of a rendering (the image component owns the scale).
class IDibScale {
public:
    virtual ~IDibScale() = default;
    // Spreads n palette colours over the scale's table (colour indices 8 … n + 7). 0 or a
    // QelError code.
    virtual LONG ComputeColorDistr(LONG nColours) = 0;
    // Writes the isotherm flags of the maps' raw ranges into the table (map k flags k);
    // the maps receive their raw ranges and index mappings.
    virtual LONG ApplyIsotherms(std::span<ScaleIsoMap* const> maps) = 0;
    virtual ImageScaleLut GetLut() const = 0;
    // The current minimum and maximum records and values.
    virtual void GetLimits(AnaValue& minRec, AnaValue& maxRec, double& dMin, double& dMax) const = 0;
    // Writes the colour strip of the scale bar: rows × columns pixels of 3 bytes, bottom
    // row first, each row followed by the fill bytes. 0 or a QelError code.
    virtual LONG RenderColorBar(std::span<BYTE> bits, std::span<const BYTE> colourTable, LONG nColours, LONG nRows,
                                LONG nColumns, LONG nFillBytes, std::span<const IsoIndexMap> isoMaps) = 0;
};

class IDibImageSource {
public:
    virtual ~IDibImageSource() = default;
    // The current image, or the default image without one; null when neither exists.
    virtual CIRImage* GetImage() = 0;
    // The file of that image; may be null.
    virtual CImgFile* GetFile() = 0;
    // The image's scale; null when there is none.
    virtual IDibScale* GetScale() = 0;
    // Whether the current image carries a voice comment (IQelImage::HasSound).
    virtual bool HasSound() = 0;
    // Whether the image file holds at least one text comment.
    virtual bool HasTextComments() = 0;
    // The limit texts with unit, as the value formatter writes them.
    virtual void FormatLimits(const AnaValue& minRec, const AnaValue& maxRec, std::u16string& minText,
                              std::u16string& maxText) = 0;
};

// IDibScale over the image component's scale.
class CDibScaleAdapter : public IDibScale {
public:
    explicit CDibScaleAdapter(CQelScale* pScale = nullptr) : m_pScale(pScale) {}
    void SetScale(CQelScale* pScale) { m_pScale = pScale; }
    CQelScale* GetQelScale() const { return m_pScale; }

    LONG ComputeColorDistr(LONG nColours) override;
    // The dew point of a dew-point isotherm comes from the isotherms' own formula.
    LONG ApplyIsotherms(std::span<ScaleIsoMap* const> maps) override;
    ImageScaleLut GetLut() const override;
    void GetLimits(AnaValue& minRec, AnaValue& maxRec, double& dMin, double& dMax) const override;
    LONG RenderColorBar(std::span<BYTE> bits, std::span<const BYTE> colourTable, LONG nColours, LONG nRows,
                        LONG nColumns, LONG nFillBytes, std::span<const IsoIndexMap> isoMaps) override;

private:
    CQelScale* m_pScale;
};
