/*
 * A synthetic image file is written into a temp directory and opened through the SDK's image
 * interface. A hint receiver and a GUI event sink are attached, and one layout pass runs, so At
 * has a view to map through. The input helpers convert image-pixel coordinates to window points
 * with the current view transform and forward them to the IQelGUI mouse and key calls, returning
 * the handled flag. The query helpers filter recorded hints, read labels and search a box for a
 * body point. The destructor unadvises the sink before dropping the receiver.
 */
#include "AnalysisTestSupport.h"

#include "FffSynth.h"
#include "anageom/ViewTransform.h"
#include "anatools/AnaLabel.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"

namespace anatest {

namespace {

fffsynth::Options SizedOptions(int width, int height)
{
    fffsynth::Options options;
    // Width and height are narrowed to 16 bits, so values above 65535 wrap.
    options.width = static_cast<std::uint16_t>(width);
    options.height = static_cast<std::uint16_t>(height);
    return options;
}

}  // namespace

Session::Session(int width, int height) : Session(SizedOptions(width, height)) {}

Session::Session(const fffsynth::Options& options)
{
    // A fixed seed means the ids handed out are the same on each run.
    qelana::SeedRandomId(12345);
    EXPECT_TRUE(fffsynth::WriteFile((m_dir / "scene.fff").string(), fffsynth::BuildFff(options)));
    const std::u16string path = m_dir.wide("scene.fff");
    // The BSTR lives only for the OpenImgFile call. The error code it reports must be 0.
    BSTR b = SysAllocString(reinterpret_cast<LPCWSTR>(path.c_str()));
    LONG error = -1;
    EXPECT_HR(S_OK, static_cast<IQelImage6*>(&*m_sdk)->OpenImgFile(b, &error));
    SysFreeString(b);
    EXPECT_EQ(0, error);
    m_receiver = std::make_unique<sdktest::RecordingReceiver>(m_sdk->EventMgr());
    // The cookie is kept so the destructor can unadvise the same sink.
    m_cookie = sdktest::Advise(m_sdk.Unknown(), IID__IQelGUIEvents, m_sink);
    Frame();
}

Session::~Session()
{
    sdktest::Unadvise(m_sdk.Unknown(), IID__IQelGUIEvents, m_cookie);
    m_receiver.reset();
}

void Session::Frame()
{
    CQelDC dc;
    // A metafile DC gives Draw a target without any window. It is closed and deleted right after
    // drawing.
    EXPECT_TRUE(dc.Attach(CreateMetaFileW(nullptr)));
    LONG error = -1;
    EXPECT_HR(S_OK, gui()->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, 640, -480, &error));
    DeleteMetaFile(CloseMetaFile(dc.Detach()));
    // The host's focus: handles are drawn and keys come here.
    EXPECT_HR(S_OK, gui()->QelFocus());
}

POINT Session::At(LONG x, LONG y) const
{
    // A fresh transform is built on each call, so the mapping follows any later layout or zoom.
    return CViewTransform(m_sdk->CQelDib::GetViewTransform()).ImageToView(POINT{x, y});
}

LONG Session::Down(LONG x, LONG y, LONG keys)
{
    const POINT p = At(x, y);
    // handled starts at -1, so a call that never sets it shows up as -1.
    LONG handled = -1;
    EXPECT_HR(S_OK, gui()->MouseLButtonDown(keys, p.x, p.y, &handled));
    return handled;
}

LONG Session::Move(LONG x, LONG y, LONG keys)
{
    const POINT p = At(x, y);
    LONG handled = -1;
    EXPECT_HR(S_OK, gui()->MouseMove(keys, p.x, p.y, &handled));
    return handled;
}

LONG Session::Up(LONG x, LONG y, LONG keys)
{
    const POINT p = At(x, y);
    LONG handled = -1;
    EXPECT_HR(S_OK, gui()->MouseLButtonUp(keys, p.x, p.y, &handled));
    return handled;
}

LONG Session::DblClk(LONG x, LONG y, LONG keys)
{
    const POINT p = At(x, y);
    LONG handled = -1;
    EXPECT_HR(S_OK, gui()->MouseDblClk(keys, p.x, p.y, &handled));
    return handled;
}

LONG Session::RDown(LONG x, LONG y, LONG keys)
{
    const POINT p = At(x, y);
    LONG handled = -1;
    EXPECT_HR(S_OK, gui()->MouseRButtonDown(keys, p.x, p.y, &handled));
    return handled;
}

LONG Session::Key(LONG vk)
{
    LONG handled = -1;
    EXPECT_HR(S_OK, gui()->KeyDown(vk, 0, &handled));
    return handled;
}

void Session::Drag(LONG x0, LONG y0, LONG x1, LONG y1, LONG keys)
{
    // The button flag is added to the press and the move but not to the release, matching a button
    // let go at the end.
    Down(x0, y0, keys | MK_LBUTTON);
    Move(x1, y1, keys | MK_LBUTTON);
    Up(x1, y1, keys);
}

void Session::SetTool(LONG tool)
{
    m_sdk->Analysis().ChangeDrawTool(tool);
}

std::vector<sdktest::SeenHint> Session::Posted() const
{
    // Keeps every analysis hint, but image hints only when they carry the zoom event.
    std::vector<sdktest::SeenHint> out;
    for (const auto& h : m_receiver->Seen())
        if (h.nMsg == UPD_ANALYSIS || (h.nMsg == UPD_IMAGE && (h.nEvents & UEV_ZOOM))) out.push_back(h);
    return out;
}

std::u16string Session::Label(LONG id) const
{
    const CAnaTool* tool = Tool(id);
    // Returns an empty string when the id has no tool or the tool has no label.
    return tool && tool->GetLabel() ? tool->GetLabel()->GetLabelText() : std::u16string();
}

}  // namespace anatest

namespace anatest {

POINT Session::Body(LONG id) const
{
    CAnaTool* tool = Tool(id);
    const RECT r = tool->GetShape()->GetRect();
    // Scans the interior from the bottom-right corner inward, skipping the edges, until the
    // context's hit test returns this tool with HANDLE_BODY. For {10,10,40,40}, the scan starts at
    // (39,39).
    for (LONG y = r.bottom - 1; y > r.top; --y)
        for (LONG x = r.right - 1; x > r.left; --x) {
            LONG code = -1;
            if (m_sdk->Analysis().GetContext().HitTest(POINT{x, y}, code) == tool && code == HANDLE_BODY)
                return POINT{x, y};
        }
    // If no point qualifies, the test is marked failed and the top-left corner is returned so the
    // caller can go on.
    ADD_FAILURE() << "no body point";
    return POINT{r.left, r.top};
}

}  // namespace anatest
