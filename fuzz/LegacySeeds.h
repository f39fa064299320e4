// The older formats' files the targets start from, written by the project's own writers
// (legacysynth) in the variants their readers tell apart.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"

namespace qelfuzz {

using NamedFiles = std::vector<std::pair<std::string, Bytes>>;

NamedFiles FixedFiles();
NamedFiles AffFiles();
// Type-51 image records (what a stored state holds as the file's raw data).
NamedFiles AffSeqRecords();
NamedFiles AiDiFiles();

}  // namespace qelfuzz
