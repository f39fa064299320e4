// The summary table's Columns dialog (207) and Column contents dialog (208), scripted by
// control id: the categories and their values with the codes they give, the enabling and
// header rules, the refused image and object numbers, editing a column read back from a
// tag, the eight-column limit, renumbering, Cancel, and each dialog drawn.
#include <string>
#include <vector>

#include "AddinDialogTestSupport.h"
#include "ColumnContentsDlg.h"
#include "ColumnsDlg.h"
#include "random/RandomId.h"
#include "testing/uitest.h"
#include "win/commctrl.h"
#include "win/text.h"
#include "win/uiscript.h"

namespace sumtable_dialogs_test {

using addintest::ResLibrary;
using win::ui::Dialog;
using win::ui::MessageBoxRecord;
using Texts = std::vector<std::u16string>;

// Named UINT copies of the two button states, compared with what d.checked reports and stored in
// the editing cases' expected box state.
constexpr UINT kUnchecked = BST_UNCHECKED;
constexpr UINT kChecked = BST_CHECKED;

// Builds a SumColumn with every field the tests compare. useLabel and id default to 0, so
// Column(97, 1, 1, u"Page") is a column with no label and no id. Whole columns are compared with
// ==, so each field given here counts in those checks.
SumColumn Column(std::int32_t type, std::int32_t image, std::int32_t object, std::u16string header,
                 std::int32_t useLabel = 0, std::int32_t id = 0)
{
    SumColumn c;
    c.id = id;
    c.valueType = type;
    c.imageNumber = image;
    c.objectNumber = object;
    c.header = std::move(header);
    c.useLabel = useLabel;
    return c;
}

// Asks the list view for the pixel width of one of its columns through LVM_GETCOLUMNWIDTH, so the
// tests can relate it to the control's own width.
int ColumnWidth(const Dialog& d, int id, int column)
{
    return static_cast<int>(SendMessageW(d.item(id), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

// A click on the list's empty space below its last row: the list loses its selection.
void ClickBelowRows(const Dialog& d, int id)
{
    const HWND list = d.item(id);
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    RECT row{};
    // LVM_GETITEMRECT reads which part of the row to measure from rect.left on input; LVIR_BOUNDS
    // asks for the whole row.
    row.left = LVIR_BOUNDS;
    // count - 1 is the last row. On an empty list the index is -1, the message fails and the
    // assertion ends the helper before any click is sent.
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&row)));
    RECT client{};
    GetClientRect(list, &client);
    // Four pixels under the last row's bottom edge. The assertion on the next line needs that
    // point inside the client area, or the click would miss the list altogether.
    const int y = row.bottom + 4;
    ASSERT_LT(y, client.bottom) << "no empty space below the rows";
    const LPARAM at = MAKELPARAM(8, y);
    // Down and up are sent straight to the list; the pump then handles anything the click posts
    // before the caller reads the selection and the enabled buttons.
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    win::ui::PumpMessages();
}

// Outer width, borders included, as GetWindowRect gives it; the column-width checks measure
// against this, e.g. the 208 lists' column is this width less 22.
int WindowWidth(HWND hwnd)
{
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc.right - rc.left;
}

// Column contents (208)

// The categories as the user sees them, with every value in list order, the value chosen
// with the category, the code each value gives, and what the category opens.
struct CategoryCase {
    // The row text in the category list of dialog 208.
    const char16_t* name;
    Texts values;
    // Parallel to values: codes[i] is the valueType that OK gives when values[i] is chosen. They
    // do not always rise with the list order; for Lines, Start Y gives 56 while End X, listed
    // after it, gives 55.
    std::vector<std::int32_t> codes;
    // The value row selected together with the category; it is 0 in every case here.
    int chosen;
    bool image, object;  // edits 249 and 254 enabled; box 262 with the object number
    const char16_t* header;  // with the object number "1"
};

// Built once, on the first call, as a function-local static. A case's index in the vector is its
// row in the category list, which the tests rely on when they select row 4 for Spots or row 9 for
// Formulas.
const std::vector<CategoryCase>& Categories()
{
    static const std::vector<CategoryCase> cases = {
        {u"Page", {u"Page number", u"Free column"}, {97, 98}, 0, false, false, u"Page number"},
        {u"Image values",
         {u"Date", u"Time", u"File", u"Folder", u"Image name", u"Maximum", u"Minimum", u"Camera", u"Serial number",
          u"Lens", u"Filter", u"Level", u"Span", u"Image information 6", u"Image information 7", u"Zoom"},
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
         0,
         true,
         false,
         u"Date"},
        {u"Text comments", {u"Value"}, {85}, 0, true, true, u"Text comments 1 Results"},
        {u"Object parameters",
         {u"Emissivity", u"Object distance", u"Ambient temperature", u"Atmospheric temperature",
          u"Atmospheric transmission", u"Relative humidity", u"Reference temperature", u"External optics transmission",
          u"External optics temperature"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         0,
         true,
         false,
         u"Emissivity"},
        {u"Spots",
         {u"Value", u"Emissivity", u"Object distance", u"Ambient temperature", u"X", u"Y"},
         {32, 33, 34, 35, 40, 41},
         0,
         true,
         true,
         u"Spots 1 Value"},
        {u"Lines",
         {u"Cursor value", u"Maximum", u"Minimum", u"Range", u"Emissivity", u"Object distance", u"Ambient temperature",
          u"Start X", u"Start Y", u"End X", u"End Y", u"Cursor X", u"Cursor Y", u"Cursor position"},
         {42, 43, 44, 45, 47, 48, 49, 54, 56, 55, 57, 58, 59, 60},
         0,
         true,
         true,
         u"Lines 1 Cursor value"},
        {u"Areas",
         {u"Maximum", u"Minimum", u"Range", u"Average", u"Emissivity", u"Object distance", u"Ambient temperature",
          u"Left", u"Top", u"Right", u"Bottom"},
         {61, 62, 63, 64, 65, 66, 67, 72, 74, 77, 79},
         0,
         true,
         true,
         u"Areas 1 Maximum"},
        {u"Isotherms", {u"Value", u"Interval width"}, {83, 84}, 0, true, true, u"Isotherms 1 Value"},
        {u"Differences", {u"Difference"}, {86}, 0, true, true, u"Differences 1 Difference"},
        {u"Formulas", {u"Result"}, {96}, 0, true, true, u"Formulas 1 Result"},
    };
    return cases;
}

TEST(ColumnContentsDlg, OpensForANewColumnWithNothingChosen)
{
    ResLibrary res;
    CColumnContentsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        EXPECT_EQ(d.caption(), u"Column Contents");
        EXPECT_EQ(d.text(IDC_COLUMN_GROUP), u"Column Contents");
        EXPECT_EQ(d.text(IDC_COLUMN_IMAGE_LABEL), u"Image number:");
        EXPECT_EQ(d.text(IDC_COLUMN_OBJECT_LABEL), u"Object number:");
        EXPECT_EQ(d.text(IDC_COLUMN_USE_LABEL), u"Use the object's label as header");
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER_LABEL), u"Header:");
        EXPECT_EQ(d.text(IDOK), u"OK");
        EXPECT_EQ(d.text(IDCANCEL), u"Cancel");
        Texts names;
        for (const CategoryCase& c : Categories()) names.push_back(c.name);
        EXPECT_EQ(d.items(IDC_COLUMN_CATEGORIES), names);
        EXPECT_EQ(d.selection(IDC_COLUMN_CATEGORIES), -1);
        EXPECT_TRUE(d.items(IDC_COLUMN_VALUES).empty());
        // The single column of each 208 list is 22 pixels narrower than the list control's window.
        EXPECT_EQ(ColumnWidth(d, IDC_COLUMN_CATEGORIES, 0), WindowWidth(d.item(IDC_COLUMN_CATEGORIES)) - 22);
        EXPECT_EQ(ColumnWidth(d, IDC_COLUMN_VALUES, 0), WindowWidth(d.item(IDC_COLUMN_VALUES)) - 22);
        EXPECT_FALSE(d.enabled(IDOK));
        EXPECT_FALSE(d.enabled(IDC_COLUMN_USE_LABEL));
        EXPECT_EQ(d.checked(IDC_COLUMN_USE_LABEL), kUnchecked);
        EXPECT_FALSE(d.enabled(IDC_COLUMN_IMAGE));
        EXPECT_FALSE(d.enabled(IDC_COLUMN_OBJECT));
        // The number edits are disabled but already hold 1, the number a new column gets when its
        // category leaves them closed.
        EXPECT_EQ(d.text(IDC_COLUMN_IMAGE), u"1");
        EXPECT_EQ(d.text(IDC_COLUMN_OBJECT), u"1");
        EXPECT_TRUE(d.enabled(IDC_COLUMN_HEADER));
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"");
        qeltest::PngPixels png;
        // Renders the open dialog into the named PNG; only the success of the drawing is checked.
        EXPECT_TRUE(addintest::DrawToPng(d.hwnd(), "sumtable_column_208_new.png", png));
        // Clicking Cancel ends the scripted dialog, so DoModal below returns IDCANCEL.
        d.click(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(ColumnContentsDlg, EachCategoryListsItsValuesChoosesOneAndOpensItsEdits)
{
    ResLibrary res;
    CColumnContentsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        // Every category in turn, in an order that moves between the kinds of row.
        for (int row : {4, 0, 1, 2, 3, 5, 6, 7, 8, 9, 0}) {
            const CategoryCase& c = Categories()[static_cast<size_t>(row)];
            // SCOPED_TRACE takes a narrow string, so each char16_t is narrowed to a char; the
            // category names are plain ASCII.
            SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
            d.select(IDC_COLUMN_CATEGORIES, row);
            EXPECT_EQ(d.items(IDC_COLUMN_VALUES), c.values);
            EXPECT_EQ(d.selectedRows(IDC_COLUMN_VALUES), std::vector<int>{c.chosen});
            EXPECT_TRUE(d.enabled(IDOK));
            EXPECT_EQ(d.enabled(IDC_COLUMN_IMAGE), c.image);
            EXPECT_EQ(d.enabled(IDC_COLUMN_OBJECT), c.object);
            // The label box is enabled and ticked exactly for the categories that take an object
            // number.
            EXPECT_EQ(d.enabled(IDC_COLUMN_USE_LABEL), c.object);
            EXPECT_EQ(d.checked(IDC_COLUMN_USE_LABEL), c.object ? kChecked : kUnchecked);
            // The header is typed where no label makes it.
            EXPECT_EQ(d.enabled(IDC_COLUMN_HEADER), !c.object);
            // With the object number still 1, Spots gives "Spots 1 Value", and Text comments gives
            // "Text comments 1 Results" although its only value is "Value".
            EXPECT_EQ(d.text(IDC_COLUMN_HEADER), c.header);
        }
        d.click(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(ColumnContentsDlg, EveryValueGivesItsCode)
{
    ResLibrary res;
    // Each category and value pair gets a fresh dialog, because each dialog object is run modally
    // once here.
    for (size_t row = 0; row < Categories().size(); ++row) {
        const CategoryCase& c = Categories()[row];
        for (size_t i = 0; i < c.values.size(); ++i) {
            SCOPED_TRACE(std::to_string(row) + "/" + std::to_string(i));
            CColumnContentsDlg dlg(res.h);
            qeltest::StrictScript script;
            script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
                d.select(IDC_COLUMN_CATEGORIES, static_cast<int>(row));
                d.select(IDC_COLUMN_VALUES, static_cast<int>(i));
                d.click(IDOK);
            });
            ASSERT_EQ(dlg.DoModal(), IDOK);
            // For example, row 5 with value 9 (Lines, End X) must give 55, while the number edits
            // keep their preset 1.
            EXPECT_EQ(dlg.Column().valueType, c.codes[i]);
            EXPECT_EQ(dlg.Column().imageNumber, 1);
            EXPECT_EQ(dlg.Column().objectNumber, 1);
        }
    }
}

TEST(ColumnContentsDlg, ASpotColumnTakesItsHeaderFromTheObjectNumber)
{
    ResLibrary res;
    // Seeding twice with the same value makes the dialog's own draw repeat the first draw, so the
    // new column's id can be predicted exactly.
    qel::SeedRandomId(4711);
    const auto expectedId = static_cast<std::int32_t>(qel::CreateRandomId());
    qel::SeedRandomId(4711);
    CColumnContentsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 4);
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"Spots 1 Value");
        d.setText(IDC_COLUMN_OBJECT, u"");
        d.type(IDC_COLUMN_OBJECT, u"2");
        // The header follows the object number as it is typed, and on the next step follows the
        // chosen value.
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"Spots 2 Value");
        d.select(IDC_COLUMN_VALUES, 1);
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"Spots 2 Emissivity");
        d.type(IDC_COLUMN_IMAGE, u"13");
        qeltest::PngPixels png;
        EXPECT_TRUE(addintest::DrawToPng(d.hwnd(), "sumtable_column_208_spot.png", png));
        d.click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    const SumColumn& column = dlg.Column();
    // 33 is the code the table pairs with Spots and Emissivity.
    EXPECT_EQ(column.valueType, 33);
    EXPECT_EQ(column.imageNumber, 13);
    EXPECT_EQ(column.objectNumber, 2);
    // Spots tick the label box as soon as they are chosen, so the saved column uses the label.
    EXPECT_EQ(column.useLabel, 1);
    EXPECT_EQ(column.header, u"Spots 2 Emissivity");
    // The id comes from the add-in's one generator.
    EXPECT_EQ(column.id, expectedId);
    EXPECT_NE(column.id, 0);
}

TEST(ColumnContentsDlg, AFreeColumnHasAnEmptyHeaderAndNumbersOfOne)
{
    ResLibrary res;
    CColumnContentsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 0);
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"Page number");
        // Choosing "Free column" empties the header and leaves the label box and both number edits
        // closed.
        d.select(IDC_COLUMN_VALUES, 1);
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"");
        EXPECT_FALSE(d.enabled(IDC_COLUMN_USE_LABEL));
        EXPECT_EQ(d.checked(IDC_COLUMN_USE_LABEL), kUnchecked);
        EXPECT_FALSE(d.enabled(IDC_COLUMN_IMAGE));
        EXPECT_FALSE(d.enabled(IDC_COLUMN_OBJECT));
        d.click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Column().valueType, 98);
    EXPECT_EQ(dlg.Column().imageNumber, 1);
    EXPECT_EQ(dlg.Column().objectNumber, 1);
    EXPECT_EQ(dlg.Column().useLabel, 0);
    EXPECT_EQ(dlg.Column().header, u"");
}

TEST(ColumnContentsDlg, RefusesNumbersATagCannotHoldAndStaysOpen)
{
    struct Case {
        const char* name;
        const char16_t* image;
        const char16_t* object;
        bool imageRefused;  // else the object number is
    };
    // Numbers are read as the C library reads them: blanks, a sign, then digits.
    const Case cases[] = {
        {"object 0", u"1", u"0", false},
        {"object x", u"1", u"x", false},
        {"object 36", u"1", u"36", false},
        {"object negative", u"1", u"-2", false},
        {"object beyond 32 bits", u"1", u"99999999999", false},
        {"object empty", u"1", u"", false},
        {"image 0", u"0", u"1", true},
        {"image 36", u"36", u"1", true},
        {"image empty", u"", u"1", true},
        {"image beyond 32 bits", u"4294967297", u"1", true},
    };
    ResLibrary res;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CColumnContentsDlg dlg(res.h);
        HWND dialogWindow = nullptr;
        qeltest::StrictScript script;
        script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
            dialogWindow = d.hwnd();
            // Lines opens both number edits and chooses its first value, so the accepted OK gives
            // code 42.
            d.select(IDC_COLUMN_CATEGORIES, 5);
            d.setText(IDC_COLUMN_IMAGE, c.image);
            d.setText(IDC_COLUMN_OBJECT, c.object);
            d.click(IDOK);
            // After the warning the dialog is still open and the focus is in the refused edit, so
            // the user can correct it in place.
            ASSERT_TRUE(d.isOpen());
            EXPECT_EQ(d.focusId(), c.imageRefused ? IDC_COLUMN_IMAGE : IDC_COLUMN_OBJECT);
            // Put right, the same OK goes through.
            d.setText(IDC_COLUMN_IMAGE, u"35");
            // The leading blank, the sign and the trailing letters are all accepted, and the
            // object number is read as 7.
            d.setText(IDC_COLUMN_OBJECT, u" +7th");
            d.click(IDOK);
        });
        // One warning per case, answered with OK. It is owned by the contents dialog and carries
        // the warning icon.
        script.messageBox([&](const MessageBoxRecord& box) {
            EXPECT_EQ(box.text, c.imageRefused ? u"Please enter an image number from 1 to 35."
                                               : u"Please enter an object number from 1 to 35.");
            EXPECT_EQ(box.caption, u"Dovrant");
            EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
            EXPECT_EQ(box.owner, dialogWindow);
            return IDOK;
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.Column().valueType, 42);
        EXPECT_EQ(dlg.Column().imageNumber, 35);
        EXPECT_EQ(dlg.Column().objectNumber, 7);
    }
}

TEST(ColumnContentsDlg, TheImageNumberTakesDigitsOnly)
{
    ResLibrary res;
    CColumnContentsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 1);
        // The edit keeps only the digits as they are typed: the x and the minus sign are dropped,
        // leaving "24".
        d.type(IDC_COLUMN_IMAGE, u"x-24");
        EXPECT_EQ(d.text(IDC_COLUMN_IMAGE), u"24");
        d.click(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(ColumnContentsDlg, EditingAColumnSelectsItsValueAndRestoresWhatItHeld)
{
    struct Case {
        SumColumn column;
        int category, value;  // -1: a code the lists do not offer
        bool boxEnabled;
        // The label box state the dialog should show for the stored column.
        UINT box;
    };
    const Case cases[] = {
        {Column(85, 2, 3, u"Remarks"), 2, 0, true, kUnchecked},
        {Column(98, 1, 1, u"Notes"), 0, 1, false, kUnchecked},
        {Column(97, 1, 1, u"Page"), 0, 0, false, kUnchecked},
        {Column(62, 1, 4, u"Coldest", 1), 6, 1, true, kChecked},
        {Column(60, 2, 1, u"Where", 0), 5, 13, true, kUnchecked},
        {Column(25, 3, 1, u"Zoom factor"), 1, 15, false, kUnchecked},
        {Column(9, 1, 1, u"Optics"), 3, 8, false, kUnchecked},
        {Column(86, 1, 2, u"dT", 1), 8, 0, true, kChecked},
        // Codes a tag may hold that the lists do not offer.
        {Column(36, 1, 2, u"Param"), -1, -1, true, kUnchecked},
        {Column(1295, 1, 1, u"ZZ"), -1, -1, false, kUnchecked},
    };
    ResLibrary res;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column.valueType));
        // The dialog is given a pointer to a copy. After Cancel the copy must still equal the
        // case's column, so Cancel writes nothing back.
        SumColumn edited = c.column;
        CColumnContentsDlg dlg(res.h, &edited);
        qeltest::StrictScript script;
        script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
            EXPECT_EQ(d.selection(IDC_COLUMN_CATEGORIES), c.category);
            if (c.category >= 0) {
                EXPECT_EQ(d.selectedRows(IDC_COLUMN_VALUES), std::vector<int>{c.value});
            }
            EXPECT_EQ(d.enabled(IDOK), c.category >= 0);
            EXPECT_EQ(d.text(IDC_COLUMN_HEADER), c.column.header);
            // The stored numbers are shown as decimal text, e.g. object number 4 as "4".
            EXPECT_EQ(d.text(IDC_COLUMN_IMAGE), win::AnsiToWide(std::to_string(c.column.imageNumber)));
            EXPECT_EQ(d.text(IDC_COLUMN_OBJECT), win::AnsiToWide(std::to_string(c.column.objectNumber)));
            EXPECT_EQ(d.enabled(IDC_COLUMN_USE_LABEL), c.boxEnabled);
            EXPECT_EQ(d.checked(IDC_COLUMN_USE_LABEL), c.box);
            // When an existing column is opened, the header edit starts enabled in every case,
            // including those whose label box is ticked.
            EXPECT_TRUE(d.enabled(IDC_COLUMN_HEADER));
            if (c.column.valueType == 85) {
                qeltest::PngPixels png;
                EXPECT_TRUE(addintest::DrawToPng(d.hwnd(), "sumtable_column_208_edit.png", png));
            }
            d.click(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(edited, c.column);
    }
}

TEST(ColumnContentsDlg, OkOnAnEditedColumnChangesItsFieldsButNotItsId)
{
    ResLibrary res;
    // The id is 0 going in, and OK must leave it 0: an edit keeps the column's id and does not
    // draw a new one.
    SumColumn edited = Column(33, 1, 2, u"Eps", 0, 0);
    CColumnContentsDlg dlg(res.h, &edited);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 7);  // isotherms
        d.select(IDC_COLUMN_VALUES, 1);
        d.setText(IDC_COLUMN_OBJECT, u"3");
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"Isotherms 3 Interval width");
        d.click(IDC_COLUMN_USE_LABEL);  // untick: the header may be typed
        d.setText(IDC_COLUMN_HEADER, u"Band");
        d.click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Isotherms with value 1 gives 84. The typed header and the cleared label flag replace the old
    // fields, and the object number becomes 3.
    EXPECT_EQ(edited, Column(84, 1, 3, u"Band", 0, 0));
}

TEST(ColumnContentsDlg, TheLabelBoxMakesTheHeaderOrFreesItsEdit)
{
    ResLibrary res;
    CColumnContentsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 6);  // areas
        // Areas take an object number, so the generated header follows it: "Areas 4 Maximum".
        d.setText(IDC_COLUMN_OBJECT, u"4");
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"Areas 4 Maximum");
        // Unticked with nothing selected in the edit: the text stays.
        d.click(IDC_COLUMN_USE_LABEL);
        EXPECT_TRUE(d.enabled(IDC_COLUMN_HEADER));
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"Areas 4 Maximum");
        // Ticked again: the label's own header, whatever the category.
        d.click(IDC_COLUMN_USE_LABEL);
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"Text comments 4 Results");
        EXPECT_FALSE(d.enabled(IDC_COLUMN_HEADER));
        // Unticked with part of the text selected: that part goes.
        SendMessageW(d.item(IDC_COLUMN_HEADER), EM_SETSEL, 0, 14);
        d.click(IDC_COLUMN_USE_LABEL);
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"4 Results");
        EXPECT_TRUE(d.enabled(IDC_COLUMN_HEADER));
        d.click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The header text does not change the category, so the value is still Areas Maximum, 61.
    EXPECT_EQ(dlg.Column().valueType, 61);
    EXPECT_EQ(dlg.Column().useLabel, 0);
    EXPECT_EQ(dlg.Column().header, u"4 Results");
}

TEST(ColumnContentsDlg, LeavingACategoryWithLabelsOpensTheHeaderAgain)
{
    ResLibrary res;
    CColumnContentsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        // Spots tick the label box, which closes the header edit; moving to Page, which has no
        // object number, opens it again for typing.
        d.select(IDC_COLUMN_CATEGORIES, 4);
        EXPECT_FALSE(d.enabled(IDC_COLUMN_HEADER));
        d.select(IDC_COLUMN_CATEGORIES, 0);
        EXPECT_TRUE(d.enabled(IDC_COLUMN_HEADER));
        d.type(IDC_COLUMN_HEADER, u"Sheet");
        d.click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Column().valueType, 97);
    EXPECT_EQ(dlg.Column().header, u"Sheet");
}

TEST(ColumnContentsDlg, ClearingTheCategoryClosesOkAndTheEdits)
{
    ResLibrary res;
    CColumnContentsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 4);
        // Clicking the empty space under the rows clears the category selection, and with it OK,
        // both number edits and the label box.
        ClickBelowRows(d, IDC_COLUMN_CATEGORIES);
        EXPECT_EQ(d.selection(IDC_COLUMN_CATEGORIES), -1);
        EXPECT_FALSE(d.enabled(IDOK));
        EXPECT_FALSE(d.enabled(IDC_COLUMN_IMAGE));
        EXPECT_FALSE(d.enabled(IDC_COLUMN_OBJECT));
        EXPECT_FALSE(d.enabled(IDC_COLUMN_USE_LABEL));
        EXPECT_EQ(d.checked(IDC_COLUMN_USE_LABEL), kUnchecked);
        d.click(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(ColumnContentsDlg, OkWithoutACategoryAddsNoColumn)
{
    // The values of the last category stay listed when the category loses its selection,
    // and picking one of them opens OK again.
    ResLibrary res;
    // The Columns dialog drives this case: its Add opens the contents dialog scripted next, and
    // once that closes the list is checked and OK is clicked.
    CColumnsDlg columns(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMNS, [&](Dialog& d) {
        d.click(IDC_COLUMNS_ADD);
        EXPECT_TRUE(d.items(IDC_COLUMNS_LIST).empty());
        d.click(IDOK);
    });
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 4);
        ClickBelowRows(d, IDC_COLUMN_CATEGORIES);
        // Value 2 of the still-listed Spots values re-enables OK even though no category is
        // selected.
        d.select(IDC_COLUMN_VALUES, 2);
        ASSERT_TRUE(d.enabled(IDOK));
        d.click(IDOK);
        EXPECT_FALSE(d.isOpen());
    });
    ASSERT_EQ(columns.DoModal(), IDOK);
    // The contents dialog closed with OK, yet no column was appended, because it had no category.
    EXPECT_EQ(columns.GetColumn(0), nullptr);
}

// Columns (207)

TEST(ColumnsDlg, OpensWithItsColumnsNumberedAndNothingSelected)
{
    ResLibrary res;
    CColumnsDlg dlg(res.h, {Column(33, 1, 2, u"Emissivity"), Column(97, 1, 1, u"Page")});
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMNS, [&](Dialog& d) {
        EXPECT_EQ(d.caption(), u"Summary Table Columns");
        EXPECT_EQ(d.text(IDC_COLUMNS_GROUP), u"Table columns");
        EXPECT_EQ(d.text(IDC_COLUMNS_ADD), u"&Add...");
        EXPECT_EQ(d.text(IDC_COLUMNS_EDIT), u"&Edit...");
        EXPECT_EQ(d.text(IDC_COLUMNS_DELETE), u"&Delete");
        EXPECT_EQ(d.text(IDOK), u"OK");
        EXPECT_EQ(d.text(IDCANCEL), u"Cancel");
        const int width = WindowWidth(d.item(IDC_COLUMNS_LIST));
        // The No. and Header columns take 20 and 79 percent of the list's window width, with
        // integer division; a 300-pixel list would give 60 and 237.
        EXPECT_EQ(ColumnWidth(d, IDC_COLUMNS_LIST, 0), width * 20 / 100);
        EXPECT_EQ(ColumnWidth(d, IDC_COLUMNS_LIST, 1), width * 79 / 100);
        LVCOLUMNW column{};
        char16_t title[64] = {};
        column.mask = LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = 64;
        SendMessageW(d.item(IDC_COLUMNS_LIST), LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        EXPECT_EQ(std::u16string(title), u"No.");
        SendMessageW(d.item(IDC_COLUMNS_LIST), LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
        EXPECT_EQ(std::u16string(title), u"Header");
        // The No. column is each row's position counted from 1, not a stored field.
        EXPECT_EQ(d.items(IDC_COLUMNS_LIST), (Texts{u"1", u"2"}));
        EXPECT_EQ(d.cell(IDC_COLUMNS_LIST, 0, 1), u"Emissivity");
        EXPECT_EQ(d.cell(IDC_COLUMNS_LIST, 1, 1), u"Page");
        EXPECT_EQ(d.selection(IDC_COLUMNS_LIST), -1);
        EXPECT_FALSE(d.enabled(IDC_COLUMNS_EDIT));
        EXPECT_FALSE(d.enabled(IDC_COLUMNS_DELETE));
        d.select(IDC_COLUMNS_LIST, 1);
        EXPECT_TRUE(d.enabled(IDC_COLUMNS_EDIT));
        EXPECT_TRUE(d.enabled(IDC_COLUMNS_DELETE));
        qeltest::PngPixels png;
        EXPECT_TRUE(addintest::DrawToPng(d.hwnd(), "sumtable_columns_207.png", png));
        // Clicking below the rows drops the selection, and Edit and Delete close with it.
        ClickBelowRows(d, IDC_COLUMNS_LIST);
        EXPECT_FALSE(d.enabled(IDC_COLUMNS_EDIT));
        EXPECT_FALSE(d.enabled(IDC_COLUMNS_DELETE));
        d.click(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Columns().size(), 2u);
}

TEST(ColumnsDlg, AddAppendsTheNewColumnSelectedInTheList)
{
    ResLibrary res;
    CColumnsDlg dlg(res.h, {Column(97, 1, 1, u"Page")});
    HWND columnsWindow = nullptr;
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMNS, [&](Dialog& d) {
        columnsWindow = d.hwnd();
        // This Add runs the first contents script below. The new row is appended with the header
        // that dialog made and is selected.
        d.click(IDC_COLUMNS_ADD);
        EXPECT_EQ(d.items(IDC_COLUMNS_LIST), (Texts{u"1", u"2"}));
        EXPECT_EQ(d.cell(IDC_COLUMNS_LIST, 1, 1), u"Spots 2 Value");
        EXPECT_EQ(d.selectedRows(IDC_COLUMNS_LIST), std::vector<int>{1});
        EXPECT_TRUE(d.enabled(IDC_COLUMNS_EDIT));
        EXPECT_TRUE(d.enabled(IDC_COLUMNS_DELETE));
        // Cancel in the contents adds nothing.
        d.click(IDC_COLUMNS_ADD);
        EXPECT_EQ(d.items(IDC_COLUMNS_LIST).size(), 2u);
        d.click(IDOK);
    });
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        // The contents dialog is owned by the Columns dialog's window.
        EXPECT_EQ(d.owner(), columnsWindow);
        d.select(IDC_COLUMN_CATEGORIES, 4);
        d.setText(IDC_COLUMN_OBJECT, u"2");
        d.click(IDOK);
    });
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 1);
        d.click(IDCANCEL);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_NE(dlg.GetColumn(1), nullptr);
    EXPECT_EQ(dlg.GetColumn(2), nullptr);
    const SumColumn& added = *dlg.GetColumn(1);
    EXPECT_EQ(added.valueType, 32);
    EXPECT_EQ(added.imageNumber, 1);
    EXPECT_EQ(added.objectNumber, 2);
    EXPECT_EQ(added.useLabel, 1);
    EXPECT_NE(added.id, 0);
}

TEST(ColumnsDlg, HoldsAtMostEightColumns)
{
    ResLibrary res;
    SumColumnList eight;
    for (int i = 1; i <= 8; ++i) eight.push_back(Column(97, 1, 1, u"P" + win::AnsiToWide(std::to_string(i))));
    CColumnsDlg dlg(res.h, eight);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMNS, [&](Dialog& d) {
        // With eight columns already listed, Add shows the limit message handled below and opens
        // no contents dialog. The single contents script is used by the Add made after the delete.
        d.click(IDC_COLUMNS_ADD);
        EXPECT_EQ(d.items(IDC_COLUMNS_LIST).size(), 8u);
        d.select(IDC_COLUMNS_LIST, 0);
        d.click(IDC_COLUMNS_DELETE);
        d.click(IDC_COLUMNS_ADD);
        EXPECT_EQ(d.items(IDC_COLUMNS_LIST), (Texts{u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"}));
        // The added Formulas column fills the eighth place again, and the rows are renumbered 1 to
        // 8 after the first row was deleted.
        EXPECT_EQ(d.cell(IDC_COLUMNS_LIST, 7, 1), u"Formulas 1 Result");
        // A third Add at eight columns shows the limit message a second time, answered by the
        // plain IDOK handler below.
        d.click(IDC_COLUMNS_ADD);
        d.click(IDOK);
    });
    script.messageBox([&](const MessageBoxRecord& box) {
        EXPECT_EQ(box.text, u"A summary table has at most 8 columns.");
        EXPECT_EQ(box.caption, u"Zeltrava Dovrant 7.0");
        // The limit message uses the information icon, where the refused numbers in 208 use the
        // warning icon.
        EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
        return IDOK;
    });
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 9);
        d.click(IDOK);
    });
    script.messageBox(IDOK);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(dlg.Columns().size(), 8u);
    // The deleted first column P1 is gone, so P2 now leads and the Formulas column (code 96) is
    // last.
    EXPECT_EQ(dlg.GetColumn(0)->header, u"P2");
    EXPECT_EQ(dlg.GetColumn(7)->valueType, 96);
    EXPECT_EQ(dlg.GetColumn(8), nullptr);
}

TEST(ColumnsDlg, DeletingRenumbersTheRowsLeft)
{
    ResLibrary res;
    CColumnsDlg dlg(res.h, {Column(33, 1, 2, u"A"), Column(1, 1, 1, u"B"), Column(98, 1, 1, u"C")});
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMNS, [&](Dialog& d) {
        d.select(IDC_COLUMNS_LIST, 1);
        d.click(IDC_COLUMNS_DELETE);
        // Deleting the middle row moves C up, and the remaining rows are renumbered 1 and 2.
        EXPECT_EQ(d.items(IDC_COLUMNS_LIST), (Texts{u"1", u"2"}));
        EXPECT_EQ(d.cell(IDC_COLUMNS_LIST, 0, 1), u"A");
        EXPECT_EQ(d.cell(IDC_COLUMNS_LIST, 1, 1), u"C");
        // The row went with its selection.
        EXPECT_FALSE(d.enabled(IDC_COLUMNS_EDIT));
        EXPECT_FALSE(d.enabled(IDC_COLUMNS_DELETE));
        d.click(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(dlg.Columns().size(), 2u);
    EXPECT_EQ(*dlg.GetColumn(0), Column(33, 1, 2, u"A"));
    EXPECT_EQ(*dlg.GetColumn(1), Column(98, 1, 1, u"C"));
    EXPECT_EQ(dlg.GetColumn(2), nullptr);
}

TEST(ColumnsDlg, EditByButtonOrDoubleClickShowsTheNewHeader)
{
    ResLibrary res;
    CColumnsDlg dlg(res.h, {Column(33, 1, 2, u"Eps"), Column(97, 1, 1, u"Page")});
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMNS, [&](Dialog& d) {
        d.select(IDC_COLUMNS_LIST, 0);
        // Edit opens the first contents script for row 0. Changing the object number to 5 rewrites
        // the header to "Spots 5 Emissivity", and the stored column comes back with useLabel 1.
        d.click(IDC_COLUMNS_EDIT);
        EXPECT_EQ(d.cell(IDC_COLUMNS_LIST, 0, 1), u"Spots 5 Emissivity");
        EXPECT_EQ(d.selectedRows(IDC_COLUMNS_LIST), std::vector<int>{0});
        // A double-click on row 1 opens the second contents script with Page already selected and
        // selects that row in the list.
        d.doubleClickRow(IDC_COLUMNS_LIST, 1);
        EXPECT_EQ(d.cell(IDC_COLUMNS_LIST, 1, 1), u"Page of");
        EXPECT_EQ(d.selectedRows(IDC_COLUMNS_LIST), std::vector<int>{1});
        // Cancel in the contents leaves the row and its column.
        d.click(IDC_COLUMNS_EDIT);
        EXPECT_EQ(d.cell(IDC_COLUMNS_LIST, 1, 1), u"Page of");
        d.click(IDOK);
    });
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        EXPECT_EQ(d.text(IDC_COLUMN_HEADER), u"Eps");
        d.setText(IDC_COLUMN_OBJECT, u"5");
        d.click(IDOK);
    });
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        EXPECT_EQ(d.selection(IDC_COLUMN_CATEGORIES), 0);
        d.setText(IDC_COLUMN_HEADER, u"Page of");
        d.click(IDOK);
    });
    script.dialog(IDD_SUMTABLE_COLUMN, [&](Dialog& d) {
        d.select(IDC_COLUMN_VALUES, 1);
        d.click(IDCANCEL);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(*dlg.GetColumn(0), Column(33, 1, 5, u"Spots 5 Emissivity", 1));
    EXPECT_EQ(*dlg.GetColumn(1), Column(97, 1, 1, u"Page of"));
}

TEST(ColumnsDlg, CancelEndsWithCancelAndAFreshDialogStartsFromTheGivenColumns)
{
    ResLibrary res;
    const SumColumnList given = {Column(33, 1, 2, u"A"), Column(97, 1, 1, u"B")};
    CColumnsDlg dlg(res.h);
    // SetColumns gives the columns the next DoModal starts from.
    dlg.SetColumns(given);
    qeltest::StrictScript script;
    script.dialog(IDD_SUMTABLE_COLUMNS, [&](Dialog& d) {
        d.select(IDC_COLUMNS_LIST, 0);
        d.click(IDC_COLUMNS_DELETE);
        // Escape ends the dialog like Cancel, so DoModal returns IDCANCEL after the delete.
        d.escape();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(given.size(), 2u);
    // Setting the given columns again makes the second run start with both rows, whatever the
    // first run deleted.
    dlg.SetColumns(given);
    script.dialog(IDD_SUMTABLE_COLUMNS, [&](Dialog& d) {
        EXPECT_EQ(d.items(IDC_COLUMNS_LIST), (Texts{u"1", u"2"}));
        d.click(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The second run changed nothing before Cancel, so the dialog's columns still equal the given
    // two.
    EXPECT_EQ(dlg.Columns(), given);
}

}  // namespace sumtable_dialogs_test
