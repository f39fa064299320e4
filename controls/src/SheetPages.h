// What the pages of both graph sheets do alike: texts by number from the resource library,
// colour buttons that mark the page changed, numbers shown with one decimal, a refused
// number field brought before the user, and the error box.
#pragma once

#include <string>

#include "ColorPickerButton.h"
#include "GraphEngine.h"
#include "GraphPage.h"
#include "NumberFieldCheck.h"

// The text every colour button's custom entry shows.
inline constexpr UINT kPickerTextId = 5148;

class CSettingsPage : public CGraphPage {
public:
    CSettingsPage(GraphSheetState& sheet, HMODULE resources, const DLGTABLE& table, UINT titleId, int pageIndex)
        : CGraphPage(sheet, resources, table, titleId), pageIndex_(pageIndex)
    {
    }

protected:
    // Resource text id, empty when the library lacks it.
    std::u16string Text(UINT id) const;
    void SetItemText(int controlId, UINT textId) const;
    void SetItemText(int controlId, const std::u16string& text) const;
    // The control's window text as "%.1f" of the value.
    void SetNumberText(int controlId, double value) const;
    // Takes the template's button over as a colour button showing the colour.
    void SetupPicker(CColorPickerBtn& picker, int controlId, COLORREF color) const;
    void EnableItem(int controlId, bool enable) const;
    bool IsChecked(int controlId) const;
    void SetChecked(int controlId, bool checked) const;
    // The list of the result table's columns: one checked row per column, as the table
    // shows it; and whether a row of that list is checked.
    void FillColumnList(int listId, const CGraphTable& table) const;
    bool ColumnRowChecked(int listId, int row) const;

    // Reads a number field between the limits; a refusal brings the field before the user
    // (this page made the sheet's current one, the field selected and focused) and shows
    // the code's message. 0 or the QelError code.
    long ReadField(int controlId, float minimum, float maximum, float& value);
    // Makes this page the sheet's current one when it is not, then selects and focuses the
    // field.
    void FocusField(int controlId) const;
    void ShowError(long code) const;

    // Reflected drawing and clicks of the colour buttons, and their change notice, which
    // marks the page changed. True when the message was one of them.
    bool HandlePickerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    int pageIndex_;
    CNumberFieldCheck numbers_;
};
