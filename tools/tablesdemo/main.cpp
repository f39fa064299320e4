// qeltablesdemo <folder>: the result tables' dialogs played by a scripted user and drawn to
// PNG files in <folder>, beside what the other demos draw. The Table Items dialog opens over
// a table's selection with image values, object parameters, text comments and three
// measurement kinds switched on, shows the values of the Lines category and is cancelled;
// the picture is dialogs-table-items.png. The Field Contents dialog opens for a new field of
// an image with two lines, the Lines kind and its Maximum chosen and "Show Label" checked,
// and is cancelled; the picture is dialogs-field-contents.png.
#include <cstdio>
#include <string>

#include "FieldContentsDlg.h"
#include "ItemSelection.h"
#include "TableItemsDlg.h"
#include "TablesDemo.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"

namespace tablesdemo {

std::vector<Part>& Parts()
{
    static std::vector<Part> parts;
    return parts;
}

}  // namespace tablesdemo

namespace {

namespace fs = std::filesystem;

HMODULE LoadResources()
{
    const HMODULE resources = LoadLibraryW(u"TavResources.dll");
    if (!resources)
        std::fprintf(stderr, "qeltablesdemo: the resource library does not load: %s\n", win::LastLoadError().c_str());
    return resources;
}

// Opens a dialog through `show`, lets `act` play the user, draws the dialog to the file and
// cancels it; 0 when all went as planned.
template <typename Show, typename Act>
int DrawDialog(WORD templateId, const fs::path& png, Show show, Act act, const char* what)
{
    int failures = 0;
    HRESULT written = E_FAIL;
    {
        win::ui::Script script;
        script.setFailureHandler([&](const std::string& message) {
            std::fprintf(stderr, "qeltablesdemo: user interface: %s\n", message.c_str());
            ++failures;
        });
        script.dialog(templateId, [&](win::ui::Dialog& d) {
            act(d);
            written = win::WriteWindowPng(d.hwnd(), win::Utf8ToWide(png.string()).c_str());
            d.click(IDCANCEL);
        });
        if (show() != IDCANCEL) ++failures;
        if (script.stepsLeft() != 0) ++failures;
    }
    if (FAILED(written)) {
        std::fprintf(stderr, "qeltablesdemo: %s cannot be written (0x%08X)\n", png.string().c_str(),
                     static_cast<unsigned>(written));
        return 1;
    }
    std::printf("%s: %s\n", what, png.string().c_str());
    return failures == 0 ? 0 : 1;
}

int TableItemsDialog(const fs::path& folder)
{
    const HMODULE resources = LoadResources();
    if (!resources) return 1;
    CTableItems items;
    items.Init(resources);
    // The demo's own choice, whatever defaults the registry holds.
    for (int c = 0; c < IC_COUNT; ++c) {
        CItemList& list = items.List(static_cast<ItemCategory>(c));
        for (int i = 0; i < list.Count(); ++i) list.ItemAt(i)->selected = 0;
    }
    const std::pair<ItemCategory, std::vector<LONG>> chosen[] = {
        {IC_RESTABLE, {87, 88, 89, 90}}, {IC_IMAGE, {15, 16}}, {IC_OBJPARAMS, {1, 2, 3}}, {IC_TEXTCMTS, {85}},
        {IC_ANALYSIS, {91, 92, 93}},     {IC_SPOT, {32}},      {IC_LINE, {43, 44, 45}},   {IC_AREA, {61, 64}}};
    for (const auto& [category, ids] : chosen)
        for (LONG id : ids) items.List(category).ItemById(id)->selected = 1;

    const int result = DrawDialog(
        IDD_TABLE_ITEMS, folder / "dialogs-table-items.png", [&] { return items.ShowDialog(nullptr); },
        [](win::ui::Dialog& d) { d.selectNode(IDC_TI_TREE, {u"Result Table", u"Measurements", u"Lines"}); },
        "Table Items dialog, the Lines category shown");
    FreeLibrary(resources);
    return result;
}

int FieldContentsDialog(const fs::path& folder)
{
    const HMODULE resources = LoadResources();
    if (!resources) return 1;
    CFieldContents field;
    field.Init(resources);
    AnaRecordList lines(2);
    lines[0].id = 21;
    lines[0].label = u"Li1";
    lines[1].id = 22;
    lines[1].label = u"Li2";
    const AnaRecordList none;
    std::vector<TextCmtEntry> comments = {{u"Building", u"Hall 3", 0}};
    field.spots = field.areas = field.isotherms = field.deltas = field.formulas = &none;
    field.lines = &lines;
    field.textCmts = &comments;
    const int result = DrawDialog(
        IDD_FIELD_CONTENTS, folder / "dialogs-field-contents.png", [&] { return field.ShowDialog(nullptr); },
        [](win::ui::Dialog& d) {
            d.select(IDC_FC_OBJECTS, CFieldContents::FK_LINE);
            d.select(IDC_FC_VALUES, 1);
            d.click(IDC_FC_SHOW_LABEL);
        },
        "Field Contents dialog, a line's maximum chosen");
    FreeLibrary(resources);
    return result;
}

const tablesdemo::RegisterPart kTableItems("table items dialog", &TableItemsDialog);
const tablesdemo::RegisterPart kFieldContents("field contents dialog", &FieldContentsDialog);

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qeltablesdemo <folder>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    int failed = 0;
    for (const tablesdemo::Part& part : tablesdemo::Parts()) {
        if (part.run(folder) != 0) {
            std::fprintf(stderr, "qeltablesdemo: %s failed\n", part.name);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
