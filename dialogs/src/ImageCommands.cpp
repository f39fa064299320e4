/*
 * Runs the Open and Save As image commands against the image interface queried from the given SDK
 * pointer. Open gets a path from the file dialog, converts it from the ANSI code page to a BSTR
 * and passes it to OpenImgFile. Save As proposes a name from the image's current path and the
 * SDK's default extension, lets the user confirm it, then calls SaveImgFile.
 */
#include "ImageCommands.h"

#include <string>

#include "ErrMsgBox.h"
#include "FileDlg.h"
#include "com/bstr.h"
#include "com/ptr.h"
#include "win/text.h"

namespace {

constexpr UINT kErrorCaption = 628;
constexpr SHORT kInfoFilePath = 8;
constexpr SHORT kSaveRadiometric = 1;

std::string ansi(const CComBSTR& text) { return win::WideToAnsi(std::u16string(text.View())); }

}  // namespace

OpenResult RunOpenCommand(IQelIRSDK* sdk, HWND owner, HMODULE resources, LONG filterKind)
{
    CFileDlg dialog(true, resources);
    std::string path;
    if (!dialog.Open(filterKind, owner, path)) return OpenResult::Done;
    CComQIPtr<IQelImage> image(sdk);
    if (!image) return OpenResult::Done;
    CComBSTR wide(win::AnsiToWide(path));
    LONG error = 0;
    // A failed HRESULT or a zero SDK code both end as Done with no box; only a nonzero code from a
    // successful call shows the box and gives Failed.
    if (FAILED(image->OpenImgFile(wide, &error)) || error == 0) return OpenResult::Done;
    CErrMsgBox(resources, kErrorCaption).ShowError(owner, error);
    return OpenResult::Failed;
}

void RunSaveAsCommand(IQelIRSDK* sdk, HWND owner, HMODULE resources, SaveProposal proposal)
{
    CComQIPtr<IQelImage> image(sdk);
    if (!image) return;
    CComBSTR extension;
    LONG error = 0;
    if (FAILED(image->GetDefExtension(&extension, &error)) || error != 0) return;
    CComBSTR current;
    if (FAILED(image->GetImageInfoAsString(kInfoFilePath, &current, &error)) || error != 0) return;
    // The proposal is built from the image's current file path (info item kInfoFilePath) and the
    // default extension, using the helper the mode selects.
    std::string path = proposal == SaveProposal::WithFolder ? SaveProposalWithFolder(ansi(current), ansi(extension))
                                                            : SaveProposalFileName(ansi(current), ansi(extension));
    CFileDlg dialog(true, resources);
    // A cancelled dialog or an empty confirmed path ends the command.
    if (!dialog.Save(owner, path, FILTER_IR_IMAGES) || path.empty()) return;
    CComBSTR wide(win::AnsiToWide(path));
    error = 0;
    if (FAILED(image->SaveImgFile(wide, kSaveRadiometric, &error))) return;
    CErrMsgBox(resources, kErrorCaption).ShowError(owner, error);
}
