/*
 * Builds the analysis and viewer context menus from flat layout tables, sets their checks and
 * greyed items from the SDK, shows them at the cursor and runs the chosen command. build_into
 * reads a layout recursively: a Popup line opens a submenu that runs until its End line. Each
 * BuildAndTrack builds the menu, sets its states, tracks it with TPM_RETURNCMD and destroys it,
 * and only then passes the command to OnCommand. OnCommand tries SharedCommand first and then its
 * own cases, all inside Guarded, so an SdkFailure thrown by Check or Need, or a bad_alloc, ends
 * the command without a message.
 */
#include "ContextMenus.h"

#include <string>
#include <vector>

#include "AnaDataStream.h"
#include "DeltaTDlg.h"
#include "FormulaDlgs.h"
#include "ImageCommands.h"
#include "SettingsSheets.h"
#include "com/bstr.h"
#include "win/dialog.h"
#include "win/module.h"

namespace {

using L = MenuLine;

// Each Popup line starts a submenu that is closed by the next End at its level. The last End
// closes the Image submenu, so Zoom is nested inside Image, and the image-settings and rotate
// items follow Zoom inside Image.
constexpr MenuLine kAnalysisMenu[] = {
    {L::Item, ID_CURSOR, 5398},
    {L::Item, ID_DELETE, 5399},
    {L::Separator, 0, 0},
    {L::Item, ID_EDIT_DELTA, 5400},
    {L::Item, ID_FORMULAS, 5401},
    {L::Item, ID_ANA_SETTINGS, 5402},
    {L::Separator, 0, 0},
    {L::Popup, 0, 5406},  // Image
    {L::Item, ID_ANA_OPEN, 5403},
    {L::Separator, 0, 0},
    {L::Item, ID_ANA_SAVEAS, 5404},
    {L::Separator, 0, 0},
    {L::Item, ID_ANA_SCALE, 5405},
    {L::Separator, 0, 0},
    {L::Popup, 0, 5407},  // Zoom
    {L::Item, ID_ZOOM_1, 5408},
    {L::Item, ID_ZOOM_2, 5409},
    {L::Item, ID_ZOOM_4, 5410},
    {L::Item, ID_ZOOM_8, 5411},
    {L::End, 0, 0},
    {L::Separator, 0, 0},
    {L::Item, ID_ANA_IMG_SETTINGS, 5412},
    {L::Separator, 0, 0},
    {L::Item, ID_ROTATE_RIGHT, 5434},
    {L::Item, ID_ROTATE_LEFT, 5433},
    {L::End, 0, 0},
};

// Here the Zoom submenu is at top level, and the Analysis submenu closes the menu. The zoom tool
// item reuses the Zoom title text 5407.
constexpr MenuLine kViewerMenu[] = {
    {L::Item, ID_VIEWER_OPEN, 5403},
    {L::Separator, 0, 0},
    {L::Item, ID_VIEWER_SAVEAS, 5404},
    {L::Separator, 0, 0},
    {L::Item, ID_VIEWER_SCALE, 5405},
    {L::Separator, 0, 0},
    {L::Popup, 0, 5407},  // Zoom
    {L::Item, ID_ZOOM_1, 5408},
    {L::Item, ID_ZOOM_2, 5409},
    {L::Item, ID_ZOOM_4, 5410},
    {L::Item, ID_ZOOM_8, 5411},
    {L::End, 0, 0},
    {L::Separator, 0, 0},
    {L::Item, ID_VIEWER_IMG_SETTINGS, 5412},
    {L::Separator, 0, 0},
    {L::Item, ID_ROTATE_RIGHT, 5434},
    {L::Item, ID_ROTATE_LEFT, 5433},
    {L::Separator, 0, 0},
    {L::Popup, 0, 5413},  // Analysis
    {L::Item, ID_TOOL_SELECT, 5414},
    {L::Item, ID_TOOL_FLYING_SPOT, 5415},
    {L::Item, ID_TOOL_SPOT, 5416},
    {L::Item, ID_TOOL_AREA, 5417},
    {L::Item, ID_TOOL_ELLIPSE, 5418},
    {L::Item, ID_TOOL_POLYGON, 5419},
    {L::Item, ID_TOOL_LINE, 5420},
    {L::Item, ID_TOOL_POLYLINE, 5421},
    {L::Item, ID_TOOL_MARKER, 5422},
    {L::Separator, 0, 0},
    {L::Item, ID_TOOL_ZOOM, 5407},
    {L::Separator, 0, 0},
    {L::Item, ID_ISO_ABOVE, 5423},
    {L::Item, ID_ISO_BELOW, 5424},
    {L::Item, ID_ISO_INTERVAL, 5425},
    {L::Separator, 0, 0},
    {L::Item, ID_TOOL_DELTA, 5426},
    {L::Separator, 0, 0},
    {L::Item, ID_FORMULAS, 5427},
    {L::End, 0, 0},
};

// The draw tool each tool command chooses.
struct ToolCommand {
    UINT command;
    SHORT tool;
};
// CViewerMenu::OnCommand searches this table in order, and each tool value is passed unchanged to
// SetDrawTool.
constexpr ToolCommand kToolCommands[] = {
    {ID_TOOL_SELECT, 0},   {ID_TOOL_FLYING_SPOT, 8}, {ID_TOOL_SPOT, 6},    {ID_TOOL_AREA, 1},
    {ID_TOOL_ELLIPSE, 2},  {ID_TOOL_POLYGON, 3},     {ID_TOOL_LINE, 4},    {ID_TOOL_POLYLINE, 5},
    {ID_TOOL_MARKER, 14},  {ID_TOOL_ZOOM, 15},       {ID_TOOL_DELTA, 12},
};

// kZoomCommands and kZoomFactors are parallel arrays: the factor at index i belongs to the command
// at index i. SetViewStates uses them to place the check, and SharedCommand uses them to call
// SetZoom.
constexpr UINT kZoomCommands[] = {ID_ZOOM_1, ID_ZOOM_2, ID_ZOOM_4, ID_ZOOM_8};
constexpr float kZoomFactors[] = {1.0f, 2.0f, 4.0f, 8.0f};

// These are bits of the type given to SetAnalysis. Either of the first two keeps the Cursor item.
// The third keeps Edit DeltaT and allows EditDelta to run.
constexpr long kTypeLine = 64;
constexpr long kTypePolyline = 128;
constexpr long kTypeDiff = 1024;
// Resource text id of the DeltaT dialog's caption.
constexpr UINT kDeltaCaption = 1501;

// A failed SDK call; a command that meets one ends without a word.
struct SdkFailure {
    HRESULT hr;
};

// Turns a failed HRESULT into an SdkFailure, so a command body stops at the first failed call.
void Check(HRESULT hr)
{
    if (FAILED(hr)) throw SdkFailure{hr};
}

template <class I>
CComPtr<I> Need(IQelIRSDK* sdk)
{
    CComQIPtr<I> itf(sdk);
    if (!itf) throw SdkFailure{E_NOINTERFACE};
    return CComPtr<I>(itf.p);
}

std::string load(HMODULE module, UINT id)
{
    // LoadStringA cuts a text longer than 259 characters. A missing id leaves the buffer as
    // initialised, so an empty string is returned.
    char text[260] = "";
    LoadStringA(module, id, text, sizeof text);
    return text;
}

// Appends layout lines from line up to end and returns the End line that closed this level, or
// end. ok is only ever cleared, so one failed append anywhere marks the whole build as failed
// while the remaining lines are still appended. Example: for a Popup, the recursive call builds
// the submenu from the next line and returns that submenu's End, and the outer loop's ++line then
// steps past it.
const MenuLine* build_into(HMENU menu, const MenuLine* line, const MenuLine* end, HMODULE resources, bool& ok)
{
    for (; line != end; ++line) {
        switch (line->kind) {
        case L::Item:
            ok &= AppendMenuA(menu, MF_STRING, line->command, load(resources, line->text).c_str()) != 0;
            break;
        case L::Separator: ok &= AppendMenuA(menu, MF_SEPARATOR, 0, nullptr) != 0; break;
        case L::Popup: {
            HMENU popup = CreatePopupMenu();
            // Without a submenu, the rest of the layout is abandoned.
            if (!popup) {
                ok = false;
                return end;
            }
            // The title is saved here because line moves on to the submenu's End.
            const UINT title = line->text;
            line = build_into(popup, line + 1, end, resources, ok);
            // When the submenu cannot be attached it is destroyed here, since destroying the
            // parent only frees submenus that are attached to it.
            if (!AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), load(resources, title).c_str())) {
                DestroyMenu(popup);
                ok = false;
            }
            // A layout that runs out inside the submenu has no End, so the outer level stops as
            // well.
            if (line == end) return end;
            break;
        }
        // Hands the End back to the enclosing Popup's recursion. At top level, BuildMenu ignores
        // the returned value.
        case L::End: return line;
        }
    }
    return end;
}

// Save As greyed without an image.
void SetSaveAsState(HMENU menu, IQelIRSDK* sdk, UINT saveAs)
{
    // The item is greyed only when the call succeeds and reports no error and a type of 0. Without
    // IQelImage, or when the call fails, the item stays enabled.
    if (CComQIPtr<IQelImage> image(sdk); image) {
        CComBSTR none(u"");
        LONG type = -1, error = -1;
        if (SUCCEEDED(image->GetImageType(none, &type, &error)) && error == 0 && type == 0)
            EnableMenuItem(menu, saveAs, MF_BYCOMMAND | MF_GRAYED);
    }
}

// The zoom factor checked when it is one of the menu's, the scale checked when it is shown.
void SetViewStates(HMENU menu, IQelIRSDK* sdk, UINT scale)
{
    if (CComQIPtr<IQelDib3> dib(sdk); dib) {
        float factor = 0, panX = 0, panY = 0;
        LONG error = 0;
        // The factor is compared exactly, so a factor such as 1.5 checks no zoom item. The
        // returned pan values are ignored.
        if (SUCCEEDED(dib->GetZoom(&factor, &panX, &panY, &error)))
            for (size_t i = 0; i < std::size(kZoomFactors); ++i)
                if (factor == kZoomFactors[i]) CheckMenuItem(menu, kZoomCommands[i], MF_BYCOMMAND | MF_CHECKED);
    }
    if (CComQIPtr<IQelDib> dib(sdk); dib) {
        SHORT shown = 0;
        // Only a ShowScale of exactly 1 checks the item.
        if (SUCCEEDED(dib->get_ShowScale(&shown)) && shown == 1) CheckMenuItem(menu, scale, MF_BYCOMMAND | MF_CHECKED);
    }
}

// Opens the menu at the cursor position. With TPM_RETURNCMD the chosen command is returned instead
// of being posted as WM_COMMAND. The result is 0 when the menu is dismissed, and every OnCommand
// falls through to its default case for 0.
UINT Track(HMENU menu, HWND owner)
{
    POINT at{};
    GetCursorPos(&at);
    return static_cast<UINT>(TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, owner, nullptr));
}

// The commands both menus share; false for a command that is not one of them.
bool SharedCommand(IQelIRSDK* sdk, HMODULE resources, UINT command)
{
    // A zoom command is matched by its index in kZoomCommands, and the factor at the same index is
    // passed to SetZoom with both pan arguments set to 0.
    for (size_t i = 0; i < std::size(kZoomCommands); ++i) {
        if (command != kZoomCommands[i]) continue;
        LONG error = 0;
        Check(Need<IQelDib3>(sdk)->SetZoom(kZoomFactors[i], 0.0f, 0.0f, &error));
        return true;
    }
    switch (command) {
    case ID_ANA_SCALE:
    case ID_VIEWER_SCALE: {
        // Toggles the scale: a ShowScale of 0 becomes 1, and any other value becomes 0.
        CComPtr<IQelDib> dib = Need<IQelDib>(sdk);
        SHORT shown = 0;
        Check(dib->get_ShowScale(&shown));
        Check(dib->put_ShowScale(shown == 0 ? 1 : 0));
        return true;
    }
    case ID_ROTATE_LEFT:
    case ID_ROTATE_RIGHT: {
        LONG error = 0;
        Check(Need<IQelImage6>(sdk)->Turn(command == ID_ROTATE_LEFT ? 3 : 1, &error));
        return true;
    }
    case ID_FORMULAS: {
        CComPtr<IQelAnalysis> analysis = Need<IQelAnalysis>(sdk);
        // The dialog is modal on the active window, not on the menu's owner.
        CFormulasDlg dialog(analysis, resources);
        dialog.DoModal(GetActiveWindow());
        return true;
    }
    case ID_ANA_IMG_SETTINGS:
    case ID_VIEWER_IMG_SETTINGS: ShowImageSettingsSheet(sdk, resources, -1, 0); return true;
    default: return false;
    }
}

// Runs a command body; a failed SDK call ends it quietly.
template <class F>
void Guarded(F&& body)
{
    // Exceptions other than these two pass on to the caller.
    try {
        body();
    } catch (const SdkFailure&) {
    } catch (const std::bad_alloc&) {
    }
}

// The analysis-data subscription of one command, ended however the command ends.
class Subscription {
public:
    // Subscribes only when the SDK offers IQelAnalysis3 and the call both succeeds and returns a
    // stream. A stream returned together with a failure is released at once. The destructor
    // unsubscribes only after a successful subscription, so the subscription ends even when a
    // Check in the command throws.
    explicit Subscription(IQelIRSDK* sdk) : analysis_(sdk)
    {
        if (!analysis_) return;
        IStream* stream = nullptr;
        if (SUCCEEDED(analysis_->SubscribeAnaData(&cookie_, &stream)) && stream) {
            stream_.Attach(stream);
            subscribed_ = true;
        } else if (stream) {
            stream->Release();
        }
    }
    ~Subscription()
    {
        if (!subscribed_) return;
        LONG error = 0;
        analysis_->UnSubscribeAnaData(cookie_, &error);
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    // Returns null unless the subscription succeeded; every caller tests this before reading.
    IStream* Stream() const { return subscribed_ ? stream_.p : nullptr; }

private:
    CComQIPtr<IQelAnalysis3> analysis_;
    CComPtr<IStream> stream_;
    LONG cookie_ = 0;
    bool subscribed_ = false;
};

}  // namespace

// Give callers outside this file read-only views of the static tables.
std::span<const MenuLine> AnalysisMenuLayout() { return kAnalysisMenu; }
std::span<const MenuLine> ViewerMenuLayout() { return kViewerMenu; }

HMENU BuildMenu(std::span<const MenuLine> layout, HMODULE resources)
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    bool ok = true;
    build_into(menu, layout.data(), layout.data() + layout.size(), resources, ok);
    // Destroying the top menu also destroys every submenu already attached to it, so a failed
    // build returns null and leaves nothing behind.
    if (!ok) {
        DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

// ---- the analysis menu ----------------------------------------------------------------------

void CAnalysisMenu::SetStates(HMENU menu)
{
    // In this order: Save As, the cursor, Edit DeltaT, Analysis Settings, zoom and scale.
    SetSaveAsState(menu, sdk_, ID_ANA_SAVEAS);
    // The Cursor item is removed unless the type has the line or polyline bit. When several
    // analyses are selected (id_ below 0), the item stays but is never checked.
    if (!(type_ & (kTypeLine | kTypePolyline))) {
        DeleteMenu(menu, ID_CURSOR, MF_BYCOMMAND);
    } else if (id_ >= 0) {
        if (CComQIPtr<IQelAnalysis3> analysis(sdk_.p); analysis) {
            SHORT cursor = 0;
            LONG error = 0;
            if (SUCCEEDED(analysis->GetCursor(id_, &cursor, &error)) && cursor == 1)
                CheckMenuItem(menu, ID_CURSOR, MF_BYCOMMAND | MF_CHECKED);
        }
    }
    if (!(type_ & kTypeDiff)) DeleteMenu(menu, ID_EDIT_DELTA, MF_BYCOMMAND);
    // With several analyses selected, Analysis Settings is greyed. With a single analysis it
    // becomes the bold default item.
    if (id_ < 0) EnableMenuItem(menu, ID_ANA_SETTINGS, MF_BYCOMMAND | MF_GRAYED);
    else SetMenuDefaultItem(menu, ID_ANA_SETTINGS, FALSE);
    SetViewStates(menu, sdk_, ID_ANA_SCALE);
}

void CAnalysisMenu::BuildAndTrack()
{
    HMENU menu = BuildMenu(kAnalysisMenu, resources_);
    if (!menu) return;
    SetStates(menu);
    // The menu is destroyed before the command runs, so dialogs opened by the command appear with
    // no menu left alive. A failed build opens nothing.
    const UINT command = Track(menu, owner_);
    DestroyMenu(menu);
    OnCommand(command);
}

void CAnalysisMenu::DeleteAnalyses()
{
    CComPtr<IQelAnalysis> analysis = Need<IQelAnalysis>(sdk_);
    LONG error = 0;
    // With a single id of 1 or more, only that analysis is removed. Otherwise each selected id is
    // removed in turn, and the first failed removal ends the loop through Check.
    if (id_ >= 1) {
        Check(analysis->RemoveAnalysis(id_, &error));
        return;
    }
    // Several selected: each goes by its own id. An id below 1 would take every analysis
    // of the image, selected or not; the SDK's Delete key would also drop a flying-spot
    // tool back to Select and does nothing while selection is switched off.
    for (const long id : SelectedAnalyses()) Check(analysis->RemoveAnalysis(id, &error));
}

std::vector<long> CAnalysisMenu::SelectedAnalyses()
{
    std::vector<long> ids;
    Subscription data(sdk_);
    // Without a subscription the list is empty. Records with an id below 1 are skipped, so no id
    // below 1 is ever passed to RemoveAnalysis.
    if (!data.Stream()) return ids;
    // A selection made after another subscriber's records were written is not in them
    // yet: every record is written again first, so that each carries the current flag.
    LONG error = 0;
    Check(Need<IQelAnalysis3>(sdk_)->SendAnaUpdatedEvent(-1, &error));
    CAnaDataReader reader(data.Stream());
    for (const qel::anadata::AnaDataRecord& record : reader.Records())
        if (record.selected != 0 && record.id >= 1) ids.push_back(record.id);
    return ids;
}

void CAnalysisMenu::EditDelta()
{
    // The dialog opens only when the type has the difference bit and the analysis data holds a
    // record for id_ whose formulaValid is 1. In every other case the function returns silently.
    // The subscription lasts until the dialog closes, because it ends with this function.
    if (!(type_ & kTypeDiff)) return;
    Subscription data(sdk_);
    if (!data.Stream()) return;
    CAnaDataReader reader(data.Stream());
    if (reader.GetCount() < 1) return;
    const qel::anadata::AnaDataRecord* record = reader.FindRecord(id_);
    if (!record || record->formulaValid != 1) return;
    const long id = record->id;
    CComPtr<IQelAnalysis> analysis = Need<IQelAnalysis>(sdk_);
    CDeltaTDlg dialog(id, load(resources_, kDeltaCaption), analysis, resources_);
    dialog.DoModal(GetActiveWindow());
}

void CAnalysisMenu::OnCommand(UINT command)
{
    Guarded([&] {
        if (SharedCommand(sdk_, resources_, command)) return;
        switch (command) {
        case ID_CURSOR: {
            // Toggles the cursor: a current value of 1 turns it off, and any other value turns it
            // on. When several analyses are selected, nothing happens.
            if (id_ < 0) return;
            SHORT cursor = 0;
            LONG error = 0;
            Check(Need<IQelAnalysis3>(sdk_)->GetCursor(id_, &cursor, &error));
            Check(Need<IQelAnalysis>(sdk_)->EnableCursor(cursor != 1 ? 1 : 0, id_, &error));
            return;
        }
        case ID_DELETE: DeleteAnalyses(); return;
        case ID_ANA_SETTINGS: ShowAnalysisSettingsSheet(sdk_, resources_, id_); return;
        case ID_ANA_OPEN: RunOpenCommand(sdk_, owner_, resources_, filterKind_); return;
        // The analysis menu's Save As proposes a folder, while the viewer menu's Save As proposes
        // a file name.
        case ID_ANA_SAVEAS: RunSaveAsCommand(sdk_, owner_, resources_, SaveProposal::WithFolder); return;
        case ID_EDIT_DELTA: EditDelta(); return;
        default: return;
        }
    });
}

// ---- the viewer menu ------------------------------------------------------------------------

bool CViewerMenu::RunOpen() { return RunOpenCommand(sdk_, owner_, resources_, filterKind_) == OpenResult::Failed; }

void CViewerMenu::BuildAndTrack()
{
    HMENU menu = BuildMenu(kViewerMenu, resources_);
    if (!menu) return;
    // The viewer menu's states do not depend on a selection: they are Save As, zoom and scale,
    // with Open as the default item.
    SetSaveAsState(menu, sdk_, ID_VIEWER_SAVEAS);
    SetViewStates(menu, sdk_, ID_VIEWER_SCALE);
    SetMenuDefaultItem(menu, ID_VIEWER_OPEN, FALSE);
    const UINT command = Track(menu, owner_);
    DestroyMenu(menu);
    OnCommand(command);
}

void CViewerMenu::OnCommand(UINT command)
{
    Guarded([&] {
        if (SharedCommand(sdk_, resources_, command)) return;
        // Tool commands are looked up after the shared commands. The previous tool reported by
        // SetDrawTool is discarded.
        for (const ToolCommand& t : kToolCommands) {
            if (t.command != command) continue;
            SHORT previous = 0;
            Check(Need<IQelAnalysis>(sdk_)->SetDrawTool(t.tool, &previous));
            return;
        }
        switch (command) {
        case ID_ISO_ABOVE:
        case ID_ISO_BELOW:
        case ID_ISO_INTERVAL: {
            LONG error = 0;
            // The three isotherm ids are consecutive, so ID_ISO_ABOVE passes 1, ID_ISO_BELOW
            // passes 2 and ID_ISO_INTERVAL passes 3 to Add.
            Check(Need<IQelIsotherm>(sdk_)->Add(static_cast<LONG>(command - ID_ISO_ABOVE + 1), &error));
            return;
        }
        // The result of RunOpen is not used here.
        case ID_VIEWER_OPEN: RunOpen(); return;
        case ID_VIEWER_SAVEAS: RunSaveAsCommand(sdk_, owner_, resources_, SaveProposal::FileName); return;
        // Offered by no item of the built menu; kept for callers that send it.
        case ID_VIEWER_ANA_SETTINGS: ShowAnalysisSettingsSheet(sdk_, resources_, -1); return;
        default: return;
        }
    });
}
