/*
 * Keeps a document's custom properties through one path: CustomProperties reaches the collection,
 * FindProperty walks it for the first exact name, and GetDocProperty and SetDocProperty build on
 * that pair. The marker and unit helpers first take the application's active document, so they act
 * on whichever document is active at the call. Failures are not passed on: readers fall back to an
 * empty value or -1, and writers return early or drop the result.
 */
#include "DocProperties.h"

#include "com/bstr.h"
#include "com/ptr.h"

namespace {

CComPtr<Office::DocumentProperties> CustomProperties(Word::_Document* doc)
{
    CComPtr<Office::DocumentProperties> props;
    if (!doc) return props;
    CComPtr<IDispatch> disp;
    if (FAILED(doc->get_CustomDocumentProperties(&disp)) || !disp) return props;
    // On a failed query COM leaves props null, which every caller takes as "no collection".
    disp->QueryInterface(Office::IID_DocumentProperties, reinterpret_cast<void**>(&props));
    return props;
}

// The first property whose name is exactly `name`: S_OK with it, S_FALSE when the walk
// ends without one, or the failure of a call on the way.
HRESULT FindProperty(Office::DocumentProperties* props, std::u16string_view name,
                     CComPtr<Office::DocumentProperty>& found)
{
    found.Release();
    long count = 0;
    if (HRESULT hr = props->get_Count(&count); FAILED(hr)) return hr;
    // The collection is indexed from 1, so the walk runs 1..count; a count of 0 returns S_FALSE
    // without fetching an item.
    for (long i = 1; i <= count; ++i) {
        CComVariant index(static_cast<int>(i));
        CComPtr<Office::DocumentProperty> item;
        if (HRESULT hr = props->get_Item(&index, &item); FAILED(hr)) return hr;
        // A null item under a success code counts as a failure, so S_OK always comes with a
        // non-null found.
        if (!item) return E_POINTER;
        CComBSTR itemName;
        if (HRESULT hr = item->get_Name(&itemName.m_str); FAILED(hr)) return hr;
        // A null BSTR is read as an empty name.
        const std::u16string_view text =
            itemName.m_str ? std::u16string_view(itemName.m_str, SysStringLen(itemName.m_str)) : std::u16string_view();
        if (text == name) {
            found = item;
            return S_OK;
        }
    }
    return S_FALSE;
}

CComPtr<Word::_Document> ActiveDocument(Word::_Application* app)
{
    CComPtr<Word::_Document> doc;
    // Releasing on failure makes every failed call return null, whatever the call left in doc.
    if (app && FAILED(app->get_ActiveDocument(&doc))) doc.Release();
    return doc;
}

LONG GetDocUnit(Word::_Application* app, std::u16string_view name)
{
    CComPtr<Word::_Document> doc = ActiveDocument(app);
    if (!doc) return -1;
    const CComVariant value = GetDocProperty(doc, name);
    // SetDocUnit stores VT_I2, but VT_I4 is accepted as well: a unit of 3 kept as a 32-bit number
    // still reads back as 3.
    if (value.vt == VT_I2) return value.iVal;
    if (value.vt == VT_I4) return value.lVal;
    return -1;
}

void SetDocUnit(Word::_Application* app, std::u16string_view name, SHORT unit)
{
    if (unit < 0) return;
    CComPtr<Word::_Document> doc = ActiveDocument(app);
    if (!doc) return;
    SetDocProperty(doc, name, CComVariant(unit));
}

}  // namespace

CComVariant GetDocProperty(Word::_Document* doc, std::u16string_view name)
{
    CComVariant value;
    CComPtr<Office::DocumentProperties> props = CustomProperties(doc);
    if (!props) return value;
    CComPtr<Office::DocumentProperty> found;
    // Both S_FALSE (no such name) and a failed walk leave value VT_EMPTY.
    if (FindProperty(props, name, found) != S_OK) return value;
    if (FAILED(found->get_Value(&value))) value.Clear();
    return value;
}

void SetDocProperty(Word::_Document* doc, std::u16string_view name, const VARIANT& value)
{
    CComPtr<Office::DocumentProperties> props = CustomProperties(doc);
    if (!props) return;
    CComPtr<Office::DocumentProperty> found;
    const HRESULT hr = FindProperty(props, name, found);
    if (FAILED(hr)) return;
    CComVariant copy(value);
    // An existing property only has its value replaced; its stored type is left as it was.
    if (hr == S_OK) {
        found->put_Value(copy);
        return;
    }
    CComVariant type;
    // For any other variant type, type stays VT_EMPTY and is handed to Add that way.
    if (value.vt == VT_I2 || value.vt == VT_I4) type = CComVariant(static_cast<int>(Office::msoPropertyTypeNumber));
    else if (value.vt == VT_BSTR) type = CComVariant(static_cast<int>(Office::msoPropertyTypeString));
    CComBSTR propName(name);
    CComVariant linkSource(u"");
    CComVariant lcid(0);
    CComPtr<Office::DocumentProperty> added;
    // Add's result is not checked, and the added pointer is released on return.
    props->Add(propName, VARIANT_FALSE, &type, &copy, &linkSource, &lcid, &added);
}

void MarkIRDocument(Word::_Application* app)
{
    CComPtr<Word::_Document> doc = ActiveDocument(app);
    if (!doc) return;
    SetDocProperty(doc, kIRDocumentMarker, CComVariant(u"VOKR"));
}

bool IsIRDocument(Word::_Document* doc)
{
    if (!doc) return false;
    return GetDocProperty(doc, kIRDocumentMarker).vt == VT_BSTR;
}

// These four go through the active document, so a unit set while another document is active lands
// in that document.
void SetDocTempUnit(Word::_Application* app, SHORT unit) { SetDocUnit(app, kDocTempUnitProperty, unit); }

void SetDocDistUnit(Word::_Application* app, SHORT unit) { SetDocUnit(app, kDocDistUnitProperty, unit); }

LONG GetDocTempUnit(Word::_Application* app) { return GetDocUnit(app, kDocTempUnitProperty); }

LONG GetDocDistUnit(Word::_Application* app) { return GetDocUnit(app, kDocDistUnitProperty); }
