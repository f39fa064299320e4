// The profile's stream inside a document, as bytes: the records of its archive "Profile"
// (1000 the identifiers, 110 the control's state, 1003 one saved line appearance, and the
// markers in front of the plot's and the axis's own objects), and the older layout of
// earlier versions: four words, then legacy items of which type 2019 holds the plot and
// the axis and every type 2020 one line's appearance. The control (ProfilePersist.cpp)
// applies what is read here; nothing in this file knows the control.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/QelArchive.h"
#include "com/objidl.h"
#include "win/types.h"

namespace qelprofile {

inline constexpr char kArchiveName[] = "Profile";

// Record 1000: {28, 1000, 1, 0, 0}, IRIdentifier, Identifier.
inline constexpr DWORD kIdentifiersTag = 1000;
inline constexpr DWORD kIdentifiersSize = 28;
// Record 1003: {40, 1003, 2, 0, 0}, colour, style, active, reversed, line key.
inline constexpr DWORD kLineTag = 1003;
inline constexpr DWORD kLineSize = 40;
inline constexpr DWORD kLineVersion = 2;
// The markers {20, tag, 0, 0, 0} in front of the plot's and the axis's objects.
inline constexpr DWORD kPlotMarkerTag = 1001;
inline constexpr DWORD kAxisMarkerTag = 1002;

// The older layout.
inline constexpr DWORD kLegacyMaxVersion = 1808;
inline constexpr WORD kLegacyPlotType = 2019;
inline constexpr WORD kLegacyLineType = 2020;

struct Identifiers {
    LONG irIdentifier = 0;
    LONG identifier = 0;
};

// One saved line appearance as record 1003 carries it. A record of version 1 has no key.
struct LineRecordFields {
    COLORREF color = 0;
    LONG style = 0;
    LONG active = 1;
    LONG reversed = 0;
    LONG key = 0;
};

std::vector<std::uint8_t> IdentifiersRecord(const Identifiers& ids);
// Version 1 or more: the two identifiers (true); version 0 changes nothing (false). A
// record too short for the fields throws CQelArchiveError(36), nothing changed.
bool ReadIdentifiersRecord(const QelRecord& record, Identifiers& ids);

std::vector<std::uint8_t> LineRecord(const LineRecordFields& line);
// The appearance to keep under its key: only a record of version 2 or more has one (a
// version-1 record is read and dropped, a version-0 one not read). A record too short for
// what its version promises throws CQelArchiveError(36).
std::optional<LineRecordFields> ReadLineRecord(const QelRecord& record);

std::vector<std::uint8_t> MarkerRecord(DWORD tag);

// ---- the older layout -------------------------------------------------------------------

// The four words in front of the legacy items.
struct LegacyHead {
    DWORD version = 0;
    LONG extentWidth = 0;   // "_cx", HIMETRIC
    LONG extentHeight = 0;  // "_cy"
    LONG irIdentifier = 0;
};

// A line block (type 2020) of version 1 or more; a field beyond the block is absent.
struct LegacyLine {
    std::optional<LONG> reversed;
    std::optional<COLORREF> color;
    std::optional<LONG> style;
    std::optional<LONG> active;
};

// The block as stored, its first word the block's length: nothing for a block without a
// version word or of version 0.
std::optional<LegacyLine> ParseLegacyLine(std::span<const std::uint8_t> block);

// What reading the older layout meets, in stream order.
class LegacyVisitor {
public:
    // The four words in front of the items, before any item.
    virtual void Head(const LegacyHead& head) = 0;
    // A plot block (type 2019) as stored, its first word the block's length; the plot
    // reads its fields itself.
    virtual void Plot(std::span<const std::uint8_t> block) = 0;
    // The n-th line block (n from 0), of version 1 or more.
    virtual void Line(int n, const LegacyLine& line) = 0;

protected:
    ~LegacyVisitor() = default;
};

// Reads the older layout from the stream's position. The version's read failing gives
// its HRESULT (E_FAIL when the stream ends before it); a version above 1808 gives E_FAIL;
// the extent and the identifier missing give E_FAIL; nothing is visited then. After the
// head, items are read until the stream has no further item header; a block's stated
// length is taken only as far as the stream holds bytes, and a block of another type is
// passed over. Counts line blocks of every version for n, and visits those of version 1
// or more. A block is kept up to its first 256 bytes (the longest any version writes is
// 198); the rest of a longer one is read past. S_OK after the head was read.
HRESULT ReadLegacyStream(IStream* stream, LegacyVisitor& visitor);

}  // namespace qelprofile
