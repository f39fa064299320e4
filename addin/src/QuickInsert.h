// Quick Insert: the user's five layouts of controls, inserting one, and their editor.
#pragma once

#include <string>

#include "win/types.h"

class CTavWordAddinObject;

// Inserts Quick Insert template n (1 to 5) at the selection.
void QuickInsert(CTavWordAddinObject* addin, int n);

// One cell of a Quick Insert template (A1, B1, A2, B2, A3, B3).
struct QICell {
    std::u16string connection;
    int contentKind = 0;
    int merged = 0;
};

// One Quick Insert template as stored per user under \QI1 to \QI5.
struct QITemplate {
    QICell cells[6];
    std::u16string Name;
    int columns = 1;
    int rows = 1;
    std::u16string resultTableConnection;
    int addResultTable = 0;
};

// Reads Quick Insert template n (1 to 5), writing the default templates first when its
// subkey is missing.
void ReadQITemplate(int n, QITemplate& qiTemplate);

// The property sheet of the five Quick Insert template pages.
class CQITemplateSheet {
public:
    explicit CQITemplateSheet(HMODULE resModule) : m_resModule(resModule) {}
    CQITemplateSheet(const CQITemplateSheet&) = delete;
    CQITemplateSheet& operator=(const CQITemplateSheet&) = delete;

    void AddPages();
    // 1 when closed with OK.
    int DoModal(HWND owner);

private:
    [[maybe_unused]] HMODULE m_resModule;
};
