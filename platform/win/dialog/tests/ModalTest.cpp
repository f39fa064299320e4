// Modal dialogs under the script: templates found in the program's tables, WM_INITDIALOG,
// the default button, Enter, Escape and the close box, owners and activation, nesting,
// and the strictness of the script.
#include "DialogTestSupport.h"

#include "testing/support.h"
#include "win/text.h"

using namespace dlgtest;

namespace {

// Template ids 601 and 602 and control ids; the failure text names templates by these numbers, and
// kMore opens the nested dialog.
enum : WORD { kAsk = 601, kNested = 602, kName = 11, kOther = 12, kMore = 13 };

const DLGCONTROL kAskControls[] = {
    {kName, WC_EDITW, 4, 4, 100, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
    {kMore, WC_BUTTONW, 4, 20, 50, 14, u"More", 0, WS_VISIBLE | WS_TABSTOP, 0},
    {kOther, WC_BUTTONW, 58, 20, 50, 14, u"Other", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 112, 20, 50, 14, u"Cancel", 0, WS_VISIBLE | WS_TABSTOP, 0},
};
// The caption text is null and 7001 is given instead, so the caption comes from the string table
// below, as the first test checks.
const DLGTABLE kAskTemplate = {kAsk, 170, 40, WS_POPUP | WS_CAPTION | WS_SYSMENU, nullptr, 7001, nullptr, 0,
                               kAskControls, static_cast<UINT>(std::size(kAskControls))};

const DLGCONTROL kNestedControls[] = {
    {IDOK, WC_BUTTONW, 4, 4, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
const DLGTABLE kNestedTemplate = {kNested, 60, 24, WS_POPUP | WS_CAPTION, u"Nested", 0, nullptr, 0, kNestedControls, 1};

// The templates the program can open by id; DialogBoxParamW with MAKEINTRESOURCEW finds kAsk here,
// and an id not listed gives -1.
const DLGTABLE* const kTables[] = {&kAskTemplate, &kNestedTemplate};

const QEL_STRING_ENTRY kStrings[] = {{7001, u"Ask me"}};

}  // namespace

// The program's own tables, as a deliverable exports its templates and strings.
QEL_DEFINE_DIALOG_TABLE(kTables)
QEL_DEFINE_STRING_TABLE(kStrings)

namespace {

// Ends the dialog with the command's id for every button.
Handler EndOnButtons()
{
    // kMore is left to the handler that opens the nested dialog. Escape and the close box arrive
    // as WM_COMMAND with IDCANCEL and a zero high word, the value of BN_CLICKED, so they end the
    // dialog here too.
    return [](HWND hDlg, UINT message, WPARAM wParam, LPARAM) -> std::optional<INT_PTR> {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) != kMore) {
            EndDialog(hDlg, LOWORD(wParam));
            return TRUE;
        }
        return std::nullopt;
    };
}

TEST(ModalTest, TemplateFromTheModuleTablesWithItsCaptionString)
{
    NoticeLog log;
    LPARAM seen = 0;
    // WM_INITDIALOG carries the value given as the last argument of DialogBoxParamW, 42 here.
    log.SetHandler([&](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<INT_PTR> {
        if (message == WM_INITDIALOG) seen = lParam;
        return EndOnButtons()(hDlg, message, wParam, lParam);
    });
    qeltest::StrictScript script;
    script.dialog(kAsk, [](win::ui::Dialog& d) {
        EXPECT_EQ(d.templateId(), kAsk);
        EXPECT_EQ(d.caption(), u"Ask me");
        EXPECT_EQ(d.focusId(), kName);  // the first tab stop
        d.click(kOther);
    });
    // The result is the id passed to EndDialog for the clicked button, kOther.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kAsk), nullptr, NoticeLog::Proc, 42), kOther);
    EXPECT_EQ(seen, 42);
}

TEST(ModalTest, MissingTemplateGivesMinusOne)
{
    qeltest::StrictScript script;
    // The strict script has no steps, and with no template found no dialog appears to need one.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, NoticeLog::Proc, 0), -1);
}

TEST(ModalTest, EnterEscapeAndTheCloseBox)
{
    struct Case {
        const char* name;
        std::function<void(win::ui::Dialog&)> gesture;
        INT_PTR result;
    };
    // Each case ends the dialog a different way; Enter in the edit goes to the default button
    // kOther, while Enter with Cancel focused presses Cancel itself.
    const Case cases[] = {
        {"Enter in an edit presses the default button", [](win::ui::Dialog& d) { d.key(kName, VK_RETURN); }, kOther},
        {"Enter on a focused push button presses it", [](win::ui::Dialog& d) {
             d.focus(IDCANCEL);
             d.enter();
         }, IDCANCEL},
        {"Escape gives IDCANCEL", [](win::ui::Dialog& d) { d.escape(); }, IDCANCEL},
        {"the close box gives IDCANCEL", [](win::ui::Dialog& d) { d.close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log and script per case, so each case starts with its own handler and steps.
        NoticeLog log;
        log.SetHandler(EndOnButtons());
        qeltest::StrictScript script;
        script.dialog(kAsk, c.gesture);
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kAskTemplate, nullptr, NoticeLog::Proc, 0), c.result);
    }
}

TEST(ModalTest, OwnerIsDisabledAndTheDialogActiveWhileItRuns)
{
    // A modeless dialog from the nested template serves as owner.
    const HWND owner = CreateDialogIndirectParamW(nullptr, &kNestedTemplate, nullptr, nullptr, 0);
    ASSERT_NE(owner, nullptr);
    SetActiveWindow(owner);
    NoticeLog log;
    log.SetHandler(EndOnButtons());
    qeltest::StrictScript script;
    script.dialog(kAsk, [&](win::ui::Dialog& d) {
        EXPECT_FALSE(IsWindowEnabled(owner));
        EXPECT_EQ(GetActiveWindow(), d.hwnd());
        EXPECT_EQ(d.owner(), owner);
        d.escape();
    });
    // While the modal dialog runs its owner is disabled; on return the owner is enabled and active
    // again, as the checks after this call expect.
    DialogBoxIndirectParamW(nullptr, &kAskTemplate, owner, NoticeLog::Proc, 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    DestroyWindow(owner);
}

TEST(ModalTest, DialogsNestAndTakeTheNextSteps)
{
    NoticeLog log;
    log.SetHandler([](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<INT_PTR> {
        if (message == WM_COMMAND && LOWORD(wParam) == kMore) {
            // Opened from a handler, owned by the running dialog.
            const INT_PTR inner = DialogBoxIndirectParamW(nullptr, &kNestedTemplate, GetActiveWindow(), NoticeLog::Proc, 0);
            const int box = MessageBoxW(hDlg, u"Sure?", u"Question", MB_YESNO | MB_ICONQUESTION);
            // Both answers are packed into one result: IDOK (1) from the nested dialog and IDNO
            // (7) from the box give 107.
            EndDialog(hDlg, inner * 100 + box);
            return TRUE;
        }
        return EndOnButtons()(hDlg, message, wParam, lParam);
    });
    qeltest::StrictScript script;
    HWND outer = nullptr;
    // Steps are taken in order: the click on More opens kNested, whose Enter presses its default
    // OK, then the message box is answered IDNO.
    script.dialog(kAsk, [&](win::ui::Dialog& d) {
              outer = d.hwnd();
              d.click(kMore);
          })
        .dialog(kNested, [&](win::ui::Dialog& d) {
            EXPECT_EQ(d.owner(), outer);
            d.enter();
        })
        .messageBox(IDNO);
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kAskTemplate, nullptr, NoticeLog::Proc, 0), IDOK * 100 + IDNO);
    // The script records each box it answers with its owner, text and type.
    ASSERT_EQ(script.messageBoxes().size(), 1u);
    EXPECT_EQ(script.messageBoxes()[0].owner, outer);
    EXPECT_EQ(script.messageBoxes()[0].text, u"Sure?");
    EXPECT_EQ(script.messageBoxes()[0].type, MB_YESNO | MB_ICONQUESTION);
}

TEST(ModalTest, PostedMessagesArriveWhenTheLoopPumps)
{
    constexpr UINT kPrivate = WM_USER + 2003;
    NoticeLog log;
    bool arrived = false;
    log.SetHandler([&](HWND hDlg, UINT message, WPARAM wParam, LPARAM) -> std::optional<INT_PTR> {
        if (message == WM_INITDIALOG) {
            // Posted, not sent, so the handler has not seen it when PostMessageW returns.
            PostMessageW(hDlg, kPrivate, 0, 0);
            EXPECT_FALSE(arrived);
        }
        if (message == kPrivate) arrived = true;
        // Escape arrives as an IDCANCEL click and ends the dialog; the handler returns nullopt for
        // every message, including this one.
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) EndDialog(hDlg, IDCANCEL);
        return std::nullopt;
    });
    qeltest::StrictScript script;
    script.dialog(kAsk, [&](win::ui::Dialog& d) {
        EXPECT_TRUE(arrived);  // the loop pumped before the user's first gesture
        d.escape();
    });
    DialogBoxIndirectParamW(nullptr, &kAskTemplate, nullptr, NoticeLog::Proc, 0);
}

TEST(ModalTest, ScriptFailuresAreReported)
{
    NoticeLog log;
    log.SetHandler(EndOnButtons());
    {
        win::ui::Script script;  // no step at all
        // With no step the dialog is dismissed with IDCANCEL and exactly one failure is recorded.
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kAskTemplate, nullptr, NoticeLog::Proc, 0), IDCANCEL);
        ASSERT_EQ(script.failures().size(), 1u);
        EXPECT_NE(script.failures()[0].find("no script step"), std::string::npos);
    }
    {
        win::ui::Script script;
        script.dialog(kNested, [](win::ui::Dialog&) {});
        DialogBoxIndirectParamW(nullptr, &kAskTemplate, nullptr, NoticeLog::Proc, 0);
        ASSERT_GE(script.failures().size(), 1u);
        // A step for another template is reported against the dialog that did appear.
        EXPECT_NE(script.failures()[0].find("expected a dialog 602"), std::string::npos);
    }
    {
        win::ui::Script script;
        script.dialog(kAsk, [](win::ui::Dialog&) {});  // never closes it
        // A step that leaves the dialog open also gets IDCANCEL, with its own failure.
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kAskTemplate, nullptr, NoticeLog::Proc, 0), IDCANCEL);
        ASSERT_EQ(script.failures().size(), 1u);
        EXPECT_NE(script.failures()[0].find("left open"), std::string::npos);
    }
    std::vector<std::string> late;
    {
        win::ui::Script script;
        script.setFailureHandler([&](const std::string& m) { late.push_back(m); });
        // This step is never used, so it is reported when the script is destroyed at the end of
        // the block, through the failure handler; late is therefore read after the block.
        script.messageBox(IDOK);
    }
    ASSERT_EQ(late.size(), 1u);
    EXPECT_NE(late[0].find("left over"), std::string::npos);
}

TEST(ModalTest, WithoutAScriptADialogIsDismissed)
{
    NoticeLog log;
    // Without a script each box gets the answer that declines: IDCANCEL where offered, else IDNO,
    // else IDOK.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kAskTemplate, nullptr, NoticeLog::Proc, 0), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OK), IDOK);
}

// A box nobody answers still says its words, on the standard error stream, whole and in
// UTF-8; a box the script answers says nothing there.
TEST(ModalTest, AMessageBoxWithoutAScriptWritesItsCaptionAndTextToStandardError)
{
    // Captureless lambdas convert to the plain function pointer in show.
    const struct {
        const char* what;
        int (*show)();
        const char* written;
    } cases[] = {
        {"lines",
         [] { return MessageBoxW(nullptr, u"Two files are left out:\n/data/IR_0003.fff\n/data/IR_0004.fff", u"Report",
                                 MB_OK | MB_ICONWARNING); },
         "Report: Two files are left out:\n/data/IR_0003.fff\n/data/IR_0004.fff\n"},
        {"ANSI, no caption", [] { return MessageBoxA(nullptr, "Delete \xE9?", nullptr, MB_YESNO); },
         "Error: Delete \u00E9?\n"},
        {"empty text", [] { return MessageBoxW(nullptr, nullptr, u"Note", MB_OK); }, "Note: \n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        // The box writes its caption, a colon and a space, its text and a newline; a null caption
        // becomes "Error", null text an empty string, and ANSI text comes out as UTF-8.
        c.show();
        EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr()) << c.what;
    }

    win::ui::Script script;
    script.messageBox(IDOK);
    ::testing::internal::CaptureStderr();
    // A box the script answers writes nothing to standard error.
    EXPECT_EQ(MessageBoxW(nullptr, u"Saved.", u"Report", MB_OK), IDOK);
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(1u, script.messageBoxes().size());
}

TEST(ModalTest, DialogUnitsFollowTheFontMetrics)
{
    const HWND dlg = CreateDialogIndirectParamW(nullptr, &kAskTemplate, nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    RECT units{0, 0, 4, 8};
    // MapDialogRect turns dialog units into pixels from the dialog's font.
    ASSERT_TRUE(MapDialogRect(dlg, &units));
    // Four horizontal units are one average character, eight vertical ones a line.
    EXPECT_GE(units.right, 5);
    EXPECT_LE(units.right, 8);
    EXPECT_GE(units.bottom, 11);
    EXPECT_LE(units.bottom, 16);
    RECT client;
    GetClientRect(dlg, &client);
    // The template's 170 by 40 units mapped to pixels must equal the client area, so the template
    // size gives the client rather than the outer frame.
    RECT size{0, 0, kAskTemplate.cx, kAskTemplate.cy};
    MapDialogRect(dlg, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    DestroyWindow(dlg);
}

}  // namespace
