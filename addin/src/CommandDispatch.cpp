#include "CommandDispatch.h"

#include <array>

#include "win/process.h"

namespace tavaddin {
namespace {

struct TagRow {
    std::u16string_view toolbar;  // empty: the command has no button
    std::u16string_view menu;
};

// Indexed by command code.
constexpr std::array<TagRow, 37> kTags = {{
    {u"TavTbWizard", u"TavMenuWizard"},
    {u"TavTbViewer", u"TavMenuViewer"},
    {u"TavTbProfile", u"TavMenuProfile"},
    {u"TavTbHistogram", u"TavMenuHistogram"},
    {u"TavTbTable", u"TavMenuTable"},
    {u"TavTbField", u"TavMenuField"},
    {u"TavTbPhoto", u"TavMenuPhoto"},
    {u"TavTbSumTable", u"TavMenuSumTable"},
    {u"TavTbDelete", u"TavMenuDelete"},
    {u"TavTbSelect", u"TavMenuSelect"},
    {u"TavTbFlyingSpot", u"TavMenuFlyingSpot"},
    {u"TavTbSpot", u"TavMenuSpot"},
    {u"TavTbArea", u"TavMenuArea"},
    {u"TavTbEllipse", u"TavMenuEllipse"},
    {u"TavTbPolyArea", u"TavMenuPolyArea"},
    {u"TavTbLine", u"TavMenuLine"},
    {u"TavTbPolyLine", u"TavMenuPolyLine"},
    {u"TavTbDelta", u"TavMenuDelta"},
    {u"TavTbMarker", u"TavMenuMarker"},
    {u"TavTbZoom", u"TavMenuZoom"},
    {u"TavTbIsoAbove", u"TavMenuIsoAbove"},
    {u"TavTbIsoInterval", u"TavMenuIsoInterval"},
    {u"TavTbIsoBelow", u"TavMenuIsoBelow"},
    {u"", u"TavMenuFormula"},
    {u"TavTbPDF", u"TavMenuPDF"},
    {u"", u"TavMenuUnits"},
    {u"", u"TavMenuAVI"},
    {u"", u"TavMenuBRIX"},
    {u"", u"TavMenuHelp"},
    {u"", u"TavMenuAbout"},
    {u"", u"TavMenuDatabase"},
    {u"", u"TavMenuQI1"},
    {u"", u"TavMenuQI2"},
    {u"", u"TavMenuQI3"},
    {u"", u"TavMenuQI4"},
    {u"", u"TavMenuQI5"},
    {u"", u"TavMenuQICustom"},
}};

}  // namespace

int ToolbarTagToCode(std::u16string_view tag)
{
    if (tag.empty()) return CMD_NONE;
    for (size_t i = 0; i < kTags.size(); ++i)
        if (kTags[i].toolbar == tag) return static_cast<int>(i);
    return CMD_NONE;
}

int MenuTagToCode(std::u16string_view tag, bool designMode)
{
    if (tag == kTags[CMD_HELP].menu) return CMD_HELP;
    if (tag == kTags[CMD_ABOUT].menu) return CMD_ABOUT;
    if (designMode) {
        if (tag == kTags[CMD_AVI].menu) return CMD_AVI;
        if (tag == kTags[CMD_BRIX].menu) return CMD_BRIX;
        return CMD_NONE;
    }
    for (size_t i = 0; i < kTags.size(); ++i)
        if (kTags[i].menu == tag) return static_cast<int>(i);
    return CMD_NONE;
}

short DrawToolOfCommand(int code)
{
    constexpr std::array<short, 11> tools = {0, 8, 6, 1, 2, 3, 4, 5, 12, 14, 15};
    if (code < CMD_SELECT || code > CMD_ZOOM) return -1;
    return tools[static_cast<size_t>(code - CMD_SELECT)];
}

short IsothermOfCommand(int code)
{
    switch (code) {
    case CMD_ISOABOVE: return 1;
    case CMD_ISOINTERVAL: return 3;
    case CMD_ISOBELOW: return 2;
    default: return -1;
    }
}

std::u16string FolderOfPath(std::u16string_view path)
{
    const size_t slash = path.rfind(u'\\');
    if (slash == std::u16string_view::npos) return std::u16string(path);
    return std::u16string(path.substr(0, slash + 1));
}

std::string FormatFirst(std::string_view text, std::string_view argument)
{
    const size_t at = text.find("%s");
    if (at == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, at));
    out += argument;
    out += text.substr(at + 2);
    return out;
}

std::vector<std::u16string> OpenCommandArgv(std::u16string_view command, std::u16string_view file)
{
    std::vector<std::u16string> argv;
    if (command.find_first_not_of(u" \t") == std::u16string_view::npos) return argv;
    const std::u16string line(command);
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
    if (!split) return argv;
    for (int i = 0; i < count; ++i) {
        std::u16string arg(split[i]);
        for (size_t at = arg.find(u"%1"); at != std::u16string::npos; at = arg.find(u"%1", at + file.size())) {
            arg.replace(at, 2, file);
        }
        argv.push_back(std::move(arg));
    }
    LocalFree(split);
    return argv;
}

}  // namespace tavaddin
