// The open, save and colour dialogs, message boxes and popup menus: what the script sees
// of each request, and the answer laid out where callers read it.
#include "DialogTestSupport.h"

#include <fstream>

#include "testing/support.h"
#include "win/text.h"

namespace {

// Builds the request the file tests share. The filter is a list of description and pattern pairs,
// each ending in a NUL, with an extra NUL after the last pair. nFilterIndex counts from 1.
// lpstrFile gives the starting name and also receives the answer, holding up to size characters.
OPENFILENAMEW open_request(char16_t* buffer, DWORD size)
{
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = u"Images (*.img)\0*.img;*.IMG\0All\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = size;
    ofn.lpstrInitialDir = u"/data";
    ofn.lpstrTitle = u"Open image";
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    return ofn;
}

TEST(FileDialogTest, OpenWritesThePathWithItsOffsets)
{
    qeltest::StrictScript script;
    script.openFile([](const win::ui::FileRequest& r) {
        EXPECT_EQ(r.filters, (std::vector<std::pair<std::u16string, std::u16string>>{
                                 {u"Images (*.img)", u"*.img;*.IMG"}, {u"All", u"*.*"}}));
        EXPECT_EQ(r.filterIndex, 1u);
        EXPECT_EQ(r.initialDir, u"/data");
        EXPECT_EQ(r.title, u"Open image");
        EXPECT_EQ(r.file, u"start.img");
        // bufferSize is the nMaxFile passed in.
        EXPECT_EQ(r.bufferSize, 260u);
        return win::ui::FileAnswer::Path(u"/data/run.1/pipe.img", 2);
    });
    char16_t buffer[260] = u"start.img";
    OPENFILENAMEW ofn = open_request(buffer, 260);
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(std::u16string(buffer), u"/data/run.1/pipe.img");
    // "/data/run.1/" is 12 characters, so the name starts at 12. The extension follows the dot at
    // 16 in "pipe.", so it starts at 17. The dot in "run.1" is not counted.
    EXPECT_EQ(ofn.nFileOffset, 12);
    EXPECT_EQ(ofn.nFileExtension, 17);
    EXPECT_EQ(ofn.nFilterIndex, 2u);
}

TEST(FileDialogTest, NameWithoutExtensionGetsTheDefaultOne)
{
    struct Case {
        const char16_t* answer;
        const char16_t* written;
        WORD extension;
    };
    // The extension offset counts the characters before it. "/d/scan." is 8 characters and
    // "/d.x/scan." is 10.
    const Case cases[] = {
        {u"/d/scan", u"/d/scan.img", 8},
        {u"/d.x/scan", u"/d.x/scan.img", 10},   // a dot in the folder is no extension
        {u"/d/scan.IMG", u"/d/scan.IMG", 8},    // an extension of its own stays
    };
    for (const Case& c : cases) {
        // Each case uses its own script, so every answer goes to exactly one save request.
        qeltest::StrictScript script;
        script.saveFile([&](const win::ui::FileRequest& r) {
            EXPECT_TRUE(r.save);
            return win::ui::FileAnswer::Path(c.answer);
        });
        char16_t buffer[64] = u"";
        OPENFILENAMEW ofn = open_request(buffer, 64);
        ofn.lpstrDefExt = u"img";
        ASSERT_TRUE(GetSaveFileNameW(&ofn));
        EXPECT_EQ(std::u16string(buffer), c.written);
        EXPECT_EQ(ofn.nFileExtension, c.extension);
    }
}

TEST(FileDialogTest, MultipleSelectionIsFolderThenNames)
{
    qeltest::StrictScript script;
    script.openFile([](const win::ui::FileRequest&) {
        return win::ui::FileAnswer{{u"/data/a.img", u"/data/b.img"}};
    });
    char16_t buffer[64];
    // The buffer is filled with '#' so the check sees the characters actually written, including
    // the final double NUL, and not leftovers.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    OPENFILENAMEW ofn = open_request(buffer, 64);
    ofn.Flags |= OFN_ALLOWMULTISELECT;
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    // The folder and each name end in a NUL, with one more NUL at the end: 5+1+5+1+5+1+1 = 19
    // characters. nFileOffset 6 points past "/data" and its NUL to the first name.
    const std::u16string expected(u"/data\0a.img\0b.img\0\0", 19);
    EXPECT_EQ(std::u16string(buffer, 19), expected);
    EXPECT_EQ(ofn.nFileOffset, 6);
}

TEST(FileDialogTest, TooSmallBufferFailsWithTheNeededSize)
{
    qeltest::StrictScript script;
    script.openFile([](const win::ui::FileRequest&) { return win::ui::FileAnswer::Path(u"/data/long-name.img"); });
    char16_t buffer[8] = u"";
    OPENFILENAMEW ofn = open_request(buffer, 8);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // The needed size goes into the first character of the buffer.
    EXPECT_EQ(buffer[0], 20);  // nineteen characters and the terminator
}

TEST(FileDialogTest, CancelIsFalseWithoutAnError)
{
    qeltest::StrictScript script;
    script.openFile([](const win::ui::FileRequest&) { return win::ui::FileAnswer::Cancel(); });
    char16_t buffer[8] = u"keep";
    OPENFILENAMEW ofn = open_request(buffer, 8);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // An error of 0 is what tells a cancel apart from a failure, and the buffer keeps its starting
    // text.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(std::u16string(buffer), u"keep");
}

TEST(FileDialogTest, EightBitFormLaysOutBytesWithTheSameOffsets)
{
    qeltest::StrictScript script;
    script.openFile([](const win::ui::FileRequest& r) {
        // The script sees the 8-bit filter text converted to wide text.
        EXPECT_EQ(r.filters[0].first, u"Bilder \u00E4");
        return win::ui::FileAnswer::Path(u"/d/\u00E9t\u00E9.img");
    });
    char buffer[32] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "Bilder \xE4\0*.img\0\0";
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 32;
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(buffer, "/d/\xE9t\xE9.img");
    // Each of these characters is one byte here, so the offsets match the wide form. The name
    // starts after "/d/" at 3, and the extension starts after the dot at 6, at 7.
    EXPECT_EQ(ofn.nFileOffset, 3);
    EXPECT_EQ(ofn.nFileExtension, 7);
}

TEST(FileDialogTest, OverwritePromptAsksBeforeReplacingAFile)
{
    qeltest::TempDir dir;
    const std::filesystem::path existing = dir / "old.img";
    // A one-byte file is written so the path exists when the save is answered.
    std::ofstream(existing) << "x";
    const std::u16string path = win::Utf8ToWide(existing.string());
    for (int answer : {IDYES, IDNO}) {
        qeltest::StrictScript script;
        script.saveFile([&](const win::ui::FileRequest&) { return win::ui::FileAnswer::Path(path); })
            .messageBox([&](const win::ui::MessageBoxRecord& box) {
                EXPECT_NE(box.text.find(u"old.img"), std::u16string::npos);
                EXPECT_EQ(box.type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
                return answer;
            });
        char16_t buffer[260] = u"";
        OPENFILENAMEW ofn = open_request(buffer, 260);
        ofn.Flags |= OFN_OVERWRITEPROMPT;
        // Yes lets the save go through. No makes GetSaveFileNameW return FALSE.
        EXPECT_EQ(GetSaveFileNameW(&ofn), answer == IDYES ? TRUE : FALSE);
    }
}

TEST(ColorDialogTest, AnswerGoesToRgbResult)
{
    COLORREF custom[16] = {RGB(1, 2, 3)};
    qeltest::StrictScript script;
    script.chooseColor([](const win::ui::ColorRequest& r) -> std::optional<COLORREF> {
        EXPECT_EQ(r.initial, RGB(10, 20, 30));
        EXPECT_EQ(r.custom[0], RGB(1, 2, 3));
        return RGB(200, 100, 50);
    });
    // Answers are queued. The first call receives the colour and the second receives the refusal.
    script.chooseColor([](const win::ui::ColorRequest&) -> std::optional<COLORREF> { return std::nullopt; });
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(10, 20, 30);
    cc.lpCustColors = custom;
    cc.Flags = CC_FULLOPEN | CC_ANYCOLOR | CC_RGBINIT;
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(200, 100, 50));
    EXPECT_FALSE(ChooseColorW(&cc));
    // A refused choice leaves rgbResult as it was.
    EXPECT_EQ(cc.rgbResult, RGB(200, 100, 50));
}

TEST(MessageBoxTest, AnswerMustBeAButtonOfTheBox)
{
    win::ui::Script script;
    script.messageBox(IDYES).messageBox(IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Delete \xE9?", nullptr, MB_YESNO | MB_ICONWARNING), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"Go?", u"Q", MB_YESNO), IDNO);  // IDOK is not offered: refused
    ASSERT_EQ(script.messageBoxes().size(), 2u);
    EXPECT_EQ(script.messageBoxes()[0].text, u"Delete \u00E9?");
    // No caption was given, so the box is recorded with the caption "Error".
    EXPECT_EQ(script.messageBoxes()[0].caption, u"Error");
    // The refused IDOK is recorded as IDNO, and the script notes one failure for it.
    EXPECT_EQ(script.messageBoxes()[1].answer, IDNO);
    ASSERT_EQ(script.failures().size(), 1u);
    EXPECT_NE(script.failures()[0].find("not a button"), std::string::npos);
}

TEST(MenuTest, ScriptSeesTheItemTreeAndTheCommandComesBack)
{
    HMENU menu = CreatePopupMenu();
    HMENU zoom = CreatePopupMenu();
    AppendMenuW(zoom, MF_STRING | MF_CHECKED, 31, u"1:1");
    AppendMenuW(zoom, MF_STRING, 32, u"2:1");
    AppendMenuW(menu, MF_STRING, 10, u"Open");
    // With MF_POPUP, the submenu handle is passed in place of a command ID.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(zoom), u"Zoom");
    AppendMenuA(menu, MF_STRING, 11, "Save \xE0");
    SetMenuDefaultItem(menu, 10, FALSE);
    EnableMenuItem(menu, 11, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(GetMenuState(menu, 31, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    qeltest::StrictScript script;
    script.menu([&](const win::ui::MenuRequest& m) -> UINT {
        EXPECT_EQ(m.items.size(), 3u);
        EXPECT_TRUE(m.items[0].isDefault);
        EXPECT_EQ(m.items[1].text, u"Zoom");
        // find also reaches items inside the Zoom submenu, such as 31. The answer 32 also comes
        // from that submenu.
        EXPECT_TRUE(m.find(31)->checked);
        EXPECT_TRUE(m.find(11)->grayed);
        EXPECT_EQ(m.find(11)->text, u"Save \u00E0");
        // point is the position given to TrackPopupMenu.
        EXPECT_EQ(m.point.x, 40);
        return 32;
    });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 40, 50, 0, nullptr, nullptr), 32);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(zoom));  // went with its parent
}

TEST(MenuTest, GreyedOrAbsentCommandsCannotBeChosen)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 5, u"Grey");
    win::ui::Script script;
    script.menu(5u).menu(6u);
    // Item 5 is greyed and 6 does not exist, so both answers are refused. Each returns 0 and adds
    // one failure.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(script.failures().size(), 2u);
    DestroyMenu(menu);
}

TEST(MenuTest, WithoutReturnCmdTheCommandIsPostedToTheOwner)
{
    // A dialog with no controls, used only as the owner window.
    static const DLGTABLE table = {1, 40, 20, WS_POPUP, u"", 0, nullptr, 0, nullptr, 0};
    dlgtest::NoticeLog log;
    const HWND owner = CreateDialogIndirectParamW(nullptr, &table, nullptr, dlgtest::NoticeLog::Proc, 0);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 77, u"Go");
    qeltest::StrictScript script;
    script.menu(77u);
    // Without TPM_RETURNCMD the call only reports success. The command is posted to the owner, so
    // the log is still empty until the queue is pumped below.
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 0, 0, 0, owner, nullptr));
    EXPECT_TRUE(log.Matches({}));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // Dispatching the queued messages delivers command 77 to the owner.
    EXPECT_TRUE(log.Matches({dlgtest::Command(77, 0)}));
    DestroyMenu(menu);
    DestroyWindow(owner);
}

}  // namespace
