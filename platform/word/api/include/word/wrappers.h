// Wrapper pointers in the style of generated type-library wrappers: each holds one
// interface pointer, offers Get<Property>/Put<Property> and the methods with optional
// arguments defaulted to "omitted", returns text as std::u16string and objects as their
// wrappers, and throws _com_error when a call fails.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "com/comerror.h"
#include "com/ptr.h"
#include "com/variant.h"
#include "word/word.h"


namespace Office {
class CommandBarsPtr;
}  // namespace Office

namespace Word {

inline void CheckHr(HRESULT hr)
{
    if (FAILED(hr)) _com_issue_error(hr);
}

// An omitted optional argument.
inline CComVariant vtMissing()
{
    CComVariant v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

inline std::u16string TakeText(BSTR b)
{
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return s;
}

inline CComVariant TextArg(std::u16string_view s) { return CComVariant(s.empty() ? CComBSTR(u"") : CComBSTR(s)); }

template <class I>
class PtrBase {
public:
    PtrBase() = default;
    PtrBase(I* p) : p_(p) {}
    // Asks any interface for I; empty when it has none.
    explicit PtrBase(IUnknown* unknown)
    {
        if (unknown) unknown->QueryInterface(com::iid_of<I>::value, reinterpret_cast<void**>(&p_));
    }
    I* operator->() const
    {
        if (!p_) _com_issue_error(E_POINTER);
        return p_;
    }
    I* GetInterfacePtr() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    I** operator&() { return &p_; }

protected:
    CComPtr<I> p_;
};

#define WORD_WRAPPER(Name, I) \
    class Name : public PtrBase<I> { \
    public: \
        using PtrBase<I>::PtrBase;

#define WORD_GET(Type, Prop) \
    Type Get##Prop() const \
    { \
        Type v{}; \
        CheckHr(p_->get_##Prop(&v)); \
        return v; \
    }
#define WORD_PUT(Type, Prop) \
    void Put##Prop(Type v) const { CheckHr(p_->put_##Prop(v)); }
#define WORD_GET_TEXT(Prop) \
    std::u16string Get##Prop() const \
    { \
        BSTR v = nullptr; \
        CheckHr(p_->get_##Prop(&v)); \
        return TakeText(v); \
    }
#define WORD_PUT_TEXT(Prop) \
    void Put##Prop(std::u16string_view v) const \
    { \
        CComBSTR b(v); \
        CheckHr(p_->put_##Prop(b)); \
    }
#define WORD_GET_OBJ(WrapperType, Raw, Prop) \
    WrapperType Get##Prop() const \
    { \
        WrapperType w; \
        CheckHr(p_->get_##Prop(&w)); \
        return w; \
    }

class RangePtr;
class TablePtr;
class RowPtr;
class CellPtr;
class FieldPtr;
class BookmarkPtr;
class VariablePtr;
class InlineShapesPtr;
class ShapeRangePtr;
class ShapesPtr;

WORD_WRAPPER(FontPtr, _Font)
    WORD_GET(long, Color)
    WORD_PUT(long, Color)
};

WORD_WRAPPER(TablesPtr, Tables)
    WORD_GET(long, Count)
    TablePtr Item(long index) const;
    TablePtr Add(const RangePtr& range, long rows, long columns) const;
};

WORD_WRAPPER(BookmarksPtr, Bookmarks)
    WORD_GET(long, Count)
    WORD_GET(VARIANT_BOOL, ShowHidden)
    WORD_PUT(VARIANT_BOOL, ShowHidden)
    BookmarkPtr Item(const CComVariant& index) const;
    BookmarkPtr Add(std::u16string_view name) const;
    BookmarkPtr Add(std::u16string_view name, const RangePtr& range) const;
};

WORD_WRAPPER(FieldsPtr, Fields)
    WORD_GET(long, Count)
    FieldPtr Item(long index) const;
    FieldPtr Add(const RangePtr& range, std::u16string_view text, const CComVariant& preserve = vtMissing()) const;
    long Update() const
    {
        long v = 0;
        CheckHr(p_->Update(&v));
        return v;
    }
};

WORD_WRAPPER(RangePtr, Range)
    WORD_GET(long, Start)
    WORD_PUT(long, Start)
    WORD_GET(long, End)
    WORD_PUT(long, End)
    WORD_GET_TEXT(Text)
    WORD_PUT_TEXT(Text)
    WORD_GET(long, Bold)
    WORD_PUT(long, Bold)
    WORD_GET_OBJ(FontPtr, _Font, Font)
    WORD_GET_OBJ(TablesPtr, Tables, Tables)
    WORD_GET_OBJ(BookmarksPtr, Bookmarks, Bookmarks)
    WORD_GET_OBJ(FieldsPtr, Fields, Fields)
    WORD_GET(long, StoryType)
    InlineShapesPtr GetInlineShapes() const;
    ShapeRangePtr GetShapeRange() const;
    void Copy() const { CheckHr(p_->Copy()); }
    void Paste() const { CheckHr(p_->Paste()); }
    void SetRange(long start, long end) const { CheckHr(p_->SetRange(start, end)); }
    long Delete() const
    {
        long v = 0;
        CheckHr(p_->Delete(nullptr, nullptr, &v));
        return v;
    }
    void Select() const { CheckHr(p_->Select()); }
    void Collapse(long direction = wdCollapseStart) const
    {
        CComVariant d(static_cast<int>(direction));
        CheckHr(p_->Collapse(&d));
    }
    CComVariant Information(long type) const
    {
        CComVariant v;
        CheckHr(p_->Information(type, &v));
        return v;
    }
};

WORD_WRAPPER(SelectionPtr, Selection)
    WORD_GET(long, Start)
    WORD_PUT(long, Start)
    WORD_GET(long, End)
    WORD_PUT(long, End)
    WORD_GET_OBJ(RangePtr, Range, Range)
    WORD_GET_OBJ(TablesPtr, Tables, Tables)
    WORD_GET_OBJ(BookmarksPtr, Bookmarks, Bookmarks)
    InlineShapesPtr GetInlineShapes() const;
    ShapeRangePtr GetShapeRange() const;
    void SetRange(long start, long end) const { CheckHr(p_->SetRange(start, end)); }
    CComVariant Information(long type) const
    {
        CComVariant v;
        CheckHr(p_->Information(type, &v));
        return v;
    }
    RangePtr GoTo(long what, long which, long count) const
    {
        CComVariant a(static_cast<int>(what)), b(static_cast<int>(which)), c(static_cast<int>(count));
        RangePtr r;
        CheckHr(p_->GoTo(&a, &b, &c, nullptr, &r));
        return r;
    }
    long EndKey(const CComVariant& unit = vtMissing()) const
    {
        CComVariant u(unit);
        long v = 0;
        CheckHr(p_->EndKey(&u, nullptr, &v));
        return v;
    }
    long MoveDown(long unit = wdLine, long count = 1) const
    {
        CComVariant u(static_cast<int>(unit)), c(static_cast<int>(count));
        long v = 0;
        CheckHr(p_->MoveDown(&u, &c, nullptr, &v));
        return v;
    }
    void TypeParagraph() const { CheckHr(p_->TypeParagraph()); }
    void InsertBreak(long type = wdPageBreak) const
    {
        CComVariant t(static_cast<int>(type));
        CheckHr(p_->InsertBreak(&t));
    }
};

WORD_WRAPPER(CellPtr, Cell)
    WORD_GET_OBJ(RangePtr, Range, Range)
    WORD_GET(float, Width)
    WORD_PUT(float, Width)
    WORD_GET(long, VerticalAlignment)
    WORD_PUT(long, VerticalAlignment)
};

WORD_WRAPPER(CellsPtr, Cells)
    WORD_GET(long, Count)
    CellPtr Item(long index) const
    {
        CellPtr c;
        CheckHr(p_->Item(index, &c));
        return c;
    }
    void Merge() const { CheckHr(p_->Merge()); }
};

WORD_WRAPPER(RowPtr, Row)
    WORD_GET(long, Index)
    WORD_GET_OBJ(RangePtr, Range, Range)
    WORD_GET_OBJ(CellsPtr, Cells, Cells)
    void Delete() const { CheckHr(p_->Delete()); }
};

WORD_WRAPPER(RowsPtr, Rows)
    WORD_GET(long, Count)
    WORD_GET(long, Alignment)
    WORD_PUT(long, Alignment)
    RowPtr Item(long index) const
    {
        RowPtr r;
        CheckHr(p_->Item(index, &r));
        return r;
    }
    RowPtr Add() const
    {
        RowPtr r;
        CheckHr(p_->Add(nullptr, &r));
        return r;
    }
    RowPtr Add(const RowPtr& before) const
    {
        CComVariant b(static_cast<IDispatch*>(before.GetInterfacePtr()));
        RowPtr r;
        CheckHr(p_->Add(&b, &r));
        return r;
    }
};

WORD_WRAPPER(ColumnPtr, Column)
    WORD_GET(float, Width)
    WORD_PUT(float, Width)
};

WORD_WRAPPER(ColumnsPtr, Columns)
    WORD_GET(long, Count)
    ColumnPtr Item(long index) const
    {
        ColumnPtr c;
        CheckHr(p_->Item(index, &c));
        return c;
    }
};

WORD_WRAPPER(BordersPtr, Borders)
    WORD_GET(long, OutsideLineStyle)
    WORD_PUT(long, OutsideLineStyle)
    WORD_GET(long, InsideLineStyle)
    WORD_PUT(long, InsideLineStyle)
};

WORD_WRAPPER(TablePtr, Table)
    WORD_GET_OBJ(RangePtr, Range, Range)
    WORD_GET_OBJ(RowsPtr, Rows, Rows)
    WORD_GET_OBJ(ColumnsPtr, Columns, Columns)
    WORD_GET_OBJ(BordersPtr, Borders, Borders)
    WORD_GET(VARIANT_BOOL, AllowAutoFit)
    WORD_PUT(VARIANT_BOOL, AllowAutoFit)
    CellPtr Cell(long row, long column) const
    {
        CellPtr c;
        CheckHr(p_->Cell(row, column, &c));
        return c;
    }
    void Delete() const { CheckHr(p_->Delete()); }
};

WORD_WRAPPER(FieldPtr, Field)
    WORD_GET_OBJ(RangePtr, Range, Code)
    WORD_GET_OBJ(RangePtr, Range, Result)
    WORD_GET_OBJ(FieldPtr, Field, Next)
    void Update() const
    {
        VARIANT_BOOL v = 0;
        CheckHr(p_->Update(&v));
    }
};

WORD_WRAPPER(VariablePtr, Variable)
    WORD_GET_TEXT(Name)
    WORD_GET_TEXT(Value)
    WORD_PUT_TEXT(Value)
};

WORD_WRAPPER(VariablesPtr, Variables)
    WORD_GET(long, Count)
    VariablePtr Item(const CComVariant& index) const
    {
        CComVariant i(index);
        VariablePtr v;
        CheckHr(p_->Item(&i, &v));
        return v;
    }
    VariablePtr Add(std::u16string_view name) const
    {
        CComBSTR n(name);
        VariablePtr v;
        CheckHr(p_->Add(n, nullptr, &v));
        return v;
    }
};

WORD_WRAPPER(BookmarkPtr, Bookmark)
    WORD_GET_TEXT(Name)
    WORD_GET_OBJ(RangePtr, Range, Range)
    void Delete() const { CheckHr(p_->Delete()); }
};

WORD_WRAPPER(TemplatePtr, Template)
    WORD_GET_TEXT(Name)
    WORD_GET_TEXT(FullName)
    WORD_GET(VARIANT_BOOL, Saved)
    WORD_PUT(VARIANT_BOOL, Saved)
};

WORD_WRAPPER(_DocumentPtr, _Document)
    InlineShapesPtr GetInlineShapes() const;
    ShapesPtr GetShapes() const;
    WORD_GET_TEXT(Name)
    WORD_GET_TEXT(Path)
    WORD_GET_TEXT(FullName)
    WORD_GET(VARIANT_BOOL, Saved)
    WORD_PUT(VARIANT_BOOL, Saved)
    WORD_GET_OBJ(RangePtr, Range, Content)
    WORD_GET_OBJ(FieldsPtr, Fields, Fields)
    WORD_GET_OBJ(TablesPtr, Tables, Tables)
    WORD_GET_OBJ(BookmarksPtr, Bookmarks, Bookmarks)
    WORD_GET_OBJ(VariablesPtr, Variables, Variables)
    RangePtr Range(const CComVariant& start = vtMissing(), const CComVariant& end = vtMissing()) const
    {
        CComVariant s(start), e(end);
        RangePtr r;
        CheckHr(p_->Range(&s, &e, &r));
        return r;
    }
    RangePtr StoryRange(long story) const
    {
        CComPtr<StoryRanges> ranges;
        CheckHr(p_->get_StoryRanges(&ranges));
        RangePtr r;
        CheckHr(ranges->Item(story, &r));
        return r;
    }
    CComPtr<IDispatch> GetCustomDocumentProperties() const
    {
        CComPtr<IDispatch> d;
        CheckHr(p_->get_CustomDocumentProperties(&d));
        return d;
    }
    CComPtr<IDispatch> GetBuiltInDocumentProperties() const
    {
        CComPtr<IDispatch> d;
        CheckHr(p_->get_BuiltInDocumentProperties(&d));
        return d;
    }
    TemplatePtr GetAttachedTemplate() const
    {
        CComVariant v;
        CheckHr(p_->get_AttachedTemplate(&v));
        return TemplatePtr(v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : nullptr);
    }
    void Activate() const { CheckHr(p_->Activate()); }
    void Save() const { CheckHr(p_->Save()); }
    void SaveAs(std::u16string_view path, long format = wdFormatDocument) const
    {
        CComVariant f = TextArg(path), k(static_cast<int>(format));
        CheckHr(p_->SaveAs(&f, &k));
    }
    void Close(const CComVariant& saveChanges = vtMissing()) const
    {
        CComVariant s(saveChanges);
        CheckHr(p_->Close(&s, nullptr, nullptr));
    }
    // The arguments in their order; each one left out is passed as missing.
    void PrintOut(const CComVariant& background = vtMissing(), const CComVariant& append = vtMissing(),
                  const CComVariant& range = vtMissing(), const CComVariant& outputFileName = vtMissing(),
                  const CComVariant& from = vtMissing(), const CComVariant& to = vtMissing(),
                  const CComVariant& item = vtMissing(), const CComVariant& copies = vtMissing(),
                  const CComVariant& pages = vtMissing(), const CComVariant& pageType = vtMissing(),
                  const CComVariant& printToFile = vtMissing(), const CComVariant& collate = vtMissing(),
                  const CComVariant& activePrinterMacGX = vtMissing(),
                  const CComVariant& manualDuplexPrint = vtMissing(),
                  const CComVariant& printZoomColumn = vtMissing(), const CComVariant& printZoomRow = vtMissing(),
                  const CComVariant& printZoomPaperWidth = vtMissing(),
                  const CComVariant& printZoomPaperHeight = vtMissing()) const
    {
        CComVariant a[18] = {background, append,         range,       outputFileName, from,
                             to,         item,           copies,      pages,          pageType,
                             printToFile, collate,       activePrinterMacGX, manualDuplexPrint,
                             printZoomColumn, printZoomRow, printZoomPaperWidth, printZoomPaperHeight};
        CheckHr(p_->PrintOut(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9], &a[10], &a[11],
                             &a[12], &a[13], &a[14], &a[15], &a[16], &a[17]));
    }
    bool Undo(long times = 1) const
    {
        CComVariant t(static_cast<int>(times));
        VARIANT_BOOL v = 0;
        CheckHr(p_->Undo(&t, &v));
        return v != 0;
    }
    void UndoClear() const { CheckHr(p_->UndoClear()); }
};

WORD_WRAPPER(DocumentsPtr, Documents)
    WORD_GET(long, Count)
    _DocumentPtr Item(const CComVariant& index) const
    {
        CComVariant i(index);
        _DocumentPtr d;
        CheckHr(p_->Item(&i, &d));
        return d;
    }
    _DocumentPtr Open(std::u16string_view path, const CComVariant& visible = vtMissing()) const
    {
        CComVariant f = TextArg(path), v(visible);
        _DocumentPtr d;
        CheckHr(p_->Open(&f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &v, &d));
        return d;
    }
    _DocumentPtr Add(const CComVariant& templ = vtMissing(), const CComVariant& newTemplate = vtMissing(),
                     const CComVariant& type = vtMissing(), const CComVariant& visible = vtMissing()) const
    {
        CComVariant t(templ), n(newTemplate), k(type), v(visible);
        _DocumentPtr d;
        CheckHr(p_->Add(&t, &n, &k, &v, &d));
        return d;
    }
};

WORD_WRAPPER(_ApplicationPtr, _Application)
    WORD_GET_OBJ(DocumentsPtr, Documents, Documents)
    WORD_GET_OBJ(_DocumentPtr, _Document, ActiveDocument)
    WORD_GET_OBJ(SelectionPtr, Selection, Selection)
    WORD_GET(VARIANT_BOOL, Visible)
    WORD_PUT(VARIANT_BOOL, Visible)
    WORD_GET(VARIANT_BOOL, ScreenUpdating)
    WORD_PUT(VARIANT_BOOL, ScreenUpdating)
    void ScreenRefresh() const { CheckHr(p_->ScreenRefresh()); }
    std::u16string GetActivePrinter() const
    {
        BSTR b = nullptr;
        CheckHr(p_->get_ActivePrinter(&b));
        return TakeText(b);
    }
    void PutActivePrinter(std::u16string_view printer) const { CheckHr(p_->put_ActivePrinter(CComBSTR(printer))); }
    // SaveChanges as for Document.Close; omitted asks for each unsaved document.
    void Quit(const CComVariant& saveChanges = vtMissing()) const
    {
        CComVariant s(saveChanges);
        CheckHr(p_->Quit(&s, nullptr, nullptr));
    }
    Office::CommandBarsPtr GetCommandBars() const;
    std::u16string DefaultFilePath(long kind) const
    {
        CComPtr<Options> options;
        CheckHr(p_->get_Options(&options));
        BSTR b = nullptr;
        CheckHr(options->get_DefaultFilePath(kind, &b));
        return TakeText(b);
    }
};

inline TablePtr TablesPtr::Item(long index) const
{
    TablePtr t;
    CheckHr(p_->Item(index, &t));
    return t;
}
inline TablePtr TablesPtr::Add(const RangePtr& range, long rows, long columns) const
{
    TablePtr t;
    CheckHr(p_->Add(range.GetInterfacePtr(), rows, columns, nullptr, nullptr, &t));
    return t;
}
inline BookmarkPtr BookmarksPtr::Item(const CComVariant& index) const
{
    CComVariant i(index);
    BookmarkPtr b;
    CheckHr(p_->Item(&i, &b));
    return b;
}
inline BookmarkPtr BookmarksPtr::Add(std::u16string_view name) const
{
    CComBSTR n(name);
    BookmarkPtr b;
    CheckHr(p_->Add(n, nullptr, &b));
    return b;
}
inline BookmarkPtr BookmarksPtr::Add(std::u16string_view name, const RangePtr& range) const
{
    CComBSTR n(name);
    CComVariant r(static_cast<IDispatch*>(range.GetInterfacePtr()));
    BookmarkPtr b;
    CheckHr(p_->Add(n, &r, &b));
    return b;
}
inline FieldPtr FieldsPtr::Item(long index) const
{
    FieldPtr f;
    CheckHr(p_->Item(index, &f));
    return f;
}
inline FieldPtr FieldsPtr::Add(const RangePtr& range, std::u16string_view text, const CComVariant& preserve) const
{
    CComVariant type(static_cast<int>(wdFieldEmpty)), t = TextArg(text), p(preserve);
    FieldPtr f;
    CheckHr(p_->Add(range.GetInterfacePtr(), &type, &t, &p, &f));
    return f;
}

// Shapes and controls.
WORD_WRAPPER(OLEFormatPtr, OLEFormat)
    WORD_GET_TEXT(ClassType)
    WORD_GET_TEXT(ProgID)
    CComPtr<IDispatch> GetObject() const
    {
        CComPtr<IDispatch> v;
        CheckHr(p_->get_Object(&v));
        return v;
    }
};

WORD_WRAPPER(InlineShapePtr, InlineShape)
    WORD_GET_OBJ(OLEFormatPtr, OLEFormat, OLEFormat)
    WORD_GET_OBJ(RangePtr, Range, Range)
    WORD_GET(float, Width)
    WORD_PUT(float, Width)
    WORD_GET(float, Height)
    WORD_PUT(float, Height)
    void Delete() const { CheckHr(p_->Delete()); }
    void Activate() const { CheckHr(p_->Activate()); }
    void Select() const { CheckHr(p_->Select()); }
};

WORD_WRAPPER(InlineShapesPtr, InlineShapes)
    WORD_GET(long, Count)
    InlineShapePtr Item(long index) const
    {
        InlineShapePtr v;
        CheckHr(p_->Item(index, &v));
        return v;
    }
    InlineShapePtr AddOLEControl(std::u16string_view classType, const CComVariant& range = vtMissing()) const
    {
        CComVariant c = TextArg(classType);
        CComVariant r(range);
        InlineShapePtr v;
        CheckHr(p_->AddOLEControl(&c, &r, &v));
        return v;
    }
    InlineShapePtr AddPicture(std::u16string_view fileName, const CComVariant& range = vtMissing()) const
    {
        CComBSTR f(fileName);
        CComVariant r(range);
        InlineShapePtr v;
        CheckHr(p_->AddPicture(f, nullptr, nullptr, &r, &v));
        return v;
    }
};

WORD_WRAPPER(ShapePtr, Shape)
    WORD_GET_OBJ(OLEFormatPtr, OLEFormat, OLEFormat)
    WORD_GET_OBJ(RangePtr, Range, Anchor)
    void Select() const { CheckHr(p_->Select(nullptr)); }
    void Activate() const { CheckHr(p_->Activate()); }
    void Delete() const { CheckHr(p_->Delete()); }
};

WORD_WRAPPER(ShapesPtr, Shapes)
    WORD_GET(long, Count)
    ShapePtr Item(long index) const
    {
        CComVariant i(static_cast<int>(index));
        ShapePtr v;
        CheckHr(p_->Item(&i, &v));
        return v;
    }
    ShapePtr AddOLEControl(std::u16string_view classType, float left, float top, float width, float height,
                           const CComVariant& anchor = vtMissing()) const
    {
        CComVariant c = TextArg(classType);
        CComVariant l(left), t(top), w(width), h(height), a(anchor);
        ShapePtr v;
        CheckHr(p_->AddOLEControl(&c, &l, &t, &w, &h, &a, &v));
        return v;
    }
};

WORD_WRAPPER(ShapeRangePtr, ShapeRange)
    WORD_GET(long, Count)
    ShapePtr Item(long index) const
    {
        CComVariant i(static_cast<int>(index));
        ShapePtr v;
        CheckHr(p_->Item(&i, &v));
        return v;
    }
    InlineShapePtr ConvertToInlineShape() const
    {
        InlineShapePtr v;
        CheckHr(p_->ConvertToInlineShape(&v));
        return v;
    }
};

inline InlineShapesPtr RangePtr::GetInlineShapes() const
{
    InlineShapesPtr v;
    CheckHr(p_->get_InlineShapes(&v));
    return v;
}
inline ShapeRangePtr RangePtr::GetShapeRange() const
{
    ShapeRangePtr v;
    CheckHr(p_->get_ShapeRange(&v));
    return v;
}
inline InlineShapesPtr SelectionPtr::GetInlineShapes() const
{
    InlineShapesPtr v;
    CheckHr(p_->get_InlineShapes(&v));
    return v;
}
inline ShapeRangePtr SelectionPtr::GetShapeRange() const
{
    ShapeRangePtr v;
    CheckHr(p_->get_ShapeRange(&v));
    return v;
}

#undef WORD_WRAPPER
inline InlineShapesPtr _DocumentPtr::GetInlineShapes() const
{
    InlineShapesPtr v;
    CheckHr(p_->get_InlineShapes(&v));
    return v;
}
inline ShapesPtr _DocumentPtr::GetShapes() const
{
    ShapesPtr v;
    CheckHr(p_->get_Shapes(&v));
    return v;
}
#undef WORD_GET
#undef WORD_PUT
#undef WORD_GET_TEXT
#undef WORD_PUT_TEXT
#undef WORD_GET_OBJ

}  // namespace Word

namespace Office {

class DocumentPropertyPtr : public Word::PtrBase<DocumentProperty> {
public:
    using PtrBase::PtrBase;
    std::u16string GetName() const
    {
        BSTR b = nullptr;
        Word::CheckHr(p_->get_Name(&b));
        return Word::TakeText(b);
    }
    long GetType() const
    {
        long v = 0;
        Word::CheckHr(p_->get_Type(&v));
        return v;
    }
    CComVariant GetValue() const
    {
        CComVariant v;
        Word::CheckHr(p_->get_Value(&v));
        return v;
    }
    void PutValue(const CComVariant& v) const { Word::CheckHr(p_->put_Value(v)); }
};

class DocumentPropertiesPtr : public Word::PtrBase<DocumentProperties> {
public:
    using PtrBase::PtrBase;
    long GetCount() const
    {
        long v = 0;
        Word::CheckHr(p_->get_Count(&v));
        return v;
    }
    DocumentPropertyPtr GetItem(const CComVariant& index) const
    {
        CComVariant i(index);
        DocumentPropertyPtr p;
        Word::CheckHr(p_->get_Item(&i, &p));
        return p;
    }
    DocumentPropertyPtr Add(std::u16string_view name, const CComVariant& value, const CComVariant& type = Word::vtMissing()) const
    {
        CComBSTR n(name);
        CComVariant t(type), v(value);
        DocumentPropertyPtr p;
        Word::CheckHr(p_->Add(n, VARIANT_FALSE, &t, &v, nullptr, nullptr, &p));
        return p;
    }
};

class COMAddInPtr : public Word::PtrBase<COMAddIn> {
public:
    using PtrBase::PtrBase;
    std::u16string GetProgId() const
    {
        BSTR b = nullptr;
        Word::CheckHr(p_->get_ProgId(&b));
        return Word::TakeText(b);
    }
    std::u16string GetDescription() const
    {
        BSTR b = nullptr;
        Word::CheckHr(p_->get_Description(&b));
        return Word::TakeText(b);
    }
    VARIANT_BOOL GetConnect() const
    {
        VARIANT_BOOL v = 0;
        Word::CheckHr(p_->get_Connect(&v));
        return v;
    }
    void PutConnect(VARIANT_BOOL v) const { Word::CheckHr(p_->put_Connect(v)); }
};

class COMAddInsPtr : public Word::PtrBase<COMAddIns> {
public:
    using PtrBase::PtrBase;
    long GetCount() const
    {
        long v = 0;
        Word::CheckHr(p_->get_Count(&v));
        return v;
    }
    COMAddInPtr Item(const CComVariant& index) const
    {
        CComVariant i(index);
        COMAddInPtr a;
        Word::CheckHr(p_->Item(&i, &a));
        return a;
    }
};

// Command bars.
#define OFFICE_GET(Type, Prop) \
    Type Get##Prop() const \
    { \
        Type v{}; \
        Word::CheckHr(p_->get_##Prop(&v)); \
        return v; \
    }
#define OFFICE_PUT(Type, Prop) \
    void Put##Prop(Type v) const { Word::CheckHr(p_->put_##Prop(v)); }
#define OFFICE_TEXT(Prop) \
    std::u16string Get##Prop() const \
    { \
        BSTR v = nullptr; \
        Word::CheckHr(p_->get_##Prop(&v)); \
        return Word::TakeText(v); \
    } \
    void Put##Prop(std::u16string_view v) const \
    { \
        CComBSTR b(v); \
        Word::CheckHr(p_->put_##Prop(b)); \
    }

class CommandBarControlsPtr;

// What every control offers; CommandBarButtonPtr and CommandBarPopupPtr add their own.
template <class I>
class CommandBarControlBase : public Word::PtrBase<I> {
public:
    using Word::PtrBase<I>::PtrBase;
    OFFICE_TEXT(Caption)
    OFFICE_TEXT(Tag)
    OFFICE_TEXT(TooltipText)
    OFFICE_GET(VARIANT_BOOL, BeginGroup)
    OFFICE_PUT(VARIANT_BOOL, BeginGroup)
    OFFICE_GET(VARIANT_BOOL, Enabled)
    OFFICE_PUT(VARIANT_BOOL, Enabled)
    OFFICE_GET(VARIANT_BOOL, Visible)
    OFFICE_PUT(VARIANT_BOOL, Visible)
    OFFICE_GET(MsoControlType, Type)
    OFFICE_GET(long, Id)
    void Delete(const CComVariant& temporary = Word::vtMissing()) const
    {
        CComVariant t(temporary);
        Word::CheckHr(p_->Delete(&t));
    }

protected:
    using Word::PtrBase<I>::p_;
};

class CommandBarControlPtr : public CommandBarControlBase<CommandBarControl> {
public:
    using CommandBarControlBase::CommandBarControlBase;
};

class CommandBarButtonPtr : public CommandBarControlBase<CommandBarButton> {
public:
    using CommandBarControlBase::CommandBarControlBase;
    OFFICE_GET(long, State)
    OFFICE_PUT(long, State)
    OFFICE_GET(long, Style)
    OFFICE_PUT(long, Style)
    void PasteFace() const { Word::CheckHr(p_->PasteFace()); }
};

class CommandBarPopupPtr : public CommandBarControlBase<CommandBarPopup> {
public:
    using CommandBarControlBase::CommandBarControlBase;
    CommandBarControlsPtr GetControls() const;
};

class CommandBarControlsPtr : public Word::PtrBase<CommandBarControls> {
public:
    using PtrBase::PtrBase;
    OFFICE_GET(long, Count)
    CommandBarControlPtr GetItem(const CComVariant& index) const
    {
        CComVariant i(index);
        CommandBarControlPtr c;
        Word::CheckHr(p_->get_Item(&i, &c));
        return c;
    }
    CommandBarControlPtr Add(const CComVariant& type = Word::vtMissing(), const CComVariant& id = Word::vtMissing(),
                             const CComVariant& parameter = Word::vtMissing(),
                             const CComVariant& before = Word::vtMissing(),
                             const CComVariant& temporary = Word::vtMissing()) const
    {
        CComVariant t(type), i(id), p(parameter), b(before), k(temporary);
        CommandBarControlPtr c;
        Word::CheckHr(p_->Add(&t, &i, &p, &b, &k, &c));
        return c;
    }
};

inline CommandBarControlsPtr CommandBarPopupPtr::GetControls() const
{
    CommandBarControlsPtr c;
    Word::CheckHr(p_->get_Controls(&c));
    return c;
}

class CommandBarPtr : public Word::PtrBase<CommandBar> {
public:
    using PtrBase::PtrBase;
    std::u16string GetName() const
    {
        BSTR v = nullptr;
        Word::CheckHr(p_->get_Name(&v));
        return Word::TakeText(v);
    }
    OFFICE_GET(VARIANT_BOOL, Visible)
    OFFICE_PUT(VARIANT_BOOL, Visible)
    CommandBarControlsPtr GetControls() const
    {
        CommandBarControlsPtr c;
        Word::CheckHr(p_->get_Controls(&c));
        return c;
    }
    // Empty when nothing matches.
    CommandBarControlPtr FindControl(const CComVariant& type = Word::vtMissing(), const CComVariant& id = Word::vtMissing(),
                                     const CComVariant& tag = Word::vtMissing(),
                                     const CComVariant& visible = Word::vtMissing(),
                                     const CComVariant& recursive = Word::vtMissing()) const
    {
        CComVariant t(type), i(id), g(tag), v(visible), r(recursive);
        CommandBarControlPtr c;
        Word::CheckHr(p_->FindControl(&t, &i, &g, &v, &r, &c));
        return c;
    }
    void Delete() const { Word::CheckHr(p_->Delete()); }
};

class CommandBarsPtr : public Word::PtrBase<CommandBars> {
public:
    using PtrBase::PtrBase;
    OFFICE_GET(long, Count)
    CommandBarPtr GetItem(const CComVariant& index) const
    {
        CComVariant i(index);
        CommandBarPtr b;
        Word::CheckHr(p_->get_Item(&i, &b));
        return b;
    }
    CommandBarPtr Add(const CComVariant& name = Word::vtMissing(), const CComVariant& position = Word::vtMissing(),
                      const CComVariant& menuBar = Word::vtMissing(),
                      const CComVariant& temporary = Word::vtMissing()) const
    {
        CComVariant n(name), p(position), m(menuBar), t(temporary);
        CommandBarPtr b;
        Word::CheckHr(p_->Add(&n, &p, &m, &t, &b));
        return b;
    }
};

#undef OFFICE_GET
#undef OFFICE_PUT
#undef OFFICE_TEXT

}  // namespace Office

inline Office::CommandBarsPtr Word::_ApplicationPtr::GetCommandBars() const
{
    Office::CommandBarsPtr b;
    CheckHr(p_->get_CommandBars(&b));
    return b;
}
