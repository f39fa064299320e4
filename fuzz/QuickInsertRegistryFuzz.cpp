// The Quick Insert layouts as a user or another program may have left them in the
// registry: the input is a list of values, each stored raw with any type and size under
// one of the twenty names of "\QI1" to "\QI5". Then what reads them runs: the add-in's
// menu build (connecting the add-in to the word processor's stand-in reads all five
// names), the editor's load of every page with its rules, and a Quick Insert of one
// layout into the stand-in's document. Seeds are the default layouts as the add-in
// writes them, and a few odd values.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "QITemplateSheet.h"
#include "QuickInsert.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "win/registry.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;

namespace qelfuzz {

namespace {

const char16_t* const kNames[20] = {u"Name",   u"A1",    u"B1",     u"A2",     u"B2",       u"A3",   u"B3",
                                    u"A1Con",  u"B1Con", u"A2Con",  u"B2Con",  u"A3Con",    u"B3Con", u"Rows",
                                    u"Cols",   u"Merge1", u"Merge2", u"Merge3", u"Restables", u"ResTableCon"};
const DWORD kTypes[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_EXPAND_SZ, REG_MULTI_SZ, REG_NONE, 11};

std::u16string KeyOf(int n) { return u"SOFTWARE\\Zeltrava\\Dovrant7.0\\QI" + std::u16string(1, char16_t(u'0' + n)); }

// One record: the place (template n and value name), the type, the size and the bytes.
void AddRecord(Bytes& bytes, int n, int name, int type, const void* data, std::size_t size)
{
    bytes.push_back(static_cast<std::uint8_t>((n - 1) * 20 + name));
    bytes.push_back(static_cast<std::uint8_t>(type));
    bytes.push_back(static_cast<std::uint8_t>(size));
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

void AddText(Bytes& bytes, int n, int name, const std::u16string& text)
{
    AddRecord(bytes, n, name, 0, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

void AddNumber(Bytes& bytes, int n, int name, std::uint32_t number)
{
    AddRecord(bytes, n, name, 1, &number, sizeof number);
}

void Trap(bool failed)
{
    if (failed) __builtin_trap();
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    Bytes defaults{0};  // the first byte picks the layout to insert
    for (int n = 1; n <= 5; ++n) {
        AddText(defaults, n, 0, u"QI" + std::u16string(1, char16_t(u'0' + n)));
        AddNumber(defaults, n, 1, QIC_VIEWER);
        AddNumber(defaults, n, 2, QIC_PHOTO);
        AddNumber(defaults, n, 3, QIC_PROFILE);
        AddNumber(defaults, n, 4, QIC_HISTOGRAM);
        AddText(defaults, n, 9, u"A1");
        AddText(defaults, n, 10, u"A1");
        AddNumber(defaults, n, 13, 2);
        AddNumber(defaults, n, 14, 2);
        AddNumber(defaults, n, 18, 1);
        AddText(defaults, n, 19, u"A1");
    }
    seeds.Add("defaults.bin", defaults);

    Bytes odd{2};
    AddText(odd, 3, 0, u"Odd");
    AddNumber(odd, 3, 13, 200);   // more rows than the grid holds
    AddNumber(odd, 3, 14, 0);     // no columns
    AddNumber(odd, 3, 15, 1);     // a merge on one column
    AddRecord(odd, 3, 1, 2, "\x02", 1);  // a one-byte content
    AddText(odd, 3, 19, u"Z9");
    seeds.Add("odd.bin", odd);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    const int insert = 1 + data[0] % 5;
    std::size_t at = 1;
    while (at + 3 <= data.size()) {
        const int place = data[at] % 100;
        const DWORD type = kTypes[data[at + 1] % (sizeof kTypes / sizeof kTypes[0])];
        const std::size_t size = std::min<std::size_t>(data[at + 2], data.size() - at - 3);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyOf(place / 20 + 1).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExW(key, kNames[place % 20], 0, type, data.data() + at + 3, static_cast<DWORD>(size));
            RegCloseKey(key);
        }
        at += 3 + size;
    }

    {
        wordtest::WordSession w;
        CComPtr<ITavWordAddinObject> addIn;
        if (SUCCEEDED(com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                       reinterpret_cast<void**>(&addIn)))) {
            auto* object = static_cast<CTavWordAddinObject*>(addIn.p);
            SAFEARRAY* custom = nullptr;
            // Connecting builds the menu, which reads the five layouts' names.
            if (SUCCEEDED(object->OnConnection(w.app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom))) {
                w.paragraph(u"Before");
                QuickInsert(object, insert);
                const Word::TablesPtr tables = w.doc().GetTables();
                if (tables.GetCount() > 0) {
                    const Word::TablePtr layout = tables.Item(1);
                    Trap(layout.GetRows().GetCount() > 3 || layout.GetColumns().GetCount() > 2);
                }
                object->OnDisconnection(ext_dm_HostShutdown, &custom);
            }
        }
        CComVariant save(0);
        w.app()->Quit(&save, nullptr, nullptr);
    }

    // The editor's load, and its rules on every page.
    for (int n = 1; n <= 5; ++n) {
        QITemplate t;
        CQITemplateSheet::LoadTemplate(n, t);
        Trap(t.Name.size() > kQINameChars);
        qipage::QIPageState s = qipage::MakePageState(t, {u"V", u"Ph", u"Pr", u"H", u"E"});
        for (int cell = 0; cell < 6; ++cell) qipage::OnContentChanged(s, cell);
        qipage::OnRowsDelta(s, 1);
        qipage::OnColsDelta(s, -1);
        Trap(s.t.rows < 1 || s.t.rows > 3 || s.t.cols < 1 || s.t.cols > 2);
        const QITemplate saved = qipage::GatherTemplate(s, t.Name);
        Trap(saved.Name.size() > kQINameChars);
    }
    CQITemplateSheet sheet(nullptr);

    for (int n = 1; n <= 5; ++n) RegDeleteTreeW(HKEY_CURRENT_USER, KeyOf(n).c_str());
}

}  // namespace qelfuzz
