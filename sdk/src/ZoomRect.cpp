#include "ZoomRect.h"

#include "QelRecords.h"

namespace {

constexpr DWORD kFlagRecordSize = 24;

}  // namespace

CZoomRect::CZoomRect(CQelDocument* doc) : m_pDoc(doc) {}

void CZoomRect::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter w(TAG_COMPONENT, 1);
        w.out().u32(m_bZoomActive);
        const auto flag = w.bytes();
        ar.WriteRecord(flag);
        const auto view = qel::MakeRectRecord(m_rcView);
        ar.WriteRecord(view);
        const auto size = qel::MakePointRecord(POINT{m_nImageWidth, m_nImageHeight});
        ar.WriteRecord(size);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        if (rec.version < 1) return;
        if (rec.tag == TAG_COMPONENT) {
            qelsdk::RequireRecordSize(rec, kFlagRecordSize);
            qel::ByteReader r = rec.fields();
            const DWORD flag = r.u32();
            if (r.failed()) qelsdk::ThrowArchiveFormat();
            m_bZoomActive = flag;
        } else if (rec.tag == TAG_RECT) {
            m_rcView = qel::ReadRectRecord(rec);
        } else if (rec.tag == TAG_POINT) {
            const POINT pt = qel::ReadPointRecord(rec);
            m_nImageWidth = pt.x;
            m_nImageHeight = pt.y;
        }
    });
}
