// Listing the quick-report templates: the ".dot" files of the "IR" folder in the word
// processor's user-templates folder, found through a running word processor or one
// started and ended for the count.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "QelQuickReport.h"
#include "QuickReportTestSupport.h"
#include "WordSession.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;

class CountTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HR(S_OK, qrtest::Register("QelQuickReport.so"));
        ASSERT_HR(S_OK, qrtest::Register("QelWord.so"));
        // The user's templates folder, as the word processor's options name it.
        const std::u16string folder = dir.wide("Templates");
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office\\Word\\Options", 0,
                                                 nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegSetValueExW(key, u"UserTemplates", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
        fs::create_directories(dir / "Templates" / "IR" / "old.dot.d");
        for (const char* name : {"Survey.dot", "Roof.dot", "notes.txt", "Survey.dotx"})
            qrtest::WriteBytes(dir / "Templates" / "IR" / name, "t");
        qrtest::WriteBytes(dir / "Templates" / "Normal.dot", "t");
        expected = {(dir / "Templates" / "IR" / "Roof.dot").string(), (dir / "Templates" / "IR" / "Survey.dot").string()};
        CoCreateInstance(CLSID_QuickReportMgr, nullptr, CLSCTX_INPROC_SERVER, IID_IQuickReportMgr,
                         reinterpret_cast<void**>(&mgr));
        ASSERT_TRUE(mgr);
        win::SetSleepRecording(true);
    }
    void TearDown() override
    {
        win::SetSleepRecording(false);
        mgr.Release();
        CComVariant save(static_cast<int>(Word::wdDoNotSaveChanges));
        if (word) word->app()->Quit(&save, nullptr, nullptr);
    }
    // Every entry of the manager's list, in its order, then sorted as given back.
    std::vector<std::string> Listed(LONG count)
    {
        std::vector<std::string> out;
        for (LONG i = 0; i < count; ++i) {
            BSTR path = nullptr;
            EXPECT_HR(S_OK, mgr->GetTemplate(i, &path));
            out.push_back(path ? win::WideToUtf8(std::u16string(path, SysStringLen(path))) : "(null)");
            SysFreeString(path);
        }
        return out;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }

    qeltest::TempDir dir;
    std::vector<std::string> expected;
    CComPtr<IQuickReportMgr> mgr;
    std::unique_ptr<wordtest::WordSession> word;
};

TEST_F(CountTemplates, AWordProcessorNotRunningIsStartedForTheCountAndEnded)
{
    ASSERT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
    LONG count = -1;
    EXPECT_HR(S_OK, mgr->CountTemplates(&count));
    EXPECT_EQ(2, count);
    // Ten looks for a running one, then it was started; it is gone again.
    EXPECT_EQ((std::vector<DWORD>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45}), win::RecordedSleeps());
    EXPECT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
    EXPECT_EQ(expected, Sorted(Listed(count)));
}

TEST_F(CountTemplates, ARunningWordProcessorIsLeftRunning)
{
    word = std::make_unique<wordtest::WordSession>();
    LONG count = -1;
    EXPECT_HR(S_OK, mgr->CountTemplates(&count));
    EXPECT_EQ(2, count);
    EXPECT_TRUE(win::RecordedSleeps().empty());
    VARIANT_BOOL visible = VARIANT_TRUE;
    // The word processor still runs.
    EXPECT_HR(S_OK, word->app()->get_Visible(&visible));
}

// Every count appends: the list then holds each template twice, and every index below
// twice the count answers.
TEST_F(CountTemplates, CountingTwiceListsEveryTemplateTwice)
{
    word = std::make_unique<wordtest::WordSession>();
    LONG first = -1;
    LONG second = -1;
    EXPECT_HR(S_OK, mgr->CountTemplates(&first));
    EXPECT_HR(S_OK, mgr->CountTemplates(&second));
    EXPECT_EQ(2, first);
    EXPECT_EQ(2, second);
    const std::vector<std::string> listed = Listed(4);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 2),
              std::vector<std::string>(listed.begin() + 2, listed.end()));
    EXPECT_EQ(expected, Sorted({listed[0], listed[1]}));
}

TEST_F(CountTemplates, GetTemplateAnswersEPointerForEveryBadIndexAndNullPointer)
{
    word = std::make_unique<wordtest::WordSession>();
    // The first GetTemplate counts by itself.
    BSTR path = nullptr;
    EXPECT_HR(S_OK, mgr->GetTemplate(1, &path));
    EXPECT_NE(nullptr, path);
    SysFreeString(path);
    const LONG indexes[] = {-1, 2, 3, INT_MAX, INT_MIN};
    for (const LONG index : indexes) {
        SCOPED_TRACE(index);
        path = reinterpret_cast<BSTR>(0x1);
        EXPECT_HR(E_POINTER, mgr->GetTemplate(index, &path));
        EXPECT_EQ(nullptr, path) << index;
    }
    EXPECT_HR(E_POINTER, mgr->GetTemplate(0, nullptr));
    EXPECT_HR(E_POINTER, mgr->CountTemplates(nullptr));
}

// No word processor to be had: E_UNEXPECTED, the count written as 0 all the same.
TEST_F(CountTemplates, WithoutAWordProcessorTheCountFailsAsUnexpected)
{
    ASSERT_HR(S_OK, qrtest::CallServerEntry("QelWord.so", "DllUnregisterServer"));
    LONG count = 7;
    EXPECT_HR(E_UNEXPECTED, mgr->CountTemplates(&count));
    EXPECT_EQ(0, count);
    BSTR path = reinterpret_cast<BSTR>(0x1);
    EXPECT_HR(E_POINTER, mgr->GetTemplate(0, &path));
}

}  // namespace
