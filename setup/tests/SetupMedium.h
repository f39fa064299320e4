// A distribution medium and an installation in temporary folders for the setup tools'
// tests, the running program being the medium's.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InstallerEngine.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/version.h"

namespace setuptest {

namespace fs = std::filesystem;
using setup::CInstaller;
using setup::CInstallItem;

// Product key: its Settings\Path value names the install folder, and its Language value holds the
// chosen language.
inline constexpr char kProductKey[] = "SOFTWARE\\Zeltrava\\Dovrant7.0";
// Machine-wide shell folders that the constructor points at common_, so the common template folder
// lands in a temporary folder.
inline constexpr char kShellFolders[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr char kOpenCommandKey[] = "CLSID\\{85BD7775-686E-4D74-AA1C-DE8BA65FBE2E}\\shell\\open\\command";

// Creates the key when it is missing, then writes one value. Fatal assertions need a void
// function, and on failure they return from this helper alone, so callers keep running unless they
// test HasFatalFailure.
inline void SetValue(HKEY root, const std::string& key, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(h);
}

inline void SetText(HKEY root, const std::string& key, const char* name, const std::string& text)
{
    // The size counts the terminating NUL, so REG_SZ values keep it: "abc" is stored as 4 bytes.
    SetValue(root, key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

inline void DeleteValue(HKEY root, const std::string& key, const char* name)
{
    HKEY h = nullptr;
    // Only opens the key: a missing key or value leaves the registry unchanged and is not an
    // error.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return;
    RegDeleteValueA(h, name);
    RegCloseKey(h);
}

// Stored as REG_DWORD, 4 bytes taken from the local copy.
inline void SetLanguage(DWORD language) { SetValue(HKEY_LOCAL_MACHINE, kProductKey, "Language", REG_DWORD, &language, 4); }

// Narrow string form of the path, used for every registry value and every expected path in the
// tests.
inline std::string Utf8(const fs::path& path) { return path.string(); }

// A version as the Parts write it ("2.0.4.10") in its two halves.
inline setup::VersionPair Version(unsigned a, unsigned b, unsigned c, unsigned d)
{
    // Packs each pair of parts into one 32-bit half, the first part in the upper 16 bits:
    // Version(2, 0, 2, 5) gives high 0x20000 and low 0x20005. A part of 65536 or more would run
    // into its neighbour.
    return {(a << 16) | b, (c << 16) | d};
}

inline void WriteBytes(const fs::path& path, const std::vector<BYTE>& bytes)
{
    // Creates missing folders first; an existing file is truncated and replaced.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteVersioned(const fs::path& path, setup::VersionPair v)
{
    // The image is built from the pair's two halves, and the tests read it back with
    // setup::GetFileVersionPair.
    WriteBytes(path, qeltest::VersionedModuleImage(v.high, v.low));
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Writes the text as it is, without a line ending.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A distribution medium and an installation in temporary folders, the running program
// being the medium's.
class SetupMedium : public ::testing::Test {
protected:
    // Members are built in declaration order, so medium_ exists before program_ takes its path.
    // Each test then points the install path and both common shell folders at its own temporary
    // folders, overwriting any earlier test's values.
    SetupMedium() : program_(Utf8(medium_.path() / "Halvern"))
    {
        SetText(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Settings", "Path", Utf8(install_.path()));
        SetText(HKEY_LOCAL_MACHINE, kShellFolders, "Common Documents", Utf8(common_.path()));
        SetText(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData", Utf8(common_.path() / "appdata"));
    }

    // Files that the installer copies sit under ProUnicode on the medium.
    fs::path Source(const std::string& file) const { return medium_.path() / "ProUnicode" / file; }

    // Registers a server: its program id names a class whose in-process server is the path.
    void Register(const std::string& progId, const fs::path& path)
    {
        // The class id is just the program id in braces, distinct for each program id. Both values
        // are the keys' default values, written through a null name.
        const std::string classId = "{" + progId + "}";
        SetText(HKEY_CLASSES_ROOT, progId + "\\CLSID", nullptr, classId);
        SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\CLASSES\\CLSID\\" + classId + "\\InprocServer32", nullptr, Utf8(path));
    }

    // The installed add-in, registered from the install folder, and the medium's new one.
    void AddinVersions(setup::VersionPair installed, setup::VersionPair fresh)
    {
        // The installed version is read from the install folder, and the registration points there
        // too. The fresh copy goes where Source puts medium files.
        WriteVersioned(install_.path() / "TavWordAddin.so", installed);
        Register("TavWordAddin.TavWordAddinObject.1", install_.path() / "TavWordAddin.dll");
        WriteVersioned(Source("TavWordAddin.so"), fresh);
    }

    // Every file of the plan on the medium, with the resource library of each language.
    void FillMedium()
    {
        // All seven modules carry 7.0.0.2.
        for (const char* name : {"QELSDK.so", "FendrelControl.so", "QelWizards.so", "QelIRDlgMgr.so", "QelGraphics.so",
                                 "QelTables.so", "TavOfficeTools.so"})
            WriteVersioned(Source(name), Version(7, 0, 0, 2));
        // Each plain file's content is its own name.
        for (const char* name : {"Kestrum", "Readme.txt", "Grismer", "QelAviWizard"}) WriteText(Source(name), name);
        // Each resource library holds its folder's name, so a test can read which language's copy
        // was installed, as the full run does with ResourcesENG.
        for (const char* folder : {"ResourcesENG", "ResourcesJAP"})
            WriteText(medium_.path() / folder / "TavResources.so", folder);
        WriteText(Source("JapaneseVondal/Kestrum"), "japanese chooser");
    }

    std::vector<std::string> PlanNames(const CInstaller& installer) const
    {
        std::vector<std::string> names;
        // Keeps the plan's order, one name per item, duplicates included.
        for (const CInstallItem& item : installer.Plan()) names.push_back(item.fileName);
        return names;
    }

    qeltest::TempDir medium_;
    qeltest::TempDir install_;
    qeltest::TempDir common_;
    win::ScopedProgramPath program_;
};

}  // namespace setuptest
