// What the tests of the older formats share: a file object of a type set up as the image
// component sets it up (with a comment list and object parameters of its own), synthetic
// files written into a temporary folder, and a sweep that feeds every prefix of a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LegacySynth.h"
#include "comments/TextCmtList.h"
#include "image/IRImage.h"
#include "imagefile/RadIRImage.h"
#include "radiometry/QelObjParams.h"
#include "testing/support.h"

namespace legacytest {

using Bytes = legacysynth::Bytes;

class Harness {
public:
    explicit Harness(LONG type, bool useFileParams = true);

    CRadIRImage& file() { return *m_file; }
    CIRImage& image() { return *m_file->GetImage(); }
    template <class T>
    T& imageAs() { return *static_cast<T*>(m_file->GetImage()); }
    template <class T>
    T& fileAs() { return *static_cast<T*>(m_file.get()); }
    CTextCmtList& comments() { return m_comments; }
    CQelObjParams& params() { return m_params; }
    const qeltest::TempDir& dir() const { return m_dir; }

    std::u16string Put(const std::string& name, const Bytes& bytes);
    LONG Open(const Bytes& bytes, const std::string& name = "image.img");
    Bytes Read(const std::string& name) const;
    // Saves into the folder and reads the bytes back; the code goes to *pCode.
    Bytes Save(const std::string& name, LONG* pCode = nullptr);

    // The format's own conversion of a raw value under the current output code.
    AnaValue Convert(WORD raw);

private:
    qeltest::TempDir m_dir;
    CTextCmtList m_comments;
    CQelObjParams m_params;
    std::unique_ptr<CRadIRImage> m_file;
};

// Sets the time zone (TZ) for the life of the object.
class ScopedZone {
public:
    explicit ScopedZone(const char* tz);
    ~ScopedZone();
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::string m_old;
    bool m_had = false;
};

// The type the detection chain gives a file with these bytes.
LONG Detect(const Bytes& bytes);

// Opens every prefix of the bytes (each one as a file of its own type, as the factory
// makes it) and returns the codes that came back, by prefix length; a test then asserts
// none is 0 where the format needs the whole.
std::vector<LONG> OpenPrefixes(LONG type, const Bytes& bytes, std::size_t step = 1);

}  // namespace legacytest
