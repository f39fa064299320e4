// The object model's classes. The Application and each Document, Selection and Template
// are one object each; every other object is a fresh handle per call holding (document,
// story, element id), which finds its element again on every call and answers
// WDE_DELETED once the element is gone. A Range holds a live anchor of its own.
#pragma once

#include <set>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/atl.h"
#include "com/vtable_dispatch.h"
#include "com/storage.h"
#include "model/Content.h"
#include "model/Layout.h"
#include "model/Story.h"
#include "win/window.h"
#include "word/word.h"

namespace word {

using namespace Word;

template <class I>
using Disp = com::VtableDispatch<I>;
using com::Guard;

// Creates object T and hands it out through an out pointer of interface I.
template <class T, class I, class... Args>
HRESULT Make(I** out, Args&&... args)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    com::Object<T>* object = nullptr;
    const HRESULT hr = com::Object<T>::CreateInstance(&object, std::forward<Args>(args)...);
    if (FAILED(hr)) return hr;
    *out = static_cast<I*>(object);
    return S_OK;
}

// Optional arguments.
bool IsMissing(const VARIANT* v);
HRESULT OptLong(const VARIANT* v, long fallback, long* out);
HRESULT OptBool(const VARIANT* v, bool fallback, bool* out);
HRESULT OptText(const VARIANT* v, std::u16string* out, bool* given = nullptr);
HRESULT OutText(std::u16string_view text, BSTR* out);
std::u16string TextOf(BSTR b);

class AppObj;
class DocObj;
struct BarsState;
class SelectionObj;
class TemplateObj;

// One COM add-in listed in the registry; its object is held while it is connected.
struct AddInEntry {
    std::u16string progId;
    std::u16string description;
    CComPtr<AddInDesignerObjects::_IDTExtensibility2> object;
    bool connected() const { return object != nullptr; }
};

// The control hosting's part in a document's life. The object model calls it at fixed
// points of its order of events; what happens to each control is the hosting's.
class ControlHosting {
public:
    // The display step of a document opened or created visible: every windowless control
    // is activated in place in the document's window, in document order (inline shapes,
    // then floating shapes); a control already active is left as it is.
    virtual void ActivateControls(DocObj& doc) = 0;
    // The end of a document that closes: every control deactivated in document order (its
    // window destroyed first), then closed and released.
    virtual void CloseControls(DocObj& doc) = 0;

protected:
    ~ControlHosting() = default;
};

// The hosting every Application of this module uses; none: documents have no controls
// to show. Set once, before the first Application is made.
void SetControlHosting(ControlHosting* hosting);
ControlHosting* GetControlHosting();

// A loaded template: its file's content, the source of new documents.
class TemplateObj : public Disp<Template> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<TemplateObj, Template>(),
        com::Entry<TemplateObj, Template, IDispatch>(),
    };
    TemplateObj(std::u16string fullName, model::DocumentContent content, bool builtIn)
        : fullName_(std::move(fullName)), content_(std::move(content)), builtIn_(builtIn) {}

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) override;
    HRESULT STDMETHODCALLTYPE get_Path(BSTR* prop) override;
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* prop) override;
    HRESULT STDMETHODCALLTYPE get_Saved(VARIANT_BOOL* prop) override;
    HRESULT STDMETHODCALLTYPE put_Saved(VARIANT_BOOL prop) override;

    const std::u16string& fullName() const { return fullName_; }
    std::u16string name() const;
    const model::DocumentContent& content() const { return content_; }

private:
    std::u16string fullName_;
    model::DocumentContent content_;
    bool builtIn_;
    bool saved_ = true;
};

struct UndoEntry {
    std::uint16_t story;
    model::StoryState state;
};

class Control;

class DocObj : public Disp<_Document> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<DocObj, _Document>(),
        com::Entry<DocObj, _Document, IDispatch>(),
    };
    DocObj() = default;
    ~DocObj();

    // _Document
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) override;
    HRESULT STDMETHODCALLTYPE get_Path(BSTR* prop) override;
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* prop) override;
    HRESULT STDMETHODCALLTYPE get_Saved(VARIANT_BOOL* prop) override;
    HRESULT STDMETHODCALLTYPE put_Saved(VARIANT_BOOL prop) override;
    HRESULT STDMETHODCALLTYPE Activate() override;
    HRESULT STDMETHODCALLTYPE Close(VARIANT* SaveChanges, VARIANT* OriginalFormat, VARIANT* RouteDocument) override;
    HRESULT STDMETHODCALLTYPE Save() override;
    HRESULT STDMETHODCALLTYPE SaveAs(VARIANT* FileName, VARIANT* FileFormat) override;
    HRESULT STDMETHODCALLTYPE Range(VARIANT* Start, VARIANT* End, Word::Range** prop) override;
    HRESULT STDMETHODCALLTYPE get_Content(Word::Range** prop) override;
    HRESULT STDMETHODCALLTYPE get_StoryRanges(StoryRanges** prop) override;
    HRESULT STDMETHODCALLTYPE get_Sections(Sections** prop) override;
    HRESULT STDMETHODCALLTYPE get_Fields(Fields** prop) override;
    HRESULT STDMETHODCALLTYPE get_Tables(Tables** prop) override;
    HRESULT STDMETHODCALLTYPE get_Bookmarks(Bookmarks** prop) override;
    HRESULT STDMETHODCALLTYPE get_Variables(Variables** prop) override;
    HRESULT STDMETHODCALLTYPE get_CustomDocumentProperties(IDispatch** prop) override;
    HRESULT STDMETHODCALLTYPE get_BuiltInDocumentProperties(IDispatch** prop) override;
    HRESULT STDMETHODCALLTYPE get_AttachedTemplate(VARIANT* prop) override;
    HRESULT STDMETHODCALLTYPE get_VBProject(VBIDE::VBProject** prop) override;
    HRESULT STDMETHODCALLTYPE Undo(VARIANT* Times, VARIANT_BOOL* prop) override;
    HRESULT STDMETHODCALLTYPE UndoClear() override;
    HRESULT STDMETHODCALLTYPE PrintOut(VARIANT* Background, VARIANT* Append, VARIANT* Range, VARIANT* OutputFileName,
                                       VARIANT* From, VARIANT* To, VARIANT* Item, VARIANT* Copies, VARIANT* Pages,
                                       VARIANT* PageType, VARIANT* PrintToFile, VARIANT* Collate,
                                       VARIANT* ActivePrinterMacGX, VARIANT* ManualDuplexPrint,
                                       VARIANT* PrintZoomColumn, VARIANT* PrintZoomRow, VARIANT* PrintZoomPaperWidth,
                                       VARIANT* PrintZoomPaperHeight) override;
    HRESULT STDMETHODCALLTYPE get_FormsDesign(VARIANT_BOOL* prop) override;
    HRESULT STDMETHODCALLTYPE get_TablesOfContents(TablesOfContents** prop) override;
    HRESULT STDMETHODCALLTYPE get_Windows(Word::Windows** prop) override;
    HRESULT STDMETHODCALLTYPE get_InlineShapes(Word::InlineShapes** prop) override;
    HRESULT STDMETHODCALLTYPE get_Shapes(Word::Shapes** prop) override;

    // --- controls --------------------------------------------------------------------------
    // The document's display step: every control in place in document order (inline, then
    // floating), those already active left as they are; from then on edits that bring a
    // control in activate it at once.
    HRESULT displayControls();
    bool displayed() const { return displayed_; }
    // The window the controls' windows go in (made at the first need).
    HWND window();
    // After the main story changed: controls that left it are taken out of place, and in
    // a displayed document those that came (back) are put in place, in document order.
    void syncControls();
    // The controls of the main story, inline then floating.
    std::vector<std::shared_ptr<Control>> controls();
    // Every control out of place, then every control closed and released (closing).
    void releaseControls();

    // --- for the other objects -----------------------------------------------------------
    bool alive() const { return !closed_; }
    AppObj* app() const { return app_; }
    void attach(AppObj* app) { app_ = app; }
    // Drops what holds this document alive in a cycle (its selection); it answers
    // WDE_DELETED from then on.
    void shutdown();
    model::Story& story(std::uint16_t number);
    model::Story& main() { return story(model::kMainStory); }
    // A story the document has, without making it (null when it has none).
    const model::Story* findStory(std::uint16_t number) const;
    SelectionObj& selection();
    // Runs an edit of one story as one undo step; a failing edit leaves no trace.
    HRESULT edit(std::uint16_t story, const std::function<HRESULT(model::Story&)>& fn);
    // A property or variable changed: the document needs saving.
    void dirty() { saved_ = false; }
    // The main story's pages, laid out again after an edit; with each page's boxes only
    // when asked (drawing), as page numbers are asked far more often.
    const model::Layout& layout(model::Boxes boxes = model::Boxes::Skip);
    void setMeasurer(float advance) { measurer_ = advance; }
    // What the checks after each edit found broken.
    std::string brokenByEdits_;

    void load(const model::DocumentContent& content);
    model::DocumentContent content() const;

    // The document's window is made by the Application as a child of its main window.
    void setWindow(HWND hwnd) { window_ = hwnd; }
    // Its display step has run: controls brought in are activated at once.
    void setDisplayed() { displayed_ = true; }
    // Close as the user or a caller asks: SaveChanges 0 no, -1 yes, -2 ask when unsaved.
    HRESULT closeWith(long saveChanges);
    // The first module of the VBA project, line by line (in memory only).
    std::vector<std::u16string> vbaLines_;
    bool vbaRefused_ = false;
    // What the next AddFromString leaves in the module, when a test has set it.
    std::optional<std::vector<std::u16string>> vbaNextAdd_;

    std::u16string name_;
    std::u16string path_;
    bool isTemplate_ = false;
    bool showHidden_ = false;
    bool formsDesign_ = false;
    std::vector<model::Variable> variables_;
    std::array<model::PropertyValue, model::kBuiltInCount> builtIn_ = model::DefaultBuiltIns();
    std::vector<model::CustomProperty> custom_;
    CComPtr<TemplateObj> attached_;

private:
    AppObj* app_ = nullptr;
    bool closed_ = false;
    bool saved_ = true;
    HWND window_ = nullptr;
    bool displayed_ = false;
    std::map<std::uint16_t, std::unique_ptr<model::Story>> stories_;
    std::deque<UndoEntry> undo_;
    // The storage of the last undo step that fell off the end, taken by the next step's
    // snapshot; it holds no shape objects.
    model::StoryState spareState_;
    CComPtr<com::Object<SelectionObj>> selection_;
    float measurer_ = 0;
    std::optional<model::Layout> layout_;
    std::uint64_t layoutAt_ = ~std::uint64_t{0};
    float layoutAdvance_ = 0;
    std::vector<std::shared_ptr<Control>> inPlace_;  // controls in place, in activation order
};

class AppObj : public Disp<_Application>, public IWordStandInTest, public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<AppObj, _Application>(),
        com::Entry<AppObj, _Application, IDispatch>(),
        com::Entry<AppObj, IConnectionPointContainer>(),
        com::Entry<AppObj, IWordStandInTest>(),
    };
    AppObj();
    void FinalRelease();

    // _Application
    HRESULT STDMETHODCALLTYPE get_Documents(Documents** prop) override;
    HRESULT STDMETHODCALLTYPE get_ActiveDocument(_Document** prop) override;
    HRESULT STDMETHODCALLTYPE get_Selection(Selection** prop) override;
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* prop) override;
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL prop) override;
    HRESULT STDMETHODCALLTYPE get_ScreenUpdating(VARIANT_BOOL* prop) override;
    HRESULT STDMETHODCALLTYPE put_ScreenUpdating(VARIANT_BOOL prop) override;
    HRESULT STDMETHODCALLTYPE ScreenRefresh() override;
    HRESULT STDMETHODCALLTYPE Activate() override;
    HRESULT STDMETHODCALLTYPE get_Options(Options** prop) override;
    HRESULT STDMETHODCALLTYPE get_Templates(Templates** prop) override;
    HRESULT STDMETHODCALLTYPE get_NormalTemplate(Template** prop) override;
    HRESULT STDMETHODCALLTYPE get_COMAddIns(Office::COMAddIns** prop) override;
    HRESULT STDMETHODCALLTYPE get_Dialogs(Dialogs** prop) override;
    HRESULT STDMETHODCALLTYPE get_CustomizationContext(IDispatch** prop) override;
    HRESULT STDMETHODCALLTYPE put_CustomizationContext(IDispatch* prop) override;
    HRESULT STDMETHODCALLTYPE get_AddIns(AddIns** prop) override;
    HRESULT STDMETHODCALLTYPE put_ShowVisualBasicEditor(VARIANT_BOOL prop) override;
    HRESULT STDMETHODCALLTYPE Quit(VARIANT* SaveChanges, VARIANT* OriginalFormat, VARIANT* RouteDocument) override;
    HRESULT STDMETHODCALLTYPE get_CommandBars(Office::CommandBars** prop) override;
    // Printing (Print.cpp)
    HRESULT STDMETHODCALLTYPE get_ActivePrinter(BSTR* prop) override;
    HRESULT STDMETHODCALLTYPE put_ActivePrinter(BSTR prop) override;
    HRESULT STDMETHODCALLTYPE RenderPage(_Document* doc, long page, long dpi, BSTR* png) override;
    // The printer jobs go to: the one put, else the user's default; name and port.
    std::pair<std::u16string, std::u16string> activePrinter() const;
    std::optional<std::pair<std::u16string, std::u16string>> printer_;

    // IWordStandInTest
    HRESULT STDMETHODCALLTYPE SetClock(DATE now) override;
    HRESULT STDMETHODCALLTYPE SetMeasurer(float fixedAdvance) override;
    HRESULT STDMETHODCALLTYPE InjectProperty(_Document* doc, BSTR name, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE CheckInvariants(_Document* doc, BSTR* broken) override;
    HRESULT STDMETHODCALLTYPE Trace(BSTR* lines) override;
    HRESULT STDMETHODCALLTYPE SetFormsDesign(_Document* doc, VARIANT_BOOL on) override;
    HRESULT STDMETHODCALLTYPE CheckEveryEdit(VARIANT_BOOL on) override;
    HRESULT STDMETHODCALLTYPE SetDialogResult(long n, long result) override;
    HRESULT STDMETHODCALLTYPE SetVbaRefused(_Document* doc, VARIANT_BOOL refused) override;
    HRESULT STDMETHODCALLTYPE VbaLines(_Document* doc, BSTR* lines) override;
    HRESULT STDMETHODCALLTYPE SetVbaNextAdd(_Document* doc, BSTR lines) override;
    HRESULT STDMETHODCALLTYPE MainWindow(LONG_PTR* hwnd) override;
    HRESULT STDMETHODCALLTYPE ConfigureMenuBar(long entries) override;
    HRESULT STDMETHODCALLTYPE RetireWrapper(BSTR tag, VARIANT_BOOL permanent) override;
    HRESULT STDMETHODCALLTYPE Click(BSTR tag, VARIANT_BOOL* cancelDefault) override;
    HRESULT STDMETHODCALLTYPE ControlOwnerTemplate(BSTR tag, BSTR* fullName) override;
    HRESULT STDMETHODCALLTYPE RenderBar(BSTR nameOrTag, BSTR* png) override;
    HRESULT STDMETHODCALLTYPE FocusControl(IUnknown* shape) override;
    HRESULT STDMETHODCALLTYPE FocusText(_Document* doc, long pos) override;
    HRESULT STDMETHODCALLTYPE RightClick(_Document* doc, VARIANT_BOOL* cancel) override;
    HRESULT STDMETHODCALLTYPE FailNextCall(BSTR member, long after, HRESULT hr) override;

    HRESULT FinalConstruct();

    // The failure armed for this call of the member, else S_OK (FailPoint below).
    HRESULT failPoint(std::string_view member);

    // --- for the other objects -----------------------------------------------------------
    std::vector<CComPtr<com::Object<DocObj>>>& documents() { return documents_; }
    DocObj* active() const { return active_.empty() ? nullptr : active_.back(); }
    void activate(DocObj* doc);
    void remove(DocObj* doc);
    // A new document, added to Documents; Visible makes it the active one.
    HRESULT addDocument(const model::DocumentContent* content, TemplateObj* attached, bool visible, DocObj** out);
    HRESULT openDocument(const std::u16string& path, bool visible, DocObj** out);
    TemplateObj* normal();
    HRESULT loadTemplate(const std::u16string& path, TemplateObj** out);
    std::vector<CComPtr<com::Object<TemplateObj>>>& templates() { return templates_; }
    std::u16string userTemplatesPath();
    DATE now() const { return clock_; }
    float measurer() const { return measurer_; }
    bool checkEveryEdit() const { return checkEveryEdit_; }
    void trace(std::string line) { trace_.push_back(std::move(line)); }
    void fire(DISPID dispid, std::vector<CComVariant> args);
    // The user's right click in the document's text: WindowBeforeRightClick with its
    // selection, then the word processor's own menu unless a sink cancelled; whether one did.
    bool rightClick(DocObj* doc);
    // After Quit every call answers RPC_E_DISCONNECTED.
    bool ended() const { return ended_; }
    HWND mainWindow() const { return mainWindow_; }
    // Message 0x412 to the main window: the Application enters the running object table.
    void registerActive();
    // Made as the program (CreateProgramApplication).
    void setProgram() { program_ = true; }
    // The display step of a visible new or opened document (after its DocumentOpen or
    // NewDocument, before its DocumentChange).
    void display(DocObj* doc);
    // The add-ins in load order, and their connection.
    std::vector<std::shared_ptr<AddInEntry>>& addIns() { return addIns_; }
    HRESULT connect(AddInEntry& entry, long mode);
    void disconnect(AddInEntry& entry, long mode, bool beginShutdown);
    std::map<long, long> dialogResults_;
    CComPtr<TemplateObj> context_;
    // The command bars, made at the first need (CommandBars.cpp).
    std::shared_ptr<BarsState> bars_;

private:
    void loadAddIns();
    bool ended_ = false;
    HWND mainWindow_ = nullptr;
    DWORD rotCookie_ = 0;
    std::vector<std::shared_ptr<AddInEntry>> addIns_;
    std::vector<CComPtr<com::Object<DocObj>>> documents_;
    std::vector<DocObj*> active_;  // activation order, the active one last
    std::vector<CComPtr<com::Object<TemplateObj>>> templates_;
    int nextDocument_ = 1;
    bool visible_ = false;
    bool program_ = false;
    // The user's hold on a program made visible, let go when it quits.
    bool heldByUser_ = false;
    bool screenUpdating_ = true;
    DATE clock_ = 0;
    float measurer_ = 0;
    bool checkEveryEdit_ = false;
    std::vector<std::string> trace_;
    // Armed failures by member: the calls still to pass, then the failure.
    std::map<std::string, std::pair<long, HRESULT>, std::less<>> failures_;
    com::ConnectionPoint events_{*this, IID_ApplicationEvents2};
};

// The members whose calls the test interface can make fail (kFailPoints lists them). Each
// asks first, before it looks at its arguments: an armed call fails and does nothing.
extern const std::string_view kFailPoints[];
extern const size_t kFailPointCount;
HRESULT FailPoint(AppObj* app, std::string_view member);
HRESULT FailPoint(DocObj* doc, std::string_view member);
#define WORD_FAIL_POINT(owner, member)                                              \
    do {                                                                            \
        if (const HRESULT word_fail_ = ::word::FailPoint((owner), (member)); FAILED(word_fail_)) \
            return word_fail_;                                                      \
    } while (0)

// What every element handle holds and does first: the document is open and the element
// is still there.
struct Handle {
    CComPtr<DocObj> doc;
    std::uint16_t story;
    std::uint32_t id;

    HRESULT resolve(model::ElementKind kind, model::ElementRef& ref) const
    {
        if (!doc->alive()) return WDE_DELETED;
        ref = doc->story(story).find(id);
        return ref.kind == kind ? S_OK : WDE_DELETED;
    }
    model::Story& s() const { return doc->story(story); }
};

// A collection's Count: the size of its current list.
template <class List>
HRESULT CountOf(DocObj* doc, long* prop, List list)
{
    return Guard([&]() -> HRESULT {
        if (!prop) return E_POINTER;
        if (!doc->alive()) return WDE_DELETED;
        *prop = static_cast<long>(list().size());
        return S_OK;
    });
}

// An index argument given as a number (VT_I2 or VT_I4, or a reference to one); nothing
// for a name.
std::optional<long> IndexArg(const VARIANT* v);

// Creates a Range over [start, end) of a story of the document.
HRESULT MakeRange(DocObj* doc, std::uint16_t story, model::Pos start, model::Pos end, Word::Range** out);

class SelectionObj : public Disp<Selection> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<SelectionObj, Selection>(),
        com::Entry<SelectionObj, Selection, IDispatch>(),
    };
    explicit SelectionObj(DocObj* doc);

    HRESULT STDMETHODCALLTYPE get_Start(long* prop) override;
    HRESULT STDMETHODCALLTYPE put_Start(long prop) override;
    HRESULT STDMETHODCALLTYPE get_End(long* prop) override;
    HRESULT STDMETHODCALLTYPE put_End(long prop) override;
    HRESULT STDMETHODCALLTYPE SetRange(long Start, long End) override;
    HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) override;
    HRESULT STDMETHODCALLTYPE Select() override;
    HRESULT STDMETHODCALLTYPE Information(long Type, VARIANT* prop) override;
    HRESULT STDMETHODCALLTYPE GoTo(VARIANT* What, VARIANT* Which, VARIANT* Count, VARIANT* Name,
                                   Word::Range** prop) override;
    HRESULT STDMETHODCALLTYPE EndKey(VARIANT* Unit, VARIANT* Extend, long* prop) override;
    HRESULT STDMETHODCALLTYPE MoveDown(VARIANT* Unit, VARIANT* Count, VARIANT* Extend, long* prop) override;
    HRESULT STDMETHODCALLTYPE TypeParagraph() override;
    HRESULT STDMETHODCALLTYPE InsertBreak(VARIANT* Type) override;
    HRESULT STDMETHODCALLTYPE get_Tables(Tables** prop) override;
    HRESULT STDMETHODCALLTYPE get_Bookmarks(Bookmarks** prop) override;
    HRESULT STDMETHODCALLTYPE get_InlineShapes(Word::InlineShapes** prop) override;
    HRESULT STDMETHODCALLTYPE get_ShapeRange(Word::ShapeRange** prop) override;

    // Floating shapes chosen by Shape.Select (ids); cleared when the selection moves.
    std::vector<std::uint32_t> selectedShapes_;
    model::Anchor selectedAt_{};

    // The document this selection belongs to (null once it is closed).
    DocObj* doc_;
    std::uint16_t story_ = model::kMainStory;
    std::shared_ptr<model::Anchor> anchor_;

private:
    HRESULT replaceWith(std::u16string_view text);
};

// What a Range, Selection or bookmark covers, for the collections taken from it.
struct Scope {
    std::uint16_t story = model::kMainStory;
    std::shared_ptr<model::Anchor> anchor;  // null: the whole story
    bool fromSelection = false;
};

HRESULT MakeTables(DocObj* doc, Scope scope, Tables** out);
HRESULT MakeTable(DocObj* doc, std::uint16_t story, std::uint32_t id, Table** out);
HRESULT MakeFields(DocObj* doc, Scope scope, Fields** out);
HRESULT MakeBookmarks(DocObj* doc, Scope scope, Bookmarks** out);
HRESULT MakeVariables(DocObj* doc, Variables** out);
HRESULT MakeProperties(DocObj* doc, bool builtIn, IDispatch** out);
HRESULT MakeTablesOfContents(DocObj* doc, TablesOfContents** out);
HRESULT MakeFont(DocObj* doc, std::uint16_t story, std::shared_ptr<model::Anchor> anchor, _Font** out);

HRESULT MakeInlineShapes(DocObj* doc, Scope scope, InlineShapes** out);
HRESULT MakeShapeRange(DocObj* doc, Scope scope, const std::vector<std::uint32_t>* chosen, ShapeRange** out);
HRESULT MakeInlineShape(DocObj* doc, std::uint32_t id, InlineShape** out);
// The clipboard: [start, end) of a story as a fragment, and the fragment in place of an
// anchor's range (which covers the pasted units afterwards).
HRESULT CopyToClipboard(DocObj* doc, std::uint16_t story, model::Pos start, model::Pos end);
HRESULT PasteFromClipboard(DocObj* doc, std::uint16_t story, model::Anchor& anchor);
// Makes the controls of loaded content: each stored object is created by its class, else
// by its program id, and loaded; one that cannot be keeps its stored state.
void CreateControls(DocObj* doc);
// For the test interface: an inline or floating shape's control out of place (its window
// destroyed) and kept so, or back in place. WDE_NOT_AVAIL for a shape without a control.
HRESULT SetShapeInPlace(IUnknown* shape, bool inPlace);
// The control an inline or floating shape holds, with its document. E_INVALIDARG for
// anything else than a shape, WDE_NOT_AVAIL for a shape without a hosted control.
HRESULT ControlOfShape(IUnknown* shape, DocObj*& doc, std::shared_ptr<Control>& control);

// A Range handed in as an argument: its story (one of the word processor's story numbers)
// and its positions, or E_INVALIDARG.
HRESULT RangeArg(Word::Range* range, std::uint16_t& story, model::Pos& start, model::Pos& end);

// Range helpers shared by Range and Selection.
std::u16string RangeText(const model::Story& story, model::Pos start, model::Pos end);
// Replaces [anchor) with text as a user's typing would, leaving the anchor over the new
// text.
HRESULT ReplaceText(DocObj* doc, std::uint16_t story, model::Anchor& anchor, std::u16string_view text);
HRESULT Information(DocObj* doc, std::uint16_t story, const model::Anchor& anchor, long type, VARIANT* out);
void SetPositions(const model::Story& story, model::Anchor& anchor, long start, long end);
// Evaluates a field's code into its result (DOCVARIABLE, DOCPROPERTY, PAGE, NUMPAGES).
HRESULT UpdateField(DocObj* doc, std::uint16_t story, std::uint32_t fieldIndex);

// The save-file dialog for a document never saved: false when the user cancels.
bool AskSavePath(HWND owner, const std::u16string& name, std::u16string& path);
// A document's window, a child of the main window.
HWND CreateDocumentWindow(HWND main);

// The end of an Application's command bars: every object that serves a bar or a control
// answers RPC_E_DISCONNECTED from then on and drops its sinks.
void EndCommandBars(AppObj& app);

// A REG_SZ value without its terminator; empty when missing or of another type.
std::u16string ReadRegistryText(HKEY key, const char16_t* name);
// A new, independent Application (as a new word processor process would be).
HRESULT CreateApplication(REFIID riid, void** ppv);
// The same as the word processor's program: once a client makes it visible it is the
// user's, and stays alive after the client's last release until it quits.
HRESULT CreateProgramApplication(REFIID riid, void** ppv);
std::set<AppObj*>& UserHeldApplications();

// The document file.
HRESULT ReadDocumentFile(const std::u16string& path, model::DocumentContent& content);
HRESULT WriteDocumentFile(const std::u16string& path, const model::DocumentContent& content);
// The same on any storage: the content stream and the objects' and pictures' storages.
// Controls save with clearDirty as given (true for a file, false for a copy).
HRESULT ReadDocumentStorage(IStorage* root, model::DocumentContent& content);
HRESULT WriteDocumentStorage(IStorage* root, const model::DocumentContent& content, bool clearDirty);

}  // namespace word
