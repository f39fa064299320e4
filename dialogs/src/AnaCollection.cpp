/*
 * Loads the analysis objects that the SDK streams after a subscription, sorts them by label
 * ignoring case, and keeps the object whose id is the current one apart from the rest. Label and
 * expression changes go through the SDK first, and the cached entry changes only when the SDK
 * reports error 0. CAnaChooser fills an objects combobox from a collection with group headers, the
 * image, analyses, isotherms and text comments. It maps each row back to its item and builds a
 * bracketed reference from the chosen object and value. Init fills the stream that Refresh reads,
 * and Attach sets the windows the chooser's methods send to.
 */
#include "AnaCollection.h"

#include <algorithm>

#include "AnaDataStream.h"
#include "anadata/AnaDataRecord.h"
#include "formula/FormulaEngine.h"
#include "FormulaParser.h"
#include "QelError.h"
#include "win/text.h"

namespace {

// Converts using the BSTR's stored length rather than scanning for a terminator; a null BSTR gives
// an empty string.
std::string ansi(BSTR text) { return text ? win::WideToAnsi(std::u16string_view(text, SysStringLen(text))) : std::string(); }

bool lessNoCase(const std::string& a, const std::string& b)
{
    // Both sides go through wide text so the case-insensitive compare applies to non-ASCII letters
    // too; this serves as the sort order in Refresh.
    return win::WideCompareNoCase(win::AnsiToWide(a), win::AnsiToWide(b)) < 0;
}

}  // namespace

std::string WithoutLineBreaks(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return win::WideCompareNoCase(win::AnsiToWide(a), win::AnsiToWide(b)) == 0;
}

// A record whose formula block fails to decode keeps default fields with precision 0. A decoded
// block always supplies precision, but the expressions and the radians flag are taken only when
// formulaValid is exactly 1.
AnaEntry AnaEntryFromRecord(const qel::anadata::AnaDataRecord& record)
{
    AnaEntry e;
    e.id = record.id;
    e.number = record.number;
    e.type = record.type;
    e.label = win::WideToAnsi(record.label);
    qel::formula::FormulaBlock block;
    if (qel::formula::FormulaBlock::Decode(record.formulaBlock, block)) {
        e.precision = block.precision;
        if (record.formulaValid == 1) {
            e.invariant = win::WideToAnsi(block.stored);
            e.expression = win::WideToAnsi(block.user);
            e.radians = static_cast<long>(block.radians);
        }
    } else {
        e.precision = 0;
    }
    return e;
}

// ---- CAnaCollection -----------------------------------------------------------------------

CAnaCollection::~CAnaCollection()
{
    // Unsubscribes only after a successful subscription; the returned error is ignored because
    // nothing can act on it here.
    if (subscribed_ && analysis_) {
        LONG error = 0;
        analysis_->UnSubscribeAnaData(cookie_, &error);
    }
}

HRESULT CAnaCollection::Init(IUnknown* sdk, long currentId)
{
    analysis_ = sdk;
    image_ = sdk;
    if (!analysis_) return E_NOINTERFACE;
    LONG cookie = 0;
    IStream* stream = nullptr;
    // A subscription counts only if the call succeeds and also returns a stream; the cookie is
    // kept only then.
    const HRESULT hr = analysis_->SubscribeAnaData(&cookie, &stream);
    if (SUCCEEDED(hr) && stream) {
        stream_.Attach(stream);
        cookie_ = cookie;
        subscribed_ = true;
    }
    // Refresh runs even when subscribing failed, so the entries reflect whatever stream_ holds.
    Refresh(currentId);
    isotherms_.clear();
    CComQIPtr<IQelIsotherm> iso(sdk);
    SHORT count = 0;
    LONG error = 0;
    if (iso && SUCCEEDED(iso->GetCount(&count, &error)) && error == 0) {
        for (SHORT i = 0; i < count; ++i) {
            LONG id = -1;
            // An isotherm is skipped if its id lookup fails, reports an error or yields -1, or if
            // its info cannot be read; the others keep their index order.
            if (FAILED(iso->GetIdFromIndex(i, &id, &error)) || error != 0 || id == -1) continue;
            LONG type = 0;
            CComBSTR label;
            double low = 0, high = 0;
            if (FAILED(iso->GetInfo(id, &type, &label, &low, &high, &error)) || error != 0) continue;
            isotherms_.emplace_back(id, ansi(label));
        }
    }
    // Succeeded without a stream gives E_FAIL; a failed call passes its HRESULT through; isotherms
    // are filled in either case.
    return subscribed_ ? S_OK : (FAILED(hr) ? hr : E_FAIL);
}

void CAnaCollection::Refresh(long currentId)
{
    currentId_ = currentId;
    current_ = AnaEntry();
    entries_.clear();
    CAnaDataReader reader(stream_);
    for (const qel::anadata::AnaDataRecord& record : reader.Records()) {
        // The current record is taken whatever its type, while other records of type kAnaMarker
        // are left out of entries_.
        if (record.id == currentId) {
            current_ = AnaEntryFromRecord(record);
        } else if (record.type != kAnaMarker) {
            entries_.push_back(AnaEntryFromRecord(record));
        }
    }
    // A stable sort keeps stream order among labels that differ only in case, for example "Sp1"
    // before "SP1" if that is how they arrive.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const AnaEntry& a, const AnaEntry& b) { return lessNoCase(a.label, b.label); });
}

std::vector<const AnaEntry*> CAnaCollection::Formulas() const
{
    std::vector<const AnaEntry*> out;
    for (const AnaEntry& e : entries_)
        if (e.type & kAnaFormula) out.push_back(&e);
    // The current object is appended last, and only when a current id was given and found in the
    // stream.
    if (currentId_ != -1 && current_.id == currentId_ && (current_.type & kAnaFormula)) out.push_back(&current_);
    return out;
}

// Shares the lookup with FindMutable; the pointer points into entries_ or current_ and is
// invalidated by the next Refresh.
const AnaEntry* CAnaCollection::Find(long id) const { return const_cast<CAnaCollection*>(this)->FindMutable(id); }

AnaEntry* CAnaCollection::FindMutable(long id)
{
    if (currentId_ != -1 && current_.id == id) return &current_;
    for (AnaEntry& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}

std::string CAnaCollection::Label(long id) const
{
    const AnaEntry* e = Find(id);
    return e ? e->label : std::string();
}

std::string CAnaCollection::Expression(long id) const
{
    const AnaEntry* e = Find(id);
    return e ? e->expression : std::string();
}

long CAnaCollection::SetLabel(long id, const std::string& label)
{
    if (!analysis_) return QERR_FAILED;
    CComBSTR text(win::AnsiToWide(label));
    LONG error = 0;
    // Returns QERR_FAILED for a missing interface or a failed call, otherwise the SDK's own error
    // code. The cache is not re-sorted after a label change.
    if (FAILED(analysis_->SetAnaLabel(id, text, &error))) return QERR_FAILED;
    if (error == 0)
        if (AnaEntry* e = FindMutable(id)) e->label = label;
    return error;
}

long CAnaCollection::SetExpression(long id, const std::string& text)
{
    if (!analysis_) return QERR_FAILED;
    CComBSTR wide(win::AnsiToWide(text));
    LONG error = 0;
    if (FAILED(analysis_->SetExpression(id, wide, &error))) return QERR_FAILED;
    if (error == 0)
        if (AnaEntry* e = FindMutable(id)) {
            e->expression = text;
            // expression keeps the user's text, while invariant holds the same text converted by
            // ToStoredForm.
            e->invariant = text;
            ToStoredForm(e->invariant);
        }
    return error;
}

long CAnaCollection::SetExpressionEx(long id, const std::string& text, long radians, short precision)
{
    if (!analysis_) return QERR_FAILED;
    CComBSTR wide(win::AnsiToWide(text));
    LONG error = 0;
    // Any nonzero radians value is sent as 1, and the cache stores the same boolean.
    if (FAILED(analysis_->SetExpressionEx(id, wide, static_cast<SHORT>(radians != 0), precision, &error)))
        return QERR_FAILED;
    if (error == 0)
        if (AnaEntry* e = FindMutable(id)) {
            e->expression = text;
            e->invariant = text;
            ToStoredForm(e->invariant);
            e->radians = radians != 0;
            e->precision = precision;
        }
    return error;
}

// ---- CAnaChooser ---------------------------------------------------------------------------

ValueChoice ValuesFor(long kind, long type)
{
    // Kinds are those FillObjects assigns: 2 image, 4 isotherm, 5 text comment and 1 analysis,
    // which is split by type. The second field is the value to preselect, for example index 1
    // ("max") for a box, and -1 means none.
    switch (kind) {
    case 2:
        return {{"min", "max", "emiss", "dist", "refl", "humid", "width", "height", "ref", "fov"}, 1};
    case 4:
        return {{"temp", "width"}, 0};
    case 5:
        return {{"val"}, 0};
    case 1:
        break;
    default:
        return {};
    }
    if (type == kAnaBox || type == kAnaEllipse || type == kAnaPolygon)
        return {{"min", "max", "avg", "emiss", "dist", "refl", "left", "top", "width", "height"}, 1};
    if (type == kAnaSpot) return {{"temp", "emiss", "dist", "refl", "x1", "y1"}, 0};
    if (type == kAnaLine || type == kAnaPolyline)
        return {{"min", "max", "avg", "emiss", "dist", "refl", "x1", "y1", "x2", "y2", "cursor"}, 1};
    if (type == kAnaFormula || type == kAnaDifference || type == (kAnaFormula | kAnaDifference)) return {{"val"}, 0};
    return {{"val"}, -1};
}

void CAnaChooser::Attach(HWND objects, HWND values, CAnaCollection* collection)
{
    objects_ = objects;
    values_ = values;
    collection_ = collection;
}

void CAnaChooser::FillObjects()
{
    items_.clear();
    auto add = [&](long kind, long id, long type, const std::string& label) {
        items_.push_back(Object{kind, id, type, label});
    };
    // The image header and entry are always present; each other group gets a header only when it
    // has members.
    add(kHeader, -1, 0, "--IR Image--");
    add(2, -1, 0, "image");
    if (collection_) {
        if (!collection_->Entries().empty()) {
            add(kHeader, -1, 0, "--Analysis--");
            for (const AnaEntry& e : collection_->Entries()) {
                std::string label = e.label;
                // Line breaks are removed so a multi-line label fits on one combobox row.
                label.erase(std::remove_if(label.begin(), label.end(), [](char c) { return c == '\r' || c == '\n'; }),
                            label.end());
                add(1, e.id, e.type, label);
            }
        }
        if (!collection_->Isotherms().empty()) {
            add(kHeader, -1, 0, "--Isotherm--");
            for (const auto& [id, label] : collection_->Isotherms()) add(4, id, 0, label);
        }
        if (IQelImage* image = collection_->Image()) {
            LONG count = 0;
            if (SUCCEEDED(image->GetNumberOfTextCmts(&count)) && count > 0) {
                add(kHeader, -1, 0, "--Text Comment--");
                for (LONG i = 0; i < count; ++i) {
                    CComBSTR label, value;
                    LONG error = 0;
                    if (FAILED(image->GetTextCmt(i, &label, &value, &error)) || error != 0) continue;
                    // A text comment's id is its index, which is what GetTextCmt takes.
                    add(5, i, 0, ansi(label));
                }
            }
        }
    }
    SendMessageA(objects_, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < items_.size(); ++i) {
        const LRESULT at = SendMessageA(objects_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_[i].label.c_str()));
        // The items_ index is stored as item data, so Selected finds the item whatever row the box
        // placed it in.
        if (at >= 0) SendMessageA(objects_, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
}

const CAnaChooser::Object* CAnaChooser::Selected() const
{
    const LRESULT at = SendMessageA(objects_, CB_GETCURSEL, 0, 0);
    if (at < 0) return nullptr;
    const LRESULT index = SendMessageA(objects_, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
    // Guards against item data that no longer matches items_, for example after items_ has been
    // rebuilt.
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
    return &items_[static_cast<size_t>(index)];
}

bool CAnaChooser::HeaderSelected() const
{
    const Object* o = Selected();
    return !o || o->kind == kHeader;
}

int CAnaChooser::ObjectCount() const { return static_cast<int>(SendMessageA(objects_, CB_GETCOUNT, 0, 0)); }

void CAnaChooser::FillValues()
{
    SendMessageA(values_, CB_RESETCONTENT, 0, 0);
    const Object* o = Selected();
    // With nothing or only a header selected, the value box is left empty and disabled.
    if (!o || o->kind == kHeader) {
        EnableWindow(values_, FALSE);
        return;
    }
    EnableWindow(values_, TRUE);
    const ValueChoice choice = ValuesFor(o->kind, o->type);
    for (const char* name : choice.names) SendMessageA(values_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (choice.preselected >= 0) SendMessageA(values_, CB_SETCURSEL, static_cast<WPARAM>(choice.preselected), 0);
}

void CAnaChooser::SelectObject(int index)
{
    SendMessageA(objects_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    FillValues();
}

int CAnaChooser::FindObject(const std::string& name) const
{
    const int count = ObjectCount();
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        if (SendMessageA(objects_, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text)) < 0) continue;
        // Compares the displayed text case-insensitively and returns a combobox row, suited to
        // SelectObject.
        if (EqualNoCase(text, name)) return i;
    }
    return -1;
}

int CAnaChooser::FindAnalysis(long id) const
{
    // Returns a position in items_, not a combobox row.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].kind == 1 && items_[i].id == id) return static_cast<int>(i);
    return -1;
}

bool CAnaChooser::SelectValue(const std::string& name)
{
    const int count = static_cast<int>(SendMessageA(values_, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[64] = "";
        if (SendMessageA(values_, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text)) < 0) continue;
        // Unlike FindObject, value names must match exactly, including case.
        if (name == text) return SelectValueIndex(i);
    }
    return false;
}

bool CAnaChooser::SelectValueIndex(int index)
{
    return SendMessageA(values_, CB_SETCURSEL, static_cast<WPARAM>(index), 0) >= 0;
}

std::string CAnaChooser::GetReference() const
{
    const Object* o = Selected();
    if (!o || o->kind == kHeader) return {};
    const LRESULT at = SendMessageA(values_, CB_GETCURSEL, 0, 0);
    if (at < 0) return {};
    char value[64] = "";
    SendMessageA(values_, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(value));
    // Indexed by kind; kind 1 with label "Bx1" and value "max" gives "[ana.Bx1.max]".
    static const char* const kKinds[] = {"", "ana", "ir", "fo", "iso", "txt"};
    // An empty label, an empty value or an out-of-range kind gives an empty reference instead of a
    // malformed one.
    if (o->kind < 1 || o->kind > 5 || o->label.empty() || !value[0]) return {};
    std::string reference = "[";
    reference += kKinds[o->kind];
    reference += '.';
    reference += WithoutLineBreaks(o->label);
    reference += '.';
    reference += value;
    reference += ']';
    return reference;
}
