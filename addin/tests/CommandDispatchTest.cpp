/*
 * Tests the command-dispatch helpers as pure functions, with no word processor involved. They
 * cover mapping toolbar and menu tags to command codes with and without form design mode, the draw
 * tool and isotherm a command selects, and cutting a path to its folder. They also cover putting a
 * name in place of the first %s and splitting a reader's open command into arguments with the file
 * in place of %1. Most tests walk a table of cases and name the failing case in the message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandDispatch.h"

using namespace tavaddin;

namespace {

// One row per tag: the code each lookup must return, with CMD_NONE where the tag does nothing in
// that context.
struct TagCase {
    std::u16string_view tag;
    int toolbar;      // outside design mode
    int menu;         // outside design mode
    int menuDesign;   // in form design mode
};

// Among these rows only AVI, BRIX, Help and About keep their menu code in design mode; every other
// tag must give CMD_NONE there.
const TagCase kTagCases[] = {
    {u"TavTbWizard", CMD_WIZARD, CMD_NONE, CMD_NONE},
    {u"TavMenuWizard", CMD_NONE, CMD_WIZARD, CMD_NONE},
    {u"TavTbViewer", 1, CMD_NONE, CMD_NONE},
    {u"TavMenuViewer", CMD_NONE, 1, CMD_NONE},
    {u"TavTbSumTable", 7, CMD_NONE, CMD_NONE},
    {u"TavMenuDelete", CMD_NONE, 8, CMD_NONE},
    {u"TavTbSelect", 9, CMD_NONE, CMD_NONE},
    {u"TavTbZoom", 19, CMD_NONE, CMD_NONE},
    {u"TavMenuIsoBelow", CMD_NONE, 22, CMD_NONE},
    {u"TavTbPDF", 24, CMD_NONE, CMD_NONE},
    {u"TavMenuPDF", CMD_NONE, 24, CMD_NONE},
    // Menu-only commands have no button.
    {u"TavTbFormula", CMD_NONE, CMD_NONE, CMD_NONE},
    {u"TavMenuFormula", CMD_NONE, 23, CMD_NONE},
    {u"TavMenuUnits", CMD_NONE, 25, CMD_NONE},
    // What design mode lets through.
    {u"TavMenuAVI", CMD_NONE, 26, 26},
    {u"TavMenuBRIX", CMD_NONE, 27, 27},
    {u"TavMenuHelp", CMD_NONE, 28, 28},
    {u"TavMenuAbout", CMD_NONE, 29, 29},
    {u"TavMenuDatabase", CMD_NONE, 30, CMD_NONE},
    {u"TavMenuQI1", CMD_NONE, 31, CMD_NONE},
    {u"TavMenuQI5", CMD_NONE, 35, CMD_NONE},
    {u"TavMenuQICustom", CMD_NONE, 36, CMD_NONE},
    // Exact comparison: case, blanks and prefixes do not match.
    {u"tavtbviewer", CMD_NONE, CMD_NONE, CMD_NONE},
    {u"TavMenuHelp ", CMD_NONE, CMD_NONE, CMD_NONE},
    {u"TavMenuQI", CMD_NONE, CMD_NONE, CMD_NONE},
    {u"TavMenuQI6", CMD_NONE, CMD_NONE, CMD_NONE},
    {u"", CMD_NONE, CMD_NONE, CMD_NONE},
};

TEST(CommandDispatch, TagsMapToTheirCodesInAndOutOfDesignMode)
{
    for (const TagCase& c : kTagCases) {
        // The tags are plain ASCII, so narrowing each char16_t to a char gives SCOPED_TRACE a
        // readable name for the failing row.
        const std::string name(c.tag.begin(), c.tag.end());
        SCOPED_TRACE(name);
        EXPECT_EQ(ToolbarTagToCode(c.tag), c.toolbar);
        EXPECT_EQ(MenuTagToCode(c.tag, false), c.menu);
        EXPECT_EQ(MenuTagToCode(c.tag, true), c.menuDesign);
    }
}

TEST(CommandDispatch, EveryMenuTagOfTheTableIsDistinctAndComplete)
{
    // Each code 0..36 is reached by exactly one menu tag; a duplicate or a slip in the
    // table would give one code twice or leave one out.
    const std::u16string_view menuTags[] = {
        u"TavMenuWizard", u"TavMenuViewer", u"TavMenuProfile", u"TavMenuHistogram", u"TavMenuTable",
        u"TavMenuField", u"TavMenuPhoto", u"TavMenuSumTable", u"TavMenuDelete", u"TavMenuSelect",
        u"TavMenuFlyingSpot", u"TavMenuSpot", u"TavMenuArea", u"TavMenuEllipse", u"TavMenuPolyArea",
        u"TavMenuLine", u"TavMenuPolyLine", u"TavMenuDelta", u"TavMenuMarker", u"TavMenuZoom",
        u"TavMenuIsoAbove", u"TavMenuIsoInterval", u"TavMenuIsoBelow", u"TavMenuFormula", u"TavMenuPDF",
        u"TavMenuUnits", u"TavMenuAVI", u"TavMenuBRIX", u"TavMenuHelp", u"TavMenuAbout",
        u"TavMenuDatabase", u"TavMenuQI1", u"TavMenuQI2", u"TavMenuQI3", u"TavMenuQI4",
        u"TavMenuQI5", u"TavMenuQICustom"};
    // menuTags is indexed by the code itself, so its entries must stay in code order: entry 0 is
    // the wizard tag and entry 36 the QICustom tag.
    for (int code = 0; code <= CMD_QICUSTOM; ++code) EXPECT_EQ(MenuTagToCode(menuTags[code], false), code);
}

TEST(CommandDispatch, DrawToolsAndIsotherms)
{
    // One draw tool per code from CMD_SELECT (9) through CMD_ZOOM (19), eleven entries in order;
    // for example CMD_SELECT gives tool 0 and code 10 gives tool 8.
    const short tools[] = {0, 8, 6, 1, 2, 3, 4, 5, 12, 14, 15};
    for (int code = CMD_SELECT; code <= CMD_ZOOM; ++code)
        EXPECT_EQ(DrawToolOfCommand(code), tools[code - CMD_SELECT]) << code;
    // Codes outside that span, such as delete or the isotherm commands, give -1.
    EXPECT_EQ(DrawToolOfCommand(CMD_DELETE), -1);
    EXPECT_EQ(DrawToolOfCommand(CMD_ISOABOVE), -1);

    // The isotherm modes are not in code order: above gives 1, below 2, interval 3.
    EXPECT_EQ(IsothermOfCommand(CMD_ISOABOVE), 1);
    EXPECT_EQ(IsothermOfCommand(CMD_ISOINTERVAL), 3);
    EXPECT_EQ(IsothermOfCommand(CMD_ISOBELOW), 2);
    EXPECT_EQ(IsothermOfCommand(CMD_ZOOM), -1);
    EXPECT_EQ(IsothermOfCommand(CMD_FORMULA), -1);
}

TEST(CommandDispatch, FolderOfPath)
{
    // The result keeps everything up to and including the last separator; a path with no separator
    // comes back unchanged, not empty.
    EXPECT_EQ(FolderOfPath(u"C:\\A\\B\\addin.dll"), u"C:\\A\\B\\");
    EXPECT_EQ(FolderOfPath(u"addin.dll"), u"addin.dll");
    EXPECT_EQ(FolderOfPath(u"C:\\A\\"), u"C:\\A\\");
    EXPECT_EQ(FolderOfPath(u""), u"");
    // The registrar writes the platform's own separator; a mixed path ends at the last one.
    EXPECT_EQ(FolderOfPath(u"/opt/dovrant/bin/TavWordAddin.so"), u"/opt/dovrant/bin/");
    EXPECT_EQ(FolderOfPath(u"C:\\A/B\\addin.dll"), u"C:\\A/B\\");
    EXPECT_EQ(FolderOfPath(u"C:\\A\\B/addin.dll"), u"C:\\A\\B/");
    // A folder longer than 259 characters is kept whole.
    const std::u16string longFolder = u"C:\\" + std::u16string(400, u'x') + u"\\";
    EXPECT_EQ(FolderOfPath(longFolder + u"addin.dll"), longFolder);
}

TEST(CommandDispatch, FormatFirstReplacesOnlyTheFirstPercentS)
{
    struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"Cannot start %s.", "Cannot start Morlask.exe."},
        {"%s", "Morlask.exe"},
        {"no placeholder", "no placeholder"},
        {"%s and %s", "Morlask.exe and %s"},
        {"100% sure: %d %n %s", "100% sure: %d %n Morlask.exe"},
        {"trailing %", "trailing %"},
        {"%%s", "%Morlask.exe"},
    };
    // Only the first "%s" is replaced, and other percent sequences are left as they are; "%%s"
    // becomes "%Morlask.exe" because the search finds the "%s" that starts at the second percent
    // sign.
    for (const auto& c : cases) EXPECT_EQ(FormatFirst(c.text, "Morlask.exe"), c.expected) << c.text;
}

TEST(CommandDispatch, OpenCommandKeepsTheFileOneArgument)
{
    // The file name holds blanks and quotes, so every case checks that it arrives as a single
    // argument, unsplit and unescaped.
    const std::u16string manual = u"C:\\My \"Quoted\" Folder\\DovrantProManual.pdf";
    struct {
        std::u16string_view command;
        std::vector<std::u16string> expected;
    } cases[] = {
        // A quoted reader path with blanks stays the program.
        {u"\"C:\\Program Files\\Reader\\reader.exe\" \"%1\"",
         {u"C:\\Program Files\\Reader\\reader.exe", manual}},
        {u"reader.exe %1", {u"reader.exe", manual}},
        {u"reader.exe /s /o \"%1\" /p", {u"reader.exe", u"/s", u"/o", manual, u"/p"}},
        // No "%1": the command runs as it stands.
        {u"reader.exe", {u"reader.exe"}},
        {u"", {}},
        {u"   ", {}},
    };
    for (const auto& c : cases) {
        const std::string name(c.command.begin(), c.command.end());
        // An empty or all-blank command yields no arguments at all, so no program name is returned
        // for it.
        EXPECT_EQ(OpenCommandArgv(c.command, manual), c.expected) << name;
    }
}

TEST(CommandDispatch, OpenCommandDoesNotRescanTheSubstitutedFile)
{
    // A file name holding "%1" itself is put in once, not again and again.
    EXPECT_EQ(OpenCommandArgv(u"r.exe %1", u"a%1b"), (std::vector<std::u16string>{u"r.exe", u"a%1b"}));
}

}  // namespace
