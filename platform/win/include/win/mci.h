// The media control interface. A device opened on a file of its type ("waveaudio": a RIFF
// WAVE file of PCM samples; "MPEGVideo": MPEG audio frames) knows how long the file plays.
// MCI_PLAY runs the device's clock for that long on the message loop of the thread that
// sent the command, and, when MCI_NOTIFY was given, posts MM_MCINOTIFY
// (MCI_NOTIFY_SUCCESSFUL, device id) to the callback window once the end is reached.
// Meanwhile a worker thread of the device sends the samples from the clock's position on
// to the desktop's sound server; the clock never waits for the server, and where none
// answers the device keeps the same time in silence.
//
// The notice is carried by a thread timer of the playing thread, so it arrives only when
// that thread runs a loop (GetMessageW or PeekMessageW, then DispatchMessageW). A paused
// play keeps its notice for when it is resumed and ends; a play that is stopped, closed
// or replaced by a new play posts nothing. A device stays open after its end until
// MCI_CLOSE.
#pragma once

#include "win/types.h"

using MCIERROR = DWORD;
using MCIDEVICEID = UINT;

// Posted to the callback window: wParam holds the MCI_NOTIFY_* flag, lParam the device id.
#define MM_MCINOTIFY 0x03B9u

// Commands.
#define MCI_OPEN 0x0803u
#define MCI_CLOSE 0x0804u
#define MCI_PLAY 0x0806u
#define MCI_STOP 0x0808u
#define MCI_PAUSE 0x0809u
#define MCI_SET 0x080Du
#define MCI_STATUS 0x0814u
#define MCI_RESUME 0x0855u

// Flags every command takes.
#define MCI_NOTIFY 0x00000001u
#define MCI_WAIT 0x00000002u
#define MCI_FROM 0x00000004u
#define MCI_TO 0x00000008u

// MCI_OPEN flags.
#define MCI_OPEN_SHAREABLE 0x00000100u
#define MCI_OPEN_ELEMENT 0x00000200u
#define MCI_OPEN_TYPE 0x00002000u

// MCI_SET flags and time formats.
#define MCI_SET_TIME_FORMAT 0x00000400u
#define MCI_FORMAT_MILLISECONDS 0u
#define MCI_FORMAT_BYTES 8u
#define MCI_FORMAT_SAMPLES 9u

// MCI_STATUS flags, items and modes.
#define MCI_STATUS_ITEM 0x00000100u
#define MCI_STATUS_LENGTH 0x00000001u
#define MCI_STATUS_POSITION 0x00000002u
#define MCI_STATUS_MODE 0x00000004u
#define MCI_STATUS_TIME_FORMAT 0x00000006u
#define MCI_MODE_STOP 525u
#define MCI_MODE_PLAY 526u
#define MCI_MODE_PAUSE 529u

// Notification flags (wParam of MM_MCINOTIFY).
#define MCI_NOTIFY_SUCCESSFUL 0x0001u
#define MCI_NOTIFY_SUPERSEDED 0x0002u
#define MCI_NOTIFY_ABORTED 0x0004u
#define MCI_NOTIFY_FAILURE 0x0008u

// Errors.
#define MCIERR_INVALID_DEVICE_ID 257u
#define MCIERR_UNRECOGNIZED_COMMAND 261u
#define MCIERR_INVALID_DEVICE_NAME 263u
#define MCIERR_OUT_OF_MEMORY 264u
#define MCIERR_MISSING_PARAMETER 273u
#define MCIERR_UNSUPPORTED_FUNCTION 274u
#define MCIERR_FILE_NOT_FOUND 275u
#define MCIERR_FLAGS_NOT_COMPATIBLE 284u
#define MCIERR_BAD_TIME_FORMAT 293u
#define MCIERR_NULL_PARAMETER_BLOCK 297u
#define MCIERR_INVALID_FILE 304u

struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback;
};

struct MCI_OPEN_PARMSW {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID;
    LPCWSTR lpstrDeviceType;
    LPCWSTR lpstrElementName;
    LPCWSTR lpstrAlias;
};

struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};

struct MCI_SET_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTimeFormat;
    DWORD dwAudio;
};

struct MCI_STATUS_PARMS {
    DWORD_PTR dwCallback;
    DWORD_PTR dwReturn;
    DWORD dwItem;
    DWORD dwTrack;
};

// MCI_OPEN (MCI_OPEN_TYPE and MCI_OPEN_ELEMENT, device 0) gives the new device's id in
// wDeviceID; the file is read when the device opens: MCIERR_FILE_NOT_FOUND when it cannot
// be read, MCIERR_INVALID_FILE when it is not of the device's type, and
// MCIERR_INVALID_DEVICE_NAME for a type other than the two above.
// MCI_PLAY plays from the start of a device that is stopped at its end, else from where
// it stands; MCI_FROM, MCI_TO and MCI_WAIT are not supported (MCIERR_UNSUPPORTED_FUNCTION),
// and MCI_NOTIFY is honoured by MCI_PLAY only. MCI_PAUSE and MCI_RESUME keep the
// position; MCI_STOP keeps it too; MCI_CLOSE ends the device. MCI_SET takes
// MCI_SET_TIME_FORMAT (milliseconds for every device; bytes and samples for "waveaudio").
// MCI_STATUS with MCI_STATUS_ITEM answers MCI_STATUS_LENGTH and MCI_STATUS_POSITION in the
// device's time format, MCI_STATUS_MODE and MCI_STATUS_TIME_FORMAT.
// Every command answers 0 or an MCIERR_* code; an unknown device id gives
// MCIERR_INVALID_DEVICE_ID.
MCIERROR mciSendCommandW(MCIDEVICEID IDDevice, UINT uMsg, DWORD_PTR fdwCommand, DWORD_PTR dwParam);
