// The right click in a document. The word processor asks its add-ins before it opens its
// own context menu; a menu of ours, or of a viewer's table manager, takes its place.
#include "RightClick.h"

#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "AddinBars.h"
#include "DialogText.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "SumTable.h"
#include "TavWordAddinObject.h"
#include "com/atl.h"
#include "win/dialog.h"
#include "word/wrappers.h"

namespace tavaddin {

namespace {

constexpr long kInfoWithInTable = 12;
constexpr long kBordersDialog = 189;
constexpr long kTablePropertiesDialog = 828;
constexpr UINT kSumTableMenuTexts[] = {5073, 5074, 5229, 5230};

std::u16string Text(const CComBSTR& b)
{
    return b.m_str ? std::u16string(reinterpret_cast<const char16_t*>(b.m_str), b.Length()) : std::u16string();
}

// Shows one of the word processor's built-in dialogs and applies what it chose.
void ShowWordDialog(Word::_Application* app, long number)
{
    CComPtr<Word::Dialogs> dialogs;
    Word::CheckHr(app->get_Dialogs(&dialogs));
    if (!dialogs) return;
    CComPtr<Word::Dialog> dialog;
    Word::CheckHr(dialogs->Item(number, &dialog));
    if (!dialog) return;
    CComVariant timeOut = Word::vtMissing();
    long button = 0;
    Word::CheckHr(dialog->Show(&timeOut, &button));
    Word::CheckHr(dialog->Update());
}

// The viewers of the connected sinks, in ascending identifier. Taken before any of them
// is asked: a menu's modal loop may connect or let go of viewers meanwhile.
std::vector<CComPtr<IQelIRViewer3>> ConnectedViewers(CTavWordAddinObject& addin)
{
    std::vector<CComPtr<IQelIRViewer3>> viewers;
    for (const auto& [id, sink] : addin.ViewerSinks().filed)
        if (sink && sink->Held()) viewers.emplace_back(sink->Held());
    return viewers;
}

// Offers the click to each viewer's table manager in turn; the first that shows its menu
// takes it and its viewer is marked changed. Whether one took it.
template <class Ask>
bool OfferToTableManagers(CTavWordAddinObject& addin, Ask ask)
{
    for (const CComPtr<IQelIRViewer3>& viewer : ConnectedViewers(addin)) {
        CComPtr<IUnknown> manager;
        Word::CheckHr(viewer->get_IQelTableMgr(&manager));
        if (!manager) continue;
        CComPtr<IQelTableManager2> tables;
        Word::CheckHr(manager->QueryInterface(IID_IQelTableManager2, reinterpret_cast<void**>(&tables)));
        LONG shown = 0;
        Word::CheckHr(ask(tables.p, &shown));
        if (!shown) continue;
        Word::CheckHr(viewer->put_QelDirty(1));
        return true;
    }
    return false;
}

// The summary table's menu at the cursor, and the chosen command carried out on the
// table filed under that key, when it is still filed as that object: the menu's modal
// loop may have emptied the list.
void RunSumTableMenu(CTavWordAddinObject& addin, const std::u16string& key, CSumTable* table,
                     const std::u16string& name)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    const int command = ShowSumTableMenu(addin.ResModule(), cursor, addin.HiddenWindow());
    if (command <= 0) return;
    const auto it = addin.SumTables().find(key);
    if (it == addin.SumTables().end() || it->second.get() != table) return;
    switch (command) {
    case kSumTableBorders: ShowWordDialog(addin.Application(), kBordersDialog); break;
    case kSumTableProperties: ShowWordDialog(addin.Application(), kTablePropertiesDialog); break;
    case kSumTableColumns: table->EditColumns(name); break;
    case kSumTableUpdate: table->Update(&addin); break;
    default: break;
    }
}

void AnswerRightClick(CTavWordAddinObject& addin, Word::Selection* sel, VARIANT_BOOL* cancel)
{
    Word::_Application* app = addin.Application();
    if (!app) return;
    CComVariant inTable;
    Word::CheckHr(sel->Information(kInfoWithInTable, &inTable));
    Word::CheckHr(inTable.ChangeType(VT_BOOL));
    if (inTable.boolVal != VARIANT_FALSE) {
        CComPtr<Word::Tables> tables;
        Word::CheckHr(sel->get_Tables(&tables));
        CComPtr<Word::Table> firstTable;
        Word::CheckHr(tables->Item(1, &firstTable));
        CComPtr<Word::Bookmarks> bookmarks;
        Word::CheckHr(sel->get_Bookmarks(&bookmarks));
        Word::CheckHr(bookmarks->put_ShowHidden(VARIANT_TRUE));
        long count = 0;
        Word::CheckHr(bookmarks->get_Count(&count));
        for (long i = 1; i <= count; ++i) {
            CComVariant index(static_cast<short>(i));
            CComPtr<Word::Bookmark> bookmark;
            Word::CheckHr(bookmarks->Item(&index, &bookmark));
            CComBSTR nameText;
            Word::CheckHr(bookmark->get_Name(&nameText));
            const std::u16string name = Text(nameText);
            CComPtr<Word::_Document> active;
            Word::CheckHr(app->get_ActiveDocument(&active));
            CComBSTR path, docName;
            Word::CheckHr(active->get_Path(&path));
            Word::CheckHr(active->get_Name(&docName));
            const std::u16string key = name + u";" + Text(path) + u"\\" + Text(docName);

            auto& sumTables = addin.SumTables();
            if (const auto it = sumTables.find(key); it != sumTables.end()) {
                CBarsBusyGuard guard(addin.Bars());
                // Ours from here on, whatever the menu brings: a dismissed menu too.
                *cancel = VARIANT_TRUE;
                if (CSumTable* table = it->second.get()) RunSumTableMenu(addin, key, table, name);
            } else if (name.starts_with(u"_stb")) {
                CBarsBusyGuard guard(addin.Bars());
                auto made = std::make_unique<CSumTable>();
                // A tag that does not read as columns is no summary table of ours: the
                // word processor's menu opens.
                if (made->Attach(app, firstTable, name, addin.ResModule(), false) == E_INVALIDARG) continue;
                *cancel = VARIANT_TRUE;
                CSumTable* table = made.get();
                sumTables[key] = std::move(made);
                RunSumTableMenu(addin, key, table, name);
            } else if (name.starts_with(u"_Tb")) {
                const LONG id = TableIdOfBookmark(name);
                if (OfferToTableManagers(addin, [id](IQelTableManager2* t, LONG* shown) {
                        return t->ShowTablePopUp(id, shown);
                    }))
                    *cancel = VARIANT_TRUE;
            }
        }
    }

    CComPtr<Word::_Document> active;
    Word::CheckHr(app->get_ActiveDocument(&active));
    CComPtr<Word::Fields> fields;
    Word::CheckHr(active->get_Fields(&fields));
    long fieldCount = 0;
    Word::CheckHr(fields->get_Count(&fieldCount));
    if (fieldCount <= 0) return;
    CComPtr<Word::Field> field;
    Word::CheckHr(fields->Item(1, &field));
    while (field) {
        CComPtr<Word::Range> result;
        Word::CheckHr(field->get_Result(&result));
        long resultStart = 0, resultEnd = 0;
        Word::CheckHr(result->get_Start(&resultStart));
        Word::CheckHr(result->get_End(&resultEnd));
        CComPtr<Word::Range> selRange;
        Word::CheckHr(sel->get_Range(&selRange));
        long selStart = 0, selEnd = 0;
        Word::CheckHr(selRange->get_Start(&selStart));
        Word::CheckHr(selRange->get_End(&selEnd));
        if (resultStart <= selStart && resultEnd >= selEnd) {
            CComPtr<Word::Range> code;
            Word::CheckHr(field->get_Code(&code));
            CComBSTR codeText;
            Word::CheckHr(code->get_Text(&codeText));
            if (OfferToTableManagers(addin, [&codeText](IQelTableManager2* t, LONG* shown) {
                    return t->ShowFieldPopUp(codeText, shown);
                })) {
                *cancel = VARIANT_TRUE;
                return;
            }
        }
        CComPtr<Word::Field> next;
        Word::CheckHr(field->get_Next(&next));
        field = next;
    }
}

}  // namespace

int ShowSumTableMenu(HMODULE resModule, POINT at, HWND owner)
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return -1;
    UINT command = kSumTableBorders;
    for (UINT textId : kSumTableMenuTexts) {
        std::string text = LoadResText(resModule, textId);
        MENUITEMINFOA item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
        item.fType = MFT_STRING;
        item.fState = MFS_ENABLED;
        item.wID = command;
        item.dwTypeData = text.data();
        item.cch = static_cast<UINT>(text.size());
        InsertMenuItemA(menu, command - 1, TRUE, &item);
        ++command;
    }
    const int chosen =
        static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
    DestroyMenu(menu);
    return chosen;
}

LONG TableIdOfBookmark(std::u16string_view name)
{
    constexpr std::u16string_view kPrefix = u"_Tb";
    if (!name.starts_with(kPrefix)) return 0;
    long long value = 0;
    for (char16_t c : name.substr(kPrefix.size())) {
        if (c < u'0' || c > u'9') break;
        value = value * 10 + (c - u'0');
        if (value > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    }
    return static_cast<LONG>(value);
}

void OnWindowBeforeRightClick(CTavWordAddinObject& addin, IDispatch* selection, VARIANT_BOOL* cancel)
{
    // The menus' modal loops may let the word processor disconnect the add-in meanwhile.
    CComPtr<ITavWordAddinObject> alive(&addin);
    addin.HiddenWindow();
    if (!selection || !cancel) return;
    try {
        CComPtr<Word::Selection> sel;
        Word::CheckHr(selection->QueryInterface(Word::IID_Selection, reinterpret_cast<void**>(&sel)));
        AnswerRightClick(addin, sel, cancel);
    } catch (const _com_error&) {
    } catch (const std::exception&) {
    }
}

}  // namespace tavaddin
