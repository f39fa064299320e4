// The Database command's export on the word processor's stand-in with real IR viewers over
// the demo's scenes, into an image database made from the schema script: the rows as the
// sqlite3 shell reads them back, the image copies, a second export answered Yes and No, a
// document never saved, an images folder that cannot be written, a report row the
// database loses, an export the database gives up or a copy the disk cannot take (no copy
// without its row, no viewer on a file that is not there), and the closing messages
// through the dispatcher.
//
// The warm-spot scene: 320 x 240 pixels, 18.0 °C around a spot peaking at 45.0 °C in the
// centre (a Gaussian of sigma 34 pixels), emissivity 1, object distance 0, reflected and
// atmospheric temperature 20.0 °C, relative humidity 0.5, transmission 1, camera "QEL Synth
// 320" SN0042 with lens "FOV 24" and filter "NOF", zoom 1, taken at 1700000000 (14
// November 2023 22:13:20), one text comment Location = "Pump 3, bearing housing".
#include "DbExport.h"
#include "CommandDispatch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DocProperties.h"
#include "QELSDK.h"
#include "SumTableTestSupport.h"
#include "TavWordAddinObject.h"
#include "ProgressDlg.h"
#include "SmallDialogs.h"
#include "win/file.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

// 15 December 2026 14:05:08, an even second, so the MS-DOS form holds it exactly.
constexpr DATE kSaveTime = 46371.0 + (14 * 3600 + 5 * 60 + 8) / 86400.0;

class DbExportTest : public sumtest::ViewerDocTest {
protected:
    static void SetUpTestSuite()
    {
        ViewerDocTest::SetUpTestSuite();
        adoRegistered_ = sumtest::Register("QelAdo.so");
    }
    void SetUp() override
    {
        ViewerDocTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(adoRegistered_);
        db = MakeDb(dir.path() / "images.db");
        images = dir.path() / "images";
        fs::create_directories(images);
        ASSERT_HR(S_OK, w->test()->SetClock(kSaveTime));
    }

    static fs::path MakeDb(const fs::path& file, const std::string& extra = {})
    {
        std::ifstream in(QEL_IMAGEDB_SCHEMA);
        std::stringstream script;
        script << in.rdbuf() << extra;
        sqlite3* handle = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
        char* error = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(handle, script.str().c_str(), nullptr, nullptr, &error)) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(handle);
        return file;
    }

    // The report of the golden dump: the warm spot with two spots (one labelled, with
    // parameters of its own), a line, a box, an ellipse, an interval isotherm and a
    // comment without a value; then the gradient with nothing on it. Custom properties
    // with an apostrophe in a name, an empty value and a number. Saved under a name with
    // an apostrophe, by which a second export finds the report again.
    void MakeReport()
    {
        w->paragraph(u"Report").control(sumtest::kViewer);
        w->paragraph(u"").control(sumtest::kViewer);
        tablestest::TablesRig& spot = Open(1, tablestest::DemoImage("warm-spot.fff"), "warm-spot.fff");
        ASSERT_NE(0, spot.AddSpot(160, 120));
        const long own = spot.AddSpot(300, 10, u"Own");
        ASSERT_NE(0, own);
        spot.SetAnaObjParams(own, 0.95f, 2.5f, 30.0f);
        ASSERT_NE(0, spot.AddLine({100, 120}, {220, 120}, false));
        ASSERT_NE(0, spot.AddBox({140, 100}, {180, 140}));
        ASSERT_NE(0, spot.AddEllipse({20, 20}, {60, 60}));
        const long iso = spot.AddIsotherm(tablestest::kIsoInterval);
        ASSERT_NE(0, iso);
        spot.SetIsothermTemps(iso, 30.0, 40.0);
        spot.AddTextComment(u"Inspector", u"");
        Open(2, tablestest::DemoImage("gradient.fff"), "gradient.fff");

        SetDocProperty(w->doc().GetInterfacePtr(), u"Customer's site", CComVariant(u"North hall"));
        SetDocProperty(w->doc().GetInterfacePtr(), u"Empty", CComVariant(u""));
        SetDocProperty(w->doc().GetInterfacePtr(), u"Order", CComVariant(4711));
        SaveAs(dir.path() / "Bob's report.doc");
    }
    void SaveAs(const fs::path& file)
    {
        CComVariant name(win::Utf8ToWide(file.string()).c_str());
        ASSERT_HR(S_OK, w->doc()->SaveAs(&name, nullptr));
    }

    // Saving a copy of an image changes its viewer, and so the document: saved again, the
    // next export asks nothing about it.
    void Resave() { ASSERT_HR(S_OK, w->doc()->Save()); }

    // Runs the export with the message boxes answered in turn; what they showed is kept.
    int Export(const std::string& folder, std::vector<int> answers = {}, const fs::path& file = {})
    {
        sumtest::UpdateScript script;
        for (int a : answers) script.messageBox(a);
        CDbExport exporter;
        exporter.SetResModule(res.h);
        const int result = exporter.Run(w->app().GetInterfacePtr(), folder, (file.empty() ? db : file).string());
        boxes = script.messageBoxes();
        return result;
    }

    // What the sqlite3 shell prints for the statements, a row a line, NULL as "NULL".
    std::string Shell(const std::string& sql) const
    {
        const fs::path script = dir.path() / "dump.sql";
        std::ofstream(script) << sql;
        const std::string command =
            "sqlite3 -readonly -separator '|' -nullvalue NULL '" + db.string() + "' < '" + script.string() + "'";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n = 0;
            while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            EXPECT_EQ(0, pclose(p));
        }
        return out;
    }

    static std::string Dump()
    {
        return "SELECT 'R', rptID, rptFileName, rptTitle, rptDate, rptTime, rptSecCnt FROM tblReport ORDER BY rptID;\n"
               "SELECT 'RL', lblID, lblLabel FROM tblReportParLabel ORDER BY lblID;\n"
               "SELECT 'RP', rparRptID, rparLabelID, rparValue FROM tblReportPar ORDER BY rowid;\n"
               "SELECT 'IR', irID, irRptID, irPath, irDate, irTime, irTitle, printf('%.1f', irMax), printf('%.1f', irMin),"
               " irCameraType, irCameraSerial, irCameraLens, irCameraFilter, irZoom, irEmis, irDistance,"
               " printf('%.2f', irAmb), printf('%.2f', irAtm), irTrans, printf('%.2f', irRelHum), printf('%.2f', irRef), irSecCnt"
               " FROM tblIR ORDER BY irID;\n"
               "SELECT 'IL', lblID, lblLabel FROM tblIRParLabel ORDER BY lblID;\n"
               "SELECT 'IP', iparIRID, iparLabelID, iparValue FROM tblIRPar ORDER BY rowid;\n"
               "SELECT 'S', spotIRID, spotLabel, printf('%.1f', spotTemp), printf('%.2f', spotEmis),"
               " printf('%.1f', spotDist), spotX, spotY FROM tblSpot ORDER BY spotIRID, spotLabel;\n"
               "SELECT 'L', lineIRID, lineLabel, printf('%.1f', lineMin), printf('%.1f', lineMax), lineCursor,"
               " printf('%.2f', lineEmis), printf('%.1f', lineDist), lineX1, lineY1, lineX2, lineY2, lineCursorX,"
               " lineCursorY, lineCursorIndex FROM tblLine ORDER BY lineIRID, lineLabel;\n"
               "SELECT 'A', areaIRID, areaLabel, printf('%.1f', areaMin), printf('%.1f', areaMax),"
               " printf('%.2f', areaEmis), printf('%.1f', areaDist), areaX1, areaY1, areaX2, areaY2, areaRadius"
               " FROM tblArea ORDER BY areaIRID, areaLabel;\n"
               "SELECT 'I', isoIRID, isoLabel, printf('%.1f', isoTemp), printf('%.1f', isoWidth) FROM tblIso"
               " ORDER BY rowid;\n";
    }

    void ExpectGivenUpWithoutATrace(const std::string& trigger, bool holdReader);

    std::string Count(const std::string& table) const { return Shell("SELECT count(*) FROM " + table + ";\n"); }

    // The file each viewer's image is bound to, the one a saved report reopens.
    std::vector<std::string> ViewerFiles() const
    {
        std::vector<std::string> files;
        for (long i = 1; i <= 2; ++i) {
            CComPtr<IUnknown> unknown;
            EXPECT_HR(S_OK, Viewer(i)->get_IQelImage(&unknown));
            CComQIPtr<IQelImage> image{unknown.p};
            CComBSTR path;
            LONG error = -1;
            if (image) EXPECT_HR(S_OK, image->GetImageInfoAsString(8, &path.m_str, &error));
            EXPECT_EQ(0, error);
            files.push_back(win::WideToUtf8(path.m_str ? std::u16string(path.m_str) : std::u16string()));
        }
        return files;
    }
    // Every copy in the images folder is named by a row, and every row's copy is there.
    void ExpectCopiesOnlyUnderTheirRows() const
    {
        const std::string named = Shell("SELECT irPath FROM tblIR WHERE irPath IS NOT NULL ORDER BY irPath;");
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(images)) files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        std::string there;
        for (const std::string& file : files) there += file + "\n";
        EXPECT_EQ(named, there);
    }
    void Sql(const std::string& statement) const
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr));
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, nullptr)) << statement;
        sqlite3_close(handle);
    }

    std::string ReportPath() const { return (dir.path() / "Bob's report.doc").string(); }

    static inline bool adoRegistered_ = false;
    qeltest::TempDir dir;
    fs::path db;
    fs::path images;
    std::vector<win::ui::MessageBoxRecord> boxes;
};

// The rows of one export of MakeReport's document into an empty database, written from
// the tables of the image database: report 1 found by its full path, without a title,
// saved at the session's clock (1797343508 seconds since 1970); the two properties with
// a value, the number as text; image 1 the warm spot, its reference temperature 0 K as
// the file has none (-273.15 °C), its comment with a value; the spot on the peak, the
// labelled one on the background read through its own emissivity 0.95 and reflected
// 30 °C (17.3 °C); the line with nothing of a cursor; the box round the peak (corners 20
// pixels off: 18 + 27 x exp(-800 / 2312) = 37.1) and the ellipse on the background,
// neither with a radius (rows of one image sorted by label, as the analysis numbers its
// measurements in an order of its own); the interval isotherm 30 to
// 40 under the label the analysis gives it; image 2 the gradient, 20.0 to 64.5 °C, with
// its parameters only.
// The copies' paths as irPath holds them, NULL for none.
std::string Golden(const std::string& report, const std::string& copy1, const std::string& copy2)
{
    return "R|1|" + report + "|NULL|12/15/2026|2:05:08 PM|1797343508\n"
           "RL|1|Customer's site\n"
           "RL|2|Order\n"
           "RP|1|1|North hall\n"
           "RP|1|2|4711\n"
           "IR|1|1|" + copy1 + "|11/14/2023|10:13:20 PM|warm-spot.fff|45.0|18.0|QEL Synth 320|SN0042|FOV 24|NOF"
           "|1.0|1.0|0.0|20.00|20.00|1.0|0.50|-273.15|1700000000\n"
           "IR|2|1|" + copy2 + "|11/14/2023|10:13:20 PM|gradient.fff|64.5|20.0|QEL Synth 320|SN0042|FOV 24|NOF"
           "|1.0|1.0|0.0|20.00|20.00|1.0|0.50|-273.15|1700000000\n"
           "IL|1|Location\n"
           "IP|1|1|Pump 3, bearing housing\n"
           "S|1|Own|17.3|0.95|2.5|300|10\n"
           "S|1|Sp1|45.0|1.00|0.0|160|120\n"
           "L|1|Li1|23.7|45.0|NULL|1.00|0.0|100|120|220|120|NULL|NULL|NULL\n"
           "A|1|Ar1|37.1|45.0|1.00|0.0|140|100|180|140|NULL\n"
           "A|1|Ar2|18.0|18.0|1.00|0.0|20|20|60|60|NULL\n"
           "I|1|Iso1|40.0|10.0\n";
}

std::string Golden(const std::string& report, const std::string& images)
{
    return Golden(report, images + "/IR1.fff", images + "/IR2.fff");
}

TEST_F(DbExportTest, RowsReadBackMatchTheGoldenDumpAndTheCopiesOpen)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(1, Export(images.string()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Golden(ReportPath(), images.string()), Shell(Dump()));

    for (const char* copy : {"IR1.fff", "IR2.fff"}) {
        SCOPED_TRACE(copy);
        CComPtr<IQelImage> image;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_INPROC_SERVER, IID_IQelImage,
                                         reinterpret_cast<void**>(&image)));
        CComBSTR path(win::Utf8ToWide((images / copy).string()));
        LONG error = -1;
        ASSERT_HR(S_OK, image->OpenImgFile(path, &error));
        EXPECT_EQ(0, error);
    }
}

TEST_F(DbExportTest, TheProgressWindowCompletesItsThreeLinesAndCloses)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::vector<std::u16string>> seen;
    HWND window = nullptr;
    int result = 0;
    {
        // More pump steps than the run pumps; what is left of them is no failure.
        win::ui::Script script;
        script.setFailureHandler([](const std::string& message) {
            if (message.find("left over") != std::string::npos) return;
            ADD_FAILURE() << "user interface: " << message;
        });
        for (int i = 0; i < 400; ++i)
            script.pump(IDD_PROGRESS, [&](win::ui::Dialog& d) {
                window = d.hwnd();
                seen.push_back(d.items(IDC_PROGRESS_LIST));
            });
        CDbExport exporter;
        exporter.SetResModule(res.h);
        result = exporter.Run(w->app().GetInterfacePtr(), images.string(), db.string());
        EXPECT_TRUE(script.messageBoxes().empty());
        // The window is gone with the run, before the exporter.
        EXPECT_FALSE(IsWindow(window));
    }
    ASSERT_EQ(1, result);
    ASSERT_FALSE(seen.empty());
    // Newest at the top: the images (two viewers of two shapes), the properties, the report.
    EXPECT_EQ((std::vector<std::u16string>{u"Writing the IR images... Done", u"Writing the report properties... Done",
                                           u"Writing the report... Done"}),
              seen.back());
    EXPECT_EQ((std::vector<std::u16string>{u"Writing the report... "}), seen.front());
}

TEST_F(DbExportTest, TheImagesFolderGivesTheSamePathsWithOrWithoutATrailingSeparator)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    for (const std::string& folder : {images.string(), images.string() + "/", images.string() + "\\"}) {
        SCOPED_TRACE(folder);
        fs::remove(db);
        MakeDb(db);
        Resave();
        ASSERT_EQ(1, Export(folder));
        EXPECT_EQ(images.string() + "/IR1.fff\n" + images.string() + "/IR2.fff\n",
                  Shell("SELECT irPath FROM tblIR ORDER BY irID;"));
    }
}

TEST_F(DbExportTest, ASecondExportAnsweredYesKeepsOldImagesAndDropsTheirChildren)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(1, Export(images.string()));
    Resave();
    ASSERT_EQ(1, Export(images.string(), {IDYES}));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(win::Utf8ToWide(ReportPath()) +
                  u": This report is already in the image database. Delete its earlier parameters and measurements?",
              boxes[0].text);
    EXPECT_EQ(u"Zeltrava Dovrant", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO), boxes[0].type & MB_TYPEMASK);
    // One report; the old image rows and copies stay, the new ones come under the same
    // report; of the children only the new images' are left, the labels are shared.
    EXPECT_EQ("1\n", Count("tblReport"));
    EXPECT_EQ("1|1\n2|1\n3|1\n4|1\n", Shell("SELECT irID, irRptID FROM tblIR ORDER BY irID;"));
    for (const char* copy : {"IR1.fff", "IR2.fff", "IR3.fff", "IR4.fff"}) EXPECT_TRUE(fs::exists(images / copy)) << copy;
    EXPECT_EQ("1|1\n1|2\n", Shell("SELECT rparRptID, rparLabelID FROM tblReportPar ORDER BY rowid;"));
    EXPECT_EQ("3|1\n", Shell("SELECT iparIRID, iparLabelID FROM tblIRPar;"));
    EXPECT_EQ("3|2\n", Shell("SELECT spotIRID, count(*) FROM tblSpot GROUP BY spotIRID;"));
    EXPECT_EQ("3|1\n", Shell("SELECT lineIRID, count(*) FROM tblLine GROUP BY lineIRID;"));
    EXPECT_EQ("3|2\n", Shell("SELECT areaIRID, count(*) FROM tblArea GROUP BY areaIRID;"));
    EXPECT_EQ("3|1\n", Shell("SELECT isoIRID, count(*) FROM tblIso GROUP BY isoIRID;"));
    EXPECT_EQ("2\n", Count("tblReportParLabel"));
    EXPECT_EQ("1\n", Count("tblIRParLabel"));
}

TEST_F(DbExportTest, ASecondExportAnsweredNoAddsEverythingAgain)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(1, Export(images.string()));
    Resave();
    ASSERT_EQ(1, Export(images.string(), {IDNO}));
    EXPECT_EQ("1\n", Count("tblReport"));
    EXPECT_EQ("4\n", Count("tblIR"));
    EXPECT_EQ("4\n", Count("tblReportPar"));
    EXPECT_EQ("2\n", Count("tblIRPar"));
    EXPECT_EQ("4\n", Count("tblSpot"));
    EXPECT_EQ("2\n", Count("tblLine"));
    EXPECT_EQ("4\n", Count("tblArea"));
    EXPECT_EQ("2\n", Count("tblIso"));
    EXPECT_EQ("2\n", Count("tblReportParLabel"));
}

TEST_F(DbExportTest, ADocumentNeverSavedAndNotSavedNowWritesNothing)
{
    w->paragraph(u"Report").control(sumtest::kViewer);
    Open(1, tablestest::DemoImage("warm-spot.fff"), "warm-spot.fff");
    EXPECT_EQ(-1, Export(images.string(), {IDNO}));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(u"The document has never been saved. It must be saved before it is written to the image database. "
              u"Save it now?",
              boxes[0].text);
    EXPECT_EQ(u"Zeltrava Dovrant", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO), boxes[0].type & MB_TYPEMASK);
    EXPECT_EQ("0\n", Count("tblReport"));
    EXPECT_EQ("0\n", Count("tblIR"));
    EXPECT_TRUE(fs::is_empty(images));
}

TEST_F(DbExportTest, UnsavedChangesAreSavedWhenTheUserSaysSo)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    w->paragraph(u"Later");
    ASSERT_HR(S_OK, w->test()->SetClock(kSaveTime + 1.0));
    ASSERT_EQ(1, Export(images.string(), {IDYES}));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(u"The document has changes that are not saved. Save them before it is written to the image database?",
              boxes[0].text);
    EXPECT_EQ("12/16/2026|1797429908\n", Shell("SELECT rptDate, rptSecCnt FROM tblReport;"));
}

// The process's time zone for a while: a POSIX rule, so no zone files are needed.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* rule)
    {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", rule, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

TEST_F(DbExportTest, TheSaveTimeInSecondsIsTheLocalTimeMadeUniversal)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    // 14:05:08 on the clock of each zone; date and time stay the clock's.
    const struct {
        const char* zone;
        const char* seconds;
    } cases[] = {
        {"UTC0", "1797343508"},
        {"QEL-3", "1797332708"},             // three hours east of Greenwich
        {"QEL+5", "1797361508"},             // five hours west
        {"CET-1CEST,M3.5.0,M10.5.0/3", "1797339908"},  // winter time there in December
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        fs::remove(db);
        MakeDb(db);
        Resave();
        ASSERT_EQ(1, Export(images.string()));
        EXPECT_EQ(std::string("12/15/2026|2:05:08 PM|") + c.seconds + "\n",
                  Shell("SELECT rptDate, rptTime, rptSecCnt FROM tblReport;"));
    }
}

TEST_F(DbExportTest, ATransactionTheDatabaseRollsBackItselfFailsTheWholeExport)
{
    // The database gives up at the first line of the first image, as on a full disk: what
    // was written is gone, and nothing after it may be kept either.
    fs::remove(db);
    MakeDb(db, "CREATE TRIGGER tFull BEFORE INSERT ON tblLine BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END;");
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(0, Export(images.string()));
    EXPECT_TRUE(boxes.empty());
    for (const char* table : {"tblReport", "tblReportPar", "tblReportParLabel", "tblIR", "tblIRPar", "tblIRParLabel",
                              "tblSpot", "tblLine", "tblArea", "tblIso"})
        EXPECT_EQ("0\n", Count(table)) << table;
    // No copy either: no row names one.
    EXPECT_TRUE(fs::is_empty(images));

    // With room again, the next export writes the report as into an empty database: no
    // row of the failed one is there to be taken for its own.
    sqlite3* handle = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(handle, "DROP TRIGGER tFull;", nullptr, nullptr, nullptr));
    sqlite3_close(handle);
    Resave();
    ASSERT_EQ(1, Export(images.string()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Golden(ReportPath(), images.string()), Shell(Dump()));
}

// The database gives the whole transaction up after the first image is written (a trigger
// that stands for a full disk, or another program that keeps the file from being written
// at the commit). Nothing is kept, so no copy may be there either, and no viewer may have
// moved onto one: the rolled-back id counter would hand IR1 to the next export of any
// document. With the cause gone, the next export is that of an empty database.
void DbExportTest::ExpectGivenUpWithoutATrace(const std::string& trigger, bool holdReader)
{
    fs::remove(db);
    MakeDb(db, trigger.empty() ? std::string() : "CREATE TRIGGER tFull " + trigger);
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> opened = ViewerFiles();
    sqlite3* reader = nullptr;
    if (holdReader) {
        ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(db.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tblIR;", nullptr, nullptr, nullptr));
    }
    EXPECT_EQ(0, Export(images.string()));
    if (reader) {
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr));
        sqlite3_close(reader);
    }
    EXPECT_TRUE(boxes.empty());
    for (const char* table : {"tblReport", "tblReportPar", "tblIR", "tblIRPar", "tblSpot", "tblIso"})
        EXPECT_EQ("0\n", Count(table)) << table;
    EXPECT_TRUE(fs::is_empty(images));
    EXPECT_EQ(opened, ViewerFiles());
    for (const std::string& file : ViewerFiles()) EXPECT_TRUE(fs::is_regular_file(file)) << file;

    if (!trigger.empty()) Sql("DROP TRIGGER tFull;");
    Resave();
    ASSERT_EQ(1, Export(images.string()));
    EXPECT_EQ(Golden(ReportPath(), images.string()), Shell(Dump()));
    ExpectCopiesOnlyUnderTheirRows();
    EXPECT_EQ((std::vector<std::string>{(images / "IR1.fff").string(), (images / "IR2.fff").string()}),
              ViewerFiles());
}

TEST_F(DbExportTest, ARollbackAtTheSecondImagesRowLeavesNoCopyAndTheViewersOnTheirFiles)
{
    ExpectGivenUpWithoutATrace(
        "AFTER INSERT ON tblIR WHEN NEW.irID = 2 BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END;", false);
}

TEST_F(DbExportTest, ACommitThatFailsLeavesNoCopyAndTheViewersOnTheirFiles)
{
    ExpectGivenUpWithoutATrace("", true);
}

// The paths cannot be written once the rows are committed: the rows stay, naming no copy,
// and no copy is made; the export fails and the viewers stay where they were.
TEST_F(DbExportTest, APathTheDatabaseRefusesGetsNoCopy)
{
    fs::remove(db);
    MakeDb(db, "CREATE TRIGGER tPath BEFORE UPDATE OF irPath ON tblIR BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END;");
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> opened = ViewerFiles();
    EXPECT_EQ(0, Export(images.string()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Golden(ReportPath(), "NULL", "NULL"), Shell(Dump()));
    EXPECT_TRUE(fs::is_empty(images));
    EXPECT_EQ(opened, ViewerFiles());
    for (const std::string& file : ViewerFiles()) EXPECT_TRUE(fs::is_regular_file(file)) << file;
}

// The disk fills as the second copy is finished: the first image keeps its copy and its
// path, the second row names none, and its viewer stays on the file it showed.
TEST_F(DbExportTest, ACopyThatCannotBeSavedIsNamedByNoRowAndMovesNoViewer)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> opened = ViewerFiles();
    win::FailNextWrite(win::Utf8ToWide((images / "IR2.fff").string()), ERROR_DISK_FULL);
    EXPECT_EQ(0, Export(images.string()));
    win::ClearWriteFailures();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Golden(ReportPath(), (images / "IR1.fff").string(), "NULL"), Shell(Dump()));
    ExpectCopiesOnlyUnderTheirRows();
    EXPECT_EQ((std::vector<std::string>{(images / "IR1.fff").string(), opened[1]}), ViewerFiles());
    for (const std::string& file : ViewerFiles()) EXPECT_TRUE(fs::is_regular_file(file)) << file;
}

// The inline shapes' count answers once and then fails: the export counts them once, by
// its walk, and writes every image.
TEST_F(DbExportTest, TheImagesRestOnOneCountOfTheShapes)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 1, E_FAIL));
    const int result = Export(images.string());
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 0, S_OK));
    EXPECT_EQ(1, result);
    EXPECT_EQ(Golden(ReportPath(), images.string()), Shell(Dump()));
}

TEST_F(DbExportTest, ADocumentWhoseShapesCannotBeCountedExportsNothing)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 0, E_FAIL));
    const int result = Export(images.string());
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 0, S_OK));
    EXPECT_EQ(0, result) << "a report without its images is no success";
    EXPECT_EQ("0\n0\n", Shell("SELECT count(*) FROM tblReport; SELECT count(*) FROM tblIR;"));
    EXPECT_TRUE(fs::is_empty(images));
    // Once the shapes can be read, the report goes in whole.
    EXPECT_EQ(1, Export(images.string()));
    EXPECT_EQ(Golden(ReportPath(), images.string()), Shell(Dump()));
}

TEST_F(DbExportTest, ADocumentWhoseNameDiffersOnlyInCaseIsAnotherReport)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(1, Export(images.string()));
    // The same letters in other cases name another file here, and so another report: no
    // question, and the first report keeps its rows.
    const fs::path other = dir.path() / "BOB'S REPORT.doc";
    SaveAs(other);
    ASSERT_EQ(1, Export(images.string()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ("1|" + ReportPath() + "\n2|" + other.string() + "\n",
              Shell("SELECT rptID, rptFileName FROM tblReport ORDER BY rptID;"));
    EXPECT_EQ("1|1\n2|1\n3|2\n4|2\n", Shell("SELECT irID, irRptID FROM tblIR ORDER BY irID;"));
    EXPECT_EQ("1|2\n3|2\n", Shell("SELECT spotIRID, count(*) FROM tblSpot GROUP BY spotIRID;"));
    EXPECT_EQ("1|2\n", Shell("SELECT rparRptID, count(*) FROM tblReportPar GROUP BY rparRptID HAVING rparRptID = 1;"));
    // The column itself still compares without regard to case, as stored conditions expect.
    std::string upper;
    for (char ch : ReportPath()) {
        upper += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        if (ch == '\'') upper += '\'';
    }
    EXPECT_EQ("2\n", Shell("SELECT count(*) FROM tblReport WHERE rptFileName = '" + upper + "';"));
}

TEST_F(DbExportTest, AReportRowTheDatabaseLosesLeavesNothingAndWarnsWithTheDatabase)
{
    // The database moves every new report elsewhere, so the export cannot find it again.
    fs::remove(db);
    MakeDb(db, "CREATE TRIGGER tMove AFTER INSERT ON tblReport BEGIN "
               "UPDATE tblReport SET rptFileName = 'elsewhere' WHERE rptID = NEW.rptID; END;");
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(0, Export(images.string(), {IDOK}));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(u"The images could not be written to the image database " + win::Utf8ToWide(db.string()) + u".",
              boxes[0].text);
    EXPECT_EQ(u"Zeltrava Dovrant", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), boxes[0].type & MB_ICONMASK);
    for (const char* table : {"tblReport", "tblReportPar", "tblReportParLabel", "tblIR", "tblSpot"})
        EXPECT_EQ("0\n", Count(table)) << table;
    EXPECT_TRUE(fs::is_empty(images));
}

TEST_F(DbExportTest, ARefusedColumnOrRowCostsOnlyThatColumnOrRow)
{
    // The database refuses the camera type of an image and every spot.
    fs::remove(db);
    MakeDb(db, "CREATE TRIGGER tNoType BEFORE UPDATE OF irCameraType ON tblIR BEGIN SELECT RAISE(ABORT, 'no'); END;"
               "CREATE TRIGGER tNoSpot BEFORE INSERT ON tblSpot BEGIN SELECT RAISE(ABORT, 'no'); END;");
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(1, Export(images.string()));
    EXPECT_EQ("1|NULL|SN0042|FOV 24|NOF|1700000000\n2|NULL|SN0042|FOV 24|NOF|1700000000\n",
              Shell("SELECT irID, irCameraType, irCameraSerial, irCameraLens, irCameraFilter, irSecCnt FROM tblIR "
                    "ORDER BY irID;"));
    EXPECT_EQ("0\n", Count("tblSpot"));
    EXPECT_EQ("2\n", Count("tblArea"));
    EXPECT_EQ("1\n", Count("tblLine"));
    EXPECT_EQ("1\n", Count("tblIso"));
}

TEST_F(DbExportTest, NoDatabaseFileOrNoDocumentFailsWithoutMakingOne)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path missing = dir.path() / "missing.db";
    EXPECT_EQ(0, Export(images.string(), {}, missing));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(boxes.empty());

    CDbExport exporter;
    exporter.SetResModule(res.h);
    EXPECT_EQ(0, exporter.Run(nullptr, images.string(), db.string()));
    EXPECT_EQ("0\n", Count("tblReport"));
}

// The whole command through the dispatcher: the settings dialog's choice, the export and
// the closing message.
class DbExportCommandTest : public DbExportTest {
protected:
    void SetUp() override
    {
        DbExportTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&holder)));
        addin = static_cast<CTavWordAddinObject*>(holder.p);
        ASSERT_HR(S_OK, addin->OnConnection(w->app().GetInterfacePtr(), AddInDesignerObjects::ext_cm_AfterStartup,
                                            nullptr, &custom));
    }
    void TearDown() override
    {
        if (addin) addin->OnDisconnection(AddInDesignerObjects::ext_dm_HostShutdown, &custom);
        addin = nullptr;
        holder.Release();
        DbExportTest::TearDown();
    }
    static void Settings(const std::string& folder, const std::string& database)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", 0,
                                                 nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegSetValueExA(key, "DbImageDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1));
        RegSetValueExA(key, "Db", 0, REG_SZ, reinterpret_cast<const BYTE*>(database.c_str()),
                       static_cast<DWORD>(database.size() + 1));
        RegCloseKey(key);
    }
    std::vector<win::ui::MessageBoxRecord> Command()
    {
        sumtest::UpdateScript script;
        script.dialog(IDD_DB_SETTINGS, [](win::ui::Dialog& d) { d.click(IDOK); });
        script.messageBox(IDOK);
        addin->ExecCommand(tavaddin::CMD_DATABASE);
        EXPECT_FALSE(addin->IsBusy());
        return script.messageBoxes();
    }

    CComPtr<ITavWordAddinObject> holder;
    CTavWordAddinObject* addin = nullptr;
    SAFEARRAY* custom = nullptr;
};

TEST_F(DbExportCommandTest, AnExportedReportEndsWithTheDoneMessage)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    Settings(images.string(), db.string());
    const auto shown = Command();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(u"The images were written to the image database.", shown[0].text);
    EXPECT_EQ("2\n", Count("tblIR"));
}

TEST_F(DbExportCommandTest, AnImagesFolderThatCannotBeWrittenKeepsTheRowsAndEndsWithTheFailure)
{
    MakeReport();
    ASSERT_FALSE(HasFatalFailure());
    // A file where the folder should be: nothing can be written under it, whoever runs.
    const fs::path notAFolder = dir.path() / "not-a-folder";
    std::ofstream(notAFolder) << "x";
    Settings(notAFolder.string(), db.string());
    const auto shown = Command();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(u"The images could not be written to the image database " + win::Utf8ToWide(db.string()) + u".",
              shown[0].text);
    // The rows stay, but none names a copy that is not there.
    EXPECT_EQ("1|NULL\n2|NULL\n", Shell("SELECT irID, irPath FROM tblIR ORDER BY irID;"));
    EXPECT_EQ("2\n", Count("tblSpot"));
    EXPECT_EQ("1\n", Count("tblReport"));
}

}  // namespace
