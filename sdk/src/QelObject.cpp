/*
 * Defaults for persistent objects: a legacy load reads nothing and succeeds, storing writes one
 * empty record, and binding does nothing.
 */
#include "QelObject.h"

#include "QelRecords.h"

LONG CQelObject::LegacyLoad(CLegacyStream&) { return 0; }

void CQelObject::Serialize(CQelArchive& ar)
{
    if (!ar.IsStoring()) return;
    ar.WriteBeginObject();
    qelsdk::WriteBareRecord(ar, TAG_EMPTY, 1);
    ar.WriteEndObject();
}

void CQelObject::Bind() {}
