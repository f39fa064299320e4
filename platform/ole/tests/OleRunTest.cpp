// Running an object: through IRunnableObject when it has one, else it runs already.
#include <gtest/gtest.h>

#include "com/atl.h"
#include "ole/ole2.h"
#include "testing/support.h"

namespace {

// A fake runnable object that counts its Run calls and returns whatever answer the test sets. The
// test uses it to check that OleRun calls Run and hands back its result.
class Runnable : public IRunnableObject {
public:
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<Runnable, IRunnableObject>()};

    HRESULT STDMETHODCALLTYPE GetRunningClass(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Run(IBindCtx* pbc) override
    {
        ++runs;
        // Records whether a bind context came in; the test expects OleRun to pass none.
        sawBindContext = pbc != nullptr;
        return answer;
    }
    // Counts as running once Run has been called, whatever Run returned.
    BOOL STDMETHODCALLTYPE IsRunning() override { return runs > 0; }
    HRESULT STDMETHODCALLTYPE LockRunning(BOOL, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetContainedObject(BOOL) override { return S_OK; }

    int runs = 0;
    bool sawBindContext = false;
    HRESULT answer = S_OK;
};

// An object without IRunnableObject: a plain stream will do.
TEST(OleRunTest, AnObjectThatCannotBeRunIsRunning)
{
    CComPtr<IStream> stream;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    EXPECT_HR(S_OK, OleRun(stream));
    // A null object is refused rather than counted as already running.
    EXPECT_HR(E_INVALIDARG, OleRun(nullptr));
}

TEST(OleRunTest, RunsARunnableObjectAndPassesItsAnswerOn)
{
    // Each answer must come back from OleRun unchanged: S_OK, another success code, and two
    // failures.
    for (const HRESULT answer : {S_OK, S_FALSE, E_OUTOFMEMORY, OLE_E_NOTRUNNING}) {
        SCOPED_TRACE(qeltest::HResultText(answer));
        com::Object<Runnable>* object = nullptr;
        // The new object starts with one reference, so the final Release must bring it to zero.
        ASSERT_HR(S_OK, com::Object<Runnable>::CreateInstance(&object));
        object->answer = answer;
        EXPECT_HR(answer, OleRun(static_cast<IRunnableObject*>(object)));
        EXPECT_EQ(1, object->runs);
        EXPECT_FALSE(object->sawBindContext);
        // OleRun keeps no reference.
        EXPECT_EQ(0u, object->Release());
    }
}

}  // namespace
