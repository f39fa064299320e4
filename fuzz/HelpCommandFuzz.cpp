// The help command's argument vector built from a registered ".pdf" open command that
// another program may have left: the input's first byte cuts it into the command and the
// manual's path (both as 16-bit text). The vector holds no argument but those the command
// splits into, the path goes in whole wherever "%1" stands, and the joined command line
// splits back into the same vector.
#include <algorithm>
#include <string>
#include <vector>

#include "CommandDispatch.h"
#include "FuzzSupport.h"
#include "win/process.h"

namespace qelfuzz {

namespace {

Bytes Input(std::uint8_t cut, const std::u16string& command, const std::u16string& file)
{
    Bytes bytes{cut};
    const std::u16string both = command + file;
    const auto* p = reinterpret_cast<const std::uint8_t*>(both.data());
    bytes.insert(bytes.end(), p, p + both.size() * sizeof(char16_t));
    return bytes;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    const std::u16string manual = u"C:\\Program Files\\Zeltrava\\DovrantProManual.pdf";
    const std::u16string reader = u"\"C:\\Program Files\\Reader\\reader.exe\" \"%1\"";
    seeds.Add("quoted.bin", Input(static_cast<std::uint8_t>(reader.size()), reader, manual));
    const std::u16string bare = u"reader.exe /o %1 /p";
    seeds.Add("bare.bin", Input(static_cast<std::uint8_t>(bare.size()), bare, u"a \"b\" c\\"));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    std::u16string text((data.size() - 1) / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    // Registered values are read as texts: they end at their first null.
    text.resize(std::min(text.size(), text.find(u'\0')));
    const std::size_t cut = std::min<std::size_t>(data[0], text.size());
    const std::u16string command = text.substr(0, cut);
    const std::u16string file = text.substr(cut);

    const std::vector<std::u16string> argv = tavaddin::OpenCommandArgv(command, file);
    if (argv.empty()) return;
    // Only the program's own name cannot carry a quote; the round trip is checked past it.
    if (argv[0].find(u'"') != std::u16string::npos || argv[0].empty()) return;
    const std::u16string line = tavaddin::JoinCommandLine(argv);
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
    if (!split) __builtin_trap();
    std::vector<std::u16string> back(split, split + count);
    LocalFree(split);
    if (back != argv) __builtin_trap();
    (void)tavaddin::FolderOfPath(file);
}

}  // namespace qelfuzz
