// Documents and templates on disk: what a save keeps, what opening a damaged file does,
// new documents made from a template, and undo back to the saved bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "WordSession.h"
#include "testing/support.h"

using namespace Word;
using wordtest::WordSession;

namespace {

// Builds a VT_I4 variant; the cast picks CComVariant's int constructor. It is used for item
// indexes and for the numeric custom property.
CComVariant I4(long n) { return CComVariant(static_cast<int>(n)); }

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes only the first n bytes of the image and truncates any older file, so one saved image can
// be cut at every length. n must not exceed bytes.size().
void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes, size_t n)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(n));
}

// Turns the throwing Open into an HRESULT: S_OK when the open succeeds, otherwise the _com_error's
// code. A successful open still leaves the document open, since the returned pointer is simply
// dropped.
HRESULT OpenError(const DocumentsPtr& docs, const std::u16string& path)
{
    try {
        docs.Open(path);
    } catch (const _com_error& e) {
        return e.Error();
    }
    return S_OK;
}

class DocumentFile : public ::testing::Test {
protected:
    // Each test runs with the session clock fixed at one value, and each ends by requiring an
    // empty invariants report.
    void SetUp() override { CheckHr(w.test()->SetClock(45000.5)); }
    void TearDown() override { EXPECT_EQ("", w.invariants()); }

    // The registry and temporary directory are declared before the session, so they are built
    // before it and destroyed after it.
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    WordSession w;
};

TEST_F(DocumentFile, SaveAndOpenKeepEveryElement)
{
    w.paragraph(u"Report").table(2, 2, u"_Tb1", {u"a", u"b", u"c", u"d"}).field(u" DOCVARIABLE _Tb2 ", u"7");
    // The "title" bookmark spans characters 0 to 6, which is exactly "Report".
    w.variable(u"_Tb2", u"7").property(u"VOKR", I4(1)).bookmark(u"title", 0, 6);
    w.doc().GetTables().Item(1).GetRows().PutAlignment(wdAlignRowCenter);
    w.doc().GetTables().Item(1).Cell(2, 2).GetRange().PutBold(-1);
    w.doc().StoryRange(wdPrimaryHeaderStory).PutText(u"Header");
    const std::u16string path = dir.wide("report.doc");
    w.doc().SaveAs(path);
    // SaveAs clears the unsaved state, and the name keeps only the file name, not the directory.
    EXPECT_EQ(VARIANT_TRUE, w.doc().GetSaved());
    EXPECT_EQ(u"report.doc", w.doc().GetName());

    // A second session reads the file, so everything checked below must have come from the bytes
    // on disk.
    WordSession other;
    _DocumentPtr back = other.app().GetDocuments().Open(path);
    EXPECT_EQ(w.text(), back.GetContent().GetText());
    EXPECT_EQ(u"Header\r", back.StoryRange(wdPrimaryHeaderStory).GetText());
    TablePtr t = back.GetTables().Item(1);
    EXPECT_EQ(wdAlignRowCenter, t.GetRows().GetAlignment());
    EXPECT_EQ(-1, t.Cell(2, 2).GetRange().GetBold());
    BookmarksPtr marks = back.GetBookmarks();
    // _Tb1 starts with an underscore, which makes it a hidden bookmark. It is counted only with
    // ShowHidden on, which is how the count reaches 2 (title and _Tb1).
    marks.PutShowHidden(VARIANT_TRUE);
    EXPECT_EQ(2, marks.GetCount());
    EXPECT_EQ(t.GetRange().GetStart(), marks.Item(TextArg(u"_Tb1")).GetRange().GetStart());
    EXPECT_EQ(u"7", back.GetVariables().Item(TextArg(u"_Tb2")).GetValue());
    EXPECT_EQ(u" DOCVARIABLE _Tb2 ", back.GetFields().Item(1).GetCode().GetText());
    Office::DocumentPropertiesPtr props(back.GetCustomDocumentProperties().p);
    EXPECT_EQ(1, props.GetItem(TextArg(u"VOKR")).GetValue().lVal);
    // The save named no template, so the reopened document is attached to Normal.dot.
    EXPECT_EQ(u"Normal.dot", back.GetAttachedTemplate().GetName());
    // Opening it again finds the open document.
    EXPECT_EQ(back.GetInterfacePtr(), other.app().GetDocuments().Open(path).GetInterfacePtr());
    // The count is 2: the other session's starting document plus the one opened twice.
    EXPECT_EQ(2, other.app().GetDocuments().GetCount());
    EXPECT_EQ("", other.invariants());
}

TEST_F(DocumentFile, MissingAndForeignFilesAreRefused)
{
    DocumentsPtr docs = w.app().GetDocuments();
    // A missing file and a file holding only "hello" fail with different codes.
    EXPECT_HR(WDE_NO_FILE, OpenError(docs, dir.wide("none.doc")));
    WriteBytes(dir / "text.doc", {'h', 'e', 'l', 'l', 'o'}, 5);
    EXPECT_HR(WDE_BAD_FILE, OpenError(docs, dir.wide("text.doc")));
    // Neither failed open leaves a document behind; only the session's starting one remains.
    EXPECT_EQ(1, docs.GetCount());
}

TEST_F(DocumentFile, EveryTruncationIsABadFileAndOpensNothing)
{
    w.paragraph(u"x").bookmark(u"b", 0, 1).field(u" PAGE ", u"1");
    const std::u16string path = dir.wide("small.doc");
    w.doc().SaveAs(path);
    const auto bytes = ReadBytes(dir / "small.doc");
    // Guards the loop below against a trivially small save.
    ASSERT_GT(bytes.size(), 512u);
    DocumentsPtr docs = w.app().GetDocuments();
    // Every prefix is tried, from the empty file up to one byte short. ASSERT stops at the first
    // cut that gives any other result and reports its length. Comparing the HResultText strings
    // makes a mismatch readable.
    for (size_t n = 0; n < bytes.size(); ++n) {
        WriteBytes(dir / "cut.doc", bytes, n);
        const HRESULT hr = OpenError(docs, dir.wide("cut.doc"));
        ASSERT_EQ(qeltest::HResultText(WDE_BAD_FILE), qeltest::HResultText(hr)) << "cut at " << n;
    }
    EXPECT_EQ(1, docs.GetCount());
    // The whole file still opens.
    WriteBytes(dir / "cut.doc", bytes, bytes.size());
    // The full image still opens, which shows the failures above came from the cuts themselves.
    EXPECT_EQ(w.text(), docs.Open(dir.wide("cut.doc")).GetContent().GetText());
}

TEST_F(DocumentFile, NewDocumentsCopyTheirTemplate)
{
    w.paragraph(u"Template page").variable(u"_Tb1", u"v").property(u"VOKR", I4(1));
    // Sets built-in property 1 so the test can check that built-in properties travel from the
    // template into new documents.
    Office::DocumentPropertiesPtr(w.doc().GetBuiltInDocumentProperties().p).GetItem(I4(1)).PutValue(TextArg(u"Title"));
    const std::u16string path = dir.wide("Report.dot");
    w.doc().SaveAs(path, wdFormatTemplate);

    // Adding a document from the template copies its text, variables and properties. The new
    // document stays unsaved, with an empty path and the next Document number.
    _DocumentPtr made = w.app().GetDocuments().Add(TextArg(path));
    EXPECT_EQ(u"Template page\r\r", made.GetContent().GetText());
    EXPECT_EQ(u"", made.GetPath());
    EXPECT_EQ(u"Document2", made.GetName());
    EXPECT_EQ(u"Report.dot", made.GetAttachedTemplate().GetName());
    EXPECT_EQ(u"v", made.GetVariables().Item(TextArg(u"_Tb1")).GetValue());
    EXPECT_EQ(1, Office::DocumentPropertiesPtr(made.GetCustomDocumentProperties().p).GetCount());
    EXPECT_EQ(u"Title", std::u16string(Office::DocumentPropertiesPtr(made.GetBuiltInDocumentProperties().p)
                                           .GetItem(I4(1))
                                           .GetValue()
                                           .bstrVal));
    // A blank document is made from Normal.
    _DocumentPtr blank = w.app().GetDocuments().Add(TextArg(u""), CComVariant(false), I4(0));
    EXPECT_EQ(u"Normal.dot", blank.GetAttachedTemplate().GetName());
    // A blank document holds only its final paragraph mark.
    EXPECT_EQ(u"\r", blank.GetContent().GetText());
}

// The template repair's sequence with text only: three edits taken back leave a file
// whose bytes are the ones it had.
TEST_F(DocumentFile, UndoBackToTheSavedBytes)
{
    w.paragraph(u"first page").table(1, 2, u"_Tb1");
    const std::u16string path = dir.wide("Repair.dot");
    w.doc().SaveAs(path, wdFormatTemplate);
    w.doc().Close(CComVariant(false));
    // The reference bytes are read only after Close, so they are exactly what the saved template
    // holds on disk.
    const auto original = ReadBytes(dir / "Repair.dot");

    // The template is opened without being shown, so it does not become active on its own. Item 1
    // is the only document open at this point, and activating it lets the Selection act on it.
    _DocumentPtr doc = w.app().GetDocuments().Open(path, CComVariant(false));
    w.app().GetDocuments().Item(I4(1)).Activate();
    SelectionPtr sel = w.app().GetSelection();
    // Three edits follow: a page break and two paragraph marks at the end of the story.
    sel.EndKey(I4(wdStory));
    sel.InsertBreak(wdPageBreak);
    sel.TypeParagraph();
    sel.TypeParagraph();
    // Makes sure the byte comparison below is not between two empty reads.
    EXPECT_NE(original.size(), 0u);
    EXPECT_TRUE(doc.Undo(3));
    // Closing with true writes the file again. After the three undos, those bytes must equal the
    // original ones.
    doc.Close(CComVariant(true));
    EXPECT_BYTES(original, ReadBytes(dir / "Repair.dot"));
}

TEST_F(DocumentFile, ANeverSavedDocumentIsNotSavedWithoutAName)
{
    w.paragraph(u"draft");
    // The raw interface is called so the failure comes back as an HRESULT instead of a thrown
    // _com_error.
    EXPECT_HR(WDE_CMD_FAILED, w.doc()->Save());
    EXPECT_EQ(VARIANT_FALSE, w.doc().GetSaved());
}

}  // namespace
