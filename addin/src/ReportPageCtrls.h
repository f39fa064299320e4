// What the report builder does with the display controls of one pasted report page, and
// the small operations around a build: listing a range's controls in document order,
// giving a page's viewers their images, comments and units and its graphs their viewer,
// putting its photos in place, activating a document's inline controls, registering the
// summary tables of the finished report, and hiding the word processor (or freezing its
// screen) for a block of work.
//
// Everything runs on the word processor's user-interface thread inside the add-in.
#pragma once

#include <string>
#include <vector>

#include "QelWizards.h"
#include "com/ptr.h"
#include "word/word.h"

class CTavWordAddinObject;

// The kind of a listed control: its index in the table of the four program ids (not the
// bits of QelCtlKind).
enum CtrlListKind : LONG {
    CLK_VIEWER = 0,
    CLK_PROFILE = 1,
    CLK_HISTOGRAM = 2,
    CLK_PHOTO = 3,
};

// One listed control. Exactly one of inlineShape and shape is set.
struct CtrlListEntry {
    CtrlListKind kind = CLK_VIEWER;
    // Where the inline shape's range starts; 0 for a floating shape.
    LONG position = 0;
    // Null when the shape's object gives no IUnknown.
    CComPtr<IUnknown> control;
    CComPtr<Word::InlineShape> inlineShape;
    CComPtr<Word::Shape> shape;
};

using CtrlList = std::vector<CtrlListEntry>;

// Fills the list with the controls of the range: the inline ones by where they start, then
// the floating ones anchored in it in the order of its shape collection. Shapes of other
// program ids (pictures, other controls) are left out. A failing call of the word
// processor ends the listing with what it found so far. True when the list is not empty.
// The application is not used.
bool ListEmbeddedCtrls(Word::_Application* app, Word::Range* range, CtrlList& list);

// The page-control pass of report page `page` (1-based) over the page's range: each viewer
// gets, by its rank among the page's viewers, the wizard's image with its comments, the
// add-in's units, a new identifier and the word processor for its table manager; every
// profile and histogram of the page a new identifier, and its viewer when it named that
// viewer's identifier in the template; each photo placeholder, by its rank, the wizard's
// photo. Throws _com_error when a call into the word processor, the wizard or a control
// fails; what was done up to there stays. A photo that is no picture the word processor or
// the photo control can show leaves its placeholder as it was, and its path is added to
// unshownPhotos when given.
void FillPageControls(CTavWordAddinObject* addin, IQelWordWizard* wizard, long page, Word::Range* pageRange,
                      std::vector<std::u16string>* unshownPhotos = nullptr);

// Activates every inline display control of the document. Never fails.
void ActivateInlineCtrls(Word::_Document* doc);

// Files a summary table in the add-in for every "_stb" bookmark of a table of the active
// document and fills it. Throws _com_error when a call fails; the tables filed before stay.
void RegisterSumTables(CTavWordAddinObject* addin);

// While it lives, the word processor is hidden and does not update its screen; its end
// shows it, turns updating on and refreshes the screen. A failing call skips the rest of
// that half.
class CWordHiddenGuard {
public:
    explicit CWordHiddenGuard(Word::_Application* app);
    ~CWordHiddenGuard();
    CWordHiddenGuard(const CWordHiddenGuard&) = delete;
    CWordHiddenGuard& operator=(const CWordHiddenGuard&) = delete;

private:
    CComPtr<Word::_Application> m_app;
};

// While it lives, the word processor does not update its screen.
class CScreenUpdateGuard {
public:
    explicit CScreenUpdateGuard(Word::_Application* app);
    ~CScreenUpdateGuard();
    CScreenUpdateGuard(const CScreenUpdateGuard&) = delete;
    CScreenUpdateGuard& operator=(const CScreenUpdateGuard&) = delete;

private:
    CComPtr<Word::_Application> m_app;
};
