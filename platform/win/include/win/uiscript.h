// The user of a headless run: a script of steps answering, in order, every point where
// the platform would wait for a person (a modal dialog, a property sheet, a popup menu, a
// message box, an open, save or colour dialog).
//
// A step acts as a user would: by control id, through input to the control's window
// procedure (mouse at the control or row, keys through the dialog's keyboard handling),
// so subclasses see the input and the classes raise their notifications; only setText
// acts as code does. A gesture no user could make (a hidden, disabled or absent target),
// a blocking point with no step or the wrong step, a dialog left open by its step, and
// steps left over all count as failures, reported through the failure handler (the test
// support turns them into test failures).
//
// Steps nest: a step's gesture that opens a message box takes the next step there and
// then. A script belongs to the thread that made it; one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/dialog.h"

namespace win::ui {

// A running dialog (or a property sheet's page), by control id.
class Dialog {
public:
    explicit Dialog(HWND hwnd) : hwnd_(hwnd) {}
    HWND hwnd() const { return hwnd_; }
    WORD templateId() const;
    std::u16string caption() const;
    HWND owner() const;
    HWND item(int id) const;

    // Gestures.
    void click(int id);  // mouse down and up at the control's centre
    void doubleClick(int id);
    void setText(int id, std::u16string_view text);  // as code does: WM_SETTEXT
    void type(int id, std::u16string_view text);     // focus, then a character at a time
    void pick(int id, int index);                     // a combo box's list item
    void pick(int id, std::u16string_view text);      // the item of exactly that text
    void select(int id, int row);                     // click on a list box or list view row
    void clickCell(int id, int row, int column);     // click on a list view cell
    void doubleClickRow(int id, int row);
    // A list view cell, double-clicked with the left button, or clicked and double-clicked
    // with the right one.
    void doubleClickCell(int id, int row, int column);
    void rightClickCell(int id, int row, int column);
    void rightDoubleClickCell(int id, int row, int column);
    void toggleCheck(int id, int row);               // a list view row's check box
    void spin(int id, bool up);                       // press an up-down control's arrow
    void drag(int id, int position);                  // drag a trackbar's thumb there
    void key(int id, UINT vk);                        // focus the control, press and release
    void focus(int id);                               // move the focus there, as Tab would
    void enter();                                     // Enter in the focused control
    void escape();
    void close();  // the close box
    void menuCommand(UINT id);  // a command from the dialog's menu bar (ChooseMenuCommand)
    // Keys and characters to whatever holds the focus (an edit made over a list's label,
    // say), through the dialog's loop as the user's typing goes.
    void typeFocused(std::u16string_view text);
    void keyFocused(UINT vk);
    void selectMore(int id, int row);  // Ctrl+click on a list view item: one more or one less
    // Tree views, by a node's path of texts from the root. A collapsed parent on the way is
    // opened with a click on its button first.
    void selectNode(int id, const std::vector<std::u16string>& path);
    void toggleNode(int id, const std::vector<std::u16string>& path);  // click on the +/- button
    void doubleClickNode(int id, const std::vector<std::u16string>& path);
    // A report list's header: drag a column's right divider to a new width, double-click it,
    // click on the column's title.
    void dragDivider(int id, int column, int width);
    void doubleClickDivider(int id, int column);
    void clickHeader(int id, int column);
    // A report list's horizontal scroll bar: WM_HSCROLL with the code (SB_LINERIGHT,
    // SB_PAGELEFT, SB_THUMBPOSITION at position...) and then SB_ENDSCROLL, as a click on the
    // bar sends them, through the list's procedure.
    void scrollHorizontally(int id, WORD code, int position = 0);
    // Files dropped from the shell on the control (on a list view's row when one is given).
    void dropFiles(int id, const std::vector<std::u16string>& paths, int row = -1);

    // Inspection; never changes state.
    std::u16string text(int id) const;
    bool enabled(int id) const;
    bool visible(int id) const;
    UINT checked(int id) const;
    int selection(int id) const;  // combo box, list box or list view; -1 for none
    std::vector<std::u16string> items(int id) const;  // the item texts, in order
    std::u16string cell(int id, int row, int column) const;
    LPARAM itemData(int id, int row) const;
    int focusId() const;  // the control holding the focus, 0 for none
    bool isOpen() const;
    struct TreeNode {
        std::u16string text;
        int image = 0;
        int selectedImage = 0;
        bool expanded = false;
        bool selected = false;
        LPARAM param = 0;
        std::vector<TreeNode> children;
    };
    std::vector<TreeNode> tree(int id) const;  // a tree view's nodes
    std::vector<int> selectedRows(int id) const;  // a list view's selected items
    int image(int id, int row) const;             // a list view item's image
    HWND editControl(int id) const;               // the edit over a label being edited, or null

private:
    HWND checked_target(int id, const char* gesture) const;
    void gesture_done() const;
    HWND hwnd_;
};

// A running property sheet.
class Sheet {
public:
    explicit Sheet(HWND hwnd) : hwnd_(hwnd) {}
    HWND hwnd() const { return hwnd_; }
    Dialog page() const;  // the current page
    int current() const;
    int pageCount() const;
    bool created(int index) const;
    bool changed(int index) const;
    bool applyEnabled() const;
    std::vector<std::u16string> titles() const;
    bool isOpen() const;

    void selectTab(int index);  // a click on the tab
    void apply();
    void ok();
    void cancel();

    // Wizards.
    void back();
    void next();
    void finish();
    // The buttons as the user sees them: PSWIZB_BACK and PSWIZB_NEXT when enabled,
    // PSWIZB_FINISH when Finish shows enabled, PSWIZB_DISABLEDFINISH when it shows greyed.
    UINT wizardButtons() const;
    std::u16string headerTitle() const;  // Wizard97's header band on the current page
    std::u16string headerSubTitle() const;

private:
    void press(int id);
    HWND hwnd_;
};

struct MenuItem {
    UINT id = 0;
    std::u16string text;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    bool isDefault = false;
    bool ownerDraw = false;  // drawn by the owner (WM_MEASUREITEM, WM_DRAWITEM)
    ULONG_PTR itemData = 0;
    RECT rect{};  // where the item shows in the menu's window (top-level items)
    std::vector<MenuItem> submenu;
};

struct MenuRequest {
    std::vector<MenuItem> items;
    HWND owner = nullptr;
    POINT point{};
    UINT flags = 0;
    // The menu as shown while the step runs (items measured and drawn, owner-drawn ones by
    // the owner), for the step to look at; null without an owner window.
    HWND window = nullptr;
    // The item of that command, searched through submenus; null when there is none.
    const MenuItem* find(UINT id) const;
};

struct FileRequest {
    bool save = false;
    HWND owner = nullptr;
    std::vector<std::pair<std::u16string, std::u16string>> filters;  // description, patterns
    DWORD filterIndex = 0;
    std::u16string initialDir;
    std::u16string file;  // the buffer's text on entry
    std::u16string defExt;
    std::u16string title;
    DWORD flags = 0;
    DWORD bufferSize = 0;  // in characters
};

// What the user chose in a file dialog: paths (several with multiple selection, all in
// one folder), or nothing for Cancel.
struct FileAnswer {
    std::vector<std::u16string> paths;
    DWORD filterIndex = 0;  // 0 keeps the request's
    static FileAnswer Cancel() { return {}; }
    static FileAnswer Path(std::u16string path, DWORD filterIndex = 0) { return {{std::move(path)}, filterIndex}; }
};

struct ColorRequest {
    HWND owner = nullptr;
    COLORREF initial = 0;
    DWORD flags = 0;
    std::array<COLORREF, 16> custom{};
};

struct FolderRequest {
    HWND owner = nullptr;
    std::u16string title;
    UINT flags = 0;
};

// A popup's own capture loop (a colour picker's cells, a tracker): the gestures are
// posted to the window holding the capture, for its loop to take, in client coordinates.
class Popup {
public:
    explicit Popup(HWND hwnd) : hwnd_(hwnd) {}
    HWND hwnd() const { return hwnd_; }
    void move(POINT at);
    void click(POINT at);  // move, press and release
    void rightClick(POINT at);
    void key(UINT vk);  // to the focus, or the popup when the focus is elsewhere

private:
    HWND hwnd_;
};

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
    int answer = 0;
};

class Script {
public:
    using DialogStep = std::function<void(Dialog&)>;
    using SheetStep = std::function<void(Sheet&)>;
    using MenuStep = std::function<UINT(const MenuRequest&)>;
    using FileStep = std::function<FileAnswer(const FileRequest&)>;
    using ColorStep = std::function<std::optional<COLORREF>(const ColorRequest&)>;
    using MessageBoxStep = std::function<int(const MessageBoxRecord&)>;
    using FolderStep = std::function<std::optional<std::u16string>(const FolderRequest&)>;
    using IdleStep = std::function<void()>;
    using PopupStep = std::function<void(Popup&)>;

    // Installs the script for the calling thread; the destructor takes it away.
    Script();
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    Script& dialog(WORD templateId, DialogStep step);
    Script& sheet(SheetStep step);
    Script& menu(MenuStep step);
    Script& menu(UINT command);  // chooses that command
    Script& openFile(FileStep step);
    Script& saveFile(FileStep step);
    Script& chooseColor(ColorStep step);
    Script& messageBox(MessageBoxStep step);
    Script& messageBox(int answer);
    Script& browseFolder(FolderStep step);  // a folder, or nothing for Cancel
    // A message loop with nothing to take (GetMessage would wait for ever): a program's
    // main loop, a modeless window's. The step acts on the windows. A loop that finds
    // itself idle when the next step is not an idle step first waits a while for other
    // threads (a worker's posted message); if none comes it fails the test and is ended
    // with WM_QUIT.
    Script& idle(IdleStep step);
    // A modeless dialog of that template pumping its own messages inside its owner's long
    // operation (a PeekMessage filtered on the dialog): once that pump has taken what was
    // waiting for the dialog and its controls, the step runs, once per pump, and may read
    // the dialog (its lines, its bar) and make gestures (press Cancel). The gestures' own
    // messages are taken by that pump; those of other windows stay queued. With a script
    // installed, every such pump needs its step: a test that pumps k times scripts k
    // steps (pump(id, {}) lets one pass untouched). Nothing runs without a script.
    Script& pump(WORD templateId, DialogStep step);
    // A popup's capture loop with nothing to take: the step makes the user's gestures. A
    // capture loop with no step fails the test and loses the capture.
    Script& popup(PopupStep step);

    // Every failure is given to the handler as it happens (by default they are only kept).
    void setFailureHandler(std::function<void(const std::string&)> handler);
    const std::vector<std::string>& failures() const { return failures_; }
    size_t stepsLeft() const { return steps_.size(); }
    const std::vector<MessageBoxRecord>& messageBoxes() const { return boxes_; }
    const std::vector<UINT>& beeps() const { return beeps_; }

    // For the layer.
    enum class Kind { Dialog, Sheet, Menu, OpenFile, SaveFile, Color, MessageBox, Folder, Idle, Popup, Pump };
    // The kind of the next step; nullopt when none is left.
    std::optional<Kind> nextKind() const;
    struct Step {
        Kind kind = Kind::Dialog;
        WORD templateId = 0;
        DialogStep dialog;
        SheetStep sheet;
        MenuStep menu;
        FileStep file;
        ColorStep color;
        MessageBoxStep box;
        FolderStep folder;
        IdleStep idle;
        PopupStep popup;
    };
    // The next step when it is of that kind (and template), else null with a failure.
    std::optional<Step> take(Kind kind, WORD templateId, const std::string& what);
    void fail(const std::string& message);
    void logBox(const MessageBoxRecord& record) { boxes_.push_back(record); }
    void logBeep(UINT type) { beeps_.push_back(type); }

private:
    Step& add(Kind kind);
    std::deque<Step> steps_;
    std::vector<std::string> failures_;
    std::vector<MessageBoxRecord> boxes_;
    std::vector<UINT> beeps_;
    std::function<void(const std::string&)> handler_;
    Script* previous_ = nullptr;
};

}  // namespace win::ui

namespace win::ui {

// Input for a program's own loop to take (an idle step's gestures on a modeless window):
// a key pressed and released, or characters typed, posted to the window holding the
// focus, so that the loop's IsDialogMessage sees them.
void PostKey(UINT vk);
// The same with modifiers held (FCONTROL, FSHIFT, FALT): their keys go down before it
// and up after it.
void PostKey(UINT vk, BYTE modifiers);
// A command chosen from the window's menu bar: the menu's opening is announced
// (WM_INITMENU, WM_INITMENUPOPUP down to the item) and the command is posted. A command
// not in the menu, or greyed once the menu has opened, fails the test instead.
bool ChooseMenuCommand(HWND hwnd, UINT id);
void PostChars(std::u16string_view text);

// Takes what the calling thread's queue holds now (posted messages, repaints, timers that
// are due) and dispatches it, as a loop would between two user gestures.
void PumpMessages();

// The test's clock: from its making until its end, GetTickCount, the performance counter
// and timers read it, and it moves only by advance(). Timers fall due as it passes them
// and are delivered, in order, by the next pump. One at a time per process; timers set
// under it are to be killed before it ends (on the real clock they would all be due).
class FakeClock {
public:
    explicit FakeClock(std::uint64_t startMs = 1000000);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    void advance(std::uint64_t ms);
    std::uint64_t now() const { return now_; }

private:
    std::uint64_t now_;
};

// Files dropped from the shell at a client point of a window: WM_DROPFILES with a drop
// handle when the window accepts files (WS_EX_ACCEPTFILES); false when it does not.
bool DropFiles(HWND hwnd, POINT at, const std::vector<std::u16string>& paths);

}  // namespace win::ui
