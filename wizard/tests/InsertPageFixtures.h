// What the tests of the report list window, the template list's drops and the
// insert-images page share: a sheet on a described template whose pages have their
// summaries and whose SDK is the registered one, image files to add, the sheet walked to
// the insert-images page, and a row of the report list drawn into a bitmap.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InsertImgPage.h"
#include "PictureFiles.h"
#include "ReportItems.h"
#include "ReportPageList.h"
#include "SummaryBitmap.h"
#include "TemplateBuilder.h"
#include "TemplatePageList.h"
#include "WizardSheetFixtures.h"
#include "picture/PictureHolder.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/gdi.h"
#include "win/text.h"

namespace inserttest {

using win::ui::Dialog;
using win::ui::Sheet;

inline constexpr int kReportList = IDC_INSERT_REPORT_LIST;
inline constexpr int kTemplateList = IDC_INSERT_TEMPLATE_LIST;

// A fixture sheet whose template pages carry their summaries, as reading gives them.
class InsertSheet : public wiztest::FixtureSheet {
public:
    explicit InsertSheet(wiztest::TemplateLayout layout) : FixtureSheet(std::move(layout)) { Summaries(); }
    void Summaries()
    {
        for (const auto& page : allPages) MakeSummaryBitmap(*page, 48, 80, true);
    }

protected:
    void ReloadTemplate(const std::u16string& name) override
    {
        FixtureSheet::ReloadTemplate(name);
        Summaries();
    }
};

// A path in UTF-8 with either separator written as "/": the page joins a folder and its
// files with the platform's separator, whatever the folder was written with.
inline std::string Slashed(std::u16string_view path)
{
    std::string text = win::WideToUtf8(path);
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

inline COLORREF Olive(int, int) { return RGB(128, 128, 0); }

// Files in a folder of the test: IR images the SDK opens, JPEG photos, anything else.
class Files {
public:
    explicit Files(const std::filesystem::path& root) : root_(root) {}
    std::u16string ir(const std::string& relative, const wizardtest::Comments& comments = {{"Name", "x"}})
    {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        const std::u16string made = wizardtest::WriteCommentedImage(file.parent_path(), comments);
        std::filesystem::rename(win::WideToUtf8(made), file);
        return win::Utf8ToWide(file.string());
    }
    std::u16string photo(const std::string& relative, int width = 16, int height = 12)
    {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        const std::vector<BYTE> bytes = picturetest::MakeJpeg(width, height, Olive);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return win::Utf8ToWide(file.string());
    }
    std::u16string text(const std::string& relative)
    {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "notes";
        return win::Utf8ToWide(file.string());
    }
    std::u16string folder(const std::string& relative) const { return win::Utf8ToWide((root_ / relative).string()); }

private:
    std::filesystem::path root_;
};

// The sheet walked from the welcome page to the insert-images page; the step acts there,
// then Finish ends the run. ScriptInsertPage only scripts it, for a test that adds the
// steps of the dialogs the page opens before running the sheet.
inline void ScriptInsertPage(win::ui::Script& script, std::function<void(Sheet&, Dialog&)> step)
{
    script.sheet([step](Sheet& s) {
        s.next();
        s.next();
        win::ui::PumpMessages();
        Dialog page = s.page();
        EXPECT_EQ(IDD_WIZ_INSERT, page.templateId());
        step(s, page);
        if (s.isOpen()) s.finish();
    });
}

inline INT_PTR OnInsertPage(CWizardSheet& sheet, win::ui::Script& script, std::function<void(Sheet&, Dialog&)> step)
{
    ScriptInsertPage(script, std::move(step));
    return sheet.DoModal(nullptr);
}

// Counts the messages of one number that reach a window, passing them on.
class MessageCounter {
public:
    MessageCounter(HWND hwnd, UINT message) : hwnd_(hwnd), message_(message)
    {
        Counters()[hwnd] = this;
        previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
    }
    ~MessageCounter()
    {
        if (IsWindow(hwnd_)) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        Counters().erase(hwnd_);
    }
    int count = 0;

private:
    static std::map<HWND, MessageCounter*>& Counters()
    {
        static std::map<HWND, MessageCounter*> all;
        return all;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        MessageCounter* self = Counters()[hwnd];
        if (msg == self->message_) ++self->count;
        return CallWindowProcW(self->previous_, hwnd, msg, wParam, lParam);
    }
    HWND hwnd_;
    UINT message_;
    WNDPROC previous_ = nullptr;
};

// The rows of the report list drawn by the list into a bitmap of the control's client
// size, as its paint draws them.
class DrawnRows {
public:
    DrawnRows(CReportPageList& list, HWND control)
    {
        RECT client{};
        GetClientRect(control, &client);
        width_ = client.right;
        height_ = client.bottom;
        // Rows below the visible ones are drawn too.
        const int rows = static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
        if (rows > 0) {
            RECT last{LVIR_BOUNDS, 0, 0, 0};
            SendMessageW(control, LVM_GETITEMRECT, static_cast<WPARAM>(rows - 1), reinterpret_cast<LPARAM>(&last));
            height_ = std::max<int>(height_, last.bottom);
        }
        const HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width_, height_);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        const RECT all{0, 0, width_, height_};
        FillRect(dc_, &all, GetSysColorBrush(COLOR_WINDOW));
        const int count = static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_LISTVIEW;
            dis.itemID = static_cast<UINT>(i);
            dis.hwndItem = control;
            dis.hDC = dc_;
            RECT rc{LVIR_BOUNDS, 0, 0, 0};
            SendMessageW(control, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rc));
            dis.rcItem = rc;
            list.DrawRow(dis);
        }
    }
    ~DrawnRows()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
    void save(const std::u16string& path) const { EXPECT_EQ(S_OK, win::WriteBitmapPng(dc_, path.c_str())); }

private:
    int width_ = 0, height_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

}  // namespace inserttest
