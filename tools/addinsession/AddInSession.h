// The word processor's stand-in with the add-in connected, as a user has it after a start,
// and the user's clicks on the add-in's toolbar: what the demos that build reports with the
// add-in's own buttons share.
#pragma once

#include "TavWordAddinObject.h"
#include "com/atl.h"
#include "word/wrappers.h"

namespace qeldemo {

class AddInSession {
public:
    // Starts the word processor and connects a new add-in to it. Throws qeldemo::Failed.
    AddInSession();
    ~AddInSession();
    AddInSession(const AddInSession&) = delete;
    AddInSession& operator=(const AddInSession&) = delete;

    Word::_ApplicationPtr& app() { return app_; }
    ITavWordAddinObject* addIn() { return addIn_; }
    CTavWordAddinObject* object() { return object_; }
    Word::IWordStandInTest* test() { return test_; }

    // The user clicks into the document's text at its end.
    void ClickText(const Word::_DocumentPtr& doc);
    // The user clicks the toolbar button of that tag.
    void Click(const char16_t* tag);
    // The field button clicked, its contents dialog answered with the spot 1's temperature.
    void ClickSpotField();

private:
    Word::_ApplicationPtr app_;
    CComPtr<Word::IWordStandInTest> test_;
    CComPtr<ITavWordAddinObject> addIn_;
    CTavWordAddinObject* object_ = nullptr;
    SAFEARRAY* custom_ = nullptr;
};

}  // namespace qeldemo
