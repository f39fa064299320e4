// What the sound component's suites share: an image file that holds a sound and nothing
// else, and a fixture that gives an SDK object's sound component that file and a temporary
// folder of the test's own. Each suite makes the windows its notices go to.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../../../tests/SdkTestSupport.h"
#include "QelError.h"
#include "QelSound.h"
#include "SoundServer.h"
#include "imagefile/ImgFile.h"
#include "testing/support.h"

namespace soundtest {

using sdktest::Bytes;

// An image file holding a sound and nothing else.
class CSoundFile : public CImgFile {
public:
    CSoundFile(LONG format, Bytes sound) : CImgFile(0, nullptr), format(format), sound(std::move(sound)) {}
    LONG SetRawData(const BYTE*, DWORD&, BOOL) override { return QERR_FAILED; }
    DWORD GetRawDataSize() override { return 0; }
    LONG GetRawData(BYTE*, DWORD) override { return QERR_FAILED; }
    CIRImage* CreateImage() override { return nullptr; }
    BOOL HasSoundBlock() override { return !sound.empty(); }
    LONG GetSoundSize() override { return static_cast<LONG>(sound.size()); }
    LONG GetSound(BYTE* out, DWORD n) override
    {
        if (sound.empty()) return CImgFile::GetSound(out, n);
        if (n < sound.size()) return QERR_FAILED;
        std::memcpy(out, sound.data(), sound.size());
        return QERR_OK;
    }
    LONG GetSoundFormat() override { return format; }
    LONG SetSound(const BYTE* data, DWORD n) override
    {
        sound.assign(data, data + n);
        ++setSoundCalls;
        return QERR_OK;
    }

    LONG format;
    Bytes sound;
    int setSoundCalls = 0;
};

class SoundComponentTest : public ::testing::Test {
protected:
    // The component's temporary files go to TMPDIR: the test's own folder while it runs. An
    // earlier test's media worker may still read the environment as it connects, so it is
    // changed only once the workers are done with it.
    void SetUp() override
    {
        mcitest::WaitForSoundWorkers();
        if (const char* old = std::getenv("TMPDIR")) oldTmp = old, hadTmp = true;
        setenv("TMPDIR", tmp.path().c_str(), 1);
        sdk = std::make_unique<sdktest::Sdk>();
        Sound().SetFileSource([this] { return file.get(); });
    }

    void TearDown() override
    {
        sdk.reset();
        mcitest::WaitForSoundWorkers();
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    CQelSound& Sound() { return **sdk; }

    // A new image arrives: its file holds the sound given (none when empty).
    void NewImage(LONG format, Bytes sound)
    {
        file = std::make_unique<CSoundFile>(format, std::move(sound));
        (*sdk)->EventMgr().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    }

    LONG Call(HRESULT (CQelSound::*method)(LONG*))
    {
        LONG err = -1;
        EXPECT_HR(S_OK, (Sound().*method)(&err));
        return err;
    }

    qeltest::TempDir tmp;
    std::string oldTmp;
    bool hadTmp = false;
    std::unique_ptr<CSoundFile> file;
    std::unique_ptr<sdktest::Sdk> sdk;
};

}  // namespace soundtest
