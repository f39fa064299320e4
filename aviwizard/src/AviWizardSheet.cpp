/*
 * Runs the four-page AVI export wizard: welcome, sequence choice, options and end. Each page's
 * PageStruct builds a PROPSHEETPAGEW from a template in AviResources, and CAviWizardSheet::DoModal
 * hands all four to PropertySheetW. The shared static DialogProc routes each message to the page
 * stored in DWLP_USER. The pages share their state through the sheet: its image and dib
 * interfaces, its output path, frame rate, image count and compression mode. The sequence page
 * hosts the viewer control and listens to its events to follow the opened file, the options page
 * collects the codec choice and frame rate, and Finish calls the sheet's ExportAvi.
 */
#include "AviWizardSheet.h"

#include <cmath>
#include <cwctype>

#include "AviResources.h"
#include "FileDlg.h"
#include "QelFileFilter.h"
#include "QelIRDlgMgr.h"
#include "com/bstr.h"
#include "ole/host.h"
#include "resmodule/ResourceLocator.h"
#include "win/file.h"
#include "win/text.h"
#include "win/window.h"

using namespace avires;

namespace {

// GetDlgItemTextW copies at most size - 1 characters and returns how many it copied, so the string
// is cut to that count; longer text is truncated.
std::u16string dialog_text(HWND hDlg, int id, int size = 1024)
{
    std::u16string text(static_cast<size_t>(size), u'\0');
    const UINT n = GetDlgItemTextW(hDlg, id, text.data(), size);
    text.resize(n);
    return text;
}

bool file_exists(const std::u16string& path)
{
    // An empty path counts as missing, without asking the file system.
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Where the file name starts: after the last separator.
size_t name_start(const std::u16string& path)
{
    const size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? 0 : cut + 1;
}

// The default output path of an image path: its folder and name with ".avi", followed by
// 1, 2, 3... while a file of that path exists.
std::u16string default_output(const std::u16string& imagePath)
{
    const size_t start = name_start(imagePath);
    const std::u16string folder = imagePath.substr(0, start);
    std::u16string name = imagePath.substr(start);
    // Only the last dot is cut, so run.01.seq becomes run.01.
    const size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    std::u16string candidate = folder + name + u".avi";
    for (int n = 1; file_exists(candidate); ++n)
        candidate = folder + name + win::Utf8ToWide(std::to_string(n)) + u".avi";
    return candidate;
}

}  // namespace

// Accepts optional blanks, an optional sign, decimal digits and optional trailing blanks, and
// nothing else. Blanks are the space and codes 9 to 13. Any other text, a missing number or a
// minus sign gives 0; for example " 25 " gives 25, while "-5" and "25fps" give 0.
long ParseFrameRate(const std::u16string& text)
{
    size_t i = 0;
    auto blank = [&](size_t at) { return at < text.size() && (text[at] == u' ' || (text[at] >= 9 && text[at] <= 13)); };
    while (blank(i)) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    const size_t digits = i;
    long value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Beyond the range anything larger reads the same: refused.
        if (value <= 100000) value = value * 10 + (text[i] - u'0');
        ++i;
    }
    if (i == digits) return 0;
    while (blank(i)) ++i;
    if (i != text.size() || negative) return 0;
    return value;
}

// ---- pages ------------------------------------------------------------------------------------

PROPSHEETPAGEW CAviPage::PageStruct()
{
    // The strings live in members, not locals, because the structure keeps only their pointers,
    // and PropertySheetW reads them later in DoModal.
    m_title = sheet.Text(5327);
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE | ExtraFlags();
    // With PSP_DLGINDIRECT, pResource points at the in-memory template, not at a resource id.
    page.hInstance = WizardModule();
    page.pResource = &Template(m_templateId);
    page.pszTitle = m_title.c_str();
    if (HeaderTitle()) {
        m_headerTitle = sheet.Text(HeaderTitle());
        m_headerSubTitle = sheet.Text(HeaderSubTitle());
        page.dwFlags |= PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
        page.pszHeaderTitle = m_headerTitle.c_str();
        page.pszHeaderSubTitle = m_headerSubTitle.c_str();
    }
    page.pfnDlgProc = &CAviPage::DialogProc;
    // lParam carries the page object; WM_INITDIALOG receives the structure and DialogProc takes
    // the pointer back from it.
    page.lParam = reinterpret_cast<LPARAM>(this);
    return page;
}

INT_PTR CALLBACK CAviPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The pointer is null until WM_INITDIALOG stores it, so earlier messages fall through and
    // return FALSE.
    auto* self = reinterpret_cast<CAviPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        self = reinterpret_cast<CAviPage*>(page->lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, page->lParam);
        self->m_hWnd = hwnd;
        // Each page gives the sheet the parent window, the property sheet's frame.
        self->sheet.AttachWindow(GetParent(hwnd));
        return self->OnInitDialog();
    }
    if (!self) return FALSE;
    switch (msg) {
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Only notifications sent by the sheet frame are handled; notifications from the page's
        // own controls are not.
        if (!hdr || hdr->hwndFrom != GetParent(hwnd)) break;
        LRESULT result = 0;
        if (hdr->code == PSN_SETACTIVE) {
            self->OnSetActive();
        } else if (hdr->code == PSN_WIZFINISH) {
            // A nonzero answer keeps the wizard open.
            result = self->sheet.ExportAvi() ? 0 : TRUE;
        } else {
            break;
        }
        // A dialog procedure returns a notification's answer through DWLP_MSGRESULT; its own
        // return value of TRUE only marks the message as handled.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_COMMAND:
        if (self->OnCommand(LOWORD(wParam), HIWORD(wParam))) return TRUE;
        break;
    case WM_DESTROY:
        self->OnDestroy();
        break;
    case WM_NCDESTROY:
        self->m_hWnd = nullptr;
        break;
    default: break;
    }
    return FALSE;
}

void CAviPage::SetText(int id, UINT textId) const
{
    SetDlgItemTextW(m_hWnd, id, sheet.Text(textId).c_str());
}

void CAviPage::PostButtons(DWORD buttons) const
{
    // Posted, not sent, so the buttons change after the current notification has returned to the
    // sheet.
    PostMessageW(GetParent(m_hWnd), PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(buttons));
}

CAviWelcomePage::CAviWelcomePage(CAviWizardSheet& sheet) : CAviPage(sheet, IDD_AVI_WELCOME) {}

BOOL CAviWelcomePage::OnInitDialog()
{
    // The title font: the system's message font, bold, 12 points of Verdana Bold.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    font.lfWeight = FW_BOLD;
    const std::u16string face = u"Verdana Bold";
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    face.copy(font.lfFaceName, face.size());
    const HDC dc = GetDC(nullptr);
    // A negative height asks for that character height in pixels; 12 points at 96 dots per inch
    // gives -16.
    font.lfHeight = -(GetDeviceCaps(dc, LOGPIXELSY) * 12 / 72);
    const int screenX = GetDeviceCaps(dc, HORZRES), screenY = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(nullptr, dc);
    // The font is created only once, on the sheet, so the end page can reuse it and the sheet's
    // destructor deletes it.
    if (!sheet.titleFont) sheet.titleFont = CreateFontIndirectW(&font);
    SendDlgItemMessageW(m_hWnd, IDC_WELCOME_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(sheet.titleFont), TRUE);
    // Centred over the screen.
    const HWND hSheet = GetParent(m_hWnd);
    RECT r{};
    GetWindowRect(hSheet, &r);
    const int cx = r.right - r.left, cy = r.bottom - r.top;
    // Example: a 600-pixel-wide sheet on a 1920-pixel screen gets x = 660.
    SetWindowPos(hSheet, nullptr, (screenX - cx) / 2, (screenY - cy) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetText(IDC_WELCOME_TITLE, 5328);
    SetText(IDC_WELCOME_TEXT, 5329);
    return TRUE;
}

void CAviWelcomePage::OnSetActive() { PostButtons(PSWIZB_NEXT | PSWIZB_DISABLEDFINISH); }

CSeqPage::CSeqPage(CAviWizardSheet& sheet) : CAviPage(sheet, IDD_AVI_SEQUENCE) {}

CSeqPage::~CSeqPage() { Unadvise(); }

void CSeqPage::CViewerSink::Updated(LONG, LONG, LONG, LONG wParam, LONG lParam)
{
    // A new image: hint kind 100 with the new-image flag.
    if (lParam == 100 && (wParam & 0x1)) page_.Refresh();
}

BOOL CSeqPage::OnInitDialog()
{
    HostViewer();
    SetText(IDC_OPEN, 5340);
    SetText(IDC_SAVE_AS_LABEL, 5341);
    SetText(IDC_COUNT_LABEL, 5289);
    // Setting the edit's text raises EN_CHANGE, which OnCommand takes as a user edit and clears
    // defaultName, so the next line sets it again.
    SetDlgItemTextW(m_hWnd, IDC_OUTPUT, sheet.outputPath.c_str());
    // The proposal is ours: it does not count as the user's edit.
    defaultName = true;
    return TRUE;
}

// Puts a viewer in the place of the placeholder and takes its interfaces; a failing step
// leaves the rest undone.
bool CSeqPage::HostViewer()
{
    // The placeholder's screen rectangle is converted into dialog client coordinates, and the host
    // window is created there with the placeholder's control id.
    const HWND place = GetDlgItem(m_hWnd, IDC_VIEWER_PLACE);
    if (!place) return false;
    RECT r{};
    GetWindowRect(place, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(m_hWnd, &corners[0]);
    ScreenToClient(m_hWnd, &corners[1]);
    r = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    ole::InitControlHosting();
    const HWND host = CreateWindowExW(0, ole::kControlHostClass, u"QelGraphics.QelIRViewer.1", WS_CHILD | WS_VISIBLE,
                                      r.left, r.top, r.right - r.left, r.bottom - r.top, m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VIEWER_PLACE)), nullptr, nullptr);
    if (!host) return false;
    DestroyWindow(place);
    CComPtr<IUnknown> control;
    if (FAILED(ole::GetHostedControl(host, &control)) || !control) return false;
    if (FAILED(control->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&m_viewer))) || !m_viewer)
        return false;

    CComQIPtr<IConnectionPointContainer> container{m_viewer};
    HRESULT hr = container ? container->FindConnectionPoint(IID__IQelIRViewerEvents, &m_point) : E_NOINTERFACE;
    // m_sink receives the viewer's events, so Refresh runs whenever a new image is opened.
    if (SUCCEEDED(hr)) hr = m_point->Advise(static_cast<_IQelIRViewerEvents*>(&m_sink), &m_cookie);
    if (FAILED(hr)) {
        // Releasing the point here leaves Unadvise with nothing to undo.
        m_point.Release();
        MessageBoxW(m_hWnd, u"Failed to advise viewer", u"Error", MB_OK);
        return false;
    }

    CComQIPtr<IQelTracker> tracker{m_viewer};
    if (!tracker || FAILED(tracker->put_EnableResize(0))) return false;

    CComPtr<IUnknown> manager;
    if (FAILED(m_viewer->get_IQelIRDlgMgr(&manager)) || !manager) return false;
    CComQIPtr<IQelIRDlg> dialogs{manager};
    if (!dialogs || FAILED(dialogs->put_FileFilterImg(FILTER_IR_SEQUENCES))) return false;

    CComPtr<IUnknown> image;
    if (FAILED(m_viewer->get_IQelImage(&image)) || !image) return false;
    // The sheet keeps the image and dib interfaces; the other pages and the export read them from
    // there.
    if (FAILED(image->QueryInterface(IID_IQelImage3, reinterpret_cast<void**>(&sheet.image)))) return false;
    CComPtr<IUnknown> bitmap;
    if (SUCCEEDED(m_viewer->get_IQelDib(&bitmap)) && bitmap)
        bitmap->QueryInterface(IID_IQelDib3, reinterpret_cast<void**>(&sheet.dib));
    if (!sheet.dib) {
        MessageBoxW(m_hWnd, u"Failed to QueryInterface IQelDib", u"Error", MB_OK);
        return false;
    }
    return true;
}

void CSeqPage::Unadvise()
{
    // The cookie is zeroed afterwards, so the second call, from the destructor after OnDestroy,
    // does nothing.
    if (m_point && m_cookie) m_point->Unadvise(m_cookie);
    m_point.Release();
    m_cookie = 0;
}

void CSeqPage::OnDestroy()
{
    Unadvise();
    m_viewer.Release();
}

void CSeqPage::OnSetActive() { Refresh(); }

void CSeqPage::Refresh()
{
    if (!m_hWnd || !sheet.image) return;
    LONG count = 0;
    if (FAILED(sheet.image->GetNumberOfImages(&count))) return;
    // With no images, Next is left out and Finish is disabled.
    PostButtons(count < 1 ? PSWIZB_BACK | PSWIZB_DISABLEDFINISH : PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH);
    SHORT isSequence = 0;
    if (FAILED(sheet.image->IsSeqFile(&isSequence))) return;
    if (isSequence) {
        float frequency = 0;
        if (FAILED(sheet.image->get_SeqFreq(&frequency))) return;
        // Only a positive frequency replaces the rate, rounded: 29.97 becomes 30.
        if (frequency > 0) sheet.frameRate = std::lround(frequency);
    }
    SetDlgItemInt(m_hWnd, IDC_COUNT, static_cast<UINT>(count), TRUE);
    sheet.imageCount = count;
    // Once the user has typed in the output box, a new file no longer changes it.
    if (!defaultName) return;
    CComBSTR path;
    LONG error = 0;
    // The string returned here is taken as the image's path.
    if (FAILED(sheet.image->GetImageInfoAsString(8, &path, &error))) return;
    if (path.Length() == 0) return;
    const std::u16string output = default_output(std::u16string(path.m_str, path.Length()));
    SetDlgItemTextW(m_hWnd, IDC_OUTPUT, output.c_str());
    const auto end = static_cast<LPARAM>(output.size());
    // An empty selection at the end of the text puts the caret after the name.
    SendDlgItemMessageW(m_hWnd, IDC_OUTPUT, EM_SETSEL, static_cast<WPARAM>(end), end);
    // SetDlgItemTextW raised EN_CHANGE and so cleared the flag; it is set again, since this text
    // is still the proposal.
    defaultName = true;
}

// Falls back to the sheet's path when the page was never created.
std::u16string CSeqPage::OutputText() const { return m_hWnd ? dialog_text(m_hWnd, IDC_OUTPUT) : sheet.outputPath; }

bool CSeqPage::OnCommand(WORD id, WORD code)
{
    switch (id) {
    case IDC_OPEN:
        if (code != BN_CLICKED) return false;
        if (m_viewer) {
            CComPtr<IUnknown> manager;
            if (SUCCEEDED(m_viewer->get_IQelIRDlgMgr(&manager)) && manager) {
                CComQIPtr<IQelIRDlg> dialogs{manager};
                LONG result = 0;
                // What was opened arrives through the viewer's events.
                if (dialogs) dialogs->ShowOpenFileDlg(&result);
            }
        }
        return true;
    case IDC_BROWSE:
        if (code != BN_CLICKED) return false;
        OnBrowse();
        return true;
    case IDC_OUTPUT:
        if (code != EN_CHANGE) return false;
        defaultName = false;
        return true;
    default: return false;
    }
}

void CSeqPage::OnBrowse()
{
    CFileDlg dialog(true, sheet.Resources());
    std::string chosen;
    if (!dialog.Save(m_hWnd, chosen, FILTER_AVI, "avi")) return;
    const std::u16string path = win::AnsiToWide(chosen);
    const size_t start = name_start(path);
    std::u16string name = path.substr(start);
    // The first dot, not the last, ends the name: a chosen a.b.avi becomes a.avi.
    const size_t dot = name.find(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    // The folder keeps its separator; a bare name stays bare.
    const std::u16string output = path.substr(0, start) + name + u".avi";
    SetDlgItemTextW(m_hWnd, IDC_OUTPUT, output.c_str());
    const auto end = static_cast<LPARAM>(output.size());
    SendDlgItemMessageW(m_hWnd, IDC_OUTPUT, EM_SETSEL, static_cast<WPARAM>(end), end);
    defaultName = false;
    sheet.checkOutput = false;
}

CAviOptionsPage::CAviOptionsPage(CAviWizardSheet& sheet) : CAviPage(sheet, IDD_AVI_OPTIONS) {}

BOOL CAviOptionsPage::OnInitDialog()
{
    CheckDlgButton(m_hWnd, IDC_MSVIDEO, BST_CHECKED);
    CheckDlgButton(m_hWnd, IDC_CODECS, BST_UNCHECKED);
    SetDlgItemInt(m_hWnd, IDC_RATE, static_cast<UINT>(sheet.frameRate), TRUE);
    // SetDlgItemInt raised EN_CHANGE, which cleared followRate; it is set again because the shown
    // rate still comes from the sheet.
    followRate = true;
    SetText(IDC_CODEC_TEXT, 5343);
    SetText(IDC_MSVIDEO, 5308);
    SetText(IDC_CODECS, 5299);
    SetText(IDC_RATE_LABEL, 5344);
    return TRUE;
}

void CAviOptionsPage::OnSetActive()
{
    PostButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH);
    // Once the user has edited the rate, it is left alone.
    if (!followRate || !sheet.image) return;
    SHORT isSequence = 0;
    if (FAILED(sheet.image->IsSeqFile(&isSequence)) || !isSequence) return;
    float frequency = 0;
    if (FAILED(sheet.image->get_SeqFreq(&frequency))) return;
    // Taken as it is, 0 included: Finish then refuses it.
    sheet.frameRate = std::lround(frequency);
    SetDlgItemInt(m_hWnd, IDC_RATE, static_cast<UINT>(sheet.frameRate), TRUE);
    // The SetDlgItemInt above cleared followRate through EN_CHANGE; this puts it back.
    followRate = true;
}

bool CAviOptionsPage::OnCommand(WORD id, WORD code)
{
    if (id != IDC_RATE || code != EN_CHANGE) return false;
    followRate = false;
    return true;
}

bool CAviOptionsPage::CheckOptions()
{
    // A page that was never shown keeps the sheet's values and always passes.
    if (!m_hWnd) return true;
    // The Microsoft video choice gives mode 2, and the additional codecs choice gives mode 0.
    sheet.compressionMode = IsDlgButtonChecked(m_hWnd, IDC_MSVIDEO) == BST_CHECKED ? 2 : 0;
    const long rate = ParseFrameRate(dialog_text(m_hWnd, IDC_RATE, 32));
    // Only 1..9999 is accepted. ParseFrameRate returns 0 for bad text, so bad text is refused here
    // too.
    if (rate >= 1 && rate <= 9999) {
        sheet.frameRate = rate;
        return true;
    }
    MessageBoxW(sheet.hwnd(), sheet.Text(5310).c_str(), sheet.Text(5277).c_str(), MB_OK);
    SetFocus(GetDlgItem(m_hWnd, IDC_RATE));
    return false;
}

CAviEndPage::CAviEndPage(CAviWizardSheet& sheet) : CAviPage(sheet, IDD_AVI_END) {}

BOOL CAviEndPage::OnInitDialog()
{
    SetText(IDC_END_TITLE, 5334);
    SetText(IDC_WELCOME_TEXT, 5335);
    // The font exists only if the welcome page created it; otherwise the title keeps the dialog
    // font.
    if (sheet.titleFont)
        SendDlgItemMessageW(m_hWnd, IDC_END_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(sheet.titleFont), TRUE);
    return TRUE;
}

void CAviEndPage::OnSetActive() { PostButtons(PSWIZB_BACK | PSWIZB_FINISH); }

// ---- the sheet --------------------------------------------------------------------------------

namespace {

// The temporary folder's "movie.avi": a folder every user can write to.
std::u16string default_movie()
{
    char16_t folder[MAX_PATH] = u"";
    const DWORD n = GetTempPathW(MAX_PATH, folder);
    // When GetTempPathW fails (0) or the buffer is too small (MAX_PATH or more), the folder is
    // dropped and the path is the bare movie.avi.
    std::u16string path(folder, n < MAX_PATH ? n : 0);
    // Adds a separator if the temporary path lacks one, so the file name is joined inside the
    // folder.
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
    return path + u"movie.avi";
}

}  // namespace

CAviWizardSheet::CAviWizardSheet()
    : outputPath(default_movie()), m_resources(LocateResourceDllDev("QelIRDlgMgr.QelIRDlg")), m_ownsResources(true)
{
}

CAviWizardSheet::CAviWizardSheet(HMODULE resources) : outputPath(default_movie()), m_resources(resources) {}

CAviWizardSheet::~CAviWizardSheet()
{
    image.Release();
    dib.Release();
    if (titleFont) DeleteObject(titleFont);
    if (m_ownsResources && m_resources) FreeLibrary(m_resources);
}

std::u16string CAviWizardSheet::Text(UINT id) const
{
    if (!m_resources) return {};
    LPCWSTR text = nullptr;
    // With a buffer size of 0, LoadStringW stores a read-only pointer to the string inside the
    // module and returns its length. That text is not null-terminated, so the length n builds the
    // copy.
    const int n = LoadStringW(m_resources, id, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
}

INT_PTR CAviWizardSheet::DoModal(HWND owner)
{
    // The pages are built here, just before PropertySheetW, and their title strings stay in the
    // page objects for as long as the sheet runs.
    PROPSHEETPAGEW pages[] = {welcome.PageStruct(), sequence.PageStruct(), options.PageStruct(), end.PageStruct()};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_WIZARD97 | PSH_HEADER | PSH_WATERMARK | PSH_WIZARDHASFINISH;
    header.hwndParent = owner;
    header.hInstance = WizardModule();
    header.nPages = 4;
    header.ppsp = pages;
    header.pszbmWatermark = MAKEINTRESOURCEW(IDB_WATERMARK);
    header.pszbmHeader = MAKEINTRESOURCEW(IDB_HEADER);
    const INT_PTR result = PropertySheetW(&header);
    // The sheet window is gone once PropertySheetW returns, so the stored handle is cleared.
    m_hWnd = nullptr;
    // Any result other than 1, including -1 for failure, is reported as 0.
    return result == 1 ? 1 : 0;
}
