// Where the demo's inspection template and images are: the template in the user's template
// folder (the word processor's UserTemplates setting in the registry, as addindemo leaves
// it; FOLDER/templates without one), the images and their photos in the demo's folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "DemoScenes.h"
#include "win/registry.h"

namespace qeldemo {

inline constexpr const char* kInspectionTemplate = "Inspection.dot";

inline std::filesystem::path UserTemplateFolder(const std::filesystem::path& folder)
{
    HKEY key = nullptr;
    std::string path;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Word\\Options", 0, KEY_QUERY_VALUE, &key) ==
        ERROR_SUCCESS) {
        DWORD size = 0;
        if (RegQueryValueExA(key, "UserTemplates", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0) {
            std::vector<char> buffer(size + 1, 0);
            if (RegQueryValueExA(key, "UserTemplates", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                                 &size) == ERROR_SUCCESS)
                path = buffer.data();
        }
        RegCloseKey(key);
    }
    return path.empty() ? folder / "templates" : std::filesystem::path(path);
}

inline std::filesystem::path InspectionTemplatePath(const std::filesystem::path& folder)
{
    return UserTemplateFolder(folder) / kInspectionTemplate;
}

// The inspection images and each one's photo (the image's name with ".jpg"), in order.
inline std::vector<std::pair<std::filesystem::path, std::filesystem::path>> InspectionImages(
    const std::filesystem::path& folder)
{
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> images;
    for (const Scene& scene : InspectionScenes())
        images.emplace_back(folder / scene.file, (folder / scene.file).replace_extension(".jpg"));
    return images;
}

}  // namespace qeldemo
