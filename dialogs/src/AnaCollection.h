// The SDK's measurements as the formula dialogs see them: a snapshot of the analysis
// data stream (every analysis but the markers and the one being edited, sorted by label),
// the isotherms, and the pair of drop-down lists that picks one measured value of them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "QELSDK.h"
#include "com/atl.h"
#include "win/dialog.h"

namespace qel::anadata {
struct AnaDataRecord;
}

// One analysis; texts in Windows-1252.
struct AnaEntry {
    short precision = 1;
    long id = -1;
    long number = -1;
    std::string label;
    std::string invariant;   // the expression in the stored form
    std::string expression;  // as the user typed it
    long type = 0;
    long radians = 0;
};

AnaEntry AnaEntryFromRecord(const qel::anadata::AnaDataRecord& record);

// Labels and names are told apart without case, as the SDK tells them apart.
bool EqualNoCase(const std::string& a, const std::string& b);
// A label as one line shows it and a reference names it: without its line breaks.
std::string WithoutLineBreaks(const std::string& text);

// The analysis types the dialogs tell apart.
enum : long {
    kAnaSpot = 1,
    kAnaBox = 4,
    kAnaEllipse = 8,
    kAnaPolygon = 16,
    kAnaLine = 64,
    kAnaPolyline = 128,
    kAnaFormula = 512,
    kAnaDifference = 1024,
    kAnaMarker = 0x8000,
};

class CAnaCollection {
public:
    CAnaCollection() = default;
    ~CAnaCollection();
    CAnaCollection(const CAnaCollection&) = delete;
    CAnaCollection& operator=(const CAnaCollection&) = delete;

    // Subscribes to the analysis data of the SDK object, reads it and the isotherms.
    HRESULT Init(IUnknown* sdk, long currentId);
    // Reads the records again; the record of currentId is kept apart from the entries.
    void Refresh(long currentId);

    long CurrentId() const { return currentId_; }
    const AnaEntry& Current() const { return current_; }
    const std::vector<AnaEntry>& Entries() const { return entries_; }
    const std::vector<std::pair<long, std::string>>& Isotherms() const { return isotherms_; }
    // The formulas in list order, then the current entry when it is one.
    std::vector<const AnaEntry*> Formulas() const;
    // The entry of an id, the current one included; null when there is none.
    const AnaEntry* Find(long id) const;
    std::string Label(long id) const;
    std::string Expression(long id) const;

    // The SDK's error code of each change (0 when it took); the entry follows a change
    // that took. A failed call counts as an error too.
    long SetLabel(long id, const std::string& label);
    long SetExpression(long id, const std::string& text);
    long SetExpressionEx(long id, const std::string& text, long radians, short precision);

    IQelAnalysis3* Analysis() const { return analysis_; }
    IQelImage* Image() const { return image_; }

private:
    AnaEntry* FindMutable(long id);

    CComQIPtr<IQelAnalysis3> analysis_;
    CComQIPtr<IQelImage> image_;
    CComPtr<IStream> stream_;
    LONG cookie_ = 0;
    bool subscribed_ = false;
    long currentId_ = -1;
    AnaEntry current_;
    std::vector<AnaEntry> entries_;
    std::vector<std::pair<long, std::string>> isotherms_;
};

// The object and value lists of one measured value.
class CAnaChooser {
public:
    enum : long { kHeader = 666 };
    struct Object {
        long kind = kHeader;  // 1 ana, 2 ir, 4 iso, 5 txt, or kHeader
        long id = -1;
        long type = 0;  // analyses: their type
        std::string label;
    };

    void Attach(HWND objects, HWND values, CAnaCollection* collection);
    void FillObjects();
    // The values of the selected object, with its preselection; a header empties and
    // disables the list.
    void FillValues();
    // Selects an object item (without notifying) and fills its values.
    void SelectObject(int index);
    // The item whose text equals the name, compared without case; -1 for none.
    int FindObject(const std::string& name) const;
    // The item of an analysis; -1 for none.
    int FindAnalysis(long id) const;
    bool SelectValue(const std::string& name);
    bool SelectValueIndex(int index);

    int ObjectCount() const;
    const Object* Selected() const;
    bool HeaderSelected() const;
    // "[kind.label.value]", empty while a header (or nothing) is selected.
    std::string GetReference() const;

private:
    HWND objects_ = nullptr;
    HWND values_ = nullptr;
    CAnaCollection* collection_ = nullptr;
    std::vector<Object> items_;
};

// The value keywords an object offers, in order, and which one is preselected (-1 none).
struct ValueChoice {
    std::vector<const char*> names;
    int preselected = -1;
};
ValueChoice ValuesFor(long kind, long type);
