// An SDK object with a synthetic IR image open, laid out in a 640 x 480 view, driven by
// mouse and keys through IQelGUI as a display control drives it; it records the gestures
// (QelIRSDKHint), the cursor codes and the hints the analysis component posts.
#pragma once

#include <memory>
#include <vector>

#include "../../../tests/SdkTestSupport.h"
#include "FffSynth.h"
#include "QelAnalysis.h"
#include "testing/support.h"

namespace anatest {

struct Gesture {
    LONG hint;
    LONG wParam;
    LONG lParam;
    bool operator==(const Gesture&) const = default;
};

class GuiSink : public _IQelGUIEventsSink {
public:
    void QelIRSDKHint(LONG nHint, LONG wParam, LONG lParam) override { gestures.push_back({nHint, wParam, lParam}); }
    void SetQelMouseCursor(SHORT nCursor) override { cursors.push_back(nCursor); }
    std::vector<Gesture> gestures;
    std::vector<SHORT> cursors;
};

class Session {
public:
    Session(int width = 160, int height = 120);
    // An image written with the given options (its stored measurements, say).
    explicit Session(const fffsynth::Options& options);
    ~Session();

    CQelIRSDK& sdk() { return *m_sdk; }
    CQelAnalysis& ana() { return m_sdk->Analysis(); }
    IQelGUI3* gui() { return static_cast<IQelGUI3*>(&*m_sdk); }
    // Lays the view out again (a repaint of the host).
    void Frame();
    // The window point of an image pixel.
    POINT At(LONG x, LONG y) const;

    LONG Down(LONG x, LONG y, LONG keys = MK_LBUTTON);
    LONG Move(LONG x, LONG y, LONG keys = 0);
    LONG Up(LONG x, LONG y, LONG keys = 0);
    LONG DblClk(LONG x, LONG y, LONG keys = MK_LBUTTON);
    LONG RDown(LONG x, LONG y, LONG keys = MK_RBUTTON);
    LONG Key(LONG vk);
    // A press, a move and a release.
    void Drag(LONG x0, LONG y0, LONG x1, LONG y1, LONG keys = 0);
    void SetTool(LONG tool);

    // Hints the component posted (message 101 or 100), in order.
    std::vector<sdktest::SeenHint> Posted() const;
    GuiSink& sink() { return *m_sink; }
    // Ids of the filed items in ascending order.
    std::vector<LONG> Ids() const { return m_sdk->Analysis().GetContext().GetIds(); }
    CAnaTool* Tool(LONG id) const { return m_sdk->Analysis().GetContext().GetTool(id); }
    std::u16string Label(LONG id) const;
    // A point where the measurement's own body (not its label, not a handle) is hit.
    POINT Body(LONG id) const;

private:
    qeltest::TempDir m_dir;
    GuiSink m_sinkObject;
    sdktest::Sdk m_sdk;
    std::unique_ptr<sdktest::RecordingReceiver> m_receiver;
    GuiSink* m_sink = &m_sinkObject;
    DWORD m_cookie = 0;
};

}  // namespace anatest
