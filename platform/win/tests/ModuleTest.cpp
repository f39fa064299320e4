// Modules: loading a server or resource library by its registered path or by bare name
// from the program's folder, its exports, and its string table.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/file.h"
#include "win/module.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

// The base name of the test module; its file beside the program adds ".so".
const char* const kModule = "QelWinTestModule";

// The module's full path in the program's folder, in UTF-16 as LoadLibraryW takes it.
std::u16string module_path() { return win::Utf8ToWide((qeltest::BinDir() / (std::string(kModule) + ".so")).string()); }

std::u16string file_name_of(HMODULE h)
{
    WCHAR name[4096];
    // The return is the number of characters copied, so the string is built from exactly that
    // many.
    const DWORD n = GetModuleFileNameW(h, name, 4096);
    return std::u16string(name, n);
}

// Frees the module when the test ends.
struct Module {
    // Handed to FreeLibrary on destruction; a null handle is skipped, so a failed load needs no
    // separate cleanup.
    HMODULE h;
    explicit Module(HMODULE h) : h(h) {}
    ~Module()
    {
        if (h) FreeLibrary(h);
    }
};

TEST(LoadLibrary, ByFullPathAndByBareNameGiveTheSameModule)
{
    // Each load below takes one more reference to the same module and each Module frees one, so
    // the counts balance when the test ends.
    Module byPath(LoadLibraryW(module_path().c_str()));
    ASSERT_NE(nullptr, byPath.h) << win::LastLoadError();
    Module byName(LoadLibraryW(u"QelWinTestModule.dll"));
    // A ".dll" name stands for the ".so" of that name in the program's folder. The extension's
    // case does not matter, and a name with no extension works too.
    EXPECT_EQ(byPath.h, byName.h) << ".dll names the .so beside the program";
    Module byAnsi(LoadLibraryA("QelWinTestModule.DLL"));
    EXPECT_EQ(byPath.h, byAnsi.h);
    Module withoutExtension(LoadLibraryW(u"QelWinTestModule"));
    EXPECT_EQ(byPath.h, withoutExtension.h);

    std::u16string backslashed = module_path();
    for (char16_t& c : backslashed)
        if (c == u'/') c = u'\\';
    // A path written with backslashes names the same file as one written with slashes.
    Module byBackslashes(LoadLibraryW(backslashed.c_str()));
    EXPECT_EQ(byPath.h, byBackslashes.h);

    // The file name reported for the module is its full .so path, whichever name it was loaded by.
    EXPECT_EQ(module_path(), file_name_of(byPath.h));
}

// The last FreeLibrary unloads the module; the libraries it brought along stay, since what
// such a library sets up once when it loads would be lost with it.
TEST(LoadLibrary, TheLibrariesAModuleBroughtAlongStayWhenItGoes)
{
    const std::string library = (qeltest::BinDir() / "libQelWinTestLibrary.so").string();
    const std::string module = (qeltest::BinDir() / "QelWinTestDependent.so").string();
    // RTLD_NOLOAD only asks whether the library is already loaded, so this checks that nothing
    // loaded the dependency before the test.
    ASSERT_EQ(nullptr, dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD)) << "loaded before the module";
    HMODULE h = LoadLibraryW(u"QelWinTestDependent");
    ASSERT_NE(nullptr, h) << win::LastLoadError();
    const auto value = reinterpret_cast<int (*)()>(GetProcAddress(h, "QelWinTestDependentValue"));
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(42, value());
    EXPECT_TRUE(FreeLibrary(h));
    // After the only FreeLibrary the module itself is gone from the loader.
    EXPECT_EQ(nullptr, dlopen(module.c_str(), RTLD_LAZY | RTLD_NOLOAD)) << "the module itself is unloaded";
    void* kept = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(nullptr, kept);
    // The NOLOAD probe succeeded by taking a reference, which dlclose gives back.
    if (kept) dlclose(kept);
}

TEST(LoadLibrary, BareNameIsNeverLookedUpInTheCurrentFolder)
{
    qeltest::TempDir dir;
    fs::copy_file(qeltest::BinDir() / (std::string(kModule) + ".so"), dir / "QelWinCopiedModule.so");
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    SetLastError(0);
    HMODULE h = LoadLibraryW(u"QelWinCopiedModule.dll");
    // The error is captured before chdir, so the later calls cannot overwrite it. The old folder
    // is restored before any check on h, so a failing check cannot leave the process inside the
    // folder TempDir removes.
    const DWORD error = GetLastError();
    ASSERT_EQ(0, chdir(previous));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), error);

    // By its full path the copy loads.
    Module copy(LoadLibraryW(dir.wide("QelWinCopiedModule.so").c_str()));
    EXPECT_NE(nullptr, copy.h);
}

TEST(LoadLibrary, MissingModuleSaysWhy)
{
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryW(u"NoSuchModule.dll"));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
    // LastLoadError holds the loader's message, which names the .so file it tried.
    EXPECT_NE(std::string::npos, win::LastLoadError().find("NoSuchModule.so"));
    EXPECT_EQ(nullptr, LoadLibraryW(u""));
    // Empty and null names both fail; null sets ERROR_INVALID_PARAMETER.
    EXPECT_EQ(nullptr, LoadLibraryW(nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(GetProcAddress, FindsOnlyTheModulesOwnExports)
{
    Module m(LoadLibraryW(module_path().c_str()));
    ASSERT_NE(nullptr, m.h);
    auto triple = reinterpret_cast<int (*)(int)>(GetProcAddress(m.h, "QelWinTestTriple"));
    ASSERT_NE(nullptr, triple);
    EXPECT_EQ(21, triple(7));

    // Each row is a lookup that must fail, with the error it sets. Symbols of the module's own
    // dependencies are not found through its handle, an ordinal value in place of a name finds
    // nothing, and pointers that are not module handles are refused.
    struct {
        const char* name;
        HMODULE module;
        LPCSTR proc;
        DWORD error;
    } cases[] = {
        {"not exported", m.h, "Triple", ERROR_PROC_NOT_FOUND},
        {"exported by a library the module uses", m.h, "GetLastError", ERROR_PROC_NOT_FOUND},
        {"an ordinal", m.h, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(5)), ERROR_PROC_NOT_FOUND},
        {"no name", m.h, nullptr, ERROR_INVALID_PARAMETER},
        {"not a module", reinterpret_cast<HMODULE>(&cases), "QelWinTestTriple", ERROR_INVALID_HANDLE},
        {"null module", nullptr, "QelWinTestTriple", ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        // Cleared before each call, so the check sees the code this call set and not one left from
        // the row before.
        SetLastError(0);
        EXPECT_EQ(nullptr, GetProcAddress(c.module, c.proc)) << c.name;
        EXPECT_EQ(c.error, GetLastError()) << c.name;
    }
}

TEST(GetModuleOfAddress, NamesTheModuleWithoutTakingAReference)
{
    HMODULE h = LoadLibraryW(module_path().c_str());
    ASSERT_NE(nullptr, h);
    auto own = reinterpret_cast<HMODULE (*)()>(GetProcAddress(h, "QelWinTestOwnModule"));
    ASSERT_NE(nullptr, own);
    // The module's own function reports the same handle that LoadLibrary returned.
    EXPECT_EQ(h, own());

    // The program itself.
    HMODULE program = GetModuleOfAddress(reinterpret_cast<const void*>(&file_name_of));
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(file_name_of(nullptr), file_name_of(program));
    EXPECT_EQ(win::Utf8ToWide(fs::read_symlink("/proc/self/exe").string()), file_name_of(nullptr));

    // One FreeLibrary for the one LoadLibrary unloads it: the handle is no good after.
    EXPECT_TRUE(FreeLibrary(h));
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(h, "QelWinTestTriple"));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    // Freeing the unloaded handle again fails as well.
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(GetModuleFileName, ShortBufferIsFilledAndTerminated)
{
    WCHAR name[8];
    std::fill(std::begin(name), std::end(name), u'#');
    SetLastError(0);
    // With room for 8 characters, the call returns 8 and sets ERROR_INSUFFICIENT_BUFFER. It copies
    // the first seven characters of the path and puts a NUL in the last slot.
    EXPECT_EQ(8u, GetModuleFileNameW(nullptr, name, 8));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(file_name_of(nullptr).substr(0, 7), std::u16string(name, 7));
    EXPECT_EQ(u'\0', name[7]);
}

class StringTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp gives each test its own reference, which TearDown drops.
        module = LoadLibraryW(module_path().c_str());
        ASSERT_NE(nullptr, module);
    }
    void TearDown() override { FreeLibrary(module); }
    HMODULE module = nullptr;
};

TEST_F(StringTable, LoadStringWCopiesTruncatesAndReportsMissingIds)
{
    WCHAR text[260];
    // The count excludes the terminator: "IRSDK Ver. 1.1" is 14 characters.
    EXPECT_EQ(14, LoadStringW(module, 105, text, 260));
    EXPECT_EQ(u"IRSDK Ver. 1.1", std::u16string(text));
    EXPECT_EQ(1, LoadStringW(module, 1100, text, 260));
    EXPECT_EQ(u"m", std::u16string(text));
    EXPECT_EQ(3, LoadStringW(module, 1, text, 260));

    // With room for 5, four characters and a terminator are copied, and the count is the 4 copied.
    EXPECT_EQ(4, LoadStringW(module, 2000, text, 5));
    EXPECT_EQ(u"a te", std::u16string(text));

    // A missing ID returns 0, sets ERROR_RESOURCE_NAME_NOT_FOUND and still writes a NUL first, so
    // the buffer reads as empty.
    for (UINT missing : {0u, 2u, 104u, 1099u, 99999u}) {
        text[0] = u'#';
        SetLastError(0);
        EXPECT_EQ(0, LoadStringW(module, missing, text, 260)) << missing;
        EXPECT_EQ(DWORD(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError()) << missing;
        EXPECT_EQ(u'\0', text[0]) << missing;
    }
}

TEST_F(StringTable, ZeroSizeGivesAPointerToTheText)
{
    LPCWSTR pointer = nullptr;
    // With size 0 the buffer is taken as a place to store a pointer to the text itself, and the
    // return is the text's length, 2.
    EXPECT_EQ(2, LoadStringW(module, 1000, reinterpret_cast<LPWSTR>(&pointer), 0));
    ASSERT_NE(nullptr, pointer);
    EXPECT_EQ(u"\u00B0C", std::u16string(pointer));

    LPCSTR ansi = nullptr;
    // The A form gives the same two characters as two Windows-1252 bytes.
    EXPECT_EQ(2, LoadStringA(module, 1000, reinterpret_cast<LPSTR>(&ansi), 0));
    ASSERT_NE(nullptr, ansi);
    EXPECT_STREQ("\xB0" "C", ansi);
}

TEST_F(StringTable, LoadStringAGivesWindows1252)
{
    char text[64];
    EXPECT_EQ(7, LoadStringA(module, 1001, text, sizeof text));
    EXPECT_STREQ("\x80 and \x8C", text);
    // Room for 3 holds 2 bytes and the terminator.
    EXPECT_EQ(2, LoadStringA(module, 1001, text, 3));
    EXPECT_STREQ("\x80 ", text);
}

TEST(StringTableOfTheProgram, IsAbsentAndSaysSo)
{
    WCHAR text[8] = {u'#'};
    SetLastError(0);
    // A null handle means the program, which has no table.
    EXPECT_EQ(0, LoadStringW(nullptr, 1, text, 8)) << "this program exports no table";
    EXPECT_EQ(DWORD(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
    int notAModule = 0;
    EXPECT_EQ(0, LoadStringW(reinterpret_cast<HINSTANCE>(&notAModule), 1, text, 8));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(ModuleFileA, NamesTheFileAServerOrProgramNameStandsFor)
{
    qeltest::TempDir dir;
    // Each file holds its own name, so each exists on disk for the lookups.
    for (const char* file : {"TavWordAddin.so", "Kestrum", "Readme.txt"}) std::ofstream(dir / file) << file;
    const std::string folder = dir.path().string();
    const struct {
        std::string name, file;
    } cases[] = {
        {folder + "/TavWordAddin.dll", folder + "/TavWordAddin.so"},
        {folder + "\\tavwordaddin.DLL", folder + "/TavWordAddin.so"},  // another case finds the file
        {folder + "/Kestrum.exe", folder + "/Kestrum"},
        {folder + "/KESTRUM.EXE", folder + "/Kestrum"},
        {folder + "/Readme.txt", folder + "/Readme.txt"},
        {folder + "/New.dll", folder + "/New.so"},  // no file: the name as the rule gives it
        {folder + "/.exe", folder + "/.exe"},
    };
    // ".dll" becomes ".so" and ".exe" is dropped, matching the file on disk in any case; other
    // names stay as they are. Without a file, the rule's own result comes back, and a name that is
    // only ".exe" stays whole.
    for (const auto& c : cases) EXPECT_EQ(c.file, win::ModuleFileA(c.name)) << c.name;
}

TEST(GetModuleFileNameA, AnswersTheProgramPathATestSets)
{
    char buffer[4096];
    const DWORD real = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    ASSERT_GT(real, 0u);
    const std::string program(buffer, real);
    {
        // The reported program path is replaced only while medium lives; after the block, the real
        // one comes back.
        win::ScopedProgramPath medium("/media/cd/Halvern");
        EXPECT_EQ(17u, GetModuleFileNameA(nullptr, buffer, sizeof buffer));
        EXPECT_STREQ("/media/cd/Halvern", buffer);
        // With 6 slots the call copies 5 characters and a NUL, and returns 6, the buffer size.
        EXPECT_EQ(6u, GetModuleFileNameA(nullptr, buffer, 6));  // cut, terminated, the size back
        EXPECT_STREQ("/medi", buffer);
    }
    EXPECT_EQ(real, GetModuleFileNameA(nullptr, buffer, sizeof buffer));
    EXPECT_EQ(program, buffer);
}

}  // namespace
