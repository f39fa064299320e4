// The text comments of an image: label/value pairs in insertion order, with the value each
// entry had in the image file, persisted in the SDK's archive and written into FFF files as
// a text record with non-ASCII characters escaped in hexadecimal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QelObject.h"

class CTextCmtList : public CQelObject {
public:
    struct Entry {
        std::u16string label;
        std::u16string value;
        // The value as the image file gave it; Reset(true) brings it back.
        std::u16string fileValue;
        bool fromFile = false;
    };

    CTextCmtList() = default;
    ~CTextCmtList() override = default;

    // The list's own nested object in the archive. Loading replaces the whole list, drops
    // entries that lack one of their three texts and sets added | deleted. Failures throw
    // CQelArchiveError (36 for a malformed object).
    virtual void SerializeList(CQelArchive& ar);
    // The older record stream: `count` label and value text records in pairs. Loading
    // replaces the list with the pairs read, each taking fromFile; storing writes the
    // first `count` entries (at most the list's length). Returns 0 or a QelError code;
    // a failed load leaves the list as it was.
    virtual LONG SerializeList(CLegacyStream& stream, ULONG count, bool fromFile);

    // Labels compare without regard to case; values are kept as given.
    // 0, or 34 when no entry has the label.
    LONG GetByName(std::u16string_view label, std::u16string& value) const;
    // The index of the first entry with the label, or -1.
    LONG FindIndex(std::u16string_view label) const;
    // 0; 43 for a negative index, 34 past the end.
    LONG GetAt(LONG index, std::u16string& label, std::u16string& value) const;
    LONG GetCount() const;
    // Replaces the value of an entry with the label (and its file value when both the entry
    // and the call are from the file), or appends a new entry. Always 0.
    LONG SetByName(std::u16string_view label, std::u16string_view value, bool fromFile);
    // 41 when the label exists; otherwise appends and returns 0.
    LONG Add(std::u16string_view label, std::u16string_view value, bool fromFile);
    // Removes the first entry with the label (the value is not compared). 34 for an empty
    // list; 0 otherwise, also when nothing matched.
    LONG Delete(std::u16string_view label, std::u16string_view value);
    // Removes every entry, or with keepFileEntries removes the user's entries and gives the
    // file's entries their file values back.
    void Reset(bool keepFileEntries);

    const std::vector<Entry>& Entries() const { return m_entries; }

    // The pending change bits (UEV_CMT_ADDED, UEV_CMT_CHANGED, UEV_CMT_DELETED).
    DWORD GetChanges() const { return m_dwChanges; }
    // Returns the pending bits and clears them, as the image component does for its hint.
    DWORD TakeChanges();
    void ClearChanges() { m_dwChanges = 0; }

private:
    void Append(std::u16string_view label, std::u16string_view value, bool fromFile);

    std::vector<Entry> m_entries;
    DWORD m_dwChanges = 0;
};

// The FFF text-comment record (record type 35).
namespace qelsdk {

// The escaped 8-bit form of a comment text: printable ASCII as it stands (a backslash
// doubled), every other UTF-16 unit as a backslash and four lower-case hex digits.
std::string EncodeCmtText(std::u16string_view text);
// The reverse. A backslash not followed by a backslash or four hex digits stays as it is;
// a byte above 0x7F outside an escape is taken as Windows-1252.
std::u16string DecodeCmtText(std::string_view text);

// The record for the list: the 12-byte header, one index, label and value line per entry
// with a label, and a terminating 0. Empty for an empty list.
std::vector<std::uint8_t> BuildFffCmtRecord(const CTextCmtList& list);

// Reads a record into the list: the list is reset keeping its file entries, then each
// label line with its value line is set from the file. Text that does not follow the
// record's line form ends the reading; the entries read so far stay. 0, or 3 when the
// record is too short for its header (the list is then left alone).
LONG ReadFffCmtRecord(CTextCmtList& list, std::span<const std::uint8_t> record);

}  // namespace qelsdk
