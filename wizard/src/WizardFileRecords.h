// The records of a wizard file: their tags and sizes, and the helpers every part of the
// wizard's stored form reads and writes them with.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "archive/QelArchive.h"

namespace wizfile {

// Record tags of the wizard's stored form.
enum : DWORD {
    kTagTemplate = 1000,   // the template's name and page count
    kTagList = 1001,       // the report list (a marker at the sheet's level)
    kTagReportPage = 1002, // a report page (a marker in the list)
    kTagIRItem = 1003,     // an IR image's path (a marker of the IR items in a page)
    kTagComment = 1004,    // a comment or property entry
    kTagTemplateCmts = 1005,
    kTagFileCmts = 1006,
    kTagShownCmts = 1007,
    kTagPhotos = 1008,     // marker of a page's photo paths
    kTagPropList = 1009,
    kTagTemplatePage = 1010,
};

// Bytes each record holds after the common 20-byte head.
inline constexpr size_t kNameFieldBytes = 1024;  // a name as UTF-16 with its terminator
inline constexpr size_t kNameFieldUnits = kNameFieldBytes / 2;
inline constexpr size_t kTemplateFieldBytes = kNameFieldBytes + 2;  // name, page count
inline constexpr size_t kTemplatePageFieldBytes = 10;  // u16 isHeader, u32 IR, u32 photos
inline constexpr size_t kListFieldBytes = 16;
inline constexpr size_t kReportPageFieldBytes = 10;
inline constexpr size_t kPathFieldBytes = kNameFieldBytes;
inline constexpr size_t kEntryFieldBytes = 4;
inline constexpr size_t kPropListFieldBytes = 4;

// The most places a page or columns a list can have: the stored counts are 16-bit.
inline constexpr std::uint32_t kMaxStoredCount = std::numeric_limits<std::int16_t>::max();

// A wizard file that breaks its own rules is damaged: the user is told so (code 59).
[[noreturn]] inline void Damaged(const char* rule) { throw CQelArchiveError{59, rule}; }

// A marker {20, tag, 0, count, 0}.
inline std::vector<std::uint8_t> Marker(DWORD tag, DWORD count = 0)
{
    return QelRecordWriter(tag, 0, count, 0).bytes();
}

// The data record {20, 101, 0, 0, 0} that closes every object of the wizard.
inline std::vector<std::uint8_t> EndRecord() { return QelRecordWriter(TAG_END, 0).bytes(); }

// The record's own fields, when the record holds at least that many; damaged otherwise,
// so that no field is read from outside its record.
inline qel::ByteReader Fields(const QelRecord& rec, size_t bytes, const char* rule)
{
    qel::ByteReader f = rec.fields();
    if (!f.has(bytes)) Damaged(rule);
    return f.sub(bytes);
}

// A count stored in a marker: a negative one (above the signed 32-bit range) is damaged.
inline std::uint32_t Count(const QelRecord& marker)
{
    if (marker.reserved1 > static_cast<DWORD>(std::numeric_limits<std::int32_t>::max()))
        Damaged("a count is not negative");
    return marker.reserved1;
}

}  // namespace wizfile
