/*
 * Creates a CQelIRSDK COM object in the test process and keeps it in sdk_, which the destructor
 * releases through IQelIRSDK. Open writes the synthetic FFF image built from the options into the
 * temporary folder and opens it through IQelImage::OpenImgFile. It returns the SDK's error code,
 * or -1 when there is no object or the file cannot be written. The constructor opens the first
 * image and counts any failure as a test failure.
 */
#include "InProcessSdk.h"

#include <gtest/gtest.h>

#include "QelIRSDK.h"
#include "com/atl.h"
#include "win/text.h"

namespace sdktesting {

InProcessSdk::InProcessSdk(const fffsynth::Options& image, const std::string& fileName)
{
    com::Object<CQelIRSDK>* object = nullptr;
    EXPECT_EQ(S_OK, com::Object<CQelIRSDK>::CreateInstance(&object));
    sdk_ = object;
    EXPECT_EQ(0, Open(image, fileName)) << "the synthetic image does not open";
}

InProcessSdk::~InProcessSdk()
{
    if (sdk_) static_cast<IQelIRSDK*>(sdk_)->Release();
}

IUnknown* InProcessSdk::Unknown() const { return static_cast<IQelIRSDK*>(sdk_); }

LONG InProcessSdk::Open(const fffsynth::Options& image, const std::string& fileName)
{
    if (!sdk_) return -1;
    path_ = (dir_ / fileName).string();
    if (!fffsynth::WriteFile(path_, fffsynth::BuildFff(image))) {
        ADD_FAILURE() << "cannot write " << path_;
        return -1;
    }
    CComBSTR wide(dir_.wide(fileName));
    LONG error = -1;
    // error starts at -1, so a call that never writes it is not taken for success.
    EXPECT_EQ(S_OK, static_cast<IQelImage*>(static_cast<IQelImage6*>(sdk_))->OpenImgFile(wide, &error));
    return error;
}

}  // namespace sdktesting
