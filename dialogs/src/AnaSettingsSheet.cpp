/*
 * Builds the modal analysis-settings property sheet from in-memory templates: a label and colour
 * page, an object-parameter page for types without the formula, difference and marker bits, and a
 * position and size page. CAnaSettingsSheet::Init copies every record of the SDK's analysis data
 * into an entry with three change flags, picks the current entry and creates the pages, so it must
 * run before DoModal. On apply, each page writes its controls into the current entry (with "Set
 * for all analysis", into every other one too). It then sends each flagged entry to the SDK,
 * clears its flag and raises one update event.
 */
#include "AnaSettingsSheet.h"

#include <algorithm>
#include <cstdlib>

#include "EditNumber.h"
#include "win/text.h"

namespace {

// Window styles shared by the control rows below; every control is created visible, and only the
// edits, lists, check boxes and colour buttons take a tab stop.
constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kDrop = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// The same type bits as the enum of AnaCollection.h; they decide which pages a sheet gets and
// whether the Solid box shows.
constexpr long kFormula = 512, kDifference = 1024, kMarker = 0x8000;

// The label page's layout in dialog units; the English captions are only placeholders, since
// OnInitDialog replaces each of them from the string resources.
const DLGCONTROL kLabelControls[] = {
    {IDC_AL_GROUP, WC_BUTTONW, 7, 4, 236, 66, u"Label", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_AL_LABEL, WC_EDITW, 14, 16, 150, 12, nullptr, 0, kEdit, 0},
    {IDC_AL_NO_LABEL, WC_BUTTONW, 170, 17, 66, 10, u"No label", 0, kCheck, 0},
    {IDC_AL_VALUE_TEXT, WC_STATICW, 14, 34, 50, 8, u"Show value:", 0, kText, 0},
    {IDC_AL_VALUE, WC_COMBOBOXW, 70, 32, 94, 120, nullptr, 0, kDrop, 0},
    {IDC_AL_FONT_TEXT, WC_STATICW, 14, 52, 50, 8, u"Font size:", 0, kText, 0},
    {IDC_AL_FONT, WC_COMBOBOXW, 70, 50, 94, 80, nullptr, 0, kDrop, 0},
    {IDC_AL_COLORS, WC_BUTTONW, 7, 74, 236, 62, u"Colors", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_AL_SHAPE_TEXT, WC_STATICW, 14, 88, 50, 8, u"Analysis:", 0, kText, 0},
    {IDC_AL_SHAPE_COLOR, WC_BUTTONW, 70, 86, 40, 14, u"", 0, WS_VISIBLE | WS_TABSTOP, 0},
    {IDC_AL_SOLID, WC_BUTTONW, 120, 88, 60, 10, u"Solid", 0, kCheck, 0},
    {IDC_AL_TEXT_TEXT, WC_STATICW, 14, 104, 50, 8, u"Text:", 0, kText, 0},
    {IDC_AL_TEXT_COLOR, WC_BUTTONW, 70, 102, 40, 14, u"", 0, WS_VISIBLE | WS_TABSTOP, 0},
    {IDC_AL_BACK_TEXT, WC_STATICW, 14, 120, 50, 8, u"Background:", 0, kText, 0},
    {IDC_AL_BACK_COLOR, WC_BUTTONW, 70, 118, 40, 14, u"", 0, WS_VISIBLE | WS_TABSTOP, 0},
    {IDC_AL_ALL, WC_BUTTONW, 14, 142, 120, 10, u"Set for all analysis", 0, kCheck, 0},
};
// All three templates share the 250 by 156 child size so the pages line up; the control count
// comes from the array, so a row added above needs no other change.
const DLGTABLE kLabelTemplate = {IDD_ANA_LABEL, 250, 156, WS_CHILD | DS_CONTROL, u"", 0, nullptr, 0, kLabelControls,
                                 static_cast<UINT>(sizeof kLabelControls / sizeof kLabelControls[0])};

const DLGCONTROL kObjParControls[] = {
    {IDC_AO_GROUP, WC_BUTTONW, 7, 4, 236, 90, u"Object parameters", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_AO_CUSTOM, WC_BUTTONW, 14, 16, 100, 10, u"Custom", 0, kCheck, 0},
    {IDC_AO_EMISS_TEXT, WC_STATICW, 14, 34, 90, 8, u"Emissivity:", 0, kText, 0},
    {IDC_AO_EMISS, WC_EDITW, 110, 32, 60, 12, nullptr, 0, kEdit, 0},
    {IDC_AO_DIST_TEXT, WC_STATICW, 14, 52, 90, 8, u"Distance:", 0, kText, 0},
    {IDC_AO_DIST, WC_EDITW, 110, 50, 60, 12, nullptr, 0, kEdit, 0},
    {IDC_AO_DIST_UNIT, WC_STATICW, 174, 52, 30, 8, u"ft", 0, kText, 0},
    {IDC_AO_REFL_TEXT, WC_STATICW, 14, 70, 90, 8, u"Reflected temperature:", 0, kText, 0},
    {IDC_AO_REFL, WC_EDITW, 110, 68, 60, 12, nullptr, 0, kEdit, 0},
    {IDC_AO_REFL_UNIT, WC_STATICW, 174, 70, 30, 8, u"F", 0, kText, 0},
    {IDC_AO_ALL, WC_BUTTONW, 14, 100, 120, 10, u"Set for all analysis", 0, kCheck, 0},
};
const DLGTABLE kObjParTemplate = {IDD_ANA_OBJPAR, 250, 156, WS_CHILD | DS_CONTROL, u"", 0, nullptr, 0, kObjParControls,
                                  static_cast<UINT>(sizeof kObjParControls / sizeof kObjParControls[0])};

const DLGCONTROL kPosControls[] = {
    {IDC_AP_POS_GROUP, WC_BUTTONW, 7, 4, 236, 50, u"Position", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_AP_X_TEXT, WC_STATICW, 14, 18, 60, 8, u"Horizontal:", 0, kText, 0},
    {IDC_AP_X, WC_EDITW, 80, 16, 50, 12, nullptr, 0, kEdit, 0},
    {IDC_AP_Y_TEXT, WC_STATICW, 14, 36, 60, 8, u"Vertical:", 0, kText, 0},
    {IDC_AP_Y, WC_EDITW, 80, 34, 50, 12, nullptr, 0, kEdit, 0},
    {IDC_AP_SIZE_GROUP, WC_BUTTONW, 7, 58, 236, 50, u"Size", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_AP_W_TEXT, WC_STATICW, 14, 72, 60, 8, u"Width:", 0, kText, 0},
    {IDC_AP_W, WC_EDITW, 80, 70, 50, 12, nullptr, 0, kEdit, 0},
    {IDC_AP_H_TEXT, WC_STATICW, 14, 90, 60, 8, u"Height:", 0, kText, 0},
    {IDC_AP_H, WC_EDITW, 80, 88, 50, 12, nullptr, 0, kEdit, 0},
};
const DLGTABLE kPosTemplate = {IDD_ANA_POS, 250, 156, WS_CHILD | DS_CONTROL, u"", 0, nullptr, 0, kPosControls,
                               static_cast<UINT>(sizeof kPosControls / sizeof kPosControls[0])};

// Finds the keyword of one value-member bit by a linear search; a bit without a row, or a value
// with several bits set, gives "?".
const char* member_name(std::uint32_t bit)
{
    static const struct {
        std::uint32_t bit;
        const char* name;
    } names[] = {{0x1, "val"},         {0x2, "temp"},       {0x4, "min"},        {0x8, "max"},
                 {0x10, "avg"},        {0x20, "stdev"},     {0x40, "emiss"},     {0x80, "dist"},
                 {0x100, "refl"},      {0x200, "atmtemp"},  {0x400, "humid"},    {0x800, "transm"},
                 {0x1000, "eo_temp"},  {0x2000, "eo_transm"}, {0x4000, "left"},  {0x8000, "top"},
                 {0x10000, "width"},   {0x20000, "height"}, {0x40000, "cursor"}, {0x80000, "ref"},
                 {0x100000, "x1"},     {0x200000, "y1"},    {0x400000, "x2"},    {0x800000, "y2"},
                 {0x1000000, "fov"}};
    for (const auto& n : names)
        if (n.bit == bit) return n.name;
    return "?";
}

std::string to_ansi(const std::u16string& text) { return win::WideToAnsi(text); }

// A failed SDK call: the SDK's own code, or the general message.
long failure(HRESULT hr, LONG error) { return SdkFailure(hr, error); }

// Base of the three pages: it keeps the sheet whose entries they edit and offers the refusal and
// update-event steps that every OnApply ends with.
class CAnaPage : public CSheetPage {
public:
    CAnaPage(CAnaSettingsSheet& sheet, const DLGTABLE& table, UINT title)
        : CSheetPage(sheet.Frame(), table, title), sheet_(sheet)
    {
    }

protected:
    // U: the only id changed, or -1 when several were.
    static void Track(long& u, long id) { u = u == 0 ? id : -1; }
    // Shows this page, focuses the control and shows the message of the code;
    // PSNRET_INVALID_NOCHANGEPAGE keeps the sheet open on this page.
    LRESULT Refuse(long code, int focus)
    {
        ShowPageAndFocus(focus);
        ShowError(code);
        return PSNRET_INVALID_NOCHANGEPAGE;
    }
    // The u built by Track is 0 when nothing was applied, so no event is sent. One entry with id 7
    // leaves 7, and a second applied entry turns it into -1; the event carries that value. A
    // failed event refuses with no control to focus.
    LRESULT SendUpdated(long u)
    {
        if (u == 0) return PSNRET_NOERROR;
        LONG error = 0;
        const HRESULT hr = sheet_.Analysis()->SendAnaUpdatedEvent(u, &error);
        if (const long code = failure(hr, error)) return Refuse(code, 0);
        return PSNRET_NOERROR;
    }
    CAnaSettingsSheet& sheet_;
    // Set last in OnInitDialog: filling edits and lists sends EN_CHANGE and selection
    // notifications, which must not mark the page changed before the user acts.
    bool initialised_ = false;
};

// ---------------------------------------------------------------------------------------
// Label and colours

class CAnaLabelPage : public CAnaPage {
public:
    explicit CAnaLabelPage(CAnaSettingsSheet& sheet) : CAnaPage(sheet, kLabelTemplate, 608) {}

protected:
    // Replaces the template captions from the resources, then loads the current entry's label,
    // visibility, value member, font size and colours into the controls.
    void OnInitDialog() override
    {
        const struct {
            int id;
            UINT text;
        } texts[] = {{IDC_AL_GROUP, 504},      {IDC_AL_NO_LABEL, 5364},  {IDC_AL_VALUE_TEXT, 5205},
                     {IDC_AL_FONT_TEXT, 5252}, {IDC_AL_COLORS, 2126},    {IDC_AL_SHAPE_TEXT, 5357},
                     {IDC_AL_SOLID, 617},      {IDC_AL_TEXT_TEXT, 2134}, {IDC_AL_BACK_TEXT, 5207},
                     {IDC_AL_ALL, 5208}};
        for (const auto& t : texts) SetText(t.id, t.text);
        // The edit takes at most 63 characters, the same 63 that Validate and ReadControls cut
        // from its text.
        SendDlgItemMessageA(hwnd_, IDC_AL_LABEL, EM_LIMITTEXT, 63, 0);
        shape_.SubclassWindow(Item(IDC_AL_SHAPE_COLOR));
        text_.SubclassWindow(Item(IDC_AL_TEXT_COLOR));
        back_.SubclassWindow(Item(IDC_AL_BACK_COLOR));
        for (CColorPickerBtn* p : {&shape_, &text_, &back_}) p->SetCustomText(LoadText(5148));
        back_.SetDefaultText(LoadText(5149));
        // Only the current entry is shown; the other entries are touched only through "Set for all
        // analysis".
        const qel::anadata::AnaDataRecord& r = sheet_.Current().record;
        SetDlgItemTextA(hwnd_, IDC_AL_LABEL, to_ansi(r.label).c_str());
        Check(IDC_AL_NO_LABEL, r.colors.labelVisible == 0);
        const HWND values = Item(IDC_AL_VALUE);
        int selected = 0;
        // The item data holds each member's bit, so ReadControls gets the bit back without
        // matching text. When labelMember is none of the offered bits, item 0 stays selected.
        for (const auto& [name, bit] : ValueMemberList(r.offeredMembers)) {
            const int at = static_cast<int>(SendMessageA(values, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())));
            SendMessageA(values, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(bit));
            if (bit == r.labelMember) selected = at;
        }
        SendMessageA(values, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        const HWND fonts = Item(IDC_AL_FONT);
        const struct {
            UINT text;
            LPARAM size;
        } sizes[] = {{5255, 2}, {5254, 1}, {5253, 0}};
        for (const auto& s : sizes) {
            const std::string text = LoadText(s.text);
            const int at = static_cast<int>(SendMessageA(fonts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
            SendMessageA(fonts, CB_SETITEMDATA, static_cast<WPARAM>(at), s.size);
        }
        const int fontIndex = r.colors.labelFontSizeKind == 1 ? 1 : r.colors.labelFontSizeKind == 2 ? 0 : 2;
        SendMessageA(fonts, CB_SETCURSEL, static_cast<WPARAM>(fontIndex), 0);
        shape_.SetColor(r.colors.shapeColor);
        text_.SetColor(r.colors.labelTextColor);
        // A background that is not solid shows as the picker's default colour, which ReadControls
        // reads back as "not solid".
        back_.SetColor(r.colors.solidLabelBack ? r.colors.labelBackColor : CLR_DEFAULT_COLOR);
        // The Solid box is shown and enabled only for markers, yet its check state is loaded for
        // every type.
        const bool marker = (r.type & kMarker) != 0;
        Show(IDC_AL_SOLID, marker);
        Enable(IDC_AL_SOLID, marker);
        Check(IDC_AL_SOLID, r.colors.solidFill != 0);
        initialised_ = true;
    }

    // Any change the user makes to these controls marks the page changed; the command is never
    // reported as handled, so default processing still runs.
    bool OnCommand(WORD id, WORD code, HWND) override
    {
        if (!initialised_) return false;
        if ((id == IDC_AL_NO_LABEL || id == IDC_AL_ALL || id == IDC_AL_SOLID) && code == BN_CLICKED) Changed();
        if ((id == IDC_AL_VALUE || id == IDC_AL_FONT) && code == CBN_SELCHANGE) Changed();
        if (id == IDC_AL_LABEL && code == EN_CHANGE) Changed();
        return false;
    }

    // Choices in the three colour buttons arrive as CPN_SELCHANGE notifications rather than
    // commands.
    bool OnNotify(const NMHDR& header, LRESULT& result) override
    {
        result = 0;
        if (header.code == CPN_SELCHANGE && initialised_ &&
            (header.idFrom == IDC_AL_SHAPE_COLOR || header.idFrom == IDC_AL_TEXT_COLOR || header.idFrom == IDC_AL_BACK_COLOR)) {
            Changed();
            return true;
        }
        return false;
    }

    // A label that fails Validate keeps the sheet on this page.
    bool OnKillActive() override { return Validate(); }

    // Validates, folds the controls into the entries, then for each entry with labelChanged sends
    // label, colours, value member, font size and visibility in that order. Each call is made only
    // when every earlier one succeeded, since failure() is nonzero for a failed call.
    LRESULT OnApply() override
    {
        if (!Validate()) return PSNRET_INVALID_NOCHANGEPAGE;
        ReadControls();
        IQelAnalysis3* analysis = sheet_.Analysis();
        long u = 0;
        for (AnaSettingsEntry& e : sheet_.Entries()) {
            if (!e.labelChanged) continue;
            const qel::anadata::AnaDataRecord& r = e.record;
            LONG error = 0;
            CComBSTR label(r.label);
            HRESULT hr = analysis->SetAnaLabel(r.id, label, &error);
            if (!failure(hr, error))
                hr = analysis->SetAnaColor(r.id, static_cast<LONG>(r.colors.shapeColor),
                                           static_cast<SHORT>(r.colors.solidLabelBack),
                                           static_cast<LONG>(r.colors.labelTextColor),
                                           static_cast<LONG>(r.colors.labelBackColor),
                                           static_cast<SHORT>(r.colors.solidFill), &error);
            if (!failure(hr, error)) hr = analysis->SetAnaValueMember(r.id, static_cast<LONG>(r.labelMember), &error);
            if (!failure(hr, error)) hr = analysis->SetFontSize(r.id, static_cast<LONG>(r.colors.labelFontSizeKind), &error);
            // A labelVisible of 0 means hidden, so HideLabel gets 1 for it.
            if (!failure(hr, error)) hr = analysis->HideLabel(r.id, r.colors.labelVisible ? 0 : 1, &error);
            // What failed is told and stays pending; the sheet stays open.
            if (const long code = failure(hr, error)) {
                // Entries applied before this one already had their flags cleared, so their update
                // event is still sent before the error is shown; this entry keeps its flag.
                SendUpdated(u);
                return Refuse(code, IDC_AL_LABEL);
            }
            // The flag is cleared only after all five calls succeeded, so a later apply resends
            // the whole entry.
            e.labelChanged = false;
            Track(u, r.id);
        }
        return SendUpdated(u);
    }

private:
    // The label is checked every time the page is left or applied, typed or not: another
    // analysis may hold it, or it may be empty as a file brought it.
    bool Validate()
    {
        // Empty text is refused with code 41 without asking the SDK. Otherwise VerifyAnaLabel
        // checks it against the current id, and a failed call leaves code at 0, so the label
        // passes.
        const std::string text = ItemText(IDC_AL_LABEL).substr(0, 63);
        long code = 0;
        if (text.empty()) {
            code = 41;
        } else {
            CComBSTR label(win::AnsiToWide(text));
            LONG error = 0;
            const HRESULT hr = sheet_.Analysis()->VerifyAnaLabel(sheet_.Current().record.id, label, &error);
            if (SUCCEEDED(hr)) code = error;
        }
        if (code == 0) return true;
        ShowPageAndFocus(IDC_AL_LABEL);
        ShowError(code);
        return false;
    }

    // Works on a copy of the current record and writes it back only when something differs, so an
    // untouched page sets no flag; a checked "Set for all analysis" counts visibility, colours and
    // font as changed.
    void ReadControls()
    {
        AnaSettingsEntry& cur = sheet_.Current();
        qel::anadata::AnaDataRecord r = cur.record;
        const bool all = IsChecked(IDC_AL_ALL);
        bool changed = false, colours = false;
        const std::u16string label = win::AnsiToWide(ItemText(IDC_AL_LABEL).substr(0, 63));
        // An empty label never replaces the stored one.
        if (!label.empty() && label != r.label) {
            r.label = label;
            changed = true;
        }
        const std::uint32_t visible = IsChecked(IDC_AL_NO_LABEL) ? 0 : 1;
        if (visible != r.colors.labelVisible || all) changed = true;
        r.colors.labelVisible = visible;
        if (shape_.GetColor() != r.colors.shapeColor || text_.GetColor() != r.colors.labelTextColor || all)
            changed = colours = true;
        r.colors.shapeColor = shape_.GetColor();
        r.colors.labelTextColor = text_.GetColor();
        // The default colour means no solid background. Picking a colour makes it solid; going
        // back to the default turns an existing solid background off and keeps the stored colour.
        if (back_.GetColor() != CLR_DEFAULT_COLOR) {
            if (back_.GetColor() != r.colors.labelBackColor || r.colors.solidLabelBack != 1 || all) changed = colours = true;
            r.colors.labelBackColor = back_.GetColor();
            r.colors.solidLabelBack = 1;
        } else if (r.colors.solidLabelBack == 1) {
            r.colors.solidLabelBack = 0;
            changed = colours = true;
        }
        const std::uint32_t solid = IsChecked(IDC_AL_SOLID) ? 1 : 0;
        if (solid != r.colors.solidFill || all) changed = colours = true;
        r.colors.solidFill = solid;
        const HWND fonts = Item(IDC_AL_FONT);
        // The item data of the font list is the size itself, stored in OnInitDialog.
        const auto font = static_cast<std::uint32_t>(
            SendMessageA(fonts, CB_GETITEMDATA, static_cast<WPARAM>(SendMessageA(fonts, CB_GETCURSEL, 0, 0)), 0));
        if (font != r.colors.labelFontSizeKind || all) changed = colours = true;
        r.colors.labelFontSizeKind = font;
        const HWND values = Item(IDC_AL_VALUE);
        const auto member = static_cast<std::uint32_t>(
            SendMessageA(values, CB_GETITEMDATA, static_cast<WPARAM>(SendMessageA(values, CB_GETCURSEL, 0, 0)), 0));
        // The value member alone does not set colours, but with "all" checked colours is already
        // true from the checks above, so the member can still reach the other entries.
        if (member != r.labelMember) changed = true;
        r.labelMember = member;
        if (!changed) return;
        cur.record = r;
        cur.labelChanged = true;
        // Other entries get colours, font size, visibility and value member, never the label text.
        if (!all) return;
        for (AnaSettingsEntry& e : sheet_.Entries()) {
            if (&e == &cur) continue;
            qel::anadata::AnaDataColors& c = e.record.colors;
            if (colours) {
                c.shapeColor = r.colors.shapeColor;
                c.labelBackColor = r.colors.labelBackColor;
                c.solidLabelBack = r.colors.solidLabelBack;
                c.labelTextColor = r.colors.labelTextColor;
                c.labelFontSizeKind = r.colors.labelFontSizeKind;
                // The member is copied only to an entry that offers that bit: a member of 0x10
                // reaches only records whose offeredMembers include 0x10, and "none" (0) is never
                // copied.
                if (r.labelMember & e.record.offeredMembers) e.record.labelMember = r.labelMember;
            }
            c.labelVisible = r.colors.labelVisible;
            // Every other entry is flagged even when its values already matched, so OnApply sends
            // them all.
            e.labelChanged = true;
        }
    }

    CColorPickerBtn shape_, text_, back_;
};

// ---------------------------------------------------------------------------------------
// Object parameters

class CAnaObjParPage : public CAnaPage {
public:
    explicit CAnaObjParPage(CAnaSettingsSheet& sheet) : CAnaPage(sheet, kObjParTemplate, 510) {}

protected:
    // Loads unit captions from the image interface and the current entry's parameters; the unit
    // labels keep their template text when there is no such interface or no string.
    void OnInitDialog() override
    {
        const struct {
            int id;
            UINT text;
        } texts[] = {{IDC_AO_GROUP, 5193},     {IDC_AO_CUSTOM, 5209},    {IDC_AO_EMISS_TEXT, 1203},
                     {IDC_AO_DIST_TEXT, 1204}, {IDC_AO_REFL_TEXT, 5195}, {IDC_AO_ALL, 5210}};
        for (const auto& t : texts) SetText(t.id, t.text);
        if (CComQIPtr<IQelImage> image(sheet_.Sdk()); image) {
            CComBSTR dist, temp;
            if (SUCCEEDED(image->get_DistUnitStr(&dist)) && dist.m_str)
                SetDlgItemTextA(hwnd_, IDC_AO_DIST_UNIT, to_ansi(std::u16string(dist.m_str, dist.Length())).c_str());
            if (SUCCEEDED(image->get_TempUnitStr(&temp)) && temp.m_str)
                SetDlgItemTextA(hwnd_, IDC_AO_REFL_UNIT, to_ansi(std::u16string(temp.m_str, temp.Length())).c_str());
        }
        const qel::anadata::AnaDataRecord& r = sheet_.Current().record;
        Check(IDC_AO_CUSTOM, r.anyOverride != 0);
        // Emissivity and distance show two decimals, the reflected temperature one.
        SetDlgItemTextA(hwnd_, IDC_AO_EMISS, FormatNumber(r.emissivity, 2).c_str());
        SetDlgItemTextA(hwnd_, IDC_AO_DIST, FormatNumber(r.distance, 2).c_str());
        SetDlgItemTextA(hwnd_, IDC_AO_REFL, FormatNumber(r.reflectedTemp, 1).c_str());
        EnableEdits();
        // From here on, only fields the user types are validated and read.
        for (bool& e : edited_) e = false;
        initialised_ = true;
    }

    bool OnCommand(WORD id, WORD code, HWND) override
    {
        if (!initialised_) return false;
        // Toggling Custom enables or disables the three edits before the change is recorded.
        if (id == IDC_AO_CUSTOM && code == BN_CLICKED) EnableEdits();
        if ((id == IDC_AO_CUSTOM || id == IDC_AO_ALL) && code == BN_CLICKED) Changed();
        // Maps each edit to its slot in edited_: emissivity 0, distance 1, reflected temperature
        // 2, the same order Validate and ReadControls use.
        const int index = id == IDC_AO_EMISS ? 0 : id == IDC_AO_DIST ? 1 : id == IDC_AO_REFL ? 2 : -1;
        if (index >= 0 && code == EN_CHANGE) {
            edited_[index] = true;
            Changed();
        }
        return false;
    }

    bool OnKillActive() override { return Validate(); }

    // Sends each flagged entry's three values in one call; the single flag f derived from
    // anyOverride goes with all three, and the per-field override flags are not passed.
    LRESULT OnApply() override
    {
        if (!Validate()) return PSNRET_INVALID_NOCHANGEPAGE;
        ReadControls();
        long u = 0;
        for (AnaSettingsEntry& e : sheet_.Entries()) {
            if (!e.objParChanged) continue;
            const qel::anadata::AnaDataRecord& r = e.record;
            const SHORT f = r.anyOverride ? 1 : 0;
            LONG error = 0;
            const HRESULT hr =
                sheet_.Analysis()->SetAnaObjParams(r.id, f, r.emissivity, f, r.distance, f, r.reflectedTemp, &error);
            // A failure keeps this entry flagged and still announces the entries already sent.
            if (const long code = failure(hr, error)) {
                SendUpdated(u);
                return Refuse(code, IDC_AO_EMISS);
            }
            e.objParChanged = false;
            Track(u, r.id);
        }
        return SendUpdated(u);
    }

private:
    void EnableEdits()
    {
        const bool custom = IsChecked(IDC_AO_CUSTOM);
        for (int id : {IDC_AO_EMISS, IDC_AO_DIST, IDC_AO_REFL}) Enable(id, custom);
    }

    // Checks only fields typed since the last read, and only while Custom is checked; the limit
    // getters are reached through member pointers so one loop covers all three edits.
    bool Validate()
    {
        if (!IsChecked(IDC_AO_CUSTOM)) return true;
        CComQIPtr<IQelImage3> image(sheet_.Sdk());
        using Limits = HRESULT (STDMETHODCALLTYPE IQelImage3::*)(double*, double*, LONG*);
        const struct {
            int edit;
            Limits limits;
        } fields[] = {{IDC_AO_EMISS, &IQelImage3::GetMinMaxEmissivity},
                      {IDC_AO_DIST, &IQelImage3::GetMinMaxDistance},
                      {IDC_AO_REFL, &IQelImage3::GetMinMaxAmbientTemp}};
        for (size_t i = 0; i < 3; ++i) {
            if (!edited_[i]) continue;
            double min = 0, max = 0;
            LONG error = 0;
            // A field whose limits the SDK cannot give is passed without a range check.
            if (!image || FAILED((image.p->*fields[i].limits)(&min, &max, &error)) || error != 0) continue;
            float value = 0;
            // A nonzero code means the text was refused; that code is what the user is shown.
            const long code = CEditNumber().GetFloatInRange(Item(fields[i].edit), static_cast<float>(min),
                                                            static_cast<float>(max), value);
            if (code != 0) {
                ShowPageAndFocus(fields[i].edit);
                ShowError(code);
                return false;
            }
        }
        return true;
    }

    // Edits the current record in place. An unparsable field keeps its old value and flag but
    // still has its edited mark cleared; unchecking Custom keeps the stored values.
    void ReadControls()
    {
        AnaSettingsEntry& cur = sheet_.Current();
        qel::anadata::AnaDataRecord& r = cur.record;
        bool changed = false;
        const std::int32_t custom = IsChecked(IDC_AO_CUSTOM) ? 1 : 0;
        if (custom != r.anyOverride) changed = true;
        r.anyOverride = custom;
        if (custom) {
            const struct {
                int edit;
                float* value;
                std::int32_t* flag;
            } fields[] = {{IDC_AO_EMISS, &r.emissivity, &r.emissivityOverride},
                          {IDC_AO_DIST, &r.distance, &r.distanceOverride},
                          {IDC_AO_REFL, &r.reflectedTemp, &r.reflectedTempOverride}};
            for (size_t i = 0; i < 3; ++i) {
                if (!edited_[i]) continue;
                float value = 0;
                if (CEditNumber().GetFloat(Item(fields[i].edit), value) == 0) {
                    *fields[i].value = value;
                    *fields[i].flag = 1;
                    changed = true;
                }
                edited_[i] = false;
            }
        }
        if (!changed) return;
        cur.objParChanged = true;
        // With "Set for all analysis", copies the override state, the three values with their
        // flags and both unit fields to every other entry and flags each.
        if (!IsChecked(IDC_AO_ALL)) return;
        for (AnaSettingsEntry& e : sheet_.Entries()) {
            if (&e == &cur) continue;
            qel::anadata::AnaDataRecord& o = e.record;
            o.anyOverride = r.anyOverride;
            o.emissivity = r.emissivity;
            o.emissivityOverride = r.emissivityOverride;
            o.reflectedTemp = r.reflectedTemp;
            o.reflectedTempOverride = r.reflectedTempOverride;
            o.distance = r.distance;
            o.distanceOverride = r.distanceOverride;
            o.unitCode = r.unitCode;
            o.distanceUnit = r.distanceUnit;
            e.objParChanged = true;
        }
    }

    bool edited_[3] = {};
};

// ---------------------------------------------------------------------------------------
// Position and size

class CAnaPosSizePage : public CAnaPage {
public:
    explicit CAnaPosSizePage(CAnaSettingsSheet& sheet) : CAnaPage(sheet, kPosTemplate, 501) {}

protected:
    // Loads the current rectangle; sized is true when the type has bit 4 or 8, and other types
    // show 0 for both sizes with the size edits disabled.
    void OnInitDialog() override
    {
        const struct {
            int id;
            UINT text;
        } texts[] = {{IDC_AP_POS_GROUP, 2141}, {IDC_AP_X_TEXT, 2142}, {IDC_AP_Y_TEXT, 2143},
                     {IDC_AP_SIZE_GROUP, 2144}, {IDC_AP_W_TEXT, 2146}, {IDC_AP_H_TEXT, 2145}};
        for (const auto& t : texts) SetText(t.id, t.text);
        const qel::anadata::AnaDataRecord& r = sheet_.Current().record;
        const auto& b = r.bounds;
        const bool sized = (r.type & 12) != 0;
        SetDlgItemTextA(hwnd_, IDC_AP_X, win::FormatA("%d", b[0]).c_str());
        SetDlgItemTextA(hwnd_, IDC_AP_Y, win::FormatA("%d", b[1]).c_str());
        // Bounds are inclusive pixels: x from 10 to 49 gives a width of 40.
        SetDlgItemTextA(hwnd_, IDC_AP_W, sized ? win::FormatA("%d", b[2] - b[0] + 1).c_str() : "0");
        SetDlgItemTextA(hwnd_, IDC_AP_H, sized ? win::FormatA("%d", b[3] - b[1] + 1).c_str() : "0");
        Enable(IDC_AP_W, sized);
        Enable(IDC_AP_H, sized);
        for (bool& e : edited_) e = false;
        initialised_ = true;
    }

    // Only EN_CHANGE from the four edits counts, and it is reported as handled.
    bool OnCommand(WORD id, WORD code, HWND) override
    {
        if (!initialised_ || code != EN_CHANGE) return false;
        const int index = id == IDC_AP_X ? 0 : id == IDC_AP_Y ? 1 : id == IDC_AP_W ? 2 : id == IDC_AP_H ? 3 : -1;
        if (index < 0) return false;
        edited_[index] = true;
        Changed();
        return true;
    }

    bool OnKillActive() override { return Validate(); }

    // Commits the rectangle Validate just worked out once any edit was typed, then sends position
    // and size for the current entry only; abs keeps both sizes positive whichever corner is
    // larger.
    LRESULT OnApply() override
    {
        if (!Validate()) return PSNRET_INVALID_NOCHANGEPAGE;
        AnaSettingsEntry& cur = sheet_.Current();
        if (edited_[0] || edited_[1] || edited_[2] || edited_[3]) {
            cur.record.bounds = next_;
            cur.posChanged = true;
            for (bool& e : edited_) e = false;
        }
        if (!cur.posChanged) return PSNRET_NOERROR;
        const auto& b = cur.record.bounds;
        LONG error = 0;
        const HRESULT hr =
            sheet_.Analysis()->SetSize(cur.record.id, b[0], b[1], std::abs(b[2] - b[0]) + 1, std::abs(b[3] - b[1]) + 1, &error);
        // posChanged stays set on failure, so the next apply retries even without new typing.
        if (const long code = failure(hr, error)) return Refuse(code, IDC_AP_X);
        cur.posChanged = false;
        // The event names the current id alone, since this page changes only one entry.
        return SendUpdated(cur.record.id);
    }

private:
    // Returns the nonzero code it showed; callers compare it with 0, which turns it into a false
    // result.
    long Fail(long code, int focus)
    {
        ShowPageAndFocus(focus);
        ShowError(code);
        return code;
    }

    // Checks the typed position and size and works out the new rectangle.
    bool Validate()
    {
        const qel::anadata::AnaDataRecord& r = sheet_.Current().record;
        // Starts again from the stored bounds every time, so a refused attempt leaves no partial
        // rectangle in next_.
        next_ = r.bounds;
        if (!(edited_[0] || edited_[1] || edited_[2] || edited_[3])) return true;
        // Items 3 to 6 fill left, top, right and bottom in that order; a side the SDK cannot give
        // stays 0.
        RECT image{0, 0, 0, 0};
        if (CComQIPtr<IQelImage> img(sheet_.Sdk()); img) {
            LONG v = 0, error = 0;
            LONG* sides[] = {&image.left, &image.top, &image.right, &image.bottom};
            for (short item = 3; item <= 6; ++item)
                if (SUCCEEDED(img->GetImageInfoAsLong(item, &v, &error)) && error == 0) *sides[item - 3] = v;
        }
        // Right and bottom are inclusive pixels: the image ends one beyond them.
        const LONG imageRight = image.right + 1, imageBottom = image.bottom + 1;
        const bool sized = (r.type & 12) != 0;
        CEditNumber number;
        // Both corners must lie within the image, inclusive on the left and top and exclusive at
        // imageRight and imageBottom.
        const auto inside = [&](const std::array<std::int32_t, 4>& b) {
            return b[0] >= image.left && b[1] >= image.top && b[0] < imageRight && b[1] < imageBottom &&
                   b[2] >= image.left && b[3] >= image.top && b[2] < imageRight && b[3] < imageBottom;
        };
        // Axis 0 handles x with bounds 0 and 2, axis 1 y with bounds 1 and 3. With x from 10 to 49
        // and 30 typed, right becomes 49 + 20 = 69, keeping the width; with width 20 also typed,
        // right becomes 20 - 1 + 30 = 49.
        for (int axis = 0; axis < 2; ++axis) {
            const int posEdit = axis == 0 ? IDC_AP_X : IDC_AP_Y, sizeEdit = axis == 0 ? IDC_AP_W : IDC_AP_H;
            if (!edited_[axis]) continue;
            int pos = 0;
            if (number.GetInt(Item(posEdit), pos) != 0) return Fail(19, posEdit) == 0;
            const int lo = axis, hi = axis + 2;
            if (sized && edited_[axis + 2]) {
                int size = 0;
                if (number.GetInt(Item(sizeEdit), size) != 0) return Fail(19, sizeEdit) == 0;
                next_[hi] = size - 1 + pos;
            } else {
                next_[hi] = r.bounds[hi] + (pos - r.bounds[lo]);
            }
            next_[lo] = pos;
            if (!inside(next_)) return Fail(19, posEdit) == 0;
        }
        // Sizes run from 5 up to the room left. With imageRight 320 and left 300 the room is 20,
        // and a width of 20 puts the right edge on pixel 319.
        if (sized) {
            // The height is checked before the width.
            for (int axis = 1; axis >= 0; --axis) {
                if (!edited_[axis + 2]) continue;
                const int sizeEdit = axis == 0 ? IDC_AP_W : IDC_AP_H;
                // The box may reach the image's last pixel, never beyond it.
                const int room = (axis == 0 ? imageRight : imageBottom) - next_[axis];
                int size = 0;
                if (const long code = number.GetIntInRange(Item(sizeEdit), 5, room, size)) return Fail(code, sizeEdit) == 0;
                next_[axis + 2] = next_[axis] + size - 1;
            }
        }
        return true;
    }

    bool edited_[4] = {};
    std::array<std::int32_t, 4> next_{};
};

}  // namespace

// Lists "none" with bit 0 first, then each offered bit from bit 0 to bit 30 in ascending order;
// offered 0x15 gives none, val, min, avg. Bit 31 is never listed.
std::vector<std::pair<std::string, std::uint32_t>> ValueMemberList(std::uint32_t offered)
{
    std::vector<std::pair<std::string, std::uint32_t>> out{{"none", 0}};
    for (int i = 0; i < 31; ++i) {
        const std::uint32_t bit = 1u << i;
        if (offered & bit) out.emplace_back(member_name(bit), bit);
    }
    return out;
}

// The module serves both the string resources and the page templates; the requested id is resolved
// in Init.
CAnaSettingsSheet::CAnaSettingsSheet(HMODULE resources, long analysisId) : requested_(analysisId)
{
    frame_.resources = resources;
}

// The pages hold a reference to this sheet, so they are destroyed here, before the sheet's members
// go.
CAnaSettingsSheet::~CAnaSettingsSheet() { pages_.clear(); }

// Returns E_NOINTERFACE when analysis_ stays null after the assignment, the subscription's error
// when subscribing fails, and E_FAIL when reading fails or yields no records.
HRESULT CAnaSettingsSheet::Init(IUnknown* sdk)
{
    sdk_ = sdk;
    analysis_ = sdk;
    if (!analysis_) return E_NOINTERFACE;
    const HRESULT hr = subscription_.Subscribe(analysis_);
    if (FAILED(hr)) return hr;
    if (FAILED(subscription_.Read())) return E_FAIL;
    for (const qel::anadata::AnaDataRecord& r : subscription_.Records())
        entries_.push_back(AnaSettingsEntry{false, false, false, r});
    if (entries_.empty()) return E_FAIL;
    current_ = 0;
    bool found = false;
    // With a requested id of -1, the last record marked selected wins, since the loop does not
    // stop; otherwise the first record with that id wins. No match leaves entry 0 current.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const auto& r = entries_[i].record;
        if (requested_ == -1 ? r.selected != 0 : r.id == requested_) {
            current_ = i;
            found = true;
            if (requested_ != -1) break;
        }
    }
    (void)found;
    // The page set follows the current entry's type: label first, object parameters only without
    // the formula, difference and marker bits, then position and size.
    pages_.push_back(std::make_unique<CAnaLabelPage>(*this));
    const long type = entries_[current_].record.type;
    if (!(type & (kFormula | kDifference | kMarker))) pages_.push_back(std::make_unique<CAnaObjParPage>(*this));
    pages_.push_back(std::make_unique<CAnaPosSizePage>(*this));
    return S_OK;
}

// Builds the page array from pages_ on each call and shows the sheet modally; the caption buffer
// starts empty, so a missing string falls back to the English title.
INT_PTR CAnaSettingsSheet::DoModal(HWND owner)
{
    std::vector<PROPSHEETPAGEW> pages;
    for (const auto& page : pages_) pages.push_back(page->Page());
    char caption[256] = "";
    LoadStringA(frame_.resources, 2153, caption, sizeof caption);
    const std::u16string title = win::AnsiToWide(caption[0] ? caption : "Analysis Settings");
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOCONTEXTHELP;
    header.hwndParent = owner;
    header.hInstance = frame_.resources;
    header.pszCaption = title.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.ppsp = pages.data();
    frame_.centreOnce = true;
    return PropertySheetW(&header);
}

// Init's failure is returned without showing anything. Otherwise the sheet is owned by the active
// window, its answer is stored only when result is not null, and Init's success code is returned
// whatever the answer.
HRESULT ShowAnaSettingsSheet(IUnknown* sdk, HMODULE resources, long analysisId, INT_PTR* result)
{
    CAnaSettingsSheet sheet(resources, analysisId);
    const HRESULT hr = sheet.Init(sdk);
    if (FAILED(hr)) return hr;
    const INT_PTR answer = sheet.DoModal(GetActiveWindow());
    if (result) *result = answer;
    return hr;
}
