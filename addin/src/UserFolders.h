// The user's working folders, filled from the machine-wide folders after a newer
// installation, and the outside programs the toolbar and menu start.
#pragma once

#include <string>

#include "win/types.h"

namespace Word {
struct _Application;
}

// At every connection: writes the installed version as the version the user last ran and,
// when the installation is newer than that, creates the user's folders and copies the
// shipped images, palettes and report templates into them without overwriting anything.
// Nothing is reported: every failure leaves the rest of the setup going.
void SetupUserFolders(Word::_Application* application);

// Copies the files of sourceFolder matching pattern into targetFolder, never over a file
// that is there. With keepBoth, a file that exists is copied again beside it with suffix
// in front of the first "." of its name ("Report.dot" with "7.1" gives "Report7.1.dot"),
// unless that name exists too. A suffix other than digits and dots is never put into a
// name: that second copy is skipped.
void CopyFolderFiles(const char* pattern, const std::string& sourceFolder, const std::string& targetFolder,
                     bool keepBoth, const std::string& suffix);

// Starts programFile (for instance "QelAviWizard.exe") from the folder of the registered
// IR viewer server, by its path and without arguments; true when it was started. False,
// with nothing started, when the viewer's server is not registered, the program is not
// there or it cannot be started.
bool LaunchProgram(const char* programFile);

// Whether the image-database program has been run by this user: its settings key can be
// opened and its value "WindowPos" is a text that is not empty.
bool HasImageDatabase();

// The parts of the setup that are decided without touching files, for their tests.
namespace userfolders {

// The version number of a registry text as the C runtime's atof reads it in the C locale,
// whatever the process locale is: the longest leading decimal number, 0 when none. So
// "7.10" is 7.1, below "7.9".
double VersionNumber(const std::string& text);

// Whether a version text may become part of a file name: one or more digits and dots.
bool IsSafeVersionSuffix(const std::string& text);

// The name with suffix in front of its first ".", or the name unchanged when it has none.
std::string SuffixedName(const std::string& name, const std::string& suffix);

}  // namespace userfolders
