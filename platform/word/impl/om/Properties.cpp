// The office library's document properties: built-in ones by their fixed numbers and
// names, custom ones in the order they were added.
#include "om/Objects.h"

namespace word {

namespace {

using Office::DocumentProperties;
using Office::DocumentProperty;

// The office library's type numbers for the value types a property holds.
long TypeOfVt(std::uint16_t vt)
{
    // Both integer widths (I2 and I4) report as Number; any tag not listed here, text included,
    // reports as String.
    switch (vt) {
    case model::kVtI2:
    case model::kVtI4: return Office::msoPropertyTypeNumber;
    case model::kVtBool: return Office::msoPropertyTypeBoolean;
    case model::kVtDate: return Office::msoPropertyTypeDate;
    case model::kVtR8: return Office::msoPropertyTypeFloat;
    default: return Office::msoPropertyTypeString;
    }
}

// A value as a property holds it: integers of any width become VT_I4.
HRESULT ToProperty(const VARIANT* in, long type, model::PropertyValue& out)
{
    // The table is indexed by the office type number: 1 gives VT_I4, 2 VT_BOOL, 3 VT_DATE, 4
    // VT_BSTR, 5 VT_R8. Slot 0 is never read, because only 1 to 5 index it.
    static constexpr VARTYPE kVtOfType[] = {VT_EMPTY, VT_I4, VT_BOOL, VT_DATE, VT_BSTR, VT_R8};
    // A by-reference variant wrapping another variant is unwrapped one level, so a VARIANT passed
    // ByRef converts like a plain one. A null input is rejected.
    const VARIANT* v = in && in->vt == (VT_BYREF | VT_VARIANT) ? in->pvarVal : in;
    if (!v) return E_INVALIDARG;
    VARTYPE want = VT_EMPTY;
    // A type outside 1 to 5 (Add and custom put_Value pass 0) means the variant's own type
    // decides.
    if (type >= 1 && type <= 5) {
        want = kVtOfType[type];
    } else {
        // Masking off VT_BYREF makes a by-reference integer or string count as its base type.
        // Unsigned and 8-bit integers all narrow to VT_I4, and VT_R4 widens to VT_R8.
        switch (v->vt & VT_TYPEMASK) {
        case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
            want = VT_I4;
            break;
        case VT_BOOL: want = VT_BOOL; break;
        case VT_DATE: want = VT_DATE; break;
        case VT_R4: case VT_R8: want = VT_R8; break;
        case VT_BSTR: want = VT_BSTR; break;
        default: return E_INVALIDARG;
        }
    }
    CComVariant value;
    // Dates are stored as their double serial. A VT_DATE is read directly, through the pointer
    // when it is by-reference. Any other type is converted to VT_R8 first, so the number 2.5 is
    // stored as date 2.5.
    if (want == VT_DATE) {
        if ((v->vt & VT_TYPEMASK) != VT_DATE && FAILED(VariantChangeType(&value, v, 0, VT_R8))) return E_INVALIDARG;
        out = {model::kVtDate, u"", (v->vt & VT_TYPEMASK) == VT_DATE ? (v->vt & VT_BYREF ? *v->pdblVal : v->date) : value.dblVal};
        return S_OK;
    }
    // A failed conversion (text such as "abc" wanted as VT_I4) returns E_INVALIDARG and leaves out
    // untouched.
    if (FAILED(VariantChangeType(&value, v, 0, want))) return E_INVALIDARG;
    switch (want) {
    case VT_I4: out = {model::kVtI4, u"", static_cast<double>(value.lVal)}; break;
    // Booleans are kept as numbers, -1 for true and 0 for false; FromProperty turns any non-zero
    // back into VARIANT_TRUE.
    case VT_BOOL: out = {model::kVtBool, u"", value.boolVal ? -1.0 : 0.0}; break;
    case VT_R8: out = {model::kVtR8, u"", value.dblVal}; break;
    default: out = {model::kVtBstr, TextOf(value.bstrVal), 0}; break;
    }
    return S_OK;
}

// Rebuilds a variant from the stored number or text. VariantInit runs first, so the output is
// defined even when the string allocation fails and E_OUTOFMEMORY is returned.
HRESULT FromProperty(const model::PropertyValue& p, VARIANT* out)
{
    VariantInit(out);
    switch (p.vt) {
    case model::kVtI2: out->vt = VT_I2; out->iVal = static_cast<SHORT>(p.number); return S_OK;
    case model::kVtI4: out->vt = VT_I4; out->lVal = static_cast<LONG>(p.number); return S_OK;
    case model::kVtBool: out->vt = VT_BOOL; out->boolVal = p.number != 0 ? VARIANT_TRUE : VARIANT_FALSE; return S_OK;
    case model::kVtDate: out->vt = VT_DATE; out->date = p.number; return S_OK;
    case model::kVtR8: out->vt = VT_R8; out->dblVal = p.number; return S_OK;
    default:
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocStringLen(p.text.data(), static_cast<UINT>(p.text.size()));
        return out->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
}

// A live handle to one property, picked by the built-in flag and an index; every read and write
// goes to the document's arrays, so it shows later changes made through any other handle.
class PropertyObj : public Disp<DocumentProperty> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<PropertyObj, DocumentProperty>(),
        com::Entry<PropertyObj, DocumentProperty, IDispatch>(),
    };
    PropertyObj(DocObj* doc, bool builtIn, std::size_t index) : doc_(doc), builtIn_(builtIn), index_(index) {}

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "DocumentProperty.Name");
        return Guard([&]() -> HRESULT {
            if (!alive()) return WDE_DELETED;
            // Built-in names come from the fixed table; custom names come from the document's
            // custom entry at the same index.
            return OutText(builtIn_ ? std::u16string(model::BuiltInProperties()[index_].name) : doc_->custom_[index_].name, prop);
        });
    }
    HRESULT STDMETHODCALLTYPE get_Type(long* prop) override
    {
        if (!prop) return E_POINTER;
        if (!alive()) return WDE_DELETED;
        *prop = builtIn_ ? TypeOfVt(model::BuiltInProperties()[index_].vt) : TypeOfVt(doc_->custom_[index_].value.vt);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "DocumentProperty.Value");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            VariantInit(prop);
            if (!alive()) return WDE_DELETED;
            // Custom values are read straight from the stored value. Built-ins go on below, where
            // one index is computed instead of stored.
            if (!builtIn_) return FromProperty(doc_->custom_[index_].value, prop);
            // The page count is the layout's at the moment it is read.
            if (index_ == 13) {
                prop->vt = VT_I4;
                prop->lVal = static_cast<LONG>(doc_->layout().pageCount());
                return S_OK;
            }
            return FromProperty(doc_->builtIn_[index_], prop);
        });
    }
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT prop) override
    {
        WORD_FAIL_POINT(doc_.p, "DocumentProperty.Value");
        return Guard([&]() -> HRESULT {
            if (!alive()) return WDE_DELETED;
            model::PropertyValue value;
            if (builtIn_) {
                // Only the text and date items take a value.
                const std::uint16_t vt = model::BuiltInProperties()[index_].vt;
                // Only text and date built-ins accept a value; number and boolean built-ins refuse
                // any put with E_INVALIDARG.
                if (vt != model::kVtBstr && vt != model::kVtDate) return E_INVALIDARG;
                // The input is forced to the item's own type, so putting the integer 3 on a text
                // item stores "3".
                if (FAILED(ToProperty(&prop, vt == model::kVtBstr ? Office::msoPropertyTypeString : Office::msoPropertyTypeDate, value)))
                    return E_INVALIDARG;
                doc_->builtIn_[index_] = std::move(value);
            } else {
                // A value of another type re-types the property.
                if (FAILED(ToProperty(&prop, 0, value))) return E_INVALIDARG;
                // The type is recomputed from the converted value: putting 2.5 on a Number
                // property stores VT_R8 and the property becomes Float.
                doc_->custom_[index_].type = static_cast<std::uint32_t>(TypeOfVt(value.vt));
                doc_->custom_[index_].value = std::move(value);
            }
            // The document is marked changed only after a value was actually stored.
            doc_->dirty();
            return S_OK;
        });
    }

private:
    // A custom handle stays valid only while its index is still inside custom_; built-in indexes
    // are never checked against a size here.
    bool alive() const { return doc_->alive() && (builtIn_ || index_ < doc_->custom_.size()); }

    CComPtr<DocObj> doc_;
    bool builtIn_;
    std::size_t index_;
};

class PropertiesObj : public Disp<DocumentProperties> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<PropertiesObj, DocumentProperties, IDispatch>(),
        com::Entry<PropertiesObj, DocumentProperties>(),
    };
    PropertiesObj(DocObj* doc, bool builtIn) : doc_(doc), builtIn_(builtIn) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        WORD_FAIL_POINT(doc_.p, "DocumentProperties.Count");
        if (!prop) return E_POINTER;
        if (!doc_->alive()) return WDE_DELETED;
        *prop = static_cast<long>(builtIn_ ? model::kBuiltInCount : doc_->custom_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT* Index, DocumentProperty** prop) override
    {
        WORD_FAIL_POINT(doc_.p, "DocumentProperties.Item");
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            const std::size_t count = builtIn_ ? model::kBuiltInCount : doc_->custom_.size();
            // A numeric index is 1-based: Item(1) is entry 0, and 0 or anything above the count
            // fails.
            if (const auto index = IndexArg(Index)) {
                const long i = *index;
                if (i < 1 || static_cast<std::size_t>(i) > count) return E_INVALIDARG;
                return Make<PropertyObj>(prop, doc_.p, builtIn_, static_cast<std::size_t>(i - 1));
            }
            std::u16string name;
            // Anything that is not an index must read as text. The first entry whose name matches
            // by SameName is returned, and no match is E_INVALIDARG.
            if (FAILED(OptText(Index, &name))) return E_INVALIDARG;
            // The first of equal names wins.
            for (std::size_t i = 0; i < count; ++i) {
                const std::u16string_view have =
                    builtIn_ ? std::u16string_view(model::BuiltInProperties()[i].name) : std::u16string_view(doc_->custom_[i].name);
                if (model::SameName(have, name)) return Make<PropertyObj>(prop, doc_.p, builtIn_, i);
            }
            return E_INVALIDARG;
        });
    }
    // Only Name, Type and Value are used; the unnamed arguments are accepted and ignored.
    HRESULT STDMETHODCALLTYPE Add(BSTR Name, VARIANT_BOOL, VARIANT* Type, VARIANT* Value, VARIANT*, VARIANT*,
                                  DocumentProperty** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (prop) *prop = nullptr;
            if (!doc_->alive()) return WDE_DELETED;
            // The built-in collection is fixed, so Add there always fails.
            if (builtIn_) return E_INVALIDARG;
            const std::u16string name = TextOf(Name);
            if (name.empty()) return E_INVALIDARG;
            // Names that SameName treats as equal count as duplicates and are refused, which keeps
            // a name lookup on the new entry finding it.
            for (const model::CustomProperty& p : doc_->custom_) {
                if (model::SameName(p.name, name)) return E_INVALIDARG;
            }
            long type = 0;
            // Type is optional and defaults to 0, meaning it is inferred from Value; anything
            // outside 0 to 5 is refused.
            if (FAILED(OptLong(Type, 0, &type)) || type < 0 || type > 5) return E_INVALIDARG;
            model::CustomProperty p;
            p.name = name;
            // Conversion runs before push_back, so a bad value leaves custom_ and the dirty state
            // unchanged.
            if (FAILED(ToProperty(Value, type, p.value))) return E_INVALIDARG;
            p.type = static_cast<std::uint32_t>(TypeOfVt(p.value.vt));
            doc_->custom_.push_back(std::move(p));
            doc_->dirty();
            // The new entry is last, at index size-1; the out pointer is optional, and without it
            // the call just returns S_OK.
            return prop ? Make<PropertyObj>(prop, doc_.p, false, doc_->custom_.size() - 1) : S_OK;
        });
    }

private:
    CComPtr<DocObj> doc_;
    bool builtIn_;
};

}  // namespace

// Builds the built-in or custom collection view over the document and hands it back as IDispatch;
// out is cleared before any failure can return.
HRESULT MakeProperties(DocObj* doc, bool builtIn, IDispatch** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!doc->alive()) return WDE_DELETED;
    DocumentProperties* p = nullptr;
    const HRESULT hr = Make<PropertiesObj>(&p, doc, builtIn);
    if (FAILED(hr)) return hr;
    *out = p;
    return S_OK;
}

}  // namespace word
