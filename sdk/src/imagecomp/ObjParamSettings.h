// The object-parameter settings record that IQelImage hands out and takes back: 128 bytes,
// 32 little-endian words (values f32, flags and codes i32); temperatures in the unit of
// the image's output code, distances in the distance unit, the reference limits in kelvin.
//
//   0 emissivity, 4 its minimum, 8 its maximum
//  12 reflected temperature, 16 its minimum, 20 its maximum
//  24 atmospheric temperature, 28 its minimum, 32 its maximum
//  36 object distance, 40 its minimum, 44 its maximum
//  48 computed atmospheric transmission, 52 the user's atmospheric transmission
//  56 transmission minimum, 60 transmission maximum (both transmissions)
//  64 use the user's transmission (i32)
//  68 relative humidity, 72 its minimum, 76 its maximum
//  80 external optics temperature, 84 its minimum, 88 its maximum
//  92 external optics transmission, 96 its minimum, 100 its maximum
// 104 use external optics (i32)
// 108 reference temperature, 112 its minimum (kelvin), 116 its maximum (kelvin)
// 120 output type and unit of the parameters (i32), 124 distance unit (i32)
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "win/types.h"

class CQelObjParams;

namespace imagecomp {

inline constexpr std::size_t kObjParamSettingsSize = 128;

// The record of the parameters, temperatures in the unit of outputCode.
std::vector<std::uint8_t> MakeObjParamSettings(const CQelObjParams& params, LONG outputCode);

// Applies a record: each value that differs from the parameters' own goes to its checked
// setter, in the order reflected temperature, atmospheric temperature, emissivity,
// humidity, reference temperature, distance; then the use-the-user's-transmission flag
// (stored as it is, 0 also clearing the user's transmission), the user's transmission
// when the record's flag is 1, and, while the parameters use external optics, their
// temperature and transmission. The limits, the codes and the record's external-optics
// flag are not applied. Every value is tried; the result is the first refusal (9), or 0.
// `changed` tells whether anything was taken.
LONG ApplyObjParamSettings(CQelObjParams& params, LONG outputCode, std::span<const std::uint8_t> record,
                           bool& changed);

// Sets the use-the-user's-transmission flag as given; 0 also sets the user's
// transmission to 0. The other parameters stay as they are.
void StoreUseEstTransmission(CQelObjParams& params, LONG flag);

}  // namespace imagecomp
