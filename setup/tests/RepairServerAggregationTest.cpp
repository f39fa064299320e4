// The template-repair server made inside an outer object: the pair answers as one object
// through CoCreateInstance, its events connect through the outer identity, and the inner
// object's last reference quits the word processor it started.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TavOfficeTools.h"
#include "com/atl.h"
#include "objbase.h"
#include "testing/support.h"
#include "win/text.h"
#include "word/wrappers.h"
#include "testing/outer.h"

namespace aggregation_test {

// True only when regsvr32 exits with 0 for the module in the test bin folder.
bool RegisterServerModule(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

// Keeps each event's template name in order; a null name is kept as an empty string.
class Lines final : public _ITavRepairTmplEventsSink {
public:
    void ReparingTemplate(BSTR name) override { lines.emplace_back(name ? name : u""); }
    std::vector<std::u16string> lines;
};

class RepairServerAggregation : public ::testing::Test {
protected:
    // Runs once for the suite; the result is kept so that each SetUp fails its own test instead of
    // the suite stopping.
    static void SetUpTestSuite()
    {
        registered_ = RegisterServerModule("QelWord.so") && RegisterServerModule("TavOfficeTools.so");
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the servers";
        // TMPDIR points at this test's temporary folder until TearDown; an earlier value that was
        // set but empty is unset rather than restored.
        if (const char* previous = std::getenv("TMPDIR")) previousTmp_ = previous;
        setenv("TMPDIR", temp_.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (previousTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp_.c_str(), 1);
    }

    qeltest::TempDir temp_;
    std::string previousTmp_;
    static bool registered_;
};

bool RepairServerAggregation::registered_ = false;

TEST_F(RepairServerAggregation, TheFactoryAcceptsAnOuterObjectAskingForIUnknownOnly)
{
    qeltest::OuterUnknown outer;
    // Non-null beforehand, so the check below shows the refused call cleared the out pointer.
    void* out = reinterpret_cast<void*>(1);
    // With an outer object, any interface but IUnknown must be refused with CLASS_E_NOAGGREGATION.
    EXPECT_HR(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_TavRepairTmpl, &outer, CLSCTX_INPROC_SERVER, IID_ITavRepairTmpl, &out));
    EXPECT_EQ(nullptr, out);
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_TavRepairTmpl, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&outer.inner)));
    // The counts here, 1, then 2 after the query, and 1 again after the releases, show that
    // interfaces reached through the pair count on the outer object.
    EXPECT_EQ(1u, outer.refs);

    ITavRepairTmpl* repair = nullptr;
    ASSERT_HR(S_OK, outer.QueryInterface(IID_ITavRepairTmpl, reinterpret_cast<void**>(&repair)));
    EXPECT_EQ(2u, outer.refs);
    // Every interface of the pair answers the outer identity.
    IUnknown* identity = nullptr;
    ASSERT_HR(S_OK, repair->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();
    SHORT value = 0;
    EXPECT_HR(S_OK, repair->get_BackupTemplates(&value));
    EXPECT_EQ(1, value);

    // Events connect through the outer object and reach the sink.
    IConnectionPointContainer* container = nullptr;
    ASSERT_HR(S_OK, repair->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    IConnectionPoint* point = nullptr;
    ASSERT_HR(S_OK, container->FindConnectionPoint(IID__ITavRepairTmplEvents, &point));
    IConnectionPointContainer* back = nullptr;
    ASSERT_HR(S_OK, point->GetConnectionPointContainer(&back));
    // The point hands back the very container reached through the outer object.
    EXPECT_EQ(container, back);
    back->Release();
    Lines sink;
    DWORD cookie = 0;
    ASSERT_HR(S_OK, point->Advise(&sink, &cookie));
    // An empty folder yields only the back-up event, no upgrade line.
    qeltest::TempDir empty;
    ASSERT_HR(S_OK, repair->put_TemplatePath(CComBSTR(win::Utf8ToWide(empty.path().string()).c_str())));
    ASSERT_HR(S_OK, repair->RepairTemplates());
    EXPECT_EQ(std::vector<std::u16string>{u"Backup templates"}, sink.lines);
    EXPECT_HR(S_OK, point->Unadvise(cookie));
    point->Release();
    container->Release();
    repair->Release();
    EXPECT_EQ(1u, outer.refs);
    // The inner object's own reference is its last, so this release returns 0 and ends it.
    EXPECT_EQ(0u, outer.inner->Release());
}

TEST_F(RepairServerAggregation, TheInnerObjectsLastReferenceQuitsItsWordProcessor)
{
    qeltest::OuterUnknown outer;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_TavRepairTmpl, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&outer.inner)));
    ITavRepairTmpl* repair = nullptr;
    ASSERT_HR(S_OK, outer.QueryInterface(IID_ITavRepairTmpl, reinterpret_cast<void**>(&repair)));
    LONG result = -1;
    ASSERT_HR(S_OK, repair->Initialize(&result));
    EXPECT_EQ(0, result);
    repair->Release();
    // The word processor started by Initialize stays up after the interface is released, since
    // that release only drops the outer count.
    EXPECT_NE(nullptr, FindWindowW(u"OpusApp", nullptr));
    // Releases through the outer object never end the inner one; its own last one does.
    EXPECT_EQ(0u, outer.inner->Release());
    EXPECT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
}

}  // namespace aggregation_test
