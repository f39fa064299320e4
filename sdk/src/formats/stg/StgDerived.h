// The derived data record of a structured-storage file ("VOKR Data", 68 bytes): what the
// image of a radiometric source carried in streams takes from it over its own header:
// object parameters, the zoom and the stored scale.
//
//   0 u32 1            12 u16 reflected-temperature unit   28 f32 distance, m (-1 none)
//   4 u32              14 f32 reflected temperature        32 f32 estimated transmission (0 none)
//   8 f32 zoom (-1)    18 u16 scale unit                   40 f32 external optics temperature, K
//                      20 f32, 24 f32 the scale's limits   44 f32 external optics transmission
//                                                          48 f32 atmospheric temperature, K
//                                                          52 f32 relative humidity
//                                                          56 u16 the unit kind of the tools
//
// Units are the file's unit kinds: 1 object signal, 2 Celsius, 4 kelvin, 8 Fahrenheit,
// 16 raw (the scale) or signal; 0 and any other value mean "no value".
#pragma once

#include <cstddef>
#include <span>

#include "win/types.h"

class CIRImage;
class CQelObjParams;

namespace qelstg {

inline constexpr std::size_t kDerivedRecordSize = 68;

class DerivedRecord {
public:
    DerivedRecord() = default;
    // A view of the record's bytes; a shorter stream is no record.
    explicit DerivedRecord(std::span<BYTE> bytes);

    bool Present() const { return !m_bytes.empty(); }
    // The values the record holds replace those of p; a field without a value leaves p's.
    void ApplyTo(CQelObjParams& p) const;
    // The parameters written into the record, so that the file opens with them again.
    void StoreFrom(const CQelObjParams& p);
    // The record's zoom when it holds one, else fDefault.
    float Zoom(float fDefault) const;
    // The record's scale limits in its unit converted to raw values through the image,
    // limited to nLowest..nHighest and rounded; the record then holds them as raw values.
    // False when the record has no scale.
    bool TakeScale(CIRImage& image, LONG nLowest, LONG nHighest, LONG& nLow, LONG& nHigh);

private:
    std::span<BYTE> m_bytes;
};

}  // namespace qelstg
