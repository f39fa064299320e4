// qeldbexportdemo FOLDER: the add-in's Database command on the report demo's document.
// FOLDER/images.db is made from the image database's schema script with two stored queries
// of type 2 and their filters, so that the query dialog has something to search; the
// per-user settings name it and the images folder FOLDER/dbimages. The word processor is
// made through its registration in QEL_REGISTRY's registry, so it loads the add-in as it
// does at every start (with the database program's settings there, as its installation
// leaves them, so that the menu offers the command); FOLDER/report-controls.doc (the report demo's document) is opened,
// the user chooses Image Database from the menu, accepts the settings dialog and reads the
// closing message. The rows are then in FOLDER/images.db and the copies in FOLDER/dbimages.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "DemoWord.h"
#include "com/atl.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;
using qeldemo::Check;
using qeldemo::Failed;
using qeldemo::Pump;

constexpr WORD kSettingsTemplate = 209;
constexpr WORD kProgressTemplate = 205;
constexpr const char* kSettingsKey = "SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings";
// The image database's own program leaves its window's place here once it has run; the
// add-in offers its Database command only then.
constexpr const char* kDatabaseProgramKey = "Software\\VOKR Systems\\Zeltrava Database 99\\Settings";

// Two searches a user of the database would keep: lines warmer than 35 degrees seen by the
// 24-degree lens (the demo report's viewer has one), and every image of a report with a title.
constexpr const char* kStoredQueries = R"(
INSERT INTO tblQueryDesc (qryID, qryType, qryDesc) VALUES (1, 2, 'Warm lines through the 24-degree lens'), (2, 2, 'Titled reports');
INSERT INTO tblQueryFilter (fltQryID, fltType, fltLabel, fltOp, fltValue, fltSQL) VALUES
  (1, 6, 'Line', '>', '35', 'tblLine.lineMax > 35'),
  (1, 2, 'Lens', '=', 'FOV 24', 'tblIR.irCameraLens = ''FOV 24'''),
  (2, 0, 'Title', '<>', '', 'tblReport.rptTitle <> ''''');
)";

void MakeDatabase(const fs::path& file)
{
    std::ifstream in(QEL_IMAGEDB_SCHEMA);
    std::stringstream script;
    script << in.rdbuf() << kStoredQueries;
    std::error_code ec;
    fs::remove(file, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw Failed("cannot make " + file.string());
    }
    char* error = nullptr;
    const bool ok = sqlite3_exec(db, script.str().c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (!ok) throw Failed("the schema script failed: " + message);
}

void SetSetting(HKEY key, const char* name, const std::string& value)
{
    if (RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
        throw Failed(std::string("cannot set ") + name);
}

int Run(const fs::path& folder)
{
    const fs::path document = folder / "report-controls.doc";
    const fs::path database = folder / "images.db";
    const fs::path images = folder / "dbimages";
    if (!fs::exists(document)) throw Failed(document.string() + " is not there (the report demo writes it)");
    MakeDatabase(database);
    std::error_code ec;
    fs::remove_all(images, ec);
    fs::create_directories(images);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        throw Failed("cannot open the settings");
    SetSetting(key, "DbImageDir", images.string());
    SetSetting(key, "Db", database.string());
    RegCloseKey(key);
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDatabaseProgramKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        throw Failed("cannot open the database program's settings");
    SetSetting(key, "WindowPos", "40 40 680 520");
    RegCloseKey(key);

    qeldemo::DemoWord word = qeldemo::StartWord();
    _ApplicationPtr& app = word.app;
    CComQIPtr<IWordStandInTest>& test = word.test;
    return qeldemo::RunInWord("qeldbexportdemo", word, [&] {
        int result = 0;
        const _DocumentPtr doc = app.GetDocuments().Open(win::Utf8ToWide(document.string()));
        Pump();
        std::printf("Image Database on %s\n", document.string().c_str());
        std::vector<std::string> failures;
        win::ui::Script script;
        // The progress window pumps while the export runs; it needs no answer.
        script.setFailureHandler([&](const std::string& message) {
            if (message.find("modeless dialog " + std::to_string(kProgressTemplate)) == std::string::npos)
                failures.push_back(message);
        });
        script.dialog(kSettingsTemplate, [](win::ui::Dialog& d) { d.click(IDOK); });
        // The document opens with its graphs joined again, which counts as a change; the
        // user leaves the file as the report demo wrote it.
        const auto answer = [](const win::ui::MessageBoxRecord& box) {
            std::printf("  message: %s\n", win::WideToUtf8(box.text).c_str());
            return (box.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
        };
        script.messageBox(answer).messageBox(answer);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        Check(test->Click(CComBSTR(u"TavMenuDatabase"), &cancel), "choosing Image Database");
        Pump();
        if (!failures.empty()) throw Failed("the scripted user: " + failures.front());
        if (script.messageBoxes().empty() ||
            script.messageBoxes().back().text != u"The images were written to the image database.")
            throw Failed("the export did not end with its done message");
        for (const fs::directory_entry& e : fs::directory_iterator(images))
            std::printf("  copy %s (%ju bytes)\n", e.path().string().c_str(),
                        static_cast<std::uintmax_t>(fs::file_size(e.path())));
        return result;
    });
}

}  // namespace

int main(int argc, char** argv) { return qeldemo::DemoMain(argc, argv, "qeldbexportdemo", Run); }
