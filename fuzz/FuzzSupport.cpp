#include "FuzzSupport.h"

#include <algorithm>
#include <fstream>
#include <new>
#include <stdexcept>
#include <system_error>

#include <zlib.h>

#include "QelDocument.h"
#include "QelError.h"
#include "archive/QelArchive.h"
#include "bytes/ByteCursor.h"
#include "win/gdi.h"
#include "win/text.h"

namespace qelfuzz {

namespace fs = std::filesystem;

namespace {

// The folder of the process's scratch files: one per process, left for the next run of
// the same target to reuse.
const fs::path& ScratchDir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qelfuzz-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

RecordingDC::RecordingDC() { Attach(CreateMetaFileW(nullptr)); }

RecordingDC::~RecordingDC()
{
    if (m_hDC) DeleteMetaFile(CloseMetaFile(Detach()));
}

void Seeds::Add(const std::string& name, std::span<const std::uint8_t> bytes)
{
    fs::create_directories(dir_);
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write seed " + (dir_ / name).string());
}

Sdk::Sdk()
{
    if (FAILED(com::Object<CQelIRSDK>::CreateInstance(&object_))) object_ = nullptr;
}

Sdk::~Sdk()
{
    if (object_) object_->Release();
}

void Exercise(CQelIRSDK& sdk)
{
    LONG error = 0;
    // The GUI lays everything out and draws it at two sizes, the second one tiny, as a
    // host's window can be.
    for (const RECT& rc : {RECT{0, 0, 640, 480}, RECT{0, 0, 3, 2}}) {
        RecordingDC dc;
        (void)sdk.CQelGUI::Draw(dc.Address(), rc.left, rc.top, rc.right, rc.bottom, &error);
    }
    LONG_PTR bitmap = 0;
    if (SUCCEEDED(sdk.CQelDib::GetThumbNail(40, 30, &bitmap)) && bitmap)
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    for (SHORT info : {SHORT{0}, SHORT{1}, SHORT{3}, SHORT{4}, SHORT{5}}) {
        double value = 0.0;
        (void)sdk.CQelImage::GetImageInfoAsDouble(info, &value, &error);
    }
    float lo = 0.0f;
    float hi = 0.0f;
    SHORT type = 0;
    (void)sdk.CQelImage::GetScale(&lo, &hi, &type, &error);
}

std::u16string ScratchFile(const std::string& name, std::span<const std::uint8_t> bytes)
{
    const fs::path path = ScratchDir() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return win::Utf8ToWide(path.string());
}

CComPtr<IStream> StreamOf(std::span<const std::uint8_t> bytes)
{
    CComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return stream;
    ULONG written = 0;
    if (!bytes.empty()) (void)stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    (void)stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

Bytes StreamBytes(IStream* stream)
{
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
    Bytes out(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    (void)stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    if (!out.empty()) (void)stream->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    out.resize(got);
    return out;
}

std::vector<std::pair<std::string, Bytes>> SynthFffFiles()
{
    std::vector<std::pair<std::string, Bytes>> files;
    fffsynth::Options plain;
    files.emplace_back("spot.fff", fffsynth::BuildFff(plain));
    fffsynth::Options rich;
    rich.width = 16;
    rich.height = 12;
    rich.pattern = fffsynth::Pattern::Gradient;
    rich.bigEndian = true;
    rich.palette = true;
    rich.foreignRecord = true;
    rich.comments = {{"Site", "Hall 3"}, {"Note", "warm joint"}};
    rich.voice = {1, 2, 3, 4, 5, 6, 7, 8};
    files.emplace_back("rich-be.fff", fffsynth::BuildFff(rich));
    fffsynth::Options packed;
    packed.width = 8;
    packed.height = 6;
    packed.png = true;
    packed.halfResolution = true;
    files.emplace_back("png-half.fff", fffsynth::BuildFff(packed));
    fffsynth::Options sequence;
    sequence.width = 8;
    sequence.height = 6;
    sequence.frames = 3;
    sequence.pattern = fffsynth::Pattern::HotSpot;
    files.emplace_back("sequence.fff", fffsynth::BuildFff(sequence));
    return files;
}

LONG OpenImage(CQelIRSDK& sdk, const std::string& name, std::span<const std::uint8_t> bytes)
{
    const std::u16string path = ScratchFile(name, bytes);
    BSTR bpath = SysAllocString(path.c_str());
    LONG error = -1;
    const HRESULT hr = sdk.CQelImage::OpenImgFile(bpath, &error);
    SysFreeString(bpath);
    return FAILED(hr) ? QERR_FAILED : error;
}

namespace {

// The uncompressed bytes of a container: head (10 bytes), information record (32, the
// sizes of the two forms last), the zlib stream.
Bytes Unpack(const Bytes& container)
{
    qel::ByteReader r(container);
    r.skip(10 + 24);
    const std::uint32_t packedSize = r.u32();
    const std::uint32_t plainSize = r.u32();
    const auto packed = r.bytes(packedSize);
    if (r.failed()) return {};
    Bytes plain(plainSize);
    uLongf got = plainSize;
    if (uncompress(plain.data(), &got, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) return {};
    plain.resize(got);
    return plain;
}

}  // namespace

Bytes SavedArchive(CQelIRSDK& sdk)
{
    CComPtr<IStream> stream = StreamOf({});
    LONG error = -1;
    if (FAILED(sdk.PersistStreamSave(stream, TRUE, nullptr, &error)) || error != 0) return {};
    return Unpack(StreamBytes(stream));
}

Bytes StoredObject(CQelObject& object)
{
    CComPtr<IStream> stream = StreamOf({});
    try {
        CQelArchive ar(true, "IRSDK");
        if (!ar.Attach(stream)) return {};
        object.Serialize(ar);
        ar.Finish();
    } catch (const CQelArchiveError&) {
        return {};
    }
    return Unpack(StreamBytes(stream));
}

bool LoadObject(CQelObject& object, std::span<const std::uint8_t> archive)
{
    if (archive.empty() || archive.size() > qel::kArchiveMaxBytes) return false;
    try {
        CComPtr<IStream> stream = StreamOf(qel::PackArchive(archive));
        CQelArchive ar(false, "IRSDK");
        if (!ar.Attach(stream)) return false;
        object.Serialize(ar);
        return true;
    } catch (const CQelArchiveError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void SplicedState::Load(std::span<const std::uint8_t> input) const
{
    const auto at = std::search(state.begin(), state.end(), part.begin(), part.end());
    if (part.empty() || at == state.end()) return;
    Bytes spliced(state.begin(), at);
    spliced.insert(spliced.end(), input.begin(), input.end());
    spliced.insert(spliced.end(), at + static_cast<std::ptrdiff_t>(part.size()), state.end());
    if (spliced.size() > qel::kArchiveMaxBytes) return;
    Sdk sdk;
    if (!sdk) return;
    CComPtr<IStream> stream = StreamOf(qel::PackArchive(spliced));
    LONG error = 0;
    (void)sdk->PersistStreamLoad(stream, nullptr, &error);
    Exercise(*sdk);
}

Bytes SavedLegacyStream(CQelIRSDK& sdk)
{
    CComPtr<IStream> stream = StreamOf({});
    CLegacyStream out(stream, true);
    if (sdk.CQelDocument::LegacyLoad(out) != 0) return {};
    return StreamBytes(stream);
}

}  // namespace qelfuzz
