// The root of every persistent SDK object.
#pragma once

#include "archive/QelArchive.h"
#include "QelSdkTypes.h"

class CQelObject {
public:
    explicit CQelObject(LONG nComponentId = COMP_NONE) : m_nComponentId(nComponentId) {}
    virtual ~CQelObject() = default;
    CQelObject(const CQelObject&) = delete;
    CQelObject& operator=(const CQelObject&) = delete;

    // Reads the object's data from the older raw stream (writes it on a storing stream).
    // Returns 0 or a QelError code.
    virtual LONG LegacyLoad(CLegacyStream& stream);
    // Stores to or loads from the archive; failures throw CQelArchiveError. An object with
    // nothing to store writes begin, the empty block 7777 and end, and reads nothing.
    virtual void Serialize(CQelArchive& ar);
    // Called once after every component of the SDK object exists.
    virtual void Bind();

    LONG GetComponentId() const { return m_nComponentId; }

protected:
    LONG m_nComponentId;
    // Set to -1 by the default constructor; nothing reads it yet.
    LONG m_nReserved = -1;
};
