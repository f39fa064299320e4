// Failures made on purpose: the test interface arms the next call of a named member, and
// that member, asking first, fails with the armed error instead of doing anything.
#include <algorithm>
#include <string>

#include "om/Objects.h"
#include "win/text.h"

namespace word {

// Every member that asks, named as callers know it. A name missing here cannot be armed,
// so a test never waits for a failure that nothing would raise.
const std::string_view kFailPoints[] = {
    "Application.ActiveDocument",
    "Application.Selection",
    "Bookmark.Name",
    "Bookmark.Range",
    "Bookmarks.Count",
    "Bookmarks.Item",
    "Bookmarks.ShowHidden",
    "Document.Activate",
    "Document.BuiltInDocumentProperties",
    "Document.Bookmarks",
    "Document.Close",
    "Document.CustomDocumentProperties",
    "Document.Name",
    "Document.Path",
    "DocumentProperties.Count",
    "DocumentProperties.Item",
    "DocumentProperty.Name",
    "DocumentProperty.Value",
    "Documents.Open",
    "InlineShape.Activate",
    "InlineShape.OLEFormat",
    "InlineShapes.Count",
    "InlineShapes.Item",
    "OLEFormat.Object",
    "OLEFormat.ProgID",
    "Range.Bookmarks",
    "Range.End",
    "Range.InlineShapes",
    "Range.Select",
    "Range.ShapeRange",
    "Range.Start",
    "Range.Text",
    "Selection.End",
    "Selection.GoTo",
    "Selection.Information",
    "Selection.Range",
    "Selection.SetRange",
    "Shape.OLEFormat",
    "ShapeRange.Count",
    "ShapeRange.Item",
};
const size_t kFailPointCount = std::size(kFailPoints);

HRESULT AppObj::FailNextCall(BSTR member, long after, HRESULT hr)
{
    return Guard([&]() -> HRESULT {
        const std::string name = win::WideToUtf8(TextOf(member));
        if (std::find(std::begin(kFailPoints), std::end(kFailPoints), name) == std::end(kFailPoints))
            return E_INVALIDARG;
        if (hr == S_OK) {
            failures_.erase(name);
            return S_OK;
        }
        if (SUCCEEDED(hr) || after < 0) return E_INVALIDARG;
        failures_[name] = {after, hr};
        return S_OK;
    });
}

HRESULT AppObj::failPoint(std::string_view member)
{
    const auto it = failures_.find(member);
    if (it == failures_.end()) return S_OK;
    if (it->second.first > 0) {
        --it->second.first;
        return S_OK;
    }
    const HRESULT hr = it->second.second;
    failures_.erase(it);
    return hr;
}

HRESULT FailPoint(AppObj* app, std::string_view member) { return app ? app->failPoint(member) : S_OK; }

HRESULT FailPoint(DocObj* doc, std::string_view member) { return doc ? FailPoint(doc->app(), member) : S_OK; }

}  // namespace word
