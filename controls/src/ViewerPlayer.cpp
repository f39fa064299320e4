// The viewer's sequence player and its voice annotation: the nine strip buttons and the
// trackbar in the panel below the image, the play timer that steps through the sequence
// and adapts its period to the sequence's frequency, and the sound of the image.
#include <algorithm>
#include <cstdlib>

#include "ControlShared.h"
#include "QelIRViewer.h"
#include "qeldc/QelDC.h"
#include "win/commctrl.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/window.h"

namespace {

using qelviewer::CStripButton;

// The player's buttons, in the panel's order, with their pictures in the strip.
struct PlayerButtonRow {
    int id;
    int normal;
    int hover;
};
constexpr PlayerButtonRow kPlayerButtons[qelviewer::kPlayerButtonCount] = {
    {12250, 8, 18},  // first image
    {12249, 3, 13},  // fast backward
    {12247, 2, 12},  // step backward
    {12244, 0, 10},  // play / stop
    {12246, 1, 11},  // step forward
    {12245, 5, 15},  // stop and rewind
    {12248, 4, 14},  // fast forward
    {12251, 9, 19},  // last image
    {12253, 7, 17},  // loop
};
// The order they are made in: the stop button first, since it loads the strip the others
// share.
constexpr int kCreationOrder[qelviewer::kPlayerButtonCount] = {12245, 12244, 12246, 12247, 12248,
                                                                12249, 12250, 12251, 12253};

enum : int {
    kPlayStop = 12244,
    kStopRewind = 12245,
    kStepForward = 12246,
    kStepBackward = 12247,
    kFastForward = 12248,
    kFastBackward = 12249,
    kFirstImage = 12250,
    kLastImage = 12251,
    kLoop = 12253,
};
constexpr int kPauseNormal = 6;
constexpr int kPauseHover = 16;
constexpr int kPlayNormal = 0;
constexpr int kPlayHover = 10;

// Play modes.
constexpr LONG kForward = 0;
constexpr LONG kFastForwardMode = 1;
constexpr LONG kFastBackwardMode = 2;
constexpr LONG kFastStep = 5;

// What a stop tells the table manager: a new image with its data, object parameters,
// output type, analysis data and values, of the kind "image".
constexpr LONG kStopEvents = 0x917;

// Sound errors.
constexpr LONG kNoSound = 28;
constexpr LONG kSoundComFailure = 4;

int IndexOf(int id)
{
    for (int i = 0; i < qelviewer::kPlayerButtonCount; ++i)
        if (kPlayerButtons[i].id == id) return i;
    return -1;
}

RECT Normalized(RECT rc)
{
    if (rc.left > rc.right) std::swap(rc.left, rc.right);
    if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
    return rc;
}

}  // namespace

// ---- the sequence's state and the windows -------------------------------------------------------

CComPtr<IQelImage3> CQelIRViewer::SequenceImage() const
{
    CComQIPtr<IQelImage3> image{m_spSequenceSource ? m_spSequenceSource.p : static_cast<IUnknown*>(m_spSdk.p)};
    return CComPtr<IQelImage3>(image.p);
}

CStripButton* CQelIRViewer::PlayerButton(int id)
{
    const int index = IndexOf(id);
    return index < 0 ? nullptr : &m_playerButtons[static_cast<size_t>(index)];
}

bool CQelIRViewer::PlayerWindowsExist() const { return m_hTrackbar != nullptr; }

void CQelIRViewer::LayoutPlayer()
{
    if (CComPtr<IQelImage3> image = SequenceImage()) {
        SHORT isSequence = 0;
        if (SUCCEEDED(image->IsSeqFile(&isSequence))) m_bIsSequence = isSequence ? 1 : 0;
        if (m_bIsSequence) {
            FLOAT frequency = 0.0f;
            if (FAILED(image->get_SeqFreq(&frequency))) frequency = 0.0f;
            m_nTimerInterval = qelviewer::IntervalOfFrequency(frequency, &m_fTargetRate);
        }
    }
    if (!m_hWnd) return;
    if (PlayerWindowsExist()) {
        const int show = m_bIsSequence ? SW_SHOW : SW_HIDE;
        for (CStripButton& button : m_playerButtons)
            if (button.Window()) ShowWindow(button.Window(), show);
        ShowWindow(m_hTrackbar, show);
        if (!m_bIsSequence) StopPlaying();
    } else if (m_bIsSequence) {
        CreatePlayerWindows();
    }
    m_bLayoutPending = 1;
}

void CQelIRViewer::CreatePlayerWindows()
{
    const RECT none{0, 0, 0, 0};
    for (const int id : kCreationOrder) {
        CStripButton& button = *PlayerButton(id);
        if (!button.Create(m_hWnd, id, none)) continue;
        const PlayerButtonRow& row = kPlayerButtons[IndexOf(id)];
        button.SetImages(row.normal, -1, row.hover, -1);
        if (id == kStopRewind) {
            // The strip is the control module's resource; the stop button loads it and the
            // viewer keeps it, as the others share it.
            const HMODULE module = GetModuleOfAddress(reinterpret_cast<const void*>(&qelviewer::PlayerStripBytes));
            if (button.SetBitmap(qelviewer::kPlayerStripResource, qelviewer::kPlayerStripImageSize, true, nullptr,
                                 module))
                m_hStripBitmap = button.Bitmap();
        } else if (m_hStripBitmap) {
            button.SetBitmap(qelviewer::kPlayerStripResource, qelviewer::kPlayerStripImageSize, true, m_hStripBitmap);
        }
    }
    m_hTrackbar = CreateWindowExW(0, TRACKBAR_CLASSW, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBS_NOTICKS, 0, 0,
                                  0, 0, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(qelviewer::kTrackbarId)),
                                  nullptr, nullptr);
}

void CQelIRViewer::DestroyPlayerWindows()
{
    for (CStripButton& button : m_playerButtons) button.Destroy();
    if (m_hTrackbar && IsWindow(m_hTrackbar)) DestroyWindow(m_hTrackbar);
    m_hTrackbar = nullptr;
    if (m_hStripBitmap) DeleteObject(m_hStripBitmap);
    m_hStripBitmap = nullptr;
}

void CQelIRViewer::PlacePlayerWindows(CQelDC& dc, const qelviewer::ViewerLayout& layout)
{
    const auto place = [&dc](HWND hwnd, RECT rc) {
        if (!hwnd) return;
        dc.LPtoDP(&rc);
        rc = Normalized(rc);
        SetWindowPos(hwnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    };
    for (size_t i = 0; i < m_playerButtons.size(); ++i) place(m_playerButtons[i].Window(), layout.buttons[i]);
    place(m_hTrackbar, layout.trackbar);
}

void CQelIRViewer::UpdateTrackbarRange()
{
    CComPtr<IQelImage3> image = SequenceImage();
    LONG count = 0;
    if (image && FAILED(image->GetNumberOfImages(&count))) count = 0;
    m_nImageCount = count;
    if (!m_hTrackbar) return;
    // The range ends one past the last image, as it always has: the thumb can reach that
    // end, and a scroll there moves nothing. The two ends are set apart so that a long
    // sequence is not cut to 16 bits.
    SendMessageW(m_hTrackbar, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageW(m_hTrackbar, TBM_SETRANGEMAX, TRUE, count);
    UpdateTrackbarPosition();
}

void CQelIRViewer::UpdateTrackbarPosition()
{
    if (!m_hTrackbar) return;
    CComPtr<IQelImage3> image = SequenceImage();
    LONG position = 0;
    if (!image || FAILED(image->GetCurImgSeqPos(&position))) return;
    SendMessageW(m_hTrackbar, TBM_SETPOS, TRUE, position);
}

bool CQelIRViewer::OnPlayerDrawItem(const DRAWITEMSTRUCT* dis)
{
    if (!dis || dis->CtlType != ODT_BUTTON) return false;
    CStripButton* button = PlayerButton(static_cast<int>(dis->CtlID));
    if (!button || button->Window() != dis->hwndItem) return false;
    button->Draw(*dis);
    return true;
}

void CQelIRViewer::ShowPauseImage(bool pause)
{
    CStripButton* button = PlayerButton(kPlayStop);
    if (!button) return;
    if (pause) button->SetImages(kPauseNormal, -1, kPauseHover, -1);
    else button->SetImages(kPlayNormal, -1, kPlayHover, -1);
    if (button->Window()) InvalidateRect(button->Window(), nullptr, FALSE);
}

// ---- playing ----------------------------------------------------------------------------------

void CQelIRViewer::StartPlayTimer()
{
    m_nPlayTimer = static_cast<UINT>(
        SetTimer(m_hWnd, qelviewer::kPlayTimerId, static_cast<UINT>(m_nTimerInterval), nullptr));
}

void CQelIRViewer::StopPlaying()
{
    if (!m_nPlayTimer) return;
    CComPtr<IUnknown> keep = KeepAlive();
    if (m_hWnd) KillTimer(m_hWnd, m_nPlayTimer);
    m_nPlayTimer = 0;
    const bool hadFocus = m_hWnd && GetFocus() == m_hWnd;
    // The tables were left alone while the frames went by: one update for the image where
    // playback stopped.
    if (m_spTableMgr) m_spTableMgr->UpdateTableMgr(m_lIdentifier, 0, 0, kStopEvents, qelviewer::kUpdateKindImage);
    if (hadFocus && m_hWnd && GetFocus() != m_hWnd) SetFocus(m_hWnd);
    SetDirty(TRUE);
    SendOnDataChange();
    ShowPauseImage(false);
}

bool CQelIRViewer::OnPlayerCommand(int id)
{
    if (!PlayerButton(id) || !m_hWnd) return false;
    CComPtr<IUnknown> keep = KeepAlive();
    CComPtr<IQelImage3> image = SequenceImage();
    LONG error = 0;
    try {
        switch (id) {
        case kPlayStop:
            if (m_nPlayTimer) {
                StopPlaying();
            } else {
                m_nPlayMode = kForward;
                m_frameRate.Start();
                StartPlayTimer();
                ShowPauseImage(true);
            }
            break;
        case kFastForward:
        case kFastBackward:
            m_nPlayMode = id == kFastForward ? kFastForwardMode : kFastBackwardMode;
            if (!m_nPlayTimer) {
                StartPlayTimer();
                ShowPauseImage(true);
            }
            break;
        case kStopRewind:
            if (m_nPlayTimer) {
                if (image) image->MoveFirst(&error);
                StopPlaying();
            }
            break;
        case kStepForward:
            if (image) image->MoveNext(&error);
            break;
        case kStepBackward:
            if (image) image->MovePrev(&error);
            break;
        case kFirstImage:
            if (image) image->MoveFirst(&error);
            break;
        case kLastImage:
            if (image) image->MoveLast(&error);
            break;
        case kLoop: {
            CStripButton* loop = PlayerButton(kLoop);
            loop->SetChecked(!loop->Checked());
            break;
        }
        default:
            break;
        }
    } catch (...) {
        // A move the SDK could not make leaves the player as it is.
    }
    if (m_hWnd) SetFocus(m_hWnd);
    return true;
}

bool CQelIRViewer::OnPlayerScroll(WPARAM wParam, LPARAM lParam)
{
    if (!m_hTrackbar || reinterpret_cast<HWND>(lParam) != m_hTrackbar) return false;
    CComPtr<IUnknown> keep = KeepAlive();
    const LONG position = static_cast<LONG>(SendMessageW(m_hTrackbar, TBM_GETPOS, 0, 0));
    // The range's upper end is one past the last image.
    if (position < 0 || position >= m_nImageCount) return true;
    CComPtr<IQelImage3> image = SequenceImage();
    if (!image) return true;
    LONG error = 0;
    try {
        if (LOWORD(wParam) == TB_ENDTRACK || m_nPlayTimer) {
            image->MoveTo(position, &error);
        } else {
            // While the thumb is dragged the viewer passes for playing, so that the tables
            // are not updated for every position on the way; the drag's end updates them.
            m_nPlayTimer = static_cast<UINT>(qelviewer::kPlayTimerId);
            image->MoveTo(position, &error);
            m_nPlayTimer = 0;
        }
    } catch (...) {
        m_nPlayTimer = 0;
    }
    return true;
}

void CQelIRViewer::OnPlayTimer()
{
    // A tick that was already queued when playback stopped moves nothing.
    if (!m_nPlayTimer || !m_hWnd) return;
    CComPtr<IUnknown> keep = KeepAlive();

    const float rate = m_frameRate.Rate();
    const qelviewer::IntervalChange change = qelviewer::AdaptInterval(rate, m_fTargetRate, m_nTimerInterval);
    if (change.restart) {
        KillTimer(m_hWnd, m_nPlayTimer);
        m_nTimerInterval = change.interval;
        StartPlayTimer();
    }
    m_frameRate.Start();

    CComPtr<IQelImage3> image = SequenceImage();
    if (!image) {
        StopPlaying();
        return;
    }
    try {
        LONG error = 0;
        HRESULT hr = S_OK;
        switch (m_nPlayMode) {
        case kFastForwardMode: hr = image->MoveNumImages(kFastStep, &error); break;
        case kFastBackwardMode: hr = image->MoveNumImages(-kFastStep, &error); break;
        default: hr = image->MoveNext(&error); break;
        }
        if (FAILED(hr)) {
            StopPlaying();
            return;
        }
        if (error != 0) {
            // The end of the sequence: round again with the loop on, else back to the start.
            const CStripButton* loop = PlayerButton(kLoop);
            LONG ignored = 0;
            if (loop && loop->Checked()) {
                hr = m_nPlayMode == kFastBackwardMode ? image->MoveLast(&ignored) : image->MoveFirst(&ignored);
                if (FAILED(hr)) StopPlaying();
            } else {
                image->MoveFirst(&ignored);
                StopPlaying();
            }
        }
    } catch (...) {
        StopPlaying();
    }
}

void CQelIRViewer::FireSoundEnd() { _IQelIRViewerEvents::Fire_SoundEnd(m_cpViewerEvents); }

// ---- the voice annotation ------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQelIRViewer::QelPlaySound(LONG* plError)
{
    if (!plError) return E_POINTER;
    try {
        CComQIPtr<IQelImage> image{m_spSdk.p};
        SHORT hasSound = 0;
        LONG error = 0;
        if (!image || FAILED(image->HasSound(&hasSound, &error)) || error != 0 || !hasSound) {
            *plError = kNoSound;
            return S_OK;
        }
        CComQIPtr<IQelSound2> owner{m_spSdk.p};
        CComQIPtr<IQelSound> sound{m_spSdk.p};
        if (!owner || !sound) {
            *plError = kSoundComFailure;
            return S_OK;
        }
        // The end of playback is told to the viewer's window (MM_MCINOTIFY).
        owner->SetOwnerHwnd(reinterpret_cast<LONG_PTR>(m_hWnd));
        *plError = 0;
        sound->Play(plError);
    } catch (...) {
        *plError = kSoundComFailure;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::QelStopSound(LONG* plError)
{
    if (!plError) return E_POINTER;
    try {
        CComQIPtr<IQelSound> sound{m_spSdk.p};
        LONG ignored = 0;
        if (sound) sound->Stop(&ignored);
        *plError = 0;
    } catch (...) {
        *plError = kSoundComFailure;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CQelIRViewer::QelPauseSound(LONG* plError)
{
    if (!plError) return E_POINTER;
    try {
        CComQIPtr<IQelSound> sound{m_spSdk.p};
        LONG ignored = 0;
        if (sound) sound->Pause(&ignored);
        *plError = 0;
    } catch (...) {
        *plError = kSoundComFailure;
    }
    return S_OK;
}
