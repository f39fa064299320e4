// The Application, Documents, Document, templates and options.
#include <set>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "om/Objects.h"
#include "om/Shapes.h"
#include "win/registry.h"
#include "win/text.h"

namespace word {

// ---------------------------------------------------------------------------------------
// Arguments

bool IsMissing(const VARIANT* v)
{
    // A null pointer counts as missing. A by-reference variant is looked through once, so an
    // optional argument passed by reference is judged by the value it points to.
    if (!v) return true;
    const VARIANT* value = (v->vt == (VT_BYREF | VT_VARIANT)) ? v->pvarVal : v;
    if (!value) return true;
    // An empty variant and the DISP_E_PARAMNOTFOUND error that dispatch callers put in an omitted
    // optional slot both mean the caller left the argument out.
    return value->vt == VT_EMPTY || (value->vt == VT_ERROR && value->scode == DISP_E_PARAMNOTFOUND);
}

// Reads an optional argument as a long. A missing one yields fallback with S_OK. Anything
// VariantChangeType can coerce to VT_I4 is converted, for example the string "5" or the double
// 2.0. Anything else is E_INVALIDARG and leaves *out untouched.
HRESULT OptLong(const VARIANT* v, long fallback, long* out)
{
    if (IsMissing(v)) {
        *out = fallback;
        return S_OK;
    }
    CComVariant value;
    // The conversion goes into a separate CComVariant, so the caller's variant is left as it was
    // and the converted copy is freed on return.
    if (FAILED(VariantChangeType(&value, v, 0, VT_I4))) return E_INVALIDARG;
    *out = value.lVal;
    return S_OK;
}

// Goes through OptLong, so any nonzero number reads as true; a caller passing 2 gets true. The
// fallback is handed over as -1 or 0 to match VARIANT_BOOL's true and false.
HRESULT OptBool(const VARIANT* v, bool fallback, bool* out)
{
    long n = 0;
    const HRESULT hr = OptLong(v, fallback ? -1 : 0, &n);
    if (FAILED(hr)) return hr;
    *out = n != 0;
    return S_OK;
}

// given reports whether the caller supplied the argument at all, so a caller can tell an omitted
// argument from an empty string. A missing argument clears out.
HRESULT OptText(const VARIANT* v, std::u16string* out, bool* given)
{
    if (given) *given = !IsMissing(v);
    if (IsMissing(v)) {
        out->clear();
        return S_OK;
    }
    CComVariant value;
    // Numbers are accepted as well, since VariantChangeType turns them into their text.
    if (FAILED(VariantChangeType(&value, v, 0, VT_BSTR))) return E_INVALIDARG;
    *out = TextOf(value.bstrVal);
    return S_OK;
}

// Copies exactly text.size() units into a new BSTR, so embedded zero units survive. An allocation
// failure reports E_OUTOFMEMORY and leaves *out null.
HRESULT OutText(std::u16string_view text, BSTR* out)
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Only short and long integers, held directly or by reference, count as a numeric index. Strings,
// doubles and every other type yield nothing, which callers take as a request to look up by name.
// Unlike OptLong, no conversion is tried.
std::optional<long> IndexArg(const VARIANT* v)
{
    // One level of by-reference variant is unwrapped before the type is checked.
    if (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
    if (!v) return std::nullopt;
    switch (v->vt) {
    case VT_I2: return v->iVal;
    case VT_I4: return v->lVal;
    case VT_BYREF | VT_I2: return *v->piVal;
    case VT_BYREF | VT_I4: return *v->plVal;
    default: return std::nullopt;
    }
}

// Uses SysStringLen rather than a terminator, so the whole BSTR is kept, zero units included. A
// null BSTR becomes an empty string.
std::u16string TextOf(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

namespace {

// Either a slash or a backslash ends the folder part, and a path with neither is all file name.
// Example: "C:\\a/b.doc" gives "b.doc".
std::u16string FileNameOf(std::u16string_view path)
{
    const auto cut = path.find_last_of(u"/\\");
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

// Returns the text before the last separator, without the separator itself, or empty when there is
// none. Example: "C:\\a/b.doc" gives "C:\\a".
std::u16string FolderOf(std::u16string_view path)
{
    const auto cut = path.find_last_of(u"/\\");
    return cut == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, cut));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Template

std::u16string TemplateObj::name() const { return builtIn_ ? std::u16string(u"Normal.dot") : FileNameOf(fullName_); }

// A built-in template always reports the fixed name Normal.dot, whatever fullName_ holds. Any
// other template reports the file part of its full name.
HRESULT TemplateObj::get_Name(BSTR* prop) { return Guard([&] { return OutText(name(), prop); }); }
// The folder part of fullName_, with no trailing separator.
HRESULT TemplateObj::get_Path(BSTR* prop) { return Guard([&] { return OutText(FolderOf(fullName_), prop); }); }
HRESULT TemplateObj::get_FullName(BSTR* prop) { return Guard([&] { return OutText(fullName_, prop); }); }
// Only reports the flag; in this file nothing but put_Saved changes a template's saved state.
HRESULT TemplateObj::get_Saved(VARIANT_BOOL* prop)
{
    if (!prop) return E_POINTER;
    *prop = saved_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
// Any nonzero value counts as true, not only VARIANT_TRUE.
HRESULT TemplateObj::put_Saved(VARIANT_BOOL prop)
{
    saved_ = prop != 0;
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Templates and Options

namespace {

// A collection view over the application's template list. It reads the list on every call, so
// templates loaded after the view was made are seen.
class TemplatesObj : public Disp<Templates> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<TemplatesObj, Templates>(),
        com::Entry<TemplatesObj, Templates, IDispatch>(),
    };
    // keep_ holds a reference on the application, so the raw app_ pointer stays valid for as long
    // as this collection lives.
    explicit TemplatesObj(AppObj* app) : app_(app), keep_(static_cast<_Application*>(app)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        *prop = static_cast<long>(app_->templates().size());
        return S_OK;
    }
    // Looks up in three passes: by 1-based number, then by exact full name, then by SameName on
    // the short name. In each pass the first match in list order wins.
    HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Template** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            auto& list = app_->templates();
            std::u16string name;
            // The argument is converted to text before the number check, so an argument that
            // converts to neither number nor text is refused here. A numeric argument's text goes
            // unused, because the number branch returns first.
            if (FAILED(OptText(Index, &name))) return E_INVALIDARG;
            if (const auto index = IndexArg(Index)) {
                const long i = *index;
                // Numbers run from 1; 0, negatives and anything past the count give WDE_NO_MEMBER.
                // With two templates, Item(3) fails.
                if (i < 1 || static_cast<size_t>(i) > list.size()) return WDE_NO_MEMBER;
                return list[i - 1].CopyTo(reinterpret_cast<com::Object<TemplateObj>**>(prop));
            }
            // The full name is tried over the whole list before any short name, so a full path is
            // never beaten by an earlier template that shares its short name.
            for (auto& t : list) {
                if (t->fullName() == name) return t.CopyTo(reinterpret_cast<com::Object<TemplateObj>**>(prop));
            }
            for (auto& t : list) {
                if (model::SameName(t->name(), name)) return t.CopyTo(reinterpret_cast<com::Object<TemplateObj>**>(prop));
            }
            return WDE_NO_MEMBER;
        });
    }

private:
    AppObj* app_;
    CComPtr<_Application> keep_;
};

// Serves one setting only: the user templates folder.
class OptionsObj : public Disp<Options> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<OptionsObj, Options>(),
        com::Entry<OptionsObj, Options, IDispatch>(),
    };
    explicit OptionsObj(AppObj* app) : app_(app), keep_(static_cast<_Application*>(app)) {}

    HRESULT STDMETHODCALLTYPE get_DefaultFilePath(long Path, BSTR* prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            // Any path kind other than the user templates path is E_INVALIDARG.
            if (Path != wdUserTemplatesPath) return E_INVALIDARG;
            // The folder is looked up afresh on every call, from the registry or the environment.
            return OutText(app_->userTemplatesPath(), prop);
        });
    }

private:
    AppObj* app_;
    CComPtr<_Application> keep_;
};

// The main story and the six header and footer stories, by the word processor's numbers.
class StoryRangesObj : public Disp<StoryRanges> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<StoryRangesObj, StoryRanges>(),
        com::Entry<StoryRangesObj, StoryRanges, IDispatch>(),
    };
    explicit StoryRangesObj(DocObj* doc) : doc_(doc) {}

    // Accepts only the main story number and the header and footer range. A story never written
    // before is created empty through story(), so the range always covers at least the story's
    // final paragraph mark.
    HRESULT STDMETHODCALLTYPE Item(long Index, Word::Range** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            // The document object can still be referenced after Close, and every call then reports
            // WDE_DELETED.
            if (!doc_->alive()) return WDE_DELETED;
            const bool known = Index == model::kMainStory ||
                               (Index >= model::kFirstHeaderFooterStory && Index <= model::kLastHeaderFooterStory);
            if (!known) return WDE_NO_MEMBER;
            model::Story& s = doc_->story(static_cast<std::uint16_t>(Index));
            // The range spans the whole story, from 0 to its length, final mark included.
            return MakeRange(doc_, static_cast<std::uint16_t>(Index), 0, s.length(), prop);
        });
    }

private:
    CComPtr<DocObj> doc_;
};

// One story of the document, chosen by number. Its Range is made afresh on each call, so it
// follows the story's current length.
class HeaderFooterObj : public Disp<HeaderFooter> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<HeaderFooterObj, HeaderFooter>(),
        com::Entry<HeaderFooterObj, HeaderFooter, IDispatch>(),
    };
    HeaderFooterObj(DocObj* doc, std::uint16_t story) : doc_(doc), story_(story) {}
    HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            // story() creates the story on first access, so an unused header still yields a
            // one-unit range.
            return MakeRange(doc_, story_, 0, doc_->story(story_).length(), prop);
        });
    }

private:
    CComPtr<DocObj> doc_;
    std::uint16_t story_;
};

// headers_ picks which of the two story tables in Item is used.
class HeadersFootersObj : public Disp<HeadersFooters> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<HeadersFootersObj, HeadersFooters>(),
        com::Entry<HeadersFootersObj, HeadersFooters, IDispatch>(),
    };
    HeadersFootersObj(DocObj* doc, bool headers) : doc_(doc), headers_(headers) {}
    HRESULT STDMETHODCALLTYPE Item(long Index, HeaderFooter** prop) override
    {
        // Primary, first page and even pages, as the word processor numbers its stories.
        static constexpr std::uint16_t kHeaders[] = {wdPrimaryHeaderStory, wdFirstPageHeaderStory, wdEvenPagesHeaderStory};
        static constexpr std::uint16_t kFooters[] = {wdPrimaryFooterStory, wdFirstPageFooterStory, wdEvenPagesFooterStory};
        if (!prop) return E_POINTER;
        *prop = nullptr;
        // Indexes 1 to 3 map onto the three table entries. The document's alive check is made
        // later, when the HeaderFooter's Range is asked for.
        if (Index < 1 || Index > 3) return WDE_NO_MEMBER;
        return Make<HeaderFooterObj>(prop, doc_.p, (headers_ ? kHeaders : kFooters)[Index - 1]);
    }

private:
    CComPtr<DocObj> doc_;
    bool headers_;
};

// The only section. Its Headers and Footers cover the whole document.
class SectionObj : public Disp<Section> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<SectionObj, Section>(),
        com::Entry<SectionObj, Section, IDispatch>(),
    };
    explicit SectionObj(DocObj* doc) : doc_(doc) {}
    HRESULT STDMETHODCALLTYPE get_Headers(HeadersFooters** prop) override { return Make<HeadersFootersObj>(prop, doc_.p, true); }
    HRESULT STDMETHODCALLTYPE get_Footers(HeadersFooters** prop) override { return Make<HeadersFootersObj>(prop, doc_.p, false); }

private:
    CComPtr<DocObj> doc_;
};

// One section: no section breaks are made.
class SectionsObj : public Disp<Sections> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<SectionsObj, Sections>(),
        com::Entry<SectionsObj, Sections, IDispatch>(),
    };
    explicit SectionsObj(DocObj* doc) : doc_(doc) {}
    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        *prop = 1;
        return S_OK;
    }
    // Only Item(1) exists, matching the count of 1.
    HRESULT STDMETHODCALLTYPE Item(long Index, Section** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (Index != 1) return WDE_NO_MEMBER;
        return Make<SectionObj>(prop, doc_.p);
    }

private:
    CComPtr<DocObj> doc_;
};

class WindowObj : public Disp<Word::Window> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<WindowObj, Word::Window>(),
        com::Entry<WindowObj, Word::Window, IDispatch>(),
    };
    explicit WindowObj(DocObj* doc) : doc_(doc) {}
    // Activating the window activates its document, with the same event and errors.
    HRESULT STDMETHODCALLTYPE Activate() override { return doc_->Activate(); }

private:
    CComPtr<DocObj> doc_;
};

// Each document has exactly one window here.
class WindowsObj : public Disp<Word::Windows> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<WindowsObj, Word::Windows>(),
        com::Entry<WindowsObj, Word::Windows, IDispatch>(),
    };
    explicit WindowsObj(DocObj* doc) : doc_(doc) {}
    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        *prop = 1;
        // Still writes 1 to prop before reporting that the document was closed.
        return doc_->alive() ? S_OK : WDE_DELETED;
    }
    HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Word::Window** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (!doc_->alive()) return WDE_DELETED;
        // A missing or non-numeric index reads as 0 and fails; only 1 is served.
        if (IndexArg(Index).value_or(0) != 1) return WDE_NO_MEMBER;
        return Make<WindowObj>(prop, doc_.p);
    }

private:
    CComPtr<DocObj> doc_;
};

// A view over the application's open documents in the order they were added.
class DocumentsObj : public Disp<Documents> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<DocumentsObj, Documents>(),
        com::Entry<DocumentsObj, Documents, IDispatch>(),
    };
    explicit DocumentsObj(AppObj* app) : app_(app), keep_(static_cast<_Application*>(app)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        *prop = 0;
        // Once the application has ended, every call reports RPC_E_DISCONNECTED, as a disconnected
        // server would.
        if (app_->ended()) return RPC_E_DISCONNECTED;
        *prop = static_cast<long>(app_->documents().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, _Document** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (app_->ended()) return RPC_E_DISCONNECTED;
            auto& docs = app_->documents();
            // A numeric index is 1-based in list order and hands out the document with one added
            // reference.
            if (const auto index = IndexArg(Index)) {
                const long i = *index;
                if (i < 1 || static_cast<size_t>(i) > docs.size()) return WDE_NO_MEMBER;
                *prop = docs[i - 1];
                (*prop)->AddRef();
                return S_OK;
            }
            // Otherwise the argument is read as text and matched against either the short name,
            // through SameName, or the exact full name joined with "/". Example: path_ "C:/docs"
            // and name_ "a.doc" give "C:/docs/a.doc".
            std::u16string name;
            if (FAILED(OptText(Index, &name))) return E_INVALIDARG;
            for (auto& d : docs) {
                const std::u16string full = d->path_.empty() ? d->name_ : d->path_ + u"/" + d->name_;
                if (model::SameName(d->name_, name) || full == name) {
                    *prop = d;
                    (*prop)->AddRef();
                    return S_OK;
                }
            }
            return WDE_NO_MEMBER;
        });
    }
    // Only FileName and Visible are read; every other argument is accepted and ignored.
    HRESULT STDMETHODCALLTYPE Open(VARIANT* FileName, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                   VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT* Visible, _Document** prop) override
    {
        WORD_FAIL_POINT(app_, "Documents.Open");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (app_->ended()) return RPC_E_DISCONNECTED;
            std::u16string path;
            bool visible = true;
            // An empty or missing file name is refused, as is a Visible argument that cannot be
            // read as a number.
            if (FAILED(OptText(FileName, &path)) || path.empty() || FAILED(OptBool(Visible, true, &visible)))
                return E_INVALIDARG;
            DocObj* doc = nullptr;
            // openDocument returns an already open document of the same full name instead of
            // reading the file again. The reference it hands back passes straight to the caller.
            const HRESULT hr = app_->openDocument(path, visible, &doc);
            if (FAILED(hr)) return hr;
            *prop = doc;
            return S_OK;
        });
    }
    // An empty or omitted Template means Normal. NewTemplate alone decides whether the new
    // document is a template.
    HRESULT STDMETHODCALLTYPE Add(VARIANT* Template, VARIANT* NewTemplate, VARIANT*, VARIANT* Visible,
                                  _Document** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (app_->ended()) return RPC_E_DISCONNECTED;
            std::u16string path;
            bool visible = true;
            bool newTemplate = false;
            if (FAILED(OptText(Template, &path)) || FAILED(OptBool(Visible, true, &visible)) ||
                FAILED(OptBool(NewTemplate, false, &newTemplate)))
                return E_INVALIDARG;
            TemplateObj* source = nullptr;
            if (path.empty()) {
                // normal() creates Normal on its first use.
                source = app_->normal();
            } else {
                // loadTemplate reuses a template already loaded under the same full name.
                const HRESULT hr = app_->loadTemplate(path, &source);
                if (FAILED(hr)) return hr;
            }
            // The new document starts from a copy of the template's content, with isTemplate taken
            // from NewTemplate rather than from the source.
            model::DocumentContent content = source->content();
            content.isTemplate = newTemplate;
            DocObj* doc = nullptr;
            const HRESULT hr = app_->addDocument(&content, source, visible, &doc);
            if (FAILED(hr)) return hr;
            // The new-document event fires before display, and a handler may close the document;
            // that is why alive() is checked before it is displayed.
            app_->fire(DISPID_AppNewDocument, {CComVariant(static_cast<IDispatch*>(doc))});
            if (visible && doc->alive()) {
                app_->display(doc);
                app_->fire(DISPID_AppDocumentChange, {});
            }
            *prop = doc;
            return S_OK;
        });
    }

private:
    AppObj* app_;
    CComPtr<_Application> keep_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Document

DocObj::~DocObj()
{
    // Controls leave while the document they ask for their window is still whole.
    if (!closed_) releaseControls();
    // The selection can be held by a client longer than the document. Clearing its back pointer
    // leaves it no document to reach.
    if (selection_) selection_->doc_ = nullptr;
}

// Closes the document in place while its COM object may still be referenced. Controls are released
// first, then closed_ is set so every later call fails, the window is destroyed, and the links to
// the selection and the application are cut. A second call does not release the controls again,
// because closed_ guards that step.
void DocObj::shutdown()
{
    if (!closed_) releaseControls();
    closed_ = true;
    // IsWindow skips a handle whose window is already gone.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
    if (selection_) selection_->doc_ = nullptr;
    selection_ = nullptr;
    app_ = nullptr;
}

// Creates an empty story on first access to a number: one paragraph mark, as StoryState's defaults
// give. Every number asked for therefore exists afterwards.
model::Story& DocObj::story(std::uint16_t number)
{
    auto& slot = stories_[number];
    if (!slot) slot = std::make_unique<model::Story>();
    return *slot;
}

// Made on first use and kept for the document's life. A creation failure is raised as
// std::bad_alloc.
SelectionObj& DocObj::selection()
{
    if (!selection_) {
        com::Object<SelectionObj>* sel = nullptr;
        if (FAILED(com::Object<SelectionObj>::CreateInstance(&sel, this))) throw std::bad_alloc();
        selection_.Attach(sel);
    }
    return *selection_;
}

// Runs fn on one story as a single undoable step. The story is snapshotted first and put back
// whole if fn fails, so a failed edit leaves no partial change. On success the snapshot becomes an
// undo step, saved_ is cleared, and controls are synced with the shapes now in the text.
HRESULT DocObj::edit(std::uint16_t number, const std::function<HRESULT(model::Story&)>& fn)
{
    if (closed_) return WDE_DELETED;
    model::Story& s = story(number);
    // Every edit takes a snapshot of its whole story: copied into the storage of the step
    // dropped last, an edit of a long story does not allocate and free every record again.
    UndoEntry entry{number, std::move(spareState_)};
    // spareState_, moved into the entry just above, holds the storage of the last dropped step;
    // snapshotInto assigns into it.
    s.snapshotInto(entry.state);
    const HRESULT hr = fn(s);
    if (FAILED(hr)) {
        // The records are put back as they were before fn ran; anchors are clamped to the restored
        // state.
        s.restore(std::move(entry.state));
        // Controls are synced after a failure too, so that the restored shape records decide which
        // controls are in place.
        syncControls();
        return hr;
    }
    // With per-edit checking on, any rule this edit broke is appended to brokenByEdits_ for
    // CheckInvariants to report. The edit itself still stands.
    if (app_ && app_->checkEveryEdit()) {
        const std::string broken = s.checkInvariants();
        if (!broken.empty()) brokenByEdits_ += "after an edit of story " + std::to_string(number) + ": " + broken;
    }
    undo_.push_back(std::move(entry));
    // Snapshots hold whole stories: twenty steps back is enough for every caller.
    while (undo_.size() > 20) {
        // The oldest step is dropped, and its state is kept as spare storage for the next
        // snapshot.
        spareState_ = std::move(undo_.front().state);
        undo_.pop_front();
        // The dropped step lets go of the controls it held, as it did when it was freed.
        for (model::InlineShapeRec& rec : spareState_.shapes) rec.object.reset();
        for (model::FloatingShapeRec& rec : spareState_.floating) rec.object.reset();
    }
    saved_ = false;
    syncControls();
    return S_OK;
}

// Keeps the main story's layout and redoes it when the edit count, the length or the advance width
// changed, or when boxes are needed and the cached layout lacks them. A cached layout built with
// boxes also serves later requests without them, but not the other way round.
const model::Layout& DocObj::layout(model::Boxes boxes)
{
    model::Story& s = main();
    // The document's own measurer wins when positive; otherwise the application's is used, and
    // with neither the advance is 0.
    const float advance = measurer_ > 0 ? measurer_ : (app_ ? app_->measurer() : 0);
    // A layout with boxes serves page numbers as well; one without is redone for drawing.
    const bool lacksBoxes = boxes == model::Boxes::Build && layout_ && layout_->boxes != model::Boxes::Build;
    if (!layout_ || layoutAt_ != s.editCount() || layout_->length != s.length() || layoutAdvance_ != advance ||
        lacksBoxes) {
        layout_ = model::Paginate(s, advance, boxes);
        layoutAt_ = s.editCount();
        layoutAdvance_ = advance;
    }
    return *layout_;
}

// Replaces every story with the stored ones, keyed by number, and makes sure the main story exists
// even if content held none. Controls are created last, once the stories and properties are in
// place.
void DocObj::load(const model::DocumentContent& content)
{
    stories_.clear();
    for (const model::StoredStory& stored : content.stories)
        stories_[stored.number] = std::make_unique<model::Story>(stored.state);
    story(model::kMainStory);
    variables_ = content.variables;
    builtIn_ = content.builtIn;
    custom_ = content.custom;
    isTemplate_ = content.isTemplate;
    CreateControls(this);
}

// Produces the storable form of the document: a snapshot of each story by number. Headers and
// footers holding only their final mark and no bookmarks are skipped, while the main story is
// always kept.
model::DocumentContent DocObj::content() const
{
    model::DocumentContent c;
    c.isTemplate = isTemplate_;
    if (attached_) c.attachedTemplate = attached_->fullName();
    for (const auto& [number, s] : stories_) {
        // An empty header or footer is not worth storing.
        if (number != model::kMainStory && s->length() == 1 && s->state().bookmarks.empty()) continue;
        c.stories.push_back(model::StoredStory{number, s->snapshot()});
    }
    c.variables = variables_;
    c.builtIn = builtIn_;
    c.custom = custom_;
    return c;
}

HRESULT DocObj::get_Name(BSTR* prop)
{
    WORD_FAIL_POINT(this, "Document.Name");
    return Guard([&] { return OutText(name_, prop); });
}
HRESULT DocObj::get_Path(BSTR* prop)
{
    WORD_FAIL_POINT(this, "Document.Path");
    return Guard([&] { return OutText(path_, prop); });
}
HRESULT DocObj::get_FullName(BSTR* prop)
{
    // Folder and name are joined with "/". A document never saved has no path and reports its name
    // alone.
    return Guard([&] { return OutText(path_.empty() ? name_ : path_ + u"/" + name_, prop); });
}
// Starts from the stored flag, which any hosted control reporting changes of its own overrides.
HRESULT DocObj::get_Saved(VARIANT_BOOL* prop)
{
    return Guard([&]() -> HRESULT {
        if (!prop) return E_POINTER;
        bool saved = saved_;
        // A control with changes of its own makes the document unsaved too.
        if (saved && !closed_) {
            // A site whose IsDirty returns S_OK counts as changed. S_FALSE and errors do not.
            for (const auto& c : controls())
                if (c->site_ && c->site_->IsDirty() == S_OK) saved = false;
        }
        *prop = saved ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}
HRESULT DocObj::put_Saved(VARIANT_BOOL prop)
{
    // Any nonzero value counts as saved.
    saved_ = prop != 0;
    return S_OK;
}

// Moves the document to the end of the activation order. The document-change event fires only when
// the document was not already the active one.
HRESULT DocObj::Activate()
{
    WORD_FAIL_POINT(this, "Document.Activate");
    if (closed_ || !app_) return WDE_DELETED;
    if (app_->active() == this) return S_OK;
    app_->activate(this);
    app_->fire(DISPID_AppDocumentChange, {});
    return S_OK;
}

// SaveChanges defaults to prompting, and its value is handed to closeWith.
HRESULT DocObj::Close(VARIANT* SaveChanges, VARIANT*, VARIANT*)
{
    WORD_FAIL_POINT(this, "Document.Close");
    return Guard([&]() -> HRESULT {
        if (closed_ || !app_) return WDE_DELETED;
        long save = wdPromptToSaveChanges;
        if (FAILED(OptLong(SaveChanges, wdPromptToSaveChanges, &save))) return E_INVALIDARG;
        return closeWith(save);
    });
}

// Fires DocumentBeforeSave with SaveAsUI and Cancel passed by reference for handlers to change.
// Setting Cancel makes the save fail with WDE_CMD_FAILED, and closing the document during the
// event makes it WDE_DELETED.
HRESULT DocObj::Save()
{
    return Guard([&]() -> HRESULT {
        if (closed_ || !app_) return WDE_DELETED;
        // SaveAsUI starts true only for a document that has no path yet.
        VARIANT_BOOL saveAsUI = path_.empty() ? VARIANT_TRUE : VARIANT_FALSE;
        VARIANT_BOOL cancel = VARIANT_FALSE;
        CComVariant uiArg;
        // The flags point into the locals saveAsUI and cancel, so whatever a handler writes lands
        // there.
        uiArg.vt = VT_BYREF | VT_BOOL;
        uiArg.pboolVal = &saveAsUI;
        CComVariant cancelArg;
        cancelArg.vt = VT_BYREF | VT_BOOL;
        cancelArg.pboolVal = &cancel;
        app_->fire(DISPID_AppDocumentBeforeSave, {CComVariant(static_cast<IDispatch*>(this)), uiArg, cancelArg});
        // vt is reset to VT_EMPTY before the variants are destroyed, so clearing them never acts
        // on the borrowed pointers to the locals.
        uiArg.vt = VT_EMPTY;
        cancelArg.vt = VT_EMPTY;
        if (cancel) return WDE_CMD_FAILED;
        if (closed_ || !app_) return WDE_DELETED;
        std::u16string target = path_.empty() ? std::u16string() : path_ + u"/" + name_;
        // A document never saved is named by the user in the save-file dialog; without a
        // name the save does not happen.
        if (target.empty() && !AskSavePath(app_->mainWindow(), name_, target)) return WDE_CMD_FAILED;
        // Built-in property entry 11 is stamped with a date value from the application's clock
        // before writing.
        builtIn_[11] = model::PropertyValue{model::kVtDate, u"", app_->now()};
        // On a write failure, name, path and saved_ keep their old values.
        const HRESULT hr = WriteDocumentFile(target, content());
        if (FAILED(hr)) return hr;
        // Name and folder come from the target, so a first save replaces the generated Document<N>
        // name with the chosen file's.
        name_ = FileNameOf(target);
        path_ = FolderOf(target);
        saved_ = true;
        return S_OK;
    });
}

// Only the plain document and template formats are accepted. The format sets isTemplate_ before
// writing and is put back if the write fails.
HRESULT DocObj::SaveAs(VARIANT* FileName, VARIANT* FileFormat)
{
    return Guard([&]() -> HRESULT {
        if (closed_ || !app_) return WDE_DELETED;
        std::u16string path;
        long format = wdFormatDocument;
        if (FAILED(OptText(FileName, &path)) || path.empty() || FAILED(OptLong(FileFormat, wdFormatDocument, &format)))
            return E_INVALIDARG;
        if (format != wdFormatDocument && format != wdFormatTemplate) return E_INVALIDARG;
        // Named by the caller: no save-file dialog is asked for.
        VARIANT_BOOL saveAsUI = VARIANT_FALSE;
        VARIANT_BOOL cancel = VARIANT_FALSE;
        CComVariant uiArg;
        uiArg.vt = VT_BYREF | VT_BOOL;
        uiArg.pboolVal = &saveAsUI;
        CComVariant cancelArg;
        cancelArg.vt = VT_BYREF | VT_BOOL;
        cancelArg.pboolVal = &cancel;
        app_->fire(DISPID_AppDocumentBeforeSave, {CComVariant(static_cast<IDispatch*>(this)), uiArg, cancelArg});
        uiArg.vt = VT_EMPTY;
        cancelArg.vt = VT_EMPTY;
        if (cancel) return WDE_CMD_FAILED;
        // A handler may have closed the document during the event.
        if (closed_ || !app_) return WDE_DELETED;
        const bool wasTemplate = isTemplate_;
        isTemplate_ = format == wdFormatTemplate;
        builtIn_[11] = model::PropertyValue{model::kVtDate, u"", app_->now()};
        const HRESULT hr = WriteDocumentFile(path, content());
        if (FAILED(hr)) {
            isTemplate_ = wasTemplate;
            return hr;
        }
        name_ = FileNameOf(path);
        path_ = FolderOf(path);
        saved_ = true;
        return S_OK;
    });
}

// Omitted Start and End give the whole main story. Given values go through SetPositions into an
// anchor before the range is made.
HRESULT DocObj::Range(VARIANT* Start, VARIANT* End, Word::Range** prop)
{
    return Guard([&]() -> HRESULT {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (closed_) return WDE_DELETED;
        // The length counts the final paragraph mark.
        const long len = static_cast<long>(main().length());
        long s = 0;
        long e = len;
        if (FAILED(OptLong(Start, 0, &s)) || FAILED(OptLong(End, len, &e))) return E_INVALIDARG;
        model::Anchor a;
        SetPositions(main(), a, s, e);
        return MakeRange(this, model::kMainStory, a.start, a.end, prop);
    });
}

// Range with both arguments missing, so it covers the main story from 0 to its length.
HRESULT DocObj::get_Content(Word::Range** prop) { return Range(nullptr, nullptr, prop); }
HRESULT DocObj::get_StoryRanges(StoryRanges** prop) { return Make<StoryRangesObj>(prop, this); }
HRESULT DocObj::get_Sections(Sections** prop) { return Make<SectionsObj>(prop, this); }
HRESULT DocObj::get_Fields(Fields** prop) { return Guard([&] { return MakeFields(this, Scope{}, prop); }); }
HRESULT DocObj::get_Tables(Tables** prop) { return Guard([&] { return MakeTables(this, Scope{}, prop); }); }
HRESULT DocObj::get_Bookmarks(Bookmarks** prop)
{
    WORD_FAIL_POINT(this, "Document.Bookmarks");
    return Guard([&] { return MakeBookmarks(this, Scope{}, prop); });
}
HRESULT DocObj::get_Variables(Variables** prop) { return Guard([&] { return MakeVariables(this, prop); }); }
HRESULT DocObj::get_CustomDocumentProperties(IDispatch** prop)
{
    WORD_FAIL_POINT(this, "Document.CustomDocumentProperties");
    return Guard([&] { return MakeProperties(this, false, prop); });
}
HRESULT DocObj::get_BuiltInDocumentProperties(IDispatch** prop)
{
    WORD_FAIL_POINT(this, "Document.BuiltInDocumentProperties");
    return Guard([&] { return MakeProperties(this, true, prop); });
}

// Returns the attached template, or Normal when none is attached, as a VT_DISPATCH variant
// carrying one added reference. Normal is created if needed.
HRESULT DocObj::get_AttachedTemplate(VARIANT* prop)
{
    if (!prop) return E_POINTER;
    VariantInit(prop);
    if (closed_) return WDE_DELETED;
    TemplateObj* t = attached_ ? attached_.p : (app_ ? app_->normal() : nullptr);
    if (!t) return WDE_DELETED;
    prop->vt = VT_DISPATCH;
    prop->pdispVal = t;
    t->AddRef();
    return S_OK;
}

// Pops up to Times steps, newest first, each restoring the story it was taken from, and stops
// early when the list runs out. Example: Times 3 with two steps undoes both and returns true.
HRESULT DocObj::Undo(VARIANT* Times, VARIANT_BOOL* prop)
{
    return Guard([&]() -> HRESULT {
        if (closed_) return WDE_DELETED;
        long times = 1;
        if (FAILED(OptLong(Times, 1, &times))) return E_INVALIDARG;
        bool undone = false;
        // A Times of 0 or less undoes nothing and reports false.
        for (long i = 0; i < times && !undo_.empty(); ++i) {
            UndoEntry entry = std::move(undo_.back());
            undo_.pop_back();
            story(entry.story).restore(std::move(entry.state));
            undone = true;
        }
        // Controls that left with the undone steps go out of place; those that came back
        // return to it.
        syncControls();
        // The document becomes unsaved only when something was actually undone.
        if (undone) saved_ = false;
        // prop is optional here; a null one just gets no answer.
        if (prop) *prop = undone ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

// Drops every undo step, while spareState_ keeps whatever storage it already had.
HRESULT DocObj::UndoClear()
{
    undo_.clear();
    return S_OK;
}

HRESULT DocObj::get_FormsDesign(VARIANT_BOOL* prop)
{
    if (!prop) return E_POINTER;
    *prop = formsDesign_ ? VARIANT_TRUE : VARIANT_FALSE;
    // Writes the flag even for a closed document, then reports WDE_DELETED.
    return closed_ ? WDE_DELETED : S_OK;
}

HRESULT DocObj::get_TablesOfContents(TablesOfContents** prop)
{
    return Guard([&] { return MakeTablesOfContents(this, prop); });
}

HRESULT DocObj::get_Windows(Word::Windows** prop)
{
    if (closed_) return WDE_DELETED;
    return Make<WindowsObj>(prop, this);
}

// ---------------------------------------------------------------------------------------
// Application

AppObj::AppObj() = default;

// Plain creation. The object is not marked as a program, so showing it never makes it held by the
// user.
HRESULT CreateApplication(REFIID riid, void** ppv) { return com::Object<AppObj>::CreateInstance(riid, ppv); }

// Creates the object holding one reference, marks it with setProgram, then hands out the interface
// asked for and drops the creation reference. On success the caller holds the only reference, and
// on a QueryInterface failure the object is freed.
HRESULT CreateProgramApplication(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    com::Object<AppObj>* app = nullptr;
    if (const HRESULT hr = com::Object<AppObj>::CreateInstance(&app); FAILED(hr)) return hr;
    app->setProgram();
    const HRESULT hr = app->QueryInterface(riid, ppv);
    app->Release();
    return hr;
}

// The programs the user holds, reachable while they run.
std::set<AppObj*>& UserHeldApplications()
{
    // Allocated and never freed, so the set stays usable during static destruction at process end.
    static auto* held = new std::set<AppObj*>;
    return *held;
}

// Tears down in order. Command bars go first, then each document is shut down before the list
// drops its references, so documents close while the application's state is still whole. Templates
// and add-ins follow, and the main window goes last.
void AppObj::FinalRelease()
{
    EndCommandBars(*this);
    for (auto& d : documents_) d->shutdown();
    documents_.clear();
    active_.clear();
    context_ = nullptr;
    templates_.clear();
    addIns_.clear();
    if (mainWindow_ && IsWindow(mainWindow_)) DestroyWindow(mainWindow_);
    mainWindow_ = nullptr;
}

// Keeps active_ as an order of use with no duplicates: the document is taken out and appended.
// Example: [A, B] activating A gives [B, A].
void AppObj::activate(DocObj* doc)
{
    std::erase(active_, doc);
    active_.push_back(doc);
}

// Takes the document out of both lists. keep holds a reference until return, so the document is
// not freed in the middle of the erase.
void AppObj::remove(DocObj* doc)
{
    std::erase(active_, doc);
    CComPtr<com::Object<DocObj>> keep;
    for (auto it = documents_.begin(); it != documents_.end(); ++it) {
        if (static_cast<DocObj*>(it->p) == doc) {
            keep = *it;
            documents_.erase(it);
            break;
        }
    }
}

// Creates a document, ties it to the application and loads content when some is given. It names
// the document Document<N> from a counter and stamps built-in property entry 10 with the clock.
// The selection and the window are made before the document joins the list. The caller receives
// one added reference, and the list keeps its own.
HRESULT AppObj::addDocument(const model::DocumentContent* content, TemplateObj* attached, bool visible, DocObj** out)
{
    com::Object<DocObj>* doc = nullptr;
    const HRESULT hr = com::Object<DocObj>::CreateInstance(&doc);
    if (FAILED(hr)) return hr;
    CComPtr<com::Object<DocObj>> holder;
    // holder takes over the creation reference, so an early return releases the new object.
    holder.Attach(doc);
    doc->attach(this);
    if (content) doc->load(*content);
    // A document made without content is never a template.
    doc->isTemplate_ = content ? content->isTemplate : false;
    doc->attached_ = attached;
    doc->name_ = u"Document" + win::Utf8ToWide(std::to_string(nextDocument_++));
    doc->builtIn_[10] = model::PropertyValue{model::kVtDate, u"", clock_};
    // Called only to create the selection up front.
    doc->selection();
    doc->setWindow(CreateDocumentWindow(mainWindow_));
    documents_.push_back(holder);
    // An invisible document is not put into the activation order.
    if (visible) activate(doc);
    doc->AddRef();
    *out = doc;
    return S_OK;
}

// A document already open under the same folder/name text is returned with an added reference, and
// the file is not read again. The comparison is exact text.
HRESULT AppObj::openDocument(const std::u16string& path, bool visible, DocObj** out)
{
    for (auto& d : documents_) {
        if (d->path_ + u"/" + d->name_ == path) {
            d->AddRef();
            *out = d;
            return S_OK;
        }
    }
    model::DocumentContent content;
    HRESULT hr = ReadDocumentFile(path, content);
    if (FAILED(hr)) return hr;
    TemplateObj* attached = nullptr;
    // A template opened as a document is made from Normal; a document keeps the template
    // it names while that file is there.
    if (!content.isTemplate && !content.attachedTemplate.empty() && FAILED(loadTemplate(content.attachedTemplate, &attached)))
        attached = nullptr;
    // Normal covers templates opened as documents, documents that name no template, and a named
    // template that failed to load.
    if (!attached) attached = normal();
    DocObj* doc = nullptr;
    hr = addDocument(&content, attached, visible, &doc);
    if (FAILED(hr)) return hr;
    // addDocument advanced the Document<N> counter, but an opened document takes its file name
    // instead, so the number is given back.
    --nextDocument_;
    // This replaces the whole property list addDocument stamped, entry 10 included.
    doc->builtIn_ = content.builtIn;  // an opened document keeps its creation date
    doc->name_ = FileNameOf(path);
    doc->path_ = FolderOf(path);
    // The open event fires before display, and a handler may close the document, hence the alive()
    // check.
    fire(DISPID_AppDocumentOpen, {CComVariant(static_cast<IDispatch*>(doc))});
    if (visible && doc->alive()) {
        display(doc);
        fire(DISPID_AppDocumentChange, {});
    }
    *out = doc;
    return S_OK;
}

// Once made, Normal is the first entry of templates_ and later calls return it. It is loaded from
// Normal.dot in the user templates folder. When that file cannot be read, Normal is built from
// default properties and one empty story and marked built-in.
TemplateObj* AppObj::normal()
{
    if (!templates_.empty()) return templates_.front();
    // Normal.dot in the user templates folder when there is one, else an empty one that
    // is never written.
    const std::u16string path = userTemplatesPath() + u"/Normal.dot";
    model::DocumentContent content;
    bool builtIn = true;
    if (SUCCEEDED(ReadDocumentFile(path, content))) {
        builtIn = false;
    } else {
        // Reset, so that nothing from the failed read remains.
        content = model::DocumentContent{};
        content.builtIn = model::DefaultBuiltIns();
        content.stories.push_back(model::StoredStory{});
    }
    com::Object<TemplateObj>* t = nullptr;
    // Both cases pass the same path as the full name. A creation failure is raised as
    // std::bad_alloc.
    if (FAILED(com::Object<TemplateObj>::CreateInstance(&t, builtIn ? path : path, std::move(content), builtIn)))
        throw std::bad_alloc();
    CComPtr<com::Object<TemplateObj>> holder;
    holder.Attach(t);
    // Put at the front, where the early return above finds it on later calls.
    templates_.insert(templates_.begin(), holder);
    return t;
}

// Makes Normal first, so it holds the front slot. It then reuses a template loaded under the exact
// same path, or else reads the file and appends a new one. The out pointer carries no added
// reference; the list owns the template.
HRESULT AppObj::loadTemplate(const std::u16string& path, TemplateObj** out)
{
    normal();
    for (auto& t : templates_) {
        if (t->fullName() == path) {
            *out = t;
            return S_OK;
        }
    }
    model::DocumentContent content;
    const HRESULT hr = ReadDocumentFile(path, content);
    if (FAILED(hr)) return hr;
    com::Object<TemplateObj>* t = nullptr;
    const HRESULT created = com::Object<TemplateObj>::CreateInstance(&t, path, std::move(content), false);
    if (FAILED(created)) return created;
    CComPtr<com::Object<TemplateObj>> holder;
    holder.Attach(t);
    templates_.push_back(holder);
    *out = t;
    return S_OK;
}

// A string value in the current user's registry options wins when present. Otherwise a Templates
// folder under a base picked from the environment is created and returned.
std::u16string AppObj::userTemplatesPath()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office\\Word\\Options", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD size = 0;
        std::u16string value;
        // The size is asked for first with a null buffer, and only REG_SZ values of at least one
        // UTF-16 unit are read.
        if (RegQueryValueExW(key, u"UserTemplates", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
            size >= 2) {
            // The size is in bytes, two per unit; trailing zero units are trimmed afterwards.
            value.resize(size / 2);
            if (RegQueryValueExW(key, u"UserTemplates", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
                ERROR_SUCCESS)
                value.clear();
            while (!value.empty() && value.back() == 0) value.pop_back();
        }
        RegCloseKey(key);
        if (!value.empty()) return value;
    }
    // A fresh installation has a templates folder beside the user's settings.
    std::filesystem::path base;
    // The base comes from, in order: the folder of the file named by QEL_REGISTRY, an absolute
    // XDG_DATA_HOME, the .local/share folder under HOME, and finally the temp directory.
    if (const char* registry = std::getenv("QEL_REGISTRY"); registry && registry[0]) {
        base = std::filesystem::path(registry).parent_path();
    } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = std::filesystem::path(data) / "Dovrant";
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        base = std::filesystem::path(home) / ".local" / "share" / "Dovrant";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    const std::filesystem::path folder = base / "Templates";
    std::error_code ec;
    // With an error_code, create_directories does not throw. A failure is ignored and the path is
    // returned anyway.
    std::filesystem::create_directories(folder, ec);
    return win::Utf8ToWide(folder.string());
}

// Calls Invoke on each connected sink with the given dispid as a method call. Results and errors
// from sinks are ignored.
void AppObj::fire(DISPID dispid, std::vector<CComVariant> args)
{
    // Arguments go in reverse order, as every dispatch call takes them.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    events_.ForEachSink([&](IUnknown* sink) {
        IDispatch* disp = static_cast<IDispatch*>(sink);
        // No named arguments are passed, and an empty argument list passes a null array.
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        CComVariant result;
        disp->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    });
}

HRESULT AppObj::get_Documents(Documents** prop)
{
    // After the application ends, *prop is cleared and RPC_E_DISCONNECTED returned; a null prop
    // gives E_POINTER.
    if (ended_) return prop ? (*prop = nullptr, RPC_E_DISCONNECTED) : E_POINTER;
    return Make<DocumentsObj>(prop, this);
}

HRESULT AppObj::get_ActiveDocument(_Document** prop)
{
    WORD_FAIL_POINT(this, "Application.ActiveDocument");
    if (!prop) return E_POINTER;
    *prop = nullptr;
    if (ended_) return RPC_E_DISCONNECTED;
    *prop = active();
    // WDE_NO_DOC when no document is active.
    if (!*prop) return WDE_NO_DOC;
    (*prop)->AddRef();
    return S_OK;
}

// The selection of the active document, created on first use.
HRESULT AppObj::get_Selection(Selection** prop)
{
    WORD_FAIL_POINT(this, "Application.Selection");
    return Guard([&]() -> HRESULT {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (ended_) return RPC_E_DISCONNECTED;
        DocObj* doc = active();
        if (!doc) return WDE_NO_DOC;
        *prop = &doc->selection();
        (*prop)->AddRef();
        return S_OK;
    });
}

HRESULT AppObj::get_Visible(VARIANT_BOOL* prop)
{
    if (!prop) return E_POINTER;
    if (ended_) return RPC_E_DISCONNECTED;
    *prop = visible_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
// Showing a program-created application makes it held by the user, once. It joins
// UserHeldApplications and takes a reference of its own, so the client's last release does not
// free it. Hiding it again does not undo this.
HRESULT AppObj::put_Visible(VARIANT_BOOL prop)
{
    if (ended_) return RPC_E_DISCONNECTED;
    visible_ = prop != 0;
    trace(std::string("visible := ") + (visible_ ? "-1" : "0"));
    // A word processor a user sees is the user's: the client's last release does not end it.
    if (visible_ && program_ && !heldByUser_) {
        heldByUser_ = true;
        UserHeldApplications().insert(this);
        static_cast<_Application*>(this)->AddRef();
    }
    if (mainWindow_) ShowWindow(mainWindow_, visible_ ? SW_SHOW : SW_HIDE);
    return S_OK;
}
HRESULT AppObj::get_ScreenUpdating(VARIANT_BOOL* prop)
{
    if (!prop) return E_POINTER;
    *prop = screenUpdating_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT AppObj::put_ScreenUpdating(VARIANT_BOOL prop)
{
    screenUpdating_ = prop != 0;
    trace(std::string("screen updating := ") + (screenUpdating_ ? "-1" : "0"));
    return S_OK;
}
// Only records a trace line.
HRESULT AppObj::ScreenRefresh()
{
    return Guard([&] {
        trace("screen refresh");
        return S_OK;
    });
}
// Only records a trace line.
HRESULT AppObj::Activate()
{
    return Guard([&] {
        trace("activate app");
        return S_OK;
    });
}
HRESULT AppObj::get_Options(Options** prop)
{
    if (ended_) return prop ? (*prop = nullptr, RPC_E_DISCONNECTED) : E_POINTER;
    return Make<OptionsObj>(prop, this);
}
// Makes Normal first, so the collection always holds at least one template.
HRESULT AppObj::get_Templates(Templates** prop)
{
    return Guard([&] {
        if (ended_) return prop ? (*prop = nullptr, RPC_E_DISCONNECTED) : E_POINTER;
        normal();
        return Make<TemplatesObj>(prop, this);
    });
}
HRESULT AppObj::get_NormalTemplate(Template** prop)
{
    return Guard([&]() -> HRESULT {
        if (!prop) return E_POINTER;
        *prop = normal();
        (*prop)->AddRef();
        return S_OK;
    });
}

// New documents are stamped with this value.
HRESULT AppObj::SetClock(DATE now)
{
    clock_ = now;
    return S_OK;
}
// !(x >= 0) refuses NaN as well as negatives. The value is stored and passed on to every open
// document.
HRESULT AppObj::SetMeasurer(float fixedAdvance)
{
    if (!(fixedAdvance >= 0)) return E_INVALIDARG;
    measurer_ = fixedAdvance;
    for (auto& d : documents_) d->setMeasurer(fixedAdvance);
    return S_OK;
}

namespace {

// Matches by identity against this application's own documents only. Any other pointer yields
// null, which callers report as E_INVALIDARG.
DocObj* OwnDocument(AppObj& app, _Document* doc)
{
    for (auto& d : app.documents()) {
        if (static_cast<_Document*>(d.p) == doc) return d;
    }
    return nullptr;
}

}  // namespace

// Adds a custom property taken from a variant; only short, long, boolean, date, double and string
// values are accepted. Numbers are stored as doubles, and booleans as -1.0 or 0.0.
HRESULT AppObj::InjectProperty(_Document* doc, BSTR name, VARIANT value)
{
    return Guard([&]() -> HRESULT {
        DocObj* d = OwnDocument(*this, doc);
        if (!d) return E_INVALIDARG;
        model::CustomProperty p;
        p.name = TextOf(name);
        switch (value.vt) {
        case VT_I2: p.type = 1; p.value = {model::kVtI2, u"", static_cast<double>(value.iVal)}; break;
        case VT_I4: p.type = 1; p.value = {model::kVtI4, u"", static_cast<double>(value.lVal)}; break;
        case VT_BOOL: p.type = 2; p.value = {model::kVtBool, u"", value.boolVal ? -1.0 : 0.0}; break;
        case VT_DATE: p.type = 3; p.value = {model::kVtDate, u"", value.date}; break;
        case VT_R8: p.type = 5; p.value = {model::kVtR8, u"", value.dblVal}; break;
        case VT_BSTR: p.type = 4; p.value = {model::kVtBstr, TextOf(value.bstrVal), 0}; break;
        default: return E_INVALIDARG;
        }
        // Appended even when a property of that name already exists.
        d->custom_.push_back(std::move(p));
        return S_OK;
    });
}

// Joins the failures recorded during checked edits with a fresh check of stories 1 and 6 through
// 11. An empty result means every rule held.
HRESULT AppObj::CheckInvariants(_Document* doc, BSTR* broken)
{
    return Guard([&]() -> HRESULT {
        DocObj* d = OwnDocument(*this, doc);
        if (!d) return E_INVALIDARG;
        std::string text = d->brokenByEdits_;
        for (std::uint16_t n : {std::uint16_t{1}, std::uint16_t{6}, std::uint16_t{7}, std::uint16_t{8}, std::uint16_t{9},
                                std::uint16_t{10}, std::uint16_t{11}}) {
            // story(n) creates any of these stories that was not there yet.
            const std::string s = d->story(n).checkInvariants();
            if (!s.empty()) text += "story " + std::to_string(n) + ": " + s;
        }
        return OutText(win::Utf8ToWide(text), broken);
    });
}

HRESULT AppObj::SetFormsDesign(_Document* doc, VARIANT_BOOL on)
{
    DocObj* d = OwnDocument(*this, doc);
    if (!d) return E_INVALIDARG;
    d->formsDesign_ = on != 0;
    return S_OK;
}

// Turns on the invariant check that edit() runs after each successful edit.
HRESULT AppObj::CheckEveryEdit(VARIANT_BOOL on)
{
    checkEveryEdit_ = on != 0;
    return S_OK;
}

// Returns all trace lines, each followed by a newline.
HRESULT AppObj::Trace(BSTR* lines)
{
    return Guard([&]() -> HRESULT {
        std::string text;
        for (const std::string& line : trace_) text += line + "\n";
        return OutText(win::Utf8ToWide(text), lines);
    });
}

}  // namespace word
