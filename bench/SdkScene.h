// A real SDK object in the benchmark's process with a synthetic 160 x 120 FFF image opened
// from a temporary folder of its own, which goes with the object.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "FffSynth.h"
#include "QelIRSDK.h"
#include "com/bstr.h"
#include "win/text.h"

namespace qelbench {

class OpenedSdk {
public:
    // `name` names the temporary folder (/tmp/qel-bench-<name>-XXXXXX).
    explicit OpenedSdk(const std::string& name)
    {
        std::string pattern = "/tmp/qel-bench-" + name + "-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        fffsynth::Options options;
        options.width = 160;
        options.height = 120;
        const std::filesystem::path file = dir / "scene.fff";
        if (!fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options))) return;
        if (FAILED(com::Object<CQelIRSDK>::CreateInstance(&sdk))) return;
        IQelImage* image = static_cast<IQelImage6*>(sdk);
        LONG error = 0;
        CComBSTR path(win::Utf8ToWide(file.string()));
        ok = SUCCEEDED(image->OpenImgFile(path, &error)) && error == 0;
    }
    ~OpenedSdk()
    {
        if (sdk) static_cast<IQelIRSDK*>(sdk)->Release();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    OpenedSdk(const OpenedSdk&) = delete;
    OpenedSdk& operator=(const OpenedSdk&) = delete;

    std::filesystem::path dir;
    com::Object<CQelIRSDK>* sdk = nullptr;
    bool ok = false;  // the image is open
};

}  // namespace qelbench
