// The units command on the word processor's stand-in with the real viewers holding IR
// images: the chosen units in the document's properties and in every viewer's image, the
// progress lines, the guards while it runs and after, the way back to the user's page,
// Cancel, a document without viewers, and failures part way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AddinDialogTestSupport.h"
#include "CommandDispatch.h"
#include "DocProperties.h"
#include "ProgressDlg.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "SmallDialogs.h"
#include "TavWordAddinObject.h"
#include "TemplateBuilder.h"
#include "WordSession.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/commctrl.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;
using UiDialog = win::ui::Dialog;
using DialogStep = win::ui::Script::DialogStep;

namespace {

constexpr const char16_t* kViewer = u"QelGraphics.QelIRViewer.1";
constexpr const char16_t* kPhoto = u"QelGraphics.QelPhoto.1";
constexpr const char16_t* kLine = u"Setting the units of IR images";

CComPtr<IQelIRViewer3> ViewerOf(IDispatch* object)
{
    CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(object)};
    return CComPtr<IQelIRViewer3>(viewer.p);
}

CComPtr<IQelImage> ImageOf(IQelIRViewer3* viewer)
{
    CComPtr<IUnknown> unknown;
    EXPECT_HR(S_OK, viewer->get_IQelImage(&unknown));
    CComQIPtr<IQelImage> image{unknown.p};
    return CComPtr<IQelImage>(image.p);
}

// A viewer's units as its image holds them: "temperature/distance".
std::string UnitsOf(IQelIRViewer3* viewer)
{
    CComPtr<IQelImage> image = ImageOf(viewer);
    SHORT temp = -9;
    SHORT dist = -9;
    if (!image || FAILED(image->get_TempUnit(&temp)) || FAILED(image->get_DistUnit(&dist))) return "unreadable";
    return std::to_string(temp) + "/" + std::to_string(dist);
}

bool WindowMade(IQelIRViewer3* viewer)
{
    SHORT made = 0;
    return SUCCEEDED(viewer->get_WindowCreated(&made)) && made != 0;
}

// What the progress window showed at one of its pumps, and what the add-in was doing then.
struct PumpSeen {
    std::vector<std::u16string> lines;
    LRESULT position = -1;
    int rangeHigh = -1;
    bool screenUpdating = true;
    bool barsBusy = false;
    bool eventsSubscribed = true;
};

class UnitsCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registered_ = wizardtest::RegisterTemplateServers(); }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "the controls' servers could not be registered";
        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
        ASSERT_TRUE(object->AppEventsSubscribed());
        object->Units().m_tempUnit = 0;
        object->Units().m_distUnit = 0;
    }
    void TearDown() override
    {
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        if (w) {
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            EXPECT_HR(S_OK, w->app()->Quit(&save, nullptr, nullptr));
        }
        w.reset();
    }

    _DocumentPtr doc() const { return w->doc(); }
    Word::_Application* app() const { return w->app().GetInterfacePtr(); }

    // An inline viewer holding an IR image, in a paragraph of its own.
    void InlineViewer()
    {
        w->paragraph(u"").control(kViewer);
        InlineShapesPtr shapes = doc().GetInlineShapes();
        Open(shapes.Item(shapes.GetCount()).GetOLEFormat().GetObject());
    }
    void FloatingViewer()
    {
        w->paragraph(u"").floatingControl(kViewer, 40, 40);
        ShapesPtr shapes = doc().GetShapes();
        Open(shapes.Item(shapes.GetCount()).GetOLEFormat().GetObject());
    }
    void Open(IDispatch* object)
    {
        CComPtr<IQelImage> image = ImageOf(ViewerOf(object));
        ASSERT_TRUE(image);
        CComBSTR path(wizardtest::WriteCommentedImage(dir.path(), {}));
        LONG error = -1;
        ASSERT_HR(S_OK, image->OpenImgFile(path, &error));
        ASSERT_EQ(0, error);
    }
    // The viewers in walking order: inline ones in the document's order, then floating.
    std::vector<CComPtr<IQelIRViewer3>> Viewers() const
    {
        std::vector<CComPtr<IQelIRViewer3>> out;
        InlineShapesPtr inlines = doc().GetInlineShapes();
        for (long i = 1; i <= inlines.GetCount(); ++i)
            if (auto v = ViewerOf(inlines.Item(i).GetOLEFormat().GetObject())) out.push_back(v);
        ShapesPtr floating = doc().GetShapes();
        for (long i = 1; i <= floating.GetCount(); ++i)
            if (auto v = ViewerOf(floating.Item(i).GetOLEFormat().GetObject())) out.push_back(v);
        return out;
    }
    std::vector<std::string> AllUnits() const
    {
        std::vector<std::string> out;
        for (const auto& v : Viewers()) out.push_back(UnitsOf(v));
        return out;
    }
    // The dialog's step: these two units picked, then OK.
    static DialogStep Choose(std::u16string temp, std::u16string dist)
    {
        return [temp, dist](UiDialog& d) {
            d.pick(IDC_UNITS_TEMP, temp);
            d.pick(IDC_UNITS_DIST, dist);
            d.click(IDOK);
        };
    }
    DialogStep Read()
    {
        return [this](UiDialog& d) {
            PumpSeen s;
            s.lines = d.items(IDC_PROGRESS_LIST);
            s.position = SendMessageW(d.item(IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0);
            PBRANGE range{};
            SendMessageW(d.item(IDC_PROGRESS_BAR), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
            s.rangeHigh = range.iHigh;
            s.screenUpdating = w->app().GetScreenUpdating() != VARIANT_FALSE;
            s.barsBusy = object->Bars().IsBusy();
            s.eventsSubscribed = object->AppEventsSubscribed();
            seen.push_back(s);
        };
    }
    std::vector<std::string> GuardLines(size_t from) const
    {
        std::vector<std::string> out;
        const std::string trace = win::WideToUtf8(w->trace().substr(from));
        size_t at = 0;
        while (at < trace.size()) {
            const size_t end = trace.find('\n', at);
            const std::string line = trace.substr(at, end - at);
            if (line.rfind("screen ", 0) == 0 || line.rfind("visible ", 0) == 0) out.push_back(line);
            at = end == std::string::npos ? trace.size() : end + 1;
        }
        return out;
    }
    // After any run: the screen on and refreshed once, no progress window left, the bars
    // free and the events heard again.
    void ExpectRestored(size_t traceFrom) const
    {
        EXPECT_EQ((std::vector<std::string>{"screen updating := 0", "screen updating := -1", "screen refresh"}),
                  GuardLines(traceFrom));
        EXPECT_TRUE(w->app().GetScreenUpdating());
        EXPECT_FALSE(object->Bars().IsBusy());
        EXPECT_TRUE(object->AppEventsSubscribed());
    }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    SAFEARRAY* custom = nullptr;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    std::vector<PumpSeen> seen;
};

// Two inline viewers on two pages, a photo and a floating viewer: every viewer takes the
// units, only the inline ones are activated first, the line counts viewers against all
// shapes, and the selection comes back to its page.
TEST_F(UnitsCommand, EveryViewerTakesTheUnitsAndTheUserIsBackOnTheirPage)
{
    // A document never displayed: its viewers have no window until activated.
    w->hiddenDocument().paragraph(u"first page");
    doc().Activate();
    InlineViewer();
    w->pageBreak().paragraph(u"second page");
    const long onPage2 = w->length() - 3;
    w->control(kPhoto);
    InlineViewer();
    FloatingViewer();
    ASSERT_EQ(3u, Viewers().size());
    for (const auto& v : Viewers()) ASSERT_FALSE(WindowMade(v));
    w->app().GetSelection().SetRange(onPage2, onPage2 + 2);
    ASSERT_EQ(2, w->app().GetSelection().Information(wdActiveEndPageNumber).lVal);
    const size_t traceFrom = w->trace().size();

    {
        qeltest::StrictScript script;
        script.dialog(IDD_UNITS, Choose(u"Fahrenheit (\u00B0F)", u"Feet (ft)"));
        // Whatever moves the selection during the walk, the user ends on their page.
        script.pump(IDD_PROGRESS, [&](UiDialog& d) {
            Read()(d);
            w->app().GetSelection().SetRange(0, 0);
        });
        for (int pump = 1; pump < 7; ++pump) script.pump(IDD_PROGRESS, Read());
        object->ExecCommand(tavaddin::CMD_UNITS);
    }

    EXPECT_EQ((std::vector<std::string>{"1/1", "1/1", "1/1"}), AllUnits());
    EXPECT_EQ(1, GetDocTempUnit(app()));
    EXPECT_EQ(1, GetDocDistUnit(app()));
    const std::vector<CComPtr<IQelIRViewer3>> viewers = Viewers();
    EXPECT_TRUE(WindowMade(viewers[0]));
    EXPECT_TRUE(WindowMade(viewers[1]));
    EXPECT_FALSE(WindowMade(viewers[2]));

    // One line, rewritten after each viewer, counted against four shapes.
    using L = std::vector<std::u16string>;
    ASSERT_EQ(7u, seen.size());
    EXPECT_EQ(L{kLine}, seen[0].lines);
    EXPECT_EQ(L{std::u16string(kLine) + u" 1/4"}, seen[1].lines);
    EXPECT_EQ(L{std::u16string(kLine) + u" 3/4"}, seen[5].lines);
    EXPECT_EQ(4, seen[0].rangeHigh);
    EXPECT_EQ(0, seen[0].position);
    EXPECT_EQ(1, seen[2].position);
    EXPECT_EQ(3, seen[6].position);
    for (const PumpSeen& s : seen) {
        EXPECT_FALSE(s.screenUpdating);
        EXPECT_TRUE(s.barsBusy);
        EXPECT_FALSE(s.eventsSubscribed);
    }

    EXPECT_EQ(2, w->app().GetSelection().Information(wdActiveEndPageNumber).lVal);
    ExpectRestored(traceFrom);
}

TEST_F(UnitsCommand, CancelChangesNothing)
{
    InlineViewer();
    const size_t traceFrom = w->trace().size();
    {
        qeltest::StrictScript script;
        script.dialog(IDD_UNITS, [](UiDialog& d) {
            d.pick(IDC_UNITS_TEMP, u"Kelvin (K)");
            d.click(IDCANCEL);
        });
        object->ExecCommand(tavaddin::CMD_UNITS);
    }
    EXPECT_EQ((std::vector<std::string>{"0/0"}), AllUnits());
    EXPECT_EQ(-1, GetDocTempUnit(app()));
    EXPECT_EQ(-1, GetDocDistUnit(app()));
    EXPECT_EQ(0, object->Units().m_tempUnit);
    EXPECT_TRUE(GuardLines(traceFrom).empty());
    EXPECT_TRUE(object->AppEventsSubscribed());
}

// Photos inline and floating and no viewer: the units are written, the bar runs over the
// two shapes, and the line is never counted.
TEST_F(UnitsCommand, ADocumentWithoutViewersGetsItsUnitsOnly)
{
    w->paragraph(u"photos").control(kPhoto).floatingControl(kPhoto, 10, 10);
    const size_t traceFrom = w->trace().size();
    {
        qeltest::StrictScript script;
        script.dialog(IDD_UNITS, Choose(u"Kelvin (K)", u"Metres (m)"));
        script.pump(IDD_PROGRESS, Read());
        object->ExecCommand(tavaddin::CMD_UNITS);
    }
    EXPECT_EQ(2, GetDocTempUnit(app()));
    EXPECT_EQ(0, GetDocDistUnit(app()));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(std::vector<std::u16string>{kLine}, seen[0].lines);
    EXPECT_EQ(2, seen[0].rangeHigh);
    ExpectRestored(traceFrom);
}

// The inline shapes' count answers once and then fails: the walk and its progress rest on
// that one answer, so every viewer takes the units and the line counts all three shapes.
TEST_F(UnitsCommand, TheProgressCountsTheShapesOfTheWalkItself)
{
    InlineViewer();
    InlineViewer();
    FloatingViewer();
    const size_t traceFrom = w->trace().size();
    {
        qeltest::StrictScript script;
        script.dialog(IDD_UNITS, Choose(u"Kelvin (K)", u"Feet (ft)"));
        for (int pump = 0; pump < 7; ++pump) script.pump(IDD_PROGRESS, Read());
        ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 1, E_FAIL));
        object->ExecCommand(tavaddin::CMD_UNITS);
    }
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 0, S_OK));
    EXPECT_EQ((std::vector<std::string>{"2/1", "2/1", "2/1"}), AllUnits());
    ASSERT_EQ(7u, seen.size());
    EXPECT_EQ(3, seen[0].rangeHigh);
    EXPECT_EQ(std::vector<std::u16string>{std::u16string(kLine) + u" 3/3"}, seen[5].lines);
    ExpectRestored(traceFrom);
}

// A failing call of the word processor part way ends the command at once with no
// message: what was set stays, the rest is left, and every guard is undone.
TEST_F(UnitsCommand, AFailurePartWayEndsItWithTheGuardsUndone)
{
    struct Case {
        const char* member;
        long after;  // calls let through first
        int pumps;
        std::vector<std::string> units;
    };
    const Case cases[] = {
        // The second viewer cannot be activated: the first alone has the new units.
        {"InlineShape.Activate", 1, 3, {"2/1", "0/0", "0/0"}},
        // The way back fails once every viewer is done.
        {"Selection.GoTo", 0, 7, {"2/1", "2/1", "2/1"}},
        // Where the user is cannot be read: no viewer is reached.
        {"Selection.Information", 0, 0, {"0/0", "0/0", "0/0"}},
        // The shapes cannot be counted: no viewer is reached, not even the floating one.
        {"InlineShapes.Count", 0, 0, {"0/0", "0/0", "0/0"}},
    };
    InlineViewer();
    InlineViewer();
    FloatingViewer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        for (const auto& v : Viewers()) {
            LONG error = 0;
            ASSERT_HR(S_OK, v->SetTemperatureUnit(0, &error));
            ASSERT_HR(S_OK, v->SetDistanceUnit(0, &error));
        }
        SetDocTempUnit(app(), 0);
        const size_t traceFrom = w->trace().size();
        {
            qeltest::StrictScript script;
            script.dialog(IDD_UNITS, Choose(u"Kelvin (K)", u"Feet (ft)"));
            for (int pump = 0; pump < c.pumps; ++pump) script.pump(IDD_PROGRESS, {});
            ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(win::Utf8ToWide(c.member).c_str()), c.after, E_FAIL));
            object->ExecCommand(tavaddin::CMD_UNITS);
        }
        EXPECT_EQ(c.units, AllUnits());
        // The units written before the failure stay.
        EXPECT_EQ(2, GetDocTempUnit(app()));
        EXPECT_EQ(1, GetDocDistUnit(app()));
        ExpectRestored(traceFrom);
    }
}

}  // namespace
