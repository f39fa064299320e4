// What the spot and the box (and later tools of this folder) share: the concrete tool's
// archive level, reading one older-stream record, and the parameter members.
#pragma once

#include <functional>

#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"

class CLegacyStream;
class CQelArchive;

namespace qelshapes {

// The concrete tool's own object: one bare record of the tag, version 1. Loading passes
// over whatever the object holds.
void SerializeToolLevel(CQelArchive& ar, DWORD tag);
// Reads one record from the stream and hands it to apply; its result, or 36 for a damaged
// record (apply is not called then).
LONG LegacyLoad(CLegacyStream& stream, const std::function<void(const CAnaLegacyRecord&)>& apply);
// The members 0x40 (emissivity), 0x80 (distance in the current unit) and 0x100 (reflected
// temperature in the image's unit, only with an image), each valid.
bool ParamValue(const CAnaTool& tool, DWORD member, AnaValue& out, CIRImage* image);
// The statistics members 0x4, 0x8, 0x10 and 0x20: slots 0 to 3 of the measurement block.
bool StatisticValue(const CAnaTool& tool, DWORD member, AnaValue& out);
// out := {v, valid}; true.
bool Valid(AnaValue& out, double v);
// Sets the own parameters to `params` and the three override flags as given (the
// any-override flag follows them).
void TakeOverrides(CAnaTool& tool, const CQelObjParams& params, bool bEmiss, bool bDist, bool bRefl);
// The own parameters and all override flags of another tool.
void CopyOverrides(CAnaTool& tool, const CAnaTool& other);

}  // namespace qelshapes
