// A report wizard for the tests of what builds reports: it gives the answers of the real
// wizard it wraps, except those the test sets; without a wrapped wizard every answer comes
// from the test's tables (no answer set: an empty text, or 0). It notes every image and
// photo path it is asked for.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QelWizards.h"
#include "com/atl.h"

namespace buildtest {

using Comments = std::vector<std::pair<std::u16string, std::u16string>>;

class WizardAnswers : public com::DualImpl<IQelWordWizard2, IQelWordWizard2NotImpl> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<WizardAnswers, IQelWordWizard2>(),
        com::Entry<WizardAnswers, IQelWordWizard2, IDispatch>(),
        com::Entry<WizardAnswers, IQelWordWizard2, IQelWordWizard>(),
    };

    // A new object and its IQelWordWizard; the object stays the caller's to set up.
    static CComPtr<IQelWordWizard> Make(WizardAnswers*& object, IQelWordWizard* inner = nullptr)
    {
        CComPtr<IQelWordWizard> wizard;
        com::Object<WizardAnswers>::CreateInstance(IID_IQelWordWizard, reinterpret_cast<void**>(&wizard));
        object = static_cast<WizardAnswers*>(wizard.p);
        object->inner = inner;
        return wizard;
    }

    CComPtr<IQelWordWizard> inner;
    // Set: the template page's range, as (start, end), whatever the wrapped wizard says.
    std::map<LONG, std::pair<LONG, LONG>> ranges;
    // Set: the report pages and their origins, and the properties, come from the tables
    // below even with a wrapped wizard.
    bool overridePages = false;
    bool overrideProps = false;
    // Without a wrapped wizard (or with the overrides above).
    LONG pages = 0;
    std::map<LONG, LONG> origins;
    std::map<LONG, std::pair<LONG, LONG>> places;  // template page: IR places, photo places
    std::map<std::pair<LONG, LONG>, std::u16string> irPaths;
    std::map<std::pair<LONG, LONG>, std::u16string> photoPaths;
    std::map<std::pair<LONG, LONG>, Comments> comments;
    Comments customProps;
    std::vector<std::pair<LONG, std::u16string>> builtInProps;
    // A call of the wizard (by its dispatch id) that fails with E_FAIL from its n-th on.
    std::optional<std::pair<DISPID, int>> failing;
    // The image and photo numbers asked for, as "ir p.r" and "photo p.f".
    std::vector<std::string> asked;

    HRESULT STDMETHODCALLTYPE get_NumOfReportPages(LONG* v) override
    {
        if (inner && !overridePages) return inner->get_NumOfReportPages(v);
        *v = pages;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStartOfPage(LONG page, LONG* v) override
    {
        if (auto it = ranges.find(page); it != ranges.end()) {
            *v = it->second.first;
            return S_OK;
        }
        if (inner) return inner->GetStartOfPage(page, v);
        *v = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEndOfPage(LONG page, LONG* v) override
    {
        if (auto it = ranges.find(page); it != ranges.end()) {
            *v = it->second.second;
            return S_OK;
        }
        if (inner) return inner->GetEndOfPage(page, v);
        *v = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetReportPageOrigin(LONG page, LONG* v) override
    {
        if (Fails(8)) return E_FAIL;
        if (inner && !overridePages) return inner->GetReportPageOrigin(page, v);
        *v = origins.count(page) ? origins[page] : 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIRPath(LONG page, LONG ir, BSTR* v) override
    {
        asked.push_back("ir " + std::to_string(page) + "." + std::to_string(ir));
        if (Fails(10)) return E_FAIL;
        if (inner) return inner->GetIRPath(page, ir, v);
        return Text(irPaths, {page, ir}, v);
    }
    HRESULT STDMETHODCALLTYPE GetPhotoPath(LONG page, LONG photo, BSTR* v) override
    {
        asked.push_back("photo " + std::to_string(page) + "." + std::to_string(photo));
        if (inner) return inner->GetPhotoPath(page, photo, v);
        return Text(photoPaths, {page, photo}, v);
    }
    HRESULT STDMETHODCALLTYPE GetNumberOfBuiltInDocProps(LONG* v) override
    {
        if (inner && !overrideProps) return inner->GetNumberOfBuiltInDocProps(v);
        *v = static_cast<LONG>(builtInProps.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuiltInDocPropType(LONG k, LONG* v) override
    {
        if (inner && !overrideProps) return inner->GetBuiltInDocPropType(k, v);
        *v = InRange(builtInProps, k) ? builtInProps[k - 1].first : -1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuiltInDocPropValue(LONG k, BSTR* v) override
    {
        if (inner && !overrideProps) return inner->GetBuiltInDocPropValue(k, v);
        *v = SysAllocString(InRange(builtInProps, k) ? builtInProps[k - 1].second.c_str() : u"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumberOfCustomDocProps(LONG* v) override
    {
        if (inner && !overrideProps) return inner->GetNumberOfCustomDocProps(v);
        *v = static_cast<LONG>(customProps.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCustomDocPropName(LONG k, BSTR* v) override
    {
        if (inner && !overrideProps) return inner->GetCustomDocPropName(k, v);
        *v = SysAllocString(InRange(customProps, k) ? customProps[k - 1].first.c_str() : u"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCustomDocPropValue(LONG k, BSTR* v) override
    {
        if (inner && !overrideProps) return inner->GetCustomDocPropValue(k, v);
        *v = SysAllocString(InRange(customProps, k) ? customProps[k - 1].second.c_str() : u"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumberOfTextComments(LONG page, LONG ir, LONG* v) override
    {
        if (inner) return inner->GetNumberOfTextComments(page, ir, v);
        auto it = comments.find({page, ir});
        *v = it == comments.end() ? 0 : static_cast<LONG>(it->second.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTextCommentLabel(LONG page, LONG ir, LONG k, BSTR* v) override
    {
        if (inner) return inner->GetTextCommentLabel(page, ir, k, v);
        *v = SysAllocString(comments[{page, ir}].at(static_cast<size_t>(k - 1)).first.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTextCommentValue(LONG page, LONG ir, LONG k, BSTR* v) override
    {
        if (inner) return inner->GetTextCommentValue(page, ir, k, v);
        *v = SysAllocString(comments[{page, ir}].at(static_cast<size_t>(k - 1)).second.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumOfIROnTemplatePage(LONG page, LONG* v) override
    {
        if (inner) return inner->GetNumOfIROnTemplatePage(page, v);
        *v = places.count(page) ? places[page].first : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumOfPhotosOnTemplatePage(LONG page, LONG* v) override
    {
        if (inner) return inner->GetNumOfPhotosOnTemplatePage(page, v);
        *v = places.count(page) ? places[page].second : 0;
        return S_OK;
    }

private:
    template <class List>
    static bool InRange(const List& list, LONG k)
    {
        return k >= 1 && static_cast<size_t>(k) <= list.size();
    }
    static HRESULT Text(const std::map<std::pair<LONG, LONG>, std::u16string>& table, std::pair<LONG, LONG> key,
                        BSTR* v)
    {
        auto it = table.find(key);
        *v = SysAllocString(it == table.end() ? u"" : it->second.c_str());
        return S_OK;
    }
    bool Fails(DISPID id)
    {
        if (!failing || failing->first != id) return false;
        return --failing->second <= 0;
    }
};

}  // namespace buildtest
