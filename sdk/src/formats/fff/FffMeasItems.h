// Between the FFF measurement record and the image's stored items: the record's analysis
// items become `CImageAnaItem`s (from which the analysis component builds its tools), its
// isotherms `CImageIsoItem`s, its reference temperature goes to the image's parameters; a
// save builds the record back from the lists. One table, keyed by item type, says what each
// type becomes. Items of a type whose tool the analysis component cannot build yet are kept
// as read and written back with the record, so that they survive a save unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "anashapes/ImageAnaItem.h"
#include "formats/fff/FffMeasRecord.h"
#include "imagefile/ImgFile.h"

class CIRImage;

namespace qelfff {

// What one item type of the record is on the tool side.
struct MeasTypeRow;
using MeasToItem = void (*)(const MeasItem& from, const CIRImage& image, CImageAnaItem& to);
using MeasFromItem = void (*)(const CImageAnaItem& from, MeasItem& to);

struct MeasTypeRow {
    std::uint16_t recordType;
    LONG anaType;
    // True when the analysis component builds a tool of the type: its items go to the
    // image's list. Items of the other types stay with the record, as read.
    bool toolBuilt;
    MeasToItem toItem;
    MeasFromItem fromItem;
};

// The row of a record item type or of an analysis type; null when there is none.
const MeasTypeRow* MeasRowOfRecordType(std::uint16_t type);
const MeasTypeRow* MeasRowOfAnaType(LONG anaType);

// A difference operand's value code and the analysis value member it stands for; a line's
// or polyline's code 1 is its cursor value.
LONG MeasMemberOfCode(std::uint16_t code, bool lineOperand);
std::uint16_t MeasCodeOfMember(LONG member);
// The value member a reference-temperature operand carries in an operand block.
inline constexpr LONG kMeasRefTempMember = 0x80000;
// The value member written for a line, polyline or polygon that has none.
inline constexpr std::uint16_t kMeasDefaultValueMember = 212;
// The value-member bit of a line or polyline that a cursor item follows.
inline constexpr std::uint16_t kMeasCursorMemberBit = 4;

// Item to stored item and back for one analysis item, without difference operands: the
// header's number, parameters, marker and colours and the points of its type.
LONG MeasToAnaItem(const MeasItem& from, const CIRImage& image, CImageAnaItem& to);
void AnaItemToMeas(const CImageAnaItem& from, const CIRImage& image, MeasItem& to);

class CFffMeasurements {
public:
    CFffMeasurements();
    ~CFffMeasurements();

    // Reads the record into the lists (emptied first; the items kept are replaced): 0, or
    // QERR_FAILED (4) when the record does not hold what it announces (nothing is taken
    // then) or memory runs out. A record of its header alone gives nothing.
    LONG Load(std::span<const BYTE> record, CIRImage& image, StoredItemList& ana, StoredItemList& iso);
    // Builds the record from the lists and the items kept: the analyses (points and lines,
    // then areas by number, then differences before the differences that use them), the
    // cursor items after their lines, the isotherms and the reference temperature last.
    // An item that does not fit its 16-bit sizes loses the end of its label, or is left out
    // when even that is not enough. 0, or QERR_NO_MEMORY (5).
    LONG Build(const StoredItemList& ana, const StoredItemList& iso, CIRImage& image, std::vector<BYTE>& out);
    void Clear();
    // The items of the last record read that are kept for types without tools: as read,
    // and what each reads as.
    std::size_t KeptCount() const;
    const MeasItem& KeptItem(std::size_t i) const;
    const CImageAnaItem& KeptAs(std::size_t i) const;

private:
    struct Kept;
    std::vector<Kept> m_kept;
};

}  // namespace qelfff
