// The word processor's application events as the add-in answers them, and the pause
// that takes the add-in off those events while a modal command changes documents.
#pragma once

#include "com/atl.h"

class CTavWordAddinObject;

namespace tavaddin {

// Unsubscribes the add-in's application-event sink while it lives; Resume (or the end of
// the scope) subscribes it again, once.
class CAppEventsPause {
public:
    explicit CAppEventsPause(CTavWordAddinObject& addin);
    ~CAppEventsPause();
    CAppEventsPause(const CAppEventsPause&) = delete;
    CAppEventsPause& operator=(const CAppEventsPause&) = delete;

    void Resume();

private:
    CTavWordAddinObject& m_addin;
};

// The event ids of the word processor's application events the add-in answers.
enum AppEventId : DISPID {
    kEvQuit = 2,
    kEvDocumentChange = 3,
    kEvDocumentOpen = 4,
    kEvDocumentBeforeClose = 6,
    kEvDocumentBeforePrint = 7,
    kEvDocumentBeforeSave = 8,
    kEvNewDocument = 9,
    kEvWindowSelectionChange = 12,
    kEvWindowBeforeRightClick = 13,
};

}  // namespace tavaddin
