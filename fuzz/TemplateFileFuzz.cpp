// The quick-report manager's reading of a template-chooser file: any bytes, as a file of
// their own. The reader never takes more than a chooser file may hold, and what it hands
// on is a path found on disk or nothing; the candidate it looks for never holds a zero
// byte or an "=", and starts after the file's first "Template".
#include <algorithm>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "TemplateFile.h"
#include "win/file.h"

namespace qelfuzz {

namespace {

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("written.ksm", Text("Word\r\nTemplate=C:\\Templates\\Report.dot\r\n"));
    seeds.Add("nocrlf.ksm", Text("Word\r\nTemplate=/tmp"));
    seeds.Add("extra.ksm", Text("x=1\r\nWord\r\nTemplate=/tmp\r\nmore=/\r\n"));
    seeds.Add("nul.ksm", Text(std::string("Word\r\nTemplate=/t\0mp\r\n", 22)));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (const auto candidate = qr::TemplateCandidate(data)) {
        if (candidate->find('\0') != std::string::npos || candidate->find('=') != std::string::npos) std::abort();
        const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
        const std::string text(data.begin(), end);
        if (text.find("Template") == std::string::npos) std::abort();
    }
    const std::u16string file = ScratchFile("chooser.ksm", data);
    std::u16string templatePath;
    const qr::TemplateFileResult result = qr::ReadTemplateFile(file, templatePath);
    if (!templatePath.empty() && (result != qr::TemplateFileResult::Proceed || !PathFileExistsW(templatePath.c_str())))
        std::abort();
    if (data.size() > qr::kMaxTemplateFileSize && !templatePath.empty()) std::abort();
}

}  // namespace qelfuzz
