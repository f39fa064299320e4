// The add-in's small modal dialogs: Select Units (202), whose object is also the add-in's
// holder of the current units, the image folder and database dialog (209), About (210)
// and the component versions (211). Each template is the add-in's own; the texts shown
// are TavResources' numbered texts, put in when the dialog opens. Each runs modally with
// the active window as owner.
#pragma once

#include <cstddef>
#include <string>

#include "win/dialog.h"
#include "win/types.h"

// Templates and controls.
#define IDD_UNITS 202
#define IDC_UNITS_TEMP_LABEL 203
#define IDC_UNITS_DIST_LABEL 204
#define IDC_UNITS_TEMP 205
#define IDC_UNITS_DIST 206
#define IDC_UNITS_SAVE 207

#define IDD_DB_SETTINGS 209
#define IDC_DB_SAVE 262
#define IDC_DB_IMAGE_LABEL 264
#define IDC_DB_IMAGE_DIR 265
#define IDC_DB_IMAGE_BROWSE 266
#define IDC_DB_FILE_LABEL 267
#define IDC_DB_FILE 268
#define IDC_DB_FILE_BROWSE 269

#define IDD_ABOUT 210
#define IDC_ABOUT_VERSIONS 270
#define IDC_ABOUT_TITLE 271
#define IDC_ABOUT_PICTURE 277
#define IDC_ABOUT_TEXT 278
#define IDB_ABOUT 212

#define IDD_VERSIONS 211
#define IDC_VERSIONS_LABEL 275
#define IDC_VERSIONS_LIST 276
#define IDC_VERSIONS_TITLE 281

// The build's service-release label, shown after the product's name in About and in the
// component versions.
inline constexpr const char* kServiceReleaseLabel = "Service Release 1";

// The units of the add-in: the current temperature unit (0 Celsius, 1 Fahrenheit,
// 2 kelvin) and distance unit (0 metres, 1 feet), each -1 while not set, and the Select
// Units dialog that changes them. The per-user defaults are "TUnit" (C, F or K) and
// "DUnit" (M or F) under the product's \Settings key.
class CUnitsDlg {
public:
    // Both units not set, then the per-user defaults.
    CUnitsDlg();
    CUnitsDlg(const CUnitsDlg&) = delete;
    CUnitsDlg& operator=(const CUnitsDlg&) = delete;

    // Reads both units from the per-user defaults (Celsius and metres when missing).
    void LoadDefaultUnits();
    // Writes both units as the per-user defaults; a unit not set is written empty.
    void SaveDefaultUnits();

    void SetResModule(HMODULE resModule) { m_resModule = resModule; }
    // IDOK with the chosen units in the members, or IDCANCEL with nothing changed.
    INT_PTR DoModal();

    LONG m_tempUnit = -1;
    LONG m_distUnit = -1;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);
    void OnOK(HWND hwnd);

    HWND m_tempCombo = nullptr;
    HWND m_distCombo = nullptr;
    HWND m_saveCheck = nullptr;
    HWND m_tempLabel = nullptr;
    HWND m_distLabel = nullptr;
    HMODULE m_resModule = nullptr;
};

// The folder of the images and the database file for the image database's export. The
// edits are filled from the per-user "DbImageDir" and "Db" values and changed only
// through the browse buttons; with the check box ticked, OK stores them back.
class CDbSettingsDlg {
public:
    explicit CDbSettingsDlg(HMODULE resModule) : m_resModule(resModule) {}
    CDbSettingsDlg(const CDbSettingsDlg&) = delete;
    CDbSettingsDlg& operator=(const CDbSettingsDlg&) = delete;

    // IDOK with the two results set, or IDCANCEL.
    INT_PTR DoModal();

    std::string m_imageDir;
    std::string m_database;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);
    void OnBrowseFolder(HWND hwnd);
    void OnBrowseFile(HWND hwnd);
    void OnOK(HWND hwnd);

    HWND m_imageDirEdit = nullptr;
    HWND m_databaseEdit = nullptr;
    HWND m_saveCheck = nullptr;
    HWND m_imageDirLabel = nullptr;
    HWND m_databaseLabel = nullptr;
    HWND m_imageDirBrowse = nullptr;
    HWND m_databaseBrowse = nullptr;
    HMODULE m_resModule = nullptr;
};

// About: the product's picture and texts; its Versions button opens the versions dialog.
class CAboutDlg {
public:
    explicit CAboutDlg(HMODULE resModule) : m_resModule(resModule) {}
    ~CAboutDlg();
    CAboutDlg(const CAboutDlg&) = delete;
    CAboutDlg& operator=(const CAboutDlg&) = delete;

    INT_PTR DoModal();

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);

    HMODULE m_resModule = nullptr;
    HWND m_title = nullptr;
    HWND m_text = nullptr;
    HWND m_versions = nullptr;
    HWND m_picture = nullptr;
    HBITMAP m_bitmap = nullptr;
};

// The file versions of the system's servers, one line each, found through their
// registration; a server not registered shows its label with nothing after it.
class CVersionsDlg {
public:
    explicit CVersionsDlg(HMODULE resModule) : m_resModule(resModule) {}
    CVersionsDlg(const CVersionsDlg&) = delete;
    CVersionsDlg& operator=(const CVersionsDlg&) = delete;

    INT_PTR DoModal();

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);

    HMODULE m_resModule = nullptr;
    HWND m_title = nullptr;
    HWND m_label = nullptr;
    HWND m_list = nullptr;
};

// Turns a file-dialog filter written with "|" separators ("Databases (*.mdb)|*.mdb") into
// the open-file dialog's form: every "|" of the text and one more at its end become
// terminators. False, the buffer unchanged, when the result would not fit in size bytes.
bool PrepareFilterString(char* buffer, size_t size);

// The file's product version (product set) or file version as four decimal numbers
// joined by "."; empty when the file has no readable version record.
std::string GetFileVersion(const std::string& path, bool product);

// The templates as the add-in holds them.
const DLGTABLE& UnitsDlgTemplate();
const DLGTABLE& DbSettingsDlgTemplate();
const DLGTABLE& AboutDlgTemplate();
const DLGTABLE& VersionsDlgTemplate();
