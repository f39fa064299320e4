#include "QelDocument.h"

#include <algorithm>
#include <new>

#include "QelError.h"
#include "QelEventMgr.h"
#include "QelRecords.h"

namespace {

constexpr LONG kLegacyFirstId = 1;
constexpr LONG kLegacyLastId = 18;
constexpr std::uint16_t kLegacyClosingId = 20;
constexpr LONG kLegacyStoreOrder[] = {COMP_IMAGE, COMP_DIB, COMP_ANALYSIS, COMP_SOUND, COMP_EVENTMGR};

// Bytes between the stream's position and its end; the position is kept.
bool RemainingBytes(IStream* stream, ULONGLONG& remaining)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER here{}, end{};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &here))) return false;
    if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end))) return false;
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(here.QuadPart);
    if (FAILED(stream->Seek(back, STREAM_SEEK_SET, nullptr))) return false;
    remaining = end.QuadPart > here.QuadPart ? end.QuadPart - here.QuadPart : 0;
    return true;
}

}  // namespace

CQelDocument::CQelDocument() : CQelObject(COMP_NONE) {}

void CQelDocument::AddComponent(CQelObject* component)
{
    if (component) m_components.push_back(component);
}

CQelObject* CQelDocument::FindComponent(LONG id) const
{
    const auto it = std::find_if(m_components.begin(), m_components.end(),
                                 [id](const CQelObject* c) { return c->GetComponentId() == id; });
    return it == m_components.end() ? nullptr : *it;
}

void CQelDocument::ComponentDestroyed(LONG id)
{
    if (m_destroyWatcher) m_destroyWatcher(id);
}

void CQelDocument::PostLoaded()
{
    auto* evm = dynamic_cast<CQelEventMgr*>(FindComponent(COMP_EVENTMGR));
    if (evm) evm->PostHint(nullptr, UPD_LOADED, 0, 0, 0);
}

void CQelDocument::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, TAG_SDK_HEADER, 1);
        for (const LONG id : kStoredOrder) {
            CQelObject* component = FindComponent(id);
            if (!component) continue;
            qelsdk::WriteBareRecord(ar, TAG_COMPONENT, 0, static_cast<DWORD>(id), 0);
            component->Serialize(ar);
        }
        ar.WriteEndObject();
        return;
    }

    ar.ReadObject([&](const QelRecord& rec) {
        if (rec.tag != TAG_COMPONENT) return;  // the header 1001 and unknown records
        // The marker names at offset 12 the component whose object follows it.
        const DWORD id = rec.reserved1;
        CQelObject* component = id <= static_cast<DWORD>(COMP_GUI) ? FindComponent(static_cast<LONG>(id)) : nullptr;
        if (!component) return;  // its object is skipped as an unknown nested object
        m_bLoadTouched = true;
        component->Serialize(ar);
    });
}

LONG CQelDocument::LegacyLoad(CLegacyStream& stream)
{
    if (stream.IsStoring()) return StoreLegacy(stream);

    bool recognised = false;
    std::uint8_t record[20];
    while (stream.ReadComponentRecord(record) == 0) {
        const LegacyHeader head = ParseLegacyHeader(record);
        const LONG id = head.id;
        if (!head.marked || id < kLegacyFirstId || id > kLegacyLastId) continue;
        // Ids without a component (7, 9 to 18) are passed over like any other record.
        CQelObject* component = FindComponent(id);
        if (!component) continue;
        recognised = true;
        m_bLoadTouched = true;
        if (component->LegacyLoad(stream) != 0) return QERR_ARCHIVE_FORMAT;
    }
    // A stream that holds something, none of it a record of ours, was not ours.
    return recognised ? QERR_OK : QERR_ARCHIVE_FORMAT;
}

LONG CQelDocument::StoreLegacy(CLegacyStream& stream)
{
    for (const LONG id : kLegacyStoreOrder) {
        CQelObject* component = FindComponent(id);
        if (!component) continue;
        if (const LONG rc = component->LegacyLoad(stream)) return rc;
    }
    qel::ByteWriter w;
    w.zeros(4);
    w.u16(kLegacyClosingId);
    w.u32(1);
    w.u32(kLegacyMagic);
    w.zeros(6);
    return stream.Write(w.data().data(), w.size());
}

LONG CQelDocument::LoadLegacyStream(IStream* stream)
{
    ULONGLONG remaining = 0;
    if (!RemainingBytes(stream, remaining)) return QERR_ARCHIVE_FORMAT;
    if (remaining == 0) return QERR_OK;  // nothing stored: the state stays as it is
    CLegacyStream legacy(stream, false);
    return LegacyLoad(legacy);
}

LONG CQelDocument::PersistLoad(IStream* stream)
{
    m_bLoadTouched = false;
    LONG code = QERR_OK;
    try {
        bool isArchive = false;
        {
            CQelArchive ar(false, "IRSDK");
            isArchive = ar.Attach(stream);
            if (isArchive) Serialize(ar);
        }
        // Attach left the position where it was, so the same bytes are read the older way.
        if (!isArchive) code = LoadLegacyStream(stream);
    } catch (const CQelArchiveError& e) {
        code = e.code != 0 ? e.code : static_cast<LONG>(QERR_ARCHIVE_FORMAT);
    } catch (const std::bad_alloc&) {
        code = QERR_NO_MEMORY;
    }
    // After a failure part of the state may have been replaced already: the components
    // are told all the same, so that none of them keeps a view of the old state.
    if (code == QERR_OK || m_bLoadTouched) PostLoaded();
    return code;
}

LONG CQelDocument::PersistSave(IStream* stream)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER start{};
    const bool knowsStart = SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &start));
    bool finishing = false;
    try {
        CQelArchive ar(true, "IRSDK");
        if (!ar.Attach(stream)) return QERR_ARCHIVE_FORMAT;
        Serialize(ar);
        // Only a complete state reaches the caller's stream.
        finishing = true;
        ar.Finish();
        return QERR_OK;
    } catch (const CQelArchiveError& e) {
        if (finishing && knowsStart) {
            LARGE_INTEGER back{};
            back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
            (void)stream->Seek(back, STREAM_SEEK_SET, nullptr);
        }
        return e.code != 0 ? e.code : static_cast<LONG>(QERR_ARCHIVE_FORMAT);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
}
