/*
 * Implements the test session. The constructor creates an Application, takes its IWordStandInTest
 * interface, sets a measurer, turns on checking after each edit and adds the first document. Each
 * builder call writes at endRange, a collapsed range in front of the current document's final
 * paragraph mark, and returns the session so that calls chain. hiddenDocument replaces doc_, so
 * later calls go to the new invisible document. invariants and trace read their reports back
 * through the test interface.
 */
#include "WordSession.h"

#include <stdexcept>

#include "om/Objects.h"
#include "win/text.h"

namespace wordtest {

using namespace Word;

WordSession::WordSession()
{
    CheckHr(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app_)));
    CheckHr(app_->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&test_)));
    CheckHr(test_->SetMeasurer(6.0f));
    CheckHr(test_->CheckEveryEdit(VARIANT_TRUE));
    doc_ = app_.GetDocuments().Add();
}

// Members are destroyed in reverse order of declaration: test_ first, then doc_, and app_ last.
WordSession::~WordSession() = default;

_DocumentPtr WordSession::newDocument() { return app_.GetDocuments().Add(); }

WordSession& WordSession::hiddenDocument()
{
    doc_ = app_.GetDocuments().Add(vtMissing(), vtMissing(), vtMissing(), CComVariant(false));
    return *this;
}

RangePtr WordSession::endRange() const
{
    // GetEnd counts the final paragraph mark, so one less lies in front of it. In a new document
    // the content is just that mark (end 1), so the range sits at 0. After paragraph(u"Title") the
    // content is "Title\r\r" (end 7), and the next range sits at 6.
    const long end = doc_.GetContent().GetEnd() - 1;
    return doc_.Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end)));
}

WordSession& WordSession::paragraph(std::u16string_view text)
{
    // The text and a new mark go in front of the final mark, which stays last, so the next call
    // appends after this paragraph.
    endRange().PutText(std::u16string(text) + u"\r");
    return *this;
}

WordSession& WordSession::emptyParagraphs(int count)
{
    // A run of count marks gives count empty paragraphs; a count of 0 writes empty text.
    endRange().PutText(std::u16string(static_cast<size_t>(count), u'\r'));
    return *this;
}

WordSession& WordSession::control(std::u16string_view progId)
{
    RangePtr at = endRange();
    doc_.GetInlineShapes().AddOLEControl(progId, CComVariant(static_cast<IDispatch*>(at.GetInterfacePtr())));
    return *this;
}

WordSession& WordSession::floatingControl(std::u16string_view progId, float left, float top)
{
    RangePtr at = endRange();
    doc_.GetShapes().AddOLEControl(progId, left, top, -1, -1, CComVariant(static_cast<IDispatch*>(at.GetInterfacePtr())));
    return *this;
}

WordSession& WordSession::pageBreak()
{
    endRange().PutText(u"\f");
    return *this;
}

WordSession& WordSession::table(int rows, int columns, std::u16string_view bookmark,
                                const std::vector<std::u16string>& cells)
{
    // The table goes in front of the last paragraph, which then follows it.
    TablePtr t = doc_.GetTables().Add(endRange(), rows, columns);
    // Cells fill row by row, and strings beyond rows * columns are dropped. With 2 columns, index
    // 3 goes to row 2, column 2.
    for (size_t i = 0; i < cells.size() && i < static_cast<size_t>(rows * columns); ++i)
        t.Cell(static_cast<long>(i) / columns + 1, static_cast<long>(i) % columns + 1).GetRange().PutText(cells[i]);
    if (!bookmark.empty()) {
        // The bookmark covers the whole table's range.
        BookmarksPtr marks = t.GetRange().GetBookmarks();
        marks.Add(bookmark);
    }
    return *this;
}

WordSession& WordSession::field(std::u16string_view code, std::u16string_view result)
{
    // Code and result are both written after Add, so each holds exactly the given text, whatever
    // Add first put in them.
    FieldPtr f = doc_.GetFields().Add(endRange(), u"X", CComVariant(false));
    f.GetCode().PutText(code);
    f.GetResult().PutText(result);
    return *this;
}

WordSession& WordSession::variable(std::u16string_view name, std::u16string_view value)
{
    doc_.GetVariables().Item(TextArg(name)).PutValue(value);
    return *this;
}

WordSession& WordSession::property(std::u16string_view name, const CComVariant& value)
{
    // The Office properties wrapper is built from the .p pointer of what
    // GetCustomDocumentProperties returns, so the Add below goes through that wrapper.
    Office::DocumentPropertiesPtr props(doc_.GetCustomDocumentProperties().p);
    props.Add(name, value);
    return *this;
}

WordSession& WordSession::injectProperty(std::u16string_view name, const CComVariant& value)
{
    CComBSTR n(name);
    // Goes through InjectProperty on the test interface, not through the object model's Add.
    CheckHr(test_->InjectProperty(doc_.GetInterfacePtr(), n, value));
    return *this;
}

WordSession& WordSession::bookmark(std::u16string_view name, long start, long end)
{
    doc_.GetBookmarks().Add(name, doc_.Range(CComVariant(static_cast<int>(start)), CComVariant(static_cast<int>(end))));
    return *this;
}

std::string WordSession::invariants() const
{
    std::string out;
    DocumentsPtr docs = app_.GetDocuments();
    // Every open document is checked, not only doc_, and their reports are joined in collection
    // order.
    for (long i = 1; i <= docs.GetCount(); ++i) {
        BSTR b = nullptr;
        CheckHr(test_->CheckInvariants(docs.Item(CComVariant(static_cast<int>(i))).GetInterfacePtr(), &b));
        out += win::WideToUtf8(TakeText(b));
    }
    return out;
}

std::u16string WordSession::trace() const
{
    BSTR b = nullptr;
    CheckHr(test_->Trace(&b));
    return TakeText(b);
}

}  // namespace wordtest
