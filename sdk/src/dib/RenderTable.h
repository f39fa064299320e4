// The raw-value-to-colour table of the image bitmap: the scale's colour index of every
// raw value, its isotherm replacement and the rules for values outside the image's raw
// range, folded with the colour table into one packed colour per raw value. A rendered
// frame is then one table lookup per pixel.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/ImageScale.h"
#include "win/types.h"

class CIRImage;

class CRenderTable {
public:
    // Rebuilds the table for raw values lo … lo + len − 1 (the image's value table range)
    // unless the colour table, the isotherm maps, the scale's table and the range are the
    // ones it was built from. The first and the last raw value stand for everything at or
    // beyond them: the below-table colour (a "below" isotherm reaching the scale table's
    // first entry gives its first colour) and the above-table colour (an "above" isotherm
    // reaching its last entry gives its last colour). 0; 4 when an index falls outside
    // the colour table (the table is then empty); 4 when memory runs out.
    LONG Build(const ImageScaleLut& lut, std::span<const BYTE> colourTable, std::span<const IsoIndexMap> isoMaps,
               LONG lo, LONG len);
    // Empties the table (the next Build rebuilds).
    void Clear();

    // Writes rows bottom-up: 3 bytes (B, G, R) or 4 bytes (B, G, R, 0) per pixel and
    // `fillBytes` zero bytes after each row. 0; 4 when the buffer is too small or the table
    // empty; 7 when the image has no samples.
    LONG Render(CIRImage& image, std::span<BYTE> buffer, LONG bytesPerPixel, LONG fillBytes) const;
    // The same from samples taken out of an image earlier: `rows` whole rows of `width`
    // samples, the image's bottom row first (16-bit samples when wide, else 8-bit). A row
    // beyond them fails as a row the image could not give does, after the rows before it.
    LONG Render(LONG width, LONG height, bool wide, std::span<const WORD> samples16, std::span<const BYTE> samples8,
                LONG rows, std::span<BYTE> buffer, LONG bytesPerPixel, LONG fillBytes) const;
    // Whether Build with these inputs cannot fail for an index outside the colour table:
    // every index the scale's table, its ends and the isotherm maps can give names an
    // entry. False says only that it might.
    static bool IndicesFit(const ImageScaleLut& lut, std::span<const BYTE> colourTable,
                           std::span<const IsoIndexMap> isoMaps, LONG len);

    bool Empty() const { return m_colours.empty(); }
    LONG Lo() const { return m_lo; }
    // Packed colour B | G << 8 | R << 16 of a raw value (clamped to the table).
    std::uint32_t ColourOf(LONG raw) const;
    // How often the table was rebuilt (tests and diagnostics).
    unsigned Builds() const { return m_nBuilds; }

private:
    // Rows come from rowOf(y) (null: the image has no such row), written bottom-up.
    template <class RowOf>
    LONG RenderRows(LONG width, LONG height, bool wide, RowOf rowOf, std::span<BYTE> buffer, LONG bytesPerPixel,
                    LONG fillBytes) const;
    bool SameInputs(const ImageScaleLut& lut, std::span<const BYTE> colourTable,
                    std::span<const IsoIndexMap> isoMaps, LONG lo, LONG len) const;
    void KeepInputs(const ImageScaleLut& lut, std::span<const BYTE> colourTable,
                    std::span<const IsoIndexMap> isoMaps, LONG lo, LONG len);

    std::vector<std::uint32_t> m_colours;
    LONG m_lo = 0;
    unsigned m_nBuilds = 0;
    // What the table was built from.
    struct Inputs {
        LONG lutFirst = 0;
        LONG lutLast = -1;
        WORD below = 0;
        WORD above = 0;
        bool hasFlags = false;
        std::vector<WORD> index;
        std::vector<BYTE> flags;
        std::vector<BYTE> colours;
        std::vector<IsoIndexMap> isoMaps;
        LONG lo = 0;
        LONG len = 0;
    } m_in;
};
