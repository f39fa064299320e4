#include "QelSound.h"

#include <atomic>
#include <new>

#include "QelDocument.h"
#include "QelError.h"
#include "QelImage.h"
#include "QelRecords.h"
#include "imagefile/ImgFile.h"
#include "sound/SoundTempFile.h"
#include "win/file.h"

using namespace qelsdk;

namespace {

std::atomic<MciSendProc> g_mciSend{&mciSendCommandW};

MCIERROR SendCommand(MCIDEVICEID id, UINT msg, DWORD_PTR flags = 0, const void* parms = nullptr)
{
    return g_mciSend.load()(id, msg, flags, reinterpret_cast<DWORD_PTR>(parms));
}

}  // namespace

MciSendProc qelsdk::SetMciSendProc(MciSendProc proc) { return g_mciSend.exchange(proc ? proc : &mciSendCommandW); }

CQelSound::CQelSound(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm)
    : CQelComponent(COMP_SOUND, doc, sdkLock, evm), m_receiver(evm, this)
{
}

CQelSound::~CQelSound()
{
    CloseDevice();
    DeleteTempFile();
}

// ---- CQelObject ----------------------------------------------------------------------------------

LONG CQelSound::LegacyLoad(CLegacyStream& stream)
{
    // The older stream is only read; its writers never stored a sound through this path.
    if (stream.IsStoring()) return QERR_OK;
    std::uint8_t header[18];
    if (stream.ReadItemHeader(header) != 0) return QERR_ARCHIVE_FORMAT;
    const LegacyHeader head = ParseLegacyHeader(header);
    const std::uint16_t item = head.id;
    if (!head.marked) return QERR_OK;  // not an item: nothing more is read
    if (item != kLegacySoundItem) return stream.SkipSizedBlock() == 0 ? QERR_OK : QERR_ARCHIVE_FORMAT;

    std::vector<std::uint8_t> block;
    if (stream.ReadSizedBlock(block) != 0 || block.empty()) return QERR_ARCHIVE_FORMAT;
    LegacySound legacy;
    if (!ReadLegacySoundBlock(block, legacy)) return QERR_ARCHIVE_FORMAT;
    if (legacy.flag == 0) return QERR_OK;
    try {
        SetSound(legacy.sound.format, legacy.sound.bytes);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    // The image file shown keeps the sound too, so that it is saved with the image.
    if (CImgFile* file = SoundFile()) {
        (void)file->SetSound(legacy.sound.bytes.data(), static_cast<DWORD>(legacy.sound.bytes.size()));
    }
    return QERR_OK;
}

void CQelSound::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        WriteBareRecord(ar, kSoundTagOpen, kSoundRecordVersion);
        if (m_data.size() > 1) ar.WriteRecord(MakeSoundRecord(m_nFormat, m_data));
        ar.WriteEndObject();
        return;
    }
    // A state stored without a sound record has no sound.
    LONG format = SOUND_NONE;
    std::vector<BYTE> data;
    ar.ReadObject([&](const QelRecord& rec) {
        if (rec.tag != kSoundTagData || rec.version < kSoundRecordVersion) return;
        const SoundData sound = ReadSoundRecord(rec);
        format = sound.format;
        data.assign(sound.bytes.begin(), sound.bytes.end());
    });
    SetSound(format, data);
}

void CQelSound::Bind()
{
    m_pImage = m_pDoc ? dynamic_cast<CQelImage*>(m_pDoc->FindComponent(COMP_IMAGE)) : nullptr;
}

void CQelSound::OnHint(LONG nMsg, DWORD& nEvents, LONG, LONG)
{
    if (nMsg != UPD_IMAGE || !(nEvents & UEV_NEW_IMAGE)) return;
    CloseDevice();
    DeleteTempFile();
    ClearSound();
    // An image without sound leaves the component without one; nobody is told.
    (void)LoadFromFile(SoundFile());
}

// ---- IQelSound -------------------------------------------------------------------------------------

HRESULT CQelSound::Play(LONG* lErr)
{
    if (!lErr) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *lErr = PlayLocked();
    return S_OK;
}

HRESULT CQelSound::Stop(LONG* lErr)
{
    if (!lErr) return E_POINTER;
    if (m_data.empty()) {
        *lErr = QERR_NO_SOUND;
        return S_OK;
    }
    if (!m_deviceId) {
        *lErr = QERR_TEMP_FILE;
        return S_OK;
    }
    (void)SendCommand(m_deviceId, MCI_STOP);
    CloseDevice();
    *lErr = QERR_OK;
    return S_OK;
}

HRESULT CQelSound::Pause(LONG* lErr)
{
    if (!lErr) return E_POINTER;
    if (m_deviceId && m_data.empty()) {
        *lErr = QERR_NO_SOUND;
        return S_OK;
    }
    // Without an open device the command fails like any other failure of the device.
    if (SendCommand(m_deviceId, MCI_PAUSE) != 0) {
        CloseDevice();
        *lErr = QERR_TEMP_FILE;
        return S_OK;
    }
    *lErr = QERR_OK;
    return S_OK;
}

HRESULT CQelSound::Rewind(LONG* lErr)
{
    if (!lErr) return E_POINTER;
    *lErr = QERR_OK;
    return S_OK;
}

HRESULT CQelSound::Resume(LONG* lErr)
{
    if (!lErr) return E_POINTER;
    if (SendCommand(m_deviceId, MCI_RESUME) != 0) {
        CloseDevice();
        *lErr = QERR_TEMP_FILE;
        return S_OK;
    }
    *lErr = QERR_OK;
    return S_OK;
}

// ---- IQelSound2 ------------------------------------------------------------------------------------

HRESULT CQelSound::SetOwnerHwnd(LONG_PTR hWnd)
{
    m_hwndNotify = reinterpret_cast<HWND>(hWnd);
    return S_OK;
}

// ---- playback ----------------------------------------------------------------------------------------

LONG CQelSound::PlayLocked()
{
    CloseDevice();
    if (m_data.empty() || (m_nFormat != SOUND_MP3 && m_nFormat != SOUND_ADPCM2)) return QERR_NO_SOUND;

    // The file made for this sound is used again while it is there.
    if (m_strTempPath.empty() || GetFileAttributesW(m_strTempPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        m_strTempPath.clear();
        std::u16string path;
        if (const LONG rc = CreateSoundTempFile(m_nFormat, path)) return rc;
        m_strTempPath = std::move(path);
    }
    if (const LONG rc = WriteSoundTempFile(m_strTempPath, m_nFormat, m_data)) return rc;

    const bool wave = m_nFormat == SOUND_ADPCM2;
    MCI_OPEN_PARMSW open{};
    open.lpstrDeviceType = wave ? u"waveaudio" : u"MPEGVideo";
    open.lpstrElementName = m_strTempPath.c_str();
    if (SendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open) != 0) return QERR_TEMP_FILE;
    m_deviceId = open.wDeviceID;
    if (wave) {
        MCI_SET_PARMS set{};
        set.dwTimeFormat = MCI_FORMAT_SAMPLES;
        if (SendCommand(m_deviceId, MCI_SET, MCI_SET_TIME_FORMAT, &set) != 0) {
            CloseDevice();
            return QERR_TEMP_FILE;
        }
    }

    // Without an owner window the SDK object's window for updates is told, from now on.
    if (!m_hwndNotify && m_pDoc) m_hwndNotify = reinterpret_cast<HWND>(m_pDoc->GetHwndForUpdates());
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(m_hwndNotify);
    if (SendCommand(m_deviceId, MCI_PLAY, m_hwndNotify ? MCI_NOTIFY : 0, &play) != 0) {
        // A sound that does not play is not reported as playing: its end would never come.
        CloseDevice();
        return QERR_TEMP_FILE;
    }
    return QERR_OK;
}

// ---- the sound held --------------------------------------------------------------------------------

CImgFile* CQelSound::SoundFile() const
{
    if (m_fileSource) return m_fileSource();
    return m_pImage ? m_pImage->GetFile() : nullptr;
}

LONG CQelSound::LoadFromFile(CImgFile* file)
{
    if (!file) return QERR_NO_IMAGE_DATA;
    const LONG size = file->GetSoundSize();
    if (size <= 0) return QERR_NO_SOUND;
    std::vector<BYTE> data;
    try {
        data.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    if (file->GetSound(data.data(), static_cast<DWORD>(size)) != QERR_OK) return QERR_NO_SOUND;
    m_data = std::move(data);
    m_nFormat = file->GetSoundFormat();
    return QERR_OK;
}

// Whenever the sound changes, what was played of the old one goes: its device and its
// temporary file, which would otherwise be played again in its place.
void CQelSound::SetSound(LONG format, std::span<const BYTE> data)
{
    std::vector<BYTE> copy(data.begin(), data.end());
    CloseDevice();
    DeleteTempFile();
    m_data = std::move(copy);
    m_nFormat = m_data.empty() ? SOUND_NONE : format;
}

void CQelSound::ClearSound()
{
    m_data.clear();
    m_data.shrink_to_fit();
    m_nFormat = SOUND_NONE;
}

void CQelSound::CloseDevice()
{
    if (!m_deviceId) return;
    (void)SendCommand(m_deviceId, MCI_CLOSE);
    m_deviceId = 0;
}

void CQelSound::DeleteTempFile()
{
    if (m_strTempPath.empty()) return;
    DeleteFileW(m_strTempPath.c_str());
    m_strTempPath.clear();
}
