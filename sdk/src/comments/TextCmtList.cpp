/*
 * Holds an ordered list of label/value comments, each with a from-file flag and the value the file
 * gave. It also keeps a mask of added, changed and deleted bits that callers read with GetChanges
 * or TakeChanges. FindIndex does every label lookup with a case-insensitive compare, and
 * GetByName, SetByName, Add and Delete build on it. New entries all pass through Append, which
 * sets the added bit. Both loaders fill a local vector and assign it only when reading has
 * finished, so a thrown error or a failed read leaves the old entries in place.
 */
#include "comments/TextCmtList.h"

#include <algorithm>
#include <optional>

#include "QelError.h"
#include "QelRecords.h"
#include "win/text.h"

namespace {

// The list's records: one head with the number of entries, then per entry a record with
// the from-file flag followed by the label, value and file value as text records.
constexpr DWORD kListTag = TAG_COMPONENT;
// The head is written with version 0, below kEntryVersion, so on load it fails the entry test and
// is skipped; its count is never read back.
constexpr DWORD kHeadVersion = 0;
constexpr DWORD kEntryVersion = 1;
// Five 32-bit header words (20 bytes) plus the 16-bit from-file flag.
constexpr DWORD kEntryRecordSize = 22;

// Every lookup goes through this, so changing the comparison changes FindIndex, GetByName,
// SetByName, Add and Delete together.
bool same_label(std::u16string_view a, std::u16string_view b) { return win::WideCompareNoCase(a, b) == 0; }

// A text record read from the older stream, where it is stored as a sized block.
std::optional<std::u16string> read_legacy_text(CLegacyStream& stream, LONG& error)
{
    std::vector<std::uint8_t> block;
    // The block holds the whole record, its own size word included, so the header words are read
    // from its start.
    error = stream.ReadSizedBlock(block);
    if (error != QERR_OK) return std::nullopt;
    qel::ByteReader head(block);
    QelRecord rec;
    rec.bytes = block;
    rec.size = head.u32();
    rec.tag = head.u32();
    rec.version = head.u32();
    rec.reserved1 = head.u32();
    rec.reserved2 = head.u32();
    if (head.failed()) {
        error = QERR_ARCHIVE_FORMAT;
        return std::nullopt;
    }
    try {
        // FromRecord throws CQelArchiveError for a block that is not a valid text record; this
        // path hands the code back through error instead.
        return qel::CStringRecord::FromRecord(rec).Text();
    } catch (const CQelArchiveError& e) {
        error = e.code;
        return std::nullopt;
    }
}

}  // namespace

void CTextCmtList::SerializeList(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, kListTag, kHeadVersion, static_cast<DWORD>(m_entries.size()), 0);
        for (const Entry& e : m_entries) {
            // The entry record carries only the flag; the texts follow as separate records in the
            // order label, value, file value, which the loader's slots depend on.
            QelRecordWriter w(kListTag, kEntryVersion);
            w.out().u16(e.fromFile ? 1 : 0);
            ar.WriteRecord(w.bytes());
            ar.WriteRecord(qel::CStringRecord(e.label).Bytes());
            ar.WriteRecord(qel::CStringRecord(e.value).Bytes());
            ar.WriteRecord(qel::CStringRecord(e.fileValue).Bytes());
        }
        ar.WriteEndObject();
        return;
    }

    // An entry is its flag record and the three texts that follow it; one that lacks a
    // text (the next entry or the end comes first) is dropped.
    std::vector<Entry> loaded;
    std::optional<Entry> pending;
    int texts = 0;
    // Keeps the pending entry only with all three texts, then resets so the next entry record
    // starts clean.
    auto close_pending = [&] {
        if (pending && texts == 3) loaded.push_back(std::move(*pending));
        pending.reset();
        texts = 0;
    };
    // Called once per record of the object; records with other tags fall through to the early
    // return below and are skipped.
    ar.ReadObject([&](const QelRecord& rec) {
        if (rec.tag == kListTag && rec.version >= kEntryVersion) {
            // Throws before anything is replaced, so a short entry record leaves m_entries
            // untouched.
            qelsdk::RequireRecordSize(rec, kEntryRecordSize);
            // A new entry record ends the previous one; if that one has fewer than three texts, it
            // is dropped.
            close_pending();
            qel::ByteReader r = rec.fields();
            pending = Entry{};
            pending->fromFile = r.u16() != 0;
            return;
        }
        // Strings before the first entry record, or after an entry's third text, are ignored.
        if (rec.tag != TAG_STRING || !pending || texts == 3) return;
        std::u16string text = qel::CStringRecord::FromRecord(rec).Text();
        // Texts fill by position: the first is the label, the second the value, the third the file
        // value.
        std::u16string* slots[3] = {&pending->label, &pending->value, &pending->fileValue};
        *slots[texts++] = std::move(text);
    });
    close_pending();

    m_entries = std::move(loaded);
    // Both bits are set whatever was read, since the whole list was replaced; loading an empty
    // object still reports them.
    m_dwChanges |= UEV_CMT_ADDED | UEV_CMT_DELETED;
}

LONG CTextCmtList::SerializeList(CLegacyStream& stream, ULONG count, bool fromFile)
{
    if (stream.IsStoring()) {
        // For example, count 2 with three entries writes four text records, and count 5 with three
        // entries writes six.
        const size_t n = std::min<size_t>(count, m_entries.size());
        for (size_t i = 0; i < n; ++i) {
            // Only label and value are stored; the file value and flag are rebuilt on load from
            // the fromFile argument.
            for (const std::u16string* text : {&m_entries[i].label, &m_entries[i].value}) {
                const std::vector<std::uint8_t> bytes = qel::CStringRecord(*text).Bytes();
                if (const LONG r = stream.Write(bytes.data(), bytes.size()); r != QERR_OK) return r;
            }
        }
        return QERR_OK;
    }

    // The count comes from the stream's owner; the stream's own end bounds the reading.
    std::vector<Entry> loaded;
    for (ULONG i = 0; i < count; ++i) {
        LONG error = QERR_OK;
        std::optional<std::u16string> label = read_legacy_text(stream, error);
        if (!label) return error;
        std::optional<std::u16string> value = read_legacy_text(stream, error);
        if (!value) return error;
        Entry e;
        e.label = std::move(*label);
        e.value = std::move(*value);
        if (fromFile) e.fileValue = e.value;
        e.fromFile = fromFile;
        loaded.push_back(std::move(e));
    }
    // Unlike the archive load, this sets no change bits.
    m_entries = std::move(loaded);
    return QERR_OK;
}

LONG CTextCmtList::GetByName(std::u16string_view label, std::u16string& value) const
{
    const LONG index = FindIndex(label);
    if (index < 0) return QERR_NO_SUCH_COMMENT;
    value = m_entries[static_cast<size_t>(index)].value;
    return QERR_OK;
}

LONG CTextCmtList::FindIndex(std::u16string_view label) const
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return same_label(e.label, label); });
    // The first match in insertion order wins.
    return it == m_entries.end() ? -1 : static_cast<LONG>(it - m_entries.begin());
}

LONG CTextCmtList::GetAt(LONG index, std::u16string& label, std::u16string& value) const
{
    if (index < 0) return QERR_BAD_CHAR;  // 43: a negative index
    if (static_cast<size_t>(index) >= m_entries.size()) return QERR_NO_SUCH_COMMENT;
    const Entry& e = m_entries[static_cast<size_t>(index)];
    label = e.label;
    value = e.value;
    return QERR_OK;
}

LONG CTextCmtList::GetCount() const { return static_cast<LONG>(m_entries.size()); }

LONG CTextCmtList::SetByName(std::u16string_view label, std::u16string_view value, bool fromFile)
{
    const LONG index = FindIndex(label);
    if (index < 0) {
        // An unknown label is appended, which sets the added bit rather than the changed one.
        Append(label, value, fromFile);
        return QERR_OK;
    }
    Entry& e = m_entries[static_cast<size_t>(index)];
    e.value = value;
    // fromFile is never changed here, so a user's entry does not gain a file value from a later
    // file call.
    if (e.fromFile && fromFile) e.fileValue = value;
    // Set even when the new value equals the old one.
    m_dwChanges |= UEV_CMT_CHANGED;
    return QERR_OK;
}

LONG CTextCmtList::Add(std::u16string_view label, std::u16string_view value, bool fromFile)
{
    if (FindIndex(label) >= 0) return QERR_BAD_LABEL;
    Append(label, value, fromFile);
    return QERR_OK;
}

LONG CTextCmtList::Delete(std::u16string_view label, std::u16string_view /*value*/)
{
    // Checked before the lookup, so a missing label gives QERR_NO_SUCH_COMMENT on an empty list
    // but 0 on a non-empty one.
    if (m_entries.empty()) return QERR_NO_SUCH_COMMENT;
    const LONG index = FindIndex(label);
    if (index < 0) return QERR_OK;
    m_entries.erase(m_entries.begin() + index);
    m_dwChanges |= UEV_CMT_DELETED;
    return QERR_OK;
}

void CTextCmtList::Reset(bool keepFileEntries)
{
    // An empty list sets no bits in either mode.
    if (m_entries.empty()) return;
    if (!keepFileEntries) {
        m_entries.clear();
        m_dwChanges |= UEV_CMT_DELETED;
        return;
    }
    for (Entry& e : m_entries) {
        // Values are restored before the erase, which removes only entries not from the file.
        if (e.fromFile) e.value = e.fileValue;
    }
    const auto removed = std::erase_if(m_entries, [](const Entry& e) { return !e.fromFile; });
    // Changed is set whenever a file entry remains, even if its value already equalled its file
    // value.
    if (!m_entries.empty()) m_dwChanges |= UEV_CMT_CHANGED;
    if (removed > 0) m_dwChanges |= UEV_CMT_DELETED;
}

DWORD CTextCmtList::TakeChanges()
{
    const DWORD changes = m_dwChanges;
    m_dwChanges = 0;
    return changes;
}

void CTextCmtList::Append(std::u16string_view label, std::u16string_view value, bool fromFile)
{
    Entry e;
    e.label = label;
    e.value = value;
    if (fromFile) e.fileValue = value;
    e.fromFile = fromFile;
    m_entries.push_back(std::move(e));
    m_dwChanges |= UEV_CMT_ADDED;
}
