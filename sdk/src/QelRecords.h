// Small helpers for the records the SDK's own objects store.
#pragma once

#include "archive/QelArchive.h"

namespace qelsdk {

// A data record with only the common 20 bytes.
void WriteBareRecord(CQelArchive& ar, DWORD tag, DWORD version, DWORD reserved1 = 0, DWORD reserved2 = 0);
// Throws CQelArchiveError(36) unless the record holds at least `size` bytes.
void RequireRecordSize(const QelRecord& rec, DWORD size);
[[noreturn]] void ThrowArchiveFormat();

}  // namespace qelsdk
