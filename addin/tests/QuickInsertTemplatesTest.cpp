// The Quick Insert templates on a registry of the test's own: the default set written on
// the first start, the stored bytes of every value, the editor's reading without
// defaults, a user who may not write, and values of any type and size.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuickInsert.h"
#include "testing/support.h"
#include "win/registry.h"
#include "win/text.h"

namespace qitemplates_test {

// Every template key lies below this path under HKEY_CURRENT_USER, and the write-denial test
// refuses writes on it.
constexpr const char16_t* kProductKey = u"SOFTWARE\\Zeltrava\\Dovrant7.0";

// Appends "\QI" and a single character computed as '0' + n, so only n from 0 to 9 gives a digit;
// KeyOf(3) ends in "\QI3".
std::u16string KeyOf(int n) { return std::u16string(kProductKey) + u"\\QI" + char16_t(u'0' + n); }

// One registry value as enumerated: its name, type and raw bytes. The defaulted == compares all
// three, so expectations check order, type and the exact byte count, terminators included.
struct StoredValue {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> bytes;
    bool operator==(const StoredValue&) const = default;
};

// Lets gtest print a failed comparison: the name as UTF-8, the type as a number and each byte in
// decimal.
std::ostream& operator<<(std::ostream& out, const StoredValue& v)
{
    out << win::WideToUtf8(v.name) << " type " << v.type << " [";
    for (BYTE b : v.bytes) out << ' ' << static_cast<int>(b);
    return out << " ]";
}

// The values of a key in the order they were first set; empty when the key is missing.
std::vector<StoredValue> ValuesOf(const std::u16string& path)
{
    std::vector<StoredValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    // Enumerates indices from 0 until RegEnumValueW fails. That covers running out of values, but
    // also a name that does not fit the 64-character buffer or data over 1024 bytes, either of
    // which ends the list at that value.
    for (DWORD i = 0;; ++i) {
        char16_t name[64] = {};
        DWORD nameSize = 64;
        BYTE data[1024] = {};
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        // size now holds the byte count actually stored, so the zeroed rest of the buffer is not
        // compared.
        values.push_back({name, type, std::vector<BYTE>(data, data + size)});
    }
    RegCloseKey(key);
    return values;
}

// Opens for reading only, so a check never creates a key that a test expects to be absent.
bool KeyExists(const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Creates the key if missing and stores the bytes unchanged under whatever type is given, so tests
// can plant values the add-in would never write. An ASSERT failure returns from this helper only,
// so the calling test keeps running.
void SetRaw(const std::u16string& path, const char16_t* name, DWORD type, std::vector<BYTE> bytes)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())));
    RegCloseKey(key);
}

// Hand-written forms of the stored values.
StoredValue Dword(const char16_t* name, BYTE low) { return {name, REG_DWORD, {low, 0, 0, 0}}; }
// Builds REG_SZ bytes from ASCII text: each character followed by a zero high byte, then a
// two-byte terminator. Sz(u"A2Con", "A1") gives 'A',0,'1',0,0,0, six bytes.
StoredValue Sz(const char16_t* name, std::string_view ascii)
{
    std::vector<BYTE> bytes;
    for (char c : ascii) {
        bytes.push_back(static_cast<BYTE>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return {name, REG_SZ, bytes};
}
// Little-endian UTF-16, low byte first. terminated adds 0,0, so 259 characters give 518 bytes
// without it and 520 with it.
std::vector<BYTE> Utf16(std::u16string_view text, bool terminated = true)
{
    std::vector<BYTE> bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<BYTE>(u & 0xFF));
        bytes.push_back(static_cast<BYTE>(u >> 8));
    }
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

class QITemplatesTest : public ::testing::Test {
protected:
    // Lifts any write denial a test set, so it cannot reach the next test.
    void TearDown() override { AllowRegistryWrites(); }
    qeltest::ScopedRegistry registry;
};

TEST_F(QITemplatesTest, FirstStartWritesAllFiveDefaultTemplatesValueByValue)
{
    QITemplate t;
    // Reading one template from an empty registry writes all five default keys, as the loop below
    // checks key by key.
    ReadQITemplate(1, t);
    for (int n = 1; n <= 5; ++n) {
        const std::string qi = "QI" + std::to_string(n);
        // The twenty values in the writers' order, as the registry stores them.
        const std::vector<StoredValue> expected = {
            Dword(u"A1", 2),  Sz(u"A1Con", ""),   Dword(u"A2", 8),        Sz(u"A2Con", "A1"),   Dword(u"A3", 0),
            Sz(u"A3Con", ""), Dword(u"B1", 4),    Sz(u"B1Con", ""),       Dword(u"B2", 16),     Sz(u"B2Con", "A1"),
            Dword(u"B3", 0),  Sz(u"B3Con", ""),   Sz(u"Name", qi),        Dword(u"Rows", 2),    Dword(u"Cols", 2),
            Dword(u"Restables", 1), Dword(u"Merge1", 0), Dword(u"Merge2", 0), Dword(u"Merge3", 0),
            Sz(u"ResTableCon", "A1"),
        };
        // Comparing whole vectors checks names, order, types and byte lengths at once; streaming
        // qi tells which key failed.
        EXPECT_EQ(expected, ValuesOf(KeyOf(n))) << qi;
    }
    // The record read is the default template.
    EXPECT_EQ(u"QI1", t.Name);
    EXPECT_EQ(2u, t.rows);
    EXPECT_EQ(2u, t.cols);
    const uint32_t contents[6] = {QIC_VIEWER, QIC_PHOTO, QIC_PROFILE, QIC_HISTOGRAM, QIC_NONE, QIC_NONE};
    // Cells run A1, B1, A2, B2, A3, B3. The A2Con and B2Con values of "A1" above land in cells 2
    // and 3, which matches the A2Con case below reading cells[2].
    const char16_t* cons[6] = {u"", u"", u"A1", u"A1", u"", u""};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(contents[i], t.cells[i].content) << i;
        EXPECT_EQ(cons[i], t.cells[i].con) << i;
        EXPECT_EQ(0, t.cells[i].merge) << i;
    }
    EXPECT_EQ(1, t.addResultTable);
    EXPECT_EQ(u"A1", t.resTableCon);
    // The menu's five captions.
    for (int n = 1; n <= 5; ++n) {
        QITemplate other;
        // The keys now exist, so these reads return the stored default names without writing
        // again.
        ReadQITemplate(n, other);
        EXPECT_EQ(u"QI" + std::u16string(1, char16_t(u'0' + n)), other.Name);
    }
}

TEST_F(QITemplatesTest, RestoringAMissingTemplateKeepsTheUsersOthers)
{
    // Writes the defaults first, so that deleting key 4 leaves keys 1 to 3 and 5 in place.
    WriteDefaultQITemplates();
    QITemplate mine = DefaultQITemplate(2);
    mine.Name = u"Mine";
    mine.rows = 3;
    CQITemplateSheet::SaveTemplate(2, mine);
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, KeyOf(4).c_str()));

    QITemplate t;
    // A missing key is rewritten on its own: all twenty values return, while key 2 keeps the saved
    // edit.
    ReadQITemplate(4, t);
    EXPECT_EQ(u"QI4", t.Name);
    EXPECT_EQ(20u, ValuesOf(KeyOf(4)).size());
    QITemplate second;
    ReadQITemplate(2, second);
    EXPECT_EQ(u"Mine", second.Name);
    EXPECT_EQ(3u, second.rows);
}

TEST_F(QITemplatesTest, TheEditorReadsNoDefaultsForMissingTemplates)
{
    QITemplate t;
    t.Name = u"left over";
    // LoadTemplate returns false for a missing key and resets the record instead of filling in
    // defaults, so the leftover name is cleared.
    EXPECT_FALSE(CQITemplateSheet::LoadTemplate(3, t));
    EXPECT_EQ(u"", t.Name);
    EXPECT_EQ(0u, t.rows);
    EXPECT_EQ(0u, t.cols);
    EXPECT_EQ(u"", t.resTableCon);
    EXPECT_EQ(0, t.addResultTable);
    for (const QICell& cell : t.cells) {
        EXPECT_EQ(0u, cell.content);
        EXPECT_EQ(u"", cell.con);
    }
    EXPECT_FALSE(KeyExists(KeyOf(3))) << "loading writes nothing";
    EXPECT_FALSE(KeyExists(KeyOf(1)));
}

TEST_F(QITemplatesTest, AOneByOneLayoutStoresAllTwentyValues)
{
    QITemplate t;
    t.Name = u"Single";
    t.rows = 1;
    t.cols = 1;
    t.cells[0].content = QIC_PHOTO;
    t.cells[0].merge = 1;
    t.resTableCon = u"";
    t.addResultTable = 0;
    // Cells other than A1 keep their constructed zeros, yet SaveTemplate still writes all twenty
    // values, zeros and empty texts included; merge of cell 0 goes to Merge1.
    CQITemplateSheet::SaveTemplate(5, t);
    const std::vector<StoredValue> expected = {
        Dword(u"A1", 4),  Sz(u"A1Con", ""),  Dword(u"A2", 0),       Sz(u"A2Con", ""),   Dword(u"A3", 0),
        Sz(u"A3Con", ""), Dword(u"B1", 0),   Sz(u"B1Con", ""),      Dword(u"B2", 0),    Sz(u"B2Con", ""),
        Dword(u"B3", 0),  Sz(u"B3Con", ""),  Sz(u"Name", "Single"), Dword(u"Rows", 1),  Dword(u"Cols", 1),
        Dword(u"Restables", 0), Dword(u"Merge1", 1), Dword(u"Merge2", 0), Dword(u"Merge3", 0),
        Sz(u"ResTableCon", ""),
    };
    EXPECT_EQ(expected, ValuesOf(KeyOf(5)));
    QITemplate back;
    EXPECT_TRUE(CQITemplateSheet::LoadTemplate(5, back));
    EXPECT_EQ(u"Single", back.Name);
    EXPECT_EQ(1, back.cells[0].merge);
    EXPECT_EQ(QIC_PHOTO, back.cells[0].content);
}

TEST_F(QITemplatesTest, AnEmptyNameIsReadWithoutFallingBack)
{
    // A key holding only Name and Rows counts as present. An empty name is a valid read and
    // triggers no restore.
    SetRaw(KeyOf(2), u"Name", REG_SZ, Utf16(u""));
    SetRaw(KeyOf(2), u"Rows", REG_DWORD, {3, 0, 0, 0});
    QITemplate t;
    ReadQITemplate(2, t);
    EXPECT_EQ(u"", t.Name);
    EXPECT_EQ(3u, t.rows);
    EXPECT_EQ(1u, t.cols) << "a missing value keeps the constructed one";
    EXPECT_EQ(2u, ValuesOf(KeyOf(2)).size()) << "nothing restored";
    EXPECT_FALSE(KeyExists(KeyOf(1)));
}

TEST_F(QITemplatesTest, WithWritesRefusedReadingGivesTheDefaultsAtOnce)
{
    // With the product key refused, the defaults cannot be written, and the record read still
    // equals DefaultQITemplate(n).
    DenyRegistryWrites(HKEY_CURRENT_USER, kProductKey);
    // Checks the first and the last index.
    for (int n : {1, 5}) {
        QITemplate t;
        t.Name = u"stale";
        ReadQITemplate(n, t);
        const QITemplate expected = DefaultQITemplate(n);
        EXPECT_EQ(expected.Name, t.Name);
        EXPECT_EQ(2u, t.rows);
        EXPECT_EQ(QIC_HISTOGRAM, t.cells[3].content);
        EXPECT_EQ(u"A1", t.cells[3].con);
        EXPECT_EQ(u"A1", t.resTableCon);
    }
    EXPECT_FALSE(KeyExists(KeyOf(1)));
    // A save that cannot be written is lost without a word.
    QITemplate mine;
    mine.Name = u"Mine";
    CQITemplateSheet::SaveTemplate(1, mine);
    EXPECT_FALSE(KeyExists(KeyOf(1)));
}

// A value of any type and size, read where a number or a text belongs.
TEST_F(QITemplatesTest, ValuesOfOtherTypesAndSizesAreReadWithinTheirBytes)
{
    // 260 characters is one past the longest text that is read: 259 fit with or without a
    // terminator, 260 never do.
    const std::u16string longText(260, u'x');
    const std::u16string fullText(259, u'y');
    struct Case {
        const char* what;
        const char16_t* value;
        DWORD type;
        std::vector<BYTE> bytes;
        std::string expected;  // the member as text after reading
    };
    // A number takes one to four bytes, little-endian, whatever the stored type. {0x01,0x02} gives
    // 0x0201 = 513, and Utf16(u"3") is 0x33,0,0,0, giving 51. More than four bytes leave the
    // constructed 1.
    const std::vector<Case> cases = {
        {"one byte fills the low byte", u"Rows", REG_BINARY, {3}, "3"},
        {"two bytes", u"Cols", REG_BINARY, {0x01, 0x02}, "513"},
        {"no bytes at all", u"Rows", REG_DWORD, {}, "0"},
        {"a text where a number belongs", u"Rows", REG_SZ, Utf16(u"3"), "51"},
        {"five bytes are not read", u"Rows", REG_BINARY, {2, 0, 0, 0, 0}, "1"},
        {"a qword is not read", u"Cols", 11, {2, 0, 0, 0, 0, 0, 0, 0}, "1"},
        {"a full dword", u"A1", REG_DWORD, {0x20, 0, 0, 0x80}, std::to_string(0x80000020u)},
        {"a number where a text belongs", u"A2Con", REG_DWORD, {'B', 0, '2', 0}, "B2"},
        {"an odd last byte is no character", u"A2Con", REG_BINARY, {'A', 0, '3', 0, 'x'}, "A3"},
        {"a text ends at its first terminator", u"ResTableCon", REG_MULTI_SZ, Utf16(std::u16string(u"B1\0A2", 5)), "B1"},
        {"259 characters without a terminator", u"ResTableCon", REG_SZ, Utf16(fullText, false),
         std::string(259, 'y')},
        {"260 characters are not read", u"A2Con", REG_SZ, Utf16(longText, false), ""},
        {"260 characters with a terminator are not read", u"ResTableCon", REG_SZ, Utf16(longText), ""},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh key 3 that holds an edited Name. The key is therefore not
        // missing, and the unchanged Name shows that no defaults were written over it.
        RegDeleteTreeW(HKEY_CURRENT_USER, KeyOf(3).c_str());
        SetRaw(KeyOf(3), u"Name", REG_SZ, Utf16(u"Edited"));
        SetRaw(KeyOf(3), c.value, c.type, c.bytes);
        QITemplate t;
        ReadQITemplate(3, t);
        std::string actual;
        const std::u16string name = c.value;
        // Maps the case's value name to the member it fills. Any other name, here only
        // ResTableCon, reads resTableCon.
        if (name == u"Rows") actual = std::to_string(t.rows);
        else if (name == u"Cols") actual = std::to_string(t.cols);
        else if (name == u"A1") actual = std::to_string(t.cells[0].content);
        else if (name == u"A2Con") actual = win::WideToUtf8(t.cells[2].con);
        else actual = win::WideToUtf8(t.resTableCon);
        EXPECT_EQ(c.expected, actual) << c.what;
        EXPECT_EQ(u"Edited", t.Name) << c.what;
    }
}

TEST_F(QITemplatesTest, ANameThatCannotBeReadRestoresThatTemplate)
{
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> bytes;
        std::u16string expected;
    };
    // A Name of more than 259 characters cannot be read, so key 4 is restored with its default
    // name. A DWORD Name of 'N',0,0,0 reads as the text "N".
    const std::vector<Case> cases = {
        {"too long", REG_SZ, Utf16(std::u16string(260, u'n')), u"QI4"},
        {"longest kept", REG_SZ, Utf16(std::u16string(259, u'n')), std::u16string(259, u'n')},
        {"a number", REG_DWORD, {'N', 0, 0, 0}, u"N"},
    };
    for (const Case& c : cases) {
        RegDeleteTreeW(HKEY_CURRENT_USER, KeyOf(4).c_str());
        SetRaw(KeyOf(4), u"Name", c.type, c.bytes);
        SetRaw(KeyOf(4), u"Rows", REG_DWORD, {3, 0, 0, 0});
        QITemplate t;
        ReadQITemplate(4, t);
        EXPECT_EQ(c.expected, t.Name) << c.what;
        // Rows was planted as 3, so 3 survives only when the name was read and the key was left
        // alone; a restore brings back the default 2.
        EXPECT_EQ(c.expected == u"QI4" ? 2u : 3u, t.rows) << c.what;
    }
}

}  // namespace qitemplates_test
