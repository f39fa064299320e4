// A real SDK object made in the test process, without registration, with a synthetic FFF
// image written to a temporary folder and opened through IQelImage::OpenImgFile as a
// client opens one. The dialog manager's and the result tables' tests build on it.
#pragma once

#include <string>

#include "FffSynth.h"
#include "QELSDK.h"
#include "testing/support.h"

class CQelIRSDK;

namespace sdktesting {

class InProcessSdk {
public:
    // Opens the image of `image` written as `fileName`; a failure is a test failure.
    explicit InProcessSdk(const fffsynth::Options& image = {}, const std::string& fileName = "scene.fff");
    ~InProcessSdk();
    InProcessSdk(const InProcessSdk&) = delete;
    InProcessSdk& operator=(const InProcessSdk&) = delete;

    CQelIRSDK& Object() const { return *sdk_; }
    IUnknown* Unknown() const;
    // Writes another synthetic image into the folder and opens it in the same object; the
    // SDK's error code (0 when it opened).
    LONG Open(const fffsynth::Options& image, const std::string& fileName);
    // The folder the images are written to, and the path of the one opened last.
    const qeltest::TempDir& Dir() const { return dir_; }
    const std::string& ImagePath() const { return path_; }

private:
    qeltest::TempDir dir_;
    CQelIRSDK* sdk_ = nullptr;
    std::string path_;
};

}  // namespace sdktesting
