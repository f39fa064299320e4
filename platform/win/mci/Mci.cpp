// The media control interface: devices that know how long their file plays and keep a
// clock while playing. The end of a play is found by a thread timer of the thread that
// started it, so the end-of-playback notice travels through that thread's message loop,
// as the system's own notices do. The clock alone decides position, mode and end; it
// starts when the desktop's sound server has taken the play's first samples, the samples
// follow it through the device's worker, and where no server answers the device keeps the
// same time in silence.
#include "win/mci.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"
#include "win/window.h"

#include "MciMedia.h"
#include "MciSound.h"
#include "MciSoundModule.h"

namespace {

using win::mci::Bytes;
using win::mci::Media;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

// A file larger than this is not a voice comment; the device refuses it.
constexpr LONGLONG kMaxMediaFileBytes = 256ll << 20;

// A play's clock starts when the sound server has taken the play's first samples, so that
// its end is told once the sound has been heard to its end even where the server is slow
// to take the first (a first connection, a headset waking up, a busy machine), and a
// device closed at its notice cuts nothing off. A server that has taken nothing this long
// after the command, or one the worker gave up on sooner (none, refused, no answer,
// nothing it can play), holds the clock no longer: the play then counts from its command,
// as a device without sound does. Once started the clock runs on its own: a server that
// stops taking samples later holds neither the position nor the end.
constexpr auto kFirstSamplesLimit = std::chrono::seconds(2);
// How often the timer looks again for the clock's start once the play's length has passed
// since the command.
constexpr UINT kClockStartPollMs = 10;

// At the process's exit the devices still open are closed as MCI_CLOSE closes them, and
// their workers are waited for this long at most: a play that reached its end is heard out
// rather than cut off by the exit, and no worker is left inside the sound libraries while
// the process tears them down. As long as the output's longest single wait on a server
// (for its answer): a worker the exit halted ends within it unless the server holds it
// once more; a server that holds a worker longer is not waited for.
constexpr std::chrono::milliseconds kExitLimit{3000};

enum class DeviceKind { Wave, Mpeg };
enum class Mode { Stopped, Playing, Paused };


struct Device {
    DeviceKind kind = DeviceKind::Wave;
    Media media;
    DWORD timeFormat = MCI_FORMAT_MILLISECONDS;
    Mode mode = Mode::Stopped;
    // The position reached before the current run, and when that run's clock started (the
    // command, while the clock waits for the server).
    std::uint64_t playedUs = 0;
    Clock::time_point runStart{};
    // The current run's number at the sound feed, and whether its clock waits for the
    // server to take the run's first samples.
    std::uint64_t run = 0;
    bool awaitingServer = false;
    // The window told of the end of the current play, if any.
    HWND notifyHwnd = nullptr;
    bool notify = false;
    // The thread timer that watches for the end, and its thread.
    UINT_PTR timerId = 0;
    DWORD timerThread = 0;
    // Where the samples go; the device's copy goes with it when it closes.
    std::shared_ptr<win::mci::SoundFeed> sound;
};

std::mutex g_lock;
std::map<MCIDEVICEID, Device> g_devices;
MCIDEVICEID g_nextId = 1;

void CALLBACK EndTimerProc(HWND, UINT, UINT_PTR idEvent, DWORD);

// Starts the run's clock once the server has taken the run's first samples, or once it is
// known that the server will not take them in time.
void StartClock(Device& d)
{
    if (!d.awaitingServer) return;
    using Onset = win::mci::SoundFeed::Onset;
    const Onset onset = d.sound->FirstTaken(d.run);
    if (onset.state == Onset::Taken && onset.at - d.runStart <= kFirstSamplesLimit) {
        d.runStart = onset.at;
        d.awaitingServer = false;
    } else if (onset.state != Onset::Waiting || Clock::now() - d.runStart >= kFirstSamplesLimit) {
        d.awaitingServer = false;  // the run counts from its command
    }
}

std::uint64_t PositionUs(Device& d)
{
    std::uint64_t pos = d.playedUs;
    if (d.mode == Mode::Playing) {
        StartClock(d);
        if (!d.awaitingServer) {
            const auto ran = std::chrono::duration_cast<Micros>(Clock::now() - d.runStart).count();
            pos += static_cast<std::uint64_t>(std::max<std::int64_t>(0, ran));
        }
    }
    return std::min(pos, d.media.lengthUs);
}

// Whether the device plays and has not reached its end: such a play cut short is silenced
// at once, while what the server still holds of a play that reached its end is heard out.
bool BeforeItsEnd(Device& d) { return d.mode == Mode::Playing && PositionUs(d) < d.media.lengthUs; }

// A timer belongs to its thread: only that thread can end it. A timer left behind on
// another thread finds no device waiting for it and ends itself.
void DropTimer(Device& d)
{
    if (d.timerId && d.timerThread == GetCurrentThreadId()) KillTimer(nullptr, d.timerId);
    d.timerId = 0;
    d.timerThread = 0;
}

// Arms the timer for the end as the clock stands: while the clock waits for the server,
// for the earliest the end can come, and then again every little while until it starts.
bool ArmTimer(Device& d, bool pollingForTheStart = false)
{
    const std::uint64_t left = d.media.lengthUs - PositionUs(d);
    std::uint64_t ms = std::min<std::uint64_t>((left + 999) / 1000, USER_TIMER_MAXIMUM);
    if (pollingForTheStart && d.awaitingServer) ms = std::min<std::uint64_t>(ms, kClockStartPollMs);
    const UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(ms), EndTimerProc);
    if (!id) return false;
    d.timerId = id;
    d.timerThread = GetCurrentThreadId();
    return true;
}

// Takes the clock out of the running state, keeping the position.
void Halt(Device& d, Mode mode)
{
    d.playedUs = PositionUs(d);
    d.mode = mode;
    d.awaitingServer = false;
    DropTimer(d);
}

// Starts a run from the position reached: its clock waits for the server.
bool Run(Device& d)
{
    d.mode = Mode::Playing;
    d.runStart = Clock::now();
    d.run = d.sound->Start(d.playedUs);
    d.awaitingServer = true;
    return ArmTimer(d);
}

void CALLBACK EndTimerProc(HWND, UINT, UINT_PTR idEvent, DWORD)
{
    const DWORD thread = GetCurrentThreadId();
    HWND target = nullptr;
    MCIDEVICEID id = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = std::find_if(g_devices.begin(), g_devices.end(), [&](const auto& entry) {
            return entry.second.timerId == idEvent && entry.second.timerThread == thread;
        });
        if (it == g_devices.end() || it->second.mode != Mode::Playing) {
            KillTimer(nullptr, idEvent);
            return;
        }
        Device& d = it->second;
        if (PositionUs(d) < d.media.lengthUs) {
            // Woken early by the timer's millisecond grain, or the clock has not started
            // yet: wait for the rest.
            KillTimer(nullptr, idEvent);
            d.timerId = 0;
            if (!ArmTimer(d, true)) {
                Halt(d, Mode::Stopped);
                d.sound->Halt();
            }
            return;
        }
        // The samples are left to finish on their own: the server may still hold the last.
        Halt(d, Mode::Stopped);
        d.playedUs = d.media.lengthUs;
        if (d.notify) {
            target = d.notifyHwnd;
            id = it->first;
        }
        d.notify = false;
        d.notifyHwnd = nullptr;
    }
    if (target) PostMessageW(target, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(id));
}

// Closing a device that plays and has not reached its end silences it at once; a play
// that reached its end is left to its worker, which hands on what it has not yet and lets
// the server play it out.
void Close(Device& d)
{
    if (BeforeItsEnd(d)) d.sound->Halt();
}

// Closes the devices still open when the process exits, and waits a little for their
// workers (kExitLimit). Made when the first device plays, once the sound module is in: it
// goes before anything the workers use, and leaves the timers alone (the window layer's
// own state may be gone by then).
struct CloseAtExit {
    CloseAtExit() = default;
    CloseAtExit(const CloseAtExit&) = delete;
    CloseAtExit& operator=(const CloseAtExit&) = delete;
    ~CloseAtExit()
    {
        std::map<MCIDEVICEID, Device> devices;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            for (auto& entry : g_devices) Close(entry.second);
            devices.swap(g_devices);
        }
        devices.clear();
        (void)win::mci::WaitForSoundWorkers(kExitLimit);
    }
};

// ---- reading the media files ------------------------------------------------------------------

MCIERROR ReadMedia(LPCWSTR path, DeviceKind kind, Media& out, std::shared_ptr<const Bytes>& kept)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return MCIERR_FILE_NOT_FOUND;
    LARGE_INTEGER size{};
    std::vector<std::uint8_t> bytes;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0;
    if (ok && size.QuadPart > kMaxMediaFileBytes) {
        CloseHandle(file);
        return MCIERR_INVALID_FILE;
    }
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                               read == bytes.size());
    }
    CloseHandle(file);
    if (!ok) return MCIERR_FILE_NOT_FOUND;
    const std::optional<Media> media =
        kind == DeviceKind::Wave ? win::mci::ParseWave(bytes) : win::mci::ParseMpeg(bytes);
    if (!media) return MCIERR_INVALID_FILE;
    out = *media;
    kept = std::make_shared<const Bytes>(std::move(bytes));
    return 0;
}

// ---- the commands -----------------------------------------------------------------------------

std::optional<DeviceKind> KindOf(LPCWSTR type)
{
    const std::u16string_view name(type, win::WideLength(type));
    if (win::WideCompareNoCase(name, u"waveaudio") == 0) return DeviceKind::Wave;
    if (win::WideCompareNoCase(name, u"MPEGVideo") == 0) return DeviceKind::Mpeg;
    return std::nullopt;
}

MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMSW* parms)
{
    if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_OPEN_TYPE) || !(flags & MCI_OPEN_ELEMENT) || !parms->lpstrDeviceType ||
        !parms->lpstrElementName)
        return MCIERR_MISSING_PARAMETER;
    const std::optional<DeviceKind> kind = KindOf(parms->lpstrDeviceType);
    if (!kind) return MCIERR_INVALID_DEVICE_NAME;
    Device d;
    d.kind = *kind;
    std::shared_ptr<const Bytes> file;
    if (const MCIERROR err = ReadMedia(parms->lpstrElementName, d.kind, d.media, file)) return err;
    // The samples are read from the bytes the device was opened on: what is heard is the
    // file as it was then, whatever becomes of it afterwards.
    d.sound = std::make_shared<win::mci::SoundFeed>(
        [file, media = d.media, wave = d.kind == DeviceKind::Wave](std::uint64_t fromUs) {
            return wave ? win::mci::OpenWaveSamples(file, media, fromUs) : win::mci::OpenMpegSamples(file, fromUs);
        });
    std::lock_guard<std::mutex> lock(g_lock);
    MCIDEVICEID id = g_nextId;
    while (id == 0 || g_devices.count(id)) ++id;
    g_nextId = id + 1;
    g_devices.emplace(id, d);
    parms->wDeviceID = id;
    return 0;
}

std::uint64_t InTimeFormat(const Device& d, std::uint64_t us)
{
    switch (d.timeFormat) {
    case MCI_FORMAT_SAMPLES:
        return us >= d.media.lengthUs ? d.media.frames : us * d.media.sampleRate / 1000000u;
    case MCI_FORMAT_BYTES:
        return (us >= d.media.lengthUs ? d.media.frames : us * d.media.sampleRate / 1000000u) * d.media.blockAlign;
    default:
        return (us + 500) / 1000;
    }
}

MCIERROR Command(Device& d, UINT msg, DWORD_PTR flags, DWORD_PTR param)
{
    switch (msg) {
    case MCI_PLAY: {
        if (flags & (MCI_FROM | MCI_TO | MCI_WAIT)) return MCIERR_UNSUPPORTED_FUNCTION;
        const auto* parms = reinterpret_cast<const MCI_PLAY_PARMS*>(param);
        if ((flags & MCI_NOTIFY) && !parms) return MCIERR_NULL_PARAMETER_BLOCK;
        if (d.mode == Mode::Playing) Halt(d, Mode::Stopped);
        // A device that reached its end plays again from the start.
        if (d.playedUs >= d.media.lengthUs) d.playedUs = 0;
        d.notify = (flags & MCI_NOTIFY) != 0;
        d.notifyHwnd = d.notify ? reinterpret_cast<HWND>(parms->dwCallback) : nullptr;
        if (!Run(d)) {
            Halt(d, Mode::Stopped);
            d.notify = false;
            d.sound->Halt();
            return MCIERR_OUT_OF_MEMORY;
        }
        return 0;
    }
    case MCI_PAUSE:
        if (d.mode == Mode::Playing) {
            Halt(d, Mode::Paused);
            d.sound->Halt();
        }
        return 0;
    case MCI_RESUME:
        if (d.mode != Mode::Paused) return 0;
        if (!Run(d)) {
            Halt(d, Mode::Paused);
            d.sound->Halt();
            return MCIERR_OUT_OF_MEMORY;
        }
        return 0;
    case MCI_STOP:
        Halt(d, Mode::Stopped);
        d.sound->Halt();
        d.notify = false;
        d.notifyHwnd = nullptr;
        return 0;
    case MCI_SET: {
        if (!(flags & MCI_SET_TIME_FORMAT)) return 0;
        const auto* parms = reinterpret_cast<const MCI_SET_PARMS*>(param);
        if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
        const DWORD format = parms->dwTimeFormat;
        const bool waveOnly = format == MCI_FORMAT_SAMPLES || format == MCI_FORMAT_BYTES;
        if (format != MCI_FORMAT_MILLISECONDS && !(waveOnly && d.kind == DeviceKind::Wave))
            return MCIERR_BAD_TIME_FORMAT;
        d.timeFormat = format;
        return 0;
    }
    case MCI_STATUS: {
        auto* parms = reinterpret_cast<MCI_STATUS_PARMS*>(param);
        if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
        if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
        switch (parms->dwItem) {
        case MCI_STATUS_LENGTH: parms->dwReturn = InTimeFormat(d, d.media.lengthUs); return 0;
        case MCI_STATUS_POSITION: parms->dwReturn = InTimeFormat(d, PositionUs(d)); return 0;
        case MCI_STATUS_TIME_FORMAT: parms->dwReturn = d.timeFormat; return 0;
        case MCI_STATUS_MODE:
            parms->dwReturn = d.mode == Mode::Playing  ? MCI_MODE_PLAY
                              : d.mode == Mode::Paused ? MCI_MODE_PAUSE
                                                       : MCI_MODE_STOP;
            return 0;
        default: return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }
    default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

}  // namespace

MCIERROR mciSendCommandW(MCIDEVICEID IDDevice, UINT uMsg, DWORD_PTR fdwCommand, DWORD_PTR dwParam)
{
    if (uMsg == MCI_OPEN) return Open(fdwCommand, reinterpret_cast<MCI_OPEN_PARMSW*>(dwParam));
    // A play may be the process's first, which loads the sound module: loaded here, on the
    // playing thread, before the lock and before the device's clock starts, so that the
    // load neither delays the sound behind its clock nor holds up the other devices.
    if (uMsg == MCI_PLAY || uMsg == MCI_RESUME) {
        (void)win::mci::module::Get();
        static CloseAtExit closeAtExit;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_devices.find(IDDevice);
    if (it == g_devices.end()) return MCIERR_INVALID_DEVICE_ID;
    if (uMsg == MCI_CLOSE) {
        Close(it->second);
        DropTimer(it->second);
        g_devices.erase(it);
        return 0;
    }
    return Command(it->second, uMsg, fdwCommand, dwParam);
}
