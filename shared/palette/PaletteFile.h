// Palette files in their two forms: binary (a 120-byte header starting with the value 103,
// then the colours as blue, green, red) and text (a header line with the numbers of special
// and palette colours, then one colour a line as red, green, blue). The one reader of
// both, for the SDK and the dialog manager.
#pragma once

#include <span>
#include <vector>

#include "palette/PaletteColors.h"
#include "win/types.h"

class CPaletteFile {
public:
    // What a palette file gives besides the special colours.
    struct Content {
        std::vector<BYTE> colors;  // count × 3 bytes, blue, green, red
        BOOL bBinary = FALSE;
        BYTE nKind = 0;            // the kind byte of a binary file (0 for text)
        LONG Count() const { return static_cast<LONG>(colors.size() / 3); }
    };

    // The first 32-bit value of a binary palette file.
    static constexpr DWORD kBinaryId = 103;
    static constexpr std::size_t kBinaryHeaderSize = 120;
    // A text palette is read from at most this many leading bytes.
    static constexpr std::size_t kTextReadLimit = 30000;
    // A text palette's colours are resampled to exactly this many.
    static constexpr LONG kTextPaletteColors = 120;

    // Opens the file (no sharing, existing only), reads it as binary or text palette and
    // closes it. False when the file cannot be opened or read or its content is refused;
    // `out` and the special colours are then as they were. On success the special colours
    // the file gives are written into pSpecial (when not null); a binary file whose
    // format byte is not 1 gives no colours.
    static BOOL Read(LPCWSTR pszPath, Content& out, CSpecialColors* pSpecial);
    // The same for a path in the ANSI code page, for the previews: a file that gives no
    // colours (a binary file of another format, or one that announces none) is refused
    // as well, and then nothing is written.
    static BOOL ReadA(LPCSTR pszPath, Content& out, CSpecialColors* pSpecial);
    // The same from bytes in memory: binary when they start with 103, else text.
    static BOOL Parse(std::span<const BYTE> bytes, Content& out, CSpecialColors* pSpecial);
    static BOOL ReadBinary(std::span<const BYTE> bytes, Content& out, CSpecialColors* pSpecial);
    static BOOL ReadText(std::span<const BYTE> bytes, Content& out, CSpecialColors* pSpecial);
};
