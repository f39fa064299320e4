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

// Writes the bytes as a file of the process's scratch folder (the same name is reused
// across runs) and returns its path as a client passes it.
std::u16string ScratchFile(const std::string& name, std::span<const std::uint8_t> bytes);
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
// The SDK object's state written the older way.
Bytes SavedLegacyStream(CQelIRSDK& sdk);
// Writes the bytes as a scratch file of that name and opens it in the SDK object as a
// client does (OpenImgFile); the SDK's error code.
LONG OpenImage(CQelIRSDK& sdk, const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace qelfuzz
