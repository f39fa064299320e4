// The controls' common base: which interfaces each control's table answers, the hooks
// through which a control keeps its own rules for the shared properties, record 110 taken
// by the two extent rules, and the back buffer kept or made anew.
#include <gtest/gtest.h>

#include <vector>

#include "QelControlBase.h"
#include "QelHistogram.h"
#include "QelIRViewer.h"
#include "QelPhoto.h"
#include "QelProfile.h"
#include "testing/support.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/window.h"

namespace {

// ---- the interface tables -------------------------------------------------------------

template <class Table>
std::vector<const IID*> Ids(const Table& table)
{
    // Entries are gathered in table order, so a position found later is the entry's place in the
    // control's table.
    std::vector<const IID*> ids;
    for (const com::InterfaceEntry& entry : table) ids.push_back(entry.iid);
    return ids;
}

// Matches by GUID value, not by pointer, and returns the first match's index, or -1 when the table
// lacks the interface.
int PositionOf(const std::vector<const IID*>& ids, const IID& iid)
{
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (*ids[i] == iid) return static_cast<int>(i);
    return -1;
}

// Each control's table must hold its newest interface first, all the common ones, and only the
// optional extras its row marks.
TEST(ControlBaseInterfaces, EachControlAnswersTheCommonSetAndOnlyItsOwnExtras)
{
    struct Row {
        const char* control;
        std::vector<const IID*> ids;
        const IID* newest;
        bool errorInfo;
        bool dropTarget;
    };
    const Row rows[] = {
        {"viewer", Ids(CQelIRViewer::interfaces), &IID_IQelIRViewer3, false, true},
        {"histogram", Ids(CQelHistogram::interfaces), &IID_IQelHistogram3, false, false},
        {"profile", Ids(CQelProfile::interfaces), &IID_IQelProfile3, true, false},
        {"photo", Ids(CQelPhoto::interfaces), &IID_IQelPhoto3, true, true},
    };
    // Twenty interfaces every control must answer; the last one, IQelTracker, is also required to
    // close every table.
    const IID* common[] = {&IID_IDispatch,         &IID_IViewObjectEx,     &IID_IViewObject2,
                           &IID_IViewObject,       &IID_IOleInPlaceObjectWindowless,
                           &IID_IOleInPlaceObject, &IID_IOleWindow,        &IID_IOleInPlaceActiveObject,
                           &IID_IOleControl,       &IID_IOleObject,        &IID_IPersistStreamInit,
                           &IID_IPersist,          &IID_IConnectionPointContainer,
                           &IID_ISpecifyPropertyPages, &IID_IQuickActivate, &IID_IPersistStorage,
                           &IID_IDataObject,       &IID_IProvideClassInfo, &IID_IProvideClassInfo2,
                           &IID_IQelTracker};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        // The newest interface comes first: it is the object's IUnknown.
        EXPECT_EQ(0, PositionOf(row.ids, *row.newest));
        for (const IID* iid : common) EXPECT_NE(-1, PositionOf(row.ids, *iid));
        const int errorInfo = PositionOf(row.ids, IID_ISupportErrorInfo);
        const int dropTarget = PositionOf(row.ids, IID_IDropTarget);
        EXPECT_EQ(row.errorInfo, errorInfo != -1);
        EXPECT_EQ(row.dropTarget, dropTarget != -1);
        if (row.errorInfo) {
            // When present, ISupportErrorInfo sits directly after IPersist.
            EXPECT_EQ(PositionOf(row.ids, IID_IPersist) + 1, errorInfo);
        }
        if (row.dropTarget) {
            // When present, IDropTarget sits directly before IQelTracker, so IQelTracker stays
            // last.
            EXPECT_EQ(PositionOf(row.ids, IID_IQelTracker) - 1, dropTarget);
        }
        EXPECT_EQ(static_cast<int>(row.ids.size()) - 1, PositionOf(row.ids, IID_IQelTracker));
        // The count is 23 plus one per extra: the histogram has 23 entries, the viewer and the
        // profile 24 each, and the photo 25.
        EXPECT_EQ(23u + (row.errorInfo ? 1u : 0u) + (row.dropTarget ? 1u : 0u), row.ids.size());
    }
}

// ---- a graph on the base, recording its hooks ---------------------------------------------

class CBaseProbe : public CQelGraphControl<CBaseProbe, IQelProfile3> {
    using Base = CQelGraphControl<CBaseProbe, IQelProfile3>;

public:
    // The probe's table comes from the base's builder, with the two older profile interfaces
    // passed as extras.
    static constexpr auto interfaces = Base::Interfaces<IQelProfile2, IQelProfile>();

    CBaseProbe() : Base(200, 100, 0) {}

    HRESULT STDMETHODCALLTYPE SetIRViewer(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReleaseIRViewer() override { return S_OK; }
    // The drawing callback draws nothing, so the metafile test exercises only RenderMetafile's
    // argument checks and medium setup.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        return RenderMetafile(format, medium, MetafileMapping::None, [](CQelMetaFileDC&, const SIZEL&) {});
    }

    using Base::ApplyControlState;
    using Base::ControlState;
    using Base::PrepareBackBuffer;
    using Base::m_border;
    using Base::m_hBackBuffer;
    using Base::m_rcBackBuffer;
    using Base::m_sizeExtent;

    // The names of the hooks in the order the base called them, checked against the order of the
    // puts.
    std::vector<std::string> calls;
    // The border colour held when the border hook ran.
    OLE_COLOR colourAtHook = 0;

protected:
    const com::ServerClass& ClassRow() const override { return kRow; }
    HRESULT IPersistStreamInit_Load(IStream*) override { return S_OK; }
    HRESULT IPersistStreamInit_Save(IStream*, BOOL) override { return S_OK; }
    HRESULT DrawScoped(CControlDrawScope&, const ole::DrawInfo&) override { return S_OK; }

private:
    QEL_CONTROL_BASE_FRIENDS;

    void RedrawNow() { calls.push_back("redraw"); }
    void OnBorderPut()
    {
        calls.push_back("border");
        // Read during the hook, so a value still at 0 after a put of 0x00112233 shows that the
        // hook ran before the new colour was stored.
        colourAtHook = m_border.color;
    }
    void OnIdentifierPut() { calls.push_back("identifier"); }

    static constexpr com::ServerControl kControl{1, 131473, u"1.0"};
    static constexpr CLSID kClsid = com::MakeGuid("6B1D3C20-9A54-4E7B-8C21-0F3E5A7D9B42");
    static constexpr com::ServerClass kRow{&kClsid, u"Probe", nullptr, nullptr, nullptr, nullptr, nullptr, &kControl};
};

// Attach takes the pointer without adding a reference, so the holder owns the reference
// CreateInstance gave out; on failure p stays null and the holder is empty, which the callers'
// ASSERT_TRUE catches.
CComPtr<com::Object<CBaseProbe>> MakeProbe()
{
    com::Object<CBaseProbe>* p = nullptr;
    EXPECT_HR(S_OK, com::Object<CBaseProbe>::CreateInstance(&p));
    CComPtr<com::Object<CBaseProbe>> holder;
    holder.Attach(p);
    return holder;
}

TEST(ControlBaseHooks, TheControlsHooksRunAroundTheSharedPuts)
{
    CComPtr<com::Object<CBaseProbe>> probe = MakeProbe();
    ASSERT_TRUE(probe);

    // A border put tells the control before the value is held.
    ASSERT_HR(S_OK, probe->put_BorderColor(0x00112233));
    // The probe starts with border colour 0, so the hook saw the value from before the put.
    EXPECT_EQ(0u, probe->colourAtHook);
    OLE_COLOR colour = 0;
    ASSERT_HR(S_OK, probe->get_BorderColor(&colour));
    EXPECT_EQ(0x00112233u, colour);

    // Four puts in this order must yield border, identifier, redraw, redraw: the EnableResize and
    // QelDirty puts each end in RedrawNow.
    ASSERT_HR(S_OK, probe->put_Identifier(77));
    ASSERT_HR(S_OK, probe->put_EnableResize(0));
    ASSERT_HR(S_OK, probe->put_QelDirty(3));
    EXPECT_EQ((std::vector<std::string>{"border", "identifier", "redraw", "redraw"}), probe->calls);

    LONG value = 0;
    ASSERT_HR(S_OK, probe->get_Identifier(&value));
    EXPECT_EQ(77, value);
    // QelDirty takes the lowest bit only.
    ASSERT_HR(S_OK, probe->get_QelDirty(&value));
    EXPECT_EQ(1, value);
    ASSERT_HR(S_OK, probe->put_QelDirty(2));
    ASSERT_HR(S_OK, probe->get_QelDirty(&value));
    EXPECT_EQ(0, value);
    // A viewer's identifier is a change of the document; the control's own is not (the
    // control's hook decides).
    ASSERT_HR(S_OK, probe->put_Identifier(78));
    // After the control's own identifier changes, IsDirty still answers S_FALSE; the viewer
    // identifier put below turns it to S_OK.
    EXPECT_HR(S_FALSE, probe->IsDirty());
    ASSERT_HR(S_OK, probe->put_IRIdentifier(5));
    EXPECT_HR(S_OK, probe->IsDirty());

    SHORT resize = 1;
    ASSERT_HR(S_OK, probe->get_EnableResize(&resize));
    EXPECT_EQ(0, resize);
    // Every getter given a null out pointer answers E_POINTER rather than writing through it.
    EXPECT_HR(E_POINTER, probe->get_EnableResize(nullptr));
    EXPECT_HR(E_POINTER, probe->get_Identifier(nullptr));
    EXPECT_HR(E_POINTER, probe->get_IRIdentifier(nullptr));
    EXPECT_HR(E_POINTER, probe->get_QelDirty(nullptr));
    EXPECT_HR(E_POINTER, probe->GetVersion(nullptr));
}

TEST(ControlBaseState, RecordHundredTenIsTakenByTheExtentRule)
{
    CComPtr<com::Object<CBaseProbe>> probe = MakeProbe();
    ASSERT_TRUE(probe);
    // Kept so that each case can start from the construction extent and the NonEmptyOnly case can
    // be compared to it.
    const SIZEL before = probe->m_sizeExtent;

    ControlStateRecord state;
    // A zero width makes the extent {0, 4000}, which the two rules treat differently.
    state.extentWidth = 0;
    state.extentHeight = 4000;
    state.enableResize = 0;
    state.borderColor = 0x00445566;
    state.borderVisible = 0;
    struct Case {
        ExtentRule rule;
        SIZEL extent;
    };
    // NonEmptyOnly rejects an extent with a zero side and keeps the one from before; Any takes {0,
    // 4000} as it stands.
    for (const Case& c : {Case{ExtentRule::NonEmptyOnly, before}, Case{ExtentRule::Any, SIZEL{0, 4000}}}) {
        // Reset on each pass so that the Any case cannot leave its extent behind for a later
        // check.
        probe->m_sizeExtent = before;
        probe->ApplyControlState(state, c.rule);
        EXPECT_EQ(c.extent.cx, probe->m_sizeExtent.cx);
        EXPECT_EQ(c.extent.cy, probe->m_sizeExtent.cy);
        // The rest of the record is taken either way.
        EXPECT_EQ(0x00445566u, probe->m_border.color);
        EXPECT_EQ(0, probe->m_border.visible);
        SHORT resize = 1;
        ASSERT_HR(S_OK, probe->get_EnableResize(&resize));
        EXPECT_EQ(0, resize);
    }
    // What the control holds goes back out as the same record.
    EXPECT_EQ(state.Bytes(), probe->ControlState().Bytes());
}

TEST(ControlBaseBackBuffer, KeptForTheSameBoundsAndMadeAnewForOthers)
{
    CComPtr<com::Object<CBaseProbe>> probe = MakeProbe();
    ASSERT_TRUE(probe);
    const HDC screen = GetDC(nullptr);
    ASSERT_NE(nullptr, screen);

    // Bounds of 10..110 by 20..70 must give a 100 by 50 bitmap.
    const RECT first{10, 20, 110, 70};
    EXPECT_EQ(BackBufferState::Made, probe->PrepareBackBuffer(screen, first));
    const HBITMAP made = probe->m_hBackBuffer;
    ASSERT_NE(nullptr, made);
    BITMAP info{};
    ASSERT_NE(0, GetObjectW(made, sizeof info, &info));
    EXPECT_EQ(100, info.bmWidth);
    EXPECT_EQ(50, info.bmHeight);

    // Identical bounds reuse the bitmap: the handle must not change.
    EXPECT_EQ(BackBufferState::Kept, probe->PrepareBackBuffer(screen, first));
    EXPECT_EQ(made, probe->m_hBackBuffer);

    // The same size elsewhere is new bounds all the same.
    const RECT moved{11, 20, 111, 70};
    // A shift of one pixel at the same 100 by 50 size still rebuilds, so the comparison covers the
    // rectangle's position and not only its size.
    EXPECT_EQ(BackBufferState::Made, probe->PrepareBackBuffer(screen, moved));
    EXPECT_EQ(moved.left, probe->m_rcBackBuffer.left);
    EXPECT_EQ(moved.right, probe->m_rcBackBuffer.right);
    ReleaseDC(nullptr, screen);
}

TEST(ControlBaseMetafile, ArgumentsAreCheckedBeforeAnythingIsDrawn)
{
    CComPtr<com::Object<CBaseProbe>> probe = MakeProbe();
    ASSERT_TRUE(probe);
    // An HGLOBAL medium for a metafile picture is refused with DV_E_FORMATETC, and the medium is
    // left at TYMED_NULL.
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    EXPECT_HR(E_POINTER, probe->GetData(nullptr, &medium));
    EXPECT_HR(E_POINTER, probe->GetData(&format, nullptr));
    EXPECT_HR(DV_E_FORMATETC, probe->GetData(&format, &medium));
    EXPECT_EQ(static_cast<DWORD>(TYMED_NULL), medium.tymed);

    // With TYMED_MFPICT the request is accepted and the medium is filled.
    format.tymed = TYMED_MFPICT;
    ASSERT_HR(S_OK, probe->GetData(&format, &medium));
    EXPECT_EQ(static_cast<DWORD>(TYMED_MFPICT), medium.tymed);
    // The filled medium must be freed here, since the test now owns it.
    ReleaseStgMedium(&medium);
}

}  // namespace
