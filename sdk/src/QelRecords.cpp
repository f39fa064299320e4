/*
 * Archive record helpers: throwing the format error, writing a record of only its tag, version and
 * two reserved words, and checking a read record's size.
 */
#include "QelRecords.h"

#include "QelError.h"

namespace qelsdk {

void ThrowArchiveFormat() { throw CQelArchiveError{QERR_ARCHIVE_FORMAT}; }

void WriteBareRecord(CQelArchive& ar, DWORD tag, DWORD version, DWORD reserved1, DWORD reserved2)
{
    QelRecordWriter w(tag, version, reserved1, reserved2);
    const auto bytes = w.bytes();
    ar.WriteRecord(bytes);
}

void RequireRecordSize(const QelRecord& rec, DWORD size)
{
    // Both the declared size and the bytes actually held must reach the minimum, so a record that
    // claims more than it holds still throws.
    if (rec.size < size || rec.bytes.size() < size) ThrowArchiveFormat();
}

}  // namespace qelsdk
