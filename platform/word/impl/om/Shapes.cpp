// Inline and floating shapes, their OLE formats, the controls behind them and the
// document's part in hosting them.
#include "om/Shapes.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "ole/picture.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

namespace word {

using model::Pos;

// ---------------------------------------------------------------------------------------
// Control

Control::~Control()
{
    // A control has a site only after NewControl has set it. When the control is destroyed, the
    // site is asked to remove itself.
    if (site_) site_->Remove();
}

// Returns null when the control has no document or its document is no longer alive. Otherwise it
// returns the document's window, which DocObj::window creates on first request and creates again
// if it has been destroyed.
HWND Control::ContainerWindow() { return doc_ && doc_->alive() ? doc_->window() : nullptr; }

RECT Control::placeFor(float width, float height) const
{
    // The body's top left corner at the screen's 96 dots per inch; the page's layout draws
    // the control from its picture, so the window's place only has to be stable.
    const LONG w = static_cast<LONG>(std::lround(width * 96.0f / 72.0f));
    const LONG h = static_cast<LONG>(std::lround(height * 96.0f / 72.0f));
    return RECT{120, 96, 120 + w, 96 + h};
}

// Finds the record holding this control by pointer identity: the main story's inline records
// first, then its floating ones. If no record holds it, or the document is gone, the result is a
// zero-size rect at the body corner.
RECT Control::PositionOf(ole::COleSite&)
{
    if (doc_ && doc_->alive()) {
        model::Story& s = doc_->main();
        for (const auto& rec : s.shapeRecords())
            if (rec.object.get() == this) return placeFor(rec.width, rec.height);
        for (const auto& rec : s.floatingRecords()) {
            if (rec.object.get() != this) continue;
            RECT r = placeFor(rec.width, rec.height);
            // A floating control is shifted by its offsets, converted from points the same way.
            // For example, left 36 and top 72 points move it by 48 and 96 pixels.
            OffsetRect(&r, static_cast<int>(std::lround(rec.left * 96.0f / 72.0f)),
                       static_cast<int>(std::lround(rec.top * 96.0f / 72.0f)));
            return r;
        }
    }
    return placeFor(0, 0);
}

// Does the inverse of placeFor for size only: a 96 pixel wide rect becomes 72 points. The rect's
// left and top are ignored, so a floating control's offsets never change here. The story is
// touched and the document marked dirty even when no record holds this control.
void Control::PositionChanged(ole::COleSite&, const RECT& rect)
{
    if (!doc_ || !doc_->alive()) return;
    const float width = static_cast<float>(rect.right - rect.left) * 72.0f / 96.0f;
    const float height = static_cast<float>(rect.bottom - rect.top) * 72.0f / 96.0f;
    model::Story& s = doc_->main();
    for (auto& rec : s.shapeRecords()) {
        if (rec.object.get() != this) continue;
        rec.width = width;
        rec.height = height;
    }
    for (auto& rec : s.floatingRecords()) {
        if (rec.object.get() != this) continue;
        rec.width = width;
        rec.height = height;
    }
    s.touch();
    doc_->dirty();
}

// Creates the control first, then a site that has the control as its host. The site pointer is
// stored before Load or InitNew, so calls back into the control during loading already find its
// site. On any failure, out is left untouched.
HRESULT NewControl(DocObj* doc, REFCLSID clsid, IStorage* load, const SIZEL* extent, std::shared_ptr<Control>& out)
{
    auto control = std::make_shared<Control>(doc);
    CComPtr<ole::COleSite> site;
    HRESULT hr = ole::COleSite::Create(clsid, control.get(), &site);
    if (FAILED(hr)) return hr;
    control->site_ = site;
    hr = load ? site->Load(load) : site->InitNew();
    if (FAILED(hr)) return hr;  // the control goes with its holder
    // The extent is in HIMETRIC. When it is null, the control keeps the size it chose itself,
    // which callers read back with GetExtent.
    if (extent) site->SetExtent(*extent);
    // Advise is reached only after a successful load or initialisation.
    site->Advise();
    out = std::move(control);
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// The document's controls

std::vector<std::shared_ptr<Control>> DocObj::controls()
{
    // Lists the controls in the main story: those in inline records come first, in record order,
    // then those in floating records. Records holding pictures or uncreated stored objects fall
    // out at the dynamic cast. syncControls compares this order with inPlace_ position by
    // position.
    std::vector<std::shared_ptr<Control>> out;
    model::Story& s = main();
    for (const auto& rec : s.shapeRecords())
        if (auto c = std::dynamic_pointer_cast<Control>(rec.object)) out.push_back(std::move(c));
    for (const auto& rec : s.floatingRecords())
        if (auto c = std::dynamic_pointer_cast<Control>(rec.object)) out.push_back(std::move(c));
    return out;
}

namespace {

LRESULT CALLBACK DocumentWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

HWND DocObj::window()
{
    // The cached window is reused only while it still exists. The class is registered once per
    // process, by the function-local static's initialiser.
    if (window_ && IsWindow(window_)) return window_;
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = DocumentWindowProc;
        wc.lpszClassName = u"QelWordDocumentWindow";
        RegisterClassW(&wc);
        return true;
    }();
    (void)registered;
    // An A4 page at the screen's 96 dots per inch.
    window_ = CreateWindowExW(0, u"QelWordDocumentWindow", name_.c_str(), WS_VISIBLE, 0, 0, 794, 1123, nullptr,
                              nullptr, nullptr, nullptr);
    return window_;
}

void DocObj::syncControls()
{
    // A closed document keeps inPlace_ as it is and activates nothing.
    if (closed_) return;
    const std::vector<std::shared_ptr<Control>> present = controls();
    // Most edits leave the controls as they were: each in place, active, in the order they
    // were placed. That is checked without building the sets below, since every edit of a
    // document with many controls comes here.
    if (present.size() == inPlace_.size()) {
        bool same = true;
        for (std::size_t i = 0; same && i < present.size(); ++i)
            same = present[i] == inPlace_[i] && present[i]->site_ && present[i]->site_->IsActive();
        if (same) return;
    }
    // Otherwise controls are looked up by set, not by scanning, so a document with many
    // controls does not pay for each edit with their count squared.
    std::unordered_set<const Control*> presentSet;
    for (const auto& c : present) presentSet.insert(c.get());
    const auto isPresent = [&](const std::shared_ptr<Control>& c) { return presentSet.count(c.get()) != 0; };
    // Out of the document: out of place (the window goes); closed when nothing holds it.
    std::vector<std::shared_ptr<Control>> gone;
    for (const auto& c : inPlace_)
        if (!isPresent(c)) gone.push_back(c);
    // Controls that left the document are removed from inPlace_ before they are deactivated. A
    // deactivation that comes back into syncControls therefore already sees the list without them.
    std::erase_if(inPlace_, [&](const std::shared_ptr<Control>& c) { return !isPresent(c); });
    for (const auto& c : gone)
        if (c->site_) c->site_->Deactivate();
    // Clearing gone drops the references held here. A control that nothing else holds is destroyed
    // now, and its destructor removes its site.
    gone.clear();
    // Anything still listed but no longer active is dropped as well, so afterwards inPlace_ holds
    // only active controls that are still in the document.
    std::erase_if(inPlace_, [](const std::shared_ptr<Control>& c) { return !c->site_ || !c->site_->IsActive(); });
    std::unordered_set<const Control*> placed;
    for (const auto& c : inPlace_) placed.insert(c.get());
    for (const auto& c : present) {
        const bool active = c->site_ && c->site_->IsActive();
        // An inactive control is activated only after displayControls has run, and only if
        // SetShapeInPlace has not parked it. Parked controls and those of an undisplayed document
        // stay out of inPlace_.
        if (!active && displayed_ && c->site_ && !c->parked_) c->site_->Activate();
        // Activating may have come back here and placed it already.
        if (c->site_ && c->site_->IsActive() && !placed.count(c.get()) &&
            std::find(inPlace_.begin(), inPlace_.end(), c) == inPlace_.end()) {
            placed.insert(c.get());
            inPlace_.push_back(c);
        }
    }
}

HRESULT DocObj::displayControls()
{
    // A closed document gives WDE_DELETED and leaves displayed_ unchanged.
    if (closed_) return WDE_DELETED;
    // Once set, displayed_ stays true, so every later syncControls activates unparked controls.
    displayed_ = true;
    syncControls();
    return S_OK;
}

void DocObj::releaseControls()
{
    // Both lists are deactivated: the records' controls, and those still in inPlace_. A control
    // can be in one list and not in the other, for example one deactivated by its site or one just
    // taken out of the records.
    for (const auto& c : controls())
        if (c->site_) c->site_->Deactivate();
    for (const auto& c : inPlace_)
        if (c->site_) c->site_->Deactivate();
    inPlace_.clear();
    // The order is: deactivate everything, clear inPlace_, clear undo history and spare state,
    // reset each story's state, and only then destroy the window.
    undo_.clear();
    spareState_ = model::StoryState{};
    // Closing and releasing follow the records' going.
    for (auto& [number, s] : stories_) s->restore(model::StoryState{});
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
}

// Turns stored objects in the main story into live controls. Inline records are converted only
// when their kind is control; floating records are always tried. Each control is created at its
// recorded size and loaded from the stored object's storage.
void CreateControls(DocObj* doc)
{
    model::Story& s = doc->main();
    const auto make = [&](std::shared_ptr<model::ShapeObject>& object, GUID& clsid, const std::u16string& progId,
                          float width, float height) {
        auto stored = std::dynamic_pointer_cast<StoredObject>(object);
        // Pictures and objects that are already controls are left as they are.
        if (!stored) return;
        const SIZEL extent{PointsToHimetric(width), PointsToHimetric(height)};
        std::shared_ptr<Control> control;
        HRESULT hr = NewControl(doc, clsid, stored->storage, &extent, control);
        // The retry by program id happens only when creation by the recorded class fails and the
        // record has a program id. It also requires the name to resolve to a different class.
        if (FAILED(hr) && !progId.empty()) {
            // The class may have moved to another id under the same name.
            CLSID byName{};
            if (SUCCEEDED(CLSIDFromProgID(progId.c_str(), &byName)) && byName != clsid &&
                SUCCEEDED(NewControl(doc, byName, stored->storage, &extent, control)))
                clsid = byName;
        }
        // One that cannot be made keeps its stored state, written back as it came.
        if (control) object = control;
    };
    for (auto& rec : s.shapeRecords())
        if (rec.kind == model::kShapeControl) make(rec.object, rec.clsid, rec.progId, rec.width, rec.height);
    for (auto& rec : s.floatingRecords()) make(rec.object, rec.clsid, rec.progId, rec.width, rec.height);
}

// ---------------------------------------------------------------------------------------
// OLEFormat

namespace {

// Finds a shape again by its id: inline (index into the records, its unit) or floating.
struct ShapeRef {
    bool floating = false;
    std::uint32_t index = 0;
    // For a floating shape this is its anchor position. For an inline shape it is the position of
    // the shape's own unit, taken from the story's index.
    Pos pos = 0;
};

// Looks the id up afresh on every call, so a wrapper that holds only an id follows its shape as
// the text moves. A dead document gives WDE_DELETED, and so does an id whose element is not of the
// expected kind.
HRESULT ResolveShape(DocObj* doc, std::uint32_t id, bool floating, ShapeRef& ref)
{
    if (!doc->alive()) return WDE_DELETED;
    const model::ElementRef e = doc->main().find(id);
    if (e.kind != (floating ? model::ElementKind::FloatingShape : model::ElementKind::InlineShape)) return WDE_DELETED;
    ref.floating = floating;
    ref.index = e.index;
    ref.pos = floating ? doc->main().floatingRecords()[e.index].anchor : doc->main().index().shapes[e.index];
    return S_OK;
}

// ref must come from a ResolveShape made in the same call, since its index is only good while the
// story's records stay as they are.
std::shared_ptr<model::ShapeObject> ObjectOf(DocObj* doc, const ShapeRef& ref)
{
    model::Story& s = doc->main();
    return ref.floating ? s.floatingRecords()[ref.index].object : s.shapeRecords()[ref.index].object;
}

class OLEFormatObj : public Disp<OLEFormat> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<OLEFormatObj, OLEFormat>(),
        com::Entry<OLEFormatObj, OLEFormat, IDispatch>(),
    };
    // Holds the document and the shape's id rather than the record, so each property resolves the
    // shape again.
    OLEFormatObj(DocObj* doc, std::uint32_t id, bool floating) : doc_(doc), id_(id), floating_(floating) {}

    HRESULT STDMETHODCALLTYPE get_Object(IDispatch** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "OLEFormat.Object");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, floating_, ref); FAILED(hr)) return hr;
            auto control = std::dynamic_pointer_cast<Control>(ObjectOf(doc_, ref));
            // A shape holding a picture, an uncreated stored object or a control without a live
            // object gives WDE_NOT_AVAIL.
            if (!control || !control->site_ || !control->site_->Object()) return WDE_NOT_AVAIL;
            // Hands out the control's own object through IDispatch, so callers script the control
            // directly.
            return control->site_->Object()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(prop));
        });
    }
    // ClassType and ProgID both report the record's program id; only ProgID goes through the fail
    // point.
    HRESULT STDMETHODCALLTYPE get_ClassType(BSTR* prop) override { return progId(prop); }
    HRESULT STDMETHODCALLTYPE get_ProgID(BSTR* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "OLEFormat.ProgID");
        return progId(prop);
    }

private:
    HRESULT progId(BSTR* prop)
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, floating_, ref); FAILED(hr)) return hr;
            model::Story& s = doc_->main();
            return OutText(floating_ ? s.floatingRecords()[ref.index].progId : s.shapeRecords()[ref.index].progId, prop);
        });
    }

    CComPtr<DocObj> doc_;
    std::uint32_t id_;
    bool floating_;
};

// The program id a new control is known by: the registered, versioned one of its class,
// else the name it was asked for by.
std::u16string ProgIdOf(REFCLSID clsid, const std::u16string& asked)
{
    // ProgIDFromCLSID allocates with the COM task allocator, so the string is copied and then
    // freed. An empty registered id falls back to the name the caller asked for.
    LPOLESTR registered = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &registered)) && registered) {
        std::u16string out(registered);
        CoTaskMemFree(registered);
        if (!out.empty()) return out;
    }
    return asked;
}

// A Range given as an optional argument: its story and positions.
HRESULT RangeFromVariant(const VARIANT* v, std::uint16_t& story, Pos& start, Pos& end, bool& given)
{
    // A missing argument sets given to false and leaves story, start and end as the caller set
    // them. One level of VT_BYREF|VT_VARIANT is followed. Dispatch, unknown and by-reference
    // dispatch values are accepted. Any other type, a null interface, or an object that is not a
    // Range gives E_INVALIDARG.
    given = !IsMissing(v);
    if (!given) return S_OK;
    if (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
    IUnknown* unknown = nullptr;
    if (v->vt == VT_DISPATCH) unknown = v->pdispVal;
    else if (v->vt == VT_UNKNOWN) unknown = v->punkVal;
    else if (v->vt == (VT_BYREF | VT_DISPATCH) && v->ppdispVal) unknown = *v->ppdispVal;
    if (!unknown) return E_INVALIDARG;
    CComQIPtr<Word::Range> range{unknown};
    if (!range) return E_INVALIDARG;
    return RangeArg(range, story, start, end);
}

// ---------------------------------------------------------------------------------------
// InlineShape

class InlineShapeObj : public Disp<InlineShape> {
public:
    // These accessors let ControlOfShape read the document and id back from a wrapper it is
    // handed.
    DocObj* doc() const { return doc_; }
    std::uint32_t id() const { return id_; }

    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<InlineShapeObj, InlineShape>(),
        com::Entry<InlineShapeObj, InlineShape, IDispatch>(),
    };
    InlineShapeObj(DocObj* doc, std::uint32_t id) : doc_(doc), id_(id) {}

    HRESULT STDMETHODCALLTYPE get_OLEFormat(OLEFormat** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "InlineShape.OLEFormat");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, false, ref); FAILED(hr)) return hr;
            // Only control shapes have an OLE format; inline pictures give WDE_NOT_AVAIL.
            if (doc_->main().shapeRecords()[ref.index].kind != model::kShapeControl) return WDE_NOT_AVAIL;
            return Make<OLEFormatObj>(prop, doc_.p, id_, false);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, false, ref); FAILED(hr)) return hr;
            // An inline shape occupies exactly one unit of the story, so its range is [pos, pos +
            // 1).
            return MakeRange(doc_, model::kMainStory, ref.pos, ref.pos + 1, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Width(float* prop) override { return get(prop, &model::InlineShapeRec::width); }
    HRESULT STDMETHODCALLTYPE get_Height(float* prop) override { return get(prop, &model::InlineShapeRec::height); }
    HRESULT STDMETHODCALLTYPE put_Width(float prop) override { return put(prop, &model::InlineShapeRec::width); }
    HRESULT STDMETHODCALLTYPE put_Height(float prop) override { return put(prop, &model::InlineShapeRec::height); }

    HRESULT STDMETHODCALLTYPE Delete() override
    {
        return Guard([&]() -> HRESULT {
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, false, ref); FAILED(hr)) return hr;
            return doc_->edit(model::kMainStory, [&](model::Story& s) -> HRESULT {
                // Erasing the shape's single unit inside the document's edit removes the shape
                // along with it. Any status other than Ok is reported as WDE_NOT_AVAIL.
                return s.erase(ref.pos, ref.pos + 1) == model::Status::Ok ? S_OK : WDE_NOT_AVAIL;
            });
        });
    }
    HRESULT STDMETHODCALLTYPE Activate() override
    {
        WORD_FAIL_POINT(doc_.p, "InlineShape.Activate");
        return Guard([&]() -> HRESULT {
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, false, ref); FAILED(hr)) return hr;
            return ActivateObject(doc_, ObjectOf(doc_, ref));
        });
    }
    HRESULT STDMETHODCALLTYPE Select() override
    {
        return Guard([&]() -> HRESULT {
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, false, ref); FAILED(hr)) return hr;
            SelectionObj& sel = doc_->selection();
            // From another story, the selection gets a fresh anchor in the main story; within the
            // main story its anchor is moved in place. selectedAt_ is not updated, so unless the
            // selection lands where it already was, floating shapes chosen earlier stop counting.
            if (sel.story_ != model::kMainStory) {
                sel.story_ = model::kMainStory;
                sel.anchor_ = doc_->main().makeAnchor(ref.pos, ref.pos + 1);
            } else {
                sel.anchor_->start = ref.pos;
                sel.anchor_->end = ref.pos + 1;
            }
            return S_OK;
        });
    }

    // A control is unparked, activated and then synchronised. A stored object that never became a
    // control gives WDE_NOT_AVAIL. A null object, or any other kind of object such as a picture,
    // succeeds without doing anything.
    static HRESULT ActivateObject(DocObj* doc, const std::shared_ptr<model::ShapeObject>& object)
    {
        auto control = std::dynamic_pointer_cast<Control>(object);
        if (!control) return object && std::dynamic_pointer_cast<StoredObject>(object) ? WDE_NOT_AVAIL : S_OK;
        if (!control->site_) return WDE_NOT_AVAIL;
        control->parked_ = false;
        const HRESULT hr = control->site_->Activate();
        // The sync runs after activation so inPlace_ takes in the newly active control. The result
        // returned is the activation's, not anything from the sync.
        doc->syncControls();
        return hr;
    }

private:
    HRESULT get(float* prop, float model::InlineShapeRec::*part)
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, false, ref); FAILED(hr)) return hr;
            *prop = doc_->main().shapeRecords()[ref.index].*part;
            return S_OK;
        });
    }
    HRESULT put(float value, float model::InlineShapeRec::*part)
    {
        return Guard([&]() -> HRESULT {
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, false, ref); FAILED(hr)) return hr;
            // The limit is 0 to 1584 points, which is 22 inches. The condition is written negated
            // so that NaN is refused too.
            if (!(value >= 0 && value <= 22 * 72.0f)) return E_INVALIDARG;
            model::InlineShapeRec& rec = doc_->main().shapeRecords()[ref.index];
            rec.*part = value;
            doc_->main().touch();
            doc_->dirty();
            // A live control gets the new size both as its extent in HIMETRIC and as a window rect
            // from placeFor, so the site's size matches the record.
            if (auto control = std::dynamic_pointer_cast<Control>(rec.object); control && control->site_) {
                control->site_->SetExtent(SIZEL{PointsToHimetric(rec.width), PointsToHimetric(rec.height)});
                control->site_->Move(control->placeFor(rec.width, rec.height));
            }
            return S_OK;
        });
    }

    CComPtr<DocObj> doc_;
    std::uint32_t id_;
};

// ---------------------------------------------------------------------------------------
// InlineShapes

class InlineShapesObj : public Disp<InlineShapes> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<InlineShapesObj, InlineShapes>(),
        com::Entry<InlineShapesObj, InlineShapes, IDispatch>(),
    };
    // Scope decides which story and range the collection covers, and whether new shapes go where
    // the selection is at the moment of the call.
    InlineShapesObj(DocObj* doc, Scope scope) : doc_(doc), scope_(std::move(scope)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "InlineShapes.Count");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            if (!doc_->alive()) return WDE_DELETED;
            const Span span = shapes();
            *prop = static_cast<long>(span.end - span.begin);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Item(long Index, InlineShape** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "InlineShapes.Item");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const Span span = shapes();
            // Index is 1-based within the span. 0, negatives and anything past the span's end give
            // WDE_NO_MEMBER.
            if (Index < 1 || static_cast<std::size_t>(Index) > span.end - span.begin) return WDE_NO_MEMBER;
            const model::Story& s = doc_->story(scope_.story);
            // The span's positions pick the id from the story state's shape list. For example,
            // span {3, 7} with Index 2 takes the entry at position 4.
            return Make<InlineShapeObj>(prop, doc_.p, s.state().shapes[span.begin + static_cast<std::size_t>(Index) - 1].id);
        });
    }
    HRESULT STDMETHODCALLTYPE AddOLEControl(VARIANT* ClassType, VARIANT* Range, InlineShape** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            std::u16string classType;
            // ClassType is required: a missing, non-text or empty value gives E_INVALIDARG.
            if (FAILED(OptText(ClassType, &classType)) || classType.empty()) return E_INVALIDARG;
            Pos start = 0;
            Pos end = 0;
            std::uint16_t story = model::kMainStory;
            if (HRESULT hr = target(Range, story, start, end); FAILED(hr)) return hr;
            // Shapes can only be inserted into the main story; a range in any other story gives
            // WDE_NOT_AVAIL.
            if (story != model::kMainStory) return WDE_NOT_AVAIL;
            CLSID clsid{};
            // A name that does not resolve to a registered class fails before anything is created.
            if (FAILED(CLSIDFromProgID(classType.c_str(), &clsid))) return REGDB_E_CLASSNOTREG;

            // The control exists before its unit does: a creation that fails leaves nothing.
            std::shared_ptr<Control> control;
            HRESULT hr = NewControl(doc_, clsid, nullptr, nullptr, control);
            if (FAILED(hr)) return hr;
            SIZEL extent{};
            // The new record takes the size the control chose for itself.
            control->site_->GetExtent(&extent);
            model::InlineShapeRec rec;
            rec.kind = model::kShapeControl;
            rec.width = HimetricToPoints(extent.cx);
            rec.height = HimetricToPoints(extent.cy);
            rec.clsid = clsid;
            rec.progId = ProgIdOf(clsid, classType);
            rec.object = control;
            // After the reset, the record holds the only reference made here. If insert fails, the
            // control is released along with the record.
            control.reset();
            std::uint32_t id = 0;
            hr = insert(start, end, std::move(rec), id);
            if (FAILED(hr)) return hr;
            return Make<InlineShapeObj>(prop, doc_.p, id);
        });
    }
    HRESULT STDMETHODCALLTYPE AddPicture(BSTR FileName, VARIANT*, VARIANT*, VARIANT* Range, InlineShape** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const std::u16string path = TextOf(FileName);
            // An empty or missing file name gives E_INVALIDARG before any file access.
            if (path.empty()) return E_INVALIDARG;
            Pos start = 0;
            Pos end = 0;
            std::uint16_t story = model::kMainStory;
            if (HRESULT hr = target(Range, story, start, end); FAILED(hr)) return hr;
            if (story != model::kMainStory) return WDE_NOT_AVAIL;
            auto picture = std::make_shared<PictureObject>();
            if (HRESULT hr = ReadPicture(path, picture->bytes); FAILED(hr)) return hr;
            LONG w = 0;
            LONG h = 0;
            if (!PictureSize(picture->bytes, w, h)) return WDE_BAD_FILE;
            model::InlineShapeRec rec;
            rec.kind = model::kShapePicture;
            // Pixels to points at 96 per inch: a 640 by 480 pixel picture becomes 480 by 360
            // points.
            rec.width = static_cast<float>(w) * 72.0f / 96.0f;
            rec.height = static_cast<float>(h) * 72.0f / 96.0f;
            rec.object = picture;
            std::uint32_t id = 0;
            const HRESULT hr = insert(start, end, std::move(rec), id);
            if (FAILED(hr)) return hr;
            return Make<InlineShapeObj>(prop, doc_.p, id);
        });
    }

    // The file's bytes; WDE_NO_FILE when it cannot be read.
    static HRESULT ReadPicture(const std::u16string& path, std::vector<BYTE>& bytes)
    {
        // The file is opened for reading only and shared with other readers; a file that cannot be
        // opened gives WDE_NO_FILE.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return WDE_NO_FILE;
        LARGE_INTEGER size{};
        HRESULT hr = S_OK;
        // Files over 64 MiB (64 << 20 = 67,108,864 bytes) are refused with WDE_BAD_FILE, as is a
        // size that cannot be read.
        if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > (64 << 20)) {
            hr = WDE_BAD_FILE;
        } else {
            bytes.resize(static_cast<std::size_t>(size.QuadPart));
            DWORD got = 0;
            // An empty file skips the read and returns empty bytes, leaving PictureSize to decide
            // whether they can be used. A short read counts as a bad file.
            if (!bytes.empty() && (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                                   got != bytes.size()))
                hr = WDE_BAD_FILE;
        }
        // The handle is closed on every path once the file has been opened.
        CloseHandle(file);
        return hr;
    }

    // The natural size in pixels of a picture file, from the picture the platform's loader
    // makes of it (at the screen's 96 pixels per inch); false for a file it cannot read.
    static bool PictureSize(const std::vector<BYTE>& b, LONG& w, LONG& h)
    {
        CComPtr<IPicture> picture;
        if (FAILED(ole::LoadPictureBytes(b.data(), b.size(), &picture))) return false;
        OLE_XSIZE_HIMETRIC hmW = 0;
        OLE_YSIZE_HIMETRIC hmH = 0;
        if (FAILED(picture->get_Width(&hmW)) || FAILED(picture->get_Height(&hmH))) return false;
        // HIMETRIC is hundredths of a millimetre, so 2540 is one inch, or 96 pixels. MulDiv
        // rounds: 16933 × 96 / 2540 = 639.99 becomes 640.
        w = MulDiv(hmW, 96, 2540);
        h = MulDiv(hmH, 96, 2540);
        return w > 0 && h > 0;
    }

private:
    // The story's shapes in this collection, as positions into its index: the shapes'
    // units are in story order there, so a range's shapes are one run of them, found by
    // search rather than by listing them all at every call (a walk over a document's
    // shapes asks for each by number).
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // lower_bound relies on idx.shapes being sorted by position. With shapes at {5, 12, 20} and a
    // range [10, 20), first lands on 12 and last on 20, giving span {1, 2}, one shape. Taking max
    // keeps a reversed range empty instead of negative.
    Span shapes() const
    {
        const model::Index& idx = doc_->story(scope_.story).index();
        // With no anchor, the collection covers every shape in the story.
        if (!scope_.anchor) return Span{0, idx.shapes.size()};
        const auto first = std::lower_bound(idx.shapes.begin(), idx.shapes.end(), scope_.anchor->start);
        const auto last = std::lower_bound(first, idx.shapes.end(), std::max(scope_.anchor->start, scope_.anchor->end));
        return Span{static_cast<std::size_t>(first - idx.shapes.begin()), static_cast<std::size_t>(last - idx.shapes.begin())};
    }

    // Where a new shape goes: the given range, else the collection's own (the selection's
    // as it is now), else the story's start.
    HRESULT target(VARIANT* range, std::uint16_t& story, Pos& start, Pos& end)
    {
        bool given = false;
        if (FAILED(RangeFromVariant(range, story, start, end, given))) return E_INVALIDARG;
        // A given range wins even over a selection-based collection.
        if (given) return S_OK;
        story = scope_.story;
        if (scope_.fromSelection) {
            SelectionObj& sel = doc_->selection();
            story = sel.story_;
            // The selection is read at call time, so a collection made from the selection inserts
            // wherever the selection is now.
            start = sel.anchor_->start;
            end = sel.anchor_->end;
        } else if (scope_.anchor) {
            start = scope_.anchor->start;
            end = scope_.anchor->end;
        }
        return S_OK;
    }

    HRESULT insert(Pos start, Pos end, model::InlineShapeRec rec, std::uint32_t& id)
    {
        return doc_->edit(model::kMainStory, [&](model::Story& s) -> HRESULT {
            // An empty insertion point takes the format of the unit before it, so a shape placed
            // at the end of some text matches that text. At position 0, or for a non-empty range,
            // the format is taken at start.
            const model::Format format = s.formatAt(start > 0 && start == end ? start - 1 : start);
            if (s.eraseSpan(start, end) != model::Status::Ok) return WDE_NOT_AVAIL;
            // Start is clamped to one before the story's length, so a range reaching the story's
            // end still inserts before its last unit.
            const Pos p = s.insertionPoint(std::min(start, s.length() - 1));
            return s.insertShape(p, std::move(rec), format, &id) == model::Status::Ok ? S_OK : WDE_NOT_AVAIL;
        });
    }

    CComPtr<DocObj> doc_;
    Scope scope_;
};

// ---------------------------------------------------------------------------------------
// Shape, Shapes, ShapeRange

class ShapeObj : public Disp<Shape> {
public:
    DocObj* doc() const { return doc_; }
    std::uint32_t id() const { return id_; }

    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ShapeObj, Shape>(),
        com::Entry<ShapeObj, Shape, IDispatch>(),
    };
    ShapeObj(DocObj* doc, std::uint32_t id) : doc_(doc), id_(id) {}

    HRESULT STDMETHODCALLTYPE get_OLEFormat(OLEFormat** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "Shape.OLEFormat");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, true, ref); FAILED(hr)) return hr;
            // Unlike InlineShape.OLEFormat there is no kind check; any floating shape that
            // resolves gets a format object.
            return Make<OLEFormatObj>(prop, doc_.p, id_, true);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Anchor(Word::Range** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, true, ref); FAILED(hr)) return hr;
            // A floating shape's anchor is a collapsed range at its anchor position.
            return MakeRange(doc_, model::kMainStory, ref.pos, ref.pos, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE Select(VARIANT* Replace) override
    {
        return Guard([&]() -> HRESULT {
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, true, ref); FAILED(hr)) return hr;
            bool replace = true;
            if (FAILED(OptBool(Replace, true, &replace))) return E_INVALIDARG;
            SelectionObj& sel = doc_->selection();
            // Replace defaults to true. False adds this shape to the shapes already chosen, never
            // listing it twice.
            if (replace) sel.selectedShapes_.clear();
            if (std::find(sel.selectedShapes_.begin(), sel.selectedShapes_.end(), id_) == sel.selectedShapes_.end())
                sel.selectedShapes_.push_back(id_);
            if (sel.story_ != model::kMainStory) {
                sel.story_ = model::kMainStory;
                sel.anchor_ = doc_->main().makeAnchor(ref.pos, ref.pos);
            } else {
                sel.anchor_->start = sel.anchor_->end = ref.pos;
            }
            // Records where the selection stood when the shapes were chosen. Selection.ShapeRange
            // compares against this to decide whether the chosen shapes still count.
            sel.selectedAt_ = *sel.anchor_;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Activate() override
    {
        return Guard([&]() -> HRESULT {
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, true, ref); FAILED(hr)) return hr;
            return InlineShapeObj::ActivateObject(doc_, ObjectOf(doc_, ref));
        });
    }
    HRESULT STDMETHODCALLTYPE Delete() override
    {
        return Guard([&]() -> HRESULT {
            ShapeRef ref;
            if (HRESULT hr = ResolveShape(doc_, id_, true, ref); FAILED(hr)) return hr;
            return doc_->edit(model::kMainStory, [&](model::Story& s) -> HRESULT {
                // The floating record is removed by the index resolved just before, within the
                // same call.
                s.removeFloating(ref.index);
                return S_OK;
            });
        });
    }

private:
    CComPtr<DocObj> doc_;
    std::uint32_t id_;
};

// Left and Top are in points and default to 0. A Width or Height of -1, the default, means taking
// the control's own extent. With no Anchor, start stays 0, so the shape is anchored at the story's
// start.
HRESULT AddFloatingControl(DocObj* doc, VARIANT* ClassType, VARIANT* Left, VARIANT* Top, VARIANT* Width,
                           VARIANT* Height, VARIANT* Anchor, Shape** prop)
{
    if (!prop) return E_POINTER;
    *prop = nullptr;
    if (!doc->alive()) return WDE_DELETED;
    std::u16string classType;
    if (FAILED(OptText(ClassType, &classType)) || classType.empty()) return E_INVALIDARG;
    long left = 0, top = 0, width = -1, height = -1;
    if (FAILED(OptLong(Left, 0, &left)) || FAILED(OptLong(Top, 0, &top)) || FAILED(OptLong(Width, -1, &width)) ||
        FAILED(OptLong(Height, -1, &height)))
        return E_INVALIDARG;
    std::uint16_t story = model::kMainStory;
    Pos start = 0, end = 0;
    bool given = false;
    if (FAILED(RangeFromVariant(Anchor, story, start, end, given)) || story != model::kMainStory) return E_INVALIDARG;
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(classType.c_str(), &clsid))) return REGDB_E_CLASSNOTREG;
    std::shared_ptr<Control> control;
    HRESULT hr = NewControl(doc, clsid, nullptr, nullptr, control);
    if (FAILED(hr)) return hr;
    SIZEL extent{};
    control->site_->GetExtent(&extent);
    model::FloatingShapeRec rec;
    rec.left = static_cast<float>(left);
    rec.top = static_cast<float>(top);
    rec.width = width >= 0 ? static_cast<float>(width) : HimetricToPoints(extent.cx);
    rec.height = height >= 0 ? static_cast<float>(height) : HimetricToPoints(extent.cy);
    // The control is resized only when the caller gave a width or height; otherwise the record
    // simply copies the control's extent.
    if (width >= 0 || height >= 0) control->site_->SetExtent(SIZEL{PointsToHimetric(rec.width), PointsToHimetric(rec.height)});
    rec.clsid = clsid;
    rec.progId = ProgIdOf(clsid, classType);
    rec.object = control;
    control.reset();
    std::uint32_t id = 0;
    hr = doc->edit(model::kMainStory, [&](model::Story& s) -> HRESULT {
        // A floating shape is anchored at the start of its paragraph.
        Pos p = std::min(start, s.length() - 1);
        const std::u16string_view units = s.units();
        while (p > 0 && units[p - 1] != model::kParagraph) --p;
        rec.anchor = p;
        // addFloating assigns the new shape's id; the wrapper finds the shape again by that id.
        id = s.addFloating(std::move(rec));
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    return Make<ShapeObj>(prop, doc, id);
}

class ShapesObj : public Disp<Shapes> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ShapesObj, Shapes>(),
        com::Entry<ShapesObj, Shapes, IDispatch>(),
    };
    explicit ShapesObj(DocObj* doc) : doc_(doc) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        // Count is the number of floating records in the main story.
        return CountOf(doc_, prop, [&] { return doc_->main().floatingRecords(); });
    }
    HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Shape** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const auto index = IndexArg(Index);
            const auto& list = doc_->main().floatingRecords();
            // A missing or non-numeric index, or one outside 1 to the count, gives WDE_NO_MEMBER.
            if (!index || *index < 1 || static_cast<std::size_t>(*index) > list.size()) return WDE_NO_MEMBER;
            return Make<ShapeObj>(prop, doc_.p, list[*index - 1].id);
        });
    }
    HRESULT STDMETHODCALLTYPE AddOLEControl(VARIANT* ClassType, VARIANT* Left, VARIANT* Top, VARIANT* Width,
                                            VARIANT* Height, VARIANT* Anchor, Shape** prop) override
    {
        return Guard([&] { return AddFloatingControl(doc_, ClassType, Left, Top, Width, Height, Anchor, prop); });
    }

private:
    CComPtr<DocObj> doc_;
};

// Serves both as a ShapeRange and as a Shapes collection over a fixed list of floating shape ids.
class ShapeRangeObj : public Disp<ShapeRange>, public Disp<Shapes> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ShapeRangeObj, ShapeRange>(),
        com::Entry<ShapeRangeObj, ShapeRange, IDispatch>(),
        com::Entry<ShapeRangeObj, Shapes>(),
    };
    ShapeRangeObj(DocObj* doc, std::vector<std::uint32_t> ids) : doc_(doc), ids_(std::move(ids)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override = 0;
    ULONG STDMETHODCALLTYPE AddRef() override = 0;
    ULONG STDMETHODCALLTYPE Release() override = 0;

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "ShapeRange.Count");
        // Count includes only the ids that still name floating shapes.
        return CountOf(doc_, prop, [&] { return live(); });
    }
    HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Shape** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "ShapeRange.Item");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const auto index = IndexArg(Index);
            const std::vector<std::uint32_t> ids = live();
            if (!index || *index < 1 || static_cast<std::size_t>(*index) > ids.size()) return WDE_NO_MEMBER;
            return Make<ShapeObj>(prop, doc_.p, ids[*index - 1]);
        });
    }
    HRESULT STDMETHODCALLTYPE AddOLEControl(VARIANT* ClassType, VARIANT* Left, VARIANT* Top, VARIANT* Width,
                                            VARIANT* Height, VARIANT* Anchor, Shape** prop) override
    {
        return Guard([&] { return AddFloatingControl(doc_, ClassType, Left, Top, Width, Height, Anchor, prop); });
    }
    HRESULT STDMETHODCALLTYPE ConvertToInlineShape(InlineShape** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const std::vector<std::uint32_t> ids = live();
            // Exactly one live shape is required. Zero, or more than one, gives WDE_NOT_AVAIL.
            if (ids.size() != 1) return WDE_NOT_AVAIL;
            std::uint32_t id = 0;
            const HRESULT hr = doc_->edit(model::kMainStory, [&](model::Story& s) -> HRESULT {
                const model::ElementRef e = s.find(ids[0]);
                // The record is copied before removeFloating, since removal takes it out of the
                // list. The same object, possibly a live control, moves into the new inline
                // record.
                const model::FloatingShapeRec f = s.floatingRecords()[e.index];
                s.removeFloating(e.index);
                model::InlineShapeRec rec;
                rec.kind = model::kShapeControl;
                rec.width = f.width;
                rec.height = f.height;
                rec.clsid = f.clsid;
                rec.progId = f.progId;
                rec.object = f.object;
                // The inline shape goes at the insertion point for the old anchor, with the format
                // found there.
                const Pos p = s.insertionPoint(f.anchor);
                return s.insertShape(p, std::move(rec), s.formatAt(p), &id) == model::Status::Ok ? S_OK : WDE_NOT_AVAIL;
            });
            if (FAILED(hr)) return hr;
            return Make<InlineShapeObj>(prop, doc_.p, id);
        });
    }

private:
    // Keeps the ids, in their original order, that still name floating shapes. Deleted shapes, and
    // ones converted to inline, drop out, so indices shift after a deletion.
    std::vector<std::uint32_t> live() const
    {
        std::vector<std::uint32_t> out;
        for (std::uint32_t id : ids_)
            if (doc_->main().find(id).kind == model::ElementKind::FloatingShape) out.push_back(id);
        return out;
    }

    CComPtr<DocObj> doc_;
    std::vector<std::uint32_t> ids_;
};

}  // namespace

// Accepts only the InlineShape and Shape wrappers defined here; other implementations of those
// interfaces give E_INVALIDARG. On a later failure doc may already be set while control is empty.
HRESULT ControlOfShape(IUnknown* shape, DocObj*& doc, std::shared_ptr<Control>& control)
{
    doc = nullptr;
    control.reset();
    std::uint32_t id = 0;
    bool floating = false;
    if (CComQIPtr<InlineShape> i{shape}) {
        auto* obj = dynamic_cast<InlineShapeObj*>(i.p);
        if (!obj) return E_INVALIDARG;
        doc = obj->doc();
        id = obj->id();
    } else if (CComQIPtr<Shape> f{shape}) {
        auto* obj = dynamic_cast<ShapeObj*>(f.p);
        if (!obj) return E_INVALIDARG;
        doc = obj->doc();
        id = obj->id();
        floating = true;
    } else {
        return E_INVALIDARG;
    }
    ShapeRef ref;
    if (HRESULT hr = ResolveShape(doc, id, floating, ref); FAILED(hr)) return hr;
    control = std::dynamic_pointer_cast<Control>(ObjectOf(doc, ref));
    if (!control || !control->site_) {
        control.reset();
        return WDE_NOT_AVAIL;
    }
    return S_OK;
}

// true unparks and activates the control through ActivateObject. false parks it so syncControls
// will not activate it again, deactivates it, and syncs to drop it from inPlace_.
HRESULT SetShapeInPlace(IUnknown* shape, bool inPlace)
{
    return Guard([&]() -> HRESULT {
        DocObj* doc = nullptr;
        std::shared_ptr<Control> control;
        if (HRESULT hr = ControlOfShape(shape, doc, control); FAILED(hr)) return hr;
        if (inPlace) return InlineShapeObj::ActivateObject(doc, control);
        control->parked_ = true;
        const HRESULT hr = control->site_->Deactivate();
        doc->syncControls();
        return hr;
    });
}

HRESULT MakeInlineShapes(DocObj* doc, Scope scope, InlineShapes** out)
{
    if (!doc->alive()) return WDE_DELETED;
    return Make<InlineShapesObj>(out, doc, std::move(scope));
}

// Makes the wrapper without checking the document; each of its properties resolves the id and
// reports a dead document then.
HRESULT MakeInlineShape(DocObj* doc, std::uint32_t id, InlineShape** out) { return Make<InlineShapeObj>(out, doc, id); }

// A non-empty chosen list is used as it is. Otherwise the range takes the floating shapes anchored
// within the scope: [10, 30) takes anchors 10 to 29, and a collapsed [10, 10) only anchor 10.
// Scopes outside the main story give an empty range.
HRESULT MakeShapeRange(DocObj* doc, Scope scope, const std::vector<std::uint32_t>* chosen, ShapeRange** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!doc->alive()) return WDE_DELETED;
    std::vector<std::uint32_t> ids;
    if (chosen && !chosen->empty()) {
        ids = *chosen;
    } else if (scope.story == model::kMainStory) {
        const Pos s = scope.anchor ? scope.anchor->start : 0;
        const Pos e = scope.anchor ? scope.anchor->end : doc->main().length();
        for (const auto& f : doc->main().floatingRecords()) {
            if (s == e ? f.anchor == s : (f.anchor >= s && f.anchor < e)) ids.push_back(f.id);
        }
    }
    com::Object<ShapeRangeObj>* object = nullptr;
    const HRESULT hr = com::Object<ShapeRangeObj>::CreateInstance(&object, doc, std::move(ids));
    if (FAILED(hr)) return hr;
    *out = static_cast<ShapeRange*>(object);
    return S_OK;
}

HRESULT DocObj::get_InlineShapes(Word::InlineShapes** prop)
{
    // Scope{} carries no anchor, so the collection spans the story's whole shape index.
    return Guard([&] { return MakeInlineShapes(this, Scope{}, prop); });
}

HRESULT DocObj::get_Shapes(Word::Shapes** prop)
{
    return Guard([&]() -> HRESULT {
        // Checks closed_ rather than alive; the collection's own calls check alive each time.
        if (closed_) return WDE_DELETED;
        return Make<ShapesObj>(prop, this);
    });
}

HRESULT SelectionObj::get_InlineShapes(Word::InlineShapes** prop)
{
    return Guard([&]() -> HRESULT {
        if (prop) *prop = nullptr;
        if (!doc_ || !doc_->alive()) return WDE_DELETED;
        // The scope is marked as from the selection, so new shapes are inserted where the
        // selection is at each call.
        return MakeInlineShapes(doc_, Scope{story_, anchor_, true}, prop);
    });
}

HRESULT SelectionObj::get_ShapeRange(Word::ShapeRange** prop)
{
    return Guard([&]() -> HRESULT {
        if (prop) *prop = nullptr;
        if (!doc_ || !doc_->alive()) return WDE_DELETED;
        // Chosen shapes count while the selection has not moved since.
        const bool chosen = !selectedShapes_.empty() && anchor_->start == selectedAt_.start && anchor_->end == selectedAt_.end;
        // A stale choice is cleared, so it cannot come back if the selection later returns to the
        // same place.
        if (!chosen) selectedShapes_.clear();
        return MakeShapeRange(doc_, Scope{story_, anchor_, true}, chosen ? &selectedShapes_ : nullptr, prop);
    });
}

}  // namespace word
