/*
 * Reads a colour-strip request in two steps. ReadColorBarHeader checks the header words and sizes
 * the pixel buffer and a first colour table. ReadColorBarIsotherms then reads each 40-byte
 * isotherm entry into a ScaleIsoMap and grows tableEntries to cover every colour index named. The
 * header must be read first, because the isotherm reader takes its count from request.isotherms
 * and raises the table size the header set. Both fail with 9, whether the bytes run out or a value
 * is outside the limits.
 */
#include "imagecomp/ColorBarRequest.h"

#include <algorithm>

#include "QelError.h"
#include "bytes/ByteCursor.h"

namespace imagecomp {

namespace {

bool Within(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

bool IsIsothermKind(LONG kind)
{
    return kind == ISO_ABOVE || kind == ISO_BELOW || kind == ISO_INTERVAL || kind == ISO_DEWPOINT;
}

}  // namespace

LONG ReadColorBarHeader(std::span<const std::uint8_t> header, ColorBarRequest& request)
{
    qel::ByteReader in(header);
    // Words 0 and 1 are skipped unread.
    in.skip(8);
    const std::int32_t colours = in.i32();
    const std::int32_t fill = in.i32();
    const std::uint32_t flagWord = in.u32();
    const std::int32_t rows = in.i32();
    const std::int32_t columns = in.i32();
    const std::int32_t isotherms = in.i32();
    // A header shorter than 32 bytes ends here, before any field of the request is written.
    if (in.failed()) return QERR_OUT_OF_RANGE;
    if (!Within(colours, 1, kColorBarMaxColours) || !Within(fill, 0, kColorBarMaxFill) ||
        !Within(rows, 1, kColorBarMaxSide) || !Within(columns, 1, kColorBarMaxSide) ||
        !Within(isotherms, 0, kColorBarMaxIsotherms))
        return QERR_OUT_OF_RANGE;
    request.colours = colours;
    request.fillBytes = fill;
    request.flag = static_cast<BYTE>(flagWord & 0xFF);
    request.rows = rows;
    request.columns = columns;
    request.isotherms = isotherms;
    // Bounded by the checks above; for example, 10 rows of 16 columns with 2 fill bytes give 10 ×
    // (48 + 2) = 500.
    request.pixelBytes = static_cast<std::size_t>(rows) * (static_cast<std::size_t>(columns) * 3 + fill);
    request.tableEntries = 8 + colours;
    return QERR_OK;
}

LONG ReadColorBarIsotherms(std::span<const std::uint8_t> entries, ColorBarRequest& request, LONG outputCode,
                           std::vector<ScaleIsoMap>& maps)
{
    maps.clear();
    qel::ByteReader in(entries);
    for (LONG i = 0; i < request.isotherms; ++i) {
        // Each entry is read through its own 40-byte view; fewer bytes than the announced entries
        // end the read with 9.
        qel::ByteReader e = in.sub(kColorBarEntrySize);
        ScaleIsoMap m;
        m.low = e.f64();
        m.high = e.f64();
        e.skip(4);
        m.type = e.i32();
        m.firstIndex = e.i32();
        m.lastIndex = e.i32();
        const std::uint32_t firstRaw = e.u32();
        const std::int32_t rawCount = e.i32();
        if (e.failed()) return QERR_OUT_OF_RANGE;
        // rawCount may be at most 0x10000 − firstRaw, so the last raw value stays within 16 bits;
        // firstRaw 0xFFF0 allows at most 16. A refused entry leaves the maps read before it in
        // place.
        if (!IsIsothermKind(m.type) || !Within(m.firstIndex, 0, kColorBarMaxIndex) ||
            !Within(m.lastIndex, 0, kColorBarMaxIndex) || firstRaw > 0xFFFF || !Within(rawCount, 0, 0x10000 - firstRaw))
            return QERR_OUT_OF_RANGE;
        // The limits are taken in the image's output code.
        m.outputType = outputCode;
        m.firstRaw = static_cast<WORD>(firstRaw);
        m.rawCount = rawCount;
        // For example, a table of 24 entries and an entry naming index 144 give 145.
        request.tableEntries = std::max({request.tableEntries, m.firstIndex + 1, m.lastIndex + 1});
        maps.push_back(m);
    }
    return QERR_OK;
}

}  // namespace imagecomp
