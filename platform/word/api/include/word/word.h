// The word processor's object model as its clients see it: the interfaces with the word
// processor's and the office library's names, in vtable order, their ids and the
// constants the clients pass. Every member returns an HRESULT and takes its out pointer
// last; a null out pointer is E_POINTER. Optional arguments are VARIANT pointers: a null
// pointer or VT_ERROR (DISP_E_PARAMNOTFOUND) means omitted. Booleans come in as any
// non-zero value and go out as -1 or 0; indexes are 1-based and accept VT_I2 and VT_I4.
#pragma once

#include "com/combase.h"
#include "com/oleauto.h"
#include "com/ocidl.h"
#include "word/errors.h"

#define WORD_DECLARE_IID(ns, Interface, text)                           \
    namespace ns {                                                      \
    inline constexpr IID IID_##Interface = com::MakeGuid(text);         \
    }                                                                   \
    namespace com {                                                     \
    template <>                                                         \
    struct iid_of<ns::Interface> {                                      \
        static constexpr const IID& value = ns::IID_##Interface;        \
    };                                                                  \
    }

namespace Word {

// WdUnits, WdBreakType, WdGoToItem, WdGoToDirection, WdInformation and the other numbers
// the clients pass.
enum : long {
    wdCharacter = 1,
    wdLine = 5,
    wdStory = 6,
    wdPageBreak = 7,
    wdGoToPage = 1,
    wdGoToAbsolute = 1,
    wdActiveEndPageNumber = 3,
    wdNumberOfPagesInDocument = 4,
    wdWithInTable = 12,
    wdCollapseStart = 1,
    wdCollapseEnd = 0,
    wdFieldEmpty = -1,
    wdUserTemplatesPath = 2,
    wdMainTextStory = 1,
    wdEvenPagesHeaderStory = 6,
    wdPrimaryHeaderStory = 7,
    wdEvenPagesFooterStory = 8,
    wdPrimaryFooterStory = 9,
    wdFirstPageHeaderStory = 10,
    wdFirstPageFooterStory = 11,
    wdHeaderFooterPrimary = 1,
    wdHeaderFooterFirstPage = 2,
    wdHeaderFooterEvenPages = 3,
    wdLineStyleNone = 0,
    wdLineStyleSingle = 1,
    wdAlignRowLeft = 0,
    wdAlignRowCenter = 1,
    wdAlignRowRight = 2,
    wdCellAlignVerticalTop = 0,
    wdCellAlignVerticalCenter = 1,
    wdCellAlignVerticalBottom = 3,
    wdColorAutomatic = static_cast<long>(0xFF000000u),
    wdUndefined = 9999999,
    wdDoNotSaveChanges = 0,
    wdSaveChanges = -1,
    wdPromptToSaveChanges = -2,
    wdFormatDocument = 0,
    wdFormatTemplate = 1,
};

struct Range;
struct Selection;
struct _Document;
struct Documents;
struct Tables;
struct Table;
struct Rows;
struct Row;
struct Columns;
struct Column;
struct Cells;
struct Cell;
struct Borders;
struct Fields;
struct Field;
struct Variables;
struct Variable;
struct Bookmarks;
struct Bookmark;
struct StoryRanges;
struct Sections;
struct Section;
struct HeadersFooters;
struct HeaderFooter;
struct Template;
struct Templates;
struct Options;
struct _Font;
struct ApplicationEvents2;
struct TablesOfContents;
struct TableOfContents;
struct Windows;
struct Window;
struct InlineShapes;
struct InlineShape;
struct Shapes;
struct Shape;
struct ShapeRange;
struct OLEFormat;
struct Dialogs;
struct Dialog;
struct AddIns;
struct AddIn;

}  // namespace Word

namespace Office {
struct COMAddIns;
struct CommandBars;
}  // namespace Office

namespace VBIDE {
struct VBProject;
}  // namespace VBIDE

namespace Word {

#define WORD_INTERFACE_END(Name) \
protected:                       \
    ~Name() = default;           \
    }

struct _Application : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Documents(Documents** prop) = 0;
    // WDE_NO_DOC when no document is open.
    virtual HRESULT STDMETHODCALLTYPE get_ActiveDocument(_Document** prop) = 0;
    // The active document's selection; WDE_NO_DOC when no document is open.
    virtual HRESULT STDMETHODCALLTYPE get_Selection(Selection** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ScreenUpdating(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ScreenUpdating(VARIANT_BOOL prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE ScreenRefresh() = 0;
    virtual HRESULT STDMETHODCALLTYPE Activate() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Options(Options** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Templates(Templates** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NormalTemplate(Template** prop) = 0;
    // The COM add-ins listed in the registry, in load order.
    virtual HRESULT STDMETHODCALLTYPE get_COMAddIns(Office::COMAddIns** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Dialogs(Dialogs** prop) = 0;
    // A Template; Normal until one is put.
    virtual HRESULT STDMETHODCALLTYPE get_CustomizationContext(IDispatch** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CustomizationContext(IDispatch* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AddIns(AddIns** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ShowVisualBasicEditor(VARIANT_BOOL prop) = 0;
    // Closes every document (SaveChanges as for Close), then ends: every later call on
    // the Application answers RPC_E_DISCONNECTED.
    virtual HRESULT STDMETHODCALLTYPE Quit(VARIANT* SaveChanges, VARIANT* OriginalFormat, VARIANT* RouteDocument) = 0;
    // The menu bar and toolbars; they live as long as the Application.
    virtual HRESULT STDMETHODCALLTYPE get_CommandBars(Office::CommandBars** prop) = 0;
    // "<name> on <port>"; a put takes "<name>" or "<name> on <port>" of a known printer,
    // and WDE_CMD_FAILED for any other.
    virtual HRESULT STDMETHODCALLTYPE get_ActivePrinter(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ActivePrinter(BSTR prop) = 0;
    WORD_INTERFACE_END(_Application);

// The built-in dialogs, by number.
struct Dialogs : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, Dialog** prop) = 0;
    WORD_INTERFACE_END(Dialogs);

struct Dialog : IDispatch {
    // The button the user pressed (-1 OK, 0 Cancel...).
    virtual HRESULT STDMETHODCALLTYPE Show(VARIANT* TimeOut, long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Update() = 0;
    WORD_INTERFACE_END(Dialog);

// Global templates loaded beside Normal.
struct AddIns : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Add(BSTR FileName, VARIANT* Install, AddIn** prop) = 0;
    WORD_INTERFACE_END(AddIns);

struct AddIn : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) = 0;
    WORD_INTERFACE_END(AddIn);

struct Documents : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    // A 1-based index in opening order, or a Name or FullName.
    virtual HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, _Document** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Open(VARIANT* FileName, VARIANT* ConfirmConversions, VARIANT* ReadOnly,
                                           VARIANT* AddToRecentFiles, VARIANT* PasswordDocument,
                                           VARIANT* PasswordTemplate, VARIANT* Revert,
                                           VARIANT* WritePasswordDocument, VARIANT* WritePasswordTemplate,
                                           VARIANT* Format, VARIANT* Encoding, VARIANT* Visible,
                                           _Document** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(VARIANT* Template, VARIANT* NewTemplate, VARIANT* DocumentType,
                                          VARIANT* Visible, _Document** prop) = 0;
    WORD_INTERFACE_END(Documents);

struct _Document : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Path(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FullName(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Saved(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Saved(VARIANT_BOOL prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Activate() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close(VARIANT* SaveChanges, VARIANT* OriginalFormat, VARIANT* RouteDocument) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save() = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveAs(VARIANT* FileName, VARIANT* FileFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE Range(VARIANT* Start, VARIANT* End, Word::Range** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Content(Word::Range** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StoryRanges(StoryRanges** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Sections(Sections** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Fields(Fields** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Tables(Tables** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bookmarks(Bookmarks** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Variables(Variables** prop) = 0;
    // IDispatch pointers answering QueryInterface for Office::DocumentProperties.
    virtual HRESULT STDMETHODCALLTYPE get_CustomDocumentProperties(IDispatch** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BuiltInDocumentProperties(IDispatch** prop) = 0;
    // VT_DISPATCH holding the Template.
    virtual HRESULT STDMETHODCALLTYPE get_AttachedTemplate(VARIANT* prop) = 0;
    // WDE_VBA_REFUSED while programmatic access to the project is refused.
    virtual HRESULT STDMETHODCALLTYPE get_VBProject(VBIDE::VBProject** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Undo(VARIANT* Times, VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE UndoClear() = 0;
    // DocumentBeforePrint first; its Cancel ends the print, with no error.
    virtual HRESULT STDMETHODCALLTYPE PrintOut(VARIANT* Background, VARIANT* Append, VARIANT* Range,
                                               VARIANT* OutputFileName, VARIANT* From, VARIANT* To, VARIANT* Item,
                                               VARIANT* Copies, VARIANT* Pages, VARIANT* PageType,
                                               VARIANT* PrintToFile, VARIANT* Collate, VARIANT* ActivePrinterMacGX,
                                               VARIANT* ManualDuplexPrint, VARIANT* PrintZoomColumn,
                                               VARIANT* PrintZoomRow, VARIANT* PrintZoomPaperWidth,
                                               VARIANT* PrintZoomPaperHeight) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FormsDesign(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TablesOfContents(TablesOfContents** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Windows(Word::Windows** prop) = 0;
    // Shapes: the main story's inline shapes and the floating shapes in creation order.
    virtual HRESULT STDMETHODCALLTYPE get_InlineShapes(Word::InlineShapes** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Shapes(Word::Shapes** prop) = 0;
    WORD_INTERFACE_END(_Document);

// The tables of contents are the TOC fields of the main story.
struct TablesOfContents : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, TableOfContents** prop) = 0;
    WORD_INTERFACE_END(TablesOfContents);

struct TableOfContents : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Update() = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdatePageNumbers() = 0;
    WORD_INTERFACE_END(TableOfContents);

// One window per document.
struct Windows : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Window** prop) = 0;
    WORD_INTERFACE_END(Windows);

struct Window : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Activate() = 0;
    WORD_INTERFACE_END(Window);

struct _Font : IDispatch {
    // COLORREF 0x00BBGGRR, wdColorAutomatic, or wdUndefined for a mixed range.
    virtual HRESULT STDMETHODCALLTYPE get_Color(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Color(long prop) = 0;
    WORD_INTERFACE_END(_Font);

struct Range : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Start(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Start(long prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_End(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_End(long prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRange(long Start, long End) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Text(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Text(BSTR prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(VARIANT* Unit, VARIANT* Count, long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
    virtual HRESULT STDMETHODCALLTYPE Collapse(VARIANT* Direction) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bold(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Bold(long prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Font(_Font** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Information(long Type, VARIANT* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Tables(Tables** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bookmarks(Bookmarks** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Fields(Fields** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StoryType(long* prop) = 0;
    // Inline shapes in [Start, End); floating shapes anchored there (at Start when
    // collapsed).
    virtual HRESULT STDMETHODCALLTYPE get_InlineShapes(Word::InlineShapes** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShapeRange(Word::ShapeRange** prop) = 0;
    // The range (widened to whole fields and table rows) to the clipboard; the clipboard's
    // content in place of the range.
    virtual HRESULT STDMETHODCALLTYPE Copy() = 0;
    virtual HRESULT STDMETHODCALLTYPE Paste() = 0;
    WORD_INTERFACE_END(Range);

struct Selection : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Start(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Start(long prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_End(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_End(long prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRange(long Start, long End) = 0;
    // A new, independent Range over the selection.
    virtual HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
    virtual HRESULT STDMETHODCALLTYPE Information(long Type, VARIANT* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GoTo(VARIANT* What, VARIANT* Which, VARIANT* Count, VARIANT* Name,
                                           Word::Range** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndKey(VARIANT* Unit, VARIANT* Extend, long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveDown(VARIANT* Unit, VARIANT* Count, VARIANT* Extend, long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE TypeParagraph() = 0;
    virtual HRESULT STDMETHODCALLTYPE InsertBreak(VARIANT* Type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Tables(Tables** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bookmarks(Bookmarks** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InlineShapes(Word::InlineShapes** prop) = 0;
    // The floating shapes selected by Shape.Select, else those anchored in the selection.
    virtual HRESULT STDMETHODCALLTYPE get_ShapeRange(Word::ShapeRange** prop) = 0;
    WORD_INTERFACE_END(Selection);

struct InlineShapes : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    // WDE_NO_MEMBER past the end.
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, InlineShape** prop) = 0;
    // A control of the class with that program id at Range (omitted: the collection's own
    // range), created, loaded and, in a displayed document, activated inside the call.
    virtual HRESULT STDMETHODCALLTYPE AddOLEControl(VARIANT* ClassType, VARIANT* Range, InlineShape** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddPicture(BSTR FileName, VARIANT* LinkToFile, VARIANT* SaveWithDocument,
                                                 VARIANT* Range, InlineShape** prop) = 0;
    WORD_INTERFACE_END(InlineShapes);

struct InlineShape : IDispatch {
    // WDE_NOT_AVAIL for a picture.
    virtual HRESULT STDMETHODCALLTYPE get_OLEFormat(OLEFormat** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) = 0;
    // Points.
    virtual HRESULT STDMETHODCALLTYPE get_Width(float* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Width(float prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Height(float* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Height(float prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete() = 0;
    virtual HRESULT STDMETHODCALLTYPE Activate() = 0;
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
    WORD_INTERFACE_END(InlineShape);

struct OLEFormat : IDispatch {
    // WDE_NOT_AVAIL when the control could not be created.
    virtual HRESULT STDMETHODCALLTYPE get_Object(IDispatch** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ClassType(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProgID(BSTR* prop) = 0;
    WORD_INTERFACE_END(OLEFormat);

struct Shapes : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Shape** prop) = 0;
    // Left, Top, Width and Height in points; Anchor a Range (omitted: the story start).
    virtual HRESULT STDMETHODCALLTYPE AddOLEControl(VARIANT* ClassType, VARIANT* Left, VARIANT* Top, VARIANT* Width,
                                                    VARIANT* Height, VARIANT* Anchor, Shape** prop) = 0;
    WORD_INTERFACE_END(Shapes);

struct Shape : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_OLEFormat(OLEFormat** prop) = 0;
    // A collapsed Range at the anchor.
    virtual HRESULT STDMETHODCALLTYPE get_Anchor(Word::Range** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Select(VARIANT* Replace) = 0;
    virtual HRESULT STDMETHODCALLTYPE Activate() = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete() = 0;
    WORD_INTERFACE_END(Shape);

// Answers QueryInterface for Shapes too, with the same members.
struct ShapeRange : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Shape** prop) = 0;
    // Exactly one shape: it becomes an inline shape at its anchor.
    virtual HRESULT STDMETHODCALLTYPE ConvertToInlineShape(InlineShape** prop) = 0;
    WORD_INTERFACE_END(ShapeRange);

struct Tables : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, Table** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(Word::Range* Range, long NumRows, long NumColumns,
                                          VARIANT* DefaultTableBehavior, VARIANT* AutoFitBehavior, Table** prop) = 0;
    WORD_INTERFACE_END(Tables);

struct Table : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Rows(Word::Rows** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Columns(Word::Columns** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cell(long Row, long Column, Word::Cell** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AllowAutoFit(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowAutoFit(VARIANT_BOOL prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Borders(Word::Borders** prop) = 0;
    WORD_INTERFACE_END(Table);

struct Borders : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_OutsideLineStyle(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_OutsideLineStyle(long prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InsideLineStyle(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_InsideLineStyle(long prop) = 0;
    WORD_INTERFACE_END(Borders);

struct Rows : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, Row** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(VARIANT* BeforeRow, Row** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Alignment(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Alignment(long prop) = 0;
    WORD_INTERFACE_END(Rows);

struct Row : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Index(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cells(Word::Cells** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete() = 0;
    WORD_INTERFACE_END(Row);

struct Columns : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    // WDE_MIXED when the rows differ in cell count.
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, Column** prop) = 0;
    WORD_INTERFACE_END(Columns);

struct Column : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Width(float* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Width(float prop) = 0;
    WORD_INTERFACE_END(Column);

struct Cells : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, Cell** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Merge() = 0;
    WORD_INTERFACE_END(Cells);

struct Cell : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Width(float* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Width(float prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VerticalAlignment(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_VerticalAlignment(long prop) = 0;
    WORD_INTERFACE_END(Cell);

struct Fields : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, Field** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(Word::Range* Range, VARIANT* Type, VARIANT* Text,
                                          VARIANT* PreserveFormatting, Field** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Update(long* prop) = 0;
    WORD_INTERFACE_END(Fields);

struct Field : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Code(Word::Range** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Result(Word::Range** prop) = 0;
    // Null (S_OK) after the story's last field.
    virtual HRESULT STDMETHODCALLTYPE get_Next(Field** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Update(VARIANT_BOOL* prop) = 0;
    WORD_INTERFACE_END(Field);

struct Variables : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    // A handle even for a name that does not exist yet.
    virtual HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Variable** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(BSTR Name, VARIANT* Value, Variable** prop) = 0;
    WORD_INTERFACE_END(Variables);

struct Variable : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value(BSTR prop) = 0;
    WORD_INTERFACE_END(Variable);

struct Bookmarks : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Bookmark** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(BSTR Name, VARIANT* Range, Bookmark** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShowHidden(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ShowHidden(VARIANT_BOOL prop) = 0;
    WORD_INTERFACE_END(Bookmarks);

struct Bookmark : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete() = 0;
    WORD_INTERFACE_END(Bookmark);

struct StoryRanges : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, Word::Range** prop) = 0;
    WORD_INTERFACE_END(StoryRanges);

struct Sections : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, Section** prop) = 0;
    WORD_INTERFACE_END(Sections);

struct Section : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Headers(HeadersFooters** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Footers(HeadersFooters** prop) = 0;
    WORD_INTERFACE_END(Section);

struct HeadersFooters : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Item(long Index, HeaderFooter** prop) = 0;
    WORD_INTERFACE_END(HeadersFooters);

struct HeaderFooter : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Range(Word::Range** prop) = 0;
    WORD_INTERFACE_END(HeaderFooter);

struct Template : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Path(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FullName(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Saved(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Saved(VARIANT_BOOL prop) = 0;
    WORD_INTERFACE_END(Template);

struct Templates : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    // By FullName as loaded, by Name, or by 1-based index.
    virtual HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Template** prop) = 0;
    WORD_INTERFACE_END(Templates);

struct Options : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_DefaultFilePath(long Path, BSTR* prop) = 0;
    WORD_INTERFACE_END(Options);

}  // namespace Word

namespace Office {

enum : long {
    msoPropertyTypeNumber = 1,
    msoPropertyTypeBoolean = 2,
    msoPropertyTypeDate = 3,
    msoPropertyTypeString = 4,
    msoPropertyTypeFloat = 5,
};

struct DocumentProperty;

struct DocumentProperties : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    // A 1-based index (VT_I2, VT_I4) or a name compared without regard to case;
    // E_INVALIDARG when there is none.
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT* Index, DocumentProperty** prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(BSTR Name, VARIANT_BOOL LinkToContent, VARIANT* Type, VARIANT* Value,
                                          VARIANT* LinkSource, VARIANT* LCID, DocumentProperty** prop) = 0;
    WORD_INTERFACE_END(DocumentProperties);

struct DocumentProperty : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Type(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT prop) = 0;
    WORD_INTERFACE_END(DocumentProperty);

struct COMAddIn;

struct COMAddIns : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    // A 1-based index (VT_I2, VT_I4) or a program id.
    virtual HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, COMAddIn** prop) = 0;
    WORD_INTERFACE_END(COMAddIns);

struct COMAddIn : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProgId(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Connect(VARIANT_BOOL* prop) = 0;
    // True loads and connects a disconnected add-in; false disconnects a connected one.
    virtual HRESULT STDMETHODCALLTYPE put_Connect(VARIANT_BOOL prop) = 0;
    WORD_INTERFACE_END(COMAddIn);

// Command bars: the menu bar and the toolbars, their buttons and popups.
enum MsoControlType : long {
    msoControlButton = 1,
    msoControlPopup = 10,
};

enum : long {
    msoBarTop = 1,
    msoButtonUp = 0,
    msoButtonDown = -1,
    msoButtonAutomatic = 0,
    msoButtonIconAndCaption = 3,
};

struct CommandBar;
struct CommandBarControl;
struct CommandBarControls;

struct CommandBars : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    // A name compared without regard to case, or a 1-based index (VT_I2, VT_I4);
    // E_INVALIDARG when there is none.
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT* Index, CommandBar** prop) = 0;
    // A new custom bar, not visible; E_INVALIDARG when a bar of that name exists.
    virtual HRESULT STDMETHODCALLTYPE Add(VARIANT* Name, VARIANT* Position, VARIANT* MenuBar, VARIANT* Temporary,
                                          CommandBar** prop) = 0;
    WORD_INTERFACE_END(CommandBars);

struct CommandBar : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Controls(CommandBarControls** prop) = 0;
    // The first control, in order, that matches every argument given: Type, Id, Tag
    // (exactly), Visible true (visible ones only). Recursive true looks inside popups,
    // depth first. Null (S_OK) when none matches.
    virtual HRESULT STDMETHODCALLTYPE FindControl(VARIANT* Type, VARIANT* Id, VARIANT* Tag, VARIANT* Visible,
                                                  VARIANT* Recursive, CommandBarControl** prop) = 0;
    // E_INVALIDARG for a built-in bar.
    virtual HRESULT STDMETHODCALLTYPE Delete() = 0;
    WORD_INTERFACE_END(CommandBar);

struct CommandBarControls : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* prop) = 0;
    // 1-based; E_INVALIDARG out of range.
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT* Index, CommandBarControl** prop) = 0;
    // Type msoControlButton (omitted) or msoControlPopup; Before 1..Count+1 is the new
    // control's position (omitted: the end).
    virtual HRESULT STDMETHODCALLTYPE Add(VARIANT* Type, VARIANT* Id, VARIANT* Parameter, VARIANT* Before,
                                          VARIANT* Temporary, CommandBarControl** prop) = 0;
    WORD_INTERFACE_END(CommandBarControls);

// A control answers QueryInterface for CommandBarButton or CommandBarPopup by its type.
struct CommandBarControl : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Caption(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Caption(BSTR prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Tag(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Tag(BSTR prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TooltipText(BSTR* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TooltipText(BSTR prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BeginGroup(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BeginGroup(VARIANT_BOOL prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Type(MsoControlType* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Id(long* prop) = 0;
    // Temporary is taken and not read.
    virtual HRESULT STDMETHODCALLTYPE Delete(VARIANT* Temporary) = 0;
    WORD_INTERFACE_END(CommandBarControl);

struct CommandBarButton : CommandBarControl {
    // msoButtonUp or msoButtonDown.
    virtual HRESULT STDMETHODCALLTYPE get_State(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_State(long prop) = 0;
    // msoButtonAutomatic or msoButtonIconAndCaption.
    virtual HRESULT STDMETHODCALLTYPE get_Style(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Style(long prop) = 0;
    // The clipboard's CF_BITMAP becomes the button's face; E_FAIL when there is none.
    virtual HRESULT STDMETHODCALLTYPE PasteFace() = 0;
    WORD_INTERFACE_END(CommandBarButton);

struct CommandBarPopup : CommandBarControl {
    virtual HRESULT STDMETHODCALLTYPE get_Controls(CommandBarControls** prop) = 0;
    WORD_INTERFACE_END(CommandBarPopup);

// A button's events, fired through IDispatch::Invoke on the sinks connected to it.
struct _CommandBarButtonEvents : IDispatch {};

enum : DISPID {
    // Click(Ctrl VT_DISPATCH, CancelDefault VT_BYREF | VT_BOOL)
    DISPID_CommandBarButtonClick = 1,
};

}  // namespace Office

// What a COM add-in implements for its host.
namespace AddInDesignerObjects {

enum ext_ConnectMode : long {
    ext_cm_AfterStartup = 0,
    ext_cm_Startup = 1,
    ext_cm_External = 2,
    ext_cm_CommandLine = 3,
};

enum ext_DisconnectMode : long {
    ext_dm_HostShutdown = 0,
    ext_dm_UserClosed = 1,
};

struct _IDTExtensibility2 : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode,
                                                   IDispatch* AddInInst, SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) = 0;
    WORD_INTERFACE_END(_IDTExtensibility2);

}  // namespace AddInDesignerObjects

// The VBA project of a document: its first module is a list of lines, kept in memory.
namespace VBIDE {

struct _VBComponents;
struct _VBComponent;
struct _CodeModule;
struct _CodePane;

struct VBProject : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_VBComponents(_VBComponents** prop) = 0;
    WORD_INTERFACE_END(VBProject);

struct _VBComponents : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, _VBComponent** prop) = 0;
    WORD_INTERFACE_END(_VBComponents);

struct _VBComponent : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_CodeModule(_CodeModule** prop) = 0;
    WORD_INTERFACE_END(_VBComponent);

struct _CodeModule : IDispatch {
    // The text's lines go in front of line 1.
    virtual HRESULT STDMETHODCALLTYPE AddFromString(BSTR String) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteLines(long StartLine, long Count) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CountOfLines(long* prop) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CodePane(_CodePane** prop) = 0;
    // Count lines from StartLine, joined by "\r\n"; E_INVALIDARG past the last line.
    virtual HRESULT STDMETHODCALLTYPE get_Lines(long StartLine, long Count, BSTR* prop) = 0;
    WORD_INTERFACE_END(_CodeModule);

struct _CodePane : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE SetSelection(long StartLine, long StartColumn, long EndLine, long EndColumn) = 0;
    WORD_INTERFACE_END(_CodePane);

}  // namespace VBIDE

namespace Word {

// The stand-in's own switches and views for tests, answered by the Application.
struct IWordStandInTest : IUnknown {
    // The time every later date stamp takes (an automation DATE).
    virtual HRESULT STDMETHODCALLTYPE SetClock(DATE now) = 0;
    // Text measured at this many points per character (0: measured with the font).
    virtual HRESULT STDMETHODCALLTYPE SetMeasurer(float fixedAdvance) = 0;
    // A custom property added as given: duplicates, case variants and any VT.
    virtual HRESULT STDMETHODCALLTYPE InjectProperty(_Document* doc, BSTR name, VARIANT value) = 0;
    // The rules the document's stories break, one a line; empty when none.
    virtual HRESULT STDMETHODCALLTYPE CheckInvariants(_Document* doc, BSTR* broken) = 0;
    // The journal, one line each.
    virtual HRESULT STDMETHODCALLTYPE Trace(BSTR* lines) = 0;
    // Puts the document in or out of forms design mode.
    virtual HRESULT STDMETHODCALLTYPE SetFormsDesign(_Document* doc, VARIANT_BOOL on) = 0;
    // Checks every story's rules after each edit; what broke is added to what
    // CheckInvariants reports.
    virtual HRESULT STDMETHODCALLTYPE CheckEveryEdit(VARIANT_BOOL on) = 0;
    // What Dialogs.Item(n).Show answers from now on (-1 until set).
    virtual HRESULT STDMETHODCALLTYPE SetDialogResult(long n, long result) = 0;
    // Refuses (or allows again) programmatic access to the document's VBA project.
    virtual HRESULT STDMETHODCALLTYPE SetVbaRefused(_Document* doc, VARIANT_BOOL refused) = 0;
    // The lines of the first module of the document's VBA project, each ending in "\n".
    virtual HRESULT STDMETHODCALLTYPE VbaLines(_Document* doc, BSTR* lines) = 0;
    // The Application's main window (class "OpusApp").
    virtual HRESULT STDMETHODCALLTYPE MainWindow(LONG_PTR* hwnd) = 0;
    // The menu bar from now on: absent (entries < 0) or with that many popups.
    virtual HRESULT STDMETHODCALLTYPE ConfigureMenuBar(long entries) = 0;
    // The object that serves the control of that tag goes stale: every call on it answers
    // RPC_E_DISCONNECTED and its sinks are dropped; the next lookup makes a new one.
    // Permanent: the control goes too, so no lookup finds it again.
    virtual HRESULT STDMETHODCALLTYPE RetireWrapper(BSTR tag, VARIANT_BOOL permanent) = 0;
    // The user clicks the button of that tag: Click goes to the sinks of its current
    // object when it can be clicked (enabled and shown); what they left in CancelDefault.
    virtual HRESULT STDMETHODCALLTYPE Click(BSTR tag, VARIANT_BOOL* cancelDefault) = 0;
    // The FullName of the template that was the customization context when the control
    // of that tag was made; empty for a built-in control.
    virtual HRESULT STDMETHODCALLTYPE ControlOwnerTemplate(BSTR tag, BSTR* fullName) = 0;
    // Page k (1-based) of the document drawn as it prints, at dpi dots per inch: the bytes
    // of a PNG file in a byte-length BSTR. E_INVALIDARG for a page the document lacks.
    virtual HRESULT STDMETHODCALLTYPE RenderPage(_Document* doc, long page, long dpi, BSTR* png) = 0;
    // A bar (by name, without regard to case) or else a popup (by tag) as the user sees it:
    // the bar's controls in a row, a popup's in a column; faces, captions, groups, greyed
    // when disabled, pressed buttons sunken and checked items framed. The bytes of a PNG
    // file in a byte-length BSTR; E_INVALIDARG when there is no such bar or popup.
    virtual HRESULT STDMETHODCALLTYPE RenderBar(BSTR nameOrTag, BSTR* png) = 0;
    // The user clicks into the control of that shape (an InlineShape or a Shape): the
    // control's window takes the focus, so the window that had it loses it first.
    // E_INVALIDARG for anything but a shape; WDE_NOT_AVAIL when the shape holds no control
    // or the control has no window (not in place).
    virtual HRESULT STDMETHODCALLTYPE FocusControl(IUnknown* shape) = 0;
    // The user clicks into the document's text: its window takes the focus back, the caret
    // goes to pos in the main story (a negative pos leaves the selection where it is) and
    // WindowSelectionChange fires with the selection. The active document stays as it was.
    virtual HRESULT STDMETHODCALLTYPE FocusText(_Document* doc, long pos) = 0;
    // A call of the member, named as "Object.Member" ("Documents.Open", "Range.Text",
    // "InlineShape.OLEFormat"; a property's get and put are one member), fails with hr and
    // does nothing: the first call after `after` more calls of it succeeded. One failure is
    // armed per member, the last one asked for; hr S_OK disarms it. E_INVALIDARG for a
    // member the hook does not reach or a failure that is no error.
    virtual HRESULT STDMETHODCALLTYPE FailNextCall(BSTR member, long after, HRESULT hr) = 0;
    // The user right-clicks into the document's text at its selection: WindowBeforeRightClick
    // fires with the selection and a Cancel flag; when the sinks left it false the word
    // processor's own context menu opens ("word context menu" in the trace). What they
    // left in Cancel. E_INVALIDARG for a document that is not open.
    virtual HRESULT STDMETHODCALLTYPE RightClick(_Document* doc, VARIANT_BOOL* cancel) = 0;
    // The next AddFromString on the first module of the document's VBA project leaves the
    // module holding these lines (split at "\n") in place of what it adds, as a code editor
    // that changes the user's lines too would; the call answers S_OK and is traced as ever.
    // E_INVALIDARG for a document that is not open.
    virtual HRESULT STDMETHODCALLTYPE SetVbaNextAdd(_Document* doc, BSTR lines) = 0;
    WORD_INTERFACE_END(IWordStandInTest);

inline constexpr CLSID CLSID_Application = com::MakeGuid("000209FF-0000-0000-C000-000000000046");

}  // namespace Word

#undef WORD_INTERFACE_END

WORD_DECLARE_IID(Word, _Application, "00020970-0000-0000-C000-000000000046")
WORD_DECLARE_IID(Word, _Document, "0002096B-0000-0000-C000-000000000046")
WORD_DECLARE_IID(Word, Selection, "00020975-0000-0000-C000-000000000046")
WORD_DECLARE_IID(Office, DocumentProperties, "2DF8D04D-5BFA-101B-BDE5-00AA0044DE52")
WORD_DECLARE_IID(Office, DocumentProperty, "2DF8D04E-5BFA-101B-BDE5-00AA0044DE52")
// The stand-in's own ids.
WORD_DECLARE_IID(Word, Documents, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A001")
WORD_DECLARE_IID(Word, Range, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A002")
WORD_DECLARE_IID(Word, _Font, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A003")
WORD_DECLARE_IID(Word, Tables, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A004")
WORD_DECLARE_IID(Word, Table, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A005")
WORD_DECLARE_IID(Word, Borders, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A006")
WORD_DECLARE_IID(Word, Rows, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A007")
WORD_DECLARE_IID(Word, Row, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A008")
WORD_DECLARE_IID(Word, Columns, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A009")
WORD_DECLARE_IID(Word, Column, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A00A")
WORD_DECLARE_IID(Word, Cells, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A00B")
WORD_DECLARE_IID(Word, Cell, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A00C")
WORD_DECLARE_IID(Word, Fields, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A00D")
WORD_DECLARE_IID(Word, Field, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A00E")
WORD_DECLARE_IID(Word, Variables, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A00F")
WORD_DECLARE_IID(Word, Variable, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A010")
WORD_DECLARE_IID(Word, Bookmarks, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A011")
WORD_DECLARE_IID(Word, Bookmark, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A012")
WORD_DECLARE_IID(Word, StoryRanges, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A013")
WORD_DECLARE_IID(Word, Sections, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A014")
WORD_DECLARE_IID(Word, Section, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A015")
WORD_DECLARE_IID(Word, HeadersFooters, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A016")
WORD_DECLARE_IID(Word, HeaderFooter, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A017")
WORD_DECLARE_IID(Word, Template, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A018")
WORD_DECLARE_IID(Word, Templates, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A019")
WORD_DECLARE_IID(Word, Options, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A01A")
WORD_DECLARE_IID(Word, IWordStandInTest, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A01B")
WORD_DECLARE_IID(Word, TablesOfContents, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A01C")
WORD_DECLARE_IID(Word, TableOfContents, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A01D")
WORD_DECLARE_IID(Word, Windows, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A01E")
WORD_DECLARE_IID(Word, Window, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A01F")
WORD_DECLARE_IID(Word, InlineShapes, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A040")
WORD_DECLARE_IID(Word, InlineShape, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A041")
WORD_DECLARE_IID(Word, OLEFormat, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A042")
WORD_DECLARE_IID(Word, Shapes, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A043")
WORD_DECLARE_IID(Word, Shape, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A044")
WORD_DECLARE_IID(Word, ShapeRange, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A045")
WORD_DECLARE_IID(Word, Dialogs, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A020")
WORD_DECLARE_IID(Word, Dialog, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A021")
WORD_DECLARE_IID(Word, AddIns, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A022")
WORD_DECLARE_IID(Word, AddIn, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A023")
WORD_DECLARE_IID(AddInDesignerObjects, _IDTExtensibility2, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A024")
WORD_DECLARE_IID(VBIDE, VBProject, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A025")
WORD_DECLARE_IID(VBIDE, _VBComponents, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A026")
WORD_DECLARE_IID(VBIDE, _VBComponent, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A027")
WORD_DECLARE_IID(VBIDE, _CodeModule, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A028")
WORD_DECLARE_IID(VBIDE, _CodePane, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A029")
WORD_DECLARE_IID(Office, COMAddIns, "000C0339-0000-0000-C000-000000000046")
WORD_DECLARE_IID(Office, COMAddIn, "000C033A-0000-0000-C000-000000000046")
WORD_DECLARE_IID(Office, CommandBars, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A1B0")
WORD_DECLARE_IID(Office, CommandBar, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A1B1")
WORD_DECLARE_IID(Office, CommandBarControls, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A1B2")
WORD_DECLARE_IID(Office, CommandBarControl, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A1B3")
WORD_DECLARE_IID(Office, CommandBarButton, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A1B4")
WORD_DECLARE_IID(Office, CommandBarPopup, "6B1E2F40-57A1-4C0E-9A10-0D57A7E0A1B5")
WORD_DECLARE_IID(Office, _CommandBarButtonEvents, "000C0351-0000-0000-C000-000000000046")
// The application's events.
WORD_DECLARE_IID(Word, ApplicationEvents2, "000209FE-0000-0000-C000-000000000046")

namespace Word {
// The dispatch interface the application fires its events through (sinks answer it with
// their IDispatch).
struct ApplicationEvents2 : IDispatch {};
enum : DISPID {
    DISPID_AppQuit = 2,
    DISPID_AppDocumentChange = 3,
    DISPID_AppDocumentOpen = 4,
    DISPID_AppDocumentBeforeClose = 6,
    DISPID_AppDocumentBeforePrint = 7,
    DISPID_AppDocumentBeforeSave = 8,
    DISPID_AppNewDocument = 9,
    DISPID_AppWindowSelectionChange = 12,
    DISPID_AppWindowBeforeRightClick = 13,
};
}  // namespace Word
