// Resources: numbered, typed byte blocks a module exports, found by type and id and handed
// out in place, as the SDK reads its logo bitmap.
#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/file.h"
#include "win/module.h"

namespace {

// Seven bytes, so SizeofResource for id 220 under RT_BITMAP must report 7; the test compares
// addresses against this array itself.
const BYTE kBitmap[] = {0x28, 0, 0, 0, 1, 2, 3};
const BYTE kOther[] = {9, 8};
// A single byte, which is what SizeofResource must report for id 221.
const BYTE kSecondBitmap[] = {7};

// The program's own resources (exported for these tests); type 10 holds one entry so a
// missing id of a present type can be told from a missing type.
const QEL_RESOURCE_ENTRY kResources[] = {
    {2, 220, kBitmap, sizeof kBitmap},
    {10, 220, kOther, sizeof kOther},
    {2, 221, kSecondBitmap, sizeof kSecondBitmap},
};

}  // namespace

// Makes kResources the program's own table; the tests reach it by passing a null module handle to
// FindResourceW, LoadResource and SizeofResource.
QEL_DEFINE_RESOURCE_TABLE(kResources)

namespace {

// Frees a library the test loaded when the test returns, including the early return of a failed
// ASSERT; a null handle from a failed load is not freed.
struct Module {
    HMODULE h;
    explicit Module(HMODULE h) : h(h) {}
    ~Module()
    {
        if (h) FreeLibrary(h);
    }
};

TEST(Resource, FoundByTypeAndIdAndHandedOutInPlace)
{
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCE(220), RT_BITMAP);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(DWORD(sizeof kBitmap), SizeofResource(nullptr, found));
    const HGLOBAL loaded = LoadResource(nullptr, found);
    ASSERT_NE(nullptr, loaded);
    // Comparing pointers, not contents, is what shows the bytes are handed out in place.
    EXPECT_EQ(static_cast<const void*>(kBitmap), LockResource(loaded)) << "the bytes are not copied";
    // FALSE is the expected result even for a handle LoadResource just returned, so a caller
    // cannot read it as a failure.
    EXPECT_EQ(FALSE, FreeResource(loaded));

    // The same id 220 under type 10 finds a different entry, so lookup matches type and id
    // together rather than the id alone.
    const HRSRC other = FindResourceW(nullptr, MAKEINTRESOURCE(220), MAKEINTRESOURCE(10));
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(static_cast<const void*>(kOther), LockResource(LoadResource(nullptr, other)));

    const HRSRC second = FindResourceW(nullptr, MAKEINTRESOURCE(221), RT_BITMAP);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(DWORD(1), SizeofResource(nullptr, second));
}

TEST(Resource, MissingResourcesSayWhy)
{
    // Each case pairs a lookup with the error it must leave: a text name or text type is never
    // matched against the numeric ids, and the error names whichever of the two failed to match.
    struct Case {
        const char* name;
        LPCWSTR resName;
        LPCWSTR type;
        DWORD error;
    } const cases[] = {
        {"id absent from a present type", MAKEINTRESOURCE(222), RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"type absent", MAKEINTRESOURCE(220), MAKEINTRESOURCE(3), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"name given as text", u"LOGO", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"type given as text", MAKEINTRESOURCE(220), u"BITMAP", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"no name", nullptr, RT_BITMAP, ERROR_INVALID_PARAMETER},
        {"no type", MAKEINTRESOURCE(220), nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Cleared before each case so a code left by an earlier case cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(nullptr, FindResourceW(nullptr, c.resName, c.type)) << c.name;
        EXPECT_EQ(c.error, GetLastError()) << c.name;
    }
}

TEST(Resource, ModuleWithoutTableHasNone)
{
    // The test DLL is a real module with no resource table, so the lookup fails as a missing type
    // rather than as a bad handle.
    Module m(LoadLibraryW(u"QelWinTestModule.dll"));
    ASSERT_NE(nullptr, m.h) << win::LastLoadError();
    SetLastError(0);
    EXPECT_EQ(nullptr, FindResourceW(m.h, MAKEINTRESOURCE(220), RT_BITMAP));
    EXPECT_EQ(DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND), GetLastError());
}

TEST(Resource, HandlesOfAnotherModuleOrMadeUpAreRefused)
{
    Module m(LoadLibraryW(u"QelWinTestModule.dll"));
    ASSERT_NE(nullptr, m.h) << win::LastLoadError();
    const HRSRC ours = FindResourceW(nullptr, MAKEINTRESOURCE(220), RT_BITMAP);
    ASSERT_NE(nullptr, ours);

    // A program resource asked for through another module is not that module's.
    EXPECT_EQ(nullptr, LoadResource(m.h, ours));
    EXPECT_EQ(DWORD(0), SizeofResource(m.h, ours));

    // A zero-filled local buffer shaped like an entry; its address is not one of the table's
    // entries, so loading through it fails with ERROR_RESOURCE_DATA_NOT_FOUND.
    BYTE notAnEntry[sizeof(QEL_RESOURCE_ENTRY)] = {};
    const HRSRC madeUp = reinterpret_cast<HRSRC>(notAnEntry);
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadResource(nullptr, madeUp));
    EXPECT_EQ(DWORD(ERROR_RESOURCE_DATA_NOT_FOUND), GetLastError());
    EXPECT_EQ(DWORD(0), SizeofResource(nullptr, madeUp));
    EXPECT_EQ(nullptr, LoadResource(nullptr, nullptr));

    int unlisted = 0;
    SetLastError(0);
    // The address of a local int is not any loaded module, so the lookup is refused as an invalid
    // handle, unlike the real table-less DLL.
    EXPECT_EQ(nullptr, FindResourceW(reinterpret_cast<HMODULE>(&unlisted), MAKEINTRESOURCE(220), RT_BITMAP));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
}

}  // namespace
