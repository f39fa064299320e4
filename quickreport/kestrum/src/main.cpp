// Kestrum: edits template-chooser files. The whole argument text is the path of the file
// to open; without one the program starts with a new file.
#include <string>

#include "FormMain.h"
#include "win/text.h"

int main(int argc, char** argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return kestrum::RunKestrum(win::Utf8ToWide(commandLine));
}
