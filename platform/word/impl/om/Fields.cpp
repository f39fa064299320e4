// Fields, Variables and Bookmarks.
#include <algorithm>
#include <cmath>

#include "om/Objects.h"
#include "win/text.h"

namespace word {

using model::ElementKind;
using model::ElementRef;
using model::Pos;

namespace {

// Strips only U+0020 blanks from both ends, not tabs. For example, "  PAGE  " becomes "PAGE". An
// all-blank input comes out empty because a meets b.
std::u16string Trim(std::u16string_view s)
{
    size_t a = 0;
    size_t b = s.size();
    while (a < b && s[a] == u' ') ++a;
    while (b > a && s[b - 1] == u' ') --b;
    return std::u16string(s.substr(a, b - a));
}

// Upper-cases ASCII letters only. Subtracting 32 maps 'a'..'z' onto 'A'..'Z', and every other unit
// is left as it is. The string is taken by value, so the caller's copy is unchanged.
std::u16string Upper(std::u16string s)
{
    for (char16_t& c : s) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    return s;
}

// The first word of a code and what follows it.
std::pair<std::u16string, std::u16string> SplitCode(std::u16string_view code)
{
    // The code is trimmed first so a leading blank cannot give an empty keyword. For example, "
    // DOCVARIABLE  Client \* MERGEFORMAT " splits into "DOCVARIABLE" and "Client \* MERGEFORMAT".
    const std::u16string text = Trim(code);
    const size_t blank = text.find(u' ');
    // A one-word code gives only a keyword: " PAGE " yields {"PAGE", ""}.
    if (blank == std::u16string::npos) return {Upper(text), u""};
    return {Upper(text.substr(0, blank)), Trim(std::u16string_view(text).substr(blank + 1))};
}

// The argument of a field: a quoted name, or the first word.
std::u16string Argument(std::u16string_view rest)
{
    // A quoted argument runs to the next quote, so "\"My Var\" \* MERGEFORMAT" gives "My Var".
    // With no closing quote, substr(1, npos) takes everything after the opening quote.
    if (!rest.empty() && rest[0] == u'"') {
        const size_t close = rest.find(u'"', 1);
        return std::u16string(rest.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
    }
    // An unquoted argument runs to the first blank. find returns npos when there is none, and then
    // the whole rest is taken. An empty rest gives an empty name.
    return std::u16string(rest.substr(0, rest.find(u' ')));
}

// Renders a document property value as the text of a DOCPROPERTY result.
std::u16string PropertyText(const model::PropertyValue& v)
{
    switch (v.vt) {
    case model::kVtBstr: return v.text;
    // Booleans show as "Y" or "N", judged by a nonzero number.
    case model::kVtBool: return v.number != 0 ? u"Y" : u"N";
    case model::kVtI2:
    // Integer types go through a cast to long long, so a stored 42 shows as "42" with no fraction.
    case model::kVtI4: return win::Utf8ToWide(std::to_string(static_cast<long long>(v.number)));
    // Any other type is printed with %g, so 2.5 gives "2.5" and 1e20 gives "1e+20".
    default: return win::FormatW("%g", v.number);
    }
}

}  // namespace

// Recomputes one field's result from its code and writes it into the story. The code is the text
// strictly between the begin marker and the separator. Only DOCVARIABLE, DOCPROPERTY, PAGE and
// NUMPAGES produce a new result. fieldIndex is a position in the story's index, not a field id, so
// callers resolve ids before calling.
HRESULT UpdateField(DocObj* doc, std::uint16_t storyNumber, std::uint32_t fieldIndex)
{
    model::Story& s = doc->story(storyNumber);
    const model::FieldLoc f = s.index().fields[fieldIndex];
    // For begin 10 and separator 20, this copies units 11 through 19, which is 9 units.
    const std::u16string code(s.units().substr(f.begin + 1, f.separator - f.begin - 1));
    const auto [keyword, rest] = SplitCode(code);
    std::u16string result;
    if (keyword == u"DOCVARIABLE") {
        const std::u16string name = Argument(rest);
        // The loop does not stop at a match, so when several variables pass SameName the last one
        // wins. With no match the result stays empty and the field shows nothing.
        for (const model::Variable& v : doc->variables_) {
            if (model::SameName(v.name, name)) result = v.value;
        }
    } else if (keyword == u"DOCPROPERTY") {
        const std::u16string name = Argument(rest);
        bool found = false;
        // Custom properties are searched first and the first match wins. Built-in properties are
        // looked at only when no custom one matched.
        for (const model::CustomProperty& p : doc->custom_) {
            if (!found && model::SameName(p.name, name)) {
                result = PropertyText(p.value);
                found = true;
            }
        }
        for (size_t i = 0; !found && i < model::kBuiltInCount; ++i) {
            if (model::SameName(model::BuiltInProperties()[i].name, name)) {
                result = PropertyText(doc->builtIn_[i]);
                found = true;
            }
        }
    } else if (keyword == u"PAGE" || keyword == u"NUMPAGES") {
        const model::Layout& layout = doc->layout();
        // NUMPAGES, and PAGE in any story other than the main one, show the page count. pageOf is
        // asked only about main-story positions.
        const std::uint32_t page = keyword == u"NUMPAGES" || storyNumber != model::kMainStory
                                       ? layout.pageCount()
                                       : layout.pageOf(f.begin);
        result = win::Utf8ToWide(std::to_string(page));
    } else {
        // Returning here leaves the story untouched and does not mark the document dirty.
        return S_OK;  // any other field keeps its result
    }
    // The search runs on the upper-cased whole code, so "\* mergeformat" also counts. It needs
    // exactly one blank between "\*" and "MERGEFORMAT".
    const bool mergeFormat = Upper(code).find(u"\\* MERGEFORMAT") != std::u16string::npos;
    // The field's positions are read again from the story handed to the edit, rather than reusing
    // f, so the erase and the insert use the index as edit presents it.
    return doc->edit(storyNumber, [&](model::Story& st) -> HRESULT {
        const model::FieldLoc loc = st.index().fields[fieldIndex];
        // With MERGEFORMAT the new result looks like the old one's first unit.
        const model::Format format = st.formatAt(mergeFormat && loc.end > loc.separator + 1 ? loc.separator + 1 : loc.begin);
        // The old result [separator+1, end) is erased first, so the new text goes in at the same
        // point, right after the separator. A failure in either step becomes WDE_NOT_AVAIL.
        if (st.erase(loc.separator + 1, loc.end) != model::Status::Ok) return WDE_NOT_AVAIL;
        if (st.insert(loc.separator + 1, result, format) != model::Status::Ok) return WDE_NOT_AVAIL;
        return S_OK;
    });
}

namespace {

// ---------------------------------------------------------------------------------------
// Fields

class FieldObj : public Disp<Word::Field> {
public:
    // Lets one object answer queries both for Word::Field and for IDispatch.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FieldObj, Word::Field>(),
        com::Entry<FieldObj, Word::Field, IDispatch>(),
    };
    // Keeps the story number and a stable id rather than an index. Each call resolves the id
    // again, so a field whose index shifted after edits is still found.
    FieldObj(DocObj* doc, std::uint16_t story, std::uint32_t id) : doc_(doc), story_(story), id_(id) {}

    HRESULT STDMETHODCALLTYPE get_Code(Word::Range** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            ElementRef ref;
            if (HRESULT hr = resolve(ref); FAILED(hr)) return hr;
            const model::FieldLoc& f = doc_->story(story_).index().fields[ref.index];
            // The Code range spans from just after the begin marker up to the separator, the same
            // text UpdateField parses.
            return MakeRange(doc_, story_, f.begin + 1, f.separator, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Result(Word::Range** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            ElementRef ref;
            if (HRESULT hr = resolve(ref); FAILED(hr)) return hr;
            const model::FieldLoc& f = doc_->story(story_).index().fields[ref.index];
            // The Result range runs from just after the separator to the end marker, the span
            // UpdateField replaces.
            return MakeRange(doc_, story_, f.separator + 1, f.end, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Next(Word::Field** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        ElementRef ref;
        if (HRESULT hr = resolve(ref); FAILED(hr)) return hr;
        // The index resolved for index().fields is also used in state().fields, so this relies on
        // the two lists being kept in the same order.
        const auto& fields = doc_->story(story_).state().fields;
        // On the last field, Next succeeds and leaves *prop null.
        if (ref.index + 1 >= fields.size()) return S_OK;
        return Make<FieldObj>(prop, doc_.p, story_, fields[ref.index + 1].id);
    }
    HRESULT STDMETHODCALLTYPE Update(VARIANT_BOOL* prop) override
    {
        return Guard([&]() -> HRESULT {
            ElementRef ref;
            if (HRESULT hr = resolve(ref); FAILED(hr)) return hr;
            // prop is optional. It is set true whenever UpdateField succeeds, including fields
            // whose keyword leaves the result alone.
            const HRESULT hr = UpdateField(doc_, story_, ref.index);
            if (prop) *prop = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
            return hr;
        });
    }

private:
    // Turns the stable id into the field's current index, or fails when the handle no longer finds
    // a field.
    HRESULT resolve(ElementRef& ref) { return Handle{doc_, story_, id_}.resolve(ElementKind::Field, ref); }

    CComPtr<DocObj> doc_;
    std::uint16_t story_;
    std::uint32_t id_;
};

class FieldsObj : public Disp<Word::Fields> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FieldsObj, Word::Fields>(),
        com::Entry<FieldsObj, Word::Fields, IDispatch>(),
    };
    FieldsObj(DocObj* doc, Scope scope) : doc_(doc), scope_(std::move(scope)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        // The count is the size of list(), recomputed on every call, so it follows later edits.
        return CountOf(doc_, prop, [&] { return list(); });
    }
    HRESULT STDMETHODCALLTYPE Item(long Index, Word::Field** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const auto fields = list();
            // The index is 1-based. With 3 fields, Item(3) gives list entry 2, while 0 or 4 gives
            // WDE_NO_MEMBER.
            if (Index < 1 || static_cast<size_t>(Index) > fields.size()) return WDE_NO_MEMBER;
            return Make<FieldObj>(prop, doc_.p, scope_.story, doc_->story(scope_.story).state().fields[fields[Index - 1]].id);
        });
    }
    HRESULT STDMETHODCALLTYPE Add(Word::Range* Range, VARIANT* Type, VARIANT* Text, VARIANT* PreserveFormatting,
                                  Word::Field** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (prop) *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            long type = wdFieldEmpty;
            std::u16string text;
            bool preserve = true;
            std::uint16_t story = 0;
            Pos start = 0;
            Pos end = 0;
            // Type, Text and PreserveFormatting are optional. They default to an empty field,
            // empty text and preserve true. A null Range is rejected.
            if (!Range || FAILED(OptLong(Type, wdFieldEmpty, &type)) || FAILED(OptText(Text, &text)) ||
                FAILED(OptBool(PreserveFormatting, true, &preserve)))
                return E_INVALIDARG;
            // Only wdFieldEmpty is accepted; any other type gives E_INVALIDARG.
            if (type != wdFieldEmpty) return E_INVALIDARG;
            if (FAILED(RangeArg(Range, story, start, end))) return E_INVALIDARG;
            // For text "PAGE" with preserve, the code becomes " PAGE \* MERGEFORMAT ". SplitCode
            // trims that to the keyword PAGE, and UpdateField finds the switch.
            const std::u16string code = u" " + text + (preserve ? u" \\* MERGEFORMAT " : u" ");
            std::uint32_t fieldId = 0;
            HRESULT hr = doc_->edit(story, [&](model::Story& s) -> HRESULT {
                // The anchor lets start and end follow the story through the erase below.
                auto span = s.makeAnchor(start, end);
                // When fieldAround reports a field at either end of the range, nothing is changed
                // and WDE_NOT_AVAIL is returned.
                if (s.fieldAround(span->start) || s.fieldAround(span->end)) return WDE_NOT_AVAIL;
                // A non-empty range's content is replaced by the new field; a collapsed range just
                // receives it.
                if (span->end > span->start && s.eraseSpan(span->start, span->end) != model::Status::Ok)
                    return WDE_NOT_AVAIL;
                const Pos p = s.insertionPoint(span->start);
                // The field takes the format of the unit before the insertion point, or of unit 0
                // at the very start of the story.
                const model::Format format = s.formatAt(p > 0 ? p - 1 : p);
                // The field is inserted with an empty result, which UpdateField fills in just
                // after.
                return s.insertField(p, code, u"", format, &fieldId) == model::Status::Ok ? S_OK : WDE_NOT_AVAIL;
            });
            if (FAILED(hr)) return hr;
            // A new field shows its value at once.
            const ElementRef ref = doc_->story(story).find(fieldId);
            // The edit above has already gone through, so a failing update returns its error with
            // the field still in the story.
            hr = UpdateField(doc_, story, ref.index);
            if (FAILED(hr)) return hr;
            return prop ? Make<FieldObj>(prop, doc_.p, story, fieldId) : S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Update(long* prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            const auto fields = list();
            std::vector<std::uint32_t> ids;
            // Ids are collected before any update because each update edits the story and can
            // shift indexes. Each id is looked up again just before its own update.
            for (std::uint32_t f : fields) ids.push_back(doc_->story(scope_.story).state().fields[f].id);
            for (std::uint32_t id : ids) {
                const ElementRef ref = doc_->story(scope_.story).find(id);
                // An id that no longer resolves to a field is skipped.
                if (ref.kind != ElementKind::Field) continue;
                const HRESULT hr = UpdateField(doc_, scope_.story, ref.index);
                // The first failure stops the loop, and fields updated before it keep their new
                // results.
                if (FAILED(hr)) return hr;
            }
            if (prop) *prop = 0;
            return S_OK;
        });
    }

private:
    // Fields of the story, or those whose begin lies in the scope's range.
    std::vector<std::uint32_t> list()
    {
        // Returns indexes into index().fields whose begin lies in [anchor start, anchor end). With
        // an anchor of 5..10, a field beginning at 5 is listed and one beginning at 10 is not. A
        // collapsed anchor lists nothing.
        const model::Index& idx = doc_->story(scope_.story).index();
        std::vector<std::uint32_t> out;
        for (std::uint32_t f = 0; f < idx.fields.size(); ++f) {
            if (scope_.anchor && (idx.fields[f].begin < scope_.anchor->start || idx.fields[f].begin >= scope_.anchor->end))
                continue;
            out.push_back(f);
        }
        return out;
    }

    CComPtr<DocObj> doc_;
    Scope scope_;
};

// ---------------------------------------------------------------------------------------
// Variables

model::Variable* FindVariable(DocObj* doc, std::u16string_view name)
{
    // Returns the first variable whose name passes SameName. The pointer points into variables_,
    // so it is good only until that vector grows.
    for (model::Variable& v : doc->variables_) {
        if (model::SameName(v.name, name)) return &v;
    }
    return nullptr;
}

class VariableObj : public Disp<Word::Variable> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<VariableObj, Word::Variable>(),
        com::Entry<VariableObj, Word::Variable, IDispatch>(),
    };
    // Keyed by name, not index, so Value looks the variable up on every call.
    VariableObj(DocObj* doc, std::u16string name) : doc_(doc), name_(std::move(name)) {}

    // The name is returned from the object itself, without checking that the document is still
    // alive.
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) override { return Guard([&] { return OutText(name_, prop); }); }
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const model::Variable* v = FindVariable(doc_, name_);
            if (!v) return WDE_NO_MEMBER;
            return OutText(v->value, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE put_Value(BSTR prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            // Setting the value of a variable that does not exist creates it.
            if (model::Variable* v = FindVariable(doc_, name_)) v->value = TextOf(prop);
            else doc_->variables_.push_back(model::Variable{name_, TextOf(prop)});
            // Marks the document changed after either path.
            doc_->dirty();
            return S_OK;
        });
    }

private:
    CComPtr<DocObj> doc_;
    std::u16string name_;
};

class VariablesObj : public Disp<Word::Variables> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<VariablesObj, Word::Variables>(),
        com::Entry<VariablesObj, Word::Variables, IDispatch>(),
    };
    explicit VariablesObj(DocObj* doc) : doc_(doc) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        if (!doc_->alive()) return WDE_DELETED;
        *prop = static_cast<long>(doc_->variables_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Word::Variable** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            // A numeric index is 1-based. Anything else is read as a name, and an empty name is
            // rejected.
            if (const auto index = IndexArg(Index)) {
                const long i = *index;
                if (i < 1 || static_cast<size_t>(i) > doc_->variables_.size()) return WDE_NO_MEMBER;
                return Make<VariableObj>(prop, doc_.p, doc_->variables_[i - 1].name);
            }
            std::u16string name;
            if (FAILED(OptText(Index, &name)) || name.empty()) return E_INVALIDARG;
            // A known name is replaced by the stored spelling. An unknown name still yields an
            // object: its Value read gives WDE_NO_MEMBER until a Value write creates the variable.
            if (const model::Variable* found = FindVariable(doc_, name)) name = found->name;
            return Make<VariableObj>(prop, doc_.p, name);
        });
    }
    HRESULT STDMETHODCALLTYPE Add(BSTR Name, VARIANT* Value, Word::Variable** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (prop) *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const std::u16string name = TextOf(Name);
            std::u16string value;
            if (name.empty() || FAILED(OptText(Value, &value))) return E_INVALIDARG;
            // A name already present under SameName gives WDE_EXISTS instead of overwriting the
            // value.
            if (FindVariable(doc_, name)) return WDE_EXISTS;
            doc_->variables_.push_back(model::Variable{name, value});
            doc_->dirty();
            return prop ? Make<VariableObj>(prop, doc_.p, name) : S_OK;
        });
    }

private:
    CComPtr<DocObj> doc_;
};

// ---------------------------------------------------------------------------------------
// Bookmarks

bool IsHidden(std::u16string_view name) { return !name.empty() && name[0] == u'_'; }
// Matches the predefined page bookmark name under SameName's comparison.
bool IsPage(std::u16string_view name) { return model::SameName(name, u"\\Page"); }

// Where a bookmark of the document lives.
struct BookmarkAt {
    // Number of the story whose bookmark list holds the match.
    std::uint16_t story;
    // Position in that story's state().bookmarks, not a bookmark id.
    std::uint32_t index;
};

std::optional<BookmarkAt> FindBookmark(DocObj* doc, std::u16string_view name)
{
    // Searches the stories in the listed order and returns the first story and position whose
    // bookmark name passes SameName.
    for (std::uint16_t n : {std::uint16_t{1}, std::uint16_t{6}, std::uint16_t{7}, std::uint16_t{8}, std::uint16_t{9},
                            std::uint16_t{10}, std::uint16_t{11}}) {
        const auto& list = doc->story(n).state().bookmarks;
        for (std::uint32_t i = 0; i < list.size(); ++i) {
            if (model::SameName(list[i].name, name)) return BookmarkAt{n, i};
        }
    }
    return std::nullopt;
}

class BookmarkObj : public Disp<Word::Bookmark> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<BookmarkObj, Word::Bookmark>(),
        com::Entry<BookmarkObj, Word::Bookmark, IDispatch>(),
    };
    // id 0: the page that holds the selection's active end.
    BookmarkObj(DocObj* doc, std::uint16_t story, std::uint32_t id) : doc_(doc), story_(story), id_(id) {}

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) override
    {
        // Checked before Guard, so an armed failure returns its error ahead of any other check.
        WORD_FAIL_POINT(doc_.p, "Bookmark.Name");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            // The page bookmark's name is fixed and needs no resolving.
            if (id_ == 0) return OutText(u"\\Page", prop);
            ElementRef ref;
            if (HRESULT hr = resolve(ref); FAILED(hr)) return hr;
            return OutText(doc_->story(story_).state().bookmarks[ref.index].name, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Bookmark.Range");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            if (id_ == 0) {
                SelectionObj& sel = doc_->selection();
                const model::Layout& layout = doc_->layout();
                Pos at = 0;
                // The active end is the start for a collapsed selection, otherwise the last unit
                // before the end but not before the start. Start 10 and end 20 give 19. A
                // selection outside the main story uses position 0.
                if (sel.story_ == model::kMainStory)
                    at = sel.anchor_->start == sel.anchor_->end ? sel.anchor_->start
                                                                : std::max(sel.anchor_->start, sel.anchor_->end - 1);
                const std::uint32_t page = layout.pageOf(at);
                // The range covers the whole page that holds that position.
                return MakeRange(doc_, model::kMainStory, layout.pageStart(page), layout.pageEnd(page), prop);
            }
            ElementRef ref;
            if (HRESULT hr = resolve(ref); FAILED(hr)) return hr;
            const model::BookmarkRec& b = doc_->story(story_).state().bookmarks[ref.index];
            return MakeRange(doc_, story_, b.start, b.end, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE Delete() override
    {
        return Guard([&]() -> HRESULT {
            if (id_ == 0) return WDE_NOT_AVAIL;  // a predefined bookmark stays
            ElementRef ref;
            if (HRESULT hr = resolve(ref); FAILED(hr)) return hr;
            // Removes the bookmark by its current index, which resolve has just found from the id.
            doc_->story(story_).removeBookmark(ref.index);
            doc_->dirty();
            return S_OK;
        });
    }

private:
    HRESULT resolve(ElementRef& ref) { return Handle{doc_, story_, id_}.resolve(ElementKind::Bookmark, ref); }

    CComPtr<DocObj> doc_;
    std::uint16_t story_;
    std::uint32_t id_;
};

class BookmarksObj : public Disp<Word::Bookmarks> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<BookmarksObj, Word::Bookmarks>(),
        com::Entry<BookmarksObj, Word::Bookmarks, IDispatch>(),
    };
    BookmarksObj(DocObj* doc, Scope scope) : doc_(doc), scope_(std::move(scope)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Bookmarks.Count");
        // The count follows list(), so it honours ShowHidden and the scope.
        return CountOf(doc_, prop, [&] { return list(); });
    }
    HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Word::Bookmark** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Bookmarks.Item");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            if (const auto index = IndexArg(Index)) {
                const long i = *index;
                const auto ids = list();
                if (i < 1 || static_cast<size_t>(i) > ids.size()) return WDE_NO_MEMBER;
                // ids come in list() order, sorted by start, end and name, so Item(1) is the
                // earliest bookmark.
                return Make<BookmarkObj>(prop, doc_.p, scope_.story, ids[i - 1]);
            }
            std::u16string name;
            if (FAILED(OptText(Index, &name))) return E_INVALIDARG;
            // The page bookmark is the document's, whatever hidden names show.
            if (IsPage(name) && !scope_.anchor) return Make<BookmarkObj>(prop, doc_.p, model::kMainStory, 0u);
            // A hidden name cannot be reached by name while ShowHidden is off, even when it
            // exists.
            if (IsHidden(name) && !doc_->showHidden_) return WDE_NO_MEMBER;
            // Looks only among listed bookmarks and returns the first in sorted order whose name
            // passes SameName.
            for (std::uint32_t id : list()) {
                const ElementRef ref = doc_->story(scope_.story).find(id);
                if (model::SameName(doc_->story(scope_.story).state().bookmarks[ref.index].name, name))
                    return Make<BookmarkObj>(prop, doc_.p, scope_.story, id);
            }
            return WDE_NO_MEMBER;
        });
    }
    HRESULT STDMETHODCALLTYPE Add(BSTR Name, VARIANT* Range, Word::Bookmark** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (prop) *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const std::u16string name = TextOf(Name);
            // The name is checked before anything is read or changed.
            if (!model::IsValidBookmarkName(name)) return WDE_BAD_NAME;
            // Without a range: the range this collection was taken from (the selection for
            // the document's).
            std::uint16_t story = scope_.story;
            Pos start = 0;
            Pos end = 0;
            if (!IsMissing(Range)) {
                // A by-reference variant is unwrapped one level before its type is checked.
                const VARIANT* v = Range->vt == (VT_BYREF | VT_VARIANT) ? Range->pvarVal : Range;
                // Only a non-null dispatch pointer is accepted as a range.
                if (v->vt != VT_DISPATCH || !v->pdispVal) return E_INVALIDARG;
                CComQIPtr<Word::Range> r(v->pdispVal);
                if (FAILED(RangeArg(r, story, start, end))) return E_INVALIDARG;
            } else if (scope_.anchor) {
                start = scope_.anchor->start;
                end = scope_.anchor->end;
            } else {
                SelectionObj& sel = doc_->selection();
                story = sel.story_;
                start = sel.anchor_->start;
                end = sel.anchor_->end;
            }
            // A name in use moves to the new place.
            if (const auto old = FindBookmark(doc_, name)) {
                // In the same story the bookmark is moved in place and keeps its id.
                if (old->story == story) {
                    doc_->story(story).moveBookmark(old->index, start, end);
                    const std::uint32_t id = doc_->story(story).state().bookmarks[old->index].id;
                    doc_->dirty();
                    return prop ? Make<BookmarkObj>(prop, doc_.p, story, id) : S_OK;
                }
                // In another story the old bookmark is removed and a new one with a new id is
                // added below.
                doc_->story(old->story).removeBookmark(old->index);
            }
            const std::uint32_t id = doc_->story(story).addBookmark(name, start, end);
            doc_->dirty();
            return prop ? Make<BookmarkObj>(prop, doc_.p, story, id) : S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_ShowHidden(VARIANT_BOOL* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Bookmarks.ShowHidden");
        // ShowHidden lives on the document, so every Bookmarks collection of that document shares
        // it.
        if (!prop) return E_POINTER;
        *prop = doc_->showHidden_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ShowHidden(VARIANT_BOOL prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Bookmarks.ShowHidden");
        // Any nonzero value counts as true.
        doc_->showHidden_ = prop != 0;
        return S_OK;
    }

private:
    // Ids of the bookmarks listed: hidden ones only while shown, those overlapping the
    // scope's range, ordered by start, end and name.
    std::vector<std::uint32_t> list()
    {
        const auto& all = doc_->story(scope_.story).state().bookmarks;
        std::vector<const model::BookmarkRec*> shown;
        for (const model::BookmarkRec& b : all) {
            if (IsHidden(b.name) && !doc_->showHidden_) continue;
            if (scope_.anchor) {
                const Pos S = scope_.anchor->start;
                const Pos E = scope_.anchor->end;
                bool overlaps = false;
                // A collapsed bookmark at 5 is listed for scope 5..10, since 5 lies between S and
                // E inclusive.
                if (b.start == b.end) overlaps = S <= b.start && b.start <= E;
                else if (S == E) overlaps = b.start <= S && S < b.end;
                else overlaps = b.start < E && S < b.end;
                if (!overlaps) continue;
            }
            shown.push_back(&b);
        }
        // Gives a fixed order. Names are compared by char16_t code units, so "B" sorts before "a".
        std::sort(shown.begin(), shown.end(), [](const model::BookmarkRec* a, const model::BookmarkRec* b) {
            if (a->start != b->start) return a->start < b->start;
            if (a->end != b->end) return a->end < b->end;
            return a->name < b->name;
        });
        std::vector<std::uint32_t> ids;
        for (const auto* b : shown) ids.push_back(b->id);
        return ids;
    }

    CComPtr<DocObj> doc_;
    Scope scope_;
};

// ---------------------------------------------------------------------------------------
// Tables of contents: TOC fields. Without heading styles there is nothing to rebuild
// them from; updating them is noted in the journal.

class TableOfContentsObj : public Disp<Word::TableOfContents> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<TableOfContentsObj, Word::TableOfContents>(),
        com::Entry<TableOfContentsObj, Word::TableOfContents, IDispatch>(),
    };
    // h_ names a TOC field in the main story by its stable id.
    explicit TableOfContentsObj(Handle h) : h_(std::move(h)) {}
    HRESULT STDMETHODCALLTYPE Update() override { return note("toc update"); }
    HRESULT STDMETHODCALLTYPE UpdatePageNumbers() override { return note("toc update page numbers"); }

private:
    // Only checks that the field still resolves, then writes the journal note. The document itself
    // is not changed.
    HRESULT note(const char* what)
    {
        return Guard([&]() -> HRESULT {
            ElementRef ref;
            if (HRESULT hr = h_.resolve(ElementKind::Field, ref); FAILED(hr)) return hr;
            // With no application, nothing is traced and the call still succeeds.
            if (AppObj* app = h_.doc->app()) app->trace(what);
            return S_OK;
        });
    }
    Handle h_;
};

class TablesOfContentsObj : public Disp<Word::TablesOfContents> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<TablesOfContentsObj, Word::TablesOfContents>(),
        com::Entry<TablesOfContentsObj, Word::TablesOfContents, IDispatch>(),
    };
    explicit TablesOfContentsObj(DocObj* doc) : doc_(doc) {}
    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        return CountOf(doc_, prop, [&] { return list(); });
    }
    HRESULT STDMETHODCALLTYPE Item(long Index, Word::TableOfContents** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const auto ids = list();
            if (Index < 1 || static_cast<size_t>(Index) > ids.size()) return WDE_NO_MEMBER;
            return Make<TableOfContentsObj>(prop, Handle{doc_, model::kMainStory, ids[Index - 1]});
        });
    }

private:
    // Lists the ids of main-story fields whose code keyword is TOC, using the same ASCII
    // upper-casing as UpdateField.
    std::vector<std::uint32_t> list()
    {
        model::Story& s = doc_->main();
        const model::Index& idx = s.index();
        std::vector<std::uint32_t> ids;
        for (std::uint32_t f = 0; f < idx.fields.size(); ++f) {
            const model::FieldLoc& loc = idx.fields[f];
            const std::u16string code(s.units().substr(loc.begin + 1, loc.separator - loc.begin - 1));
            if (SplitCode(code).first == u"TOC") ids.push_back(s.state().fields[f].id);
        }
        return ids;
    }
    CComPtr<DocObj> doc_;
};

}  // namespace

// Each factory checks the out pointer and that the document is alive before making its collection.
HRESULT MakeTablesOfContents(DocObj* doc, TablesOfContents** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!doc->alive()) return WDE_DELETED;
    return Make<TablesOfContentsObj>(out, doc);
}

HRESULT MakeFields(DocObj* doc, Scope scope, Fields** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!doc->alive()) return WDE_DELETED;
    return Make<FieldsObj>(out, doc, std::move(scope));
}

HRESULT MakeBookmarks(DocObj* doc, Scope scope, Bookmarks** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!doc->alive()) return WDE_DELETED;
    return Make<BookmarksObj>(out, doc, std::move(scope));
}

HRESULT MakeVariables(DocObj* doc, Variables** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!doc->alive()) return WDE_DELETED;
    return Make<VariablesObj>(out, doc);
}

}  // namespace word
