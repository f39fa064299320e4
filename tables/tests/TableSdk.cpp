/*
 * Owns an in-process CQelIRSDK with a synthetic image opened, and wraps the analysis and isotherm
 * calls the table tests make. The constructor creates the object, writes scene.fff with the given
 * text comments into the temporary directory, then opens it. Failed steps are reported through
 * EXPECT and do not stop the test.
 */
#include "TableSdk.h"

#include <gtest/gtest.h>

#include "FffSynth.h"
#include "QelIRSDK.h"

namespace tabletest {

TableSdk::TableSdk(const std::vector<std::pair<std::string, std::string>>& comments)
{
    com::Object<CQelIRSDK>* object = nullptr;
    EXPECT_EQ(S_OK, com::Object<CQelIRSDK>::CreateInstance(&object));
    sdk_ = object;
    fffsynth::Options options;
    options.comments = comments;
    const std::string path = (dir_ / "scene.fff").string();
    EXPECT_TRUE(fffsynth::WriteFile(path, fffsynth::BuildFff(options)));
    CComBSTR wide(dir_.wide("scene.fff"));
    // -1 until OpenImgFile writes it, so a call that never sets it fails the check.
    LONG error = -1;
    EXPECT_EQ(S_OK, static_cast<IQelImage*>(static_cast<IQelImage6*>(sdk_))->OpenImgFile(wide, &error));
    EXPECT_EQ(0, error) << "the synthetic image does not open";
}

TableSdk::~TableSdk()
{
    // The destructor body runs before dir_ is destroyed, so the SDK is released while its image
    // file still exists.
    if (sdk_) static_cast<IQelIRSDK*>(sdk_)->Release();
}

IUnknown* TableSdk::Unknown() const { return static_cast<IQelIRSDK*>(sdk_); }
IQelAnalysis* TableSdk::Analysis() const { return static_cast<IQelAnalysis4*>(sdk_); }
IQelIsotherm* TableSdk::Isotherm() const { return sdk_; }

LONG TableSdk::AddSpot(short x, short y)
{
    LONG id = 0, error = -1;
    EXPECT_EQ(S_OK, Analysis()->AddSpot(x, y, &id, &error));
    EXPECT_EQ(0, error);
    return id;
}

LONG TableSdk::AddLine(short x1, short y1, short x2, short y2)
{
    LONG id = 0, error = -1;
    EXPECT_EQ(S_OK, Analysis()->AddLine(x1, y1, x2, y2, &id, &error));
    EXPECT_EQ(0, error);
    return id;
}

LONG TableSdk::AddEllipse(short x1, short y1, short x2, short y2)
{
    LONG id = 0, error = -1;
    EXPECT_EQ(S_OK, Analysis()->AddEllipse(x1, y1, x2, y2, &id, &error));
    EXPECT_EQ(0, error);
    return id;
}

LONG TableSdk::AddIsotherm(long type)
{
    LONG error = -1;
    EXPECT_EQ(S_OK, Isotherm()->Add(type, &error));
    EXPECT_EQ(0, error);
    SHORT count = 0;
    Isotherm()->GetCount(&count, &error);
    LONG id = -1;
    // The new isotherm's id is read from the last index, count - 1.
    Isotherm()->GetIdFromIndex(static_cast<SHORT>(count - 1), &id, &error);
    return id;
}

}  // namespace tabletest
