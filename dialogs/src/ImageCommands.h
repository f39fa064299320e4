// The image-file commands of the menus, the open-image hint and ShowOpenFileDlg: Open asks
// for a file and opens it into the SDK's image; Save As saves the image in its own
// radiometric format under a name the user confirms. Only the SDK's refusal of the file is
// shown to the user (the error box); every other failure ends the command quietly.
#pragma once

#include "QELSDK.h"
#include "win/window.h"

enum class OpenResult {
    Done,    // opened, or nothing chosen
    Failed,  // the SDK refused the file; the error box has been shown
};

OpenResult RunOpenCommand(IQelIRSDK* sdk, HWND owner, HMODULE resources, LONG filterKind);

enum class SaveProposal {
    WithFolder,  // the analysis menu's: the image's own path with the default extension
    FileName,    // the viewer menu's: the file name alone, in the image folder setting
};

void RunSaveAsCommand(IQelIRSDK* sdk, HWND owner, HMODULE resources, SaveProposal proposal);
