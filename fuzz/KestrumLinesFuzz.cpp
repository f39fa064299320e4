// Template-chooser files as Kestrum reads them for editing: any bytes up to the size it
// reads, taken line by line. Whatever template a file gives, the writer's file for it
// reads back as the same folder and name.
#include "FuzzSupport.h"

#include <cstdlib>
#include <string>

#include "ChooserFile.h"
#include "win/text.h"

namespace qelfuzz {

namespace {

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// True when the text comes back unchanged through the writer's 8-bit form and holds no
// line end the writer would split it at.
bool Writable(const std::u16string& text)
{
    if (text.find_first_of(u"\r") != std::u16string::npos) return false;
    return win::AnsiToWide(win::WideToAnsi(text)) == text;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    using kestrum::ChooserFileBytes;
    using kestrum::JoinTemplatePath;
    seeds.Add("written", BytesOf(ChooserFileBytes(JoinTemplatePath(u"/srv/templates", u"Report.dot"))));
    seeds.Add("empty-folder", BytesOf(ChooserFileBytes(JoinTemplatePath(u"", u"Report.dot"))));
    seeds.Add("lower-case", BytesOf("Word\r\ntemplate=C:\\T\\R.dot\r\n"));
    seeds.Add("no-end", BytesOf("Word\r\nTemplate=/t/R.dot"));
    seeds.Add("extra-lines", BytesOf("x\r\nWord\r\nTemplate=/a/A.dot\r\nTemplate=/b=c/B.dot\r\ny\r\n"));
    seeds.Add("lone-lf", BytesOf("Word\nTemplate=/t/R.dot\r"));
    seeds.Add("only-word", BytesOf("Word\r\n"));
    seeds.Add("nul", BytesOf(std::string("Word\r\nTemplate=/t/a\0b/R.dot\r\n", 30)));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.size() > kestrum::kMaxChooserFileBytes) return;
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    const kestrum::ChooserTemplate read = kestrum::ReadChooserLines(bytes);
    if (!read.found) {
        if (!read.folder.empty() || !read.name.empty()) std::abort();
        return;
    }
    if (read.folder.size() + read.name.size() > data.size()) std::abort();
    if (!Writable(read.folder) || !Writable(read.name)) return;
    const kestrum::ChooserTemplate again = kestrum::ReadChooserLines(
        kestrum::ChooserFileBytes(kestrum::JoinTemplatePath(read.folder, read.name)));
    if (!again.found || again.folder != read.folder || again.name != read.name) std::abort();
}

}  // namespace qelfuzz
