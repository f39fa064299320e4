// The display controls as the word processor holds them: embedded in a document as inline
// shapes (where they are inserted) or floating shapes (after the user changed the
// wrapping). CEmbeddedCtrl is one shape with its control object and the kind of control
// its OLE class type names; CEmbeddedCtrlEnum walks the controls of a document or of a
// range whose kind is in a mask.
//
// Only the word processor's object model is used here, so that every deliverable that
// looks at a document's controls can compile this in. Nothing raises: a failing call
// makes a shape count as holding none of the controls, and the walk goes on.
#pragma once

#include <algorithm>
#include <climits>

#include "com/ptr.h"
#include "word/word.h"

// One bit per control kind, so that kinds combine into a mask.
enum QelCtlKind : LONG {
    CTL_VIEWER = 1,
    CTL_PROFILE = 2,
    CTL_HISTOGRAM = 4,
    CTL_PHOTO = 8,
};

inline constexpr LONG kAllCtlKinds = CTL_VIEWER | CTL_PROFILE | CTL_HISTOGRAM | CTL_PHOTO;

// The versioned program ids the kinds are recognised by, byte for byte.
inline constexpr const char16_t* kViewerProgId = u"QelGraphics.QelIRViewer.1";
inline constexpr const char16_t* kProfileProgId = u"QelGraphics.QelProfile.1";
inline constexpr const char16_t* kHistogramProgId = u"QelGraphics.QelHistogram.1";
inline constexpr const char16_t* kPhotoProgId = u"QelGraphics.QelPhoto.1";

class CEmbeddedCtrl {
public:
    CEmbeddedCtrl() = default;
    explicit CEmbeddedCtrl(Word::InlineShape* inlineShape);
    explicit CEmbeddedCtrl(Word::Shape* shape);
    ~CEmbeddedCtrl();
    CEmbeddedCtrl(const CEmbeddedCtrl&) = delete;
    CEmbeddedCtrl& operator=(const CEmbeddedCtrl&) = delete;

    // Lets go of the shape, the inline shape and the control, and forgets the kind.
    void Reset();
    // Holds the shape (after letting go of everything) and classifies what its OLE format
    // holds. A null shape leaves the object empty.
    void AttachInlineShape(Word::InlineShape* inlineShape);
    void AttachShape(Word::Shape* shape);
    // Takes the control object and sets the kind from the class type; a null format does
    // nothing.
    void AttachOLEFormat(Word::OLEFormat* format);

    // One QelCtlKind value, or 0 for anything else.
    LONG kind = 0;
    CComPtr<IUnknown> control;
    CComPtr<Word::InlineShape> inlineShape;
    CComPtr<Word::Shape> shape;
};

// The walk: the inline shapes of the range (or of the document when no range is given)
// in document order, then the floating shapes of the whole document, counted once when
// the walk starts. The control returned is the enumerator's own, valid until the next
// call or the enumerator's end; a caller that keeps the control takes its own reference.
class CEmbeddedCtrlEnum {
public:
    CEmbeddedCtrlEnum() = default;
    ~CEmbeddedCtrlEnum();
    CEmbeddedCtrlEnum(const CEmbeddedCtrlEnum&) = delete;
    CEmbeddedCtrlEnum& operator=(const CEmbeddedCtrlEnum&) = delete;

    // Starts (or restarts) the walk; the document and range are only borrowed for the
    // call. The first control whose kind is in the mask, or null.
    CEmbeddedCtrl* First(Word::_Document* doc, Word::Range* range, LONG mask);
    // The next matching control, or null at the end.
    CEmbeddedCtrl* Next();
    // The two phases of Next.
    CEmbeddedCtrl* NextInlineShape();
    CEmbeddedCtrl* NextShape();

    // The inline shapes and the floating shapes First found, controls or not (0 for a
    // collection that could not be read, and before the first walk): what the walk visits,
    // so a progress over it counts these rather than the document's shapes again.
    LONG InlineCount() const { return inlineCount_; }
    LONG FloatingCount() const { return floatingCount_; }
    // Both together, as a progress range takes them.
    int ShapeCount() const
    {
        return static_cast<int>(std::min<long long>(static_cast<long long>(inlineCount_) + floatingCount_, INT_MAX));
    }
    // Whether First could read both collections: a walk that could not visits less than
    // the document holds, which a caller that must see every control cannot take for an
    // empty document.
    bool Whole() const { return whole_; }

private:
    LONG mask_ = 0;
    LONG index_ = -1;  // 1-based into the current phase's collection; -1 once exhausted
    bool inlinePhase_ = true;
    LONG inlineCount_ = 0;
    LONG floatingCount_ = 0;
    bool whole_ = false;
    CEmbeddedCtrl current_;
    CComPtr<Word::InlineShapes> inlineShapes_;
    CComPtr<Word::Shapes> floatingShapes_;
};
