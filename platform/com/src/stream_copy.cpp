/*
 * Copies up to cb bytes between two streams in 16 KiB chunks through a stack buffer. It reports
 * how far the copy got, even when it stops on a failure or a short write.
 */
#include "stream_copy.h"

#include <algorithm>

namespace com {

HRESULT CopyStreamBytes(IStream* from, IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten)
{
    // Zeroed first so the counts are valid on the early return for a null target.
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!to) return STG_E_INVALIDPOINTER;
    BYTE buffer[16384];
    ULONGLONG left = cb.QuadPart;
    ULONGLONG totalRead = 0;
    ULONGLONG totalWritten = 0;
    HRESULT hr = S_OK;
    while (left > 0) {
        ULONG got = 0;
        hr = from->Read(buffer, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof buffer)), &got);
        // A read that yields no bytes ends the copy with Read's result, which is S_OK at the end
        // of the source.
        if (FAILED(hr) || got == 0) break;
        totalRead += got;
        left -= got;
        ULONG put = 0;
        hr = to->Write(buffer, got, &put);
        // Bytes from a failed or short write are still counted.
        totalWritten += put;
        if (FAILED(hr)) break;
        if (put < got) {
            hr = STG_E_MEDIUMFULL;
            break;
        }
    }
    if (pcbRead) pcbRead->QuadPart = totalRead;
    if (pcbWritten) pcbWritten->QuadPart = totalWritten;
    return hr;
}

}  // namespace com
