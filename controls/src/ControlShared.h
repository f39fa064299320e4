// What the four display controls (viewer, histogram, profile, photo) share: the state record
// each writes into its archive, the border properties of the graphs and the photo, the
// WindowCreated property, the extent they draw at, their error box, and the plain functions
// under their common base (QelControlBase.h): the add-in's report, the version text, event
// points, saving an archive, the drop target and the shell's dropped file, the metafile
// picture's frame and the start of every paint.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/QelArchive.h"
#include "errmsgbox/ErrMsgBox.h"
#include "QelGraphics.h"
#include "com/atl.h"
#include "ole/control.h"
#include "qeldc/QelDC.h"

// The error box of the controls' settings pages: wide texts from the resource library.
using CErrMsgBox = qel::ErrMsgBox<char16_t>;

// The program id whose server the controls' resource library TavResources lies beside.
inline constexpr char16_t kControlResourcesProgId[] = u"QelIRDlgMgr.QelIRDlg";

// The caption of every error box the controls show.
inline constexpr UINT kErrorCaptionId = 628;

// The border of a histogram, profile or photo as the control holds it. A visible border is
// held as 1 (the viewer holds -1 for it, and keeps its own).
struct ControlBorder {
    OLE_COLOR color = 0;
    LONG style = 0;  // a pen style, PS_SOLID
    LONG visible = 1;
    LONG width = 1;
};

// Record 110 of every control's archive, 48 bytes: the common head {48, 110, 1, 0, 0}, then
// the extent in HIMETRIC, a value of the control's own (EnableResize for all four) and the
// four border properties, all 32-bit little-endian. The defaults are those a record of
// version 0, or none at all, leaves in force.
struct ControlStateRecord {
    static constexpr DWORD kTag = 110;
    static constexpr DWORD kSize = 48;
    static constexpr DWORD kVersion = 1;

    DWORD size = kSize;
    DWORD tag = kTag;
    DWORD version = kVersion;
    DWORD reserved[2] = {0, 0};
    LONG extentWidth = 0;
    LONG extentHeight = 0;
    LONG enableResize = 1;
    OLE_COLOR borderColor = 0;
    LONG borderStyle = 0;
    LONG borderVisible = 1;
    LONG borderWidth = 1;

    ControlBorder Border() const { return {borderColor, borderStyle, borderVisible, borderWidth}; }
    void SetBorder(const ControlBorder& border);

    // The record as the archive stores it (the head written as the constants above).
    std::vector<std::uint8_t> Bytes() const;
    // Takes the fields of a record of tag 110: true when its version is 1 or more. A record
    // of version 0 is passed over, the fields keeping what they hold. A record of another
    // tag, or one too short to hold the fields its version promises, throws
    // CQelArchiveError(36) and changes nothing; bytes beyond the 48 are not read.
    bool Read(const QelRecord& record);
};

// Tells the running add-in (when there is one) that a control's window exists.
void ReportControlCreated(IUnknown* control);

// A control's version text: the string textId of its resource library as a new BSTR (empty
// when the library or the string is missing); E_POINTER for a null pointer.
HRESULT LoadVersionText(HMODULE resources, UINT textId, BSTR* pstrVersion);

// The connection point of iid on an object's IConnectionPointContainer (E_NOINTERFACE when it
// has none).
HRESULT FindEventPoint(IUnknown* source, REFIID iid, CComPtr<IConnectionPoint>& point);

// Writes a control's archive `name` to a stream: serialize writes its objects, then the
// archive is finished. Any failure (a null stream: E_POINTER) fails the save, so that the
// container keeps the document unsaved rather than believe a control is stored that is not.
HRESULT SaveArchiveStream(IStream* stream, const char* name, const std::function<void(CQelArchive&)>& serialize);

// The drop target of the viewer and the photo: anything may be dropped, the effect always
// the copy; what cannot be opened is found out at the drop, which is each control's own.
class CCopyDropTarget : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt,
                                        DWORD* pdwEffect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
};

// The first file of a drop from the shell (CF_HDROP), or empty (none, or a path of MAX_PATH
// characters or more).
std::u16string FirstShellFile(IDataObject* data);

// WindowCreated of every control: E_POINTER for a null pointer, else 1 when the control's
// window exists and 0 when not. 1 it is, not VARIANT_TRUE: the graphs compare with 1.
HRESULT GetWindowCreated(HWND controlWindow, SHORT* pCreated);

// The border properties of the histogram, the profile and the photo. A get gives the held
// value (E_POINTER for a null pointer); BorderVisible is held negated, so VARIANT_TRUE is
// held as 1 and read back as VARIANT_TRUE. A put holds the value and asks the container to
// redraw the control (FireViewChange); it neither marks the control dirty nor asks the
// container's leave.
namespace border {
HRESULT GetColor(const ControlBorder& border, OLE_COLOR* pVal);
HRESULT GetStyle(const ControlBorder& border, LONG* pVal);
HRESULT GetWidth(const ControlBorder& border, LONG* pVal);
HRESULT GetVisible(const ControlBorder& border, VARIANT_BOOL* pVal);
HRESULT PutColor(ole::CComControl& control, ControlBorder& border, OLE_COLOR newVal);
HRESULT PutStyle(ole::CComControl& control, ControlBorder& border, LONG newVal);
HRESULT PutWidth(ole::CComControl& control, ControlBorder& border, LONG newVal);
HRESULT PutVisible(ole::CComControl& control, ControlBorder& border, VARIANT_BOOL newVal);
}  // namespace border

// The extent a control draws at and renders its picture at: its natural extent when it
// draws from it, else its current extent (HIMETRIC both), and that in pixels of the screen,
// converted as the control framework converts it for the zoom (so a drawing into bounds of
// exactly this size is not zoomed). A control that keeps its data in HIMETRIC gets the
// HIMETRIC values in both.
struct DrawExtent {
    SIZEL pixels;
    SIZEL himetric;
};
DrawExtent GetDrawExtent(const SIZEL& extent, const SIZEL& naturalExtent, BOOL drawFromNatural,
                         BOOL drawInHimetric);

bool RectsEqual(const RECT& a, const RECT& b);

// The window origin at 0 on both of a wrapper's contexts: the control's top-left corner is
// the logical origin, wherever the container had put its own.
void ResetWindowOrigin(CQelDC& dc);

// How a control's metafile picture is mapped before its content is drawn: MM_ANISOTROPIC
// with the window origin at 0 on both contexts, or no map mode at all (whoever plays the
// picture maps it) with the origin at 0 on the metafile alone.
enum class MetafileMapping { Anisotropic, None };

// The frame of every control's IDataObject::GetData: CF_METAFILEPICT as TYMED_MFPICT. Null
// arguments give E_POINTER, and the medium is cleared first; a request without TYMED_MFPICT
// gives DV_E_FORMATETC. A memory metafile (E_FAIL when it cannot be made) with the display as
// its attribute context, mapped as asked, its window extent the extent in pixels, is drawn by
// draw; closing it failing gives E_UNEXPECTED; then the medium of MetafilePictMedium.
HRESULT RenderMetafilePicture(const FORMATETC* pformatetcIn, STGMEDIUM* pmedium, const DrawExtent& extent,
                              MetafileMapping mapping, const std::function<void(CQelMetaFileDC&)>& draw);

// The start every control's draw shares: the device the drawing is meant for (the target
// device, or one made for the draw DC), the bounds in device pixels of the draw DC (whatever
// mapping the container left on it), that DC attached with its state saved, and the zoom of
// this draw taken over those bounds. The destructor puts the DC's state back and deletes a
// target device it made.
class CControlDrawScope {
public:
    CControlDrawScope(const ole::CComControl& control, ole::DrawInfo& di);
    ~CControlDrawScope();
    CControlDrawScope(const CControlDrawScope&) = delete;
    CControlDrawScope& operator=(const CControlDrawScope&) = delete;

    // False for bounds that are empty, inverted or wider than a LONG: nothing is drawn.
    bool Drawable() const { return drawable_; }
    const RECT& Bounds() const { return bounds_; }
    LONG Width() const { return bounds_.right - bounds_.left; }
    LONG Height() const { return bounds_.bottom - bounds_.top; }
    HDC Target() const { return target_; }
    // The draw DC, attached; its mapping is the caller's to set.
    CQelDC& DC() { return dc_; }

private:
    HDC made_ = nullptr;
    HDC target_ = nullptr;
    RECT bounds_{};
    bool drawable_ = false;
    int saved_ = 0;
    CQelDC dc_;
};
