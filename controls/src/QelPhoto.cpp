// The photo control: its object and interfaces, its window, drawing and metafile, the open
// dialog and menu, the drop, and its stream in a document.
#include "QelPhoto.h"

#include <algorithm>
#include <array>
#include <limits>

#include "QelFileFilter.h"
#include "archive/QelArchive.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "ole/ole2.h"
#include "ole/site.h"
#include "settings/SettingsKey.h"
#include "win/clipboard.h"
#include "win/commdlg.h"
#include "win/icon.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/shell.h"
#include "win/text.h"
#include "win/window.h"

namespace qelphoto {

namespace {

// The size a new control starts with, passed to the base class in the constructor; the extent
// later follows the window in ResizeToRect.
constexpr LONG kDefaultWidthPixels = 260;
constexpr LONG kDefaultHeightPixels = 180;
// Passed to the tracker as the hit code for a point inside the control, so mouse moves show the
// cursor for the client area rather than for a handle.
constexpr UINT kHitClient = 1;

// The archive's records of the photo object.
constexpr DWORD kHeadTag = 1000;
// The record that comes just before the picture's own bytes in the archive; Serialize writes it
// and, on reading, calls the picture's reader when it meets it.
constexpr DWORD kPictureMarkerTag = 1001;
// The older layout: the newest version it may carry, and its picture item.
constexpr DWORD kLegacyMaxVersion = 1808;
// The item id the older layout uses for the picture; LoadLegacy accepts no other item.
constexpr WORD kLegacyPictureItem = 2022;

// The placeholder: a pale card with a camera drawn in the middle. Palette indexes.
enum : BYTE { kCard, kEdge, kBody, kLens, kGlass, kFlash };
// The low byte of each value goes into the blue slot of its four-byte palette entry, so each value
// reads as 0xRRGGBB.
constexpr std::array<std::uint32_t, 6> kPlaceholderColours = {
    0xF2F2F2,  // card
    0xB4B4B4,  // edge
    0x5A5A5A,  // camera body
    0x303030,  // lens ring
    0x7CA8D8,  // glass
    0xF0D060,  // flash
};

// Gives the palette index for one pixel, with y counted from the top. The tests run in order and
// the first match wins, so the lens is drawn over the body and the body over the card.
BYTE PlaceholderPixel(int x, int y)
{
    constexpr int w = kPlaceholderWidth;
    constexpr int h = kPlaceholderHeight;
    // A frame two pixels wide round the whole card.
    if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) return kEdge;
    const int cx = w / 2;
    // The camera's centre sits six pixels below the middle of the card, which leaves room above it
    // for the viewfinder and flash.
    const int cy = h / 2 + 6;
    const int dx = x - cx;
    const int dy = y - cy;
    const int r2 = dx * dx + dy * dy;
    // A circle of radius 18 for the glass, then a ring out to radius 26 for the lens; both compare
    // squared distances, so no square root is needed.
    if (r2 <= 18 * 18) return kGlass;
    if (r2 <= 26 * 26) return kLens;
    if (x >= cx - 60 && x < cx + 60 && y >= cy - 38 && y < cy + 38) return kBody;  // body
    if (x >= cx - 26 && x < cx + 10 && y >= cy - 52 && y < cy - 38) return kBody;  // viewfinder
    if (x >= cx + 34 && x < cx + 52 && y >= cy - 46 && y < cy - 38) return kFlash;
    return kCard;
}

// Builds an 8-bit paletted device-independent bitmap in memory: a 40-byte header, then the
// palette, then one byte per pixel.
std::vector<BYTE> MakePlaceholder()
{
    constexpr int w = kPlaceholderWidth;  // a multiple of 4: rows need no padding
    constexpr int h = kPlaceholderHeight;
    constexpr int colours = static_cast<int>(kPlaceholderColours.size());
    // With 6 colours the pixels start at 40 + 24 = 64 bytes, and the whole size is 64 + w * h.
    std::vector<BYTE> bytes(40 + 4 * colours + static_cast<std::size_t>(w) * h);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, w);
    // A positive height means the rows are stored bottom-up, which is why the loop below flips y.
    put32(8, h);  // bottom-up
    // One plane at offset 12, and 8 bits per pixel at offset 14; the other header fields stay
    // zero.
    bytes[12] = 1;
    bytes[14] = 8;
    // The image size is exactly w * h because the rows need no padding to four bytes.
    put32(20, static_cast<std::uint32_t>(w) * h);
    put32(32, colours);
    for (int i = 0; i < colours; ++i) {
        const std::uint32_t rgb = kPlaceholderColours[static_cast<std::size_t>(i)];
        const std::size_t at = 40 + 4 * static_cast<std::size_t>(i);
        bytes[at] = static_cast<BYTE>(rgb);
        bytes[at + 1] = static_cast<BYTE>(rgb >> 8);
        bytes[at + 2] = static_cast<BYTE>(rgb >> 16);
    }
    BYTE* pixels = bytes.data() + 40 + 4 * colours;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) pixels[static_cast<std::size_t>(row) * w + x] = PlaceholderPixel(x, h - 1 - row);
    return bytes;
}

constexpr MENUTABLEITEM kPhotoMenuItems[] = {
    {MF_POPUP | MF_END, 0, u"Photo", 0},
    {MF_END, kOpenCommand, u"&Open photo...", 0},
};

// The module the control's code lives in, which holds its bitmap and menu.
HMODULE ControlModule() { return GetModuleOfAddress(reinterpret_cast<const void*>(&MakePlaceholder)); }

// LoadStringW copies at most 1024 characters and returns 0 for a missing string. A null module, or
// a string that is not found, gives an empty result rather than an error.
std::u16string LoadText(HMODULE module, UINT id)
{
    char16_t text[1024] = {};
    const int n = module ? LoadStringW(module, id, text, 1024) : 0;
    return std::u16string(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

// A short read is a failure like a failed one.
HRESULT ReadWhole(IStream* stream, void* bytes, ULONG size)
{
    ULONG read = 0;
    const HRESULT hr = stream->Read(bytes, size, &read);
    if (FAILED(hr)) return hr;
    // Even a successful call that returns fewer bytes than asked for becomes E_FAIL, so callers
    // can treat the buffer as filled whenever this succeeds.
    return read == size ? S_OK : E_FAIL;
}

}  // namespace

const std::vector<BYTE>& PlaceholderBitmapBytes()
{
    // Built once, on the first call, and kept for the life of the program.
    static const std::vector<BYTE> bytes = MakePlaceholder();
    return bytes;
}

const MENUTABLE kPhotoMenuTable{static_cast<WORD>(kPhotoMenu), kPhotoMenuItems,
                                static_cast<UINT>(std::size(kPhotoMenuItems))};

// ---- the open dialog ------------------------------------------------------------------------------

bool CPhotoFileDlg::BuildFilter(LONG kind)
{
    const QelFileFilterKind* row = FindFileFilterKind(kind);
    // Returns false for an unknown kind or for a kind not meant for controls, and Open then shows
    // no dialog at all.
    if (!row || !row->controls) return false;
    filter_.clear();
    std::u16string text = LoadText(resources_, row->firstText) + LoadText(resources_, kFileFilterLastText) + u"|";
    // A filter text too long for the buffer leaves filter_ empty but still reports success, so the
    // dialog opens with no filter.
    if (text.size() >= kFilterSize) return true;
    // Turns the '|' separators into the NUL separators the dialog expects; the '|' added at the
    // end becomes the NUL that closes the last entry.
    std::replace(text.begin(), text.end(), u'|', u'\0');
    // The list ends with an empty entry: one more zero after the last.
    filter_ = text + u'\0';
    return true;
}

std::u16string CPhotoFileDlg::Open(LONG kind, HWND owner)
{
    if (!BuildFilter(kind)) return {};
    // Photos and other images each remember their own last folder.
    CSettingsKeyW folder(kind == FILTER_PHOTOS ? SK_OPENED_PHOTO_PATH : SK_OPENED_IMAGE_PATH);
    const std::u16string initial = folder.GetValue();
    char16_t file[kPathSize] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter_.empty() ? nullptr : filter_.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kPathSize;
    ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // A cancel or a failure of the dialog gives an empty path, which every caller takes to mean
    // nothing was chosen.
    if (!GetOpenFileNameW(&ofn)) return {};
    const std::u16string chosen(file);
    // nFileOffset marks where the file name starts. It is clamped to the string's length, and a
    // slash is added only if the folder part lacks one; for example, "C:\pics\a.jpg" with offset 8
    // comes back unchanged.
    const std::size_t offset = std::min<std::size_t>(ofn.nFileOffset, chosen.size());
    std::u16string path = chosen.substr(0, offset);
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
    path += chosen.substr(offset);
    // The folder is written back when the key goes.
    folder.SetFolder(GetPathFolder(path));
    return path;
}

}  // namespace qelphoto

// ---- the object -------------------------------------------------------------------------------------

CQelPhoto::CQelPhoto() : Base(qelphoto::kDefaultWidthPixels, qelphoto::kDefaultHeightPixels)
{
    // Every new control shows the placeholder until a photo is opened or a stream is loaded.
    LoadDefaultPicture();
}

CQelPhoto::~CQelPhoto() { m_picture.Release(); }

const com::ServerClass& CQelPhoto::ClassRow() const { return kQelPhotoClass; }

bool CQelPhoto::LoadDefaultPicture()
{
    const auto bitmap = static_cast<HBITMAP>(LoadImageW(qelphoto::ControlModule(),
                                                         MAKEINTRESOURCEW(qelphoto::kPlaceholderBitmap), IMAGE_BITMAP,
                                                         qelphoto::kPlaceholderWidth, qelphoto::kPlaceholderHeight,
                                                         LR_DEFAULTCOLOR));
    if (!bitmap) return false;
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = bitmap;
    CComPtr<IPicture> picture;
    // With TRUE the picture object owns the bitmap once it is created; only when creation fails
    // must the bitmap be deleted here.
    if (FAILED(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, reinterpret_cast<void**>(&picture)))) {
        DeleteObject(bitmap);
        return false;
    }
    m_picture.SetPicture(picture);
    // Lets LoadPhoto tell the placeholder apart from a photo the user chose.
    m_bPlaceholder = true;
    return true;
}

// Returns 0 on success, or kNoImageData when the file cannot be loaded.
LONG CQelPhoto::LoadPhoto(const char16_t* path)
{
    if (m_picture.LoadFile(path)) {
        m_bPlaceholder = false;
        return 0;
    }
    // A photo the user has keeps showing when the next file cannot be read; a control
    // without one shows its placeholder.
    if (m_bPlaceholder || m_picture.IsEmpty()) LoadDefaultPicture();
    return qelphoto::kNoImageData;
}

HRESULT STDMETHODCALLTYPE CQelPhoto::OpenPhoto(BSTR strPath, LONG* plError)
{
    if (!plError) return E_POINTER;
    // Holds a reference to the object while the load and the notifications below run.
    CComPtr<IUnknown> keep = KeepAlive();
    try {
        *plError = LoadPhoto(strPath ? strPath : u"");
    } catch (...) {
        *plError = qelphoto::kNoImageData;
    }
    // The control is marked dirty and repainted whether or not the load succeeded. The call itself
    // always returns S_OK, and the result of the load is given only through plError.
    SetDirty(TRUE);
    SendOnDataChange();
    m_bRepaint = 1;
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
    return S_OK;
}

// ---- the hooks of the bordered control --------------------------------------------------------

void CQelPhoto::RedrawNow()
{
    // Makes the next DrawScoped draw the content again instead of only copying the back buffer.
    m_bRepaint = 1;
    Base::RedrawNow();
}

void CQelPhoto::OnIdentifierPut()
{
    // Unlike the graphs, the photo counts a new identifier as a change of the document
    // (relinking gives every photo one, so a reopened report asks to be saved).
    SetDirty(TRUE);
}

HRESULT STDMETHODCALLTYPE CQelPhoto::InterfaceSupportsErrorInfo(REFIID riid)
{
    // Only these three interfaces report rich error information; any other gives S_FALSE.
    for (const IID* iid : {&IID_IQelPhoto, &IID_IQelPhoto2, &IID_IQelPhoto3})
        if (IsEqualGUID(riid, *iid)) return S_OK;
    return S_FALSE;
}

// ---- the window -------------------------------------------------------------------------------------

bool CQelPhoto::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // Returns true when the message is handled here and lResult is set; false passes the message
    // on.
    switch (uMsg) {
    case WM_CREATE:
        OnCreate();
        lResult = 0;
        return true;
    case WM_DESTROY:
        OnDestroy();
        // The destroy message is still passed to the default procedure after the control's own
        // cleanup.
        lResult = DefWindowProcW(hWnd, uMsg, wParam, lParam);
        return true;
    case WM_SETFOCUS:
        OnFocus(1);
        return false;  // the control's framework activates it in its container
    case WM_KILLFOCUS:
        OnFocus(0);
        return false;
    case WM_SETCURSOR:
        // Only a cursor request for this window is passed to the tracker, and only the tracker's
        // own answer counts as handled.
        if (m_pTracker && reinterpret_cast<HWND>(wParam) == m_hWnd &&
            m_pTracker->SetCursor(m_hWnd, LOWORD(lParam))) {
            lResult = TRUE;
            return true;
        }
        return false;
    case WM_MOUSEMOVE:
        if (m_pTracker) m_pTracker->SetCursor(m_hWnd, qelphoto::kHitClient);
        lResult = 0;
        return true;
    case WM_LBUTTONDOWN: {
        // A click activates the control in its container, as the framework's controls do.
        if (GetFocus() != m_hWnd) SetFocus(m_hWnd);
        // A handle is pressed only when no other window holds the mouse capture.
        if (m_pTracker && !GetCapture()) (void)PressTrackerHandle(lParam, false);
        lResult = 0;
        return true;
    }
    case WM_LBUTTONDBLCLK:
        OpenFromDialog();
        lResult = 0;
        return true;
    case WM_RBUTTONDOWN:
        OnContextMenu();
        lResult = 0;
        return true;
    case WM_TRACKER_RESIZED:
        // The tracker's rectangle already holds the new size when this message arrives.
        if (m_pTracker) ResizeToRect(m_pTracker->m_rect);
        lResult = 0;
        return true;
    default: return false;
    }
}

void CQelPhoto::OnCreate()
{
    if (m_picture.IsEmpty()) LoadDefaultPicture();
    // The resize tracker exists only when resizing is enabled.
    if (m_nEnableResize) CreateTracker();
    CComPtr<IDropTarget> target{static_cast<IDropTarget*>(this)};
    // Registration may fail, and the flag records the result, so OnDestroy revokes only a
    // registration that succeeded.
    m_bDropTargetRegistered = SUCCEEDED(RegisterDragDrop(m_hWnd, target));
    ReportToAddIn();
}

void CQelPhoto::OnDestroy()
{
    // The tracker is dropped first, before the Destroyed event is fired.
    m_pTracker.reset();
    if (m_bDropTargetRegistered) {
        RevokeDragDrop(m_hWnd);
        m_bDropTargetRegistered = false;
    }
    _IQelPhotoEvents::Fire_Destroyed(m_cpPhotoEvents, m_lIdentifier);
}

void CQelPhoto::OnFocus(LONG bFocus)
{
    // Focus changes what DrawContent draws, a tracker frame or the plain border, so the buffer
    // must be drawn again.
    m_bRepaint = 1;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    _IQelPhotoEvents::Fire_Focus(m_cpPhotoEvents, m_lIdentifier, bFocus);
}

void CQelPhoto::ResizeToRect(const RECT& rect)
{
    // The zoom is divided by below, so a zero numerator, which no paint has set yet, stops the
    // resize here.
    if (m_ZoomNum.cx == 0 || m_ZoomNum.cy == 0) return;
    m_bRepaint = 1;
    const long long width = static_cast<long long>(rect.right) - rect.left;
    const long long height = static_cast<long long>(rect.bottom) - rect.top;
    RECT pos = m_rcPos;
    // A negative width collapses the rectangle onto its left edge, and a sum beyond the range of a
    // LONG is clamped to the largest LONG.
    pos.right = static_cast<LONG>(std::clamp<long long>(pos.left + width, pos.left, std::numeric_limits<LONG>::max()));
    pos.bottom = static_cast<LONG>(std::clamp<long long>(pos.top + height, pos.top, std::numeric_limits<LONG>::max()));
    if (m_spInPlaceSite && m_hWnd) {
        // A local reference keeps the site alive while it runs the callback.
        CComPtr<IOleInPlaceSite> site = m_spInPlaceSite;
        site->OnPosRectChange(&pos);
        // The site has placed the window by now: the extent follows its client size, taken
        // back out of the zoom of the last paint.
        RECT client{};
        GetClientRect(m_hWnd, &client);
        const auto unzoomed = [](LONG size, LONG den, LONG num) {
            // Undoes the zoom of the last paint; for example, a client width of 300 with a zoom of
            // 3/2 gives an extent of 300 * 2 / 3 = 200 pixels.
            const long long v = static_cast<long long>(size) * den / num;
            return static_cast<LONG>(std::clamp<long long>(v, 0, std::numeric_limits<LONG>::max()));
        };
        SIZEL extent{ole::PixelsToHimetric(unzoomed(client.right, m_ZoomDen.cx, m_ZoomNum.cx)),
                     ole::PixelsToHimetric(unzoomed(client.bottom, m_ZoomDen.cy, m_ZoomNum.cy))};
        SetExtent(DVASPECT_CONTENT, &extent);
    }
    SetDirty(TRUE);
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- the open dialog and the context menu -----------------------------------------------------

void CQelPhoto::OpenFromDialog()
{
    CComPtr<IUnknown> keep = KeepAlive();
    // The dialog's filter texts and this method's messages come from the resource module, while
    // the menu comes from the module that holds the control's code.
    qelphoto::CPhotoFileDlg dialog(m_resModule.Handle());
    const std::u16string path = dialog.Open(FILTER_PHOTOS, m_hWnd);
    if (path.empty()) return;
    LONG error = 0;
    CComBSTR text(path.c_str());
    OpenPhoto(text, &error);
    if (!error) return;
    HWND owner = m_hWnd;
    // Without its own window, the control takes the site's window as the owner of the message box.
    if (!owner && m_spInPlaceSite) m_spInPlaceSite->GetWindow(&owner);
    const std::u16string message = qelphoto::LoadText(m_resModule.Handle(), qelphoto::kCannotOpenText);
    const std::u16string caption = qelphoto::LoadText(m_resModule.Handle(), kErrorCaptionId);
    MessageBoxW(owner, message.c_str(), caption.c_str(), MB_ICONINFORMATION);
}

void CQelPhoto::OnContextMenu()
{
    if (!m_hWnd) return;
    const HMENU menu = LoadMenuW(qelphoto::ControlModule(), MAKEINTRESOURCEW(qelphoto::kPhotoMenu));
    if (!menu) return;
    const std::u16string text = qelphoto::LoadText(m_resModule.Handle(), qelphoto::kOpenCommandText);
    // A text found in the resource module replaces the menu's built-in label; an empty one leaves
    // the label as it is.
    if (!text.empty())
        ModifyMenuW(menu, qelphoto::kOpenCommand, MF_BYCOMMAND | MF_STRING, qelphoto::kOpenCommand, text.c_str());
    const HMENU popup = GetSubMenu(menu, 0);
    UINT command = 0;
    if (popup) {
        SetMenuDefaultItem(popup, qelphoto::kOpenCommand, FALSE);
        POINT at{};
        GetCursorPos(&at);
        // TPM_RETURNCMD makes the call return the chosen command instead of posting it, so the
        // menu can be destroyed before the dialog opens.
        command = static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr));
    }
    DestroyMenu(menu);
    if (command == qelphoto::kOpenCommand) OpenFromDialog();
}

// ---- IDropTarget ------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQelPhoto::Drop(IDataObject* pDataObj, DWORD, POINTL, DWORD* pdwEffect)
{
    if (!pdwEffect) return E_POINTER;
    *pdwEffect = DROPEFFECT_COPY;
    if (!pDataObj) return S_OK;
    const std::u16string path = FirstShellFile(pDataObj);
    if (!path.empty()) {
        // Nothing is shown for a dropped file that cannot be opened.
        LONG error = 0;
        CComBSTR text(path.c_str());
        OpenPhoto(text, &error);
    }
    return S_OK;
}

// ---- drawing ---------------------------------------------------------------------------------------

void CQelPhoto::DrawContent(CQelDC& dc, const RECT& rect)
{
    const HPEN pen = CreatePen(m_border.style, m_border.width, static_cast<COLORREF>(m_border.color));
    const HGDIOBJ oldPen = pen ? dc.SelectObject(pen) : nullptr;
    // The whole rectangle is filled with white first, so the margin round the photo and any area
    // the fitted picture leaves uncovered stay white.
    dc.FillRect(rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (!m_picture.IsEmpty()) {
        const LONG m = qelphoto::kPhotoMargin;
        const RECT inner{rect.left + m, rect.top + m, rect.right - m, rect.bottom - m};
        m_picture.Render(dc.m_hDC, inner, CPictureHolder::kFit);
    }
    // The null brush makes Rectangle draw only the outline, leaving the picture inside untouched.
    const HGDIOBJ oldBrush = dc.SelectObject(GetStockObject(NULL_BRUSH));
    // When printing, the control draws its plain border and never the tracker.
    const bool focused = m_hWnd && GetFocus() == m_hWnd && !dc.IsPrinting();
    if (focused) {
        // A focused control without a tracker draws no frame at all.
        if (m_pTracker) {
            m_pTracker->m_rect = rect;
            dc.Rectangle(rect);
            m_pTracker->Draw(&dc);
        }
    } else if (m_border.visible) {
        dc.Rectangle(rect);
    }
    dc.SelectObject(oldBrush);
    if (pen) {
        dc.SelectObject(oldPen);
        DeleteObject(pen);
    }
}

HRESULT CQelPhoto::DrawScoped(CControlDrawScope& scope, const ole::DrawInfo& di)
{
    CQelDC& dc = scope.DC();
    const RECT bounds = scope.Bounds();
    const LONG width = scope.Width();
    const LONG height = scope.Height();
    // Stores the zoom of this paint, which ResizeToRect later uses to turn the client size back
    // into an extent.
    TakeZoom(di);

    dc.SetMapMode(MM_TEXT);
    CQelDC memory;
    if (!memory.CreateCompatibleDC(&dc)) return S_OK;
    const BackBufferState buffer = PrepareBackBuffer(di.hdcDraw, bounds);
    // A failed buffer is not reported as an error; the paint simply draws nothing.
    if (buffer == BackBufferState::Failed) return S_OK;
    const bool makeBuffer = buffer == BackBufferState::Made;
    const HGDIOBJ oldBitmap = memory.SelectObject(m_hBackBuffer);
    // Only a new buffer or a changed photo is drawn; every other paint is the copy.
    if (makeBuffer || m_bRepaint) {
        m_bRepaint = 0;
        DrawContent(memory, RECT{0, 0, width, height});
    }
    dc.BitBlt(bounds.left, bounds.top, width, height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(oldBitmap);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelPhoto::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium)
{
    // The window in pixels; whoever plays the picture maps it (no map mode is set here).
    return RenderMetafile(pformatetcIn, pmedium, MetafileMapping::None,
                          [this](CQelMetaFileDC& metafile, const SIZEL& pixels) {
                              // The content is drawn in window pixels from the origin, the same as
                              // into the back buffer.
                              DrawContent(metafile, RECT{0, 0, pixels.cx, pixels.cy});
                          });
}

// ---- the stream in a document -----------------------------------------------------------------------

void CQelPhoto::ApplyState(const ControlStateRecord& state)
{
    ApplyControlState(state);
    m_bRepaint = 1;
}

void CQelPhoto::Serialize(CQelArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteBeginObject();
        // A head record with version 1, then the control state, then the marker, with the
        // picture's bytes following the marker directly.
        archive.WriteRecord(QelRecordWriter(qelphoto::kHeadTag, 1).bytes());
        archive.WriteRecord(ControlState().Bytes());
        archive.WriteRecord(QelRecordWriter(qelphoto::kPictureMarkerTag, 0).bytes());
        m_picture.Write(archive);
        archive.WriteEndObject();
        return;
    }
    // Only the state and marker records are used; records with any other tag are ignored.
    archive.ReadObject([&](const QelRecord& record) {
        if (record.tag == ControlStateRecord::kTag) {
            ControlStateRecord state = ControlState();
            if (state.Read(record)) ApplyState(state);
        } else if (record.tag == qelphoto::kPictureMarkerTag) {
            const IPicture* before = m_picture.Picture();
            m_picture.Read(archive);
            // The placeholder flag is cleared only when reading actually replaced the picture
            // object.
            if (m_picture.Picture() != before) m_bPlaceholder = false;
            m_bRepaint = 1;
        }
    });
}

HRESULT CQelPhoto::IPersistStreamInit_Save(IStream* pStm, BOOL)
{
    // The framework clears the dirty flag only after a save that succeeded, and only when
    // asked to.
    return SaveArchiveStream(pStm, "Photo", [this](CQelArchive& archive) { Serialize(archive); });
}

void CQelPhoto::LoadLegacy(IStream* pStm)
{
    CLegacyStream legacy(pStm, false);
    std::uint8_t header[18] = {};
    // Each failed step leaves the current picture, normally the placeholder, in place.
    if (legacy.ReadItemHeader(header) != 0) return;
    const LegacyHeader item = ParseLegacyHeader(header);
    if (item.id != qelphoto::kLegacyPictureItem) return;
    if (legacy.SkipSizedBlock() != 0) return;
    // The picture's own bytes fill the rest of the stream.
    if (m_picture.LoadStream(pStm, 0)) m_bPlaceholder = false;
}

HRESULT CQelPhoto::IPersistStreamInit_Load(IStream* pStm)
{
    if (!pStm) return E_POINTER;
    // Set before either path runs, so the next paint draws whatever has been loaded.
    m_bRepaint = 1;
    try {
        CQelArchive archive(false, "Photo");
        // When the stream is not an archive, it is read in the older layout below.
        if (archive.Attach(pStm)) {
            Serialize(archive);
            return S_OK;
        }
        std::array<std::uint8_t, 12> head{};
        HRESULT hr = qelphoto::ReadWhole(pStm, head.data(), 4);
        if (FAILED(hr)) return hr;
        qel::ByteReader in(head);
        // The first four bytes are a version, and any layout newer than the last known one is
        // refused.
        if (in.u32() > qelphoto::kLegacyMaxVersion) return E_FAIL;
        hr = qelphoto::ReadWhole(pStm, head.data() + 4, 8);
        if (FAILED(hr)) return hr;
        // The next eight bytes are the extent's width and height, read in that order after the
        // version.
        const LONG cx = in.i32();
        const LONG cy = in.i32();
        m_sizeExtent = SIZEL{cx, cy};
        // The extent is kept and S_OK is returned even when LoadLegacy finds no picture.
        LoadLegacy(pStm);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
