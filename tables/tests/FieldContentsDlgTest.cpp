// The Field Contents dialog played by a scripted user: what it opens with for a new and
// for an existing field, which choices enable OK, what OK writes into the field's
// selection, and that Cancel leaves the field as it was.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "FieldContentsDlg.h"
#include "ItemSelection.h"
#include "testing/png.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/commctrl.h"
#include "win/text.h"
#include "win/window.h"

namespace {

using win::ui::Dialog;
using Strings = std::vector<std::u16string>;

// Holds the resource DLL loaded for the lifetime of each fixture. SetUp asserts that the handle is
// non-null, and the destructor frees it only when the load succeeded.
struct Library {
    HMODULE h = LoadLibraryW(u"TavResources.dll");
    ~Library()
    {
        if (h) FreeLibrary(h);
    }
};

// Builds analysis records from (id, label) pairs in the order given, so an entry's index is its
// position in the dialog's analysis list. An empty input gives an empty list.
AnaRecordList Records(const std::vector<std::pair<LONG, std::u16string>>& entries)
{
    AnaRecordList records;
    for (const auto& [id, label] : entries) {
        qel::anadata::AnaDataRecord record;
        record.id = id;
        record.label = label;
        records.push_back(record);
    }
    return records;
}

// Returns one `selected` value per item, in list order, so two selections can be compared with a
// single equality.
std::vector<LONG> Flags(const CItemList& list)
{
    std::vector<LONG> flags;
    for (const CItem& item : list.Items()) flags.push_back(item.selected);
    return flags;
}

// Each test queues the user's actions on `script` and then calls `ShowDialog`. The handler runs
// while the modal dialog is open, and the assertions after `ShowDialog` see what OK or Cancel left
// in `field`.
class FieldContentsDlgTest : public ::testing::Test {
protected:
    // The field reads its analysis records and text comments through pointers into this fixture,
    // so those members must outlive every dialog shown. `OKWritesTheChosenValueAlone` calls this
    // again to re-initialise the field for each case.
    void SetUp() override
    {
        ASSERT_NE(library.h, nullptr);
        field.Init(library.h);
        field.spots = &spots;
        field.lines = &lines;
        field.areas = &areas;
        field.isotherms = &isotherms;
        field.deltas = &deltas;
        field.formulas = &formulas;
        field.textCmts = &comments;
    }
    // Every flag the dialog may change, in one value to compare.
    std::vector<std::vector<LONG>> State() const
    {
        // The order is fixed: the eight item lists, then the comments' marks (kept in `comments`,
        // not in `field`), then the scalar fields, so a change anywhere makes two states unequal.
        std::vector<std::vector<LONG>> state;
        for (const CItemList* list : {&field.image, &field.objparams, &field.spot, &field.line, &field.area,
                                      &field.isotherm, &field.delta, &field.formula})
            state.push_back(Flags(*list));
        std::vector<LONG> marks;
        for (const TextCmtEntry& comment : comments) marks.push_back(comment.selected);
        state.push_back(marks);
        state.push_back({field.kind, field.analysisId, field.analysisPosition, field.textCmtFlag, field.showLabel});
        return state;
    }
    Library library;
    CFieldContents field;
    // Spots, isotherms and deltas stay empty; lines hold ids 21 and 22, areas 31, formulas 61 and
    // 62. An id's index here is the `analysisPosition` the tests expect, e.g. 22 → 1.
    AnaRecordList spots, lines = Records({{21, u"Li1"}, {22, u"Li2"}}), areas = Records({{31, u"Bx1"}}), isotherms,
                         deltas, formulas = Records({{61, u"F1"}, {62, u"F2"}});
    // The third value is the comment's mark; only "Operator" starts marked.
    std::vector<TextCmtEntry> comments = {{u"Building", u"Hall 3", 0}, {u"Operator", u"J. Smith", 1}};
    qeltest::StrictScript script;
};

TEST_F(FieldContentsDlgTest, ANewFieldOpensWithNothingChosen)
{
    script.dialog(IDD_FIELD_CONTENTS, [&](Dialog& d) {
        EXPECT_EQ(d.caption(), u"Field Contents");
        EXPECT_EQ(d.text(IDC_FC_OBJECTS_GROUP), u"IR Object");
        EXPECT_EQ(d.text(IDC_FC_VALUES_GROUP), u"Value");
        EXPECT_EQ(d.text(IDC_FC_ANALYSIS_LABEL), u"Current Analysis:");
        EXPECT_EQ(d.text(IDC_FC_SHOW_LABEL), u"Show Label");
        EXPECT_EQ(d.items(IDC_FC_OBJECTS),
                  (Strings{u"Image values", u"Text comments", u"Object parameters", u"Spots", u"Lines", u"Areas",
                           u"Isotherms", u"Differences", u"Formulas"}));
        // -1 means no row of the objects list is selected.
        EXPECT_EQ(d.selection(IDC_FC_OBJECTS), -1);
        EXPECT_TRUE(d.items(IDC_FC_VALUES).empty());
        EXPECT_FALSE(d.enabled(IDOK));
        EXPECT_FALSE(d.enabled(IDC_FC_ANALYSIS));
        EXPECT_FALSE(d.visible(IDC_FC_CELL_LABEL));
        EXPECT_FALSE(d.visible(IDC_FC_CELL));
        // Columns as wide as their lists less 22 pixels.
        for (int id : {IDC_FC_OBJECTS, IDC_FC_VALUES}) {
            RECT client{};
            GetClientRect(d.item(id), &client);
            EXPECT_EQ(client.right - 22, SendMessageW(d.item(id), LVM_GETCOLUMNWIDTH, 0, 0));
        }
        d.click(IDCANCEL);
    });
    // Cancel makes `ShowDialog` return `IDCANCEL`.
    EXPECT_EQ(IDCANCEL, field.ShowDialog(nullptr));
}

TEST_F(FieldContentsDlgTest, AKindWithoutMeasurementsLeavesOKDisabled)
{
    script.dialog(IDD_FIELD_CONTENTS, [&](Dialog& d) {
        // The kind constants double as row indices in the objects list.
        d.select(IDC_FC_OBJECTS, CFieldContents::FK_SPOT);
        EXPECT_EQ(d.items(IDC_FC_VALUES).size(), 6u);
        EXPECT_EQ(d.selection(IDC_FC_VALUES), 0);  // no item selected: the first row
        // There are no spot records, so the analysis list is empty and disabled, and OK stays
        // disabled even after a value is chosen.
        EXPECT_TRUE(d.items(IDC_FC_ANALYSIS).empty());
        EXPECT_FALSE(d.enabled(IDC_FC_ANALYSIS));
        EXPECT_FALSE(d.enabled(IDOK));
        d.select(IDC_FC_VALUES, 2);
        EXPECT_FALSE(d.enabled(IDOK));
        d.click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, field.ShowDialog(nullptr));
}

TEST_F(FieldContentsDlgTest, AMeasurementKindPreselectsTheFirstMeasurementAndValue)
{
    script.dialog(IDD_FIELD_CONTENTS, [&](Dialog& d) {
        // With formula records present, choosing the kind selects the first record (F1) and the
        // first value row, which is already enough to enable OK.
        d.select(IDC_FC_OBJECTS, CFieldContents::FK_FORMULA);
        EXPECT_EQ(d.items(IDC_FC_ANALYSIS), (Strings{u"F1", u"F2"}));
        EXPECT_TRUE(d.enabled(IDC_FC_ANALYSIS));
        EXPECT_EQ(d.selection(IDC_FC_ANALYSIS), 0);
        EXPECT_EQ(d.selection(IDC_FC_VALUES), 0);
        EXPECT_TRUE(d.enabled(IDOK));
        // Picking row 1 chooses F2, which OK turns into position 1 and id 62.
        d.pick(IDC_FC_ANALYSIS, 1);
        // The box starts unchecked, so one click makes `showLabel` 1.
        d.click(IDC_FC_SHOW_LABEL);
        d.click(IDOK);
    });
    EXPECT_EQ(IDOK, field.ShowDialog(nullptr));
    EXPECT_EQ(CFieldContents::FK_FORMULA, field.kind);
    EXPECT_EQ(&field.formula, field.current);
    EXPECT_EQ(1, field.analysisPosition);
    EXPECT_EQ(62, field.analysisId);
    EXPECT_EQ(1, field.showLabel);
    EXPECT_EQ(0, field.textCmtFlag);
    // The formula list is expected to hold one item, and OK marks it.
    EXPECT_EQ((std::vector<LONG>{1}), Flags(field.formula));
}

TEST_F(FieldContentsDlgTest, OKWritesTheChosenValueAlone)
{
    // `object` and `value` are the rows chosen. `current` is null for text comments, whose choice
    // lands in `comments` instead of an item list. `position` is -1 where the kind has no analysis
    // records to choose from.
    struct Case {
        const char* name;
        int object;
        int value;
        LONG kind;
        const CItemList* current;
        LONG position;
        LONG textCmtFlag;
    };
    const Case cases[] = {
        {"an image value", CFieldContents::FK_IMAGE, 16, CFieldContents::FK_IMAGE, &field.image, -1, 0},
        {"an object parameter", CFieldContents::FK_OBJPARAMS, 3, CFieldContents::FK_OBJPARAMS, &field.objparams, -1, 0},
        {"a line's value", CFieldContents::FK_LINE, 5, CFieldContents::FK_LINE, &field.line, 0, 0},
        {"a text comment", CFieldContents::FK_TEXTCMTS, 0, CFieldContents::FK_TEXTCMTS, nullptr, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A selected image item that OK must clear: for the image case, `CountSelected` of 1
        // proves that row 2 was dropped in favour of row 16.
        field.image.ItemAt(2)->selected = 1;  // an earlier choice, to be replaced
        script.dialog(IDD_FIELD_CONTENTS, [&](Dialog& d) {
            d.select(IDC_FC_OBJECTS, c.object);
            d.select(IDC_FC_VALUES, c.value);
            EXPECT_TRUE(d.enabled(IDOK));
            d.click(IDOK);
        });
        EXPECT_EQ(IDOK, field.ShowDialog(nullptr));
        EXPECT_EQ(c.kind, field.kind);
        if (c.current) {
            EXPECT_EQ(c.current, field.current);
            EXPECT_EQ(1, field.current->CountSelected());
            // The row chosen in the values list is the index of the item in the kind's list.
            EXPECT_EQ(1, field.current->ItemAt(c.value)->selected);
        } else {
            EXPECT_EQ(1, comments[static_cast<size_t>(c.value)].selected);
            // "Operator" started marked, so choosing row 0 must move the mark rather than add one.
            EXPECT_EQ(0, comments[1].selected);
        }
        // The line case expects 0 because choosing the kind preselects the first line record.
        EXPECT_EQ(c.position, field.analysisPosition);
        EXPECT_EQ(c.textCmtFlag, field.textCmtFlag);
    }
}

TEST_F(FieldContentsDlgTest, AnExistingFieldOpensOnItsChoice)
{
    field.kind = CFieldContents::FK_LINE;
    field.current = &field.line;
    field.line.ItemAt(3)->selected = 1;
    // Id 22 is the second line record, so the position becomes 1.
    field.SetShownAnalysis(22);
    ASSERT_EQ(1, field.analysisPosition);
    field.showLabel = 1;
    script.dialog(IDD_FIELD_CONTENTS, [&](Dialog& d) {
        EXPECT_EQ(d.selection(IDC_FC_OBJECTS), CFieldContents::FK_LINE);
        EXPECT_EQ(d.selection(IDC_FC_VALUES), 3);
        EXPECT_EQ(d.selection(IDC_FC_ANALYSIS), 1);
        EXPECT_EQ(d.checked(IDC_FC_SHOW_LABEL), static_cast<UINT>(BST_CHECKED));
        // The text comments offer their labels, the marked one chosen.
        d.select(IDC_FC_OBJECTS, CFieldContents::FK_TEXTCMTS);
        EXPECT_EQ(d.items(IDC_FC_VALUES), (Strings{u"Building", u"Operator"}));
        EXPECT_EQ(d.selection(IDC_FC_VALUES), 1);
        EXPECT_FALSE(d.enabled(IDC_FC_ANALYSIS));
        d.click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, field.ShowDialog(nullptr));
}

// The field shows, after Cancel, what it showed before: the lists' marks, the comments'
// marks and the "Show Label" switch all come back.
TEST_F(FieldContentsDlgTest, CancelLeavesTheFieldAsItWas)
{
    // Id 31 is the only area record, so `SetShownAnalysis` gives position 0.
    field.kind = CFieldContents::FK_AREA;
    field.current = &field.area;
    field.area.ItemById(64)->selected = 1;
    field.SetShownAnalysis(31);
    const auto before = State();
    script.dialog(IDD_FIELD_CONTENTS, [&](Dialog& d) {
        d.select(IDC_FC_VALUES, 0);
        d.click(IDC_FC_SHOW_LABEL);
        d.select(IDC_FC_OBJECTS, CFieldContents::FK_TEXTCMTS);
        d.select(IDC_FC_VALUES, 0);
        d.select(IDC_FC_OBJECTS, CFieldContents::FK_IMAGE);
        d.select(IDC_FC_VALUES, 4);
        d.select(IDC_FC_OBJECTS, CFieldContents::FK_SPOT);
        // The dialog changes the field while it is still open, so the equal states after Cancel
        // show that those changes are undone, not merely held back.
        EXPECT_NE(State(), before);
        d.click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, field.ShowDialog(nullptr));
    EXPECT_EQ(State(), before);
    // The close box is a Cancel too.
    script.dialog(IDD_FIELD_CONTENTS, [&](Dialog& d) {
        d.click(IDC_FC_SHOW_LABEL);
        d.select(IDC_FC_VALUES, 2);
        // Closing by the close box must restore the state just as the Cancel button does.
        d.close();
    });
    EXPECT_EQ(IDCANCEL, field.ShowDialog(nullptr));
    EXPECT_EQ(State(), before);
}

// The id is always stored. The position becomes the id's index among the records of the field's
// kind, stays unchanged when the id is not among them or the kind has no records, and becomes -1
// for a kind without analysis records.
TEST_F(FieldContentsDlgTest, TheShownAnalysisIsFoundInItsKindsRecords)
{
    struct Case {
        const char* name;
        LONG kind;
        LONG id;
        LONG position;  // from 5
    };
    const Case cases[] = {
        {"a line found", CFieldContents::FK_LINE, 22, 1},
        {"an id of another kind", CFieldContents::FK_LINE, 61, 5},
        {"a formula", CFieldContents::FK_FORMULA, 61, 0},
        {"no records of the kind", CFieldContents::FK_SPOT, 21, 5},
        {"not a measurement", CFieldContents::FK_IMAGE, 21, -1},
        {"no kind", CFieldContents::FK_NONE, 21, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field.kind = c.kind;
        // A sentinel of 5 makes an untouched position visible, e.g. id 61 searched among the lines
        // leaves 5.
        field.analysisPosition = 5;
        field.SetShownAnalysis(c.id);
        EXPECT_EQ(c.id, field.analysisId);
        EXPECT_EQ(c.position, field.analysisPosition);
    }
}

// The control's rectangle in the dialog's client area, where the picture's pixels lie.
RECT RectInDialog(HWND dialog, HWND control)
{
    // Both corners go from screen to dialog client coordinates, because `GetWindowRect` reports
    // screen coordinates.
    RECT r{};
    GetWindowRect(control, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    for (POINT& p : corners) ScreenToClient(dialog, &p);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The rectangle is clipped to the picture, so off-picture parts count nothing; e.g. {-5, 0, 10, 3}
// on an 8-pixel-wide picture scans x 0–7, y 0–2. Only exact colour matches count.
int CountColour(const qeltest::PngPixels& png, const RECT& r, COLORREF colour)
{
    int n = 0;
    for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, png.height); ++y)
        for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, png.width); ++x) n += png.At(x, y) == colour;
    return n;
}

// The picture shows what the user chose: the kind and the value highlighted in their lists,
// their texts written, and "Show Label" checked, none of which the first picture shows.
TEST_F(FieldContentsDlgTest, DrawsTheDialog)
{
    // One picture is taken as the dialog opens and one after the choices, so each check compares
    // the same control's region before and after.
    qeltest::TempDir dir;
    const std::string before = (dir / "field-contents-opened.png").string();
    const std::string path = (dir / "field-contents.png").string();
    RECT objects{}, values{}, check{};
    script.dialog(IDD_FIELD_CONTENTS, [&](Dialog& d) {
        // The rectangles are taken while the dialog exists, because the controls are gone once it
        // closes.
        objects = RectInDialog(d.hwnd(), d.item(IDC_FC_OBJECTS));
        values = RectInDialog(d.hwnd(), d.item(IDC_FC_VALUES));
        check = RectInDialog(d.hwnd(), d.item(IDC_FC_SHOW_LABEL));
        ASSERT_EQ(S_OK, win::WriteWindowPng(d.hwnd(), win::Utf8ToWide(before).c_str()));
        d.select(IDC_FC_OBJECTS, CFieldContents::FK_LINE);
        d.select(IDC_FC_VALUES, 1);
        d.click(IDC_FC_SHOW_LABEL);
        ASSERT_EQ(S_OK, win::WriteWindowPng(d.hwnd(), win::Utf8ToWide(path).c_str()));
        d.click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, field.ShowDialog(nullptr));
    // When `QEL_KEEP_PNG` names a path, the second picture is copied there before the temporary
    // directory goes.
    if (const char* keep = std::getenv("QEL_KEEP_PNG"))
        std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    qeltest::PngPixels opened, png;
    ASSERT_TRUE(qeltest::ReadPng(before, opened));
    ASSERT_TRUE(qeltest::ReadPng(path, png));
    EXPECT_GT(png.width, 500);
    EXPECT_GT(png.height, 250);
    // The highlight is the system colour, so the counts hold under any colour scheme.
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF black = RGB(0, 0, 0);
    // The kinds are listed from the start; the values only once a kind is chosen.
    EXPECT_GT(CountColour(opened, objects, black), 100);
    EXPECT_EQ(0, CountColour(opened, objects, highlight));
    EXPECT_GT(CountColour(png, objects, highlight), 100) << "the chosen kind is not highlighted";
    EXPECT_GT(CountColour(png, values, highlight), 100) << "the chosen value is not highlighted";
    EXPECT_GT(CountColour(png, values, black), CountColour(opened, values, black)) << "no values written";
    // More than 5 extra black pixels in the check box's region are taken as the drawn check mark.
    EXPECT_GT(CountColour(png, check, black), CountColour(opened, check, black) + 5) << "no check mark";
}

}  // namespace
