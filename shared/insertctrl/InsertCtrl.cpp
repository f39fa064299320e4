#include "InsertCtrl.h"

#include "word/wrappers.h"

namespace {

bool IsTrue(const CComVariant& value)
{
    CComVariant converted;
    Word::CheckHr(VariantChangeType(&converted, &value, 0, VT_BOOL));
    return converted.boolVal != VARIANT_FALSE;
}

}  // namespace

CComPtr<IUnknown> InsertControl(Word::_Application* app, std::u16string_view progId, bool addParagraph, float width,
                                float height)
{
    CComPtr<IUnknown> control;
    if (!app) return control;
    try {
        const Word::_ApplicationPtr application(app);
        const Word::SelectionPtr selection = application.GetSelection();
        // A control typed into the first paragraph would leave no place above it for text.
        if (selection.GetRange().GetStart() == 0) selection.TypeParagraph();

        const Word::RangePtr at = selection.GetRange();
        const Word::InlineShapePtr shape = selection.GetInlineShapes().AddOLEControl(
            progId, CComVariant(static_cast<IDispatch*>(at.GetInterfacePtr())));
        if (width != 0.0f && height != 0.0f) {
            shape.PutWidth(width);
            shape.PutHeight(height);
        }
        const CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
        if (!object) return control;
        Word::CheckHr(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&control)));

        // The selection stays in front of the new shape: one past it is the paragraph's
        // end. Inside a table cell the cell itself ends the line.
        if (addParagraph && !IsTrue(selection.Information(Word::wdWithInTable))) {
            selection.PutStart(selection.GetEnd() + 1);
            selection.TypeParagraph();
        }
    } catch (const _com_error&) {
    }
    return control;
}
