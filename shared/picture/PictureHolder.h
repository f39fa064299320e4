// One picture and what the photo control and the report wizard do with it: load it from a
// file or a stream, draw it fitted into a rectangle, and store it in an archive as the
// bytes of the file it was read from, so that a document keeps the picture after the
// file is gone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/QelArchive.h"
#include "com/ptr.h"
#include "ole/picture.h"
#include "win/gdi.h"

class CPictureHolder {
public:
    // Render flags: aspect-fitted into the rectangle, and placed at its centre.
    static constexpr unsigned kFit = 1;
    static constexpr unsigned kCentre = 2;

    // The tags and layout of the stored picture object.
    static constexpr DWORD kHeadTag = 1000;
    static constexpr DWORD kPictureTag = 1001;
    static constexpr DWORD kPictureDataOffset = 32;

    // What a file or stream that cannot be read as a picture does to the picture held: the
    // photo control keeps showing the photo it has; the report wizard's holders stand for
    // the file they were last given, so they drop it.
    enum LoadFailure { kKeepOnFailure, kDropOnFailure };

    explicit CPictureHolder(LoadFailure onFailure = kKeepOnFailure) : m_onFailure(onFailure) {}
    CPictureHolder(const CPictureHolder&) = delete;
    CPictureHolder& operator=(const CPictureHolder&) = delete;

    // The picture in a file: true when it was read. A file that cannot be opened or read
    // as a picture gives false and, by the holder's LoadFailure, keeps or drops the
    // picture held before.
    bool LoadFile(const char16_t* path);
    // The picture in size bytes of the stream at its position (size 0: the rest of it);
    // true when it was read, else as LoadFile.
    bool LoadStream(IStream* stream, LONG size);
    // Holds this picture (null: none).
    void SetPicture(IPicture* picture) { m_spPicture = picture; }
    IPicture* Picture() const { return m_spPicture; }
    bool IsEmpty() const { return !m_spPicture; }
    void Release() { m_spPicture.Release(); }

    // The picture's natural size in pixels of the DC (its LOGPIXELSX and LOGPIXELSY);
    // {0, 0} without a picture.
    SIZE NaturalPixels(HDC dc) const;

    // Draws the picture into the rectangle: with kFit aspect-fitted (kCentre centring it,
    // else at the top-left), without kFit at its natural size centred (kCentre) or
    // stretched over the rectangle. Nothing without a picture or DC.
    void Render(HDC dc, const RECT& rect, unsigned flags) const { (void)Draw(dc, rect, flags); }
    // The same, true when the picture was rendered.
    bool Draw(HDC dc, const RECT& rect, unsigned flags) const;

    // The largest rectangle of aspect a : b inside the rectangle's size, placed at (0, 0)
    // or centred, relative to the rectangle's own top-left. The rectangle comes back as
    // it is when its height is 0, when the aspects are equal, or when the picture or the
    // rectangle has no positive size (a damaged picture divides nothing by zero).
    static RECT FitRect(const RECT& rect, LONG a, LONG b, bool centre);

    // Writes the picture object: begin; {20, 1000, 1, 0, 0}; with a picture the record
    // 1001 {size, 1001, 1, 0, 0, valid 1, data offset 32, data size, the file's bytes};
    // end. A picture whose bytes cannot be had throws CQelArchiveError(36): a document
    // that silently lost its photo would look saved.
    void Write(CQelArchive& archive) const;
    // Reads the picture object that stands next in the archive. A record 1001 of version
    // 1 or more with valid data, whose data lies inside the record (offset at least 32,
    // offset plus size within it), replaces the picture when its bytes read as one; any
    // other record 1001 leaves the picture as it was. A record 1001 too short for its
    // fields throws CQelArchiveError(36).
    void Read(CQelArchive& archive);

    // The record 1001 for the given picture bytes, as Write stores it.
    static std::vector<std::uint8_t> PictureRecord(std::span<const std::uint8_t> bytes);

private:
    bool Failed();

    CComPtr<IPicture> m_spPicture;
    LoadFailure m_onFailure;
};
