// The histogram's stream inside a document: its record archive "Histogram" (records 1000,
// 110, one 1003 per curve appearance, then the plot's and the axis's objects behind their
// markers), and the older layout of earlier versions (the version, the extent, the viewer's
// identifier, then 18-byte item headers with the settings block 2017 and one 2018 block per
// curve). The layout is kept apart from the control so that it can be read and written
// without a window, a viewer or a container.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ControlShared.h"
#include "HistogramPlot.h"
#include "com/objidl.h"

namespace qelhist {

// Record tags of the histogram's archive.
inline constexpr DWORD kStateTag = 1000;
inline constexpr DWORD kStateRecordSize = 90;
inline constexpr DWORD kPlotMarkerTag = 1001;
inline constexpr DWORD kAxisMarkerTag = 1002;
inline constexpr DWORD kAppearanceTag = 1003;
inline constexpr DWORD kAppearanceRecordSize = 32;

// The older layout: the highest version it may carry, its item headers and block types.
inline constexpr DWORD kLegacyMaxVersion = 1808;
inline constexpr std::size_t kLegacyItemHeaderSize = 18;
inline constexpr WORD kLegacySettingsBlock = 2017;
inline constexpr WORD kLegacyCurveBlock = 2018;

// How one curve was drawn, kept by position: the i-th saved appearance belongs to the i-th
// curve of the next connection, whatever measurement that is.
struct CurveAppearance {
    LONG active = 1;
    COLORREF color = 0;
    LONG penStyle = 0;
    bool operator==(const CurveAppearance&) const = default;
};

// The histogram's own fields its stream carries (the plot, the axis and the thresholds
// are read and written in place through HistogramStreamObjects).
struct HistogramStreamState {
    LONG irIdentifier = 0;
    LONG identifier = 0;
    COLORREF histogramColor = 0;
    ControlStateRecord control;
    std::vector<CurveAppearance> appearances;
};

struct HistogramStreamObjects {
    CHistogramPlot& plot;
    CHistogramAxis& axis;
    ThresholdState& thresholds;
};

// Record 1000 (90 bytes, version 1) of this state and these thresholds.
std::vector<std::uint8_t> StateRecordBytes(const HistogramStreamState& state, const ThresholdState& thresholds);
// Takes a record 1000 of version 1 or more: the viewer's identifier, the threshold mode and
// values, the three colours and the identifier. One too short for them throws
// CQelArchiveError(36) and changes nothing; version 0 changes nothing.
void ReadStateRecord(const QelRecord& record, HistogramStreamState& state, ThresholdState& thresholds);
// Record 1003 (32 bytes, version 1).
std::vector<std::uint8_t> AppearanceRecordBytes(const CurveAppearance& appearance);
// The appearance of a record 1003: version 0 gives {1, 0, 0}; one of version 1 or more too
// short for its fields throws CQelArchiveError(36).
CurveAppearance ReadAppearanceRecord(const QelRecord& record);
// The appearance of an older curve block (type 2018, the block starting with its length
// word): {1, 0, 0} for version 0; from version 1 the colour at +12 and the pen style at +20,
// active for the first block only. Fields the block is too short for read as 0.
CurveAppearance ReadLegacyCurveBlock(std::span<const std::uint8_t> block, bool first);

// Writes the archive. S_OK only when it reached the stream whole; E_FAIL otherwise (the
// stream's failure or any archive error alike, so that no caller takes a lost histogram
// for a saved one).
HRESULT SaveHistogramStream(IStream* stream, const HistogramStreamState& state, HistogramStreamObjects& objects);

// Reads either layout into state and objects; the saved appearances are emptied first.
// The archive: S_OK, also after an archive error (with what was read before it). The
// older layout: the version's read failure as that HRESULT (E_FAIL for a short read),
// E_FAIL for a version above 1808, else S_OK with what could be read: a block longer than
// the stream is cut where the stream ends, a field the block does not reach keeps its value.
// legacy tells which layout was met.
HRESULT LoadHistogramStream(IStream* stream, HistogramStreamState& state, HistogramStreamObjects& objects,
                            bool* legacy = nullptr);

}  // namespace qelhist
