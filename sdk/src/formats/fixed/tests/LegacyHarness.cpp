/*
 * Implements the shared test helpers: Harness wires a factory-made file object to a comment list
 * and parameter object it owns, and it writes every set of bytes into its temporary folder before
 * opening or reading it; Detect, OpenPrefixes and ScopedZone build on the same write-then-open
 * pattern or on the process environment.
 */
#include "LegacyHarness.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "imagefile/ImageTypeDetector.h"

namespace legacytest {

Harness::Harness(LONG type, bool useFileParams)
{
    m_file.reset(static_cast<CRadIRImage*>(CreateImageFile(type, nullptr)));
    EXPECT_TRUE(m_file);
    m_file->SetTextCmtList(&m_comments);
    // The parameter object belongs to the harness, so tests can change it and see the image react.
    m_file->GetImage()->SetObjParams(&m_params);
    m_file->GetImage()->SetUseImageObjParams(useFileParams ? TRUE : FALSE);
}

std::u16string Harness::Put(const std::string& name, const Bytes& bytes)
{
    EXPECT_TRUE(legacysynth::WriteFile((m_dir / name).string(), bytes));
    return m_dir.wide(name);
}

// Reusing a name overwrites the earlier file before the open.
LONG Harness::Open(const Bytes& bytes, const std::string& name)
{
    const std::u16string path = Put(name, bytes);
    return m_file->Open(path.c_str());
}

Bytes Harness::Read(const std::string& name) const
{
    std::ifstream f(m_dir / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The code is stored before the read, so a failed save still reports its code along with whatever
// bytes the file holds.
Bytes Harness::Save(const std::string& name, LONG* pCode)
{
    const LONG r = m_file->SaveFile(m_dir.wide(name).c_str());
    if (pCode) *pCode = r;
    return Read(name);
}

AnaValue Harness::Convert(WORD raw)
{
    AnaValue v{};
    EXPECT_EQ(0, image().RawToValue(raw, v, nullptr)) << raw;
    return v;
}

// Each call probes in a temporary folder of its own; -1 comes back if the detector leaves the type
// unset.
LONG Detect(const Bytes& bytes)
{
    qeltest::TempDir dir;
    EXPECT_TRUE(legacysynth::WriteFile((dir / "probe").string(), bytes));
    LONG type = -1;
    (void)CImageTypeDetector::DetectImageType(dir.wide("probe").c_str(), &type);
    return type;
}

std::vector<LONG> OpenPrefixes(LONG type, const Bytes& bytes, std::size_t step)
{
    std::vector<LONG> codes;
    Harness h(type);
    // Lengths run 0, step, 2*step and so on, always below the full size, so the whole file is
    // never among the opens.
    for (std::size_t n = 0; n < bytes.size(); n += step) {
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        codes.push_back(h.Open(prefix, "prefix.img"));
    }
    return codes;
}

ScopedZone::ScopedZone(const char* tz)
{
    // The previous TZ, if any, is kept so the destructor can restore it or unset it.
    if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
    setenv("TZ", tz, 1);
    tzset();
}

ScopedZone::~ScopedZone()
{
    if (m_had)
        setenv("TZ", m_old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace legacytest
