// qeldemo <folder>: creates an SDK object through the registry, shows its version and
// the events it sends, saves its state to <folder>/state.irsdk and loads that file into a
// second object; then writes synthetic FFF scenes to <folder> and shows each through the
// SDK's image interfaces (see DemoImages.h) and measures each (see DemoAnalysis.h).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "DemoAnalysis.h"
#include "DemoImages.h"
#include "DemoLegacy.h"
#include "QELSDK.h"
#include "com/atl.h"
#include "objbase.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

// Prints every Updated event with its four declared arguments.
class UpdatedPrinter : public _IQelMgrEventsSink {
public:
    // The label is held as a raw pointer and never copied, so the string it points to must outlive
    // the printer; Run passes string literals through Subscribed, which last for the whole
    // program.
    explicit UpdatedPrinter(const char* label) : label_(label) {}
    // The SDK object calls this for each event once the sink is advised; each LONG is cast to long
    // so that it matches %ld.
    void Updated(LONG nMsg, LONG nEvents, LONG wParam, LONG lParam) override
    {
        std::printf("  %s: Updated(nMsg=%ld, nEvents=%ld, wParam=%ld, lParam=%ld)\n", label_, static_cast<long>(nMsg),
                    static_cast<long>(nEvents), static_cast<long>(wParam), static_cast<long>(lParam));
    }

private:
    const char* label_;
};

// Prints a failed HRESULT in hex to stderr and returns false, so that a caller can write `if
// (!Check(...)) return 2;`. Success codes such as S_FALSE also pass, because SUCCEEDED tests only
// the sign bit.
bool Check(HRESULT hr, const char* what)
{
    if (SUCCEEDED(hr)) return true;
    std::fprintf(stderr, "qeldemo: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return false;
}

// An SDK object with a printing sink connected to its _IQelMgrEvents.
class Subscribed {
public:
    explicit Subscribed(const char* label) : sink_(label) {}
    // Unadvise runs only if Create got as far as finding the connection point. Members are
    // destroyed in reverse order after this body, so sink_ is destroyed last, after point_ and
    // sdk_ have been released.
    ~Subscribed()
    {
        if (point_) point_->Unadvise(cookie_);
    }

    // The steps run in a fixed order: create the object, ask it for IConnectionPointContainer,
    // find the _IQelMgrEvents point, then advise the sink. The first failure returns false, and
    // the later members stay empty.
    bool Create(const CLSID& clsid)
    {
        // CComPtr's operator& hands CoCreateInstance the address of its empty pointer, so Create
        // must run only once on each Subscribed.
        if (!Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelIRSDK,
                                    reinterpret_cast<void**>(&sdk_)),
                   "creating QELSDK.QelIRSDK"))
            return false;
        CComPtr<IConnectionPointContainer> container;
        if (!Check(sdk_.QueryInterface(&container), "asking for its connection points")) return false;
        if (!Check(container->FindConnectionPoint(IID__IQelMgrEvents, &point_), "finding _IQelMgrEvents"))
            return false;
        // The sink is a member, not a heap object, so it must stay alive for as long as the
        // connection lasts; the destructor's Unadvise ends the connection before sink_ is
        // destroyed.
        return Check(point_->Advise(static_cast<IDispatch*>(&sink_), &cookie_), "subscribing to _IQelMgrEvents");
    }
    // Both accessors return the pointer without AddRef, so it is valid only while this Subscribed
    // lives.
    IQelIRSDK* operator->() const { return sdk_; }
    IQelIRSDK* get() const { return sdk_; }

private:
    UpdatedPrinter sink_;
    CComPtr<IQelIRSDK> sdk_;
    CComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

// Copies an HGLOBAL-backed stream into a vector. The length comes from Stat, because the global
// block can be larger than the data written. The seek position does not matter, since the block is
// read directly. Any failure gives an empty vector.
std::vector<BYTE> StreamContents(IStream* stream)
{
    HGLOBAL memory = nullptr;
    if (FAILED(GetHGlobalFromStream(stream, &memory))) return {};
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
    const auto* p = static_cast<const BYTE*>(GlobalLock(memory));
    if (!p) return {};
    std::vector<BYTE> bytes(p, p + static_cast<size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
    return bytes;
}

// Written beside the target and renamed over it, so an old file is never half replaced.
bool WriteFileBytes(const fs::path& path, const std::vector<BYTE>& bytes)
{
    // The temporary file sits in the same folder (state.irsdk.tmp), so the rename stays on one
    // volume.
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // This check catches a failed open as well as a failed write. The enclosing block closes
        // the file before the rename.
        if (!out) return false;
    }
    std::error_code ec;
    // The rename replaces an existing target. If it fails, the .tmp file is left behind and false
    // is returned.
    fs::rename(temp, path, ec);
    return !ec;
}

bool ReadFileBytes(const fs::path& path, std::vector<BYTE>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // In binary mode istreambuf_iterator copies every byte, including whitespace and zero bytes.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Exit codes: 1 for a folder or file failure, 2 for a failed COM call, and 3 when save or load
// reports a nonzero plError. Otherwise the first nonzero result of the three show steps is
// returned.
int Run(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "qeldemo: cannot create %s: %s\n", folder.string().c_str(), ec.message().c_str());
        return 1;
    }

    CLSID clsid{};
    // The ProgID is resolved through the registry, so an unregistered server ends the run here
    // with code 2.
    if (!Check(CLSIDFromProgID(u"QELSDK.QelIRSDK", &clsid), "looking up QELSDK.QelIRSDK")) return 2;
    // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
    OLECHAR text[40];
    StringFromGUID2(clsid, text, 40);
    std::printf("QELSDK.QelIRSDK is class %s\n", win::WideToUtf8(text).c_str());

    Subscribed first("first object");
    if (!first.Create(clsid)) return 2;
    std::printf("created the first SDK object and subscribed to its _IQelMgrEvents\n");

    CComBSTR version;
    if (!Check(first->GetVersion(&version), "GetVersion")) return 2;
    std::printf("version: %s\n", win::WideToUtf8(version.View()).c_str());

    CComPtr<IQelEventMgr> events;
    if (!Check(first.get()->QueryInterface(IID_IQelEventMgr, reinterpret_cast<void**>(&events)), "IQelEventMgr"))
        return 2;
    SHORT advise = 0;
    // Switches notifications off and on, reading the value back after each change. The getter's
    // result is not checked, so advise keeps its previous value if a read fails. The sequence ends
    // with notifications on, so later events reach the sinks.
    if (!Check(events->put_AdviseClients(0), "AdviseClients = 0")) return 2;
    events->get_AdviseClients(&advise);
    std::printf("AdviseClients switched off: %d\n", advise);
    if (!Check(events->put_AdviseClients(1), "AdviseClients = 1")) return 2;
    events->get_AdviseClients(&advise);
    std::printf("AdviseClients switched on: %d\n", advise);

    CComPtr<IStream> saved;
    // TRUE makes the stream free its memory on its final release, which is why the bytes are
    // copied out rather than referenced.
    if (!Check(CreateStreamOnHGlobal(nullptr, TRUE, &saved), "creating a memory stream")) return 2;
    // Starting at -1 means a save that succeeds without writing plError still counts as an SDK
    // failure and returns 3.
    LONG error = -1;
    if (!Check(first->PersistStreamSave(saved, VARIANT_TRUE, nullptr, &error), "PersistStreamSave")) return 2;
    std::printf("PersistStreamSave: plError %ld\n", static_cast<long>(error));
    if (error != 0) return 3;
    const std::vector<BYTE> bytes = StreamContents(saved);
    const fs::path file = folder / "state.irsdk";
    if (!WriteFileBytes(file, bytes)) {
        std::fprintf(stderr, "qeldemo: cannot write %s\n", file.string().c_str());
        return 1;
    }
    std::printf("wrote %zu bytes to %s\n", bytes.size(), file.string().c_str());

    Subscribed second("second object");
    if (!second.Create(clsid)) return 2;
    std::printf("created the second SDK object and subscribed to its _IQelMgrEvents\n");
    std::vector<BYTE> stored;
    if (!ReadFileBytes(file, stored)) {
        std::fprintf(stderr, "qeldemo: cannot read %s\n", file.string().c_str());
        return 1;
    }
    CComPtr<IStream> loading;
    if (!Check(CreateStreamOnHGlobal(nullptr, TRUE, &loading), "creating a memory stream")) return 2;
    ULONG written = 0;
    if (!Check(loading->Write(stored.data(), static_cast<ULONG>(stored.size()), &written), "filling the stream"))
        return 2;
    LARGE_INTEGER zero{};
    // Write leaves the position at the end, and the load reads from the current position, so the
    // stream is rewound first.
    loading->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::printf("loading %s into the second object\n", file.string().c_str());
    // Reset to -1 for the same reason as before the save.
    error = -1;
    if (!Check(second->PersistStreamLoad(loading, nullptr, &error), "PersistStreamLoad")) return 2;
    std::printf("PersistStreamLoad: plError %ld\n", static_cast<long>(error));
    if (error != 0) return 3;

    // All three steps run even if an earlier one fails. The returned code is the first nonzero one
    // in the order images, analyses, legacy.
    const int images = qeldemo::ShowImages(folder, clsid);
    const int analyses = qeldemo::ShowAnalyses(folder, clsid);
    const int legacy = qeldemo::ShowLegacyImages(folder, clsid);
    if (images != 0) return images;
    return analyses != 0 ? analyses : legacy;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qeldemo <output folder>\n");
        return 1;
    }
    // Run's COM smart pointers and Subscribed objects are all destroyed inside Run, so each one is
    // released before CoUninitialize.
    CoInitialize(nullptr);
    const int rc = Run(argv[1]);
    CoUninitialize();
    return rc;
}
