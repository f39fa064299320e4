// Copy and paste: a range travels as a fragment in the document file's own form, written
// to an in-memory compound file on the clipboard, with its text beside it.
#include <algorithm>
#include <cstring>

#include "om/Objects.h"
#include "om/Shapes.h"
#include "win/clipboard.h"
#include "win/memory.h"

namespace word {

using model::Pos;

namespace {

// Name of the private clipboard format. Copy and paste each register the same name and so get the
// same format number, which is how PasteFromClipboard finds what CopyToClipboard wrote.
constexpr const char16_t* kFragmentFormat = u"QelWordFragment";
// A fragment larger than this did not come from this program.
constexpr SIZE_T kMaxFragment = 512u * 1024u * 1024u;

// Widens [a, b) to whole fields and, where it crosses a cell's edge, to whole table rows.
void Widen(const model::Story& s, Pos& a, Pos& b)
{
    // The loop repeats until a whole pass changes nothing. Widening to one field or row can make
    // the span touch another field or row, which then needs widening in turn.
    for (bool widened = true; widened;) {
        widened = false;
        const model::Index& idx = s.index();
        for (const model::FieldLoc& f : idx.fields) {
            // A field counts as touched when it starts before b and ends at or after a, its end
            // being its own last unit. For a = 10, b = 15 and a field from 12 to 20, it touches
            // and sticks out, so b becomes 21.
            const bool touches = f.begin < b && f.end >= a;
            if (touches && (f.begin < a || f.end + 1 > b)) {
                a = std::min(a, f.begin);
                b = std::max(b, f.end + 1);
                widened = true;
            }
        }
        for (std::uint32_t t = 0; t < idx.tables.size(); ++t) {
            const model::TableLoc& tl = idx.tables[t];
            // Tables lying wholly before a, or starting at b or later, are skipped without looking
            // at their rows.
            if (tl.end <= a || tl.start >= b) continue;
            for (std::uint32_t r = 0; r < tl.rowCount; ++r) {
                const model::RowLoc& rl = idx.rows[tl.firstRow + r];
                if (rl.mark < a || rl.start >= b) continue;
                // The row is touched; it goes whole unless the span stays inside one cell.
                bool insideOneCell = false;
                for (std::uint32_t c = 0; c < rl.cellCount; ++c) {
                    const model::CellLoc& cl = idx.cells[rl.firstCell + c];
                    // A cell spans from its start to its mark. A span from 40 to 45 in a cell from
                    // 38 to 50 stays inside and leaves the row alone. A span reaching into the
                    // next cell takes the row from its start through its mark.
                    if (a >= cl.start && b <= cl.mark) insideOneCell = true;
                }
                if (insideOneCell) continue;
                if (rl.start < a) {
                    a = rl.start;
                    widened = true;
                }
                if (rl.mark + 1 > b) {
                    b = rl.mark + 1;
                    widened = true;
                }
            }
        }
    }
    // The end is clamped last, so no widening can push it past length minus one; the story's final
    // unit is kept out of the range.
    b = std::min(b, s.length() - 1);
}

HGLOBAL BlockOf(const void* data, SIZE_T size)
{
    // Clipboard data must be movable global memory. The block is filled here and handed back
    // unlocked, ready for SetClipboardData.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    // A zero size skips the copy, so an empty source gives a block that is allocated but
    // unwritten.
    if (size) std::memcpy(p, data, size);
    GlobalUnlock(block);
    return block;
}

bool CopyBlock(HANDLE block, std::vector<BYTE>& out)
{
    // The size is checked before locking, so an oversized block is refused without being read.
    // Whatever GlobalSize reports is copied in full.
    const SIZE_T size = GlobalSize(block);
    if (size > kMaxFragment) return false;
    const void* p = GlobalLock(block);
    if (!p) return false;
    out.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + size);
    GlobalUnlock(block);
    return true;
}

}  // namespace

HRESULT CopyToClipboard(DocObj* doc, std::uint16_t storyNumber, Pos a, Pos b)
{
    model::Story& s = doc->story(storyNumber);
    // b is clamped into the story and a to at most b. Reversed or out-of-range positions therefore
    // give a shortened or empty span rather than a failure.
    b = std::min(b, s.length() - 1);
    a = std::min(a, b);
    Widen(s, a, b);
    model::DocumentContent content;
    // The fragment is stored as a whole document: default built-ins and exactly one main story.
    // Paste insists on that shape when it reads the fragment back.
    content.builtIn = model::DefaultBuiltIns();
    content.stories.push_back(model::StoredStory{model::kMainStory, s.extract(a, b)});
    // A header's range carries no shapes (they live in the main story only).
    if (storyNumber != model::kMainStory) {
        content.stories.front().state.shapes.clear();
        content.stories.front().state.floating.clear();
    }
    CComPtr<IStorage> root;
    // The fragment is built as a storage in memory and then flattened to bytes, because clipboard
    // data has to be one contiguous block.
    if (FAILED(com::CreateMemoryStorage(&root))) return E_OUTOFMEMORY;
    if (HRESULT hr = WriteDocumentStorage(root, content, false); FAILED(hr)) return hr;
    std::vector<BYTE> bytes;
    if (FAILED(com::StorageToBytes(root, bytes))) return WDE_CMD_FAILED;
    std::u16string text = RangeText(s, a, b);
    // CF_UNICODETEXT expects null-terminated text, so the terminator is counted in the block's
    // size.
    text.push_back(u'\0');

    const UINT format = RegisterClipboardFormatW(kFragmentFormat);
    HGLOBAL fragment = BlockOf(bytes.data(), bytes.size());
    HGLOBAL unicode = BlockOf(text.data(), text.size() * sizeof(char16_t));
    // Nothing reaches the clipboard unless the format, both blocks and the clipboard itself are
    // all available. Any block still held here is freed.
    if (!format || !fragment || !unicode || !OpenClipboard(nullptr)) {
        if (fragment) GlobalFree(fragment);
        if (unicode) GlobalFree(unicode);
        return WDE_CMD_FAILED;
    }
    // Emptying first clears the previous contents, so the fragment and its plain text are offered
    // together. After SetClipboardData the system holds the blocks, and they are not freed here.
    EmptyClipboard();
    SetClipboardData(format, fragment);
    SetClipboardData(CF_UNICODETEXT, unicode);
    CloseClipboard();
    return S_OK;
}

HRESULT PasteFromClipboard(DocObj* doc, std::uint16_t storyNumber, model::Anchor& anchor)
{
    std::vector<BYTE> bytes;
    std::u16string text;
    bool haveFragment = false;
    bool haveText = false;
    const UINT format = RegisterClipboardFormatW(kFragmentFormat);
    if (!OpenClipboard(nullptr)) return WDE_CMD_FAILED;
    // The fragment is preferred. Plain text is read only when no fragment block exists or it could
    // not be copied.
    if (HANDLE block = GetClipboardData(format)) haveFragment = CopyBlock(block, bytes);
    if (!haveFragment) {
        if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
            std::vector<BYTE> raw;
            if (CopyBlock(block, raw)) {
                // UTF-16 units, low byte first, up to the first null.
                for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
                    // The loop needs two bytes per unit, so a trailing odd byte is never read.
                    const char16_t unit = static_cast<char16_t>(raw[i] | (raw[i + 1] << 8));
                    if (unit == 0) break;
                    text.push_back(unit);
                }
                // haveText is set even for empty text, so an empty text block still replaces the
                // anchor's span with nothing.
                haveText = true;
            }
        }
    }
    // The clipboard is closed before any parsing, so it is held only while the blocks are copied
    // out.
    CloseClipboard();
    // Without a fragment, the text replaces the anchor's span. With neither format on the
    // clipboard the paste is unavailable.
    if (!haveFragment) return haveText ? ReplaceText(doc, storyNumber, anchor, text) : WDE_NOT_AVAIL;

    // The fragment is outside bytes like any file: read with the same checks.
    CComPtr<IStorage> root;
    if (FAILED(com::OpenMemoryStorage(bytes.data(), bytes.size(), &root))) return WDE_NOT_AVAIL;
    model::DocumentContent content;
    // A fragment holding anything but exactly one story is refused; copy always writes one.
    if (FAILED(ReadDocumentStorage(root, content)) || content.stories.size() != 1) return WDE_NOT_AVAIL;
    model::StoryState fragment = std::move(content.stories.front().state);
    // A story other than the main one cannot take shapes, so a fragment carrying any is refused
    // whole.
    if (storyNumber != model::kMainStory && (!fragment.shapes.empty() || !fragment.floating.empty())) return WDE_NOT_AVAIL;

    // Controls are made anew from their stored state, so a copy carries its source's.
    const auto make = [&](std::shared_ptr<model::ShapeObject>& object, GUID& clsid, const std::u16string& progId,
                          float width, float height) {
        // Only objects read back as stored data are recreated as controls. Any other shape object
        // is kept as it was read.
        auto stored = std::dynamic_pointer_cast<StoredObject>(object);
        if (!stored) return;
        const SIZEL extent{PointsToHimetric(width), PointsToHimetric(height)};
        std::shared_ptr<Control> control;
        // The stored class id is tried first. If that fails and a ProgID was stored, the id found
        // by name is tried, and on success it is written back into the record. If both fail, the
        // record keeps its stored object.
        if (FAILED(NewControl(doc, clsid, stored->storage, &extent, control)) && !progId.empty()) {
            CLSID byName{};
            if (SUCCEEDED(CLSIDFromProgID(progId.c_str(), &byName)) &&
                SUCCEEDED(NewControl(doc, byName, stored->storage, &extent, control)))
                clsid = byName;
        }
        if (control) object = control;
    };
    // Inline shapes are recreated only when they are controls; floating shapes always go through
    // make.
    for (auto& rec : fragment.shapes)
        if (rec.kind == model::kShapeControl) make(rec.object, rec.clsid, rec.progId, rec.width, rec.height);
    for (auto& rec : fragment.floating) make(rec.object, rec.clsid, rec.progId, rec.width, rec.height);

    // A bookmark whose name the document already has stays behind.
    std::erase_if(fragment.bookmarks, [&](const model::BookmarkRec& incoming) {
        // Names are compared with SameName against the main story's bookmarks and, when pasting
        // into another story, against that story's bookmarks too.
        for (const auto& b : doc->main().state().bookmarks)
            if (model::SameName(b.name, incoming.name)) return true;
        if (storyNumber != model::kMainStory) {
            for (const auto& b : doc->story(storyNumber).state().bookmarks)
                if (model::SameName(b.name, incoming.name)) return true;
        }
        return false;
    });

    // The fragment's last unit is not counted, so n is the length the anchor covers once the
    // fragment is in.
    const Pos n = static_cast<Pos>(fragment.units.size() - 1);
    const bool startsWithTable = !fragment.tables.empty() && fragment.tables.front().start == 0;
    return doc->edit(storyNumber, [&](model::Story& s) -> HRESULT {
        const Pos a = anchor.start;
        // The anchor's span is erased first, so pasting over a selection replaces it.
        if (s.eraseSpan(a, anchor.end) != model::Status::Ok) return WDE_NOT_AVAIL;
        // The start is clamped to length minus one and then moved to a point where insertion is
        // allowed.
        Pos p = s.insertionPoint(std::min(a, s.length() - 1));
        const std::u16string_view units = s.units();
        // A table begins a paragraph.
        if (startsWithTable && p > 0 && units[p - 1] != model::kParagraph) {
            // The break takes the format of the unit before it, and p moves past it. A table
            // pasted mid-paragraph thus starts a new paragraph that looks like the one it split.
            if (s.insert(p, u"\r", s.formatAt(p - 1)) != model::Status::Ok) return WDE_NOT_AVAIL;
            ++p;
        }
        if (s.insertFragment(p, fragment) != model::Status::Ok) return WDE_NOT_AVAIL;
        // The anchor is left covering exactly the inserted fragment, starting after any break that
        // was added.
        anchor.start = p;
        anchor.end = p + n;
        return S_OK;
    });
}

}  // namespace word
