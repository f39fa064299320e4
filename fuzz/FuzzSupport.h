// What every fuzz target shares. A target is one source file that defines the two
// functions below; FuzzMain.cpp gives libFuzzer its entry points around them, points the
// registry at a scratch file and, on `--write-seeds=DIR`, writes the target's seeds and
// exits instead of fuzzing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "QelIRSDK.h"
#include "QelObject.h"
#include "com/atl.h"
#include "objbase.h"
#include "qeldc/QelDC.h"

namespace qelfuzz {

using Bytes = std::vector<std::uint8_t>;

// The seed inputs of one target, written as files into its seed folder.
class Seeds {
public:
    explicit Seeds(std::filesystem::path dir) : dir_(std::move(dir)) {}
    void Add(const std::string& name, std::span<const std::uint8_t> bytes);
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// Defined by each target: the inputs its corpus starts from, made by the project's own
// writers, and one run of the reader over an input.
void WriteSeeds(Seeds& seeds);
void FuzzOne(std::span<const std::uint8_t> data);

// An SDK object built in the process, as a client holds it: one reference, released when
// the object goes.
class Sdk {
public:
    Sdk();
    ~Sdk();
    Sdk(const Sdk&) = delete;
    Sdk& operator=(const Sdk&) = delete;
    CQelIRSDK* operator->() const { return object_; }
    CQelIRSDK& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    com::Object<CQelIRSDK>* object_ = nullptr;
};

// A host's drawing-context wrapper over a metafile DC: every call is recorded, nothing is
// rasterised.
class RecordingDC : public CQelDC {
public:
    RecordingDC();
    ~RecordingDC() override;
    LONG_PTR Address() { return reinterpret_cast<LONG_PTR>(static_cast<CQelDC*>(this)); }
};

// What a client does once something is loaded: it draws the SDK object into a recording
// DC (image, colour strip, scale slider, tools), asks for a thumbnail and the colour strip
// and reads the image's facts, so that every drawing and layout path sees the loaded state.
void Exercise(CQelIRSDK& sdk);
// What CheckRoundTrips asks of the measurements (analyses) in a saved file.
enum class Measurements {
    // Nothing.
    Unchecked,
    // The format stores the image's measurements: a spot is stored in the middle of the
    // image first, and the saved file gives back the measurements the image had, by kind
    // and points (those with a shape of their own: formulas and differences are left out,
    // and an ellipse, which the older formats keep as a circle, goes by its kind).
    Stored,
    // The format writes back the measurements it read and stores no others: a spot is
    // stored all the same, and the saved file gives back those the file had.
    AsRead,
};

// For a file of several images, what a client does next: steps to the next image and
// exercises it, then jumps to the last. With a name, each image reached is put through
// CheckRoundTrips as well: a frame saved on its own must open again like the first, and
// give back its measurements as the format keeps them.
void ExerciseFrames(CQelIRSDK& sdk, const std::string& roundTripName = {},
                    Measurements measurements = Measurements::Unchecked);

// The round trips a client makes with an image it opened, each of which must hold; a
// failure is reported and aborts, so that the fuzzer keeps the input. A save as a
// radiometric file (SaveImgFile) that reports success gives a file its own reader opens
// again with the same geometry and the measurements asked for (OpenImgFile; a type no
// detection names is opened by a file object of its type), and a stored state
// (PersistStreamSave) loads again into another SDK object whose image decodes its raw
// data, twice over (the held bytes decoded once more).
void CheckRoundTrips(CQelIRSDK& sdk, const std::string& name, Measurements measurements = Measurements::Unchecked);

// Writes the bytes as a file of the process's scratch folder (the same name is reused
// from input to input) and returns its path as a client passes it.
std::u16string ScratchFile(const std::string& name, std::span<const std::uint8_t> bytes);
// Removes the scratch folder and what it holds (at exit).
void RemoveScratch();
// A memory stream holding the bytes, positioned at its start.
CComPtr<IStream> StreamOf(std::span<const std::uint8_t> bytes);
// Every byte of a memory stream.
Bytes StreamBytes(IStream* stream);

// Seeds made with the SDK itself: the synthetic FFF files the tests use, in their
// variants, and an SDK object that opened one of them.
std::vector<std::pair<std::string, Bytes>> SynthFffFiles();
// The uncompressed archive of an SDK object's stored state (the container's contents).
Bytes SavedArchive(CQelIRSDK& sdk);
// The uncompressed archive of one persistent object stored alone.
Bytes StoredObject(CQelObject& object);
// A stored SDK state and the stored bytes of one object inside it. Load replaces those
// bytes with the input and loads the state as a client does (PersistStreamLoad), then
// exercises it, so that an object's stored form is read in its place and then used.
struct SplicedState {
    Bytes state;
    Bytes part;
    void Load(std::span<const std::uint8_t> input) const;
};
// Loads one persistent object from uncompressed archive bytes, as its owner's Serialize
// hands it a loading archive; false when the archive refused the bytes.
bool LoadObject(CQelObject& object, std::span<const std::uint8_t> archive);
// A stored SDK state cut around the raw data of its image file (the file record's bytes
// behind its fixed fields). With() puts other raw data in their place, the record's sizes
// following, and gives the settings another file type: a client hands the SDK a file of a
// type that no detection names only this way. Load() loads that state as a client does
// (PersistStreamLoad) and exercises it.
class RawDataState {
public:
    RawDataState() = default;
    // From the stored state of an SDK object that opened a file; empty when the state
    // holds no file record.
    static RawDataState Of(CQelIRSDK& sdk);
    bool empty() const { return state_.empty(); }
    // The uncompressed archive; empty when the raw data do not fit one.
    Bytes With(std::span<const std::uint8_t> raw, DWORD fileType) const;
    // With a name, an image whose raw data decode is put through CheckRoundTrips as well.
    void Load(std::span<const std::uint8_t> raw, DWORD fileType, const char* roundTripName = nullptr,
              Measurements measurements = Measurements::Unchecked) const;

private:
    Bytes state_;
    std::size_t fileTypeAt_ = 0;   // the settings record's file type
    std::size_t fileHeader_ = 0;   // the 10-byte header of the file record
    std::size_t rawAt_ = 0;        // the raw data, up to the record's end
    std::size_t recordEnd_ = 0;
};
// The SDK object's state written the older way.
Bytes SavedLegacyStream(CQelIRSDK& sdk);
// Writes the bytes as a scratch file of that name and opens it in the SDK object as a
// client does (OpenImgFile); the SDK's error code.
LONG OpenImage(CQelIRSDK& sdk, const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace qelfuzz
