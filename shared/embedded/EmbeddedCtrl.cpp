/*
 * Sorts the word processor's embedded shapes by the OLE class type they report, and walks a
 * document's shapes for those whose kind is in a mask. Each attach method resets, stores the
 * shape, then reads its OLE format for the control object and the class type; any failing read
 * resets everything, so the kind is 0. CEmbeddedCtrlEnum::First counts both collections once and
 * hands over to Next, which finishes the inline phase before the floating one and reattaches one
 * shared CEmbeddedCtrl at each step. Both phases share the 1-based index_.
 */
#include "EmbeddedCtrl.h"

#include <string_view>

#include "com/bstr.h"
#include "com/variant.h"

namespace {

// The kind a class type names, compared byte for byte in the order viewer, photo,
// profile, histogram; 0 for any other text.
LONG KindOfClassType(std::u16string_view classType)
{
    struct Row {
        const char16_t* progId;
        LONG kind;
    };
    static constexpr Row kRows[] = {
        {kViewerProgId, CTL_VIEWER},
        {kPhotoProgId, CTL_PHOTO},
        {kProfileProgId, CTL_PROFILE},
        {kHistogramProgId, CTL_HISTOGRAM},
    };
    for (const Row& row : kRows)
        if (classType == row.progId) return row.kind;
    return 0;
}

// A count read from the word processor, kept where a 1-based position can pass one
// beyond it without overflowing.
LONG UsableCount(long count)
{
    if (count <= 0) return 0;
    // A count of 5 stays 5; a count of 0x7FFFFFFF or more becomes 0x7FFFFFFE, so an index that
    // steps to count + 1 still fits in a LONG.
    return count < 0x7FFFFFFF ? static_cast<LONG>(count) : 0x7FFFFFFE;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CEmbeddedCtrl

CEmbeddedCtrl::CEmbeddedCtrl(Word::InlineShape* inlineShape) { AttachInlineShape(inlineShape); }

CEmbeddedCtrl::CEmbeddedCtrl(Word::Shape* shape) { AttachShape(shape); }

CEmbeddedCtrl::~CEmbeddedCtrl() { Reset(); }

void CEmbeddedCtrl::Reset()
{
    shape.Release();
    inlineShape.Release();
    control.Release();
    kind = 0;
}

void CEmbeddedCtrl::AttachInlineShape(Word::InlineShape* item)
{
    // Resetting first keeps at most one of shape and inlineShape set, which callers use to tell
    // the two phases apart.
    Reset();
    if (!item) return;
    inlineShape = item;
    CComPtr<Word::OLEFormat> format;
    // A picture or another shape without OLE data has no format to read: it holds none
    // of the controls.
    if (FAILED(item->get_OLEFormat(&format))) {
        // This also drops the inline shape just stored, so a shape without OLE data is handed back
        // empty with kind 0.
        Reset();
        return;
    }
    AttachOLEFormat(format);
}

void CEmbeddedCtrl::AttachShape(Word::Shape* item)
{
    Reset();
    if (!item) return;
    shape = item;
    CComPtr<Word::OLEFormat> format;
    if (FAILED(item->get_OLEFormat(&format))) {
        Reset();
        return;
    }
    AttachOLEFormat(format);
}

void CEmbeddedCtrl::AttachOLEFormat(Word::OLEFormat* format)
{
    if (!format) return;
    CComPtr<IDispatch> object;
    if (FAILED(format->get_Object(&object))) {
        // An unreadable object, for instance one whose class is not registered, drops the shape as
        // well, so the shape never counts as one of the kinds.
        Reset();
        return;
    }
    // Released before the read so that a null object leaves no earlier control behind.
    control.Release();
    if (object) {
        IUnknown* unknown = nullptr;
        // Asking for IUnknown gives the object's identity pointer, the same one any other caller
        // gets by asking the shape's object for IUnknown.
        const HRESULT hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
        if (SUCCEEDED(hr)) {
            control.Attach(unknown);
        } else if (hr != E_NOINTERFACE) {
            Reset();
            return;
        }
    }
    CComBSTR classType;
    if (FAILED(format->get_ClassType(&classType.m_str))) {
        Reset();
        return;
    }
    // A null BSTR is taken as an empty string, which matches no kind.
    const std::u16string_view text =
        classType.m_str ? std::u16string_view(classType.m_str, SysStringLen(classType.m_str)) : std::u16string_view();
    // The kind changes only on a match; the attach methods have already set it to 0.
    if (const LONG found = KindOfClassType(text)) kind = found;
}

// ---------------------------------------------------------------------------------------
// CEmbeddedCtrlEnum

CEmbeddedCtrlEnum::~CEmbeddedCtrlEnum()
{
    inlineShapes_.Release();
    floatingShapes_.Release();
    current_.Reset();
}

CEmbeddedCtrl* CEmbeddedCtrlEnum::First(Word::_Document* doc, Word::Range* range, LONG mask)
{
    mask_ = mask;
    index_ = 1;
    inlinePhase_ = true;
    inlineCount_ = 0;
    floatingCount_ = 0;
    whole_ = false;
    inlineShapes_.Release();
    floatingShapes_.Release();
    current_.Reset();

    CComPtr<Word::InlineShapes> inlineShapes;
    // A given range wins over the document; with neither, the inline count stays 0 and the walk
    // goes straight to the floating phase.
    const HRESULT hr = range ? range->get_InlineShapes(&inlineShapes)
                             : doc ? doc->get_InlineShapes(&inlineShapes) : E_POINTER;
    long count = 0;
    bool inlineRead = false;
    if (SUCCEEDED(hr) && inlineShapes && SUCCEEDED(inlineShapes->get_Count(&count))) {
        inlineShapes_ = inlineShapes;
        inlineCount_ = UsableCount(count);
        inlineRead = true;
    }

    // The floating shapes are the whole document's, also when a range is given.
    CComPtr<Word::Shapes> floatingShapes;
    count = 0;
    if (doc && SUCCEEDED(doc->get_Shapes(&floatingShapes)) && floatingShapes &&
        SUCCEEDED(floatingShapes->get_Count(&count))) {
        floatingShapes_ = floatingShapes;
        floatingCount_ = UsableCount(count);
        // True only when the inline read also succeeded, so whole_ means that both collections
        // were counted.
        whole_ = inlineRead;
    }
    return Next();
}

CEmbeddedCtrl* CEmbeddedCtrlEnum::Next()
{
    if (!inlinePhase_) return NextShape();
    CEmbeddedCtrl* hit = NextInlineShape();
    // While the inline phase lasts, a null hit cannot occur; once it ends without a hit, the
    // floating phase starts within the same call.
    if (inlinePhase_ || hit) return hit;
    return NextShape();
}

CEmbeddedCtrl* CEmbeddedCtrlEnum::NextInlineShape()
{
    bool hit = false;
    // On a fresh enumerator index_ is -1 and the count is 0, so the loop is skipped and the phase
    // simply ends.
    while (inlineCount_ > 0 && index_ >= 1 && index_ <= inlineCount_) {
        CComPtr<Word::InlineShape> item;
        const HRESULT hr = inlineShapes_ ? inlineShapes_->Item(index_, &item) : E_POINTER;
        ++index_;
        // A shape the caller deleted moves the later ones down: positions past the new
        // end fail and are passed over.
        if (FAILED(hr) || !item) {
            current_.Reset();
            continue;
        }
        current_.AttachInlineShape(item);
        if (current_.kind & mask_) {
            hit = true;
            break;
        }
    }
    // A hit on the last inline shape also ends the phase here, so the next call starts the
    // floating shapes at position 1.
    if (index_ > inlineCount_ || inlineCount_ == 0) {
        inlinePhase_ = false;
        index_ = 1;
    }
    return hit ? &current_ : nullptr;
}

CEmbeddedCtrl* CEmbeddedCtrlEnum::NextShape()
{
    // index_ is -1 once the floating shapes are exhausted, so every later call returns null at
    // once.
    if (index_ <= 0 || floatingCount_ <= 0) return nullptr;
    bool hit = false;
    while (index_ <= floatingCount_) {
        CComVariant at(static_cast<int>(index_));
        CComPtr<Word::Shape> item;
        const HRESULT hr = floatingShapes_ ? floatingShapes_->Item(&at, &item) : E_POINTER;
        ++index_;
        if (FAILED(hr) || !item) {
            current_.Reset();
            continue;
        }
        current_.AttachShape(item);
        if (current_.kind & mask_) {
            hit = true;
            break;
        }
    }
    // With -1 the guard above stops later calls; a hit on the last position leaves index_ one past
    // the end, and the next call fails that Item and then lands here.
    if (index_ > floatingCount_) index_ = -1;
    return hit ? &current_ : nullptr;
}
