// chooserfile <file> <template>: writes a template-chooser file naming the template, with
// Kestrum's own writer, for the demo's drop.
#include <cstdio>
#include <string>

#include "ChooserFile.h"
#include "win/text.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("Usage: chooserfile <file> <template>\n", stderr);
        return 1;
    }
    const std::u16string templatePath = win::Utf8ToWide(argv[2]);
    const size_t slash = templatePath.find_last_of(u"/\\");
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() : templatePath.substr(0, slash);
    const std::u16string name = slash == std::u16string::npos ? templatePath : templatePath.substr(slash + 1);
    if (!kestrum::WriteChooserFile(win::Utf8ToWide(argv[1]), folder, name)) {
        std::fprintf(stderr, "chooserfile: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
