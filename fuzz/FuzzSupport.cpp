/*
 * Helpers the fuzz targets share. They write inputs to per-process scratch files or memory
 * streams, and drive an SDK object through what a client does after loading: drawing, a thumbnail,
 * image facts and frame steps. They also check that saving and reopening keep an image's geometry
 * and measurements. Stored SDK states are handled as uncompressed archives: SavedArchive and
 * StoredObject unpack what a save writes, while SplicedState and RawDataState cut a saved archive
 * apart, put fuzz input in and load the result into a fresh SDK object. RoundTripFailed aborts, so
 * a broken round trip becomes a crash that libFuzzer keeps.
 */
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include <zlib.h>

#include "QelDocument.h"
#include "QelError.h"
#include "QelImage.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "comments/TextCmtList.h"
#include "image/IRImage.h"
#include "imagefile/ImageTypeDetector.h"
#include "imagefile/ImgFile.h"
#include "radiometry/QelObjParams.h"
#include "archive/QelArchive.h"
#include "bytes/ByteCursor.h"
#include "win/gdi.h"
#include "win/text.h"

namespace qelfuzz {

namespace fs = std::filesystem;

namespace {

// The folder of the process's scratch files, one per process.
const fs::path& ScratchDir()
{
    // Built once on first use, so every scratch file of a run shares one folder named by the
    // process id, which RemoveScratch deletes at exit; if creating it throws, the static stays
    // uninitialised and the next call tries again.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qelfuzz-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

// A metafile DC with no file name, so drawing into it is only recorded; if creation fails the
// wrapper holds no DC and the destructor does nothing.
RecordingDC::RecordingDC() { Attach(CreateMetaFileW(nullptr)); }

RecordingDC::~RecordingDC()
{
    // CloseMetaFile ends the recording and yields the metafile handle, which is then deleted;
    // Detach takes the DC out of the wrapper first.
    if (m_hDC) DeleteMetaFile(CloseMetaFile(Detach()));
}

// The folder is created on every call, which does nothing once it exists, and a seed of the same
// name is overwritten; a failed write throws, and the seed-flag handler in FuzzMain.cpp reports it
// and exits with 1.
void Seeds::Add(const std::string& name, std::span<const std::uint8_t> bytes)
{
    fs::create_directories(dir_);
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write seed " + (dir_ / name).string());
}

// On a failed CreateInstance object_ stays null, so the Sdk tests false and callers skip their
// work.
Sdk::Sdk()
{
    if (FAILED(com::Object<CQelIRSDK>::CreateInstance(&object_))) object_ = nullptr;
}

Sdk::~Sdk()
{
    // Releases the object only if one was created.
    if (object_) object_->Release();
}

void Exercise(CQelIRSDK& sdk)
{
    // One error slot serves every call below, and their results are discarded: each call just runs
    // whatever the loaded state leads it into.
    LONG error = 0;
    // The GUI lays everything out and draws it at two sizes, the second one tiny, as a
    // host's window can be.
    for (const RECT& rc : {RECT{0, 0, 640, 480}, RECT{0, 0, 3, 2}}) {
        // A fresh metafile DC for each size, so each Draw starts from an empty recording.
        RecordingDC dc;
        (void)sdk.CQelGUI::Draw(dc.Address(), rc.left, rc.top, rc.right, rc.bottom, &error);
    }
    LONG_PTR bitmap = 0;
    // The thumbnail handle is deleted only when the call succeeded and gave a non-zero handle.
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

void ExerciseFrames(CQelIRSDK& sdk, const std::string& roundTripName, Measurements measurements)
{
    SHORT sequence = 0;
    // A single image, or a failed query, ends here: there is nothing to step through.
    if (FAILED(sdk.CQelImage::IsSeqFile(&sequence)) || !sequence) return;
    LONG error = 0;
    // Only a step that succeeds and reports error 0 is exercised and, with a name, round-tripped
    // under "-next", so its scratch file does not collide with the first image's.
    if (SUCCEEDED(sdk.CQelImage::MoveNext(&error)) && error == 0) {
        Exercise(sdk);
        if (!roundTripName.empty()) CheckRoundTrips(sdk, roundTripName + "-next", measurements);
    }
    // Reset to -1 so that a MoveLast which leaves the slot untouched is not read as success; the
    // last image is round-tripped but not exercised.
    error = -1;
    if (SUCCEEDED(sdk.CQelImage::MoveLast(&error)) && error == 0 && !roundTripName.empty())
        CheckRoundTrips(sdk, roundTripName + "-last", measurements);
}

std::u16string ScratchFile(const std::string& name, std::span<const std::uint8_t> bytes)
{
    // The same name always gives the same path, and trunc overwrites the previous input; empty
    // bytes give an empty file, which CheckRoundTrips uses only as a path to save to.
    const fs::path path = ScratchDir() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the bytes before the SDK opens the path.
    out.close();
    return win::Utf8ToWide(path.string());
}

void RemoveScratch()
{
    std::error_code ec;
    fs::remove_all(ScratchDir(), ec);
}

CComPtr<IStream> StreamOf(std::span<const std::uint8_t> bytes)
{
    CComPtr<IStream> stream;
    // On failure the returned pointer is null and callers get no stream.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return stream;
    ULONG written = 0;
    // The write is skipped for empty input; the rewind below makes the stream readable from its
    // first byte either way.
    if (!bytes.empty()) (void)stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    (void)stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

Bytes StreamBytes(IStream* stream)
{
    STATSTG stat{};
    // STATFLAG_NONAME asks for no name, so nothing needs freeing; a failed Stat gives empty bytes.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
    Bytes out(static_cast<std::size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    (void)stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    if (!out.empty()) (void)stream->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    // Trimmed to what Read delivered, so a short read yields only the bytes actually read.
    out.resize(got);
    return out;
}

std::vector<std::pair<std::string, Bytes>> SynthFffFiles()
{
    std::vector<std::pair<std::string, Bytes>> files;
    fffsynth::Options plain;
    // Default options give the plain seed; the other three vary size, pattern, byte order,
    // palette, PNG packing, half resolution, comments, voice and frame count.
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
    // Preset to -1 so an error slot the SDK leaves unset does not read as success.
    LONG error = -1;
    const HRESULT hr = sdk.CQelImage::OpenImgFile(bpath, &error);
    SysFreeString(bpath);
    // A failed HRESULT maps to QERR_FAILED; otherwise the SDK's own code is returned, which may
    // itself report a failure.
    return FAILED(hr) ? QERR_FAILED : error;
}

namespace {

[[noreturn]] void RoundTripFailed(const std::string& name, const char* what, LONG code)
{
    std::fprintf(stderr, "round trip of %s: %s (code %ld)\n", name.c_str(), what, static_cast<long>(code));
    // Aborting makes libFuzzer keep the input as a crash.
    std::abort();
}

// The image's geometry as a client reads it: stored width, visible area.
std::vector<LONG> Geometry(CIRImage& image)
{
    std::vector<LONG> out;
    // Info codes 2 to 6 give five values; a query not returning QERR_OK gives -1, so two images
    // match only if the same queries fail.
    for (LONG info = 2; info <= 6; ++info) {
        LONG v = 0;
        out.push_back(image.GetInfoAsLong(info, v) == QERR_OK ? v : -1);
    }
    return out;
}

// The measurements with a shape of their own, by kind and points, each as one row (kind,
// then x and y of every point), in an order of their own: a format may store them in
// another order than it was given. Formulas and differences are worked out from others;
// the older formats keep no record of them. An ellipse goes by its kind alone: the older
// formats' analysis block keeps a circle, a centre and one radius. So does a shape read
// without points: the block writes the points its kind has, zeros where it had none.
std::vector<std::vector<LONG>> MeasurementRows(const StoredItemList& items)
{
    std::vector<std::vector<LONG>> rows;
    for (const std::unique_ptr<CStoredItem>& stored : items) {
        const auto* item = dynamic_cast<const CImageAnaItem*>(stored.get());
        // Items that are not image analysis items are skipped too.
        if (!item || item->nType == ANA_FORMULA || item->nType == ANA_DIFF) continue;
        std::vector<LONG> row{item->nType};
        // Also true for an item with no points at all, since all_of holds on an empty range.
        const bool noPoints = std::all_of(item->points.begin(), item->points.end(),
                                          [](const POINT& pt) { return pt.x == 0 && pt.y == 0; });
        // Example: a spot at (8, 6) becomes {kind, 8, 6}, while an ellipse or a shape of all-zero
        // points becomes {kind} alone.
        if (item->nType == ANA_ELLIPSE || noPoints) {
            rows.push_back(std::move(row));
            continue;
        }
        for (const POINT& pt : item->points) {
            row.push_back(pt.x);
            row.push_back(pt.y);
        }
        rows.push_back(std::move(row));
    }
    // Sorting the rows lexicographically makes the comparison independent of the order a format
    // stores them in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Stores a spot in the middle of the image, as a client does, and gives the measurements
// a file saved next must give back.
std::vector<std::vector<LONG>> MeasurementsToKeep(CQelIRSDK& sdk, CImgFile& file, CIRImage& image,
                                                  Measurements measurements)
{
    // Read before the spot is added, so AsRead expects the file's own measurements without it.
    const std::vector<std::vector<LONG>> asRead = MeasurementRows(file.GetAnaItems());
    // The spot sits at half the width and height, truncated: a 16 by 12 image gets it at (8, 6), a
    // 7 by 5 one at (3, 2). Its id and error are not checked.
    LONG id = 0;
    LONG error = 0;
    (void)sdk.CQelAnalysis::AddSpot(static_cast<SHORT>(image.GetWidth() / 2), static_cast<SHORT>(image.GetHeight() / 2),
                                    &id, &error);
    // With Stored, the list is exported after AddSpot and so includes the new spot.
    if (measurements == Measurements::AsRead) return asRead;
    StoredItemList items;
    sdk.CQelAnalysis::ExportToImage(items);
    return MeasurementRows(items);
}

void CompareMeasurements(const std::string& name, const std::vector<std::vector<LONG>>& expected, CImgFile& reopened)
{
    const std::vector<std::vector<LONG>> got = MeasurementRows(reopened.GetAnaItems());
    if (got == expected) return;
    std::fprintf(stderr, "round trip of %s: %zu measurements saved, %zu read back\n", name.c_str(), expected.size(),
                 got.size());
    // Each one by kind and its first points, so that a finding shows which went astray.
    const auto print = [](const char* what, const std::vector<std::vector<LONG>>& rows) {
        for (const std::vector<LONG>& row : rows) {
            std::fprintf(stderr, "  %s:", what);
            // At most nine values per row, the kind and four points; longer rows end in "...".
            for (std::size_t i = 0; i < row.size() && i < 9; ++i) std::fprintf(stderr, " %ld", static_cast<long>(row[i]));
            std::fprintf(stderr, row.size() > 9 ? " ...\n" : "\n");
        }
    };
    print("saved", expected);
    print("read back", got);
    // Code 0: the cause is the mismatch printed above, not an SDK error.
    RoundTripFailed(name, "the saved file gives back other measurements", 0);
}

}  // namespace

void CheckRoundTrips(CQelIRSDK& sdk, const std::string& name, Measurements measurements)
{
    CImgFile* file = sdk.CQelImage::GetFile();
    CIRImage* image = sdk.CQelImage::GetImage();
    // Nothing is open, so there is no round trip to make.
    if (!file || !image) return;
    const LONG type = file->GetImageType();
    // Geometry and measurements are taken before saving, because MeasurementsToKeep adds a spot
    // that the save must carry.
    const std::vector<LONG> geometry = Geometry(*image);
    const bool checkMeasurements = measurements != Measurements::Unchecked;
    const std::vector<std::vector<LONG>> kept =
        checkMeasurements ? MeasurementsToKeep(sdk, *file, *image, measurements) : std::vector<std::vector<LONG>>{};

    // The empty scratch file only gives the save a path; the prefixed name keeps saves of
    // different images apart.
    const std::u16string saved = ScratchFile("saved-" + name, {});
    BSTR bpath = SysAllocString(saved.c_str());
    LONG error = -1;
    const HRESULT hr = sdk.CQelImage::SaveImgFile(bpath, SAVE_RADIOMETRIC, &error);
    // Only a save that reports success must open again; a refused save is not a finding.
    if (SUCCEEDED(hr) && error == QERR_OK) {
        if (type == QIMG_AFF_SEQ) {
            // No detection names the type: a file object of the type reads it.
            std::unique_ptr<CImgFile> again(CreateImageFile(type, nullptr));
            CTextCmtList comments;
            CQelObjParams params;
            if (again) {
                // The file object gets a comment list and object parameters before it opens; if
                // CreateImageFile gives none, the check is skipped.
                again->SetTextCmtList(&comments);
                again->GetImage()->SetObjParams(&params);
                const LONG r = again->Open(saved.c_str());
                if (r != QERR_OK) RoundTripFailed(name, "the saved file does not open", r);
                if (Geometry(*again->GetImage()) != geometry) RoundTripFailed(name, "the saved file has another geometry", 0);
                if (checkMeasurements) CompareMeasurements(name, kept, *again);
            }
        } else {
            // Other types are reopened by a second SDK object, so none of the first object's state
            // carries over; a failed HRESULT or missing object skips the check.
            Sdk again;
            LONG r = -1;
            if (again && SUCCEEDED(again->CQelImage::OpenImgFile(bpath, &r))) {
                if (r != QERR_OK) RoundTripFailed(name, "the saved file does not open", r);
                CIRImage* reopened = again->CQelImage::GetImage();
                if (!reopened || Geometry(*reopened) != geometry)
                    RoundTripFailed(name, "the saved file has another geometry", 0);
                CImgFile* reopenedFile = again->CQelImage::GetFile();
                if (checkMeasurements && reopenedFile) CompareMeasurements(name, kept, *reopenedFile);
            }
        }
    }
    SysFreeString(bpath);

    // This second round trip runs whatever the file save did: the whole state is stored into a
    // memory stream and loaded into a fresh SDK object.
    CComPtr<IStream> stream = StreamOf({});
    error = -1;
    // A refused store is not a finding and ends the check.
    if (FAILED(sdk.PersistStreamSave(stream, TRUE, nullptr, &error)) || error != QERR_OK) return;
    // The stream is rewound so the load reads from its first byte.
    LARGE_INTEGER zero{};
    (void)stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Sdk restored;
    if (!restored) return;
    LONG r = -1;
    if (FAILED(restored->PersistStreamLoad(stream, nullptr, &r))) return;
    // Only a load whose HRESULT succeeded but whose error code is not QERR_OK aborts.
    if (r != QERR_OK) RoundTripFailed(name, "the stored state does not load", r);
    CImgFile* restoredFile = restored->CQelImage::GetFile();
    // The restored state must hold a file of the same type as the original.
    if (!restoredFile || restoredFile->GetImageType() != type) RoundTripFailed(name, "the stored state lost its file", 0);
    // Two passes: the held raw data must decode, then decode once more, giving the original
    // geometry both times.
    for (int pass = 0; pass < 2; ++pass) {
        r = restoredFile->ReloadImage();
        if (r != QERR_OK)
            RoundTripFailed(name, pass == 0 ? "the stored raw data do not decode" : "the stored raw data do not decode again", r);
        CIRImage* restoredImage = restored->CQelImage::GetImage();
        if (!restoredImage || Geometry(*restoredImage) != geometry)
            RoundTripFailed(name, "the stored raw data have another geometry", 0);
    }
}

namespace {

// The uncompressed bytes of a container: head (10 bytes), information record (32, the
// sizes of the two forms last), the zlib stream.
Bytes Unpack(const Bytes& container)
{
    // The packed size sits at offset 34 and the plain size at 38, so the zlib data start at offset
    // 42.
    qel::ByteReader r(container);
    r.skip(10 + 24);
    const std::uint32_t packedSize = r.u32();
    const std::uint32_t plainSize = r.u32();
    const auto packed = r.bytes(packedSize);
    // Checked once after all reads: a container too short for its stated packed size gives empty
    // bytes.
    if (r.failed()) return {};
    Bytes plain(plainSize);
    uLongf got = plainSize;
    // uncompress writes at most plainSize bytes and sets got to the count produced; any zlib
    // error, including output that does not fit, gives empty bytes.
    if (uncompress(plain.data(), &got, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) return {};
    plain.resize(got);
    return plain;
}

}  // namespace

Bytes SavedArchive(CQelIRSDK& sdk)
{
    CComPtr<IStream> stream = StreamOf({});
    LONG error = -1;
    // A failed HRESULT, a non-zero error code or an unreadable container all yield empty bytes.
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
    // Empty input and input over qel::kArchiveMaxBytes are refused before any stream is built.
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
    // Only the first occurrence of part is replaced; an empty part, or one not found, leaves
    // nothing to load.
    const auto at = std::search(state.begin(), state.end(), part.begin(), part.end());
    if (part.empty() || at == state.end()) return;
    Bytes spliced(state.begin(), at);
    spliced.insert(spliced.end(), input.begin(), input.end());
    spliced.insert(spliced.end(), at + static_cast<std::ptrdiff_t>(part.size()), state.end());
    // Checked after splicing, since the input can grow the state past the limit.
    if (spliced.size() > qel::kArchiveMaxBytes) return;
    Sdk sdk;
    if (!sdk) return;
    CComPtr<IStream> stream = StreamOf(qel::PackArchive(spliced));
    LONG error = 0;
    (void)sdk->PersistStreamLoad(stream, nullptr, &error);
    Exercise(*sdk);
}

RawDataState RawDataState::Of(CQelIRSDK& sdk)
{
    // The archive is a run of 10-byte headers (u16 kind, "WROM", u32 length), data records
    // (kind 102) followed by their bytes: u32 size, tag, version, two reserved words.
    constexpr std::size_t kHeader = 10;
    constexpr std::uint16_t kData = 102;
    constexpr std::uint32_t kSettingsTag = 1000;
    constexpr std::uint32_t kSettingsSize = 42;
    constexpr std::uint32_t kFileTag = 1017;
    constexpr std::size_t kFileFixed = 556;
    // A data record with tag 1000 and length 42 marks the file type at body + 20; a later data
    // record with tag 1017 and length of at least 556 is the file record, its raw data starting
    // 556 bytes into its body.
    RawDataState s;
    const Bytes state = SavedArchive(sdk);
    std::size_t at = 0;
    // A file record counts only after a settings record has been seen.
    bool settings = false;
    while (state.size() - at >= kHeader) {
        qel::ByteReader h(std::span<const std::uint8_t>(state).subspan(at, kHeader));
        const std::uint16_t kind = h.u16();
        h.skip(4);
        const std::uint32_t length = h.u32();
        const std::size_t body = at + kHeader;
        // Headers of other kinds are stepped over by their 10 bytes alone; their length does not
        // move the cursor.
        if (kind != kData) {
            at = body;
            continue;
        }
        // A data record whose length runs past the end makes the whole state unusable.
        if (length > state.size() - body) return {};
        const std::uint32_t tag = qel::ByteReader(std::span<const std::uint8_t>(state).subspan(body + 4, 4)).u32();
        if (tag == kSettingsTag && length == kSettingsSize) {
            s.fileTypeAt_ = body + 20;
            settings = true;
        } else if (tag == kFileTag && settings && length >= kFileFixed) {
            s.fileHeader_ = at;
            s.rawAt_ = body + kFileFixed;
            s.recordEnd_ = body + length;
            s.state_ = state;
            return s;
        }
        // The next header follows this record's body; since length fits the rest, at never passes
        // the end.
        at = body + length;
    }
    return {};
}

Bytes RawDataState::With(std::span<const std::uint8_t> raw, DWORD fileType) const
{
    if (empty()) return {};
    // The record's fixed part, 556 bytes, since rawAt_ is the body start plus 556.
    const std::size_t fixed = rawAt_ - fileHeader_ - 10;
    // Written as a subtraction so the size check itself cannot overflow.
    if (raw.size() > qel::kArchiveMaxBytes - state_.size()) return {};
    // Every offset patched below lies before rawAt_, so it is the same in this copy as in state_.
    Bytes out(state_.begin(), state_.begin() + static_cast<std::ptrdiff_t>(rawAt_));
    out.insert(out.end(), raw.begin(), raw.end());
    out.insert(out.end(), state_.begin() + static_cast<std::ptrdiff_t>(recordEnd_), state_.end());
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Example: 100 raw bytes give a length of 656, written into both the header and the record's
    // size word.
    const auto length = static_cast<std::uint32_t>(fixed + raw.size());
    put32(fileTypeAt_, fileType);
    put32(fileHeader_ + 6, length);      // the header's length
    put32(fileHeader_ + 10, length);     // the record's size word
    put32(rawAt_ - 8, static_cast<std::uint32_t>(raw.size()));  // the raw data's size
    // No stored path: the state never reaches back to the seed's file.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(fileHeader_ + 10 + 28),
              out.begin() + static_cast<std::ptrdiff_t>(rawAt_ - 8), std::uint8_t{0});
    return out;
}

void RawDataState::Load(std::span<const std::uint8_t> raw, DWORD fileType, const char* roundTripName,
                        Measurements measurements) const
{
    // Empty when no file record was found or the raw data do not fit.
    const Bytes archive = With(raw, fileType);
    if (archive.empty()) return;
    Sdk sdk;
    if (!sdk) return;
    CComPtr<IStream> stream = StreamOf(qel::PackArchive(archive));
    LONG error = 0;
    (void)sdk->PersistStreamLoad(stream, nullptr, &error);
    Exercise(*sdk);
    // Without a name, or when the load reported an error, only the exercise runs.
    if (!roundTripName || error != QERR_OK) return;
    // Only an image whose raw data decode has anything to keep.
    CImgFile* file = sdk->CQelImage::GetFile();
    // A round trip needs the loaded file to be of the requested type and its raw data to decode.
    if (!file || file->GetImageType() != static_cast<LONG>(fileType) || file->ReloadImage() != QERR_OK) return;
    CheckRoundTrips(*sdk, roundTripName, measurements);
}

Bytes SavedLegacyStream(CQelIRSDK& sdk)
{
    CComPtr<IStream> stream = StreamOf({});
    CLegacyStream out(stream, true);
    // A non-zero result gives empty bytes; otherwise every byte written to the stream is returned.
    if (sdk.CQelDocument::LegacyLoad(out) != 0) return {};
    return StreamBytes(stream);
}

}  // namespace qelfuzz
