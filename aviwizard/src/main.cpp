// QelAviWizard: the AVI export wizard as a program of its own. The command line is ignored.
#include "AviResources.h"
#include "AviWizardSheet.h"
#include "com/combase.h"
#include "ole/host.h"
#include "win/commctrl.h"
#include "win/window.h"

AVIWIZARD_DEFINE_RESOURCE_TABLE()

int main()
{
    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_COOL_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    ole::InitControlHosting();
    INT_PTR result = 0;
    {
        CAviWizardSheet sheet;
        result = sheet.DoModal(GetActiveWindow());
    }
    CoUninitialize();
    return static_cast<int>(result);
}
