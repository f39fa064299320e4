// The common base of the file classes that read numbered blocks by file position: the
// pixels of every image and, beside them, the measurements, text comments, palette, camera
// record and sound. A block kind is either stored once for the whole file or once per
// image of a sequence.
#pragma once

#include "imagefile/ImgFile.h"

// The stored form of the block-reading level: a third object holding record 1019.
inline constexpr DWORD kRadRecordTag = 1019;
inline constexpr DWORD kRadRecordVersion = 1;
inline constexpr DWORD kRadRecordSize = 24;

// One kind of block: its bytes, how many of them the file holds, where they lie (for an
// image of a sequence: relative to that image), and whether each image has its own copy.
struct RadBlockSlot {
    CFileBlock block;
    DWORD size = 0;
    LONGLONG position = 0;
    BOOL perImage = FALSE;
};

class CRadIRImage : public CImgFile {
public:
    CRadIRImage(LONG nType, CQelImage* pImgComp);
    ~CRadIRImage() override;

    // The file's and the image's objects, then the object with record 1019.
    void Serialize(CQelArchive& ar) override;

    // ---- CImgFile operations this level gives ---------------------------------------------
    // With bReload and a path everything is closed first; size 0 releases the pixels,
    // otherwise the pixels take a copy; with bReload the image decodes them. 5 without an
    // image or memory.
    LONG SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload) override;
    DWORD GetRawDataSize() override;
    LONG GetRawData(BYTE* pOut, DWORD nSize) override;
    // 29 when the file has no palette block.
    LONG GetPaletteType(LONG& nType) override;
    LONG GetPaletteSize(DWORD& nSize) override;
    LONG GetPalette(BYTE* pOut, DWORD nSize) override;
    BOOL HasSoundBlock() override;
    LONG GetSoundSize() override;
    LONG GetSound(BYTE* pOut, DWORD nSize) override;
    // 2 for the AFF types, 1 for FFF and radiometric JPEG, else 0.
    LONG GetSoundFormat() override;
    LONG SetSound(const BYTE* pData, DWORD nSize) override;
    // OpenForRead, then ReadHeader.
    LONG OpenFile(LPCWSTR pszPath) override;
    void CloseFile() override;
    // The blocks of image nIndex, each from its position: 4 without a read handle, 5
    // without an image or memory for the pixels, 3 for a failed seek or a short read.
    LONG ReadImage(LONG nIndex) override;
    void CloseAll() override;

    // ---- virtual operations of this level, in slot order -------------------------------
    // Opened for reading, shared for reading, existing only, sequential scan.
    virtual LONG OpenForRead(LPCWSTR pszPath);
    virtual void CloseRead();
    // Created anew for writing, shared for writing; 27 for an empty path. The bytes go to a
    // new file beside the target, which replaces the target only when CloseWrite finishes
    // it, so a failed write never destroys the file it was to replace.
    virtual LONG OpenForWrite(LPCWSTR pszPath);
    // Finishes the write: the new file takes the target's place, and the image is the
    // target's from then on (its path, the saved event). 0, or the system error's code
    // (the target and the image's path then stay as they were).
    virtual LONG CloseWrite();
    // The format reads its header: block sizes and positions, frames (base 0).
    virtual LONG ReadHeader();
    // Puts the read position at offset nOffset of image nIndex (0: of the file); 23 without
    // a read handle, 3 when the position cannot be reached.
    virtual LONG SeekImage(LONG nIndex, LONGLONG nOffset);

    // Gives up an unfinished write: the new file goes, the target stays as it was.
    void DiscardWrite();

    HANDLE GetReadHandle() const { return m_hRead; }
    HANDLE GetWriteHandle() const { return m_hWrite; }
    const RadBlockSlot& Pixels() const { return m_pixels; }

protected:
    // Reads the slot's block for image nIndex; 0, or 3 (the block released, size 0).
    LONG ReadBlock(RadBlockSlot& slot, LONG nIndex, LONG nId);
    // Copies a block into a caller's buffer of nSize bytes.
    static LONG CopyBlock(const CFileBlock& block, BYTE* pOut, DWORD nSize);
    void ReleaseBlocks();

    RadBlockSlot m_pixels;
    LONGLONG m_nFirstImageOffset = 0;
    LONGLONG m_nImageStride = 0;
    HANDLE m_hRead = INVALID_HANDLE_VALUE;
    HANDLE m_hWrite = INVALID_HANDLE_VALUE;
    std::u16string m_strWriteTarget;
    std::u16string m_strWriteTemp;
    RadBlockSlot m_analysis;
    RadBlockSlot m_text;
    RadBlockSlot m_palette;
    LONG m_nPaletteType = 0;
    RadBlockSlot m_camera;
    RadBlockSlot m_sound;
    BOOL m_bHasSound = FALSE;
};
