// The drawing-context wrapper: the order of its virtual operations and fields (a contract
// with the code on the other side of IQelGUI::Draw), which context each operation works
// on, the scaled mapping, and saving and restoring.
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qeldc/QelDC.h"
#include "win/file.h"

#include "testing/vtable.h"

namespace {

using qeltest::Slot;

// The destructor takes the first slots (two under this ABI: complete and deleting).
constexpr std::ptrdiff_t kFirstAfterDestroy = 2;

// Slot gives the index a member function takes in the virtual table. Reordering, inserting or
// removing any virtual operation in CQelDC moves these indices and fails this test.
TEST(QelDCLayoutTest, VirtualOperationsStandInContractOrder)
{
    EXPECT_EQ(kFirstAfterDestroy + 0, Slot(&CQelDC::SetAttribDC));
    EXPECT_EQ(kFirstAfterDestroy + 1, Slot(&CQelDC::ReleaseAttribDC));
    EXPECT_EQ(kFirstAfterDestroy + 2, Slot(&CQelDC::SetScaledMapping));
    EXPECT_EQ(kFirstAfterDestroy + 3, Slot(&CQelDC::IsPrinting));
    EXPECT_EQ(kFirstAfterDestroy + 4, Slot(&CQelDC::SetMapMode));
    EXPECT_EQ(kFirstAfterDestroy + 5, Slot(&CQelDC::SetViewportOrg));
    EXPECT_EQ(kFirstAfterDestroy + 6, Slot(&CQelDC::OffsetViewportOrg));
    EXPECT_EQ(kFirstAfterDestroy + 7, Slot(&CQelDC::SetViewportExt));
    EXPECT_EQ(kFirstAfterDestroy + 8, Slot(&CQelDC::ScaleViewportExt));
    EXPECT_EQ(kFirstAfterDestroy + 9, Slot(&CQelDC::SetWindowExt));
    EXPECT_EQ(kFirstAfterDestroy + 10, Slot(&CQelDC::ScaleWindowExt));
    EXPECT_EQ(kFirstAfterDestroy + 11, Slot(&CQelDC::SaveDC));
    EXPECT_EQ(kFirstAfterDestroy + 12, Slot(&CQelDC::RestoreDC));
    // The client-area wrapper keeps the same table.
    EXPECT_EQ(kFirstAfterDestroy + 12, Slot(&CQelClientDC::RestoreDC));
}

// Offsets are measured in bytes from the start of the object. The table pointer fills the first
// pointer-sized slot, and m_hDC, m_hAttribDC and m_bPrinting then follow one pointer width apart.
// On a 64-bit build that puts them at 8, 16 and 24, with m_bPrinting a 4-byte BOOL.
TEST(QelDCLayoutTest, FieldsFollowTheTableInContractOrder)
{
    CQelDC dc;
    const auto offset = [&](const void* field) {
        // Subtracting the object's address from the field's address, both as char pointers, gives
        // the field's byte offset.
        return static_cast<const char*>(field) - reinterpret_cast<const char*>(&dc);
    };
    EXPECT_EQ(static_cast<std::ptrdiff_t>(sizeof(void*)), offset(&dc.m_hDC));
    EXPECT_EQ(static_cast<std::ptrdiff_t>(2 * sizeof(void*)), offset(&dc.m_hAttribDC));
    EXPECT_EQ(static_cast<std::ptrdiff_t>(3 * sizeof(void*)), offset(&dc.m_bPrinting));
    EXPECT_EQ(4u, sizeof dc.m_bPrinting);
    // A new wrapper is detached and not printing.
    EXPECT_EQ(nullptr, dc.m_hDC);
    EXPECT_EQ(nullptr, dc.m_hAttribDC);
    EXPECT_EQ(FALSE, dc.IsPrinting());
}

// Overrides every slot and logs the calls that reach it.
class SlotLog : public CQelDC {
public:
    // The log is held by reference, so it must outlive the object. The destroyed flag, when given,
    // is set by the destructor, so a test can see that deleting through a CQelDC pointer reached
    // this override.
    explicit SlotLog(std::vector<std::string>& log, bool* destroyed = nullptr) : log_(log), destroyed_(destroyed) {}
    ~SlotLog() override
    {
        if (destroyed_) *destroyed_ = true;
    }
    void SetAttribDC(HDC hDC) override
    {
        log_.push_back("SetAttribDC");
        CQelDC::SetAttribDC(hDC);
    }
    void ReleaseAttribDC() override
    {
        log_.push_back("ReleaseAttribDC");
        CQelDC::ReleaseAttribDC();
    }
    void SetScaledMapping(int w, int h, int nx, int ny, int dx, int dy, BOOL flip) override
    {
        log_.push_back("SetScaledMapping");
        CQelDC::SetScaledMapping(w, h, nx, ny, dx, dy, flip);
    }
    BOOL IsPrinting() override
    {
        log_.push_back("IsPrinting");
        // Returns 7 instead of forwarding to the base, so a caller that sees 7 knows the call was
        // dispatched to this override.
        return 7;
    }
    int SetMapMode(int mode) override
    {
        // The mode and the extents are logged with their arguments, so the mapping tests can check
        // the values SetScaledMapping computed and not only the order of the calls.
        log_.push_back("SetMapMode " + std::to_string(mode));
        return CQelDC::SetMapMode(mode);
    }
    POINT SetViewportOrg(int x, int y) override
    {
        log_.push_back("SetViewportOrg");
        return CQelDC::SetViewportOrg(x, y);
    }
    POINT OffsetViewportOrg(int x, int y) override
    {
        log_.push_back("OffsetViewportOrg");
        return CQelDC::OffsetViewportOrg(x, y);
    }
    SIZE SetViewportExt(int cx, int cy) override
    {
        log_.push_back("SetViewportExt " + std::to_string(cx) + " " + std::to_string(cy));
        return CQelDC::SetViewportExt(cx, cy);
    }
    SIZE ScaleViewportExt(int a, int b, int c, int d) override
    {
        log_.push_back("ScaleViewportExt");
        return CQelDC::ScaleViewportExt(a, b, c, d);
    }
    SIZE SetWindowExt(int cx, int cy) override
    {
        log_.push_back("SetWindowExt " + std::to_string(cx) + " " + std::to_string(cy));
        return CQelDC::SetWindowExt(cx, cy);
    }
    SIZE ScaleWindowExt(int a, int b, int c, int d) override
    {
        log_.push_back("ScaleWindowExt");
        return CQelDC::ScaleWindowExt(a, b, c, d);
    }
    int SaveDC() override
    {
        log_.push_back("SaveDC");
        return CQelDC::SaveDC();
    }
    BOOL RestoreDC(int n) override
    {
        log_.push_back("RestoreDC");
        return CQelDC::RestoreDC(n);
    }

private:
    // A reference to the test's vector, so entries stay readable after the object is gone.
    std::vector<std::string>& log_;
    bool* destroyed_;
};

// Every call goes through a CQelDC pointer, so each logged name proves dispatch through the table
// to the override. The expected log holds one entry per operation, in table order.
TEST(QelDCLayoutTest, EachSlotIsReachedThroughTheBase)
{
    std::vector<std::string> log;
    bool destroyed = false;
    CQelDC* dc = new SlotLog(log, &destroyed);
    dc->SetAttribDC(nullptr);
    dc->ReleaseAttribDC();
    dc->SetScaledMapping(1, 1, 1, 1, 0, 1, 0);  // a zero denominator: nothing further
    // Only SlotLog::IsPrinting can return 7.
    EXPECT_EQ(7, dc->IsPrinting());
    dc->SetMapMode(MM_TEXT);
    dc->SetViewportOrg(0, 0);
    dc->OffsetViewportOrg(0, 0);
    dc->SetViewportExt(1, 1);
    dc->ScaleViewportExt(1, 1, 1, 1);
    dc->SetWindowExt(1, 1);
    dc->ScaleWindowExt(1, 1, 1, 1);
    dc->SaveDC();
    dc->RestoreDC(-1);
    // Deleting through the base pointer must run ~SlotLog, which sets destroyed; that needs the
    // destructor to be virtual.
    delete dc;
    EXPECT_TRUE(destroyed);
    // SetScaledMapping's entry is alone because the zero denominator stops it before SetMapMode.
    // "SetMapMode 1" is the MM_TEXT passed in above.
    EXPECT_EQ((std::vector<std::string>{"SetAttribDC", "ReleaseAttribDC", "SetScaledMapping", "IsPrinting",
                                        "SetMapMode 1", "SetViewportOrg", "OffsetViewportOrg", "SetViewportExt 1 1",
                                        "ScaleViewportExt", "SetWindowExt 1 1", "ScaleWindowExt", "SaveDC",
                                        "RestoreDC"}),
              log);
}

// Attach refuses a null handle, and it refuses any wrapper that already holds an output or an
// attribute DC. A successful Attach sets both fields to the one handle; the log shows it does so
// through the virtual SetAttribDC, while Detach releases through ReleaseAttribDC.
TEST(QelDCAttachTest, AttachTakesOnlyADetachedWrapper)
{
    std::vector<std::string> log;
    SlotLog dc(log);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    // A null handle fails and adds nothing to the log.
    EXPECT_FALSE(dc.Attach(nullptr));
    ASSERT_TRUE(dc.Attach(first));
    EXPECT_EQ(first, dc.m_hDC);
    EXPECT_EQ(first, dc.m_hAttribDC);
    // Already attached: the second handle is refused and the first one stays.
    EXPECT_FALSE(dc.Attach(second));
    EXPECT_EQ(first, dc.m_hDC);

    // With only an attribute DC it is not detached either.
    EXPECT_EQ(first, dc.Detach());
    // Now only m_hAttribDC is set and m_hDC is null, yet Attach still refuses.
    dc.SetAttribDC(second);
    EXPECT_FALSE(dc.Attach(first));
    EXPECT_EQ(nullptr, dc.m_hDC);
    EXPECT_EQ(second, dc.m_hAttribDC);
    // Detach returns the output DC, which is null here, and still releases the attribute DC.
    EXPECT_EQ(nullptr, dc.Detach());
    EXPECT_EQ(nullptr, dc.m_hAttribDC);
    // Failed Attach calls add no entries; each success and each Detach adds one.
    EXPECT_EQ((std::vector<std::string>{"SetAttribDC", "ReleaseAttribDC", "SetAttribDC", "ReleaseAttribDC"}), log);
    DeleteDC(first);
    DeleteDC(second);
}

// The destructor deletes an attached output DC, so GetObjectType reports 0 for that handle
// afterwards. A handle taken back with Detach survives and remains the caller's to delete.
TEST(QelDCAttachTest, DestructionDeletesTheOutputDc)
{
    HDC held = CreateCompatibleDC(nullptr);
    HDC detached = CreateCompatibleDC(nullptr);
    {
        CQelDC dc;
        dc.Attach(held);
        CQelDC other;
        other.Attach(detached);
        other.Detach();
    }
    EXPECT_EQ(0u, GetObjectType(held));
    EXPECT_NE(0u, GetObjectType(detached));
    DeleteDC(detached);
}

// Each wrapper owns the DC it creates and deletes it when destroyed. Like Attach,
// CreateCompatibleDC fails on a wrapper that is already attached and keeps the handle it holds.
TEST(QelDCAttachTest, CreateCompatibleDcAttachesANewMemoryDc)
{
    CQelDC screen;
    ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
    CQelDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
    EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), GetObjectType(memory.m_hDC));
    HDC held = memory.m_hDC;
    EXPECT_FALSE(memory.CreateCompatibleDC(&screen));
    EXPECT_EQ(held, memory.m_hDC);
}

// The names of the calls a metafile DC recorded; the metafile is closed.
std::vector<std::string> Recorded(HDC meta, std::vector<win::MetaRecord>* records = nullptr)
{
    // Closing the metafile DC ends recording and makes that DC handle invalid, so every caller
    // detaches its wrapper first. The metafile itself is deleted once its records are read.
    HMETAFILE mf = CloseMetaFile(meta);
    std::vector<win::MetaRecord> all;
    win::GetMetaFileRecords(mf, all);
    DeleteMetaFile(mf);
    std::vector<std::string> names;
    for (const win::MetaRecord& r : all) names.push_back(win::MetaFunctionName(r.function));
    // The raw records, with their parameters and text, are moved out only when the caller asks for
    // them.
    if (records) *records = std::move(all);
    return names;
}

// One operation that should reach both DCs. name labels the trace, and recorded is the metafile
// function name GDI logs for it, which is an Ex form for MoveTo and the viewport and window calls.
struct BothCase {
    const char* name;
    const char* recorded;
    std::function<void(CQelDC&)> call;
};

// The pen is captured by value in its lambda; the caller deletes it after all the cases have run.
std::vector<BothCase> BothContextCases(HPEN pen)
{
    return {
        {"SetStretchBltMode", "SetStretchBltMode", [](CQelDC& dc) { dc.SetStretchBltMode(COLORONCOLOR); }},
        {"SelectObject", "SelectObject", [pen](CQelDC& dc) { dc.SelectObject(pen); }},
        {"SetTextAlign", "SetTextAlign", [](CQelDC& dc) { dc.SetTextAlign(TA_BOTTOM); }},
        {"SetTextColor", "SetTextColor", [](CQelDC& dc) { dc.SetTextColor(RGB(1, 2, 3)); }},
        {"SetBkMode", "SetBkMode", [](CQelDC& dc) { dc.SetBkMode(TRANSPARENT); }},
        {"MoveTo", "MoveToEx", [](CQelDC& dc) { dc.MoveTo(POINT{3, 4}); }},
        {"SetMapMode", "SetMapMode", [](CQelDC& dc) { dc.SetMapMode(MM_ANISOTROPIC); }},
        {"SetViewportOrg", "SetViewportOrgEx", [](CQelDC& dc) { dc.SetViewportOrg(1, 2); }},
        {"OffsetViewportOrg", "OffsetViewportOrgEx", [](CQelDC& dc) { dc.OffsetViewportOrg(1, 2); }},
        {"SetViewportExt", "SetViewportExtEx", [](CQelDC& dc) { dc.SetViewportExt(1, 2); }},
        {"ScaleViewportExt", "ScaleViewportExtEx", [](CQelDC& dc) { dc.ScaleViewportExt(1, 2, 3, 4); }},
        {"SetWindowExt", "SetWindowExtEx", [](CQelDC& dc) { dc.SetWindowExt(1, 2); }},
        {"ScaleWindowExt", "ScaleWindowExtEx", [](CQelDC& dc) { dc.ScaleWindowExt(1, 2, 3, 4); }},
    };
}

// A metafile DC records each GDI call made on it, so one record per DC shows the operation reached
// each DC exactly once. When Attach made a single handle both output and attribute DC, the
// operation must be sent once rather than twice, or that shared metafile would hold two records.
TEST(QelDCContextTest, BothContextsAreTouchedOnceEach)
{
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    for (const BothCase& c : BothContextCases(pen)) {
        SCOPED_TRACE(c.name);
        // Apart: the output DC, then the attribute DC.
        CQelDC apart;
        HDC output = CreateMetaFileW(nullptr);
        HDC attribute = CreateMetaFileW(nullptr);
        apart.Attach(output);
        apart.SetAttribDC(attribute);
        c.call(apart);
        // Detaching before Recorded closes the metafiles leaves the wrapper holding no handle that
        // is about to become invalid.
        apart.Detach();
        EXPECT_EQ(std::vector<std::string>{c.recorded}, Recorded(output));
        EXPECT_EQ(std::vector<std::string>{c.recorded}, Recorded(attribute));

        // The same DC: once.
        CQelDC same;
        HDC both = CreateMetaFileW(nullptr);
        same.Attach(both);
        c.call(same);
        same.Detach();
        EXPECT_EQ(std::vector<std::string>{c.recorded}, Recorded(both));
    }
    DeleteObject(pen);
}

// The two DCs are given different prior text colour, alignment, background mode and position, so
// the value a setter returns shows which DC answered. With an attribute DC present, that is the
// attribute DC's previous value (20, TA_BOTTOM, TRANSPARENT, x = 2), while the new value still
// lands on both DCs.
TEST(QelDCContextTest, TheAnswerIsTheAttributeDcsWhenThereIsOne)
{
    HDC output = CreateCompatibleDC(nullptr);
    HDC attribute = CreateCompatibleDC(nullptr);
    SetTextColor(output, RGB(10, 0, 0));
    SetTextColor(attribute, RGB(20, 0, 0));
    SetTextAlign(output, TA_RIGHT);
    SetTextAlign(attribute, TA_BOTTOM);
    SetBkMode(output, OPAQUE);
    SetBkMode(attribute, TRANSPARENT);
    MoveToEx(output, 1, 1, nullptr);
    MoveToEx(attribute, 2, 2, nullptr);

    CQelDC dc;
    dc.Attach(output);
    dc.SetAttribDC(attribute);
    EXPECT_EQ(RGB(20, 0, 0), dc.SetTextColor(RGB(30, 0, 0)));
    EXPECT_EQ(static_cast<UINT>(TA_BOTTOM), dc.SetTextAlign(TA_LEFT));
    EXPECT_EQ(TRANSPARENT, dc.SetBkMode(OPAQUE));
    EXPECT_EQ(2, dc.MoveTo(5, 5).x);
    // Both were set.
    EXPECT_EQ(RGB(30, 0, 0), GetTextColor(output));
    EXPECT_EQ(RGB(30, 0, 0), GetTextColor(attribute));

    // Without an attribute DC the output DC answers, SetTextAlign included.
    dc.ReleaseAttribDC();
    // The output DC now answers with its own previous values: colour 30 from the call above,
    // TA_LEFT and OPAQUE.
    EXPECT_EQ(RGB(30, 0, 0), dc.SetTextColor(RGB(40, 0, 0)));
    EXPECT_EQ(static_cast<UINT>(TA_LEFT), dc.SetTextAlign(TA_BOTTOM));
    EXPECT_EQ(OPAQUE, dc.SetBkMode(TRANSPARENT));
    EXPECT_EQ(static_cast<UINT>(TA_BOTTOM), GetTextAlign(output));
    dc.Detach();

    // Detached: the failure values, and no call reaches GDI.
    EXPECT_EQ(nullptr, dc.SelectObject(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(static_cast<COLORREF>(CLR_INVALID), dc.SetTextColor(RGB(1, 1, 1)));
    EXPECT_EQ(0, dc.SetBkMode(OPAQUE));
    EXPECT_EQ(static_cast<UINT>(GDI_ERROR), dc.SetTextAlign(TA_LEFT));
    DeleteDC(output);
    DeleteDC(attribute);
}

// LineTo draws only on the output DC. The attribute DC gets a MoveToEx to the end point (7, 8), so
// the position MoveTo later reports from that DC stays in step with the drawing.
TEST(QelDCContextTest, LineToKeepsTheAttributePositionAndDrawsOnTheOutput)
{
    HDC output = CreateMetaFileW(nullptr);
    HDC attribute = CreateMetaFileW(nullptr);
    CQelDC dc;
    dc.Attach(output);
    dc.SetAttribDC(attribute);
    dc.LineTo(POINT{7, 8});
    dc.Detach();
    std::vector<win::MetaRecord> records;
    EXPECT_EQ(std::vector<std::string>{"LineTo"}, Recorded(output));
    EXPECT_EQ(std::vector<std::string>{"MoveToEx"}, Recorded(attribute, &records));
    ASSERT_EQ(1u, records.size());
    // The first two parameters of the recorded MoveToEx are the end point's x and y.
    EXPECT_EQ(7, records[0].params.at(0));
    EXPECT_EQ(8, records[0].params.at(1));
}

// Each drawing operation sends exactly one call to the output DC, in call order, and none to the
// attribute DC. Positions 5 and 6 of the output's records hold the two text calls.
TEST(QelDCContextTest, DrawingGoesToTheOutputDcOnlyInCallOrder)
{
    HDC output = CreateMetaFileW(nullptr);
    HDC attribute = CreateMetaFileW(nullptr);
    HDC source = CreateCompatibleDC(nullptr);
    // The 4 x 4 bitmap gives the source wrapper the 4 x 4 area that StretchBlt reads.
    HBITMAP bitmap = CreateCompatibleBitmap(source, 4, 4);
    SelectObject(source, bitmap);
    CQelDC src;
    src.Attach(source);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    const POINT triangle[3] = {{0, 0}, {10, 0}, {5, 8}};
    const RECT box{1, 2, 30, 40};
    const INT spacing[2] = {6, 6};

    CQelDC dc;
    dc.Attach(output);
    dc.SetAttribDC(attribute);
    dc.Rectangle(box);
    dc.Ellipse(1, 2, 3, 4);
    dc.Polygon(triangle, 3);
    dc.PatBlt(0, 0, 5, 5, DSTINVERT);
    dc.FillRect(box, brush);
    dc.TextOut(1, 1, u"ab", 2);
    dc.ExtTextOut(1, 1, ETO_CLIPPED, &box, u"ab", 2, spacing);
    dc.StretchBlt(0, 0, 8, 8, &src, 0, 0, 4, 4, SRCCOPY);
    EXPECT_FALSE(dc.ExtTextOut(1, 1, 0, nullptr, u"ab", -1, nullptr));  // a negative count draws nothing
    dc.Detach();

    const std::vector<std::string> drawn = Recorded(output);
    // Eight records and not nine, because the failed ExtTextOut with a negative count left no
    // record.
    ASSERT_EQ(8u, drawn.size());
    EXPECT_EQ("Rectangle", drawn[0]);
    EXPECT_EQ("Ellipse", drawn[1]);
    EXPECT_EQ("Polygon", drawn[2]);
    EXPECT_EQ("PatBlt", drawn[3]);
    EXPECT_EQ("FillRect", drawn[4]);
    EXPECT_EQ("StretchBlt", drawn[7]);
    EXPECT_TRUE(Recorded(attribute).empty());
    DeleteObject(brush);
    // The source is detached so its wrapper does not delete it. The DC is then deleted before the
    // bitmap, since a bitmap still selected into a DC cannot be deleted.
    src.Detach();
    DeleteDC(source);
    DeleteObject(bitmap);
}

// QelDCSetWideTextOut is a process-wide switch. When it is on, OutText records one ExtTextOutW
// with x, y, options, the rectangle flag, four rectangle values and three spacings, 2 + 1 + 1 + 4
// + 3 = 11 parameters. When it is off, the options and flag read 0 and the list has 8 entries.
TEST(QelDCContextTest, OutTextFollowsTheWideTextSwitch)
{
    const RECT clip{0, 0, 50, 20};
    const INT spacing[3] = {7, 7, 7};
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide);
        QelDCSetWideTextOut(wide);
        HDC output = CreateMetaFileW(nullptr);
        CQelDC dc;
        dc.Attach(output);
        dc.OutText(3, 4, u"abc", 3, ETO_CLIPPED, &clip, spacing);
        dc.Detach();
        std::vector<win::MetaRecord> records;
        Recorded(output, &records);
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(u"abc", records[0].text);
        const std::vector<LONG>& p = records[0].params;
        ASSERT_GE(p.size(), 4u);
        // ExtTextOutW records x, y, options, whether a rectangle came, the rectangle, then
        // the spacing; TextOutW carries none of them.
        EXPECT_EQ(wide ? static_cast<LONG>(ETO_CLIPPED) : 0, p[2]);
        EXPECT_EQ(wide ? 1 : 0, p[3]);
        EXPECT_EQ(wide ? 11u : 8u, p.size());
    }
    // The switch is global state, so it is turned back on for the tests that follow, which expect
    // ExtTextOutW.
    QelDCSetWideTextOut(true);
}

// QelDCDecideWideTextOut takes an OEM code page and a major number. Among these cases only 932
// with 4 turns wide text off; 932 with 5 and every other code page keep it on.
TEST(QelDCContextTest, WideTextSwitchDecision)
{
    struct Case {
        UINT oemCodePage;
        unsigned major;
        bool wide;
    };
    const Case cases[] = {{850, 5, true}, {437, 4, true}, {866, 4, true}, {932, 4, false}, {932, 5, true}};
    // The code page is streamed into the failure message so the cases can be told apart.
    for (const Case& c : cases) EXPECT_EQ(c.wide, QelDCDecideWideTextOut(c.oemCodePage, c.major)) << c.oemCodePage;
    // This system's OEM code page is not the Japanese one.
    EXPECT_TRUE(QelDCWideTextOut());
}

// The attribute DC holds a font with a 40-unit character height, while the output DC is an empty
// metafile. A height and rectangle that match those measured directly on the attribute DC
// therefore show that DrawText measured there.
TEST(QelDCContextTest, DrawTextMeasuresOnTheAttributeDc)
{
    HDC output = CreateMetaFileW(nullptr);
    HDC attribute = CreateCompatibleDC(nullptr);
    LOGFONTW big{};
    big.lfHeight = -40;
    HFONT font = CreateFontIndirectW(&big);
    SelectObject(attribute, font);

    RECT expected{0, 0, 0, 0};
    // A count of -1 makes DrawTextW measure up to the terminating null.
    const int expectedHeight = DrawTextW(attribute, u"Max 36.5", -1, &expected, DT_CALCRECT | DT_SINGLELINE);

    CQelDC dc;
    dc.Attach(output);
    dc.SetAttribDC(attribute);
    RECT rc{0, 0, 0, 0};
    EXPECT_EQ(expectedHeight, dc.DrawText(u"Max 36.5", -1, &rc, DT_CALCRECT | DT_SINGLELINE));
    EXPECT_EQ(expected.right, rc.right);
    EXPECT_EQ(expected.bottom, rc.bottom);
    dc.Detach();
    EXPECT_TRUE(Recorded(output).empty());  // measuring draws nothing
    DeleteDC(attribute);
    DeleteObject(font);
}

// Only the attribute DC has its viewport origin moved to (100, 50), and the output DC keeps the
// identity mapping. {1, 2, 3, 4} becoming {101, 52, 103, 54} therefore shows the conversion ran on
// the attribute DC, and DPtoLP brings the rectangle back.
TEST(QelDCContextTest, CoordinatesConvertOnTheAttributeDc)
{
    HDC output = CreateCompatibleDC(nullptr);
    HDC attribute = CreateCompatibleDC(nullptr);
    SetViewportOrgEx(attribute, 100, 50, nullptr);
    CQelDC dc;
    dc.Attach(output);
    dc.SetAttribDC(attribute);
    RECT rc{1, 2, 3, 4};
    ASSERT_TRUE(dc.LPtoDP(&rc));
    EXPECT_TRUE(EqualRect(&rc, std::data({RECT{101, 52, 103, 54}})));
    ASSERT_TRUE(dc.DPtoLP(&rc));
    EXPECT_TRUE(EqualRect(&rc, std::data({RECT{1, 2, 3, 4}})));
    // A null rectangle is refused.
    EXPECT_FALSE(dc.LPtoDP(nullptr));
    dc.Detach();
    DeleteDC(output);
    DeleteDC(attribute);
}

// SetScaledMapping at 96 dots per inch: the viewport extent is 96 x num x extent /
// (denom x 254), truncated, at least 1, negated in y when flipped.
TEST(QelDCMappingTest, ScaledMappingExtents)
{
    // For 100 x 50 at 1/1, x is 96 x 100 / 254 = 37.8, truncated to 37, and y is 96 x 50 / 254 =
    // 18.9, truncated to 18 and negated to -18. For 2540 x 1270 with nx 1, dx 2, ny 3 and dy 1, x
    // is 96 x 2540 / 508 = 480 and y is 96 x 3 x 1270 / 254 = 1440, flipped to -1440.
    struct Case {
        int w, h, nx, ny, dx, dy;
        BOOL flip;
        SIZE viewport;
    };
    // In the small cases, 96 x 1 / 254 truncates to 0 and 96 x -100 / 254 truncates to -37, and
    // both are raised to 1. In the last case, 96 x 1000000 x 10000 is far above INT_MAX, so the
    // extent is held at INT_MAX.
    const Case cases[] = {
        {100, 50, 1, 1, 1, 1, TRUE, {37, -18}},
        {2540, 2540, 1, 1, 1, 1, TRUE, {960, -960}},
        {2540, 2540, 2, 1, 1, 1, FALSE, {1920, 960}},
        {2540, 1270, 1, 3, 2, 1, TRUE, {480, -1440}},
        {1, 1, 1, 1, 1, 1, TRUE, {1, -1}},    // a tiny window extent still gives 1
        {1, 1, 1, 1, 1, 1, FALSE, {1, 1}},
        {-100, 50, 1, 1, 1, 1, FALSE, {1, 18}},  // below 1 is raised to 1
        // Products beyond 32 bits are not wrapped around.
        {1000000, 1000000, 10000, 10000, 1, 1, FALSE, {INT_MAX, INT_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " " << c.nx << "/" << c.dx << " " << c.ny << "/"
                                          << c.dy);
        CQelDC dc;
        // A fresh DC for each case starts in MM_TEXT, so each case sees only its own mapping.
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        dc.SetScaledMapping(c.w, c.h, c.nx, c.ny, c.dx, c.dy, c.flip);
        EXPECT_EQ(MM_ANISOTROPIC, GetMapMode(dc.m_hDC));
        SIZE window{}, viewport{};
        GetWindowExtEx(dc.m_hDC, &window);
        GetViewportExtEx(dc.m_hDC, &viewport);
        // The window extent is the width and height passed in, unscaled.
        EXPECT_EQ(c.w, window.cx);
        EXPECT_EQ(c.h, window.cy);
        EXPECT_EQ(c.viewport.cx, viewport.cx);
        EXPECT_EQ(c.viewport.cy, viewport.cy);
    }
}

// SetScaledMapping reaches the DC only through the virtual SetMapMode, SetWindowExt and
// SetViewportExt, in that order, so an override sees each step. The logged mode 8 is the value of
// MM_ANISOTROPIC.
TEST(QelDCMappingTest, ScaledMappingGoesThroughTheVirtualOperations)
{
    std::vector<std::string> log;
    SlotLog dc(log);
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    // Whatever CreateCompatibleDC logged is dropped, so only the mapping's calls are compared.
    log.clear();
    dc.SetScaledMapping(100, 50, 1, 1, 1, 1, TRUE);
    EXPECT_EQ((std::vector<std::string>{"SetScaledMapping", "SetMapMode 8", "SetWindowExt 100 50",
                                        "SetViewportExt 37 -18"}),
              log);
}

// A zero dx or dy stops SetScaledMapping before any division: nothing is called past its own log
// entry, and the DC keeps MM_TEXT.
TEST(QelDCMappingTest, ZeroDenominatorLeavesTheMappingAlone)
{
    for (auto [dx, dy] : {std::pair{0, 1}, std::pair{1, 0}}) {
        std::vector<std::string> log;
        SlotLog dc(log);
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        log.clear();
        dc.SetScaledMapping(100, 50, 1, 1, dx, dy, TRUE);
        EXPECT_EQ(std::vector<std::string>{"SetScaledMapping"}, log);
        EXPECT_EQ(MM_TEXT, GetMapMode(dc.m_hDC));
    }
}

// The SDK's view: tenths of a millimetre, origin at the top left, y up. At 96 dots per
// inch 254 units (one inch) are 96 pixels.
TEST(QelDCMappingTest, ViewCoordinatesMapToPixels)
{
    CQelDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    // A window extent of 2540 x 2540 over a viewport of 960 x -960 maps each logical unit to 96 /
    // 254 of a pixel, with y reversed. So (254, -127) goes to (96, 48).
    dc.SetScaledMapping(2540, 2540, 1, 1, 1, 1, TRUE);
    struct Case {
        RECT logical;
        RECT device;
    };
    const Case cases[] = {
        {{0, 0, 254, -127}, {0, 0, 96, 48}},
        {{254, 127, 508, 0}, {96, -48, 192, 0}},
        {{-254, -508, 2540, -2540}, {-96, 192, 960, 960}},
        {{10, -100, 0, 0}, {4, 38, 0, 0}},  // 3.78 and 37.8 to the nearest pixel
    };
    for (const Case& c : cases) {
        RECT rc = c.logical;
        ASSERT_TRUE(dc.LPtoDP(&rc));
        EXPECT_TRUE(EqualRect(&rc, &c.device))
            << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    }
    // DPtoLP inverts the mapping: 96 x 2540 / 960 = 254, and 48 goes back to -127.
    RECT back{0, 0, 96, 48};
    ASSERT_TRUE(dc.DPtoLP(&back));
    EXPECT_TRUE(EqualRect(&back, std::data({RECT{0, 0, 254, -127}})));
    // The previous extents come back from the extent operations.
    const SIZE previous = dc.SetViewportExt(100, 100);
    EXPECT_EQ(960, previous.cx);
    EXPECT_EQ(-960, previous.cy);
}

// A metafile records every GDI call made through the wrapper, so this test checks which calls
// SaveDC, SetScaledMapping, SelectObject, the drawing and RestoreDC issue, and in what order.
// OutText appears as ExtTextOutW because the wide-text switch is on.
TEST(QelDCMappingTest, DrawingThroughTheWrapperIsRecordedInOrder)
{
    HDC meta = CreateMetaFileW(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    CQelDC dc;
    dc.Attach(meta);
    // With one DC, SaveDC returns GDI's saved-state number, and RestoreDC takes that same number
    // back.
    const int saved = dc.SaveDC();
    dc.SetScaledMapping(100, 50, 1, 1, 1, 1, TRUE);
    HGDIOBJ old = dc.SelectObject(pen);
    dc.MoveTo(0, 0);
    dc.LineTo(50, -25);
    dc.Rectangle(RECT{10, -10, 20, -20});
    dc.SetTextColor(RGB(0, 0, 0));
    dc.OutText(5, -5, u"Sp1", 3, 0, nullptr, nullptr);
    dc.SelectObject(old);
    dc.RestoreDC(saved);
    dc.Detach();

    std::vector<win::MetaRecord> records;
    EXPECT_EQ((std::vector<std::string>{"SaveDC", "SetMapMode", "SetWindowExtEx", "SetViewportExtEx", "SelectObject",
                                        "MoveToEx", "LineTo", "Rectangle", "SetTextColor", "ExtTextOutW",
                                        "SelectObject", "RestoreDC"}),
              Recorded(meta, &records));
    // The parameters confirm the mode, the window extent 100 x 50 and the viewport extent 37 x -18
    // traced in the extents test. They also confirm the pen's type, style, width and colour, and
    // the rectangle passed through unchanged.
    EXPECT_EQ(MM_ANISOTROPIC, records[1].params.at(0));
    EXPECT_EQ((std::vector<LONG>{100, 50}), records[2].params);
    EXPECT_EQ((std::vector<LONG>{37, -18}), records[3].params);
    EXPECT_EQ((std::vector<LONG>{OBJ_PEN, PS_SOLID, 3, static_cast<LONG>(RGB(255, 0, 0))}), records[4].params);
    EXPECT_EQ((std::vector<LONG>{10, -10, 20, -20}), records[7].params);
    DeleteObject(pen);
}

// With one DC, SaveDC passes GDI's numbering through, 1 then 2. Restoring to 1 drops both saved
// states, so asking for 1 again fails.
TEST(QelDCSaveTest, OneContextRestoresToTheNumberGiven)
{
    CQelDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    SetTextColor(dc.m_hDC, RGB(1, 0, 0));
    const int first = dc.SaveDC();
    EXPECT_EQ(1, first);
    SetTextColor(dc.m_hDC, RGB(2, 0, 0));
    EXPECT_EQ(2, dc.SaveDC());
    SetTextColor(dc.m_hDC, RGB(3, 0, 0));
    EXPECT_TRUE(dc.RestoreDC(first));
    EXPECT_EQ(RGB(1, 0, 0), GetTextColor(dc.m_hDC));
    EXPECT_FALSE(dc.RestoreDC(first));  // that state is gone
}

// With two distinct DCs the wrapper saves both and returns -1, the latest saved state.
// RestoreDC(-1) restores one state on each DC and fails once nothing is left to restore.
TEST(QelDCSaveTest, TwoContextsAreSavedTogetherAsTheLatest)
{
    HDC output = CreateCompatibleDC(nullptr);
    HDC attribute = CreateCompatibleDC(nullptr);
    CQelDC dc;
    dc.Attach(output);
    dc.SetAttribDC(attribute);
    dc.SetTextColor(RGB(5, 0, 0));
    const int saved = dc.SaveDC();
    EXPECT_EQ(-1, saved);
    dc.SetTextColor(RGB(6, 0, 0));
    EXPECT_TRUE(dc.RestoreDC(saved));
    EXPECT_EQ(RGB(5, 0, 0), GetTextColor(output));
    EXPECT_EQ(RGB(5, 0, 0), GetTextColor(attribute));
    // Nothing left to restore on either: failure.
    EXPECT_FALSE(dc.RestoreDC(-1));

    // Without an attribute DC only the output DC is saved, and that is success enough.
    dc.ReleaseAttribDC();
    // With the attribute DC released, SaveDC still returns -1. Restoring returns the output DC to
    // colour 5, the state left by the restore above.
    EXPECT_EQ(-1, dc.SaveDC());
    dc.SetTextColor(RGB(7, 0, 0));
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(RGB(5, 0, 0), GetTextColor(output));
    dc.Detach();
    EXPECT_EQ(0, dc.SaveDC());  // detached
    DeleteDC(output);
    DeleteDC(attribute);
}

// Leaves every message to the default window procedure.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// CQelClientDC takes the window's DC in its constructor, uses it as both the output and the
// attribute DC, keeps the window handle, and is not printing. Its destructor hands the DC back to
// the window.
TEST(QelClientDCTest, HoldsTheWindowsDcAndGivesItBack)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"QelClientDCTestWindow";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND hwnd = CreateWindowExW(0, u"QelClientDCTestWindow", u"", 0, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    HDC held = nullptr;
    {
        CQelClientDC dc(hwnd);
        held = dc.m_hDC;
        ASSERT_NE(nullptr, held);
        EXPECT_EQ(held, dc.m_hAttribDC);
        EXPECT_EQ(hwnd, dc.m_hWnd);
        EXPECT_EQ(0, dc.IsPrinting());
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
        // The fill rectangle is as large as the window itself, so it covers the whole client area.
        EXPECT_TRUE(dc.FillRect(RECT{0, 0, 40, 30}, brush));
        DeleteObject(brush);
    }
    EXPECT_EQ(0u, GetObjectType(held));  // released to the window, which let it go
    // The window kept what was drawn.
    HDC check = GetDC(hwnd);
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(check, 39, 29));
    ReleaseDC(hwnd, check);

    DestroyWindow(hwnd);
    {
        // A window that is gone gives no DC: the wrapper stays detached and its end is
        // harmless.
        CQelClientDC dc(hwnd);
        EXPECT_EQ(nullptr, dc.m_hDC);
        EXPECT_EQ(nullptr, dc.m_hAttribDC);
        // SetBkMode on the detached wrapper returns the failure value 0.
        EXPECT_EQ(0, dc.SetBkMode(OPAQUE));
    }
    // Unregistering the class lets the test run again in the same process, where RegisterClassW
    // would otherwise fail.
    UnregisterClassW(u"QelClientDCTestWindow", nullptr);
}

}  // namespace
