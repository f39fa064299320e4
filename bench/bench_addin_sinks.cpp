// The add-in's viewer sink hears every Updated of every viewer, at each mouse move of a
// measurement drag: 10,000 Updated events fired through a viewer's connection point at the
// add-in's sink, beside the same events fired at an empty sink of the same generated base.
#include <initializer_list>
#include <memory>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ControlSinks.h"
#include "QelGraphics.h"
#include "TavWordAddinObject.h"
#include "com/atl.h"
#include "com/connpoint.h"

namespace {

constexpr int kEvents = 10000;

// A viewer as far as its events go: the connection point the sinks attach to.
class EventSource : public com::DualImpl<IQelIRViewer3, IQelIRViewer3NotImpl>, public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<EventSource, IQelIRViewer3>(),
        com::Entry<EventSource, IQelIRViewer3, IQelIRViewer>(),
        com::Entry<EventSource, IQelIRViewer3, IDispatch>(),
        com::Entry<EventSource, IConnectionPointContainer>(),
    };
    HRESULT STDMETHODCALLTYPE DisconnectClients(LONG* error) override
    {
        *error = 0;
        return S_OK;
    }
    void FireUpdates()
    {
        for (int i = 0; i < kEvents; ++i) _IQelIRViewerEvents::Fire_Updated(events, 7, 1, i, 0, 0);
    }
    com::ConnectionPoint events{*this, IID__IQelIRViewerEvents};
};

// Hears nothing: the generated base's own empty handlers.
class EmptySink final : public _IQelIRViewerEventsSink {};

struct Scene {
    Scene()
    {
        if (FAILED(com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                    reinterpret_cast<void**>(&addIn))))
            return;
        for (CComPtr<com::Object<EventSource>>* source : {std::addressof(addInSource), std::addressof(emptySource)}) {
            com::Object<EventSource>* made = nullptr;
            if (FAILED(com::Object<EventSource>::CreateInstance(&made))) return;
            source->Attach(made);
        }
        sink = std::make_unique<CIRViewerSink>(static_cast<IQelIRViewer3*>(addInSource.p),
                                               static_cast<CTavWordAddinObject*>(addIn.p));
        DWORD cookie = 0;
        ok = SUCCEEDED(sink->Advise()) &&
             SUCCEEDED(emptySource->events.Advise(static_cast<IDispatch*>(&empty), &cookie));
    }
    bool ok = false;
    CComPtr<ITavWordAddinObject> addIn;
    CComPtr<com::Object<EventSource>> addInSource;
    CComPtr<com::Object<EventSource>> emptySource;
    EmptySink empty;
    std::unique_ptr<CIRViewerSink> sink;
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_AddinViewerSinkUpdated(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("the sinks could not be connected");
        return;
    }
    state.counters["events"] = kEvents;
    qelbench::MeasureBeside(
        state, [&] { s.emptySource->FireUpdates(); }, "ratio_to_empty_sink", 0, [&] { s.addInSource->FireUpdates(); });
}

const bool kBounded =
    qelbench::SetBound("BM_AddinViewerSinkUpdated", 1.5, "10,000 Updated at an empty sink of the same base");

}  // namespace

BENCHMARK(BM_AddinViewerSinkUpdated);

QEL_BENCH_MAIN()
