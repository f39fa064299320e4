// The photo control: one visual photo beside the IR images of a report, fitted into the
// control's frame. The photo comes from the open dialog (double click or the context menu),
// a drop from the shell, or the add-in's OpenPhoto; the document stores the picture file's
// own bytes, so it does not need the file afterwards. Without a photo the control shows
// its placeholder bitmap.
#pragma once

#include <memory>
#include <string>

#include "ControlShared.h"
#include "PictureHolder.h"
#include "QelControlBase.h"
#include "QelGraphics.h"
#include "com/atl.h"
#include "com/connpoint.h"
#include "com/dispatch_table.h"
#include "com/object.h"
#include "com/server.h"
#include "ole/control.h"
#include "ole/oleidl.h"
#include "qeldc/QelDC.h"
#include "resmodule/ResModule.h"
#include "tracker/ResizeTracker.h"
#include "win/dialog.h"
#include "win/types.h"

namespace qelphoto {

// The control module's resources: the placeholder bitmap, the context menu and its one
// command.
inline constexpr UINT kPlaceholderBitmap = 208;
inline constexpr int kPlaceholderWidth = 276;
inline constexpr int kPlaceholderHeight = 186;
inline constexpr UINT kPhotoMenu = 211;
inline constexpr UINT kOpenCommand = 212;
// Resource library texts: the open command's menu text, the failure's message.
inline constexpr UINT kOpenCommandText = 5340;
inline constexpr UINT kCannotOpenText = 629;

// OpenPhoto's plError for a file that could not be read as a picture (QERR_NO_IMAGE_DATA).
inline constexpr LONG kNoImageData = 7;
// The margin around the photo inside the frame, in pixels.
inline constexpr LONG kPhotoMargin = 5;

// The placeholder as the module stores it: a packed 8-bit DIB of 276 x 186.
const std::vector<BYTE>& PlaceholderBitmapBytes();
// The context menu's template in the module's menu tables.
extern const MENUTABLE kPhotoMenuTable;

// The open dialog of the display controls, in wide characters. It runs for the kinds of
// the shared filter table that the controls open with, starting in the folder remembered
// for the kind and remembering the folder of the file chosen.
class CPhotoFileDlg {
public:
    // The texts come from the resource library given (not freed here).
    explicit CPhotoFileDlg(HMODULE resources) : resources_(resources) {}

    // The filter text of a kind, its separators turned into zeros and ended by two; false
    // for a kind the dialog does not run. A text of 2048 characters or more leaves the
    // filter empty.
    bool BuildFilter(LONG kind);
    const std::u16string& Filter() const { return filter_; }

    // The path of the file the user chose, or empty (cancelled, or a kind not run).
    std::u16string Open(LONG kind, HWND owner);

    static constexpr std::size_t kFilterSize = 2048;
    static constexpr std::size_t kPathSize = 260;

private:
    HMODULE resources_;
    std::u16string filter_;
};

}  // namespace qelphoto

class CQelPhoto : public CQelBorderedControl<CQelPhoto, IQelPhoto3, ISupportErrorInfo, CCopyDropTarget> {
    using Base = CQelBorderedControl<CQelPhoto, IQelPhoto3, ISupportErrorInfo, CCopyDropTarget>;

public:
    static constexpr auto interfaces = Base::Interfaces<IQelPhoto2, IQelPhoto>();

    CQelPhoto();
    ~CQelPhoto() override;
    CQelPhoto(const CQelPhoto&) = delete;
    CQelPhoto& operator=(const CQelPhoto&) = delete;

    HRESULT FinalConstruct() { return S_OK; }

    // ---- IQelPhoto (the border, Identifier, WindowCreated and IQelTracker are every
    // bordered control's) ----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE OpenPhoto(BSTR strPath, LONG* plError) override;

    // ---- ISupportErrorInfo --------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    // ---- IDropTarget: the drop itself ---------------------------------------------------------
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;

    // ---- IDataObject: the metafile picture ----------------------------------------------
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;

    // ---- the control's own operations -------------------------------------------------------
    // The body of IQelPhoto::OpenPhoto: 0 when the file's picture is shown, else 7.
    virtual LONG LoadPhoto(const char16_t* path);
    // The archive's content, written or read as the archive goes.
    virtual void Serialize(CQelArchive& archive);

    // One frame: white ground, the photo fitted inside the margin at the top-left, the
    // frame (the tracker's with the focus on screen, else the border when it shows).
    void DrawContent(CQelDC& dc, const RECT& rect);

    const CPictureHolder& Picture() const { return m_picture; }
    // The open dialog and what follows it (double click, the menu's command): the chosen
    // file opened, a message box when it cannot be.
    void OpenFromDialog();

protected:
    const com::ServerClass& ClassRow() const override;
    const IID* SourceInterface() const override { return &IID__IQelPhotoEvents; }
    HRESULT IPersistStreamInit_Load(IStream* pStm) override;
    HRESULT IPersistStreamInit_Save(IStream* pStm, BOOL fClearDirty) override;
    bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    HRESULT DrawScoped(CControlDrawScope& scope, const ole::DrawInfo& di) override;

private:
    friend struct PhotoTestAccess;
    QEL_CONTROL_BASE_FRIENDS;

    // The hooks of the bordered control: a redraw or a border put draws the photo anew; a
    // new identifier is a change of the document.
    void RedrawNow();
    void OnBorderPut() { m_bRepaint = 1; }
    void OnIdentifierPut();

    void OnCreate();
    void OnDestroy();
    void OnFocus(LONG bFocus);
    void OnContextMenu();
    // The placeholder from the module's bitmap 208; false when it cannot be made.
    bool LoadDefaultPicture();
    void ResizeToRect(const RECT& rect);
    // The older layout after its version and extent: one legacy item 2022 and the raw
    // picture bytes behind it.
    void LoadLegacy(IStream* pStm);
    void ApplyState(const ControlStateRecord& state);

    CPictureHolder m_picture;
    // The picture shown is the placeholder (or none): a failed open may replace it; a
    // user's photo stays when the next one cannot be read.
    bool m_bPlaceholder = true;
    LONG m_bRepaint = 1;
    bool m_bDropTargetRegistered = false;

    com::ConnectionPoint m_cpPhotoEvents{*this, IID__IQelPhotoEvents};
};

// The photo's row in the server's class table.
inline constexpr com::ServerControl kQelPhotoControl{113, 131473, u"1.0"};
inline constexpr com::ServerClass kQelPhotoClass{&CLSID_QelPhoto,
                                                 u"QelPhoto Class",
                                                 u"QelGraphics.QelPhoto.1",
                                                 u"QelGraphics.QelPhoto",
                                                 u"Apartment",
                                                 &LIBID_QELGRAPHICSLib,
                                                 &com::CreatorOf<CQelPhoto>,
                                                 &kQelPhotoControl};
