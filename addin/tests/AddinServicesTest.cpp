// The add-in core as its report functions see it through AddinServices.h, on the word
// processor's stand-in with every report function a recording double: each command code
// reaches its function under the guards it calls for, the summary-table list files what
// the summary-table command gives back, the Quick Insert items carry the templates'
// names, and the add-in's file carries its own version.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include "AddinServices.h"
#include "ReportFunctionsRecord.h"
#include "SinkTestSupport.h"
#include "WordSession.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/registry.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Office;
using namespace Word;

namespace {

// Everything the report functions use is declared by the one header.
static_assert(std::is_class_v<tavaddin::CAppEventsPause> && std::is_class_v<CBarsBusyGuard> &&
              std::is_class_v<CProgressDlg> && std::is_class_v<CUnitsDlg> && std::is_class_v<CDbSettingsDlg> &&
              std::is_class_v<CTempDoc> && std::is_class_v<CEmbeddedCtrl> && std::is_class_v<CEmbeddedCtrlEnum> &&
              std::is_class_v<CSettingsKeyW> && std::is_class_v<CValueFormatterW> && std::is_class_v<QITemplate>);
static_assert(std::is_invocable_v<decltype(&SetDocTempUnit), Word::_Application*, SHORT> &&
              std::is_invocable_v<decltype(&SetDocDistUnit), Word::_Application*, SHORT> &&
              std::is_invocable_v<decltype(&RandomId)> && std::is_invocable_v<decltype(&HasImageDatabase)> &&
              std::is_invocable_v<decltype(&PrepareFilterString), char*, size_t> &&
              std::is_invocable_v<decltype(&LocateResourceDll<char16_t>), const char16_t*> &&
              std::is_invocable_v<decltype(&LocateResourceDllDev<char16_t>), const char16_t*> &&
              std::is_invocable_v<decltype(&QueryRegValue<char16_t>), HKEY, const char16_t*, const char16_t*, void*,
                                  DWORD*> &&
              std::is_invocable_v<decltype(&CTavWordAddinObject::CellNameToIndex), std::u16string_view>);

void SetMachineText(const char16_t* name, const std::u16string& value)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(k);
}

// What the add-in showed while a report function ran.
struct Moment {
    std::string call;
    bool subscribed;
    bool barsBusy;
    bool addinBusy;
};

class Services : public ::testing::Test {
protected:
    void SetUp() override
    {
        reportdouble::Clear();
        const std::u16string custPath = dir.wide("cust.dot");
        {
            wordtest::WordSession maker;
            maker.paragraph(u"customizations");
            maker.doc().SaveAs(custPath, wdFormatTemplate);
        }
        SetMachineText(u"CustContext", custPath);
        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
        ASSERT_TRUE(object->AppEventsSubscribed());
        // What the bars read of the Quick Insert templates as they were set up.
        reportdouble::Calls().clear();
        reportdouble::SetObserver([this](const std::string& call) {
            moments.push_back({call, object->AppEventsSubscribed(), object->Bars().IsBusy(), object->IsBusy()});
        });
    }
    void TearDown() override
    {
        reportdouble::Clear();
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        w.reset();
        sinktest::Pump();
    }
    CommandBarControlPtr MenuItem(std::u16string_view tag) const
    {
        return w->app().GetCommandBars().GetItem(TextArg(u"Menu Bar"))
            .FindControl(vtMissing(), vtMissing(), TextArg(tag), vtMissing(), CComVariant(VARIANT_TRUE, VT_BOOL));
    }
    std::u16string Caption(std::u16string_view tag) const { return MenuItem(tag).GetCaption(); }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    SAFEARRAY* custom = nullptr;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    std::vector<Moment> moments;
};

TEST_F(Services, EachCodeReachesItsReportFunctionUnderTheGuardsItCallsFor)
{
    struct Case {
        unsigned code;
        std::string call;  // the first line the doubles write
        bool paused;       // application events unsubscribed meanwhile
        bool guarded;      // the bars frozen meanwhile
    } cases[] = {
        {tavaddin::CMD_WIZARD, "WizardCommand, not busy", false, false},
        {tavaddin::CMD_SUMTABLE, "CSumTable::Create 0", true, true},
        {tavaddin::CMD_PDF, "PdfCommand, not busy", false, false},
        {tavaddin::CMD_UNITS, "UnitsCommand, not busy", false, false},
        {tavaddin::CMD_DATABASE, "CDbExport::Run \"\" \"\"", true, true},
        {tavaddin::CMD_QI1, "QuickInsert 1, not busy", false, false},
        {tavaddin::CMD_QI3, "QuickInsert 3, not busy", false, false},
        {tavaddin::CMD_QI5, "QuickInsert 5, not busy", false, false},
        {tavaddin::CMD_QICUSTOM, "CQITemplateSheet::AddPages", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        moments.clear();
        qeltest::StrictScript script;
        if (c.code == tavaddin::CMD_DATABASE) {
            script.dialog(IDD_DB_SETTINGS, [](win::ui::Dialog& d) { d.click(IDOK); });
            script.messageBox(IDOK);
        }
        object->ExecCommand(c.code);
        ASSERT_FALSE(moments.empty());
        EXPECT_EQ(c.call, moments.front().call);
        EXPECT_EQ(!c.paused, moments.front().subscribed);
        EXPECT_EQ(c.guarded, moments.front().barsBusy);
        // The add-in's own busy flag is the report functions' to set.
        EXPECT_FALSE(moments.front().addinBusy);
        // Afterwards: subscribed once again, the bars free.
        EXPECT_TRUE(object->AppEventsSubscribed());
        EXPECT_EQ(1, sinktest::Connections(w->app().GetInterfacePtr(), IID_ApplicationEvents2));
        EXPECT_FALSE(object->Bars().IsBusy());
        EXPECT_EQ(0u, script.stepsLeft());
    }
}

TEST_F(Services, TheSummaryTableListFilesWhatTheCommandGivesBackAndNumbersTheNextByItsSize)
{
    reportdouble::SetSumTableKey(u"_stb0;\\Document1");
    object->ExecCommand(tavaddin::CMD_SUMTABLE);
    reportdouble::SetSumTableKey(u"_stb1;\\Document1");
    object->ExecCommand(tavaddin::CMD_SUMTABLE);
    // Cancelled: the object goes and the list stays as it was.
    reportdouble::SetSumTableKey(u"");
    object->ExecCommand(tavaddin::CMD_SUMTABLE);
    EXPECT_EQ((std::vector<std::string>{"CSumTable::Create 0", "CSumTable::Create 1", "CSumTable::Create 2",
                                        "~CSumTable"}),
              reportdouble::Calls());
    ASSERT_EQ(2u, object->SumTables().size());
    EXPECT_EQ(1u, object->SumTables().count(u"_stb0;\\Document1"));
    EXPECT_EQ(1u, object->SumTables().count(u"_stb1;\\Document1"));
    // A save of a report document empties the list.
    reportdouble::Calls().clear();
    MarkIRDocument(w->app().GetInterfacePtr());
    w->doc().SaveAs(dir.wide("report.doc"));
    EXPECT_TRUE(object->SumTables().empty());
    EXPECT_EQ((std::vector<std::string>{"~CSumTable", "~CSumTable"}), reportdouble::Calls());
}

TEST_F(Services, QuickInsertItemsCarryTheTemplatesNamesAndFollowTheEditorsOk)
{
    // As connected: the doubles' names.
    EXPECT_EQ(u"Quick Insert 1", Caption(u"TavMenuQI1"));
    EXPECT_EQ(u"Quick Insert 5", Caption(u"TavMenuQI5"));
    EXPECT_EQ(u"&Custom...", Caption(u"TavMenuQICustom"));
    EXPECT_EQ(u"&Quick Insert", Caption(u"TavMenuQuickInsert"));

    reportdouble::SetQITemplateName(1, u"Walls");
    reportdouble::SetQITemplateName(2, u"");
    // Cancelled, the editor changes no caption.
    object->ExecCommand(tavaddin::CMD_QICUSTOM);
    EXPECT_EQ(u"Quick Insert 1", Caption(u"TavMenuQI1"));
    // Closed with OK: each item is read again; an empty name leaves its item empty.
    reportdouble::SetSheetResult(1);
    reportdouble::Calls().clear();
    object->ExecCommand(tavaddin::CMD_QICUSTOM);
    EXPECT_EQ(u"Walls", Caption(u"TavMenuQI1"));
    EXPECT_EQ(u"", Caption(u"TavMenuQI2"));
    EXPECT_EQ(u"Quick Insert 3", Caption(u"TavMenuQI3"));
    EXPECT_EQ((std::vector<std::string>{"CQITemplateSheet::AddPages", "CQITemplateSheet::DoModal", "ReadQITemplate 1",
                                        "ReadQITemplate 2", "ReadQITemplate 3", "ReadQITemplate 4",
                                        "ReadQITemplate 5"}),
              reportdouble::Calls());

    // An item the user removed is passed over; the others still follow.
    MenuItem(u"TavMenuQI4").Delete();
    reportdouble::SetQITemplateName(5, u"Roof");
    object->ExecCommand(tavaddin::CMD_QICUSTOM);
    EXPECT_FALSE(MenuItem(u"TavMenuQI4"));
    EXPECT_EQ(u"Roof", Caption(u"TavMenuQI5"));
}

TEST(AddinFile, TheFileVersionIsTwoPointZeroWhateverTheProductsVersion)
{
    const std::string file = (qeltest::BinDir() / "TavWordAddin.so").string();
    const std::string version = GetFileVersion(file, false);
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(2\.0\.\d+\.\d+)"))) << version;
    const std::string product = GetFileVersion(file, true);
    ASSERT_FALSE(product.empty());
    // The build's two last numbers are the product's.
    EXPECT_EQ(product.substr(product.find('.', product.find('.') + 1)),
              version.substr(version.find('.', version.find('.') + 1)));
}

}  // namespace
