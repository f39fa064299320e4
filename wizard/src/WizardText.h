// The wizard's texts: strings of the resource library TavResources, by number.
#pragma once

#include <iterator>
#include <string>

#include "win/module.h"

// The caption of every message the wizard shows.
inline constexpr UINT kWizardCaptionId = 628;
// The "Save..." button every page of the sheet carries.
inline constexpr UINT kWizardSaveTextId = 5389;

// The text of that number, or an empty text when the library or the number is missing.
inline std::u16string WizardText(HMODULE resources, UINT id)
{
    if (!resources) return {};
    char16_t buffer[1024] = {};
    const int n = LoadStringW(resources, id, buffer, static_cast<int>(std::size(buffer)));
    return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string();
}
