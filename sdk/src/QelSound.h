// The sound component (component 4): the voice comment of the image shown. It takes the
// sound from the image file whenever a new image arrives, keeps it with the SDK object's
// stored state, and plays it through the media control interface: MP3 data through the
// "MPEGVideo" device, 2-bit ADPCM data as a PCM WAVE file through the "waveaudio" device.
// The end of playback is posted as MM_MCINOTIFY to the owner window (IQelSound2), else to
// the SDK object's window for updates.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "QelComponent.h"
#include "QelEventMgr.h"
#include "com/dispatch_table.h"
#include "sound/SoundBlocks.h"
#include "win/mci.h"

class CImgFile;
class CQelImage;

class CQelSound : public CQelComponent, public com::DualImpl<IQelSound2> {
public:
    CQelSound(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm);
    // Closes the device, deletes the temporary file and frees the sound.
    ~CQelSound() override;

    // ---- CQelObject --------------------------------------------------------------------------
    // The older raw stream: one item; the sound item 2006 gives its format and data (the
    // data also go to the image file shown). 0, or 36 for a damaged item.
    LONG LegacyLoad(CLegacyStream& stream) override;
    // Record 1000 (version 1), then record 1001 when the sound holds more than one byte.
    // Loading replaces the sound with what record 1001 holds (none without it); a record
    // 1001 that does not hold what it announces throws CQelArchiveError(36).
    void Serialize(CQelArchive& ar) override;
    // Finds the image component.
    void Bind() override;

    // An image hint with UEV_NEW_IMAGE: playback ends, and the sound of the new image's
    // file (the logo's when no file is open) replaces the one held.
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);

    // ---- IQelSound (each reports its SDK error code in lErr) -----------------------------------
    // Takes the SDK lock.
    HRESULT STDMETHODCALLTYPE Play(LONG* lErr) override;
    HRESULT STDMETHODCALLTYPE Stop(LONG* lErr) override;
    HRESULT STDMETHODCALLTYPE Pause(LONG* lErr) override;
    HRESULT STDMETHODCALLTYPE Rewind(LONG* lErr) override;
    HRESULT STDMETHODCALLTYPE Resume(LONG* lErr) override;
    // ---- IQelSound2 -----------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE SetOwnerHwnd(LONG_PTR hWnd) override;

    // ---- state other parts read ---------------------------------------------------------------
    LONG GetSoundFormat() const { return m_nFormat; }
    std::span<const BYTE> GetSoundData() const { return m_data; }
    // The open device; 0 when none is open.
    MCIDEVICEID GetDeviceId() const { return m_deviceId; }
    HWND GetNotifyWindow() const { return m_hwndNotify; }
    // The temporary file played from; empty when there is none.
    const std::u16string& GetTempFilePath() const { return m_strTempPath; }

    // Where a new image's sound is taken from. By default the image component's file
    // shown; a caller may put another source in its place (null restores the default).
    using FileSource = std::function<CImgFile*()>;
    void SetFileSource(FileSource source) { m_fileSource = std::move(source); }

private:
    // Returns 0 or the SDK error code of the sound's loading.
    LONG LoadFromFile(CImgFile* file);
    void SetSound(LONG format, std::span<const BYTE> data);
    void ClearSound();
    void CloseDevice();
    void DeleteTempFile();
    CImgFile* SoundFile() const;
    LONG PlayLocked();

    CHintReceiverOf<CQelSound> m_receiver;
    std::vector<BYTE> m_data;
    LONG m_nFormat = qelsdk::SOUND_NONE;
    MCIDEVICEID m_deviceId = 0;
    HWND m_hwndNotify = nullptr;
    std::u16string m_strTempPath;
    CQelImage* m_pImage = nullptr;
    FileSource m_fileSource;
};

namespace qelsdk {

// The device commands of the sound component go through this function; a test puts a
// stand-in in its place (null restores the platform's) and gets the previous one back.
using MciSendProc = MCIERROR (*)(MCIDEVICEID id, UINT msg, DWORD_PTR flags, DWORD_PTR parms);
MciSendProc SetMciSendProc(MciSendProc proc);

}  // namespace qelsdk
