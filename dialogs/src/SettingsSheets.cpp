#include "SettingsSheets.h"

#include "AnaSettingsSheet.h"
#include "ImageSettingsSheet.h"

INT_PTR ShowAnalysisSettingsSheet(IQelIRSDK* sdk, HMODULE resources, long analysisId)
{
    INT_PTR result = 0;
    // A sheet that cannot be set up (no analyses, no subscription) is not shown.
    if (FAILED(ShowAnaSettingsSheet(sdk, resources, analysisId, &result))) return 0;
    return result < 0 ? 0 : result;
}

INT_PTR ShowImageSettingsSheet(IQelIRSDK* sdk, HMODULE resources, long startParameter, int startPage)
{
    const INT_PTR result =
        ::ShowImageSettingsSheet(static_cast<IUnknown*>(sdk), resources, static_cast<UINT>(startPage), startParameter);
    return result < 0 ? 0 : result;
}
