// Files dropped on a window, drop handles read without trust, the folder browser under
// the script, and the clipboard with text in both character sets and a format registered
// by name.
#include "DialogTestSupport.h"

#include <cstring>
#include <thread>

#include "win/clipboard.h"
#include "win/shell.h"
#include "win/text.h"

using namespace dlgtest;

namespace {

// The value 880 is the dialog id the script step names, and 61 and 62 are the list and the plain
// static.
enum : WORD { kDropDialog = 880, kThumbs = 61, kPlain = 62 };

// Only the list has WS_EX_ACCEPTFILES. The static lacks it and is the target of the drop the
// script rejects.
const DLGCONTROL kControls[] = {
    {kThumbs, WC_LISTVIEWW, 4, 4, 150, 60, nullptr, 0, WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER,
     WS_EX_ACCEPTFILES},
    {kPlain, WC_STATICW, 4, 70, 150, 10, u"No drops here", 0, WS_VISIBLE, 0},
    {IDOK, WC_BUTTONW, 160, 4, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
const DLGTABLE kTemplate = {kDropDialog, 216, 84, WS_POPUP | WS_CAPTION, u"Drop", 0, nullptr, 0, kControls,
                            static_cast<UINT>(std::size(kControls))};

struct Dropped {
    std::vector<std::u16string> wide;
    std::vector<std::string> ansi;
    POINT at{};
    // LVM_HITTEST gives -1 when the point hits no row, so -2 is kept to mean that no drop arrived
    // at all.
    int row = -2;
};
// The test sets this before the dialog runs, and drop_list_proc dereferences it without checking.
Dropped* g_dropped = nullptr;
// This is the list's original procedure, saved at subclassing. Every message other than
// WM_DROPFILES is forwarded to it.
WNDPROC g_listProc = nullptr;

// The list is subclassed to take the drop, as a page takes files dropped on its list.
LRESULT CALLBACK drop_list_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DROPFILES) {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        // An index of 0xFFFFFFFF asks for the number of names instead of one name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // With a null buffer the call returns the name's length without its terminator.
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            // One extra character is room for the terminator written by the next call, and the
            // resize below drops it again.
            std::u16string name(length + 1, u'\0');
            EXPECT_EQ(DragQueryFileW(drop, i, name.data(), length + 1), length);
            name.resize(length);
            g_dropped->wide.push_back(name);
            char ansi[MAX_PATH];
            // The same name is read as 8-bit text. The expectations below show é arriving as the
            // byte 0xE9.
            DragQueryFileA(drop, i, ansi, MAX_PATH);
            g_dropped->ansi.push_back(ansi);
        }
        // The drop point is hit-tested against the rows, so the recorded row is the list row under
        // it.
        DragQueryPoint(drop, &g_dropped->at);
        LVHITTESTINFO hit{};
        hit.pt = g_dropped->at;
        g_dropped->row = static_cast<int>(SendMessageW(hwnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // DragFinish releases the drop handle. Returning 0 keeps WM_DROPFILES from reaching the
        // original list procedure.
        DragFinish(drop);
        return 0;
    }
    return CallWindowProcW(g_listProc, hwnd, message, wParam, lParam);
}

INT_PTR CALLBACK drop_proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        const HWND list = GetDlgItem(hDlg, kThumbs);
        // The list is subclassed during WM_INITDIALOG, before any script step can drop files on
        // it.
        g_listProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(drop_list_proc)));
        LVCOLUMNW col{LVCF_WIDTH, 0, 140, nullptr, 0, 0};
        SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
        for (const char16_t* t : {u"Room 1", u"Room 2", u"Room 3"}) {
            // Index 99 is past the end, so each insert appends. The rows are 0 "Room 1", 1 "Room
            // 2" and 2 "Room 3".
            LVITEMW item{LVIF_TEXT, 99, 0, 0, 0, const_cast<LPWSTR>(t), 0, 0, 0, 0};
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        EndDialog(hDlg, IDOK);
        return TRUE;
    }
    return FALSE;
}

TEST(ShellTest, FilesDroppedOnAListItemAreReadBack)
{
    Dropped dropped;
    g_dropped = &dropped;
    std::vector<std::string> failures;
    {
        win::ui::Script script;
        script.dialog(kDropDialog, [&](win::ui::Dialog& d) {
            // This drop is expected to land on row 1, which dropped.row is checked against below.
            d.dropFiles(kThumbs, {u"/data/IR_0001.img", u"/data/caf\u00e9.img"}, 1);
            // The static lacks WS_EX_ACCEPTFILES, so the script records the single "takes no
            // files" failure instead of delivering the drop.
            d.dropFiles(kPlain, {u"/data/x.img"});  // a window that takes no files
            d.click(IDOK);
        });
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, drop_proc, 0), IDOK);
        failures = script.failures();
    }
    EXPECT_EQ(dropped.wide, (std::vector<std::u16string>{u"/data/IR_0001.img", u"/data/caf\u00e9.img"}));
    EXPECT_EQ(dropped.ansi, (std::vector<std::string>{"/data/IR_0001.img", "/data/caf\xE9.img"}));
    EXPECT_EQ(dropped.row, 1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("takes no files"), std::string::npos) << failures[0];
    g_dropped = nullptr;
}

// A drop block written by hand: the header, then the names as given.
HGLOBAL drop_block(DWORD offset, BOOL wide, const std::vector<unsigned char>& names, SIZE_T extra = 0)
{
    const SIZE_T size = sizeof(DROPFILES) + names.size() + extra;
    HGLOBAL block = GlobalAlloc(GHND, size);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    const DWORD header[5] = {offset, 7, 9, 0, static_cast<DWORD>(wide)};
    std::memcpy(bytes, header, sizeof header);
    std::memcpy(bytes + sizeof(DROPFILES), names.data(), names.size());
    GlobalUnlock(block);
    return block;
}

TEST(ShellTest, DropHandlesAreReadWithinTheirSize)
{
    // The header array of five DWORDs fills DROPFILES exactly, so the names start at byte 20.
    static_assert(sizeof(DROPFILES) == 20);
    struct Case {
        const char* what;
        DWORD offset;
        BOOL wide;
        std::vector<unsigned char> names;
        UINT count;
        const char* first;
        bool valid;
    };
    // The case 'a',0,'b',0xE9,0,0 reads as the names "a" and "bé" followed by the empty name that
    // ends the list. The wide case 'x',0,'y',0 gives u"xy". The invalid cases have lists that
    // reach the block's end without a terminator, or offsets that point past the block or into the
    // header, and they must report 0 names and fail DragQueryPoint.
    const std::vector<Case> cases = {
        {"two 8-bit names", 20, FALSE, {'a', 0, 'b', 0xE9, 0, 0}, 2, "a", true},
        {"one wide name", 20, TRUE, {'x', 0, 'y', 0, 0, 0, 0, 0}, 1, "xy", true},
        {"no names", 20, TRUE, {0, 0}, 0, "", true},
        {"names run off the end", 20, FALSE, {'a', 'b', 'c'}, 0, "", false},
        {"wide names cut in a character", 20, TRUE, {'a', 0, 'b'}, 0, "", false},
        {"offset past the block", 4000, FALSE, {'a', 0, 0}, 0, "", false},
        {"offset inside the header", 8, FALSE, {'a', 0, 0}, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HGLOBAL block = drop_block(c.offset, c.wide, c.names);
        EXPECT_EQ(DragQueryFileA(block, 0xFFFFFFFFu, nullptr, 0), c.count);
        // The buffer is prefilled so that a count of 0 can be checked as a return of 0 whatever
        // the buffer holds.
        char name[16] = "unchanged";
        const UINT n = DragQueryFileA(block, 0, name, sizeof name);
        if (c.count) {
            EXPECT_STREQ(name, c.first);
            EXPECT_EQ(n, std::strlen(c.first));
        } else {
            EXPECT_EQ(n, 0u);
        }
        // Index c.count is one past the last name and must return 0.
        EXPECT_EQ(DragQueryFileA(block, c.count, name, sizeof name), 0u);  // one past the last
        POINT at{};
        EXPECT_EQ(DragQueryPoint(block, &at) != FALSE, c.valid);
        if (c.valid) {
            EXPECT_EQ(at.x, 7);
        }
        DragFinish(block);
    }
    // A name longer than the buffer is cut, with its null.
    const HGLOBAL block = drop_block(20, FALSE, {'l', 'o', 'n', 'g', 0, 0});
    char small[3] = {'?', '?', '?'};
    // A three-byte buffer takes "lo" and the null, and the return counts the two copied
    // characters.
    EXPECT_EQ(DragQueryFileA(block, 0, small, 3), 2u);
    EXPECT_STREQ(small, "lo");
    // A null handle reports 0 names.
    EXPECT_EQ(DragQueryFileA(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u);
    DragFinish(block);
}

TEST(ShellTest, FolderBrowserAnswersAFolderOrNothing)
{
    qeltest::StrictScript script;
    // The three answers are used up in call order: a folder path, a cancel, and then an answer to
    // the 8-bit call.
    script.browseFolder([](const win::ui::FolderRequest& r) -> std::optional<std::u16string> {
        EXPECT_EQ(r.title, u"Choose the report folder");
        EXPECT_EQ(r.owner, nullptr);
        EXPECT_EQ(r.flags, BIF_RETURNONLYFSDIRS);
        return u"/tmp/reports/2019";
    });
    script.browseFolder([](const win::ui::FolderRequest&) { return std::nullopt; });
    script.browseFolder([](const win::ui::FolderRequest& r) -> std::optional<std::u16string> {
        EXPECT_EQ(r.title, u"Dossier \u00e9t\u00e9");
        return u"/tmp/\u00e9t\u00e9";
    });

    char16_t name[MAX_PATH] = u"?";
    BROWSEINFOW info{};
    info.pszDisplayName = name;
    info.lpszTitle = u"Choose the report folder";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    const PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&info);
    ASSERT_NE(pidl, nullptr);
    char16_t path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListW(pidl, path));
    EXPECT_EQ(std::u16string(path), u"/tmp/reports/2019");
    // The display name is the last component of the answered path.
    EXPECT_EQ(std::u16string(name), u"2019");
    ILFree(pidl);

    // The second answer is nullopt, which returns a null list.
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);

    // The title is given as 8-bit bytes. The third step expects it as the wide string u"Dossier
    // été", with 0xE9 read as é.
    char title[] = "Dossier \xE9t\xE9";
    char ansiName[MAX_PATH];
    BROWSEINFOA ansi{};
    ansi.pszDisplayName = ansiName;
    ansi.lpszTitle = title;
    const PIDLIST_ABSOLUTE second = SHBrowseForFolderA(&ansi);
    ASSERT_NE(second, nullptr);
    char ansiPath[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListA(second, ansiPath));
    EXPECT_STREQ(ansiPath, "/tmp/\xE9t\xE9");
    EXPECT_STREQ(ansiName, "\xE9t\xE9");
    ILFree(second);
    // A null list fails and still sets the output to an empty string.
    EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
    EXPECT_EQ(path[0], 0);
}

HGLOBAL text_block(const void* data, size_t bytes)
{
    // GHND gives a moveable, zero-filled block of exactly the given size, and the data is copied
    // into it.
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    std::memcpy(GlobalLock(block), data, bytes);
    GlobalUnlock(block);
    return block;
}

TEST(ClipboardTest, TextAndARegisteredFormatMakeTheRoundTrip)
{
    const UINT marker = RegisterClipboardFormatW(u"Qel Spot Marker");
    // Formats registered by name get ids of 0xC000 and up, which keeps them apart from standard
    // ids such as CF_TEXT.
    ASSERT_GE(marker, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("QEL SPOT MARKER"), marker);  // names are found without regard to case
    EXPECT_NE(RegisterClipboardFormatW(u"Qel Area Marker"), marker);
    char16_t name[32];
    // The return is the name's 15 characters, not counting the null.
    EXPECT_EQ(GetClipboardFormatNameW(marker, name, 32), 15);
    EXPECT_EQ(std::u16string(name), u"Qel Spot Marker");

    // Nothing can be set without opening the clipboard.
    HGLOBAL stray = text_block(u"x", 4);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, stray), nullptr);
    // The failed set left the block with the test, so the test frees it.
    GlobalFree(stray);

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const char16_t text[] = u"Spot 1: 31.5\u00b0C";
    // When the set succeeds, the clipboard owns the block, and the test never frees it.
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, text_block(text, sizeof text)), nullptr);
    const unsigned char bytes[] = {1, 2, 3, 0, 255};
    EXPECT_NE(SetClipboardData(marker, text_block(bytes, sizeof bytes)), nullptr);
    // Another thread cannot open it meanwhile.
    BOOL otherOpened = TRUE;
    // This thread still has the clipboard open, so the other thread's OpenClipboard must fail.
    std::thread([&] { otherOpened = OpenClipboard(nullptr); }).join();
    EXPECT_FALSE(otherOpened);
    EXPECT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));  // made from the wide text when asked
    EXPECT_TRUE(IsClipboardFormatAvailable(marker));
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);  // closed
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Enumeration lists the two formats in the order they were set. The CF_TEXT that is made on
    // request is not listed.
    EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_UNICODETEXT));
    EXPECT_EQ(EnumClipboardFormats(CF_UNICODETEXT), marker);
    EXPECT_EQ(EnumClipboardFormats(marker), 0u);
    const HANDLE ansi = GetClipboardData(CF_TEXT);
    ASSERT_NE(ansi, nullptr);
    // The literal is split after \xB0 so that C is not read as another hex digit of the escape.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(ansi)), "Spot 1: 31.5\xB0" "C");
    GlobalUnlock(ansi);
    const HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), text);
    GlobalUnlock(wide);
    const HANDLE data = GetClipboardData(marker);
    // GlobalSize must equal the 5 bytes that were set.
    ASSERT_EQ(GlobalSize(data), sizeof bytes);
    EXPECT_EQ(std::memcmp(GlobalLock(data), bytes, sizeof bytes), 0);
    GlobalUnlock(data);
    // Emptying frees what the clipboard owned.
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(CountClipboardFormats(), 0);
    EXPECT_TRUE(CloseClipboard());
    // The clipboard is already closed, so a second CloseClipboard fails.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

}  // namespace
