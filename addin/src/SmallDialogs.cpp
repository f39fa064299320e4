/*
 * Implements four small modal dialogs built from in-memory templates, for units, the image folder
 * and database, About, and component versions, together with the filter and version-string
 * helpers. Each dialog object passes itself to DialogBoxIndirectParamW, SelfOf stores it at
 * WM_INITDIALOG, and OnInitDialog replaces the template's English captions with resource-library
 * texts. The units and database dialogs read their starting values from the current user's
 * \Settings registry key. When their checkbox is ticked on OK, they write the chosen values back
 * there. The About dialog opens the versions dialog from its button, which lists version numbers
 * found through GetServerPath for each ProgID.
 */
#include "SmallDialogs.h"

#include <cstring>
#include <optional>
#include <vector>

#include "DialogText.h"
#include "resmodule/ResourceLocator.h"
#include "settings/SettingsKey.h"
#include "settings/WinText.h"
#include "win/commdlg.h"
#include "win/icon.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/text.h"
#include "win/version.h"
#include "win/window.h"

namespace {


// The element count is taken from the array type at compile time, so a template's control count
// follows its array.
template <size_t N>
constexpr UINT count_of(const DLGCONTROL (&)[N])
{
    return static_cast<UINT>(N);
}

// Texts of the resource library.
constexpr UINT kOkText = 576;
constexpr UINT kCancelText = 577;
// Joined with kServiceReleaseLabel in ProductLine.
constexpr UINT kProductText = 5395;

// The per-user values of the dialogs, under the product's \Settings key.
constexpr const char* kTempUnitValue = "TUnit";
constexpr const char* kDistUnitValue = "DUnit";
constexpr const char* kImageDirValue = "DbImageDir";
constexpr const char* kDatabaseValue = "Db";

// One text value of the current user's \Settings key, read whole whatever its length: the
// bytes up to the first terminator. Nothing when the key or the value is missing.
std::optional<std::string> ReadSettingsText(const char* name)
{
    // CSettingsKeyA builds the key path.
    CSettingsKeyA key(SK_SETTINGS);
    std::string text;
    if (!qel::wintext::query_string_whole<char>(HKEY_CURRENT_USER, key.GetValue().c_str(), name, text))
        return std::nullopt;
    return text;
}

// Writes the values as REG_SZ with their terminators under the current user's \Settings
// key, made when missing; failures are ignored.
void WriteSettingsTexts(std::initializer_list<std::pair<const char*, std::string>> values)
{
    CSettingsKeyA key(SK_SETTINGS);
    // If the key cannot be made, nothing is written.
    if (!key.CreateKey(HKEY_CURRENT_USER)) return;
    for (const auto& [name, text] : values)
        key.SetValue(HKEY_CURRENT_USER, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

std::string WindowText(HWND hwnd)
{
    const int length = GetWindowTextLengthW(hwnd);
    // One extra character leaves room for the terminator; a zero or failed length still gives a
    // 1-character buffer.
    std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
    const int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    // Trimmed to the characters actually copied, so a failed read yields an empty string.
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return win::WideToAnsi(text);
}

void AddComboText(HWND combo, HMODULE resModule, UINT id)
{
    const std::string text = LoadResText(resModule, id);
    // The combos have no sort style, so the order of these calls fixes each entry's index.
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The service-release line of About and the versions dialog: the product's name and the
// build's label.
std::string ProductLine(HMODULE resModule)
{
    return LoadResText(resModule, kProductText) + " " + kServiceReleaseLabel;
}

// Select Units (202)

const DLGCONTROL kUnitsControls[] = {
    {IDC_UNITS_TEMP_LABEL, WC_STATICW, 7, 7, 100, 8, u"Temperature", 0, kVisible, 0},
    {IDC_UNITS_TEMP, WC_COMBOBOXW, 7, 18, 100, 60, nullptr, 0, kVisible | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0},
    {IDC_UNITS_DIST_LABEL, WC_STATICW, 113, 7, 100, 8, u"Distance", 0, kVisible, 0},
    {IDC_UNITS_DIST, WC_COMBOBOXW, 113, 18, 100, 60, nullptr, 0, kVisible | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
     0},
    {IDC_UNITS_SAVE, WC_BUTTONW, 7, 35, 206, 10, u"Default", 0, kVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {IDOK, WC_BUTTONW, 109, 50, 50, 14, u"OK", 0, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 163, 50, 50, 14, u"Cancel", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DLGTABLE kUnitsTemplate = {IDD_UNITS, 220, 70, kDialogStyle, u"Units", 0, u"MS Shell Dlg", 8, kUnitsControls,
                                 count_of(kUnitsControls)};

constexpr UINT kUnitsCaption = 5431;
constexpr UINT kTempLabelText = 2398;
constexpr UINT kDistLabelText = 2399;
// Index i here is combo entry i, the stored m_tempUnit value i, and kTempLetters[i].
constexpr UINT kTempUnitTexts[] = {2325, 2326, 2327};  // Celsius, Fahrenheit, kelvin
constexpr UINT kFeetText = 2329;
constexpr UINT kMetresText = 2328;
constexpr UINT kSaveUnitsText = 5383;

// The distance combo lists feet first.
constexpr LONG kDistMetres = 0;
constexpr LONG kDistFeet = 1;
constexpr int kFeetIndex = 0;
constexpr int kMetresIndex = 1;

// Image folder and database (209)

const DLGCONTROL kDbControls[] = {
    {IDC_DB_IMAGE_LABEL, WC_STATICW, 7, 7, 229, 8, u"Images", 0, kVisible, 0},
    {IDC_DB_IMAGE_DIR, WC_EDITW, 7, 18, 207, 14, nullptr, 0,
     kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, 0},
    {IDC_DB_IMAGE_BROWSE, WC_BUTTONW, 218, 18, 18, 14, u"...", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_DB_FILE_LABEL, WC_STATICW, 7, 38, 229, 8, u"Database", 0, kVisible, 0},
    {IDC_DB_FILE, WC_EDITW, 7, 49, 207, 14, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY,
     0},
    {IDC_DB_FILE_BROWSE, WC_BUTTONW, 218, 49, 18, 14, u"...", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_DB_SAVE, WC_BUTTONW, 7, 68, 229, 10, u"Default", 0, kVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {IDOK, WC_BUTTONW, 132, 85, 50, 14, u"OK", 0, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 186, 85, 50, 14, u"Cancel", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DLGTABLE kDbTemplate = {IDD_DB_SETTINGS, 243, 106, kDialogStyle, u"Database", 0, u"MS Shell Dlg", 8, kDbControls,
                              count_of(kDbControls)};

constexpr UINT kDbCaption = 2373;
constexpr UINT kImageDirLabelText = 5391;
constexpr UINT kDatabaseLabelText = 5392;
constexpr UINT kSaveDbText = 5393;
constexpr UINT kBrowseFolderTitle = 5394;
constexpr UINT kDatabaseFilter = 2361;
// kFilterBytes is the smallest filter buffer; kFileChars is the path buffer handed to the
// open-file dialog.
constexpr size_t kFilterBytes = 260;
constexpr size_t kFileChars = 2048;

// About (210)

const DLGCONTROL kAboutControls[] = {
    {IDC_ABOUT_PICTURE, WC_STATICW, 7, 7, 199, 60, nullptr, 0, kVisible | SS_BITMAP | SS_CENTERIMAGE, 0},
    {IDC_ABOUT_TITLE, WC_STATICW, 7, 74, 199, 26, u"Product", 0, kVisible | SS_CENTER, 0},
    {IDC_ABOUT_TEXT, WC_STATICW, 7, 106, 199, 138, u"About", 0, kVisible | SS_LEFT, 0},
    {IDC_ABOUT_VERSIONS, WC_BUTTONW, 7, 252, 60, 14, u"Versions", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDOK, WC_BUTTONW, 156, 252, 50, 14, u"OK", 0, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
const DLGTABLE kAboutTemplate = {IDD_ABOUT, 213, 273, kDialogStyle, u"About", 0, u"MS Shell Dlg", 8, kAboutControls,
                                 count_of(kAboutControls)};

constexpr UINT kAboutCaption = 2366;
constexpr UINT kVersionsButtonText = 2364;
constexpr UINT kCopyrightText = 2368;
constexpr UINT kAboutText = 5319;

// Component versions (211)

const DLGCONTROL kVersionsControls[] = {
    {IDC_VERSIONS_TITLE, WC_STATICW, 7, 7, 197, 10, u"Product", 0, kVisible, 0},
    {IDC_VERSIONS_LABEL, WC_STATICW, 7, 22, 197, 8, u"Components", 0, kVisible, 0},
    {IDC_VERSIONS_LIST, WC_EDITW, 7, 33, 197, 86, nullptr, 0,
     kVisible | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 0},
    {IDOK, WC_BUTTONW, 154, 125, 50, 14, u"OK", 0, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
const DLGTABLE kVersionsTemplate = {IDD_VERSIONS, 211, 146, kDialogStyle, u"Versions", 0, u"MS Shell Dlg", 8,
                                   kVersionsControls, count_of(kVersionsControls)};

constexpr UINT kVersionsCaption = 2401;
constexpr UINT kVersionsLabelText = 2402;
constexpr UINT kAddinVersionText = 5339;
// The add-in's own line shows this server's product version; its kComponents entry shows the file
// version.
constexpr const char* kAddinProgId = "TavWordAddin.TavWordAddinObject.1";

struct Component {
    const char* label;
    const char* progId;
};
// Each entry prints its label followed by the file version of the server registered for its
// ProgID.
constexpr Component kComponents[] = {
    {"TavWordAddin.dll: ", "TavWordAddin.TavWordAddinObject.1"},
    {"QelSDK.dll: ", "QELSDK.QelIRSDK.1"},
    {"QelGraphics.dll: ", "QelGraphics.QelIRViewer.1"},
    {"QelTables.dll: ", "QelTables.QelTableManager.1"},
    {"QelWizards.dll: ", "QelWizards.QelWordWizard.1"},
    {"QelIRDlgMgr.dll: ", "QelIRDlgMgr.QelIRDlg.1"},
    {"QelQuickReport.dll: ", "QelQuickReport.QuickReportMgr.1"},
};

// The dialog objects keep themselves behind their windows.
template <class T>
T* SelfOf(HWND hwnd, UINT message, LPARAM lParam)
{
    // At WM_INITDIALOG, lParam is the object given to DialogBoxIndirectParamW. Storing it in
    // DWLP_USER lets later messages find it. Earlier messages read zero, and DialogProc returns
    // FALSE.
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return reinterpret_cast<T*>(lParam);
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, DWLP_USER));
}

// The browse buttons act only on BN_CLICKED, not on other notifications from the same control.
bool IsClick(WPARAM wParam) { return HIWORD(wParam) == BN_CLICKED; }

}  // namespace

const DLGTABLE& UnitsDlgTemplate() { return kUnitsTemplate; }
const DLGTABLE& DbSettingsDlgTemplate() { return kDbTemplate; }
const DLGTABLE& AboutDlgTemplate() { return kAboutTemplate; }
const DLGTABLE& VersionsDlgTemplate() { return kVersionsTemplate; }

// CUnitsDlg

CUnitsDlg::CUnitsDlg() { LoadDefaultUnits(); }

// Runs from the constructor, so the values are in place before DoModal.
void CUnitsDlg::LoadDefaultUnits()
{
    // Making the key creates \Settings with its defaults for a new user.
    { CSettingsKeyA key(SK_SETTINGS); }
    const std::string dist = ReadSettingsText(kDistUnitValue).value_or(std::string());
    // Only the first letter counts: "F…" gives feet, and anything else, including a missing value,
    // gives metres.
    m_distUnit = !dist.empty() && dist[0] == 'F' ? kDistFeet : kDistMetres;
    const std::string temp = ReadSettingsText(kTempUnitValue).value_or(std::string());
    const char letter = temp.empty() ? '\0' : temp[0];
    // 'F' gives 1 and 'K' gives 2; any other letter, or none, gives 0, the first combo entry.
    m_tempUnit = letter == 'F' ? 1 : letter == 'K' ? 2 : 0;
}

void CUnitsDlg::SaveDefaultUnits()
{
    static constexpr const char* kTempLetters[] = {"C", "F", "K"};
    // An out-of-range unit is saved as an empty string, which LoadDefaultUnits reads back as
    // metres and unit 0.
    const char* dist = m_distUnit == kDistFeet ? "F" : m_distUnit == kDistMetres ? "M" : "";
    const char* temp = m_tempUnit >= 0 && m_tempUnit <= 2 ? kTempLetters[m_tempUnit] : "";
    WriteSettingsTexts({{kDistUnitValue, dist}, {kTempUnitValue, temp}});
}

INT_PTR CUnitsDlg::DoModal()
{
    return DialogBoxIndirectParamW(nullptr, &kUnitsTemplate, GetActiveWindow(), &CUnitsDlg::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

void CUnitsDlg::OnInitDialog(HWND hwnd)
{
    m_tempCombo = GetDlgItem(hwnd, IDC_UNITS_TEMP);
    m_distCombo = GetDlgItem(hwnd, IDC_UNITS_DIST);
    m_saveCheck = GetDlgItem(hwnd, IDC_UNITS_SAVE);
    m_tempLabel = GetDlgItem(hwnd, IDC_UNITS_TEMP_LABEL);
    m_distLabel = GetDlgItem(hwnd, IDC_UNITS_DIST_LABEL);

    SetResText(hwnd, m_resModule, kUnitsCaption);
    SetResText(m_tempLabel, m_resModule, kTempLabelText);
    SetResText(m_distLabel, m_resModule, kDistLabelText);
    for (UINT id : kTempUnitTexts) AddComboText(m_tempCombo, m_resModule, id);
    AddComboText(m_distCombo, m_resModule, kFeetText);
    AddComboText(m_distCombo, m_resModule, kMetresText);
    SetResText(m_saveCheck, m_resModule, kSaveUnitsText);
    // The box starts unchecked each time, so defaults are saved only on request.
    SendMessageW(m_saveCheck, BM_SETCHECK, BST_UNCHECKED, 0);
    SetResText(GetDlgItem(hwnd, IDOK), m_resModule, kOkText);
    SetResText(GetDlgItem(hwnd, IDCANCEL), m_resModule, kCancelText);

    // A unit not set selects nothing.
    const WPARAM temp = m_tempUnit >= 0 && m_tempUnit <= 2 ? static_cast<WPARAM>(m_tempUnit) : static_cast<WPARAM>(-1);
    SendMessageW(m_tempCombo, CB_SETCURSEL, temp, 0);
    // Unit to index: metres selects entry 1, feet entry 0, and anything else selects nothing.
    const int dist = m_distUnit == kDistMetres ? kMetresIndex : m_distUnit == kDistFeet ? kFeetIndex : -1;
    SendMessageW(m_distCombo, CB_SETCURSEL, static_cast<WPARAM>(dist), 0);
}

void CUnitsDlg::OnOK(HWND hwnd)
{
    // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; the next line turns any negative
    // value into -1.
    m_tempUnit = static_cast<LONG>(SendMessageW(m_tempCombo, CB_GETCURSEL, 0, 0));
    if (m_tempUnit < 0) m_tempUnit = -1;
    const auto dist = static_cast<int>(SendMessageW(m_distCombo, CB_GETCURSEL, 0, 0));
    // With no distance entry selected, m_distUnit keeps its earlier value.
    if (dist == kFeetIndex) m_distUnit = kDistFeet;
    if (dist == kMetresIndex) m_distUnit = kDistMetres;
    // The values saved are those just taken from the combos.
    if (SendMessageW(m_saveCheck, BM_GETCHECK, 0, 0) == BST_CHECKED) SaveDefaultUnits();
    EndDialog(hwnd, IDOK);
}

INT_PTR CALLBACK CUnitsDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CUnitsDlg* self = SelfOf<CUnitsDlg>(hwnd, message, lParam);
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->OnInitDialog(hwnd);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            self->OnOK(hwnd);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// CDbSettingsDlg

INT_PTR CDbSettingsDlg::DoModal()
{
    return DialogBoxIndirectParamW(nullptr, &kDbTemplate, GetActiveWindow(), &CDbSettingsDlg::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

void CDbSettingsDlg::OnInitDialog(HWND hwnd)
{
    m_imageDirEdit = GetDlgItem(hwnd, IDC_DB_IMAGE_DIR);
    m_databaseEdit = GetDlgItem(hwnd, IDC_DB_FILE);
    m_saveCheck = GetDlgItem(hwnd, IDC_DB_SAVE);
    m_imageDirLabel = GetDlgItem(hwnd, IDC_DB_IMAGE_LABEL);
    m_databaseLabel = GetDlgItem(hwnd, IDC_DB_FILE_LABEL);
    m_imageDirBrowse = GetDlgItem(hwnd, IDC_DB_IMAGE_BROWSE);
    m_databaseBrowse = GetDlgItem(hwnd, IDC_DB_FILE_BROWSE);

    SetResText(hwnd, m_resModule, kDbCaption);
    SetResText(m_imageDirLabel, m_resModule, kImageDirLabelText);
    SetResText(m_databaseLabel, m_resModule, kDatabaseLabelText);
    SetResText(m_saveCheck, m_resModule, kSaveDbText);
    // Unlike the units dialog, this box starts checked.
    SendMessageW(m_saveCheck, BM_SETCHECK, BST_CHECKED, 0);
    SetResText(GetDlgItem(hwnd, IDOK), m_resModule, kOkText);
    SetResText(GetDlgItem(hwnd, IDCANCEL), m_resModule, kCancelText);

    // A missing value leaves its edit empty.
    if (const auto dir = ReadSettingsText(kImageDirValue)) SetWindowTextA(m_imageDirEdit, dir->c_str());
    if (const auto db = ReadSettingsText(kDatabaseValue)) SetWindowTextA(m_databaseEdit, db->c_str());
}

void CDbSettingsDlg::OnBrowseFolder(HWND hwnd)
{
    const std::string title = LoadResText(m_resModule, kBrowseFolderTitle);
    char name[MAX_PATH] = {};
    BROWSEINFOA info{};
    info.hwndOwner = hwnd;
    info.pszDisplayName = name;
    info.lpszTitle = title.c_str();
    info.ulFlags = 0;
    // The display name buffer is only filled in; the path used comes from the ID list.
    const PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
    char path[MAX_PATH] = {};
    if (chosen) {
        // This fails for a folder with no file-system path, which leaves path empty and clears the
        // edit.
        SHGetPathFromIDListA(chosen, path);
        ILFree(chosen);
    }
    // Cancelling the browser clears the folder.
    SetWindowTextA(m_imageDirEdit, path);
}

void CDbSettingsDlg::OnBrowseFile(HWND hwnd)
{
    const std::string filterText = LoadResText(m_resModule, kDatabaseFilter);
    // The buffer is at least kFilterBytes and two bytes longer than the text. The zero fill after
    // the copy gives the text its terminator.
    std::vector<char> filter(std::max(kFilterBytes, filterText.size() + 2), '\0');
    std::memcpy(filter.data(), filterText.c_str(), filterText.size());
    // A filter that does not fit is given as it is.
    PrepareFilterString(filter.data(), kFilterBytes);
    std::vector<char> file(kFileChars, '\0');
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    ofn.lpstrFilter = filter.data();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // Only an existing file in an existing folder can be accepted.
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    // Cancelling keeps the database.
    if (GetOpenFileNameA(&ofn)) SetWindowTextA(m_databaseEdit, file.data());
}

void CDbSettingsDlg::OnOK(HWND hwnd)
{
    // The edits are read-only, so they hold only the registry value or what a browse put there.
    m_imageDir = WindowText(m_imageDirEdit);
    m_database = WindowText(m_databaseEdit);
    // The members are set whether or not the box is checked, so the caller gets the values either
    // way.
    if (SendMessageW(m_saveCheck, BM_GETCHECK, 0, 0) == BST_CHECKED)
        WriteSettingsTexts({{kImageDirValue, m_imageDir}, {kDatabaseValue, m_database}});
    EndDialog(hwnd, IDOK);
}

INT_PTR CALLBACK CDbSettingsDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDbSettingsDlg* self = SelfOf<CDbSettingsDlg>(hwnd, message, lParam);
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->OnInitDialog(hwnd);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DB_IMAGE_BROWSE:
            if (IsClick(wParam)) self->OnBrowseFolder(hwnd);
            return TRUE;
        case IDC_DB_FILE_BROWSE:
            if (IsClick(wParam)) self->OnBrowseFile(hwnd);
            return TRUE;
        case IDOK:
            self->OnOK(hwnd);
            return TRUE;
        case IDCANCEL:
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// CAboutDlg

CAboutDlg::~CAboutDlg()
{
    // Covers the case where DoModal's cleanup never ran.
    if (m_bitmap) DeleteObject(m_bitmap);
}

INT_PTR CAboutDlg::DoModal()
{
    const INT_PTR result = DialogBoxIndirectParamW(nullptr, &kAboutTemplate, GetActiveWindow(), &CAboutDlg::DialogProc,
                                                   reinterpret_cast<LPARAM>(this));
    // The picture is the dialog's alone: it goes with the window.
    if (m_bitmap) {
        DeleteObject(m_bitmap);
        m_bitmap = nullptr;
    }
    return result;
}

void CAboutDlg::OnInitDialog(HWND hwnd)
{
    m_title = GetDlgItem(hwnd, IDC_ABOUT_TITLE);
    m_text = GetDlgItem(hwnd, IDC_ABOUT_TEXT);
    m_versions = GetDlgItem(hwnd, IDC_ABOUT_VERSIONS);
    m_picture = GetDlgItem(hwnd, IDC_ABOUT_PICTURE);

    SetResText(hwnd, m_resModule, kAboutCaption);
    SetResText(m_versions, m_resModule, kVersionsButtonText);
    const std::string title = ProductLine(m_resModule) + "\r\n" + LoadResText(m_resModule, kCopyrightText);
    SetWindowTextA(m_title, title.c_str());
    SetResText(m_text, m_resModule, kAboutText);
    SetResText(GetDlgItem(hwnd, IDOK), m_resModule, kOkText);

    // Without a module, no picture is loaded and the frame stays blank.
    if (m_resModule) {
        m_bitmap = static_cast<HBITMAP>(LoadImageW(m_resModule, MAKEINTRESOURCEW(IDB_ABOUT), IMAGE_BITMAP, 0, 0,
                                                   LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT));
        // The static control does not take ownership of the bitmap; m_bitmap keeps it until
        // DoModal or the destructor deletes it.
        if (m_bitmap) SendMessageW(m_picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_bitmap));
    }
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CAboutDlg* self = SelfOf<CAboutDlg>(hwnd, message, lParam);
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->OnInitDialog(hwnd);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            // Returns whichever of IDOK or IDCANCEL ended the dialog.
            EndDialog(hwnd, LOWORD(wParam));
            return TRUE;
        case IDC_ABOUT_VERSIONS:
            if (IsClick(wParam)) {
                // The versions dialog runs nested and modal, owned by the then-active window.
                CVersionsDlg versions(self->m_resModule);
                versions.DoModal();
            }
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// CVersionsDlg

INT_PTR CVersionsDlg::DoModal()
{
    return DialogBoxIndirectParamW(nullptr, &kVersionsTemplate, GetActiveWindow(), &CVersionsDlg::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

void CVersionsDlg::OnInitDialog(HWND hwnd)
{
    m_title = GetDlgItem(hwnd, IDC_VERSIONS_TITLE);
    m_label = GetDlgItem(hwnd, IDC_VERSIONS_LABEL);
    m_list = GetDlgItem(hwnd, IDC_VERSIONS_LIST);

    SetResText(hwnd, m_resModule, kVersionsCaption);
    SetWindowTextA(m_title, ProductLine(m_resModule).c_str());
    SetResText(m_label, m_resModule, kVersionsLabelText);

    // The add-in line uses the product version (true); the component lines below use file versions
    // (false).
    std::string list = LoadResText(m_resModule, kAddinVersionText) + " " +
                       GetFileVersion(GetServerPath(kAddinProgId), true);
    // A component that is not registered shows its label alone.
    for (const Component& component : kComponents)
        list += std::string("\r\n") + component.label + GetFileVersion(GetServerPath(component.progId), false);
    // The list ends with a line break after the last component.
    list += "\r\n";
    SetWindowTextA(m_list, list.c_str());
    SetResText(GetDlgItem(hwnd, IDOK), m_resModule, kOkText);
}

INT_PTR CALLBACK CVersionsDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CVersionsDlg* self = SelfOf<CVersionsDlg>(hwnd, message, lParam);
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->OnInitDialog(hwnd);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Free functions

bool PrepareFilterString(char* buffer, size_t size)
{
    // Turns "|"-separated text into the NUL-separated, double-NUL-ended list the open-file filter
    // expects. For example, "A|*.x" (length 5, size 7 or more) becomes "A\0*.x\0\0". On any false
    // return, the buffer is left unchanged.
    if (!buffer || size == 0) return false;
    const size_t length = strnlen(buffer, size);
    if (length == size) return false;  // no terminator within the buffer
    // The text, one more "|" and the terminator must fit.
    if (length + 2 > size) return false;
    buffer[length] = '|';
    buffer[length + 1] = '\0';
    // The loop runs through index length, so the appended "|" also becomes a terminator;
    // buffer[length + 1] supplies the second one.
    for (size_t i = 0; i <= length; ++i)
        if (buffer[i] == '|') buffer[i] = '\0';
    return true;
}

std::string GetFileVersion(const std::string& path, bool product)
{
    // An empty path, as for a component that is not registered, yields an empty version.
    if (path.empty()) return {};
    const std::u16string wide = win::AnsiToWide(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    // The size is 0 when the file is missing or has no version resource.
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(wide.c_str(), handle, size, block.data())) return {};
    void* value = nullptr;
    UINT length = 0;
    // The root block "\\" holds the VS_FIXEDFILEINFO structure; a shorter value is treated as
    // none.
    if (!VerQueryValueW(block.data(), u"\\", &value, &length) || !value || length < sizeof(VS_FIXEDFILEINFO))
        return {};
    VS_FIXEDFILEINFO info{};
    // Copied out of the block so the read does not depend on how the block is aligned.
    std::memcpy(&info, value, sizeof info);
    const DWORD ms = product ? info.dwProductVersionMS : info.dwFileVersionMS;
    const DWORD ls = product ? info.dwProductVersionLS : info.dwFileVersionLS;
    return win::FormatA("%u.%u.%u.%u", static_cast<unsigned>(HIWORD(ms)), static_cast<unsigned>(LOWORD(ms)),
                        static_cast<unsigned>(HIWORD(ls)), static_cast<unsigned>(LOWORD(ls)));
}
