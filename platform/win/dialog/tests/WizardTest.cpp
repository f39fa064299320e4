// Wizards under the script: Next refused by a page, a jump over a page by template id,
// Back, the buttons a page asks for with the posted PSM_SETWIZBUTTONS, Finish refused
// once, the header texts of Wizard97, and Cancel asked about.
#include "DialogTestSupport.h"

#include "win/text.h"

using namespace dlgtest;

namespace {

enum : WORD { kPageName = 801, kPageOptions = 802, kPageDone = 803, kName = 31, kSkip = 32, kNote = 33 };

const DLGCONTROL kNameControls[] = {
    {kName, WC_EDITW, 8, 8, 120, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
    {kSkip, WC_BUTTONW, 8, 26, 120, 10, u"Skip the options", 0, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
};
const DLGCONTROL kNoteControls[] = {
    {kNote, WC_STATICW, 8, 8, 160, 10, u"Nothing more to ask.", 0, WS_VISIBLE, 0},
};
const DLGTABLE kNamePage = {kPageName, 200, 80, WS_CHILD, u"Name", 0, nullptr, 0, kNameControls, 2};
const DLGTABLE kOptionsPage = {kPageOptions, 200, 80, WS_CHILD, u"Options", 0, nullptr, 0, kNoteControls, 1};
const DLGTABLE kDonePage = {kPageDone, 200, 80, WS_CHILD, u"Done", 0, nullptr, 0, kNoteControls, 1};

struct WizardRun {
    std::vector<std::string> events;
    int finishRefusals = 1;
    int cancelRefusals = 0;
};
WizardRun* g_run = nullptr;

const char* code_name(UINT code)
{
    switch (code) {
    case PSN_SETACTIVE: return "SETACTIVE";
    case PSN_KILLACTIVE: return "KILLACTIVE";
    case PSN_WIZNEXT: return "WIZNEXT";
    case PSN_WIZBACK: return "WIZBACK";
    case PSN_WIZFINISH: return "WIZFINISH";
    case PSN_QUERYCANCEL: return "QUERYCANCEL";
    case PSN_RESET: return "RESET";
    case PSN_APPLY: return "APPLY";
    default: return nullptr;
    }
}

// One procedure for the three pages, told apart by their template.
INT_PTR CALLBACK page_proc(HWND hPage, UINT message, WPARAM, LPARAM lParam)
{
    static const char* names[] = {"name", "options", "done"};
    if (message == WM_INITDIALOG) {
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        SetWindowLongPtrW(hPage, DWLP_USER, psp->lParam);
        g_run->events.push_back(std::string(names[psp->lParam]) + ":INIT");
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    const int which = static_cast<int>(GetWindowLongPtrW(hPage, DWLP_USER));
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    const char* name = code_name(hdr->code);
    if (!name) return FALSE;
    g_run->events.push_back(std::string(names[which]) + ":" + name);
    const HWND sheet = GetParent(hPage);
    switch (hdr->code) {
    case PSN_SETACTIVE:
        PropSheet_SetWizButtons(sheet, which == 0   ? PSWIZB_NEXT
                                       : which == 1 ? PSWIZB_BACK | PSWIZB_NEXT
                                                    : PSWIZB_BACK | PSWIZB_FINISH);
        return Answer(hPage, 0);
    case PSN_WIZNEXT:
        if (which == 0) {
            // No name: stay. Skipping the options: straight to the last page.
            if (GetWindowTextLengthW(GetDlgItem(hPage, kName)) == 0) return Answer(hPage, -1);
            if (IsDlgButtonChecked(hPage, kSkip)) return Answer(hPage, kPageDone);
        }
        return Answer(hPage, 0);
    case PSN_WIZFINISH:
        if (g_run->finishRefusals > 0) {
            --g_run->finishRefusals;
            return Answer(hPage, TRUE);
        }
        return Answer(hPage, 0);
    case PSN_QUERYCANCEL:
        if (g_run->cancelRefusals > 0) {
            --g_run->cancelRefusals;
            return Answer(hPage, TRUE);
        }
        return Answer(hPage, FALSE);
    default:
        return Answer(hPage, 0);
    }
}

INT_PTR run_wizard(DWORD flags)
{
    PROPSHEETPAGEW pages[3]{};
    const DLGTABLE* tables[3] = {&kNamePage, &kOptionsPage, &kDonePage};
    const char16_t* titles[3] = {u"Who took the images", u"How to show them", u"Ready"};
    const char16_t* subtitles[3] = {u"The name goes on every page.", u"Palette and range.", u"Finish builds the report."};
    for (int i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEW);
        pages[i].dwFlags = PSP_DLGINDIRECT | PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
        pages[i].pResource = tables[i];
        pages[i].pfnDlgProc = page_proc;
        pages[i].lParam = i;
        pages[i].pszHeaderTitle = titles[i];
        pages[i].pszHeaderSubTitle = subtitles[i];
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = flags;
    header.pszCaption = u"Report wizard";
    header.nPages = 3;
    header.ppsp = pages;
    return PropertySheetW(&header);
}

TEST(WizardTest, NextRefusedJumpBackAndFinishRefusedOnce)
{
    WizardRun run;
    g_run = &run;
    qeltest::StrictScript script;
    script.sheet([](win::ui::Sheet& s) {
        // The buttons the first page asked for arrive with the posted message.
        EXPECT_EQ(s.current(), 0);
        EXPECT_EQ(s.wizardButtons(), PSWIZB_NEXT);
        EXPECT_EQ(s.headerTitle(), u"Who took the images");
        EXPECT_EQ(s.headerSubTitle(), u"The name goes on every page.");
        s.next();  // no name yet: the page keeps itself, with no KILLACTIVE
        EXPECT_EQ(s.current(), 0);
        s.page().type(kName, u"hall");
        s.page().click(kSkip);
        s.next();  // over the options page to the last
        EXPECT_EQ(s.current(), 2);
        EXPECT_FALSE(s.created(1));
        // Next gives way to Finish.
        EXPECT_EQ(s.wizardButtons(), PSWIZB_BACK | PSWIZB_FINISH);
        EXPECT_EQ(s.headerTitle(), u"Ready");
        s.back();  // Back goes to the page before, even after a jump
        EXPECT_EQ(s.current(), 1);
        EXPECT_EQ(s.wizardButtons(), PSWIZB_BACK | PSWIZB_NEXT);
        s.next();
        s.finish();  // refused: the wizard stays open on its page
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(s.current(), 2);
        s.finish();
        EXPECT_FALSE(s.isOpen());
    });
    EXPECT_EQ(run_wizard(PSH_WIZARD97 | PSH_HEADER), 1);
    const std::vector<std::string> expected = {
        "name:INIT", "name:SETACTIVE",
        "name:WIZNEXT",
        "name:WIZNEXT", "name:KILLACTIVE", "done:INIT", "done:SETACTIVE",
        "done:WIZBACK", "done:KILLACTIVE", "options:INIT", "options:SETACTIVE",
        "options:WIZNEXT", "options:KILLACTIVE", "done:SETACTIVE",
        "done:WIZFINISH",
        "done:WIZFINISH",
    };
    EXPECT_EQ(run.events, expected);
    g_run = nullptr;
}

TEST(WizardTest, CancelIsAskedAndFinishCanShowOnEveryPage)
{
    WizardRun run;
    run.cancelRefusals = 1;
    g_run = &run;
    qeltest::StrictScript script;
    script.sheet([](win::ui::Sheet& s) {
        // With a Finish of its own, the wizard shows Finish beside Next on every page.
        EXPECT_EQ(s.wizardButtons(), PSWIZB_NEXT | PSWIZB_FINISH);
        EXPECT_EQ(s.headerTitle(), u"");  // no header band without PSH_HEADER
        s.cancel();  // refused
        EXPECT_TRUE(s.isOpen());
        s.page().escape();  // Escape is Cancel, asked again
        EXPECT_FALSE(s.isOpen());
    });
    EXPECT_EQ(run_wizard(PSH_WIZARD | PSH_WIZARDHASFINISH), 0);
    const std::vector<std::string> expected = {"name:INIT", "name:SETACTIVE", "name:QUERYCANCEL", "name:QUERYCANCEL",
                                               "name:RESET"};
    EXPECT_EQ(run.events, expected);
    g_run = nullptr;
}

TEST(WizardTest, WizardIsDrawnWithItsHeaderAndButtons)
{
    WizardRun run;
    run.finishRefusals = 0;
    g_run = &run;
    qeltest::StrictScript script;
    script.sheet([](win::ui::Sheet& s) {
        qeltest::PngPixels png;
        ASSERT_TRUE(Snapshot(s.hwnd(), "wizard.png", png));
        // The white header band with its title, above the page.
        RECT band{0, 0, png.width, 40};
        EXPECT_GT(CountColour(png, band, GetSysColor(COLOR_WINDOW)), png.width * 20);
        EXPECT_GT(CountColour(png, band, RGB(0, 0, 0)), 20);
        // Back is greyed, Next is the default button with its highlight frame.
        const RECT next = RectIn(s.hwnd(), GetDlgItem(s.hwnd(), IDD_WIZNEXT));
        EXPECT_EQ(png.At(next.left, (next.top + next.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
        const RECT back = RectIn(s.hwnd(), GetDlgItem(s.hwnd(), IDD_WIZBACK));
        EXPECT_GT(CountColour(png, back, GetSysColor(COLOR_GRAYTEXT)), 5);
        s.cancel();
    });
    EXPECT_EQ(run_wizard(PSH_WIZARD97 | PSH_HEADER), 0);
    g_run = nullptr;
}

}  // namespace
