// The palette colours: the default palette, inversion and the FFF palette block.
#include <algorithm>
#include <new>

#include "QelError.h"
#include "bytes/ByteCursor.h"
#include "palette/PaletteFff.h"
#include "palette/PaletteSet.h"

void CPaletteData::SetDefault()
{
    // Inversion is cleared together with the colours, so a default palette never reports itself as
    // inverted.
    m_colors = qel::palette::DefaultPaletteColors();
    m_nKind = qel::palette::kDefaultPaletteKind;
    m_bKindFlag = TRUE;
    m_bInverted = FALSE;
}

void CPaletteData::Invert()
{
    // The empty case returns before n - 1 is computed, which would wrap around for n = 0.
    if (m_colors.empty()) return;
    const std::size_t n = m_colors.size() / 3;
    // The RGB triples are reversed in place by swapping from both ends. For example, with 5
    // colours, 0↔4 and 1↔3 are swapped and 2 stays. Calling twice restores the order and the flag.
    for (std::size_t lo = 0, hi = n - 1; lo < hi; ++lo, --hi)
        std::swap_ranges(m_colors.begin() + lo * 3, m_colors.begin() + lo * 3 + 3, m_colors.begin() + hi * 3);
    m_bInverted = !m_bInverted;
}

LONG CPaletteData::BuildFffBlock(const CSpecialColors& special, BOOL bPresentationOfUf, std::vector<BYTE>* pBlock,
                                 DWORD* pSize) const
{
    // With a null output nothing is written, and pSize is left untouched.
    if (!pSize || !pBlock) return QERR_BAD_CHAR;
    const LONG count = GetCount();
    qel::ByteWriter w;
    auto put3 = [&w](const qelsdk::YCrCbBytes& ycc) {
        w.u8(ycc.y);
        w.u8(ycc.cr);
        w.u8(ycc.cb);
    };
    try {
        w.u16(static_cast<std::uint16_t>(count));
        w.u16(0);
        // The head holds a u16 count, a zero u16, the inverted byte and the presentation byte,
        // followed by the special colours in kFffSpecialOrder, each converted to Y, Cr, Cb.
        w.u8(m_bInverted ? 1 : 0);
        w.u8(bPresentationOfUf ? 1 : 0);
        for (const int index : qelsdk::kFffSpecialOrder) {
            const std::array<BYTE, 3> c = special.Get(index);
            // The stored bytes are passed to RgbToYCbCr in reverse order (c[2], c[1], c[0]).
            put3(qelsdk::RgbToYCbCr(c[2], c[1], c[0]));
        }
        // Zeros pad up to the kind byte's offset and later up to kFffHeaderSize, so the palette
        // colours always start at the header size. This assumes each offset is at least the bytes
        // already written.
        w.zeros(qelsdk::kFffKindOffset - w.size());
        w.u8(m_nKind);
        w.u16(qelsdk::kFffByteOrderMark);
        w.zeros(qelsdk::kFffHeaderSize - w.size());
        for (LONG i = 0; i < count; ++i) {
            const BYTE* c = &m_colors[static_cast<std::size_t>(i) * 3];
            put3(qelsdk::RgbToYCbCr(c[2], c[1], c[0]));
        }
        *pBlock = w.take();
    } catch (const std::bad_alloc&) {
        // On an allocation failure pBlock and pSize keep their old values, because both are
        // assigned only after the block is complete.
        return QERR_NO_MEMORY;
    }
    *pSize = static_cast<DWORD>(pBlock->size());
    return QERR_OK;
}
