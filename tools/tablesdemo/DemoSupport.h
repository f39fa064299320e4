// What the parts of qeltablesdemo that drive a real SDK object share: a scene opened in a
// registered SDK object, the viewer's sink on its updates, the viewer's user with the
// mouse, and the word processor's stand-in with a document printed to PDF.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "DemoScenes.h"
#include "QELSDK.h"
#include "com/atl.h"
#include "com/ocidl.h"
#include "om/Objects.h"
#include "word/wrappers.h"
#include "windows.h"

namespace tablesdemo {

// IQelAnalysis::SetDrawTool.
constexpr SHORT kToolSelect = 0;
constexpr SHORT kToolArea = 1;
constexpr SHORT kToolLine = 4;
constexpr LONG kIsoAbove = 1;

// A step that did not go as planned; the part reports it and goes on with the next scene.
class Failed {
public:
    explicit Failed(std::string what) : what_(std::move(what)) {}
    const std::string& what() const { return what_; }

private:
    std::string what_;
};

void Check(HRESULT hr, LONG error, const char* what);

// Whether the SDK's server is registered, as make demo leaves it.
bool SdkRegistered();

// A new SDK object of the registered server with a scene written to `image` and opened,
// in Celsius and metres whatever the SDK's defaults are.
struct SceneSdk {
    SceneSdk(const qeldemo::Scene& scene, const std::filesystem::path& image);

    CComPtr<IUnknown> sdk;
    CComQIPtr<IQelImage6> img;
    CComQIPtr<IQelAnalysis4> analysis;
    CComQIPtr<IQelIsotherm> isotherms;
    CComQIPtr<IQelGUI3> gui;
    CComQIPtr<IQelDib3> dib;
    LONG width = 0;
    LONG height = 0;
};

// The viewer as far as the tables meet it: the SDK's updates passed on in the order the
// viewer receives them (lParam, wParam, the change flags, the kind).
class Viewer : public _IQelMgrEventsSink {
public:
    using Receiver = std::function<void(LONG lParam, LONG wParam, LONG events, LONG kind)>;

    Viewer(IUnknown* sdk, Receiver receiver);
    ~Viewer() override;
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    int Updates() const { return updates_; }

private:
    void Updated(LONG lParam, LONG wParam, LONG events, LONG kind) override;

    Receiver receiver_;
    CComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
    int updates_ = 0;
};

// The viewer's user with the mouse: the image laid out in a view, tools drawn with.
class Hand {
public:
    explicit Hand(const SceneSdk& s) : s_(s) {}
    void Draw(SHORT tool, POINT from, POINT to);
    void Drag(POINT from, POINT to);

private:
    void LayOut();
    POINT At(POINT pixel) const;
    void Stroke(POINT from, POINT to);

    const SceneSdk& s_;
};

// The pixel the spot stands on, from the SDK's own record of its position.
POINT SpotPixel(IQelAnalysis3* analysis, LONG id);

// A new document of a new application of the stand-in, headed by `title` in bold, the
// selection at its end.
struct DemoDocument {
    explicit DemoDocument(const std::string& title);

    Word::_ApplicationPtr app;
    Word::_DocumentPtr doc;
};

// A collapsed range in front of the story's final paragraph mark.
Word::RangePtr End(const Word::_DocumentPtr& doc);

std::string CellText(const Word::TablePtr& table, long row, long column);
void PrintTable(const Word::TablePtr& table);

// Prints the document to `pdf`, closes it and quits its application.
void PrintAndClose(DemoDocument& d, const std::filesystem::path& pdf);

// Runs `show` for every demo scene; a failing scene is reported on stderr under `part`
// and the others are still tried. 0 when every scene went as planned.
int ForEachScene(const char* part, const std::function<void(const qeldemo::Scene&)>& show);

}  // namespace tablesdemo
