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
    void toggleCheck(int id, int row);               // a list view row's check box
    void spin(int id, bool up);                       // press an up-down control's arrow
    void drag(int id, int position);                  // drag a trackbar's thumb there
    void key(int id, UINT vk);                        // focus the control, press and release
    void focus(int id);                               // move the focus there, as Tab would
    void enter();                                     // Enter in the focused control
    void escape();
    void close();  // the close box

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
    std::vector<MenuItem> submenu;
};

struct MenuRequest {
    std::vector<MenuItem> items;
    HWND owner = nullptr;
    POINT point{};
    UINT flags = 0;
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

    // Every failure is given to the handler as it happens (by default they are only kept).
    void setFailureHandler(std::function<void(const std::string&)> handler);
    const std::vector<std::string>& failures() const { return failures_; }
    size_t stepsLeft() const { return steps_.size(); }
    const std::vector<MessageBoxRecord>& messageBoxes() const { return boxes_; }
    const std::vector<UINT>& beeps() const { return beeps_; }

    // For the layer.
    enum class Kind { Dialog, Sheet, Menu, OpenFile, SaveFile, Color, MessageBox };
    struct Step {
        Kind kind = Kind::Dialog;
        WORD templateId = 0;
        DialogStep dialog;
        SheetStep sheet;
        MenuStep menu;
        FileStep file;
        ColorStep color;
        MessageBoxStep box;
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
