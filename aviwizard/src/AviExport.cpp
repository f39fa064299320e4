/*
 * Exports the viewer's image sequence as an AVI file, with a modeless progress window shown while
 * it runs. ExportAvi first checks the options and the output file. It then turns off three viewer
 * options and event advising, and sets up a writer made by the sheet's createWriter or by
 * CreateAviWriter. Frames follow in order: an intro frame stretched from a stored bitmap, the
 * current image, then each next image until the sequence ends or the user cancels. Every failure
 * after setup goes through one cleanup, which deletes the output file, reports a number from
 * AviErrorCode and puts the viewer back. A cancelled export also deletes the file.
 */
#include "AviExport.h"

#include <cstdint>
#include <cstring>

#include "AviResources.h"
#include "AviWizardSheet.h"
#include "com/bstr.h"
#include "errmsgbox/ErrMsgBox.h"
#include "ole/ole2.h"
#include "win/commctrl.h"
#include "win/file.h"
#include "win/text.h"
#include "win/window.h"

using namespace avires;

// Success (0) gives 0, and each listed HRESULT gives its own number; for example 0x80044067 gives
// 5. Anything else gives 4, including S_FALSE and E_NOINTERFACE, because only an exact 0 counts as
// success here.
long AviErrorCode(HRESULT hr)
{
    struct Row {
        DWORD hr;
        long code;
    };
    static constexpr Row kRows[] = {
        {0x80044065, 61}, {0x80044066, 75}, {0x80044067, 5},  {0x80044068, 62}, {0x80044069, 63}, {0x8004406A, 9},
        {0x8004406B, 64}, {0x8004406C, 10}, {0x8004406D, 65}, {0x8004406E, 66}, {0x8004406F, 67}, {0x80044070, 69},
        {0x80044071, 70}, {0x80044072, 57}, {0x80044073, 35}, {0x80044074, 68}, {0x80044075, 71}, {0x800440C6, 72},
    };
    if (hr == 0) return 0;
    for (const Row& row : kRows)
        if (static_cast<DWORD>(hr) == row.hr) return row.code;
    return 4;
}

namespace {

// The header and pixels of bitmap resource 208 as the module stores them (a DIB), when
// the sizes its header gives fit in the resource.
const BITMAPINFO* StoredIntro(const BYTE** bits)
{
    // Returns null whenever the resource is absent or its header fails a check. In that case the
    // caller gets no intro frame rather than an error.
    const HMODULE module = WizardModule();
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDB_INTRO), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
    const DWORD size = found ? SizeofResource(module, found) : 0;
    const auto* data = found ? static_cast<const BYTE*>(LockResource(LoadResource(module, found))) : nullptr;
    // The header is copied out with memcpy, so the checks read it from a local rather than through
    // a possibly unaligned pointer into the resource.
    if (!data || size < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    // biSize may exceed the basic header but must lie inside the resource. Only uncompressed
    // single-plane pictures are taken. A negative height means rows stored top-down. The 16384
    // bounds keep the size arithmetic below far from overflow.
    if (h.biSize < sizeof h || h.biSize > size || h.biPlanes != 1 || h.biCompression != BI_RGB || h.biWidth <= 0 ||
        h.biWidth > 16384 || h.biHeight == 0 || h.biHeight > 16384 || h.biHeight < -16384)
        return nullptr;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32)
        return nullptr;
    // Only depths of 8 bits or less carry a palette, for example 256 entries at 8 bits. For 24 and
    // 32 bits the limit is 0, so any nonzero biClrUsed is refused.
    const std::uint64_t most = h.biBitCount <= 8 ? std::uint64_t{1} << h.biBitCount : 0;
    if (h.biClrUsed > most) return nullptr;
    const std::uint64_t colours = h.biClrUsed ? h.biClrUsed : most;
    // Each row is padded to whole 4-byte words. For example, width 10 at 24 bits is 240 bits, and
    // (240 + 31) / 32 * 4 gives 32 bytes, not 30.
    const std::uint64_t stride = (static_cast<std::uint64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight);
    // The pixels follow the header and a palette of 4-byte entries. The whole pixel block, stride
    // times the absolute row count, must end inside the resource.
    const std::uint64_t offset = h.biSize + 4 * colours;
    if (offset + stride * rows > size) return nullptr;
    *bits = data + offset;
    // Both pointers point into the module's locked resource data, so there is nothing for the
    // caller to free.
    return reinterpret_cast<const BITMAPINFO*>(data);
}

}  // namespace

// The stored picture is stretched straight from its DIB: decoding the whole of it into a
// bitmap first only to sample it once would cost more than the stretch itself.
HBITMAP MakeIntroFrame(int width, int height)
{
    const BYTE* bits = nullptr;
    const BITMAPINFO* info = StoredIntro(&bits);
    // No stored picture means no intro frame; ExportAvi skips it when this returns null.
    if (!info) return nullptr;
    const int pictureWidth = info->bmiHeader.biWidth;
    // The stretch takes a positive source height; the header passed alongside keeps its own sign,
    // which gives the row order.
    const int pictureHeight = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    const HDC screen = GetDC(nullptr);
    const HBITMAP frame = CreateCompatibleBitmap(screen, width, height);
    const HDC to = CreateCompatibleDC(screen);
    if (frame && to) {
        const HGDIOBJ oldTo = SelectObject(to, frame);
        // COLORONCOLOR drops rows and columns instead of blending them.
        SetStretchBltMode(to, COLORONCOLOR);
        StretchDIBits(to, 0, 0, width, height, 0, 0, pictureWidth, pictureHeight, bits, info, DIB_RGB_COLORS, SRCCOPY);
        // The old object is selected back so the frame bitmap is free of the memory DC before that
        // DC is deleted; the caller then owns and deletes the frame.
        SelectObject(to, oldTo);
    }
    if (to) DeleteDC(to);
    ReleaseDC(nullptr, screen);
    return frame;
}

// ---- the progress window ----------------------------------------------------------------------

std::u16string CAviProgressDlg::Text(UINT id) const
{
    // Without a resource module every text is empty.
    if (!m_resources) return {};
    LPCWSTR text = nullptr;
    // A buffer length of 0 makes LoadStringW hand back a read-only pointer into the resource and
    // its length, so nothing is copied until the u16string is built. A missing string gives an
    // empty result.
    const int n = LoadStringW(m_resources, id, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
}

// Calling it again returns the existing window. The dialog has no owner, and `this` travels as the
// init parameter so WM_INITDIALOG can bind the object to the window.
HWND CAviProgressDlg::Create()
{
    if (m_hWnd) return m_hWnd;
    m_hWnd = CreateDialogIndirectParamW(WizardModule(), &Template(IDD_AVI_PROGRESS), nullptr, &DialogProc,
                                        reinterpret_cast<LPARAM>(this));
    return m_hWnd;
}

void CAviProgressDlg::Destroy()
{
    // Calling Destroy a second time does nothing, because the handle is cleared.
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

INT_PTR CALLBACK CAviProgressDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // This is null for the messages that arrive before WM_INITDIALOG has stored the pointer; the
    // WM_COMMAND and WM_CLOSE branches check for that.
    auto* self = reinterpret_cast<CAviProgressDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        self = reinterpret_cast<CAviProgressDlg*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        // The handle is stored here, before CreateDialogIndirectParamW returns, so that ShowTexts
        // below can already reach the window and its label.
        self->m_hWnd = hwnd;
        // Centred on the screen.
        RECT r{};
        GetWindowRect(hwnd, &r);
        const HDC dc = GetDC(nullptr);
        const int cx = GetDeviceCaps(dc, HORZRES), cy = GetDeviceCaps(dc, VERTRES);
        ReleaseDC(nullptr, dc);
        // For example, a 1920-pixel-wide screen and a 400-pixel-wide window put the left edge at
        // 760.
        SetWindowPos(hwnd, nullptr, (cx - (r.right - r.left)) / 2, (cy - (r.bottom - r.top)) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // A step of 1 makes each StepIt advance the bar by one frame.
        SendDlgItemMessageW(hwnd, IDC_PROGRESS_BAR, PBM_SETSTEP, 1, 0);
        self->ShowTexts();
        SetDlgItemTextW(hwnd, IDCANCEL, self->Text(577).c_str());
        return TRUE;
    }
    case WM_COMMAND:
        // Cancel and Close only raise the flag; the window stays open until ExportAvi reads
        // Cancelled() after a frame. Returning TRUE on WM_CLOSE keeps the dialog's default close
        // handling from running.
        if (self && LOWORD(wParam) == IDCANCEL) {
            self->m_cancelled = true;
            return TRUE;
        }
        break;
    case WM_CLOSE:
        if (self) self->m_cancelled = true;
        return TRUE;
    default: break;
    }
    return FALSE;
}

namespace {

// Writes the text unless the window shows it already: a static repaints at every write, and
// the progress window is stepped once a frame.
void keep_text(HWND window, const std::u16string& text)
{
    // A window handle that does not exist, such as a missing label, is skipped.
    if (!window) return;
    const int length = GetWindowTextLengthW(window);
    // Lengths are compared first, so a text of another length is written without reading the shown
    // one back.
    if (length == static_cast<int>(text.size())) {
        std::u16string shown(static_cast<size_t>(length) + 1, u'\0');
        // The string is cut to the count actually copied, so the comparison ignores the extra
        // terminator slot.
        shown.resize(static_cast<size_t>(GetWindowTextW(window, shown.data(), length + 1)));
        if (shown == text) return;
    }
    SetWindowTextW(window, text.c_str());
}

}  // namespace

void CAviProgressDlg::ShowTexts()
{
    // The caption and the label both come from the resource module and are rewritten only when
    // they differ from what is shown.
    keep_text(m_hWnd, Text(5362));
    keep_text(GetDlgItem(m_hWnd, IDC_PROGRESS_LABEL), Text(5363));
}

void CAviProgressDlg::ShowCount()
{
    // PBM_GETRANGE with FALSE returns the upper limit. For example, with imageCount 10 the range
    // is 11, and after two steps the counter reads "2/11".
    const auto pos = static_cast<int>(SendDlgItemMessageW(m_hWnd, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0));
    const auto top = static_cast<int>(SendDlgItemMessageW(m_hWnd, IDC_PROGRESS_BAR, PBM_GETRANGE, FALSE, 0));
    SetDlgItemTextW(m_hWnd, IDC_PROGRESS_COUNT, win::Utf8ToWide(win::FormatA("%d/%d", pos, top)).c_str());
}

void CAviProgressDlg::SetRange(int n)
{
    if (!m_hWnd) return;
    // The range runs from 0 to n. The counter starts at "1/n" before any step.
    SendDlgItemMessageW(m_hWnd, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, n);
    SetDlgItemTextW(m_hWnd, IDC_PROGRESS_COUNT, win::Utf8ToWide(win::FormatA("%d/%d", 1, n)).c_str());
}

void CAviProgressDlg::StepIt()
{
    if (!m_hWnd) return;
    // Only the window's own messages: the wizard waits until the export has ended.
    MSG msg;
    // Each message is peeked without being removed first, so a message for another window ends the
    // loop and stays queued. Only messages for the progress window or its children are dispatched,
    // which is how a Cancel click gets through.
    while (m_hWnd && PeekMessageW(&msg, m_hWnd, 0, 0, PM_NOREMOVE)) {
        if (msg.hwnd != m_hWnd && !IsChild(m_hWnd, msg.hwnd)) break;
        if (!PeekMessageW(&msg, m_hWnd, 0, 0, PM_REMOVE)) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The handle is checked again before the bar is touched.
    if (!m_hWnd) return;
    SendDlgItemMessageW(m_hWnd, IDC_PROGRESS_BAR, PBM_STEPIT, 0, 0);
    ShowCount();
    ShowTexts();
}

// ---- the export --------------------------------------------------------------------------------

HRESULT CreateAviWriter(IAviWriter** writer)
{
    *writer = nullptr;
    CComPtr<IUnknown> unknown;
    // The writer is made as a plain IUnknown, put into its running state with OleRun and only then
    // asked for IAviWriter. On any failure *writer stays null and the failing HRESULT is returned.
    HRESULT hr = CoCreateInstance(CLSID_AviWriter, nullptr, 7, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return hr;
    hr = OleRun(unknown);
    if (FAILED(hr)) return hr;
    return unknown->QueryInterface(IID_IAviWriter, reinterpret_cast<void**>(writer));
}

namespace {

bool is_directory(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // False when the path does not exist or cannot be read.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string replace_s(std::u16string text, const std::u16string& value)
{
    // Only the first "%s" is replaced; a text without one comes back unchanged.
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, value);
    return text;
}

// The viewer options an export changes, and puts back at every end.
struct ViewerOptions {
    CComPtr<IQelImage3> image;
    CComPtr<IQelIsotherm> isotherm;
    CComPtr<IQelEventMgr> events;
    // Save reads the three options and then turns them off; Restore writes back exactly what Save
    // read. Restore is meaningful only after Save, since before that the fields still hold -1.
    SHORT iso = -1, analysis = -1, colours = -1;

    void Save()
    {
        isotherm->get_UseIsoFromNewImg(&iso);
        image->get_UseAnalysisOfNewImg(&analysis);
        image->get_UseColorsOfNewImg(&colours);
        isotherm->put_UseIsoFromNewImg(0);
        image->put_UseAnalysisOfNewImg(0);
        image->put_UseColorsOfNewImg(0);
    }
    void Restore()
    {
        isotherm->put_UseIsoFromNewImg(iso);
        image->put_UseAnalysisOfNewImg(analysis);
        image->put_UseColorsOfNewImg(colours);
    }
};

}  // namespace

bool CAviWizardSheet::CheckOutputFile(const std::u16string& path)
{
    const std::u16string caption = Text(5277);
    // An existing file passes only when the user answers Yes to overwriting it.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return MessageBoxW(m_hWnd, replace_s(Text(5294), path).c_str(), caption.c_str(),
                           MB_ICONWARNING | MB_YESNO) == IDYES;
    }
    const size_t cut = path.find_last_of(u"\\/");
    // The folder keeps its trailing separator; for example "C:\\out\\a.avi" gives "C:\\out\\". A
    // path with no separator is taken whole as the folder.
    const std::u16string folder = cut == std::u16string::npos ? path : path.substr(0, cut + 1);
    if (!is_directory(folder)) {
        if (MessageBoxW(m_hWnd, replace_s(Text(5295), folder).c_str(), caption.c_str(), MB_ICONWARNING | MB_YESNO) !=
            IDYES)
            return false;
        // CreateDirectoryW makes only the last level, so a missing parent folder ends in the
        // failure message and false.
        if (!CreateDirectoryW(folder.c_str(), nullptr)) {
            MessageBoxW(m_hWnd, Text(5296).c_str(), caption.c_str(), MB_OK);
            return false;
        }
    }
    return true;
}

bool CAviWizardSheet::ExportAvi()
{
    // The path is read from the sequence page only while that page's window exists; otherwise the
    // stored outputPath is used as it is.
    if (sequence.hwnd()) outputPath = sequence.OutputText();
    if (!options.CheckOptions()) return false;
    const DWORD attributes = GetFileAttributesW(outputPath.c_str());
    // An existing read-only file is refused before any overwrite question is asked.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        MessageBoxW(m_hWnd, Text(5355).c_str(), Text(5277).c_str(), MB_OK);
        return false;
    }
    // The existence and folder checks run only when checkOutput is set.
    if (checkOutput && !CheckOutputFile(outputPath)) return false;

    // Without a viewer, or without its event manager and isotherms, there is nothing to
    // export: the wizard stays as it is.
    if (!image || !dib) return false;
    ViewerOptions saved;
    saved.image = image;
    image->QueryInterface(IID_IQelEventMgr, reinterpret_cast<void**>(&saved.events));
    image->QueryInterface(IID_IQelIsotherm, reinterpret_cast<void**>(&saved.isotherm));
    // When the image does not expose isotherms itself, the sequence page's viewer is asked for
    // them instead.
    if (!saved.isotherm && sequence.Viewer()) {
        CComPtr<IUnknown> iso;
        if (SUCCEEDED(sequence.Viewer()->get_IQelIsotherm(&iso)) && iso)
            iso->QueryInterface(IID_IQelIsotherm, reinterpret_cast<void**>(&saved.isotherm));
    }
    if (!saved.events || !saved.isotherm) return false;
    saved.Save();
    // Events stay off while frames are rendered. Every way out after this line turns them back on
    // with -1.
    saved.events->put_AdviseClients(0);

    CAviProgressDlg progress(m_resources);
    CComPtr<IAviWriter> writer;
    // This holds a bitmap taken from GetBitmap that has not been deleted yet; fail deletes it if
    // it is still set.
    HBITMAP pending = nullptr;  // rendered, not yet handed over
    bool cancelled = false;

    // Every failing call from here on ends the same way.
    auto fail = [&](HRESULT hr) {
        progress.Destroy();
        // The writer lets go of the file before it is deleted.
        writer.Release();
        DeleteFileW(outputPath.c_str());
        const long code = AviErrorCode(hr);
        if (code != 72) qel::ErrMsgBox<char16_t>(m_resources, 5327).ShowError(m_hWnd, code);
        if (pending) DeleteObject(pending);
        pending = nullptr;
        saved.events->put_AdviseClients(-1);
        LONG error = 0;
        image->MoveFirst(&error);
        SetFocus(m_hWnd);
        saved.Restore();
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return false;
    };

    HRESULT hr = createWriter ? createWriter(&writer) : CreateAviWriter(&writer);
    // A factory that reports success but yields no writer is treated as E_NOINTERFACE, which
    // AviErrorCode turns into 4.
    if (FAILED(hr) || !writer) return fail(FAILED(hr) ? hr : E_NOINTERFACE);
    if (FAILED(hr = writer->SetCompressionMode(compressionMode))) return fail(hr);
    if (FAILED(hr = writer->SetFrameRate(frameRate))) return fail(hr);
    {
        CComBSTR path(outputPath.c_str());
        if (FAILED(hr = writer->SetFileName(path))) return fail(hr);
    }
    if (FAILED(hr = writer->SetOwnerWindow(reinterpret_cast<LONG_PTR>(m_hWnd)))) return fail(hr);

    LONG_PTR handle = 0;
    if (FAILED(hr = dib->GetBitmap(7, 0, &handle))) return fail(hr);
    // With no first bitmap the export ends quietly: no message, events and options put back, and
    // the writer released.
    if (!handle) {
        saved.events->put_AdviseClients(-1);
        saved.Restore();
        writer.Release();
        return false;
    }
    pending = reinterpret_cast<HBITMAP>(handle);
    // The stream is opened with the first image's bitmap, which is also sent as a frame below.
    if (FAILED(hr = writer->StartStream(handle))) return fail(hr);

    if (progress.Create()) {
        // The bar's range is imageCount + 1.
        progress.SetRange(imageCount + 1);
        ShowWindow(progress.hwnd(), SW_SHOW);
        SetFocus(progress.hwnd());
    }
    BITMAP size{};
    // The intro frame is made at the first frame's size, so all frames share one size.
    GetObjectW(pending, sizeof size, &size);
    // The intro bitmap is deleted whether or not AddFrame succeeded.
    if (const HBITMAP intro = MakeIntroFrame(size.bmWidth, size.bmHeight)) {
        hr = writer->AddFrame(reinterpret_cast<LONG_PTR>(intro));
        DeleteObject(intro);
        if (FAILED(hr)) return fail(hr);
    }
    hr = writer->AddFrame(reinterpret_cast<LONG_PTR>(pending));
    DeleteObject(pending);
    pending = nullptr;
    if (FAILED(hr)) return fail(hr);

    for (;;) {
        LONG error = 0;
        if (FAILED(hr = image->MoveNext(&error))) return fail(hr);
        // A nonzero error from MoveNext, like a null bitmap below, ends the sequence normally
        // rather than as a failure.
        if (error != 0) break;
        handle = 0;
        if (FAILED(hr = dib->GetBitmap(7, 0, &handle))) return fail(hr);
        if (!handle) break;
        pending = reinterpret_cast<HBITMAP>(handle);
        hr = writer->AddFrame(handle);
        DeleteObject(pending);
        pending = nullptr;
        if (FAILED(hr)) return fail(hr);
        // Cancel is read after each frame is added, so the frame just written stays in the stream.
        // StepIt's message pump is where a Cancel click is taken in.
        if (progress.Cancelled()) {
            cancelled = true;
            break;
        }
        progress.StepIt();
    }

    // On both a normal end and a cancel, the viewer returns to its first image and the file is
    // closed before anything else; a cancelled export then deletes the closed file.
    progress.Destroy();
    LONG error = 0;
    if (FAILED(hr = image->MoveFirst(&error))) return fail(hr);
    if (FAILED(hr = writer->CloseFile())) return fail(hr);
    writer.Release();
    saved.events->put_AdviseClients(-1);
    if (cancelled) {
        DeleteFileW(outputPath.c_str());
        SetFocus(m_hWnd);
        saved.Restore();
        return false;
    }
    // Only a completed export returns true.
    saved.Restore();
    return true;
}
