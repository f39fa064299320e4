// Quick Insert: the user's five layouts of controls, inserting one, and their editor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/types.h"

class CTavWordAddinObject;

// Inserts Quick Insert template n (1 to 5) at the selection.
void QuickInsert(CTavWordAddinObject* addin, int n);

// What a cell of a layout holds (bit values, never combined).
enum QIContent : uint32_t {
    QIC_NONE = 0,
    QIC_VIEWER = 2,
    QIC_PHOTO = 4,
    QIC_PROFILE = 8,
    QIC_HISTOGRAM = 16,
    QIC_EMPTY = 32,
};

// One cell of a Quick Insert template (A1, B1, A2, B2, A3, B3).
struct QICell {
    // The cell whose viewer a profile or histogram here follows; empty for none.
    std::u16string con;
    uint32_t content = QIC_NONE;
    // Only the A cells' flags mean something: the row's two cells are one.
    int32_t merge = 0;
};

// One Quick Insert template as stored per user under \QI1 to \QI5.
struct QITemplate {
    QICell cells[6];
    // The menu caption and tab title, at most kQINameChars characters.
    std::u16string Name;
    uint32_t cols = 1;
    uint32_t rows = 1;
    // The cell whose viewer gets the result table; empty for none.
    std::u16string resTableCon;
    int32_t addResultTable = 0;
};

// The longest name and connection a template holds.
inline constexpr size_t kQINameChars = 259;

// Cell (row r 1..3, column c 0 for A, 1 for B) is element 2(r-1)+c; these are its names.
inline constexpr const char16_t* kQICellNames[6] = {u"A1", u"B1", u"A2", u"B2", u"A3", u"B3"};

// Reads Quick Insert template n (1 to 5), writing the default templates first when its
// name cannot be read. When even then it cannot be (a registry the user may not write),
// the record holds that template's defaults.
void ReadQITemplate(int n, QITemplate& qiTemplate);

// Writes the default values of all five templates; a template whose key cannot be made
// is passed over.
void WriteDefaultQITemplates();

// The default template n: two by two, a viewer, a photo, its profile and histogram, and
// a result table of the viewer, named "QI" and n.
QITemplate DefaultQITemplate(int n);

class CQITemplatePage;

// The property sheet of the five Quick Insert template pages.
class CQITemplateSheet {
public:
    // Builds the five pages and loads every template into them.
    explicit CQITemplateSheet(HMODULE resModule);
    ~CQITemplateSheet();
    CQITemplateSheet(const CQITemplateSheet&) = delete;
    CQITemplateSheet& operator=(const CQITemplateSheet&) = delete;

    void AddPages();
    // 1 when closed with OK.
    int DoModal(HWND owner);

    // The editor's reading of template n, without falling back to the defaults: a missing
    // template gives empty texts and zero numbers. False when the template's key is missing.
    static bool LoadTemplate(int n, QITemplate& qiTemplate);
    // Writes all twenty values of the record as template n; a failure is not reported.
    static void SaveTemplate(int n, const QITemplate& qiTemplate);

    // For the pages: centres the sheet the first time a page becomes active.
    void CenterOnce(HWND sheet);
    HMODULE ResModule() const { return m_resModule; }

private:
    HMODULE m_resModule;
    std::vector<std::unique_ptr<CQITemplatePage>> m_pages;
    std::u16string m_caption;
    bool m_pagesAdded = false;
    bool m_centred = false;
};
