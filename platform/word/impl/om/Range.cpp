// Range, Font and Selection: position pairs on one story.
#include <algorithm>
#include <string>

#include "om/Objects.h"

namespace word {

using model::Pos;

namespace {

// Structural units (shape, cell mark and field markers) that inserted text must not carry, since
// they would create shapes, cells or fields out of plain text.
bool Dropped(char16_t u)
{
    return u == model::kShapeUnit || u == model::kCellMark || u == model::kFieldBegin ||
           u == model::kFieldSeparator || u == model::kFieldEnd;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Helpers shared by Range and Selection

HRESULT RangeArg(Word::Range* range, std::uint16_t& story, Pos& start, Pos& end)
{
    // Reads positions through the Range interface, so any implementation works. Only the main
    // story and the header/footer stories are accepted, with 0 <= start <= end. The end is not
    // checked against the story length here.
    long s = 0;
    long e = 0;
    long t = 0;
    if (!range || FAILED(range->get_Start(&s)) || FAILED(range->get_End(&e)) || FAILED(range->get_StoryType(&t)))
        return E_INVALIDARG;
    const bool known = t == model::kMainStory || (t >= model::kFirstHeaderFooterStory && t <= model::kLastHeaderFooterStory);
    if (!known || s < 0 || e < s) return E_INVALIDARG;
    story = static_cast<std::uint16_t>(t);
    start = static_cast<Pos>(s);
    end = static_cast<Pos>(e);
    return S_OK;
}

// Both positions are clamped to [0, length] and the end is raised to at least the start. With
// length 10, start 12 and end 4 give 10..10.
void SetPositions(const model::Story& story, model::Anchor& anchor, long start, long end)
{
    const long len = static_cast<long>(story.length());
    start = std::clamp(start, 0L, len);
    end = std::clamp(end, 0L, len);
    anchor.start = static_cast<Pos>(start);
    anchor.end = static_cast<Pos>(std::max(start, end));
}

std::u16string RangeText(const model::Story& story, Pos start, Pos end)
{
    const std::u16string_view units = story.units();
    // Only the end is clamped; a start at or past it makes the loop run zero times and returns
    // empty text.
    end = std::min<Pos>(end, story.length());
    std::u16string out;
    // Codes are left out, except the one a range starts inside (a field's Code range):
    // its begin marker lies before the range, so its units are not skipped.
    bool inCode = false;
    // Example: units "x{code|res}y" with { } | as begin, end and separator give "xresy". The field
    // markers and the code are dropped, the result is kept, and a cell mark reads as "\r\a".
    for (Pos p = start; p < end; ++p) {
        const char16_t u = units[p];
        switch (u) {
        case model::kFieldBegin: inCode = true; continue;
        case model::kFieldSeparator: inCode = false; continue;
        case model::kFieldEnd: continue;
        case model::kCellMark: out += u"\r\a"; continue;
        default: break;
        }
        if (!inCode) out += u;
    }
    return out;
}

HRESULT ReplaceText(DocObj* doc, std::uint16_t storyNumber, model::Anchor& anchor, std::u16string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    // Marker units are stripped from the caller's text first, so the stored anchor length below
    // matches what was inserted.
    for (char16_t u : text) {
        if (!Dropped(u)) units += u;
    }
    return doc->edit(storyNumber, [&](model::Story& s) -> HRESULT {
        const Pos a = anchor.start;
        const Pos b = anchor.end;
        // New text takes the look of the first unit it replaces, else of the one before.
        const model::Format format = b > a ? s.formatAt(a) : s.formatAt(a > 0 ? a - 1 : 0);
        // An erase the story refuses stops the edit before anything is inserted.
        if (s.eraseSpan(a, b) != model::Status::Ok) return WDE_NOT_AVAIL;
        // The insert goes at the smaller of the start before the erase and the anchor's start
        // after it, adjusted by insertionPoint. The final p, not a, becomes the new start.
        const Pos p = s.insertionPoint(std::min(anchor.start, a));
        if (s.insert(p, units, format) != model::Status::Ok) return WDE_NOT_AVAIL;
        // The anchor then covers exactly the inserted units; empty text leaves it collapsed at p.
        anchor.start = p;
        anchor.end = p + static_cast<Pos>(units.size());
        return S_OK;
    });
}

// Answers three kinds of question about an anchor; any other type is E_INVALIDARG, with the output
// already VariantInit'ed.
HRESULT Information(DocObj* doc, std::uint16_t storyNumber, const model::Anchor& anchor, long type, VARIANT* out)
{
    if (!out) return E_POINTER;
    VariantInit(out);
    model::Story& s = doc->story(storyNumber);
    switch (type) {
    case wdActiveEndPageNumber: {
        long page = 1;
        // Page lookup is done only in the main story; a header or footer anchor always reports
        // page 1.
        if (storyNumber == model::kMainStory) {
            // The active end: the last unit of a range, the caret itself when collapsed.
            const Pos at = anchor.start == anchor.end ? anchor.start : std::max(anchor.start, anchor.end - 1);
            page = static_cast<long>(doc->layout().pageOf(at));
        }
        out->vt = VT_I4;
        out->lVal = page;
        return S_OK;
    }
    case wdNumberOfPagesInDocument:
        out->vt = VT_I4;
        out->lVal = static_cast<long>(doc->layout().pageCount());
        return S_OK;
    case wdWithInTable:
        out->vt = VT_BOOL;
        // Being inside a table is judged by the start position alone.
        out->boolVal = s.tableAt(anchor.start) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

// ---------------------------------------------------------------------------------------
// Font

namespace {

class FontObj : public Disp<_Font> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FontObj, _Font>(),
        com::Entry<FontObj, _Font, IDispatch>(),
    };
    // The anchor is shared with the Range that made it, so moving that range later also moves what
    // this font reads and changes.
    FontObj(DocObj* doc, std::uint16_t story, std::shared_ptr<model::Anchor> anchor)
        : doc_(doc), story_(story), anchor_(std::move(anchor)) {}

    HRESULT STDMETHODCALLTYPE get_Color(long* prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            if (!doc_->alive()) return WDE_DELETED;
            const auto color = doc_->story(story_).colorOf(anchor_->start, anchor_->end);
            *prop = color ? static_cast<long>(*color) : static_cast<long>(wdUndefined);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_Color(long prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            return doc_->edit(story_, [&](model::Story& s) -> HRESULT {
                // A failed setColor becomes E_INVALIDARG, returned through the document's edit
                // call.
                return s.setColor(anchor_->start, anchor_->end, static_cast<std::uint32_t>(prop)) == model::Status::Ok
                           ? S_OK
                           : E_INVALIDARG;
            });
        });
    }

private:
    CComPtr<DocObj> doc_;
    std::uint16_t story_;
    std::shared_ptr<model::Anchor> anchor_;
};

// ---------------------------------------------------------------------------------------
// Range

class RangeObj : public Disp<Word::Range> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<RangeObj, Word::Range>(),
        com::Entry<RangeObj, Word::Range, IDispatch>(),
    };
    // The shared anchor is also handed to the Font, Tables, Bookmarks, Fields and shape objects
    // this range creates, so they follow its later moves.
    RangeObj(DocObj* doc, std::uint16_t story, std::shared_ptr<model::Anchor> anchor)
        : doc_(doc), story_(story), anchor_(std::move(anchor)) {}

    HRESULT STDMETHODCALLTYPE get_Start(long* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Range.Start");
        // Get clamps the reported value to the story length, so a position left past a shortened
        // story reads as the length.
        return Get(prop, anchor_->start);
    }
    HRESULT STDMETHODCALLTYPE get_End(long* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Range.End");
        return Get(prop, anchor_->end);
    }
    HRESULT STDMETHODCALLTYPE put_Start(long prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Range.Start");
        if (!doc_->alive()) return WDE_DELETED;
        // A start put past the end takes the end with it.
        SetPositions(story(), *anchor_, prop, std::max<long>(prop, anchor_->end));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_End(long prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Range.End");
        if (!doc_->alive()) return WDE_DELETED;
        // The end is clamped first, then it pulls the start back if needed: with 5..8, an end of 3
        // gives 3..3.
        const long len = static_cast<long>(story().length());
        const long end = std::clamp(prop, 0L, len);
        SetPositions(story(), *anchor_, std::min<long>(anchor_->start, end), end);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRange(long Start, long End) override
    {
        if (!doc_->alive()) return WDE_DELETED;
        // Arguments are not swapped: SetRange(8, 3) gives 8..8, because SetPositions raises the
        // end to the start.
        SetPositions(story(), *anchor_, Start, End);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Text(BSTR* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Range.Text");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            return OutText(RangeText(story(), anchor_->start, anchor_->end), prop);
        });
    }
    HRESULT STDMETHODCALLTYPE put_Text(BSTR prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            // The anchor is rewritten by ReplaceText to cover the new text, so the range
            // afterwards spans exactly what was inserted.
            return ReplaceText(doc_, story_, *anchor_, TextOf(prop));
        });
    }
    HRESULT STDMETHODCALLTYPE Delete(VARIANT*, VARIANT*, long* prop) override
    {
        return Guard([&]() -> HRESULT {
            if (prop) *prop = 0;
            if (!doc_->alive()) return WDE_DELETED;
            Pos a = anchor_->start;
            Pos b = anchor_->end;
            // A collapsed range takes the unit after it; the final mark stays.
            if (a == b) b = a + 1;
            const Pos before = story().length();
            const HRESULT hr = doc_->edit(story_, [&](model::Story& s) -> HRESULT {
                return s.eraseSpan(a, b) == model::Status::Ok ? S_OK : WDE_NOT_AVAIL;
            });
            if (FAILED(hr)) return hr;
            // The count returned is the real drop in story length, which can be smaller than b - a
            // when units are kept.
            if (prop) *prop = static_cast<long>(before - story().length());
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Select() override
    {
        WORD_FAIL_POINT(doc_.p, "Range.Select");
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            // There is one selection per document. On another story it gets a fresh anchor in this
            // story. On the same story only positions are copied, so the selection and this range
            // never share an anchor.
            SelectionObj& sel = doc_->selection();
            if (sel.story_ != story_) {
                sel.story_ = story_;
                sel.anchor_ = story().makeAnchor(anchor_->start, anchor_->end);
            } else {
                *sel.anchor_ = *anchor_;
            }
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Collapse(VARIANT* Direction) override
    {
        if (!doc_->alive()) return WDE_DELETED;
        long direction = wdCollapseStart;
        // Any direction other than wdCollapseStart collapses to the end.
        if (FAILED(OptLong(Direction, wdCollapseStart, &direction))) return E_INVALIDARG;
        if (direction == wdCollapseStart) anchor_->end = anchor_->start;
        else anchor_->start = anchor_->end;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bold(long* prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            if (!doc_->alive()) return WDE_DELETED;
            const auto bold = story().boldOf(anchor_->start, anchor_->end);
            *prop = bold ? (*bold ? -1 : 0) : static_cast<long>(wdUndefined);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_Bold(long prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            return doc_->edit(story_, [&](model::Story& s) -> HRESULT {
                // Any non-zero value turns bold on; 0 turns it off.
                return s.setBold(anchor_->start, anchor_->end, prop != 0) == model::Status::Ok ? S_OK : E_INVALIDARG;
            });
        });
    }
    HRESULT STDMETHODCALLTYPE get_Font(_Font** prop) override
    {
        return Guard([&] { return MakeFont(doc_, story_, anchor_, prop); });
    }
    HRESULT STDMETHODCALLTYPE Information(long Type, VARIANT* prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            return word::Information(doc_, story_, *anchor_, Type, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Tables(Tables** prop) override
    {
        // Range passes false as the scope's last field where Selection passes true; the anchor
        // itself is shared with the collection.
        return Guard([&] { return MakeTables(doc_, Scope{story_, anchor_, false}, prop); });
    }
    HRESULT STDMETHODCALLTYPE get_Bookmarks(Bookmarks** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Range.Bookmarks");
        return Guard([&] { return MakeBookmarks(doc_, Scope{story_, anchor_, false}, prop); });
    }
    HRESULT STDMETHODCALLTYPE get_Fields(Fields** prop) override
    {
        return Guard([&] { return MakeFields(doc_, Scope{story_, anchor_, false}, prop); });
    }
    HRESULT STDMETHODCALLTYPE get_StoryType(long* prop) override
    {
        // The story number is reported without checking that the document is alive.
        if (!prop) return E_POINTER;
        *prop = story_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_InlineShapes(Word::InlineShapes** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Range.InlineShapes");
        return Guard([&] { return MakeInlineShapes(doc_, Scope{story_, anchor_, false}, prop); });
    }
    HRESULT STDMETHODCALLTYPE get_ShapeRange(Word::ShapeRange** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Range.ShapeRange");
        return Guard([&] { return MakeShapeRange(doc_, Scope{story_, anchor_, false}, nullptr, prop); });
    }
    HRESULT STDMETHODCALLTYPE Copy() override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            const Pos start = anchor_->start;
            const Pos end = anchor_->end;
            const HRESULT hr = CopyToClipboard(doc_, story_, start, end);
            // Positions are read before the copy and traced only on success, and only when the
            // document has an app.
            if (SUCCEEDED(hr)) Trace("copy " + std::to_string(start) + "-" + std::to_string(end));
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE Paste() override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            // The start is kept before pasting because PasteFromClipboard rewrites *anchor_.
            const Pos start = anchor_->start;
            const HRESULT hr = PasteFromClipboard(doc_, story_, *anchor_);
            if (SUCCEEDED(hr)) Trace("paste " + std::to_string(start));
            return hr;
        });
    }

private:
    // The story is looked up on every call rather than cached.
    model::Story& story() { return doc_->story(story_); }
    void Trace(std::string line)
    {
        if (AppObj* app = doc_->app()) app->trace(std::move(line));
    }
    HRESULT Get(long* prop, Pos value)
    {
        if (!prop) return E_POINTER;
        if (!doc_->alive()) return WDE_DELETED;
        *prop = static_cast<long>(std::min(value, story().length()));
        return S_OK;
    }

    CComPtr<DocObj> doc_;
    std::uint16_t story_;
    std::shared_ptr<model::Anchor> anchor_;
};

}  // namespace

// The font shares the given anchor instead of copying it.
HRESULT MakeFont(DocObj* doc, std::uint16_t story, std::shared_ptr<model::Anchor> anchor, _Font** out)
{
    if (!doc->alive()) return WDE_DELETED;
    return Make<FontObj>(out, doc, story, std::move(anchor));
}

HRESULT MakeRange(DocObj* doc, std::uint16_t story, Pos start, Pos end, Word::Range** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!doc->alive()) return WDE_DELETED;
    // Each call creates a new anchor in the story, so ranges made this way move independently of
    // each other and of the selection.
    return Make<RangeObj>(out, doc, story, doc->story(story).makeAnchor(start, end));
}

// ---------------------------------------------------------------------------------------
// Selection

SelectionObj::SelectionObj(DocObj* doc) : doc_(doc), anchor_(doc->main().makeAnchor(0, 0)) {}

// Checks for a null document pointer as well as a dead document.
#define SELECTION_ALIVE()                      \
    if (!doc_ || !doc_->alive()) return WDE_DELETED

HRESULT SelectionObj::get_Start(long* prop)
{
    if (!prop) return E_POINTER;
    SELECTION_ALIVE();
    *prop = static_cast<long>(anchor_->start);
    return S_OK;
}

HRESULT SelectionObj::get_End(long* prop)
{
    WORD_FAIL_POINT(doc_, "Selection.End");
    if (!prop) return E_POINTER;
    SELECTION_ALIVE();
    *prop = static_cast<long>(anchor_->end);
    return S_OK;
}

HRESULT SelectionObj::put_Start(long prop)
{
    SELECTION_ALIVE();
    // Same rule as Range.put_Start: a start past the end carries the end with it.
    SetPositions(doc_->story(story_), *anchor_, prop, std::max<long>(prop, anchor_->end));
    return S_OK;
}

HRESULT SelectionObj::put_End(long prop)
{
    WORD_FAIL_POINT(doc_, "Selection.End");
    SELECTION_ALIVE();
    const long end = std::clamp(prop, 0L, static_cast<long>(doc_->story(story_).length()));
    // Same rule as Range.put_End: an end before the start pulls the start back to it.
    SetPositions(doc_->story(story_), *anchor_, std::min<long>(anchor_->start, end), end);
    return S_OK;
}

HRESULT SelectionObj::SetRange(long Start, long End)
{
    WORD_FAIL_POINT(doc_, "Selection.SetRange");
    SELECTION_ALIVE();
    SetPositions(doc_->story(story_), *anchor_, Start, End);
    return S_OK;
}

HRESULT SelectionObj::get_Range(Word::Range** prop)
{
    WORD_FAIL_POINT(doc_, "Selection.Range");
    return Guard([&]() -> HRESULT {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        SELECTION_ALIVE();
        // The returned range gets its own anchor, so moving it later does not move the selection.
        return MakeRange(doc_, story_, anchor_->start, anchor_->end, prop);
    });
}

HRESULT SelectionObj::Select()
{
    // The selection is already selected, so this only checks the document is alive.
    SELECTION_ALIVE();
    return S_OK;
}

HRESULT SelectionObj::Information(long Type, VARIANT* prop)
{
    WORD_FAIL_POINT(doc_, "Selection.Information");
    return Guard([&]() -> HRESULT {
        SELECTION_ALIVE();
        return word::Information(doc_, story_, *anchor_, Type, prop);
    });
}

HRESULT SelectionObj::GoTo(VARIANT* What, VARIANT* Which, VARIANT* Count, VARIANT*, Word::Range** prop)
{
    WORD_FAIL_POINT(doc_, "Selection.GoTo");
    return Guard([&]() -> HRESULT {
        if (prop) *prop = nullptr;
        SELECTION_ALIVE();
        long what = wdGoToPage;
        long which = wdGoToAbsolute;
        long count = 1;
        if (FAILED(OptLong(What, wdGoToPage, &what)) || FAILED(OptLong(Which, wdGoToAbsolute, &which)) ||
            FAILED(OptLong(Count, 1, &count)))
            return E_INVALIDARG;
        // Only an absolute page jump is supported; every other What or Which value fails.
        if (what != wdGoToPage || which != wdGoToAbsolute) return E_INVALIDARG;
        const model::Layout& layout = doc_->layout();
        // Count is clamped to the pages that exist: with 4 pages, 0 goes to page 1 and 99 to page
        // 4.
        const long page = std::clamp<long>(count, 1, static_cast<long>(layout.pageCount()));
        const Pos at = layout.pageStart(static_cast<std::uint32_t>(page));
        // Jumping from a header or footer moves the selection into the main story with a fresh
        // anchor; otherwise the existing anchor is collapsed in place.
        if (story_ != model::kMainStory) {
            story_ = model::kMainStory;
            anchor_ = doc_->main().makeAnchor(at, at);
        } else {
            anchor_->start = anchor_->end = at;
        }
        // The returned range is a separate collapsed range at the page start, and it is made only
        // when asked for.
        return prop ? MakeRange(doc_, story_, at, at, prop) : S_OK;
    });
}

HRESULT SelectionObj::EndKey(VARIANT* Unit, VARIANT*, long* prop)
{
    return Guard([&]() -> HRESULT {
        if (prop) *prop = 0;
        SELECTION_ALIVE();
        long unit = wdLine;
        if (FAILED(OptLong(Unit, wdLine, &unit))) return E_INVALIDARG;
        const model::Story& s = doc_->story(story_);
        const std::u16string_view units = s.units();
        const Pos from = anchor_->end;
        Pos to = from;
        if (unit == wdStory) {
            // wdStory stops at length-1, in front of the story's final unit.
            to = s.length() - 1;
        } else if (unit == wdLine) {
            // The end of the paragraph or of the cell's content, in front of its mark.
            while (to < s.length() - 1 && units[to] != model::kParagraph && units[to] != model::kCellMark) ++to;
        } else {
            return E_INVALIDARG;
        }
        anchor_->start = anchor_->end = to;
        // The result is the distance moved, always non-negative.
        if (prop) *prop = static_cast<long>(to > from ? to - from : from - to);
        return S_OK;
    });
}

HRESULT SelectionObj::MoveDown(VARIANT* Unit, VARIANT* Count, VARIANT*, long* prop)
{
    return Guard([&]() -> HRESULT {
        if (prop) *prop = 0;
        SELECTION_ALIVE();
        long unit = wdLine;
        long count = 1;
        if (FAILED(OptLong(Unit, wdLine, &unit)) || FAILED(OptLong(Count, 1, &count))) return E_INVALIDARG;
        if (unit != wdLine) return E_INVALIDARG;
        const model::Story& s = doc_->story(story_);
        const std::u16string_view units = s.units();
        Pos at = anchor_->end;
        long steps = 0;
        // The steps count only the moves actually made; a count of 0 or below moves nothing and
        // reports 0.
        for (; steps < count; ++steps) {
            // Inside a table it goes to the next row's cell in the same column, or to that row's
            // last cell if the row is shorter. From the last row it goes to the table's end.
            if (const auto cell = s.cellAt(at)) {
                const model::TableLoc& tl = s.tableLoc(cell->index);
                if (cell->row + 1 < tl.rowCount) {
                    const model::RowLoc& next = s.rowLoc(cell->index, cell->row + 1);
                    const std::uint32_t column = std::min(cell->cell, next.cellCount - 1);
                    at = s.cellLoc(cell->index, cell->row + 1, column).start;
                } else {
                    at = tl.end;
                }
                continue;
            }
            Pos q = at;
            while (q < s.length() && units[q] != model::kParagraph) ++q;
            if (q + 1 >= s.length()) break;  // the last paragraph: nowhere to go
            at = q + 1;
        }
        anchor_->start = anchor_->end = at;
        if (prop) *prop = steps;
        return S_OK;
    });
}

HRESULT SelectionObj::replaceWith(std::u16string_view text)
{
    const HRESULT hr = ReplaceText(doc_, story_, *anchor_, text);
    if (FAILED(hr)) return hr;
    // After inserting, the selection collapses to the end of the new text, like a caret after
    // typing.
    anchor_->start = anchor_->end;
    return S_OK;
}

HRESULT SelectionObj::TypeParagraph()
{
    return Guard([&]() -> HRESULT {
        SELECTION_ALIVE();
        // The typed paragraph mark replaces any selected text.
        return replaceWith(u"\r");
    });
}

HRESULT SelectionObj::InsertBreak(VARIANT* Type)
{
    return Guard([&]() -> HRESULT {
        SELECTION_ALIVE();
        long type = wdPageBreak;
        if (FAILED(OptLong(Type, wdPageBreak, &type)) || type != wdPageBreak) return E_INVALIDARG;
        // Page breaks are refused when the selection's start lies inside a table.
        if (doc_->story(story_).tableAt(anchor_->start)) return WDE_NOT_AVAIL;
        return replaceWith(u"\f");
    });
}

HRESULT SelectionObj::get_Tables(Tables** prop)
{
    return Guard([&]() -> HRESULT {
        if (prop) *prop = nullptr;
        SELECTION_ALIVE();
        // Selection scopes its collections with true where Range uses false; the anchor itself is
        // shared with the collection.
        return MakeTables(doc_, Scope{story_, anchor_, true}, prop);
    });
}

HRESULT SelectionObj::get_Bookmarks(Bookmarks** prop)
{
    return Guard([&]() -> HRESULT {
        if (prop) *prop = nullptr;
        SELECTION_ALIVE();
        return MakeBookmarks(doc_, Scope{story_, anchor_, true}, prop);
    });
}

}  // namespace word
