// Running objects and the drop targets of windows.
#pragma once

#include "com/ptr.h"
#include "ole/oleidl.h"

// Puts an object into its running state: IRunnableObject::Run (with no bind context)
// when the object has it, and its result; S_OK for an object without it, which runs
// already. E_INVALIDARG for a null object.
HRESULT OleRun(IUnknown* pUnknown);

// Makes pDropTarget the receiver of what is dragged over the window; the window holds a
// reference until RevokeDragDrop. E_INVALIDARG for a null target, DRAGDROP_E_INVALIDHWND
// for a handle that is not a live window, DRAGDROP_E_ALREADYREGISTERED when the window has
// a target already (which stays).
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* pDropTarget);
// Takes the window's target away and releases it. DRAGDROP_E_INVALIDHWND for a handle
// that is not a live window (a window still handling WM_DESTROY is live),
// DRAGDROP_E_NOTREGISTERED when the window has none.
HRESULT RevokeDragDrop(HWND hwnd);

namespace ole {

// The target registered for a live window, or null: what a drag over the window would
// reach. Tests play a drag through it.
CComPtr<IDropTarget> DropTargetOf(HWND hwnd);

// A drag from outside played onto a window as the system plays it: DragEnter with the data
// at the point (screen coordinates) and the effects the source allows, DragOver there,
// then Drop when the target answered an allowed effect, or DragLeave when it answered
// none. The effect of the last call; DROPEFFECT_NONE when the window has no target or a
// call failed (the failing HRESULT in *hr when asked for).
DWORD PlayDrop(HWND hwnd, IDataObject* data, POINTL point, DWORD keyState = 0x0001u /* MK_LBUTTON */,
               DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, HRESULT* hr = nullptr);

}  // namespace ole
