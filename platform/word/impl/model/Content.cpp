/*
 * Serialises a document's stories, tables, fields, shapes, bookmarks, variables and properties
 * into a tagged binary stream, and reads such a stream back while checking it. WriteContent emits
 * a header (magic, major and minor version, flags) followed by records, each a four-byte tag, a
 * u32 payload size and the payload. ReadContent walks those records one by one through a bounded
 * sub-reader, so a record can never read into its neighbour. Records that refer to a story
 * (tables, fields, shapes, bookmarks) must come after that story's own record. The finished
 * content is handed out only after every story passes its invariant check.
 */
#include "model/Content.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "bytes/ByteCursor.h"
#include "word/errors.h"

namespace word::model {

namespace {

// Only a stream whose major version equals this one is read; the minor version is written but
// ignored on reading.
constexpr std::uint16_t kMajor = 1;
constexpr std::uint16_t kMinor = 0;
// Bit in the header's u32 flags word; ReadContent sets isTemplate from this bit alone and ignores
// the other bits.
constexpr std::uint32_t kTemplateFlag = 1;

// Packs a four-character literal into the four bytes written as a record tag; the fifth char of
// the array is the literal's terminator and is dropped.
constexpr std::array<std::uint8_t, 4> Tag(const char (&t)[5]) { return {std::uint8_t(t[0]), std::uint8_t(t[1]), std::uint8_t(t[2]), std::uint8_t(t[3])}; }

constexpr auto kMagic = Tag("QWDC");
constexpr auto kAttm = Tag("ATTM");
constexpr auto kStry = Tag("STRY");
constexpr auto kTabl = Tag("TABL");
constexpr auto kFlds = Tag("FLDS");
constexpr auto kBkmk = Tag("BKMK");
constexpr auto kIshp = Tag("ISHP");
constexpr auto kFshp = Tag("FSHP");
constexpr auto kDvar = Tag("DVAR");
constexpr auto kBprp = Tag("BPRP");
constexpr auto kCprp = Tag("CPRP");

// A story number is accepted on reading only if it is the main story or lies in the inclusive
// header/footer range.
bool ValidStoryNumber(std::uint16_t n) { return n == kMainStory || (n >= kFirstHeaderFooterStory && n <= kLastHeaderFooterStory); }

// Maps lower-case ASCII and Latin-1 letters to upper case by subtracting 32, so that SameName
// compares names case-insensitively; other units are returned unchanged.
char16_t Fold(char16_t c)
{
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // 0xF7 (the division sign) sits inside the Latin-1 lower-case range but has no upper-case
    // partner, so it is skipped.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

// Accepts ASCII letters and the Latin-1 and Latin Extended letters from 0xC0 to 0x24F, leaving out
// the multiplication and division signs.
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7); }

// ---------------------------------------------------------------------------------------
// Writing

void String(qel::ByteWriter& w, std::u16string_view s)
{
    // A string is stored as its length in UTF-16 units, followed by the units themselves, with no
    // terminator.
    w.u32(static_cast<std::uint32_t>(s.size()));
    w.wideChars(s);
}

// Writes a property value as its u16 type followed by a payload whose layout depends on that type.
void Value(qel::ByteWriter& w, const PropertyValue& v)
{
    // VT_I2 values are stored as VT_I4, and ReadValue accepts only the wider type; for example, a
    // short of 7 is written as type I4 with an i32 of 7.
    const std::uint16_t vt = v.vt == kVtI2 ? kVtI4 : v.vt;
    w.u16(vt);
    switch (vt) {
    case kVtBstr: String(w, v.text); break;
    case kVtI4: w.i32(static_cast<std::int32_t>(v.number)); break;
    // A boolean is stored as the i16 -1 for true and 0 for false, whatever non-zero number the
    // value held.
    case kVtBool: w.i16(v.number != 0 ? -1 : 0); break;
    default: w.f64(v.number); break;  // VT_R8, VT_DATE
    }
}

// A GUID takes 16 bytes, written field by field: 4 + 2 + 2 + 8.
void Class(qel::ByteWriter& w, const GUID& g)
{
    w.u32(g.Data1);
    w.u16(g.Data2);
    w.u16(g.Data3);
    w.bytes(g.Data4, 8);
}

// Writes one record: the tag, then a placeholder size, then the payload, then the real size
// patched in; a 12-byte payload gives a size of 12, which counts only the bytes after the size
// field.
template <class Fn>
void Record(qel::ByteWriter& w, const std::array<std::uint8_t, 4>& tag, Fn payload)
{
    w.bytes(tag.data(), tag.size());
    const std::size_t sizeAt = w.size();
    w.u32(0);
    payload();
    w.patchU32(sizeAt, static_cast<std::uint32_t>(w.size() - sizeAt - 4));
}

// A built-in property counts as set only when it differs from the typed default that
// DefaultBuiltIns builds for its slot.
bool IsDefault(const PropertyValue& v, std::size_t item)
{
    return v == DefaultBuiltIns()[item];
}

}  // namespace

// The position in this table is the property's identity; the stream stores a property as its index
// plus one, and the reader requires that the type match this column.
const std::array<BuiltInInfo, kBuiltInCount>& BuiltInProperties()
{
    static const std::array<BuiltInInfo, kBuiltInCount> table = {{
        {u"Title", kVtBstr},
        {u"Subject", kVtBstr},
        {u"Author", kVtBstr},
        {u"Keywords", kVtBstr},
        {u"Comments", kVtBstr},
        {u"Template", kVtBstr},
        {u"Last author", kVtBstr},
        {u"Revision number", kVtBstr},
        {u"Application name", kVtBstr},
        {u"Last print date", kVtDate},
        {u"Creation date", kVtDate},
        {u"Last save time", kVtDate},
        {u"Total editing time", kVtI4},
        {u"Number of pages", kVtI4},
        {u"Number of words", kVtI4},
        {u"Number of characters", kVtI4},
        {u"Security", kVtI4},
        {u"Category", kVtBstr},
        {u"Format", kVtBstr},
        {u"Manager", kVtBstr},
        {u"Company", kVtBstr},
        {u"Number of bytes", kVtI4},
        {u"Number of lines", kVtI4},
        {u"Number of paragraphs", kVtI4},
        {u"Number of slides", kVtI4},
        {u"Number of notes", kVtI4},
        {u"Number of hidden Slides", kVtI4},
        {u"Number of multimedia clips", kVtI4},
        {u"Hyperlink base", kVtBstr},
        {u"Number of characters (with spaces)", kVtI4},
    }};
    return table;
}

// Every default is an empty value carrying its slot's type, so a reader starts with all built-ins
// present but unset.
std::array<PropertyValue, kBuiltInCount> DefaultBuiltIns()
{
    std::array<PropertyValue, kBuiltInCount> out{};
    for (std::size_t i = 0; i < kBuiltInCount; ++i) out[i].vt = BuiltInProperties()[i].vt;
    return out;
}

// Names of different lengths never match; otherwise each unit is compared after folding, so
// "Émile" and "émile" are equal.
bool SameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

// A valid name has 1 to 40 units, starts with a letter or underscore, and contains only letters,
// digits and underscores.
bool IsValidBookmarkName(std::u16string_view name)
{
    if (name.empty() || name.size() > 40) return false;
    if (!IsLetter(name[0]) && name[0] != u'_') return false;
    for (char16_t c : name) {
        if (!IsLetter(c) && !(c >= u'0' && c <= u'9') && c != u'_') return false;
    }
    return true;
}

// Records go out in this order: template, then per story its text, tables, main-story shapes and
// fields, then one bookmark, variable, built-in and custom record each. The reader requires the
// main story to be the first story, so content.stories must already hold it first.
std::vector<std::uint8_t> WriteContent(const DocumentContent& content)
{
    qel::ByteWriter w;
    w.bytes(kMagic.data(), kMagic.size());
    w.u16(kMajor);
    w.u16(kMinor);
    // All the other flag bits are written as zero.
    w.u32(content.isTemplate ? kTemplateFlag : 0);
    // The template record is written only when there is a name; on reading, a missing record
    // leaves the name empty.
    if (!content.attachedTemplate.empty()) Record(w, kAttm, [&] { String(w, content.attachedTemplate); });
    // The per-story records are written directly after their STRY record, so a reader always finds
    // the story before anything that refers to it.
    for (const StoredStory& story : content.stories) {
        const StoryState& s = story.state;
        Record(w, kStry, [&] {
            w.u16(story.number);
            // A u16 of padding keeps the u32 count that follows 4-byte aligned.
            w.u16(0);
            w.u32(static_cast<std::uint32_t>(s.units.size()));
            w.wideChars(std::u16string_view(s.units.data(), s.units.size()));
            w.u32(static_cast<std::uint32_t>(s.runs.size()));
            for (const Run& r : s.runs) {
                w.u32(r.length);
                w.u8(r.format.bold ? 1 : 0);
                // Each run takes exactly 12 bytes; the reader relies on that as the smallest run
                // size.
                w.zeros(3);
                w.u32(r.format.color);
            }
        });
        for (const TableRec& t : s.tables) {
            Record(w, kTabl, [&] {
                w.u16(story.number);
                w.u16(0);
                w.u32(t.start);
                w.u8(t.allowAutoFit ? 1 : 0);
                w.u8(t.outsideBorder);
                w.u8(t.insideBorder);
                w.u8(t.rowAlignment);
                w.u32(static_cast<std::uint32_t>(t.rows.size()));
                for (const RowRec& r : t.rows) {
                    w.u32(static_cast<std::uint32_t>(r.cells.size()));
                    for (const CellRec& c : r.cells) {
                        w.f32(c.width);
                        w.u8(c.vAlign);
                        w.zeros(3);
                    }
                }
            });
        }
        // Shape records carry no story number, and the reader attaches them to the main story, so
        // they are written only for the main story.
        if (story.number == kMainStory && !s.shapes.empty()) {
            Record(w, kIshp, [&] {
                w.u32(static_cast<std::uint32_t>(s.shapes.size()));
                for (const InlineShapeRec& sh : s.shapes) {
                    w.u8(sh.kind);
                    w.zeros(3);
                    w.f32(sh.width);
                    w.f32(sh.height);
                    w.u32(sh.number);
                    // Only control shapes keep their class; for any other kind, an all-zero GUID
                    // is written.
                    Class(w, sh.kind == kShapeControl ? sh.clsid : GUID{});
                    String(w, sh.progId);
                }
            });
        }
        if (story.number == kMainStory && !s.floating.empty()) {
            Record(w, kFshp, [&] {
                w.u32(static_cast<std::uint32_t>(s.floating.size()));
                for (const FloatingShapeRec& f : s.floating) {
                    w.u32(f.anchor);
                    w.f32(f.left);
                    w.f32(f.top);
                    w.f32(f.width);
                    w.f32(f.height);
                    w.u32(f.number);
                    Class(w, f.clsid);
                    String(w, f.progId);
                }
            });
        }
        if (!s.fields.empty()) {
            Record(w, kFlds, [&] {
                w.u16(story.number);
                w.u16(0);
                w.u32(static_cast<std::uint32_t>(s.fields.size()));
                for (const FieldRec& f : s.fields) {
                    w.u8(f.locked ? 1 : 0);
                    w.zeros(3);
                }
            });
        }
    }
    // All bookmarks from all stories go into a single record, each tagged with its story number,
    // because the reader accepts only one bookmark record.
    std::size_t bookmarks = 0;
    for (const StoredStory& story : content.stories) bookmarks += story.state.bookmarks.size();
    if (bookmarks > 0) {
        Record(w, kBkmk, [&] {
            w.u32(static_cast<std::uint32_t>(bookmarks));
            for (const StoredStory& story : content.stories) {
                for (const BookmarkRec& b : story.state.bookmarks) {
                    w.u16(story.number);
                    w.u16(0);
                    w.u32(b.start);
                    w.u32(b.end);
                    String(w, b.name);
                }
            }
        });
    }
    if (!content.variables.empty()) {
        Record(w, kDvar, [&] {
            w.u32(static_cast<std::uint32_t>(content.variables.size()));
            for (const Variable& v : content.variables) {
                String(w, v.name);
                String(w, v.value);
            }
        });
    }
    // Only non-default built-ins are written, and each one is keyed by its 1-based slot; for
    // example, slot 2 is written with key 3.
    std::uint32_t setBuiltIns = 0;
    for (std::size_t i = 0; i < kBuiltInCount; ++i) setBuiltIns += IsDefault(content.builtIn[i], i) ? 0 : 1;
    if (setBuiltIns > 0) {
        Record(w, kBprp, [&] {
            w.u32(setBuiltIns);
            for (std::size_t i = 0; i < kBuiltInCount; ++i) {
                if (IsDefault(content.builtIn[i], i)) continue;
                w.u32(static_cast<std::uint32_t>(i + 1));
                Value(w, content.builtIn[i]);
            }
        });
    }
    if (!content.custom.empty()) {
        Record(w, kCprp, [&] {
            w.u32(static_cast<std::uint32_t>(content.custom.size()));
            for (const CustomProperty& p : content.custom) {
                String(w, p.name);
                w.u32(p.type);
                Value(w, p.value);
            }
        });
    }
    return w.take();
}

// ---------------------------------------------------------------------------------------
// Reading: every count is checked against what is left before anything is allocated.

namespace {

// Turns a broken rule into the read error, storing the rule's text for the caller when a string
// was supplied.
struct Reader {
    std::string* why;
    HRESULT bad(const char* rule)
    {
        if (why) *why = rule;
        return WDE_BAD_FILE;
    }
};

// A count of items each at least `minSize` bytes long must fit in what is left.
bool CountFits(const qel::ByteReader& r, std::uint32_t count, std::size_t minSize)
{
    // Dividing the remaining byte count avoids overflowing count * minSize; with 10 bytes left and
    // minSize 4, at most 2 items fit, so a count of 3 fails.
    return r.ok() && count <= r.remaining() / minSize;
}

bool ReadString(qel::ByteReader& r, std::u16string& out)
{
    const std::uint32_t n = r.u32();
    // A zero length is accepted even after the reader has failed, since it needs no bytes; r.ok()
    // afterwards still reports that failure.
    if (!CountFits(r, n, 2) && n != 0) return false;
    out = r.wideChars(n);
    return r.ok();
}

// The value is reset first, so a failed read never leaves parts of an earlier value behind.
bool ReadValue(qel::ByteReader& r, PropertyValue& v)
{
    v = PropertyValue{};
    v.vt = r.u16();
    switch (v.vt) {
    case kVtBstr: return ReadString(r, v.text);
    case kVtI4: v.number = r.i32(); break;
    // Any non-zero i16 is normalised to -1, the same form that Value writes.
    case kVtBool: v.number = r.i16() != 0 ? -1 : 0; break;
    case kVtR8:
    case kVtDate: {
        const double d = r.f64();
        // A date or number that is not a number cannot come from a property.
        if (d != d) return false;
        v.number = d;
        break;
    }
    // Any type outside these five is rejected, VT_I2 included.
    default: return false;
    }
    return r.ok();
}

// Data4 is copied only after the whole 16 bytes have been read successfully.
bool ReadClass(qel::ByteReader& r, GUID& g)
{
    g.Data1 = r.u32();
    g.Data2 = r.u16();
    g.Data3 = r.u16();
    const auto rest = r.bytes(8);
    if (!r.ok()) return false;
    std::copy(rest.begin(), rest.end(), g.Data4);
    return true;
}

// A length on a page: a number, not negative, no larger than a sheet.
bool PageLength(float v) { return v >= 0 && v <= 22 * 72.0f; }
// Both limits are 22 * 72 = 1584; the values 0 and ±1584 pass, while a NaN fails every comparison
// and so is rejected.
bool PagePosition(float v) { return v >= -22 * 72.0f && v <= 22 * 72.0f; }

// Returns the first story with that number, or null; a stored story number never repeats, so the
// first match is the only one.
StoredStory* FindStory(std::vector<StoredStory>& stories, std::uint16_t number)
{
    for (StoredStory& s : stories) {
        if (s.number == number) return &s;
    }
    return nullptr;
}

}  // namespace

// On failure, out is left untouched, the error comes back with the broken rule in why, and nothing
// partial is kept; on success, out is replaced entirely and why is cleared.
HRESULT ReadContent(std::span<const std::uint8_t> bytes, DocumentContent& out, std::string* why)
{
    Reader bad{why};
    qel::ByteReader r(bytes);
    const auto magic = r.bytes(4);
    if (!r.ok() || !std::equal(magic.begin(), magic.end(), kMagic.begin())) return bad.bad("the stream starts with QWDC");
    const std::uint16_t major = r.u16();
    r.u16();  // a higher minor only adds what we skip
    const std::uint32_t flags = r.u32();
    if (!r.ok()) return bad.bad("the header is complete");
    // A different major version is refused even when the stream is otherwise well formed.
    if (major != kMajor) return bad.bad("the major version is one we read");

    DocumentContent content;
    content.isTemplate = (flags & kTemplateFlag) != 0;
    // Built-ins start at their typed defaults, so a stream without a BPRP record reads back as all
    // unset.
    content.builtIn = DefaultBuiltIns();
    bool seenBookmarks = false;
    bool seenVariables = false;
    bool seenBuiltIns = false;
    bool seenCustom = false;
    // Fields records per story, checked against the story's markers at the end.
    std::uint32_t nextId = 1;

    // Each pass handles one record: a header, then its payload through a sub-reader p limited to
    // size bytes.
    while (r.remaining() > 0) {
        const auto tagBytes = r.bytes(4);
        const std::uint32_t size = r.u32();
        if (!r.ok()) return bad.bad("a record header is complete");
        if (size > r.remaining()) return bad.bad("a record lies inside the stream");
        // Reading past the payload fails only p, which is how the truncation checks below detect a
        // short record.
        qel::ByteReader p = r.sub(size);
        std::array<std::uint8_t, 4> tag{};
        std::copy(tagBytes.begin(), tagBytes.end(), tag.begin());

        if (tag == kAttm) {
            if (!ReadString(p, content.attachedTemplate)) return bad.bad("the template name is complete");
        } else if (tag == kStry) {
            StoredStory story;
            story.number = p.u16();
            p.u16();
            const std::uint32_t n = p.u32();
            if (!p.ok() || !ValidStoryNumber(story.number)) return bad.bad("a story has a known number");
            if (FindStory(content.stories, story.number)) return bad.bad("a story is stored once");
            // A story needs at least one unit.
            if (n == 0 || !CountFits(p, n, 2)) return bad.bad("a story's units lie inside its record");
            // Units are decoded by hand as little-endian pairs; CountFits above guarantees that
            // all 2 * n bytes are there.
            const auto raw = p.bytes(std::size_t{n} * 2);
            story.state.units.resize(n);
            for (std::uint32_t i = 0; i < n; ++i)
                story.state.units[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
            const std::uint32_t runs = p.u32();
            if (!CountFits(p, runs, 12)) return bad.bad("a story's runs lie inside its record");
            story.state.runs.clear();
            story.state.runs.reserve(runs);
            // The total is held in 64 bits so that many large u32 run lengths cannot wrap around;
            // for example, 5 units with runs 2 and 3 pass, while runs 2 and 2 fail.
            std::uint64_t total = 0;
            for (std::uint32_t i = 0; i < runs; ++i) {
                Run run;
                run.length = p.u32();
                const std::uint8_t bold = p.u8();
                p.skip(3);
                run.format.bold = bold != 0;
                run.format.color = p.u32();
                if (run.length == 0) return bad.bad("a run is not empty");
                total += run.length;
                story.state.runs.push_back(run);
            }
            if (!p.ok() || total != n) return bad.bad("the runs cover the story's units");
            content.stories.push_back(std::move(story));
        } else if (tag == kTabl) {
            const std::uint16_t number = p.u16();
            p.u16();
            StoredStory* story = FindStory(content.stories, number);
            if (!p.ok() || !story) return bad.bad("a table follows its story");
            TableRec t;
            // nextId is shared by tables, rows, cells, fields, shapes and bookmarks, so every id
            // in the document is distinct and follows reading order.
            t.id = nextId++;
            t.start = p.u32();
            t.allowAutoFit = p.u8() != 0;
            t.outsideBorder = p.u8();
            t.insideBorder = p.u8();
            t.rowAlignment = p.u8();
            const std::uint32_t rows = p.u32();
            // A table must start on an existing unit: with 5 units, starts 0 to 4 are accepted.
            if (!p.ok() || t.start >= story->state.units.size()) return bad.bad("a table starts inside its story");
            if (rows == 0 || !CountFits(p, rows, 4)) return bad.bad("a table's rows lie inside its record");
            // The three accepted alignment values are 0, 1 and 2, which the rule text names left,
            // centre and right.
            if (t.rowAlignment > 2) return bad.bad("a row alignment is left, centre or right");
            t.rows.reserve(rows);
            for (std::uint32_t i = 0; i < rows; ++i) {
                RowRec row;
                row.id = nextId++;
                const std::uint32_t cells = p.u32();
                if (cells == 0 || !CountFits(p, cells, 8)) return bad.bad("a row's cells lie inside its record");
                row.cells.reserve(cells);
                for (std::uint32_t c = 0; c < cells; ++c) {
                    CellRec cell;
                    cell.id = nextId++;
                    cell.width = p.f32();
                    cell.vAlign = p.u8();
                    p.skip(3);
                    if (!(cell.width >= 0 && cell.width <= 22 * 72.0f)) return bad.bad("a cell width is a length on a page");
                    // Only the values 0, 1 and 3 are accepted; 2 is rejected.
                    if (cell.vAlign != 0 && cell.vAlign != 1 && cell.vAlign != 3) return bad.bad("a cell alignment is known");
                    row.cells.push_back(cell);
                }
                t.rows.push_back(std::move(row));
            }
            if (!p.ok()) return bad.bad("a table record is complete");
            // Starts must strictly increase, so two tables can never share a start.
            if (!story->state.tables.empty() && story->state.tables.back().start >= t.start)
                return bad.bad("tables are stored in story order");
            story->state.tables.push_back(std::move(t));
        } else if (tag == kFlds) {
            const std::uint16_t number = p.u16();
            p.u16();
            const std::uint32_t n = p.u32();
            StoredStory* story = FindStory(content.stories, number);
            if (!p.ok() || !story) return bad.bad("fields follow their story");
            // A second fields record for a story is refused once the first one has added fields.
            if (!story->state.fields.empty()) return bad.bad("a story's fields are stored once");
            if (!CountFits(p, n, 4)) return bad.bad("the fields lie inside their record");
            story->state.fields.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                FieldRec f;
                f.id = nextId++;
                f.locked = p.u8() != 0;
                p.skip(3);
                story->state.fields.push_back(f);
            }
            if (!p.ok()) return bad.bad("the fields record is complete");
        } else if (tag == kIshp || tag == kFshp) {
            // The minimum item sizes include the 16-byte GUID and the 4-byte string length: 36
            // bytes for an inline shape and 44 for a floating one.
            const bool inline_ = tag == kIshp;
            StoredStory* story = FindStory(content.stories, kMainStory);
            if (!story) return bad.bad("shapes follow the main story");
            if (inline_ ? !story->state.shapes.empty() : !story->state.floating.empty()) return bad.bad("shapes are stored once");
            const std::uint32_t n = p.u32();
            if (!CountFits(p, n, inline_ ? 36 : 44)) return bad.bad("the shapes lie inside their record");
            for (std::uint32_t i = 0; i < n; ++i) {
                // Floating shapes store no kind and are read as controls; inline shapes store no
                // position and keep 0, which passes PagePosition.
                std::uint8_t kind = kShapeControl;
                Pos anchor = 0;
                float left = 0, top = 0;
                if (inline_) {
                    kind = p.u8();
                    p.skip(3);
                } else {
                    anchor = p.u32();
                    left = p.f32();
                    top = p.f32();
                }
                const float width = p.f32();
                const float height = p.f32();
                const std::uint32_t number = p.u32();
                GUID clsid{};
                std::u16string progId;
                if (!ReadClass(p, clsid) || !ReadString(p, progId)) return bad.bad("a shape record is complete");
                // The checks run only after the whole item has been read, so a truncated item is
                // reported as incomplete rather than as invalid.
                if (kind != kShapeControl && kind != kShapePicture) return bad.bad("a shape is a control or a picture");
                if (!PageLength(width) || !PageLength(height)) return bad.bad("a shape's size is a length on a page");
                if (!PagePosition(left) || !PagePosition(top)) return bad.bad("a shape's place lies near its page");
                if (number == 0) return bad.bad("a shape names its object");
                if (inline_) {
                    InlineShapeRec sh;
                    sh.id = nextId++;
                    sh.kind = kind;
                    sh.width = width;
                    sh.height = height;
                    sh.number = number;
                    sh.clsid = clsid;
                    sh.progId = std::move(progId);
                    story->state.shapes.push_back(std::move(sh));
                } else {
                    // The anchor must name an existing unit in the main story.
                    if (anchor >= story->state.units.size()) return bad.bad("a floating shape is anchored inside the story");
                    FloatingShapeRec f;
                    f.id = nextId++;
                    f.anchor = anchor;
                    f.left = left;
                    f.top = top;
                    f.width = width;
                    f.height = height;
                    f.number = number;
                    f.clsid = clsid;
                    f.progId = std::move(progId);
                    story->state.floating.push_back(std::move(f));
                }
            }
            if (!p.ok()) return bad.bad("the shapes record is complete");
        } else if (tag == kBkmk) {
            if (seenBookmarks) return bad.bad("bookmarks are stored once");
            seenBookmarks = true;
            const std::uint32_t n = p.u32();
            // 16 bytes is the fixed part of one item: story number, padding, start, end and the
            // name's length.
            if (!CountFits(p, n, 16)) return bad.bad("the bookmarks lie inside their record");
            std::vector<std::u16string> names;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint16_t number = p.u16();
                p.u16();
                BookmarkRec b;
                b.id = nextId++;
                b.start = p.u32();
                b.end = p.u32();
                if (!ReadString(p, b.name)) return bad.bad("a bookmark record is complete");
                StoredStory* story = FindStory(content.stories, number);
                if (!story) return bad.bad("a bookmark follows its story");
                // The end may equal the unit count; with 5 units, the range 2..5 is accepted but
                // 2..6 is not.
                if (b.start > b.end || b.end > story->state.units.size()) return bad.bad("a bookmark lies inside its story");
                if (!IsValidBookmarkName(b.name)) return bad.bad("a bookmark name keeps the naming rule");
                // Names must differ under SameName across every story, checked against all earlier
                // names, so this step costs quadratic time in the bookmark count.
                for (const auto& seen : names) {
                    if (SameName(seen, b.name)) return bad.bad("a bookmark name is used once");
                }
                names.push_back(b.name);
                story->state.bookmarks.push_back(std::move(b));
            }
        } else if (tag == kDvar) {
            if (seenVariables) return bad.bad("variables are stored once");
            seenVariables = true;
            const std::uint32_t n = p.u32();
            // Each variable needs at least 8 bytes, the two string lengths.
            if (!CountFits(p, n, 8)) return bad.bad("the variables lie inside their record");
            content.variables.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                Variable v;
                if (!ReadString(p, v.name) || !ReadString(p, v.value)) return bad.bad("a variable record is complete");
                if (v.name.empty()) return bad.bad("a variable has a name");
                for (const Variable& seen : content.variables) {
                    if (SameName(seen.name, v.name)) return bad.bad("a variable name is used once");
                }
                content.variables.push_back(std::move(v));
            }
        } else if (tag == kBprp) {
            if (seenBuiltIns) return bad.bad("built-in properties are stored once");
            seenBuiltIns = true;
            const std::uint32_t n = p.u32();
            // 6 bytes is a 4-byte slot key plus the value's 2-byte type.
            if (!CountFits(p, n, 6)) return bad.bad("the built-in properties lie inside their record");
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t item = p.u32();
                PropertyValue v;
                if (!ReadValue(p, v)) return bad.bad("a built-in property is complete and typed");
                // Keys are 1-based; a key of 0 or one past the table's end is refused.
                if (item < 1 || item > kBuiltInCount) return bad.bad("a built-in property has a known number");
                // The stored type must equal the table's type, so a date slot holding a VT_BSTR is
                // rejected.
                if (v.vt != BuiltInProperties()[item - 1].vt) return bad.bad("a built-in property has its own type");
                // When a key appears twice, the later value replaces the earlier one.
                content.builtIn[item - 1] = std::move(v);
            }
        } else if (tag == kCprp) {
            if (seenCustom) return bad.bad("custom properties are stored once");
            seenCustom = true;
            const std::uint32_t n = p.u32();
            if (!CountFits(p, n, 10)) return bad.bad("the custom properties lie inside their record");
            content.custom.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                CustomProperty c;
                if (!ReadString(p, c.name)) return bad.bad("a custom property is complete");
                c.type = p.u32();
                if (!ReadValue(p, c.value)) return bad.bad("a custom property is complete and typed");
                // Type codes 1 to 5 are accepted; unlike with variables, the name is neither
                // required nor checked for repeats.
                if (c.type < 1 || c.type > 5) return bad.bad("a custom property has a known type");
                // Names may repeat: a document can carry what an older writer left.
                content.custom.push_back(std::move(c));
            }
        }
        // Any other tag belongs to a later writer and is passed over.
    }

    // This also rejects a stream that has no STRY record at all.
    if (content.stories.empty() || content.stories.front().number != kMainStory)
        return bad.bad("the main story comes first");
    for (StoredStory& story : content.stories) {
        // The rebuilt story must keep every rule an edit keeps.
        const std::string broken = Story(story.state).checkInvariants();
        if (!broken.empty()) return bad.bad("the stored structure matches the story's units");
    }
    // Only a fully checked document ever reaches the caller.
    out = std::move(content);
    if (why) why->clear();
    return S_OK;
}

}  // namespace word::model
