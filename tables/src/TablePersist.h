// The table manager's tables and fields in the viewer's persisted stream: written as the
// record archive "TABLE" (one data record per table, then one per field), read back from
// that archive or from the older raw item stream of earlier versions.
#pragma once

#include "objbase.h"

class CQelTableManager;

// Writes every table and then every field of the manager, each in ascending id order, as
// one compressed archive at the stream's position. Looks the word processor up between the
// tables and the fields. S_OK only when the whole archive reached the stream; E_POINTER
// for no stream, else a failure (STG_E_WRITEFAULT for a refused or failed write or
// compression) with nothing promised about what reached the stream. Leaves the
// manager's needs-saving flag alone: the caller clears it on success only.
HRESULT SaveTablesTo(IStream* stream, CQelTableManager& manager);

// Looks the word processor up, then reads the tables and fields at the stream's position
// into the manager's maps, an object replacing one of the same id. The archive's records
// are read until its end; a stream without an archive is read from its position as the
// older item stream until its end item, its end or an item this reader does not know.
// Damaged or truncated bytes end the reading and keep what was read before. S_OK, or
// E_POINTER for no stream.
HRESULT LoadTablesFrom(IStream* stream, CQelTableManager& manager);
