/*
 * Carries out the insertion commands on the word processor's object model. It finds the
 * selection's page through the \Page bookmark and deletes a selected shape. It also gathers the IR
 * viewers of a range or of the document into one list: a single entry is taken at once, and
 * otherwise the list goes to the Select IR Viewer dialog. ConnectToViewer hands the chosen viewer
 * to a profile or histogram, while InsertResultTable has the chosen viewer's table manager write a
 * table or field. Each free function here catches _com_error and ends without telling the user,
 * and the add-in object's two members only pass on its application pointer and resource module.
 */
#include "ControlInsert.h"

#include <vector>

#include "QelTables.h"
#include "SelectViewerDlg.h"
#include "TavWordAddinObject.h"
#include "embedded/EmbeddedCtrl.h"

namespace {

using ViewerList = CSelectViewerDlg::ViewerList;

// Only viewer-kind entries with a live control are kept, and only when that control answers
// IQelIRViewer. Anything else is skipped without a trace, so the list can be shorter than the
// shapes walked.
void AddViewer(ViewerList& viewers, const CEmbeddedCtrl& ctrl)
{
    if (ctrl.kind != CTL_VIEWER || !ctrl.control) return;
    CComQIPtr<IQelIRViewer> viewer{ctrl.control.p};
    if (viewer) viewers.emplace_back(viewer.p);
}

// The viewer the user chose in Select IR Viewer, or null after Cancel.
CComPtr<IQelIRViewer> AskForViewer(const ViewerList& viewers, HMODULE resModule)
{
    CSelectViewerDlg dialog;
    dialog.SetViewers(&viewers, resModule);
    if (dialog.DoModal() != IDOK) return nullptr;
    // The selection is checked against the list even after OK: a negative index, or one at or past
    // the list's end, gives null just as Cancel does.
    if (dialog.m_selection < 0 || static_cast<size_t>(dialog.m_selection) >= viewers.size()) return nullptr;
    return viewers[static_cast<size_t>(dialog.m_selection)];
}

}  // namespace

Word::RangePtr GetPageRange(Word::_Application* app)
{
    if (!app) return Word::RangePtr();
    try {
        // Any failing link of this chain, such as no active document or no \Page bookmark, throws
        // _com_error and becomes an empty range that callers test for.
        return Word::_ApplicationPtr(app).GetActiveDocument().GetBookmarks().Item(Word::TextArg(u"\\Page")).GetRange();
    } catch (const _com_error&) {
        return Word::RangePtr();
    }
}

void DeleteSelectedCtrl(Word::_Application* app)
{
    if (!app) return;
    try {
        const Word::SelectionPtr selection = Word::_ApplicationPtr(app).GetSelection();
        const Word::InlineShapesPtr inlineShapes = selection.GetInlineShapes();
        // Inline shapes win. With one or more in the selection, only the first is deleted (the
        // collection counts from 1), and a floating shape in the same selection is left alone.
        if (inlineShapes.GetCount() > 0) {
            inlineShapes.Item(1).Delete();
            return;
        }
        // A floating shape is deleted the way an inline one is, once it is one.
        selection.GetShapeRange().ConvertToInlineShape().Delete();
    } catch (const _com_error&) {
    }
}

bool ConnectToViewer(IUnknown* control, Word::Range* range, bool ask, HMODULE resModule)
{
    if (!range) return false;
    try {
        const Word::RangePtr where(range);
        ViewerList viewers;
        const Word::InlineShapesPtr inlineShapes = where.GetInlineShapes();
        const long inlineCount = inlineShapes.GetCount();
        for (long i = 1; i <= inlineCount; ++i) {
            const CEmbeddedCtrl ctrl(inlineShapes.Item(i).GetInterfacePtr());
            AddViewer(viewers, ctrl);
        }
        // The floating shapes anchored in the range, when the range offers them as shapes.
        CComPtr<Word::ShapeRange> shapeRange;
        // get_ShapeRange is called on the raw interface and its HRESULT is tested, so a range that
        // offers no shape range only skips the floating part instead of throwing out of the whole
        // join.
        if (SUCCEEDED(range->get_ShapeRange(&shapeRange)) && shapeRange) {
            const Word::ShapesPtr floating(static_cast<IUnknown*>(shapeRange.p));
            // When the wrapper cannot be made from the shape range it is empty, and the floating
            // loop is skipped.
            if (floating) {
                const long floatingCount = floating.GetCount();
                for (long i = 1; i <= floatingCount; ++i) {
                    const CEmbeddedCtrl ctrl(floating.Item(i).GetInterfacePtr());
                    AddViewer(viewers, ctrl);
                }
            }
        }
        if (viewers.empty()) return false;

        CComPtr<IQelIRViewer> chosen;
        // Example: one viewer with ask false joins that viewer directly; one viewer with ask true,
        // or two viewers, open the dialog.
        if (viewers.size() >= 2 || ask)
            chosen = AskForViewer(viewers, resModule);
        else
            chosen = viewers.front();

        // A profile or a histogram joins the chosen viewer (none after Cancel); what the
        // control answers to that is its own business.
        if (CComQIPtr<IQelProfile> profile{control}) {
            profile->SetIRViewer(chosen.p);
        } else if (CComQIPtr<IQelHistogram> histogram{control}) {
            histogram->SetIRViewer(chosen.p);
        }
        // True even after a cancelled dialog or for a control that is neither profile nor
        // histogram: the result only says viewers were found and no call threw.
        return true;
    } catch (const _com_error&) {
        return false;
    }
}

void ReconnectToViewer(IUnknown* control, Word::_Application* app, HMODULE resModule)
{
    const Word::RangePtr page = GetPageRange(app);
    if (!page) return;
    // ask is always true here, so even a lone viewer goes through the dialog; the boolean result
    // is dropped.
    ConnectToViewer(control, page.GetInterfacePtr(), true, resModule);
}

void InsertResultTable(Word::_Application* app, HMODULE resModule, bool field)
{
    const Word::RangePtr page = GetPageRange(app);
    if (!page) return;
    try {
        const Word::_DocumentPtr doc = Word::_ApplicationPtr(app).GetActiveDocument();
        // The walk adds every floating viewer of the document to the page's own.
        ViewerList viewers;
        CEmbeddedCtrlEnum walk;
        for (CEmbeddedCtrl* ctrl = walk.First(doc.GetInterfacePtr(), page.GetInterfacePtr(), CTL_VIEWER); ctrl;
             ctrl = walk.Next())
            AddViewer(viewers, *ctrl);
        if (viewers.empty()) return;

        // Unlike ConnectToViewer, a cancelled choice here ends the command and nothing is
        // inserted.
        CComPtr<IQelIRViewer> chosen = viewers.front();
        if (viewers.size() >= 2) {
            chosen = AskForViewer(viewers, resModule);
            if (!chosen) return;
        }

        CComPtr<IUnknown> managerUnknown;
        // CheckHr turns a failing HRESULT into the _com_error swallowed below, so a failure at any
        // step leaves the later ones undone; for example, a failed AddWordTable leaves the viewer
        // unmarked.
        Word::CheckHr(chosen->get_IQelTableMgr(&managerUnknown));
        CComQIPtr<IQelTableManager2> manager{managerUnknown.p};
        if (!manager) return;
        Word::CheckHr(manager->put_WordApplication(app));
        // The manager works on its own viewer; the id it gives back is not needed here.
        LONG id = 0;
        Word::CheckHr(field ? manager->AddWordField(nullptr, &id) : manager->AddWordTable(nullptr, &id));
        Word::CheckHr(chosen->put_QelDirty(1));
    } catch (const _com_error&) {
    }
}

void CTavWordAddinObject::ReconnectToViewer(IUnknown* graph) { ::ReconnectToViewer(graph, m_app, m_resModule); }

int CTavWordAddinObject::InsertResultTable(bool field)
{
    ::InsertResultTable(m_app, m_resModule, field);
    // The outcome of the insertion is not reported; this member always returns 0.
    return 0;
}
