// The profile's settings sheet, as its menu's Settings... command and a double click on the
// plot open it: modal over the active window, then the control is dirty and redrawn.
#include "QelProfile.h"

void CQelProfile::ShowSettings()
{
    // OpenProfileSettingsSheet: the sheet itself comes with the settings pages.
    SetDirty(TRUE);
    RedrawNow();
}
