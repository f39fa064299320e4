// The Quick Insert templates in the registry: twenty values per template under the
// current user's product key + "\QI1" to "\QI5", the default set and their reading.
//
// The values are the user's to edit by hand, so every one is read as outside input: read
// whole into a buffer of its own size or not at all, whatever its stored type, and a
// value that is missing or does not fit leaves the record's member as it was.
#include <cstring>
#include <string>

#include "QuickInsert.h"
#include "settings/SettingsKey.h"
#include "win/registry.h"

namespace {

enum class Member { Name, Content, Con, Rows, Cols, Merge, Restables, ResTableCon };

struct ValueSpec {
    const char16_t* name;
    Member member;
    int cell;  // the cell for Content, Con and Merge
};

// The order in which a template is read.
constexpr ValueSpec kReadOrder[] = {
    {u"A1", Member::Content, 0},      {u"A1Con", Member::Con, 0},  {u"A2", Member::Content, 2},
    {u"A2Con", Member::Con, 2},       {u"A3", Member::Content, 4}, {u"A3Con", Member::Con, 4},
    {u"B1", Member::Content, 1},      {u"B1Con", Member::Con, 1},  {u"B2", Member::Content, 3},
    {u"B2Con", Member::Con, 3},       {u"B3", Member::Content, 5}, {u"B3Con", Member::Con, 5},
    {u"ResTableCon", Member::ResTableCon, 0},
    {u"Cols", Member::Cols, 0},       {u"Rows", Member::Rows, 0},  {u"Merge1", Member::Merge, 0},
    {u"Merge2", Member::Merge, 2},    {u"Merge3", Member::Merge, 4},
    {u"Restables", Member::Restables, 0},
};

// The order in which both writers write a template.
constexpr ValueSpec kWriteOrder[] = {
    {u"A1", Member::Content, 0},      {u"A1Con", Member::Con, 0},  {u"A2", Member::Content, 2},
    {u"A2Con", Member::Con, 2},       {u"A3", Member::Content, 4}, {u"A3Con", Member::Con, 4},
    {u"B1", Member::Content, 1},      {u"B1Con", Member::Con, 1},  {u"B2", Member::Content, 3},
    {u"B2Con", Member::Con, 3},       {u"B3", Member::Content, 5}, {u"B3Con", Member::Con, 5},
    {u"Name", Member::Name, 0},       {u"Rows", Member::Rows, 0},  {u"Cols", Member::Cols, 0},
    {u"Restables", Member::Restables, 0},
    {u"Merge1", Member::Merge, 0},    {u"Merge2", Member::Merge, 2}, {u"Merge3", Member::Merge, 4},
    {u"ResTableCon", Member::ResTableCon, 0},
};

std::u16string KeyPath(int n)
{
    CSettingsKeyW key(static_cast<QelSettingsKind>(SK_QI1 + (n - 1)));
    return key.GetValue();
}

bool ValidNumber(int n) { return n >= 1 && n <= 5; }

// A text value: its characters up to the first terminator. False when the key or the
// value is missing or the text is longer than a record's text.
bool ReadText(const std::u16string& path, const char16_t* name, std::u16string& text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    char16_t buffer[kQINameChars + 1] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;
    // Only whole characters count; a text that fills the buffer without its terminator is
    // longer than a record holds.
    const size_t units = size / sizeof(char16_t);
    size_t length = 0;
    while (length < units && buffer[length] != u'\0') ++length;
    if (length > kQINameChars) return false;
    text.assign(buffer, length);
    return true;
}

// A number value: up to four bytes, a shorter value filling the low bytes. False when the
// key or the value is missing or the value is longer.
bool ReadNumber(const std::u16string& path, const char16_t* name, uint32_t& number)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    BYTE buffer[4] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, buffer, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;
    number = static_cast<uint32_t>(buffer[0]) | static_cast<uint32_t>(buffer[1]) << 8 |
             static_cast<uint32_t>(buffer[2]) << 16 | static_cast<uint32_t>(buffer[3]) << 24;
    return true;
}

void ReadValue(const std::u16string& path, const ValueSpec& spec, QITemplate& t)
{
    uint32_t number = 0;
    switch (spec.member) {
    case Member::Name: ReadText(path, spec.name, t.Name); return;
    case Member::Con: ReadText(path, spec.name, t.cells[spec.cell].con); return;
    case Member::ResTableCon: ReadText(path, spec.name, t.resTableCon); return;
    case Member::Content:
        if (ReadNumber(path, spec.name, number)) t.cells[spec.cell].content = number;
        return;
    case Member::Merge:
        if (ReadNumber(path, spec.name, number)) t.cells[spec.cell].merge = static_cast<int32_t>(number);
        return;
    case Member::Rows:
        if (ReadNumber(path, spec.name, number)) t.rows = number;
        return;
    case Member::Cols:
        if (ReadNumber(path, spec.name, number)) t.cols = number;
        return;
    case Member::Restables:
        if (ReadNumber(path, spec.name, number)) t.addResultTable = static_cast<int32_t>(number);
        return;
    }
}

void ReadAllButName(const std::u16string& path, QITemplate& t)
{
    for (const ValueSpec& spec : kReadOrder) ReadValue(path, spec, t);
}

void WriteText(HKEY key, const char16_t* name, const std::u16string& text)
{
    // A record's text is never longer than a reader takes.
    const std::u16string stored = text.substr(0, kQINameChars);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                   static_cast<DWORD>((stored.size() + 1) * sizeof(char16_t)));
}

void WriteNumber(HKEY key, const char16_t* name, uint32_t number)
{
    const BYTE bytes[4] = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
                           static_cast<BYTE>(number >> 24)};
    RegSetValueExW(key, name, 0, REG_DWORD, bytes, sizeof bytes);
}

// Opens or creates template n's key and writes the record's twenty values; false when
// the key cannot be had.
bool WriteTemplate(int n, const QITemplate& t)
{
    if (!ValidNumber(n)) return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(n).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    for (const ValueSpec& spec : kWriteOrder) {
        switch (spec.member) {
        case Member::Name: WriteText(key, spec.name, t.Name); break;
        case Member::Con: WriteText(key, spec.name, t.cells[spec.cell].con); break;
        case Member::ResTableCon: WriteText(key, spec.name, t.resTableCon); break;
        case Member::Content: WriteNumber(key, spec.name, t.cells[spec.cell].content); break;
        case Member::Merge: WriteNumber(key, spec.name, static_cast<uint32_t>(t.cells[spec.cell].merge)); break;
        case Member::Rows: WriteNumber(key, spec.name, t.rows); break;
        case Member::Cols: WriteNumber(key, spec.name, t.cols); break;
        case Member::Restables: WriteNumber(key, spec.name, static_cast<uint32_t>(t.addResultTable)); break;
        }
    }
    RegCloseKey(key);
    return true;
}

}  // namespace

QITemplate DefaultQITemplate(int n)
{
    QITemplate t;
    t.Name = u"QI" + std::u16string(1, static_cast<char16_t>(u'0' + (ValidNumber(n) ? n : 1)));
    t.cells[0].content = QIC_VIEWER;
    t.cells[1].content = QIC_PHOTO;
    t.cells[2].content = QIC_PROFILE;
    t.cells[2].con = u"A1";
    t.cells[3].content = QIC_HISTOGRAM;
    t.cells[3].con = u"A1";
    t.rows = 2;
    t.cols = 2;
    t.addResultTable = 1;
    t.resTableCon = u"A1";
    return t;
}

void WriteDefaultQITemplates()
{
    for (int n = 1; n <= 5; ++n) WriteTemplate(n, DefaultQITemplate(n));
}

void ReadQITemplate(int n, QITemplate& qiTemplate)
{
    qiTemplate = QITemplate{};
    if (!ValidNumber(n)) return;
    const std::u16string path = KeyPath(n);
    std::u16string name;
    if (!ReadText(path, u"Name", name)) {
        // The defaults are written once. A template the user edited keeps its values: only
        // those whose names cannot be read are restored, which on a first start is all five.
        for (int other = 1; other <= 5; ++other) {
            std::u16string otherName;
            if (other == n || !ReadText(KeyPath(other), u"Name", otherName)) WriteTemplate(other, DefaultQITemplate(other));
        }
        if (!ReadText(path, u"Name", name)) {
            // The registry cannot be written: nothing is retried, the defaults serve.
            qiTemplate = DefaultQITemplate(n);
            return;
        }
    }
    qiTemplate.Name = name;
    ReadAllButName(path, qiTemplate);
}

bool CQITemplateSheet::LoadTemplate(int n, QITemplate& qiTemplate)
{
    qiTemplate = QITemplate{};
    qiTemplate.rows = 0;
    qiTemplate.cols = 0;
    if (!ValidNumber(n)) return false;
    const std::u16string path = KeyPath(n);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    ReadText(path, u"Name", qiTemplate.Name);
    ReadAllButName(path, qiTemplate);
    return true;
}

void CQITemplateSheet::SaveTemplate(int n, const QITemplate& qiTemplate) { WriteTemplate(n, qiTemplate); }
