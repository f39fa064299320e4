// A real SDK object drawn once into a 640 x 480 view, so that gestures reach it at image
// points, and the product's resource library the menus read their texts from.
#pragma once

#include <gtest/gtest.h>

#include "QelIRSDK.h"
#include "SdkRig.h"
#include "anageom/ViewTransform.h"
#include "anatools/AnaTool.h"
#include "com/bstr.h"
#include "win/text.h"
#include "qeldc/QelDC.h"
#include "testing/support.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/window.h"

namespace dlgtest {

inline void DrawView(IQelGUI* gui)
{
    CQelDC dc;
    ASSERT_TRUE(dc.Attach(CreateMetaFileW(nullptr)));
    LONG error = -1;
    EXPECT_EQ(S_OK, gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, 640, -480, &error));
    DeleteMetaFile(CloseMetaFile(dc.Detach()));
}

class ViewRig : public SdkRig {
public:
    ViewRig()
    {
        DrawView(Gui());
        EXPECT_EQ(S_OK, Gui3()->QelFocus());
    }
    IQelGUI* Gui() const { return static_cast<IQelGUI3*>(&Object()); }
    IQelGUI3* Gui3() const { return &Object(); }
    IQelIRSDK* Sdk() const { return &Object(); }
    POINT At(LONG x, LONG y) const
    {
        return CViewTransform(Object().CQelDib::GetViewTransform()).ImageToView(POINT{x, y});
    }
    void Click(LONG x, LONG y, LONG keys = 0) const
    {
        const POINT p = At(x, y);
        LONG handled = 0;
        Gui()->MouseLButtonDown(keys | MK_LBUTTON, p.x, p.y, &handled);
        Gui()->MouseLButtonUp(keys, p.x, p.y, &handled);
    }
    void RightClick(LONG x, LONG y) const
    {
        const POINT p = At(x, y);
        LONG handled = 0;
        Gui()->MouseRButtonDown(0, p.x, p.y, &handled);
    }
    void DoubleClick(LONG x, LONG y) const
    {
        const POINT p = At(x, y);
        LONG handled = 0;
        Gui()->MouseDblClk(0, p.x, p.y, &handled);
    }
    // A box between two image points, filed as drawing it would file it; a selected one as
    // a stored state brings it back, selected whatever the selection switch says.
    long AddBox(POINT from, POINT to, const std::string& label, bool selected = false)
    {
        CQelAnalysis& analysis = Object().Analysis();
        std::unique_ptr<CAnaItem> item = analysis.NewItem(4);
        if (!item || !item->GetToolShape()) return 0;
        (void)item->GetToolShape()->SetPoints({from, to});
        item->GetToolShape()->SetSelected(selected);
        const CAnaItem* filed = analysis.InsertItem(std::move(item), true);
        if (!filed) return 0;
        const long id = filed->GetId();
        CComBSTR text(win::AnsiToWide(label));
        LONG error = -1;
        Analysis3()->SetAnaLabel(id, text, &error);
        return id;
    }
    void Hint(LONG hint, LONG wParam, LONG lParam) const { Object().Gui().SendGuiHint(hint, wParam, lParam); }
};

// The product's texts, as a registered dialog manager finds them.
class Resources {
public:
    Resources() : module_(LoadLibraryW((qeltest::BinDir() / "TavResources.so").u16string().c_str())) {}
    ~Resources()
    {
        if (module_) FreeLibrary(module_);
    }
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

}  // namespace dlgtest
