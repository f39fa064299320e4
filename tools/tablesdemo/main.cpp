// qeltablesdemo <folder>: the result tables' dialogs played by a scripted user and drawn to
// PNG files in <folder>, beside what the other demos draw. The Table Items dialog opens over
// a table's selection with image values, object parameters, text comments and three
// measurement kinds switched on, shows the values of the Lines category and is cancelled;
// the picture is dialogs-table-items.png.
#include <cstdio>
#include <string>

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

int TableItemsDialog(const fs::path& folder)
{
    const HMODULE resources = LoadLibraryW(u"TavResources.dll");
    if (!resources) {
        std::fprintf(stderr, "qeltablesdemo: the resource library does not load: %s\n", win::LastLoadError().c_str());
        return 1;
    }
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

    const fs::path png = folder / "dialogs-table-items.png";
    int failures = 0;
    HRESULT written = E_FAIL;
    {
        win::ui::Script script;
        script.setFailureHandler([&](const std::string& message) {
            std::fprintf(stderr, "qeltablesdemo: user interface: %s\n", message.c_str());
            ++failures;
        });
        script.dialog(IDD_TABLE_ITEMS, [&](win::ui::Dialog& d) {
            d.selectNode(IDC_TI_TREE, {u"Result Table", u"Measurements", u"Lines"});
            written = win::WriteWindowPng(d.hwnd(), win::Utf8ToWide(png.string()).c_str());
            d.click(IDCANCEL);
        });
        const INT_PTR answer = items.ShowDialog(nullptr);
        if (answer != IDCANCEL) ++failures;
        if (script.stepsLeft() != 0) ++failures;
    }
    FreeLibrary(resources);
    if (FAILED(written)) {
        std::fprintf(stderr, "qeltablesdemo: %s cannot be written (0x%08X)\n", png.string().c_str(),
                     static_cast<unsigned>(written));
        return 1;
    }
    std::printf("Table Items dialog, the Lines category shown: %s\n", png.string().c_str());
    return failures == 0 ? 0 : 1;
}

const tablesdemo::RegisterPart kTableItems("table items dialog", &TableItemsDialog);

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
