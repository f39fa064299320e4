// The result field on the word-processor stand-in over a real SDK object: inserting it,
// the texts it shows, linking and renumbering, following a measurement by its type and
// number, the older single-cell tables, formula colours, the update rules, the popup and
// the stored form.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FieldContentsDlg.h"
#include "ResultField.h"
#include "TableDump.h"
#include "TablesRig.h"
#include "ViewerDouble.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/text.h"

namespace {

using Kind = CFieldContents::Kind;

// The unit text that every expected value ends with, since SetUp switches the SDK to degrees
// Celsius.
const std::u16string kDegC = u"\u00B0C";

// Decimal text of a number, used to build variable names: id 4711 gives "_Tb" + "4711".
std::u16string Num(long v) { return win::FormatW("%ld", v); }

// The field with the Field Contents dialog answered by the test.
class TestField : public CResultField {
public:
    // Answers the Field Contents dialog by editing the field's own contents in place; left empty,
    // the dialog is cancelled.
    std::function<INT_PTR(CFieldContents&)> dialog;
    // Counted so that tests can check when the dialog runs, for example only on insertion and on
    // the Contents command.
    int dialogRuns = 0;

protected:
    // Takes the place of the real dialog. Its return value is what the field treats as OK or
    // Cancel.
    INT_PTR RunContentsDialog(HWND) override
    {
        ++dialogRuns;
        return dialog ? dialog(contents) : IDCANCEL;
    }
};

// What OK in the Field Contents dialog leaves in the selection: the kind, its list, only
// the chosen value marked, the measurement and the "Show Label" switch.
void Choose(CFieldContents& c, LONG kind, LONG itemId, LONG analysisId = -1, LONG showLabel = 0)
{
    c.kind = kind;
    // ListOfKind may give null, for example for FK_NONE; then no item flags are touched.
    c.current = c.ListOfKind(kind);
    // Cleared so that a choice made here never leaves an earlier text comment choice switched on.
    c.textCmtFlag = 0;
    c.showLabel = showLabel;
    if (c.current) {
        for (int i = 0; i < c.current->Count(); ++i) {
            CItem* item = c.current->ItemAt(i);
            // Exactly the item with `itemId` is selected and all others in the list are cleared,
            // so the field sees a single value.
            item->selected = item->itemId == itemId ? 1 : 0;
        }
    }
    // -1 keeps the measurement already in the contents, which image and object parameter choices
    // rely on.
    if (analysisId != -1) c.analysisId = analysisId;
}

// The arguments are captured by value, so the answer can be stored in TestField::dialog and used
// after this call returns.
std::function<INT_PTR(CFieldContents&)> Answer(LONG kind, LONG itemId, LONG analysisId = -1, LONG showLabel = 0)
{
    return [=](CFieldContents& c) {
        Choose(c, kind, itemId, analysisId, showLabel);
        return static_cast<INT_PTR>(IDOK);
    };
}

// One of the word processor's objects in place of the stand-in's own (`real_`): it answers
// for the interface itself and passes every other call on.
template <class I>
class Wrapping : public I {
public:
    // The real object is held through CComPtr, so it is released when the wrapper is deleted.
    explicit Wrapping(I* real) : real_(real) {}
    virtual ~Wrapping() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Only IUnknown, IDispatch and the wrapped interface are answered by the wrapper; every
        // other interface comes from the real object.
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != com::iid_of<I>::value)
            return real_->QueryInterface(iid, out);
        *out = static_cast<I*>(this);
        AddRef();
        return S_OK;
    }
    // The count starts at 1 (see refs_), so whoever creates the wrapper owns its first reference
    // without calling AddRef.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        // The wrapper deletes itself with its last reference, so it must be made with new.
        if (left == 0) delete this;
        return left;
    }
    // The dispatch methods go straight to the real object, so late-bound calls bypass the
    // overrides of the derived wrappers.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return real_->GetTypeInfoCount(n); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return real_->GetTypeInfo(i, l, t); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override
    {
        return real_->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                                     UINT* a) override
    {
        return real_->Invoke(d, r, l, f, p, v, e, a);
    }

protected:
    CComPtr<I> real_;

private:
    // One reference from the start, taken over by the pointer that receives the new wrapper.
    ULONG refs_ = 1;
};

// A field's code as the word processor has it when a field is nested in the code: emptying
// the code leaves text behind (`kept`), which the stand-in, holding no nested fields, never
// does. Every other call goes to the stand-in's own code range.
class KeepingCode : public Wrapping<Word::Range> {
public:
    KeepingCode(Word::Range* real, std::u16string kept) : Wrapping(real), kept_(std::move(kept)) {}
    HRESULT STDMETHODCALLTYPE get_Start(long* v) override { return real_->get_Start(v); }
    HRESULT STDMETHODCALLTYPE put_Start(long v) override { return real_->put_Start(v); }
    HRESULT STDMETHODCALLTYPE get_End(long* v) override { return real_->get_End(v); }
    HRESULT STDMETHODCALLTYPE put_End(long v) override { return real_->put_End(v); }
    HRESULT STDMETHODCALLTYPE SetRange(long a, long b) override { return real_->SetRange(a, b); }
    HRESULT STDMETHODCALLTYPE get_Text(BSTR* v) override { return real_->get_Text(v); }
    // Non-empty text is written unchanged, so only emptying the code behaves differently from the
    // real range.
    HRESULT STDMETHODCALLTYPE put_Text(BSTR v) override
    {
        if (SysStringLen(v) != 0) return real_->put_Text(v);
        // The kept text replaces the empty string, so after "emptying" the code still holds
        // `kept_`.
        CComBSTR kept(kept_);
        return real_->put_Text(kept);
    }
    HRESULT STDMETHODCALLTYPE Delete(VARIANT* u, VARIANT* c, long* v) override { return real_->Delete(u, c, v); }
    HRESULT STDMETHODCALLTYPE Select() override { return real_->Select(); }
    HRESULT STDMETHODCALLTYPE Collapse(VARIANT* d) override { return real_->Collapse(d); }
    HRESULT STDMETHODCALLTYPE get_Bold(long* v) override { return real_->get_Bold(v); }
    HRESULT STDMETHODCALLTYPE put_Bold(long v) override { return real_->put_Bold(v); }
    HRESULT STDMETHODCALLTYPE get_Font(Word::_Font** v) override { return real_->get_Font(v); }
    HRESULT STDMETHODCALLTYPE Information(long t, VARIANT* v) override { return real_->Information(t, v); }
    HRESULT STDMETHODCALLTYPE get_Tables(Word::Tables** v) override { return real_->get_Tables(v); }
    HRESULT STDMETHODCALLTYPE get_Bookmarks(Word::Bookmarks** v) override { return real_->get_Bookmarks(v); }
    HRESULT STDMETHODCALLTYPE get_Fields(Word::Fields** v) override { return real_->get_Fields(v); }
    HRESULT STDMETHODCALLTYPE get_StoryType(long* v) override { return real_->get_StoryType(v); }
    HRESULT STDMETHODCALLTYPE get_InlineShapes(Word::InlineShapes** v) override { return real_->get_InlineShapes(v); }
    HRESULT STDMETHODCALLTYPE get_ShapeRange(Word::ShapeRange** v) override { return real_->get_ShapeRange(v); }
    HRESULT STDMETHODCALLTYPE Copy() override { return real_->Copy(); }
    HRESULT STDMETHODCALLTYPE Paste() override { return real_->Paste(); }

private:
    std::u16string kept_;
};

// The stand-in's field with a code that keeps text when emptied.
class KeepingField : public Wrapping<Word::Field> {
public:
    KeepingField(Word::Field* real, std::u16string kept) : Wrapping(real), kept_(std::move(kept)) {}
    // The real code range is wrapped in a KeepingCode whose initial reference goes to the caller
    // through `code`.
    HRESULT STDMETHODCALLTYPE get_Code(Word::Range** code) override
    {
        if (!code) return E_POINTER;
        *code = nullptr;
        CComPtr<Word::Range> real;
        // A failure of the real object is passed on, and `code` stays null.
        if (const HRESULT hr = real_->get_Code(&real); FAILED(hr)) return hr;
        *code = new KeepingCode(real, kept_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Result(Word::Range** v) override { return real_->get_Result(v); }
    HRESULT STDMETHODCALLTYPE get_Next(Word::Field** v) override { return real_->get_Next(v); }
    HRESULT STDMETHODCALLTYPE Update(VARIANT_BOOL* v) override { return real_->Update(v); }

private:
    std::u16string kept_;
};

// A field that finds its document field as one whose emptied code keeps text.
class FieldOverKeepingCode : public CResultField {
public:
    // The base class's lookup finds the field; only a found field is wrapped, and a null result is
    // returned as it is.
    Word::FieldPtr FindFieldByCode(std::u16string_view code) const override
    {
        const Word::FieldPtr found = CResultField::FindFieldByCode(code);
        if (!found) return found;
        Word::FieldPtr keeping;
        *&keeping = new KeepingField(found.GetInterfacePtr(), u" DOCVARIABLE ");
        return keeping;
    }
};

void NoneSelected(CItemList& list)
{
    // Clears every flag of the list, leaving the field with no chosen value.
    for (int i = 0; i < list.Count(); ++i) list.ItemAt(i)->selected = 0;
}

class ResultFieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Registers the SDK library silently with regsvr32, once for the suite; the outcome is
        // kept in `registered` for SetUp.
        registered = qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}) == 0;
    }
    void SetUp() override
    {
        // Every test stops at once when registration failed, because the rig needs the registered
        // SDK.
        ASSERT_TRUE(registered) << "regsvr32 could not register the SDK";
        // The image carries two text comments, Site and Operator, which the text comment tests
        // expect as two entries.
        rig = std::make_unique<tablestest::TablesRig>(tablestest::SmallImage({{"Site", "North"}, {"Operator", "Kim"}}));
        // The texts below are in degrees Celsius, whatever the SDK starts with.
        rig->SetTempUnit(tablestest::kCelsius);
    }
    // The viewer's callback holds a reference to a field, so it is dropped before the fixture's
    // fields are destroyed.
    void TearDown() override { viewer.reset(); }

    // The word processor comes first, then the SDK; the field needs both before it can insert or
    // write.
    void Attach(CResultField& f)
    {
        f.SetWordApp(word.App());
        f.AttachSdk(rig->Sdk());
    }
    // The viewer passes the SDK's updates on to the field.
    void Follow(CResultField& f)
    {
        // Replacing the viewer drops the previous one's callback, so only the field given last
        // receives updates.
        viewer = std::make_unique<tablestest::ViewerDouble>(
            rig->Sdk(), 1, [&f](long id, long lParam, long wParam, long events, long kind) {
                f.OnViewerUpdate(id, lParam, wParam, events, kind);
            });
    }
    // A field inserted on that choice, following the viewer.
    void Insert(TestField& f, LONG kind, LONG itemId, LONG analysisId = -1, LONG showLabel = 0)
    {
        // Attach, answer, insert, then follow: the field only starts getting updates after it is
        // in the document. The ASSERT means callers wrap this call in ASSERT_NO_FATAL_FAILURE.
        Attach(f);
        f.dialog = Answer(kind, itemId, analysisId, showLabel);
        ASSERT_TRUE(f.InsertInDocument(1, 1));
        Follow(f);
    }
    std::u16string Variable(LONG fieldId) const
    {
        // The variable named "_Tb" plus the id in the fixture's document; id 4711 reads "_Tb4711".
        return word.doc().GetVariables().Item(CComVariant(CComBSTR(u"_Tb" + Num(fieldId)))).GetValue();
    }
    // What the document shows: the text of the field's result range.
    static std::u16string Result(const CResultField& f) { return f.wordField.GetResult().GetText(); }
    Word::FieldPtr OnlyField() const
    {
        const Word::FieldsPtr fields = word.doc().GetFields();
        // Fails the test unless the document has exactly one field, then gives that field through
        // the 1-based collection.
        EXPECT_EQ(1, fields.GetCount());
        return fields.Item(1);
    }
    // Loads resource text from the field's own resource library, so expectations follow the
    // strings it writes.
    std::u16string Res(const CResultField& f, UINT id) const { return LoadResText(f.resLib, id); }
    // A spot's value as the result rows show it (item 32), from the spot's record now.
    std::u16string SpotText(long spot)
    {
        // The record is fetched now, so the text matches the spot's current value; the `formatted`
        // flag is not used here.
        const qel::anadata::AnaDataRecord record = rig->Record(spot);
        LONG formatted = 0;
        return field.AnaValueText(32, &record, formatted);
    }
    // Both places the field writes to hold `text`.
    void ExpectShows(const CResultField& f, const std::u16string& text)
    {
        // The field writes both the document variable and its result range, and the two must
        // match.
        EXPECT_EQ(text, Variable(f.GetId()));
        EXPECT_EQ(text, Result(f));
    }

    static bool registered;
    std::unique_ptr<tablestest::TablesRig> rig;
    tablestest::TablesWord word;
    TestField field;
    std::unique_ptr<tablestest::ViewerDouble> viewer;
};
bool ResultFieldTest::registered = false;

// ---- Inserting ------------------------------------------------------------------------

TEST_F(ResultFieldTest, InsertAddsTheVariableAndTheFieldAndWritesBoth)
{
    // A horizontal line with the label "Across", inserted as a line field for item 43.
    const long line = rig->AddLine({1, 12}, {30, 12}, false, u"Across");
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_LINE, 43, line));
    EXPECT_EQ(1, field.dialogRuns);

    const Word::FieldPtr f = OnlyField();
    // The code has blanks on both sides and the MERGEFORMAT switch; FieldCode must build exactly
    // that text.
    EXPECT_EQ(u" DOCVARIABLE _Tb" + Num(field.GetId()) + u" \\* MERGEFORMAT ", f.GetCode().GetText());
    EXPECT_EQ(field.FieldCode(field.GetId()), f.GetCode().GetText());
    // Value, unit and one trailing blank.
    ExpectShows(field, u"40.0 " + kDegC + u" ");
    EXPECT_EQ(line, field.shownAnaId);
    EXPECT_EQ(0x10000ED0, field.eventMask);
    // A line field is linked: it remembers the measurement's type and number as well as its id.
    EXPECT_EQ(1, field.linked);
    EXPECT_EQ(tablestest::kLine, field.anaType);
    EXPECT_EQ(rig->Record(line).number, field.anaNumber);
    EXPECT_EQ(Kind::FK_LINE, field.linkKind);

    // The field follows the image: its values in another unit.
    rig->SetTempUnit(tablestest::kKelvin);
    EXPECT_NE(u"40.0 " + kDegC + u" ", Result(field));
    EXPECT_EQ(Variable(field.GetId()), Result(field));
}

TEST_F(ResultFieldTest, TheUserChoosesTheValueInTheFieldContentsDialog)
{
    const long line = rig->AddLine({1, 12}, {30, 12}, false, u"Across");
    // A plain CResultField, so the real Field Contents dialog runs and the script below answers
    // it.
    CResultField real;
    Attach(real);
    // Nobody to answer the dialog: nothing is inserted.
    EXPECT_FALSE(real.InsertInDocument(1, 1));
    EXPECT_EQ(0, word.doc().GetFields().GetCount());

    qeltest::StrictScript script;
    script.dialog(IDD_FIELD_CONTENTS, [&](win::ui::Dialog& d) {
        d.select(IDC_FC_OBJECTS, CFieldContents::FK_LINE);
        EXPECT_EQ(std::vector<std::u16string>{u"Across"}, d.items(IDC_FC_ANALYSIS));
        d.pick(IDC_FC_ANALYSIS, 0);
        d.select(IDC_FC_VALUES, 1);  // item 43, the maximum
        d.click(IDC_FC_SHOW_LABEL);
        d.click(IDOK);
    });
    ASSERT_TRUE(real.InsertInDocument(1, 1));
    EXPECT_EQ(line, real.shownAnaId);
    const std::u16string maximum = real.contents.line.ItemById(43)->name;
    // With Show Label on, the text is measurement label, item name, a colon, then the value.
    ExpectShows(real, u"Across " + maximum + u": 40.0 " + kDegC + u" ");

    // From the popup: the image's maximum instead; then a Cancel changes nothing.
    script.menu(FIELD_CMD_CONTENTS);
    script.dialog(IDD_FIELD_CONTENTS, [&](win::ui::Dialog& d) {
        // The dialog opens on the kind the field shows now.
        EXPECT_EQ(CFieldContents::FK_LINE, d.selection(IDC_FC_OBJECTS));
        d.select(IDC_FC_OBJECTS, CFieldContents::FK_IMAGE);
        d.select(IDC_FC_VALUES, 5);  // item 15
        // A second click on Show Label turns it off again, so the image value below has no label.
        d.click(IDC_FC_SHOW_LABEL);
        d.click(IDOK);
    });
    EXPECT_EQ(FIELD_CMD_CONTENTS, real.ShowPopUp(POINT{}, nullptr));
    // The image value ends with two blanks: the value's own blank and the field's.
    ExpectShows(real, u"40.0 " + kDegC + u"  ");

    script.menu(FIELD_CMD_CONTENTS);
    script.dialog(IDD_FIELD_CONTENTS, [&](win::ui::Dialog& d) {
        d.select(IDC_FC_VALUES, 6);  // item 16
        d.click(IDC_FC_SHOW_LABEL);
        d.click(IDCANCEL);
    });
    // Marks the result so the check below can tell that Cancel wrote nothing.
    real.wordField.GetResult().PutText(u"stale");
    EXPECT_EQ(FIELD_CMD_CONTENTS, real.ShowPopUp(POINT{}, nullptr));
    EXPECT_EQ(u"stale", Result(real));
    real.WriteValue();
    // A cancelled dialog kept the earlier choice: writing again gives item 15's value, not item
    // 16's.
    ExpectShows(real, u"40.0 " + kDegC + u"  ");
}

TEST_F(ResultFieldTest, CancelledContentsAddNothing)
{
    Attach(field);
    field.dialog = [](CFieldContents&) { return static_cast<INT_PTR>(IDCANCEL); };
    // Cancel leaves no trace: no field and no variable in the document, and no field pointer.
    EXPECT_FALSE(field.InsertInDocument(1, 1));
    EXPECT_EQ(0, word.doc().GetFields().GetCount());
    EXPECT_EQ(0, word.doc().GetVariables().GetCount());
    EXPECT_FALSE(field.wordField);
}

TEST_F(ResultFieldTest, TheDialogIsOfferedTheImagesMeasurementsAndCommentsOnce)
{
    rig->AddSpot(16, 12, u"A");
    rig->AddSpot(3, 3, u"B");
    rig->AddIsotherm(tablestest::kIsoAbove);
    Attach(field);
    // The dialog gets pointers to the field's lists: two spots, one isotherm and the image's two
    // text comments.
    field.dialog = [](CFieldContents& c) {
        EXPECT_EQ(2u, c.spots->size());
        EXPECT_EQ(1u, c.isotherms->size());
        EXPECT_EQ(2u, c.textCmts->size());
        return static_cast<INT_PTR>(IDCANCEL);
    };
    EXPECT_FALSE(field.InsertInDocument(1, 1));
    // Reloading replaces the lists rather than adding to them.
    field.ReloadAnalyses();
    field.ReloadAnalyses();
    EXPECT_EQ(2u, field.spots.size());
    EXPECT_EQ(1u, field.isotherms.size());
}

// ---- The text shown -------------------------------------------------------------------

TEST_F(ResultFieldTest, ShowLabelPutsTheLabelPartOfEachKindBeforeTheValue)
{
    const long hot = rig->AddSpot(16, 12, u"Hot");
    const long cool = rig->AddSpot(3, 3, u"Cool");
    const long line = rig->AddLine({1, 20}, {30, 20}, false, u"Ln");
    const long box = rig->AddBox({2, 3}, {11, 7}, u"Bx");
    // The formula and the difference refer to the spots by their labels.
    const long plus = rig->AddFormula(u"[ana.Hot.temp]+1", 1, u"Plus");
    const long delta = rig->AddDifference(u"[ana.Hot.temp]-[ana.Cool.temp]", 1, u"Dt");
    const long iso = rig->AddIsotherm(tablestest::kIsoAbove);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, hot));

    CComBSTR isoLabel;
    {
        LONG type = 0, error = 0;
        double low = 0, high = 0;
        // The isotherm's label is read from the SDK, because the field shows the label the SDK
        // gives.
        ASSERT_EQ(S_OK, rig->Isotherms()->GetInfo(iso, &type, &isoLabel, &low, &high, &error));
    }
    const std::u16string isoName(isoLabel.m_str, isoLabel.Length());
    const auto name = [&](Kind kind, LONG itemId) { return field.contents.ListOfKind(kind)->ItemById(itemId)->name; };
    // A difference's label part includes the user expression taken from the record's calculation
    // block.
    const std::u16string expression = CResultTable::CalcBlock(rig->Record(delta)).user;

    // The label part differs by kind: spot item 32 shows only the label followed by " : ", while
    // spot item 33 adds the item name. Formulas show only their label, differences add the
    // expression, and image and object parameter values show only the item name.
    const struct {
        Kind kind;
        LONG itemId;
        long shown;
        std::u16string labelPart;
    } cases[] = {
        {Kind::FK_SPOT, 32, hot, u"Hot : "},
        {Kind::FK_SPOT, 33, hot, u"Hot " + name(Kind::FK_SPOT, 33) + u": "},
        {Kind::FK_SPOT, 32, cool, u"Cool : "},
        {Kind::FK_LINE, 43, line, u"Ln " + name(Kind::FK_LINE, 43) + u": "},
        {Kind::FK_AREA, 61, box, u"Bx " + name(Kind::FK_AREA, 61) + u": "},
        {Kind::FK_FORMULA, 86, plus, u"Plus: "},
        {Kind::FK_DELTA, 86, delta, u"Dt " + expression + u": "},
        {Kind::FK_ISOTHERM, 83, iso, isoName + u": "},
        {Kind::FK_ISOTHERM, 84, iso, isoName + u" " + name(Kind::FK_ISOTHERM, 84) + u": "},
        {Kind::FK_IMAGE, 15, -1, name(Kind::FK_IMAGE, 15) + u": "},
        {Kind::FK_OBJPARAMS, 1, -1, name(Kind::FK_OBJPARAMS, 1) + u": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " item " << c.itemId);
        Choose(field.contents, c.kind, c.itemId, c.shown);
        // Set directly because Choose only sets the measurement in the contents, not the one the
        // field shows.
        field.shownAnaId = c.shown;
        field.WriteValue();
        const std::u16string value = Result(field);
        // Without a label the text must be a real value, so that the label check below compares
        // against something meaningful.
        ASSERT_FALSE(value.empty());
        EXPECT_NE(Res(field, IDS_TABLE_NO_VALUE), value);
        field.contents.showLabel = 1;
        field.WriteValue();
        ExpectShows(field, c.labelPart + value);
    }
    // The spot's value, and the image values with the field's own blank after the value's.
    Choose(field.contents, Kind::FK_SPOT, 32, hot, 1);
    field.shownAnaId = hot;
    field.WriteValue();
    EXPECT_EQ(u"Hot : " + SpotText(hot), Result(field));
    Choose(field.contents, Kind::FK_IMAGE, 15, -1, 0);
    field.WriteValue();
    EXPECT_EQ(u"40.0 " + kDegC + u"  ", Result(field));
}

TEST_F(ResultFieldTest, TextCommentFieldShowsTheChosenCommentAndKeepsItByIndex)
{
    const long spot = rig->AddSpot(16, 12);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, spot));
    // The kind is switched by hand, with textCmtFlag on, to show a text comment instead of the
    // spot.
    field.contents.kind = Kind::FK_TEXTCMTS;
    field.contents.textCmtFlag = 1;
    ASSERT_EQ(2u, field.textCmts.size());
    // Index 1 is the second comment, Operator.
    field.textCmts[1].selected = 1;
    field.WriteValue();
    // A text comment shows its value followed by a blank.
    ExpectShows(field, u"Kim ");
    EXPECT_EQ(1, field.textCmtIndex);
    field.contents.showLabel = 1;
    field.WriteValue();
    ExpectShows(field, u"Operator: Kim ");

    // A new value of the comment, read again: the same comment stays chosen.
    rig->SetTextComment(u"Operator", u"Lee");
    // Reloading keeps the choice by index, so the new value of the same comment is shown.
    field.ReloadTextComments();
    ASSERT_EQ(2u, field.textCmts.size());
    EXPECT_EQ(1, field.textCmts[1].selected);
    field.WriteValue();
    ExpectShows(field, u"Operator: Lee ");

    field.textCmts[1].selected = 0;
    field.WriteValue();
    // With no comment selected the field shows the no-value text.
    ExpectShows(field, Res(field, IDS_TABLE_NO_VALUE));
}

TEST_F(ResultFieldTest, ImageOrObjectParameterFieldWithNothingChosenShowsTheNoItemTextInBoth)
{
    for (Kind kind : {Kind::FK_IMAGE, Kind::FK_OBJPARAMS}) {
        SCOPED_TRACE(kind);
        TestField f;
        // Item 15 is an image value and item 1 an object parameter, both shown without a
        // measurement.
        ASSERT_NO_FATAL_FAILURE(Insert(f, kind, kind == Kind::FK_IMAGE ? 15 : 1));
        // Before clearing, the field must show a real value, so the check after clearing tests a
        // change.
        EXPECT_NE(Res(f, IDS_FIELD_NO_ITEM), Result(f));
        NoneSelected(*f.contents.ListOfKind(kind));
        f.WriteValue();
        ExpectShows(f, Res(f, IDS_FIELD_NO_ITEM));
        // The local field goes at the end of the iteration, so the viewer holding a reference to
        // it is dropped first.
        viewer.reset();
    }
}

TEST_F(ResultFieldTest, AMeasurementFieldWithoutItsMeasurementOrASingleValueWritesAsTheRulesSay)
{
    const long spot = rig->AddSpot(16, 12);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, spot));
    // Two values chosen: nothing is written.
    field.wordField.GetResult().PutText(u"stale");
    // With two spot values selected the field has no single value and leaves the result as it was.
    field.contents.spot.ItemById(33)->selected = 1;
    field.WriteValue();
    EXPECT_EQ(u"stale", Result(field));
    // A measurement that is not there.
    field.contents.spot.ItemById(33)->selected = 0;
    // An id no measurement has: the field writes the no-value text.
    field.shownAnaId = spot + 1000;
    field.WriteValue();
    ExpectShows(field, Res(field, IDS_TABLE_NO_VALUE));
    // No kind.
    field.contents.kind = Kind::FK_NONE;
    field.shownAnaId = spot;
    field.wordField.GetResult().PutText(u"stale");
    field.WriteValue();
    ExpectShows(field, Res(field, IDS_TABLE_NO_VALUE));
}

TEST_F(ResultFieldTest, DifferencesAreRewrittenOnlyAfterAReadTheSdkReportsAsDone)
{
    const long hot = rig->AddSpot(16, 12, u"Hot");
    rig->AddSpot(3, 3, u"Cool");
    const long delta = rig->AddDifference(u"[ana.Hot.temp]-[ana.Cool.temp]", 1, u"Dt");
    ASSERT_NE(0, delta);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_DELTA, 86, delta));
    // The insertion wrote a real value.
    EXPECT_NE(Res(field, IDS_TABLE_NO_VALUE), Result(field));
    EXPECT_NE(0, hot);
    // This SDK refuses IQelAnalysis2::GetFormula: the refusal is no fresh value.
    field.wordField.GetResult().PutText(u"stale");
    // WriteDeltaRows leaves the result alone when the SDK refuses the read.
    field.WriteDeltaRows();
    EXPECT_EQ(u"stale", Result(field));
}

TEST_F(ResultFieldTest, FormulaColourIsAppliedAndTakenBack)
{
    // A formula in pure red (0x0000FF); the field colours its result with the formula's colour.
    const long red = rig->AddColouredFormula(u"2*3", 0x0000FF, u"Red");
    ASSERT_NE(0, red);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_FORMULA, 86, red));
    // The result's colour before any formula colour, kept to be restored later.
    const DWORD base = field.baseColor;
    ASSERT_NE(0x0000FFu, base);
    EXPECT_EQ(0x0000FF, field.wordField.GetResult().GetFont().GetColor());
    EXPECT_EQ(1, field.colorApplied);
    EXPECT_EQ(0x0000FFu, field.curColor);
    // The caret goes to the end of its line after the colour changed.
    word.app().GetSelection().SetRange(0, 0);
    field.contents.showLabel = 1;
    field.WriteValue();
    EXPECT_EQ(0, word.app().GetSelection().GetStart()) << "the same colour again changes nothing";

    // After the SDK's update the result is written in the base colour again, colorApplied is 0,
    // and the text shows the new value 2 * 4 = 8 with the label.
    rig->SetExpression(red, u"2*4");
    EXPECT_EQ(static_cast<long>(base), field.wordField.GetResult().GetFont().GetColor());
    EXPECT_EQ(0, field.colorApplied);
    EXPECT_EQ(base, field.curColor);
    EXPECT_EQ(u"Red: 8.0 ", Result(field));
    EXPECT_NE(0, word.app().GetSelection().GetStart());

    rig->Delete(red);
    const long green = rig->AddColouredFormula(u"1+1", 0x00FF00, u"Green");
    // The field is pointed at a new green formula by hand, after the red one is deleted.
    Choose(field.contents, Kind::FK_FORMULA, 86, green);
    field.shownAnaId = green;
    field.WriteValue();
    EXPECT_EQ(0x00FF00, field.wordField.GetResult().GetFont().GetColor());

    // Refreshing from the popup puts the base colour back before writing again.
    qeltest::StrictScript script;
    script.menu(FIELD_CMD_REFRESH);
    // A colour set by hand is not kept: after the refresh, green is applied again.
    field.wordField.GetResult().GetFont().PutColor(0x123456);
    EXPECT_EQ(FIELD_CMD_REFRESH, field.ShowPopUp(POINT{}, nullptr));
    EXPECT_EQ(0x00FF00, field.wordField.GetResult().GetFont().GetColor());
    EXPECT_EQ(1, field.colorApplied);
}

// ---- Linking and renumbering ----------------------------------------------------------

TEST_F(ResultFieldTest, ChangeIdToItsOwnIdWhileLinkedTouchesNothing)
{
    const long spot = rig->AddSpot(16, 12);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, spot));
    // Marked saved, so any edit by ChangeId would clear the flag.
    word.doc().PutSaved(VARIANT_TRUE);
    const std::u16string text = word.text();
    const LONG id = field.GetId();
    // The same id while already linked: nothing in the document changes.
    EXPECT_TRUE(field.ChangeId(id, id));
    EXPECT_EQ(VARIANT_TRUE, word.doc().GetSaved()) << "no edit";
    EXPECT_EQ(text, word.text());
    EXPECT_EQ(id, field.GetId());
}

TEST_F(ResultFieldTest, ChangeIdRenamesTheCodeWithTheFullSwitchSoThatTheNextRelinkFindsIt)
{
    const long spot = rig->AddSpot(16, 12);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, spot));
    const LONG first = field.GetId();
    // Three renames in a row; each one must leave a code that the next rename still finds.
    for (LONG next : {first + 1, first + 2, first + 3}) {
        const LONG old = field.GetId();
        ASSERT_TRUE(field.ChangeId(old, next));
        EXPECT_EQ(next, field.GetId());
        EXPECT_EQ(u" DOCVARIABLE _Tb" + Num(next) + u" \\* MERGEFORMAT ", OnlyField().GetCode().GetText());
        field.WriteValue();
        // The renamed variable gets the spot's value when written.
        ExpectShows(field, SpotText(spot));
    }
    // The old variables stay: a copy of the field may still name one of them.
    EXPECT_EQ(SpotText(spot), Variable(first));
    // The first id plus three renames give four variables.
    EXPECT_EQ(4, word.doc().GetVariables().GetCount());
}

// A code that keeps text when emptied (a field nested in it) is renamed with the full switch
// all the same, so that the next relink finds it rather than dropping the field.
TEST_F(ResultFieldTest, ChangeIdWritesTheFullSwitchWhereAnEmptiedCodeKeepsText)
{
    const LONG id = 4711;
    tablestest::TablesWord session;
    // A document holding a variable and a field, both with id 4711.
    session.paragraph(u"Text").variable(u"_Tb4711", u"old").field(CResultField::FieldCode(id), u"old");
    // Its lookup wraps the found field, so emptying the code leaves " DOCVARIABLE " behind.
    FieldOverKeepingCode f;
    f.SetWordApp(session.App());
    f.id = id;
    ASSERT_TRUE(f.ChangeId(id, id + 1));
    // The code is exactly FieldCode(id + 1), even though emptying it kept text.
    EXPECT_EQ(CResultField::FieldCode(id + 1), session.doc().GetFields().Item(1).GetCode().GetText());

    CResultField relinked;
    relinked.SetWordApp(session.App());
    relinked.id = id + 1;
    // A fresh field with the new id must find the renamed field.
    EXPECT_TRUE(relinked.ChangeId(id + 1, id + 1)) << "the renamed field is lost to the next relink";
}

TEST_F(ResultFieldTest, ALoadedFieldLinksThroughItsOwnIdAndAnEditedCodeLosesIt)
{
    const LONG id = 4711;
    const struct {
        std::u16string code;
        bool found;
    } cases[] = {
        {u" DOCVARIABLE _Tb4711 \\* MERGEFORMAT ", true},
        {u" docvariable _TB4711 \\* mergeformat ", true},
        {u" DOCVARIABLE _Tb4711 \\* CHARFORMAT ", false},
        {u" DOCVARIABLE _Tb47110 \\* MERGEFORMAT ", false},
        {u"DOCVARIABLE _Tb4711 \\* MERGEFORMAT", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code.begin(), c.code.end()));
        tablestest::TablesWord session;
        session.paragraph(u"Text").field(c.code, u"old");
        CResultField f;
        f.SetWordApp(session.App());
        f.id = id;
        EXPECT_EQ(c.found, f.ChangeId(id, id));
        EXPECT_EQ(c.found, static_cast<bool>(f.wordField));
        if (c.found) {
            // A found code is rewritten in the form FieldCode gives, so the lowercase code comes
            // out in the canonical form.
            EXPECT_EQ(CResultField::FieldCode(id), session.doc().GetFields().Item(1).GetCode().GetText());
        }
    }
}

// A second report in front: the field of the report behind links and is renumbered in its
// own document; the one in front is left alone.
TEST_F(ResultFieldTest, AFieldOfADocumentBehindLinksAndRenumbersInItsOwnDocument)
{
    const LONG id = 4711;
    tablestest::TablesWord session;
    session.paragraph(u"Text").variable(u"_Tb4711", u"old").field(CResultField::FieldCode(id), u"old");
    // The new document becomes the active one, in front of the report that holds the field.
    Word::_DocumentPtr front = session.newDocument();
    front.GetContent().PutText(u"in front");
    CResultField f;
    f.SetWordApp(session.App());
    f.id = id;
    // The same id finds the field in the document behind.
    ASSERT_TRUE(f.ChangeId(id, id)) << "the field behind was taken for gone";
    // The pointer is cleared so that the rename has to look the field up again.
    f.wordField = Word::FieldPtr();
    ASSERT_TRUE(f.ChangeId(id, id + 1));
    EXPECT_EQ(CResultField::FieldCode(id + 1), session.doc().GetFields().Item(1).GetCode().GetText());
    EXPECT_EQ(0, front.GetFields().GetCount());
    EXPECT_EQ(0, front.GetVariables().GetCount());
    // Its variable is the one of its own document.
    f.variable.PutValue(u"new");
    EXPECT_EQ(u"new", session.doc().GetVariables().Item(CComVariant(CComBSTR(u"_Tb4712"))).GetValue());
}

// A field read from a stored report links in that report: the documents open while it was
// read are not its own, and the report is the first opened since. A copy of the report
// opened later, in front, holds the same field and variable and is never taken for it, also
// once the report's own field is gone.
TEST_F(ResultFieldTest, AFieldReadWithAReportLinksThereAndNotInACopyInFront)
{
    const LONG id = 4711;
    // Each document gets a variable and a field with the same id; their texts tell the documents
    // apart.
    const auto addField = [&](const Word::_DocumentPtr& doc, const std::u16string& text) {
        doc.GetVariables().Add(u"_Tb4711").PutValue(text);
        Word::FieldPtr f = doc.GetFields().Add(doc.Range(CComVariant(0), CComVariant(0)), u"DOCVARIABLE _Tb4711");
        f.GetCode().PutText(CResultField::FieldCode(id));
        f.GetResult().PutText(text);
    };
    tablestest::TablesWord session;
    // This document is open before the field is read, so it is an older copy.
    addField(session.doc(), u"earlier");  // open before the reading: an older copy
    CResultField f;
    f.id = id;
    // Records which documents are open now, so that those are never taken for the field's own
    // document.
    f.NoteReadBeside(session.App());
    // The first document opened after the reading is the field's report.
    const Word::_DocumentPtr report = session.newDocument();
    addField(report, u"report");
    const Word::_DocumentPtr copy = session.newDocument();
    addField(copy, u"copy");
    // The copy is in front, and still must not be taken for the report.
    ASSERT_EQ(copy.GetName(), session.App().GetActiveDocument().GetName());

    f.SetWordApp(session.App());
    ASSERT_TRUE(f.ChangeId(id, id));
    // The lookup lands in the report, not in the older copy or the copy in front.
    EXPECT_EQ(u"report", f.wordField.GetResult().GetText());
    f.wordField = Word::FieldPtr();
    ASSERT_TRUE(f.ChangeId(id, id + 1));
    EXPECT_EQ(CResultField::FieldCode(id + 1), report.GetFields().Item(1).GetCode().GetText());
    // The other two documents keep their codes and their single variables.
    for (const Word::_DocumentPtr& other : {session.doc(), copy}) {
        EXPECT_EQ(CResultField::FieldCode(id), other.GetFields().Item(1).GetCode().GetText());
        EXPECT_EQ(1, other.GetVariables().GetCount()) << "a variable was added beside the copy's";
    }
    f.variable.PutValue(u"new");
    EXPECT_EQ(u"new", report.GetVariables().Item(CComVariant(CComBSTR(u"_Tb4712"))).GetValue());

    // The report's field edited away: the copy's, with the old id, is not taken for it.
    report.GetFields().Item(1).GetCode().PutText(u" DOCVARIABLE _Tb9 ");
    f.wordField = Word::FieldPtr();
    // With the report's field gone, ChangeId finds nothing and fails, instead of taking the copy's
    // field.
    EXPECT_FALSE(f.ChangeId(id, id));
    EXPECT_EQ(CResultField::FieldCode(id), copy.GetFields().Item(1).GetCode().GetText());
}

TEST_F(ResultFieldTest, FindFieldByCodeLooksOnTheSelectionsPageFirstThenInTheWholeDocument)
{
    const std::u16string x = u" DOCVARIABLE _Tb5 \\* MERGEFORMAT ";
    const std::u16string y = u" DOCVARIABLE _Tb6 \\* MERGEFORMAT ";
    // Page one holds x with result "a" and y with result "c"; after a page break, page two holds x
    // again in lowercase with result "b".
    word.paragraph(u"one").field(x, u"a").field(y, u"c").pageBreak().paragraph(u"two").field(
        u" docvariable _TB5 \\* mergeformat ", u"b");
    CResultField f;
    f.SetWordApp(word.App());
    const Word::SelectionPtr selection = word.app().GetSelection();
    // The last position in the text, which lies on page two.
    const long end = word.length() - 1;

    selection.SetRange(end, end);
    // With the selection on page two, the x found is that page's, whose result is "b".
    EXPECT_EQ(u"b", f.FindFieldByCode(x).GetResult().GetText()) << "the page of the selection first";
    // y is not on page two, so the whole document is searched and page one's field is found.
    EXPECT_EQ(u"c", f.FindFieldByCode(y).GetResult().GetText()) << "then the whole document";
    selection.SetRange(0, 0);
    EXPECT_EQ(u"a", f.FindFieldByCode(x).GetResult().GetText());
    // An id with no field gives an empty pointer.
    EXPECT_FALSE(f.FindFieldByCode(u" DOCVARIABLE _Tb7 \\* MERGEFORMAT "));
}

TEST_F(ResultFieldTest, ASpotDeletedAndMadeAgainWithItsNumberIsShownAgain)
{
    const long first = rig->AddSpot(16, 12, u"Hot");
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, first));
    const LONG number = rig->Record(first).number;

    rig->Delete(first);
    // Deleting the spot shows the no-value text and leaves the field waiting, with no shown
    // measurement and no kind.
    ExpectShows(field, Res(field, IDS_TABLE_NO_VALUE));
    EXPECT_EQ(1, field.waitingRelink);
    EXPECT_EQ(-1, field.shownAnaId);
    EXPECT_EQ(Kind::FK_NONE, field.contents.kind);

    // A line of the same number is not the spot.
    const long line = rig->AddLine({1, 20}, {30, 20});
    // Checked only when the SDK happens to give the line the spot's number: a line of that number
    // must not end the wait.
    if (rig->Record(line).number == number) {
        EXPECT_EQ(1, field.waitingRelink);
    }

    const long again = rig->AddSpot(3, 3, u"Hot");
    // The relink relies on the SDK giving the freed number again; the test fails here if it does
    // not.
    ASSERT_EQ(number, rig->Record(again).number) << "the SDK gives the free number again";
    EXPECT_EQ(again, field.shownAnaId);
    EXPECT_EQ(0, field.waitingRelink);
    EXPECT_EQ(Kind::FK_SPOT, field.contents.kind);
    EXPECT_EQ(0x10000ED0, field.eventMask);
    // Relinked to the new spot, the field shows that spot's value.
    ExpectShows(field, SpotText(again));
    EXPECT_NE(Res(field, IDS_TABLE_NO_VALUE), Result(field));
}

TEST_F(ResultFieldTest, RenumberingFindsTheMeasurementAgainAndLeavesImageFieldsAlone)
{
    const long spot = rig->AddSpot(16, 12);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, spot));
    // The measurement is found again, and the kind and value stay as they were.
    field.RefreshAfterRenumber();
    EXPECT_EQ(spot, field.shownAnaId);
    EXPECT_EQ(Kind::FK_SPOT, field.contents.kind);
    ExpectShows(field, SpotText(spot));
    // The next Insert makes its own viewer; the old one's callback is dropped first.
    viewer.reset();

    // An image field whose selection still names a measurement does not wait for it.
    TestField image;
    // Set before insertion, so the image field's contents still name the spot; Choose keeps it
    // since no measurement is passed.
    image.contents.analysisId = spot;
    ASSERT_NO_FATAL_FAILURE(Insert(image, Kind::FK_IMAGE, 16));
    // An image field is not linked to a measurement.
    EXPECT_EQ(0, image.linked);
    rig->Delete(spot);
    image.RefreshAfterRenumber();
    EXPECT_EQ(Kind::FK_IMAGE, image.contents.kind);
    // Item 16 of the image list, shown with the two trailing blanks of image values.
    ExpectShows(image, u"20.0 " + kDegC + u"  ");
    // `image` is a local that goes before TearDown runs, so its viewer is dropped here.
    viewer.reset();
}

TEST_F(ResultFieldTest, AnOlderSingleCellTableBecomesAFieldAndTheNextChangeIdRefreshesIt)
{
    // A one-cell table under the bookmark "_Tb77", holding a value with a trailing blank.
    word.paragraph(u"Before").table(1, 1, u"_Tb77", {u"12.3 " + kDegC + u" "}).paragraph(u"After");
    Attach(field);
    Choose(field.contents, Kind::FK_IMAGE, 15);

    // ChangeId turns the table into a field with the new id and marks it for a refresh.
    ASSERT_TRUE(field.ChangeId(77, 78));
    EXPECT_EQ(78, field.GetId());
    EXPECT_EQ(1, field.needsRefresh);
    const Word::FieldPtr f = OnlyField();
    EXPECT_EQ(u" DOCVARIABLE _Tb78 \\* MERGEFORMAT ", f.GetCode().GetText());
    // The cell text is cut at its last blank: "12.3 °C " becomes "12.3 °C".
    EXPECT_EQ(u"12.3 " + kDegC, f.GetResult().GetText()) << "the cell's text up to its last blank";
    // Until the refresh, the new variable holds its own name.
    EXPECT_EQ(u"_Tb78", Variable(78));
    const Word::BookmarksPtr bookmarks = word.doc().GetBookmarks();
    // Hidden bookmarks such as "_Tb77" can only be looked up with ShowHidden on; the lookup then
    // throws because the bookmark is gone.
    bookmarks.PutShowHidden(VARIANT_TRUE);
    EXPECT_THROW(bookmarks.Item(CComVariant(CComBSTR(u"_Tb77"))), _com_error);

    // The next ChangeId, with the same id, does the pending refresh and writes the image value.
    ASSERT_TRUE(field.ChangeId(78, 78));
    EXPECT_EQ(0, field.needsRefresh);
    ExpectShows(field, u"40.0 " + kDegC + u"  ");
}

TEST_F(ResultFieldTest, AFieldStoredWhileWaitingForItsMeasurementShowsItAgainAfterLoading)
{
    const long spot = rig->AddSpot(16, 12, u"Hot");
    // A fresh field's stored form serves as a template, with the parts below changed.
    FieldRecord stored = CResultField().StoreRecord();
    stored.id = 808;
    // Stored while waiting: no kind and no measurement, but linked with the spot's type and
    // number.
    stored.kind = Kind::FK_NONE;
    stored.analysisId = -1;
    stored.lists[FieldRecord::SPOT].entries[0].selected = 1;
    stored.linked = 1;
    stored.anaType = tablestest::kSpot;
    stored.anaNumber = rig->Record(spot).number;
    stored.linkKind = Kind::FK_SPOT;
    word.paragraph(u"Value: ").field(CResultField::FieldCode(808), u"old");

    TestField loaded;
    // A linked record with no kind loads as a field that waits for its measurement.
    loaded.LoadRecord(stored);
    EXPECT_EQ(1, loaded.waitingRelink);
    Attach(loaded);
    // ChangeId links the document field before the measurements are read.
    ASSERT_TRUE(loaded.ChangeId(808, 808));
    // Reading the measurements finds the spot by type and number and restores the kind, list and
    // position.
    loaded.ReadAnalyses();
    EXPECT_EQ(spot, loaded.shownAnaId);
    EXPECT_EQ(Kind::FK_SPOT, loaded.contents.kind);
    EXPECT_EQ(&loaded.contents.spot, loaded.contents.current) << "the kind's list is current again";
    EXPECT_EQ(0, loaded.contents.analysisPosition);
    loaded.WriteValue();
    EXPECT_EQ(SpotText(spot), Variable(808));
    EXPECT_EQ(SpotText(spot), Result(loaded));
}

TEST_F(ResultFieldTest, LookupsGoThroughTheFieldsOwnDocument)
{
    const long spot = rig->AddSpot(16, 12);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, spot));
    const LONG id = field.GetId();
    // A new document becomes active, while the field stays in the fixture's document.
    const Word::_DocumentPtr other = word.newDocument();
    EXPECT_TRUE(field.ChangeId(id, id + 1)) << "the field is in a document that is not the active one";
    EXPECT_EQ(CResultField::FieldCode(id + 1), OnlyField().GetCode().GetText());
    EXPECT_EQ(0, other.GetFields().GetCount());
    field.WriteValue();
    EXPECT_EQ(SpotText(spot), Variable(id + 1));
    // The fixture's document is made active again before a second field looks up the same id.
    word.doc().Activate();
    CResultField again;
    again.SetWordApp(word.App());
    again.id = id + 1;
    EXPECT_TRUE(again.ChangeId(id + 1, id + 1));
}

// ---- Updates --------------------------------------------------------------------------

TEST_F(ResultFieldTest, EventMaskFollowsTheKind)
{
    const struct {
        LONG kind;
        LONG mask;
    } cases[] = {{Kind::FK_IMAGE, 0x402013},   {Kind::FK_TEXTCMTS, 0x380010}, {Kind::FK_OBJPARAMS, 0x2014},
                 {Kind::FK_SPOT, 0x10000ED0},  {Kind::FK_LINE, 0x10000ED0},   {Kind::FK_AREA, 0x10000ED0},
                 {Kind::FK_ISOTHERM, 0x58010}, {Kind::FK_DELTA, 0x10000ED0},  {Kind::FK_FORMULA, 0x10000ED0}};
    CResultField f;
    // A fresh field with no kind gets the mask 0x10.
    f.contents.kind = Kind::FK_NONE;
    f.SetEventMask();
    EXPECT_EQ(0x10, f.eventMask) << "a field that never had a kind";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        f.contents.kind = c.kind;
        f.SetEventMask();
        EXPECT_EQ(c.mask, f.eventMask);
        // Setting no kind after a kind keeps the kind's mask.
        f.contents.kind = Kind::FK_NONE;
        f.SetEventMask();
        EXPECT_EQ(c.mask, f.eventMask) << "no kind keeps the mask";
    }
}

TEST_F(ResultFieldTest, UpdatesRewriteTheFieldByTheirKindFlagsAndMeasurement)
{
    const long spot = rig->AddSpot(16, 12);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, spot));
    // The viewer is dropped, so only the calls below reach the field.
    viewer.reset();
    // An id that no measurement has.
    const long other = spot + 1000;
    const struct {
        long nMsg;
        long events;
        long wParam;
        bool shownNone;
        bool rewrite;
    } cases[] = {
        {101, 0x800, spot, false, true},    {101, 0x800, other, false, false}, {101, 0x800, -1, false, true},
        {101, 0x800, other, true, true},    {101, 0x1000, spot, false, false}, {104, 0x400, other, false, false},
        {104, 0x400, spot, false, true},    {104, 0xC00, other, false, true},  {104, 0x800, -1, false, true},
        {102, 0x400, other, false, true},   {102, 0x1000, other, false, false}, {102, 0x10, other, false, true},
        {101, 0x2, other, false, true},     {101, 0x400000, other, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nMsg << " events " << std::hex << c.events << std::dec << " wParam "
                                        << c.wParam << (c.shownNone ? " nothing shown" : ""));
        // "Nothing shown" is an id of -1.
        field.shownAnaId = c.shownNone ? -1 : spot;
        field.wordField.GetResult().PutText(u"stale");
        field.OnViewerUpdate(1, 1, c.wParam, c.events, c.nMsg);
        // A rewrite is seen by the result no longer reading "stale".
        EXPECT_EQ(c.rewrite, Result(field) != u"stale");
    }
}

TEST_F(ResultFieldTest, AnImageUpdateReadsEverythingAgainAndFindsTheMeasurementByItsNumber)
{
    const long spot = rig->AddSpot(16, 12, u"Hot");
    rig->AddSpot(3, 3, u"Cool");
    rig->AddIsotherm(tablestest::kIsoAbove);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, spot));
    viewer.reset();
    field.wordField.GetResult().PutText(u"stale");
    // Measurements removed and added, isotherms removed and added, as a new image reports.
    field.OnViewerUpdate(1, -1, -1, 0x40 | 0x80 | 0x8000 | 0x10000, 100);
    // After reading everything again, the spot is found by its number and the field is not left
    // waiting.
    EXPECT_EQ(spot, field.shownAnaId);
    EXPECT_EQ(Kind::FK_SPOT, field.contents.kind);
    EXPECT_EQ(0, field.waitingRelink);
    // The lists are read again, with nothing added twice.
    EXPECT_EQ(2u, field.spots.size());
    EXPECT_EQ(1u, field.isotherms.size());
    ExpectShows(field, SpotText(spot));
}

TEST_F(ResultFieldTest, IsothermFieldFollowsItsIsotherm)
{
    const long iso = rig->AddIsotherm(tablestest::kIsoInterval);
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_ISOTHERM, 83, iso));
    // An isotherm field is not linked, so after deletion it does not wait for its isotherm.
    EXPECT_EQ(0, field.linked) << "isotherms are not remembered by number";
    const std::u16string before = Result(field);
    rig->SetIsothermTemps(iso, 25.0, 35.0);
    // Item 83 follows the isotherm's new temperatures: after setting 25 to 35 degrees, it shows
    // "35.0 °C ".
    EXPECT_EQ(u"35.0 " + kDegC + u" ", Result(field));
    EXPECT_NE(before, Result(field));
    rig->DeleteIsotherm(iso);
    // Deleting the isotherm empties the list, and the field shows the no-value text.
    EXPECT_TRUE(field.isotherms.empty());
    ExpectShows(field, Res(field, IDS_TABLE_NO_VALUE));
}

// ---- The popup ------------------------------------------------------------------------

TEST_F(ResultFieldTest, PopupOffersFourCommandsAndRewritesAfterContentsOrRefresh)
{
    const long hot = rig->AddSpot(16, 12, u"Hot");
    const long cool = rig->AddSpot(3, 3, u"Cool");
    ASSERT_NO_FATAL_FAILURE(Insert(field, Kind::FK_SPOT, 32, hot));
    qeltest::StrictScript script;

    script.menu([&](const win::ui::MenuRequest& r) {
        std::vector<std::pair<UINT, std::u16string>> items;
        for (const win::ui::MenuItem& i : r.items) items.emplace_back(i.id, i.text);
        // Four commands, ids 1 to 4, titled by resource strings; 3 runs the contents dialog and 4
        // refreshes.
        EXPECT_EQ((std::vector<std::pair<UINT, std::u16string>>{{1, Res(field, 5073)},
                                                                {2, Res(field, 5074)},
                                                                {3, Res(field, 5067)},
                                                                {4, Res(field, 5275)}}),
                  items);
        // The popup returns the chosen command instead of posting it and answers the right button.
        EXPECT_EQ(TPM_RETURNCMD | TPM_RIGHTBUTTON, r.flags & (TPM_RETURNCMD | TPM_RIGHTBUTTON));
        EXPECT_EQ(40, r.point.x);
        return 1u;
    });
    field.wordField.GetResult().PutText(u"stale");
    // Command 1 neither writes the field nor runs the dialog.
    EXPECT_EQ(1, field.ShowPopUp(POINT{40, 50}, nullptr));
    EXPECT_EQ(u"stale", Result(field));
    EXPECT_EQ(1, field.dialogRuns) << "only at insertion";

    // Contents cancelled: nothing written.
    script.menu(3u);
    field.dialog = [](CFieldContents&) { return static_cast<INT_PTR>(IDCANCEL); };
    // The chosen command is returned even when the dialog is cancelled.
    EXPECT_EQ(3, field.ShowPopUp(POINT{}, nullptr));
    EXPECT_EQ(u"stale", Result(field));
    EXPECT_EQ(2, field.dialogRuns);

    // Contents chosen: the dialog saw the shown spot's position, the new choice is shown.
    script.menu(3u);
    field.dialog = [&](CFieldContents& c) {
        EXPECT_EQ(hot, c.analysisId);
        // The position is the one in the dialog's spot list; Hot is first.
        EXPECT_EQ(0, c.analysisPosition) << "the spots are in number order";
        Choose(c, Kind::FK_SPOT, 32, cool);
        return static_cast<INT_PTR>(IDOK);
    };
    EXPECT_EQ(3, field.ShowPopUp(POINT{}, nullptr));
    ExpectShows(field, SpotText(cool));
    EXPECT_EQ(cool, field.shownAnaId);
    // The new choice also updates the remembered number used for relinking.
    EXPECT_EQ(rig->Record(cool).number, field.anaNumber);

    // Refresh: no dialog, written again.
    script.menu(4u);
    field.wordField.GetResult().PutText(u"stale");
    EXPECT_EQ(4, field.ShowPopUp(POINT{}, nullptr));
    ExpectShows(field, SpotText(cool));
    EXPECT_EQ(3, field.dialogRuns);

    script.menu(0u);
    // A menu closed without a choice returns 0.
    EXPECT_EQ(0, field.ShowPopUp(POINT{}, nullptr));
}

// ---- Stored form ----------------------------------------------------------------------

// A stored list of `count` entries with keys base + 1, base + 2 ... and the given flags.
ItemSelList StoredList(LONG key, int count, std::initializer_list<LONG> selected)
{
    // For key 3000 and count 6 the entry keys are 3001 to 3006; each position in `selected` gets a
    // flag of 1.
    ItemSelList l;
    l.count = static_cast<std::uint32_t>(count);
    l.key = key;
    for (int i = 0; i < count; ++i) l.entries[static_cast<std::size_t>(i)].key = key + i + 1;
    for (LONG position : selected) l.entries[static_cast<std::size_t>(position)].selected = 1;
    return l;
}

void ExpectList(const CItemList& list, LONG key, std::initializer_list<LONG> selected)
{
    // Checks the list's key, its item keys key + i + 1, and that only the given positions are
    // selected.
    EXPECT_EQ(key, list.key);
    for (int i = 0; i < list.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(key + i + 1, list.ItemAt(i)->key);
        const bool on = std::find(selected.begin(), selected.end(), i) != selected.end();
        EXPECT_EQ(on ? 1 : 0, list.ItemAt(i)->selected);
    }
}

FieldRecord SpotRecord(std::uint32_t version)
{
    FieldRecord r;
    r.version = version;
    r.id = 123456;
    r.kind = Kind::FK_SPOT;
    r.analysisId = 7;
    r.listPosition = 2;
    r.textCmtIndex = 1;
    r.textCmtFlag = 0;
    r.showLabel = 1;
    // One count per slot, in slot order; the keys are 1000, 2000 and so on, so each list can be
    // told apart after loading.
    const int counts[FieldRecord::SLOTS] = {17, 9, 6, 14, 11, 2, 1, 1};
    for (int s = 0; s < FieldRecord::SLOTS; ++s)
        r.lists[static_cast<std::size_t>(s)] = StoredList(1000 * (s + 1), counts[s], {s == FieldRecord::SPOT ? 1 : 0});
    // The link part, which only version 2 loads.
    r.linked = 1;
    r.anaType = 1;
    r.anaNumber = 3;
    r.linkKind = Kind::FK_SPOT;
    return r;
}

TEST(ResultFieldRecords, LoadRecordRestoresTheSelectionAndFromVersionTwoTheRememberedMeasurement)
{
    for (std::uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        CResultField f;
        f.LoadRecord(SpotRecord(version));
        EXPECT_EQ(123456, f.GetId());
        EXPECT_EQ(Kind::FK_SPOT, f.contents.kind);
        EXPECT_EQ(&f.contents.spot, f.contents.current);
        EXPECT_EQ(7, f.shownAnaId);
        // The stored measurement id is both the id shown and the one in the contents.
        EXPECT_EQ(7, f.contents.analysisId);
        EXPECT_EQ(2, f.contents.analysisPosition);
        EXPECT_EQ(1, f.textCmtIndex);
        EXPECT_EQ(1, f.contents.showLabel);
        EXPECT_EQ(0x10000ED0, f.eventMask);
        ExpectList(f.GetImageItems(), 1000, {0});
        ExpectList(f.GetObjparamsItems(), 2000, {0});
        ExpectList(f.GetSpotItems(), 3000, {1});
        ExpectList(f.GetLineItems(), 4000, {0});
        ExpectList(f.GetAreaItems(), 5000, {0});
        ExpectList(f.GetIsothermItems(), 6000, {0});
        ExpectList(f.contents.delta, 7000, {0});
        ExpectList(f.contents.formula, 8000, {0});
        // Version 1 leaves the link part alone: not linked, not waiting, number -1.
        EXPECT_EQ(version == 2 ? 1 : 0, f.linked);
        EXPECT_EQ(version == 2 ? 1 : 0, f.waitingRelink);
        EXPECT_EQ(version == 2 ? 3 : -1, f.anaNumber);
        // A version 2 record comes back unchanged from StoreRecord.
        EXPECT_EQ(version == 2 ? FieldRecord(SpotRecord(2)) : f.StoreRecord(), f.StoreRecord());
    }
}

TEST(ResultFieldRecords, VersionZeroLoadsNothingAndAFieldWithoutAKindShowsNone)
{
    CResultField f;
    const LONG id = f.GetId();
    const LONG spotKey = f.contents.spot.key;
    FieldRecord zero = SpotRecord(2);
    zero.version = 0;
    // Version 0 changes nothing, whether in a record or in a legacy block.
    f.LoadRecord(zero);
    LegacyFieldBlock legacy;
    legacy.version = 0;
    legacy.id = 5;
    f.LoadLegacy(legacy);
    EXPECT_EQ(id, f.GetId());
    EXPECT_EQ(spotKey, f.contents.spot.key);
    EXPECT_EQ(Kind::FK_NONE, f.contents.kind);

    FieldRecord odd = SpotRecord(2);
    // An unknown kind has no list and gets the mask 0x10 of a field without a kind.
    odd.kind = 42;
    f.LoadRecord(odd);
    EXPECT_EQ(nullptr, f.contents.current);
    EXPECT_EQ(0x10, f.eventMask);
}

TEST(ResultFieldRecords, LoadLegacyTakesTheDeltaListFromVersionTwo)
{
    for (std::uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        LegacyFieldBlock b;
        b.version = version;
        b.id = 99;
        b.kind = Kind::FK_OBJPARAMS;
        b.analysisId = -1;
        b.listPosition = -1;
        b.textCmtIndex = -1;
        b.textCmtFlag = 0;
        b.showLabel = 0;
        // Legacy blocks have seven slots, with no formula list.
        const int counts[LegacyFieldBlock::SLOTS] = {17, 9, 6, 14, 11, 2, 1};
        for (int s = 0; s < LegacyFieldBlock::SLOTS; ++s)
            b.lists[static_cast<std::size_t>(s)] = StoredList(100 * (s + 1), counts[s], {s == 1 ? 4 : 0});
        // The stored delta entry is cleared, so version 2's empty delta list can be told from the
        // built-in one.
        b.lists[LegacyFieldBlock::DELTA].entries[0].selected = 0;

        CResultField f;
        const LONG deltaKey = f.contents.delta.key;
        f.LoadLegacy(b);
        EXPECT_EQ(99, f.GetId());
        EXPECT_EQ(Kind::FK_OBJPARAMS, f.contents.kind);
        EXPECT_EQ(0x2014, f.eventMask);
        EXPECT_EQ(0, f.linked);
        ExpectList(f.GetObjparamsItems(), 200, {4});
        ExpectList(f.GetIsothermItems(), 600, {0});
        if (version == 1) {
            EXPECT_EQ(deltaKey, f.contents.delta.key);
            // Version 1 keeps the built-in delta list, key and selection alike.
            EXPECT_EQ(1, f.contents.delta.ItemAt(0)->selected) << "the built-in choice stays";
        } else {
            ExpectList(f.contents.delta, 700, {});
        }
    }
}

TEST(ResultFieldRecords, StoreRecordTakesEveryListAndTheRememberedMeasurement)
{
    CResultField f;
    f.id = 31;
    f.contents.kind = Kind::FK_DELTA;
    f.shownAnaId = 12;
    f.contents.analysisPosition = 0;
    f.textCmtIndex = -1;
    f.contents.showLabel = 1;
    // The delta flag and the formula key are changed from their built-in values, so the record
    // shows they were stored.
    f.contents.delta.ItemAt(0)->selected = 0;
    f.contents.formula.key = 77;
    f.linked = 1;
    f.anaType = 1024;
    f.anaNumber = 2;
    f.linkKind = Kind::FK_DELTA;
    const FieldRecord r = f.StoreRecord();
    // StoreRecord always writes version 2.
    EXPECT_EQ(2u, r.version);
    EXPECT_EQ(31, r.id);
    EXPECT_EQ(Kind::FK_DELTA, r.kind);
    EXPECT_EQ(12, r.analysisId);
    EXPECT_EQ(0, r.listPosition);
    EXPECT_EQ(1, r.showLabel);
    EXPECT_EQ(StoreList(f.contents.image), r.lists[FieldRecord::IMAGE]);
    EXPECT_EQ(17u, r.lists[FieldRecord::IMAGE].count) << "the image list has the user comment too";
    EXPECT_EQ(0, r.lists[FieldRecord::DELTA].entries[0].selected);
    EXPECT_EQ(77, r.lists[FieldRecord::FORMULA].key);
    EXPECT_EQ(1, r.linked);
    EXPECT_EQ(1024, r.anaType);
    EXPECT_EQ(2, r.anaNumber);
    EXPECT_EQ(Kind::FK_DELTA, r.linkKind);

    CResultField back;
    back.LoadRecord(r);
    // Loading and storing again gives the same record.
    EXPECT_EQ(r, back.StoreRecord());
}

TEST(ResultFieldRecords, AFieldAnswersNoTextCommentList)
{
    CResultField f;
    EXPECT_EQ(0, f.GetTextcmtsItems().Count());
    EXPECT_EQ(&f.contents.spot, &f.GetSpotItems());
    // The field gives out its own spot list but not its own delta list.
    EXPECT_NE(&f.contents.delta, &f.GetDeltaItems()) << "differences and formulas come from the table's lists";
}

}  // namespace
