// The component categories manager: served by the layer without registration, writing
// categories and the categories of classes where the platform keeps them, and missing
// when a test says so.
#include <algorithm>
#include <string>
#include <vector>

#include "RegistryTree.h"
#include "com/atl.h"
#include "com/comcat.h"
#include "objbase.h"
#include "testing/support.h"

namespace {

// A class id and a category id of the test's own; kOther is used both as a category to describe
// and as a required category of kClass.
const CLSID kClass = com::MakeGuid("2C4E6A80-1B3D-4F5A-9C7E-0A2B4C6D8E0F");
const CATID kOther = com::MakeGuid("5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D");

// Creates the manager through the ordinary class lookup. It uses EXPECT_HR rather than ASSERT_HR
// because gtest's fatal assertions only compile in functions returning void, so each caller checks
// the pointer with ASSERT_TRUE.
CComPtr<ICatRegister> manager()
{
    CComPtr<ICatRegister> p;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                     reinterpret_cast<void**>(&p)));
    return p;
}

// Builds a CATEGORYINFO with a zeroed description, then copies at most 128 units of text into it.
// Shorter text keeps a null after it from the zeroing, while 128 units fill the array with no
// null.
CATEGORYINFO info(REFCATID catid, LCID lcid, const std::u16string& text)
{
    CATEGORYINFO c{};
    c.catid = catid;
    c.lcid = lcid;
    std::copy_n(text.begin(), std::min<size_t>(text.size(), 128), c.szDescription);
    return c;
}

// Expected listings are written in any order and sorted here, to match the sorted lines the
// comparisons expect from RegistryTree.
std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Key paths under HKEY_CLASSES_ROOT where a category's descriptions and kClass's categories are
// written.
std::u16string category_key(REFCATID catid) { return u"Component Categories\\" + com::GuidText(catid); }
const std::u16string kClassKey = u"CLSID\\" + com::GuidText(kClass);

// Switches the manager off for one test, and back on whatever happens.
class ManagerMissing {
public:
    // The setter returns the previous state, and the destructor restores it even when an assertion
    // ends the test early.
    ManagerMissing() : previous_(com::SetComponentCategoriesManagerPresent(false)) {}
    ~ManagerMissing() { com::SetComponentCategoriesManagerPresent(previous_); }
    ManagerMissing(const ManagerMissing&) = delete;
    ManagerMissing& operator=(const ManagerMissing&) = delete;

private:
    // Whether the manager was present before this scope.
    bool previous_;
};

// The published categories of scripting-safe controls, as a control server registers
// them: one key per category, the description under the locale's hex name.
TEST(CategoriesTest, RegistersTheSafeCategoriesAsThePlatformWritesThem)
{
    CComPtr<ICatRegister> cat = manager();
    ASSERT_TRUE(cat);
    CATEGORYINFO published[] = {
        info(CATID_SafeForScripting, 1033, u"Controls that are safely scriptable"),
        info(CATID_SafeForInitializing, 1033, u"Controls safely initializable from persistent data"),
    };
    ASSERT_HR(S_OK, cat->RegisterCategories(2, published));
    // In each listing the empty line is the key itself and a line with a bar is a value, so
    // |409=text is the value named by the locale in hex (1033 = 0x409).
    EXPECT_EQ(sorted({"", "|409=Controls that are safely scriptable"}),
              comtest::RegistryTree(HKEY_CLASSES_ROOT, u"Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}"));
    EXPECT_EQ(sorted({"", "|409=Controls safely initializable from persistent data"}),
              comtest::RegistryTree(HKEY_CLASSES_ROOT, u"Component Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}"));

    CATID both[] = {CATID_SafeForScripting, CATID_SafeForInitializing};
    // Each of the two categories becomes an empty subkey of Implemented Categories under the class
    // key.
    ASSERT_HR(S_OK, cat->RegisterClassImplCategories(kClass, 2, both));
    EXPECT_EQ(sorted({"", "Implemented Categories", "Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}",
                      "Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}"}),
              comtest::RegistryTree(HKEY_CLASSES_ROOT, kClassKey));
}

TEST(CategoriesTest, DescriptionsArePerLocale)
{
    CComPtr<ICatRegister> cat = manager();
    ASSERT_TRUE(cat);
    // 127 characters are kept of a description that fills its array without a null.
    const std::u16string full(128, u'x');
    // Locales 1033, 0x407 and 0x80C become values named 409, 407 and 80C, and locale 0 becomes a
    // value named 0 with an empty description.
    CATEGORYINFO first[] = {
        info(kOther, 1033, u"English"),
        info(kOther, 0x407, u"Deutsch"),
        info(kOther, 0x80C, full),
        info(CATID_SafeForScripting, 0, u""),
    };
    ASSERT_HR(S_OK, cat->RegisterCategories(4, first));
    // Registering a category again replaces that locale's description only.
    CATEGORYINFO again[] = {info(kOther, 1033, u"English, revised")};
    ASSERT_HR(S_OK, cat->RegisterCategories(1, again));
    // The 128-unit description is stored as 127 x's, with the last unit dropped.
    EXPECT_EQ(sorted({"", "|409=English, revised", "|407=Deutsch", "|80C=" + std::string(127, 'x')}),
              comtest::RegistryTree(HKEY_CLASSES_ROOT, category_key(kOther)));
    // The empty description is still written, as an empty value named 0.
    EXPECT_EQ(sorted({"", "|0="}), comtest::RegistryTree(HKEY_CLASSES_ROOT, category_key(CATID_SafeForScripting)));

    // Unregistering takes the category with all its descriptions, and only that one.
    CATID gone[] = {kOther, CATID_SafeForInitializing};
    // The two ids are removed together; the scripting category is not among them, so its key
    // stays.
    EXPECT_HR(S_OK, cat->UnRegisterCategories(2, gone));
    EXPECT_TRUE(comtest::RegistryTree(HKEY_CLASSES_ROOT, category_key(kOther)).empty());
    EXPECT_FALSE(comtest::RegistryTree(HKEY_CLASSES_ROOT, category_key(CATID_SafeForScripting)).empty());
}

TEST(CategoriesTest, ImplementedAndRequiredCategoriesOfAClass)
{
    CComPtr<ICatRegister> cat = manager();
    ASSERT_TRUE(cat);
    CATID implemented[] = {CATID_SafeForScripting, CATID_SafeForInitializing};
    CATID required[] = {kOther};
    // Implemented and required categories go under separate subkeys of the class key.
    ASSERT_HR(S_OK, cat->RegisterClassImplCategories(kClass, 2, implemented));
    ASSERT_HR(S_OK, cat->RegisterClassReqCategories(kClass, 1, required));
    // Twice changes nothing.
    ASSERT_HR(S_OK, cat->RegisterClassImplCategories(kClass, 2, implemented));
    // The required category's subkey is named by kOther's GUID text, converted to UTF-8 to match
    // the listing's strings.
    const std::string other = win::WideToUtf8(com::GuidText(kOther));
    EXPECT_EQ(sorted({"", "Implemented Categories", "Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}",
                      "Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "Required Categories",
                      "Required Categories\\" + other}),
              comtest::RegistryTree(HKEY_CLASSES_ROOT, kClassKey));

    // Unregistering one kind leaves the other; the emptied key stays for its owner to remove.
    CATID scripting[] = {CATID_SafeForScripting};
    // Removing one implemented category deletes only its own subkey.
    ASSERT_HR(S_OK, cat->UnRegisterClassImplCategories(kClass, 1, scripting));
    EXPECT_EQ(sorted({"", "Implemented Categories", "Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}",
                      "Required Categories", "Required Categories\\" + other}),
              comtest::RegistryTree(HKEY_CLASSES_ROOT, kClassKey));
    // This removes both implemented categories, one of them already gone, and still succeeds.
    ASSERT_HR(S_OK, cat->UnRegisterClassImplCategories(kClass, 2, implemented));
    ASSERT_HR(S_OK, cat->UnRegisterClassReqCategories(kClass, 1, required));
    // Both parent keys remain, now empty.
    EXPECT_EQ(sorted({"", "Implemented Categories", "Required Categories"}),
              comtest::RegistryTree(HKEY_CLASSES_ROOT, kClassKey));

    // What is not there counts as unregistered, and nothing is created for it.
    EXPECT_HR(S_OK, cat->UnRegisterClassImplCategories(kClass, 2, implemented));
    // A class id that was never registered.
    const CLSID absent = com::MakeGuid("00000000-1111-2222-3333-444444444444");
    EXPECT_HR(S_OK, cat->UnRegisterClassImplCategories(absent, 2, implemented));
    EXPECT_HR(S_OK, cat->UnRegisterClassReqCategories(absent, 1, required));
    // required holds kOther, passed here as a category to remove.
    EXPECT_HR(S_OK, cat->UnRegisterCategories(1, required));
    // None of these calls created a key for the absent class.
    EXPECT_TRUE(comtest::RegistryTree(HKEY_CLASSES_ROOT, u"CLSID\\" + com::GuidText(absent)).empty());
}

TEST(CategoriesTest, NullArraysAndEmptyCounts)
{
    CComPtr<ICatRegister> cat = manager();
    ASSERT_TRUE(cat);
    // A null array with a nonzero count is refused with E_POINTER by all six methods.
    EXPECT_HR(E_POINTER, cat->RegisterCategories(1, nullptr));
    EXPECT_HR(E_POINTER, cat->UnRegisterCategories(1, nullptr));
    EXPECT_HR(E_POINTER, cat->RegisterClassImplCategories(kClass, 1, nullptr));
    EXPECT_HR(E_POINTER, cat->UnRegisterClassImplCategories(kClass, 1, nullptr));
    EXPECT_HR(E_POINTER, cat->RegisterClassReqCategories(kClass, 1, nullptr));
    EXPECT_HR(E_POINTER, cat->UnRegisterClassReqCategories(kClass, 1, nullptr));
    // A count of zero with a null array succeeds and writes nothing, not even the class key or the
    // Component Categories key.
    EXPECT_HR(S_OK, cat->RegisterCategories(0, nullptr));
    EXPECT_HR(S_OK, cat->RegisterClassImplCategories(kClass, 0, nullptr));
    EXPECT_HR(S_OK, cat->RegisterClassReqCategories(kClass, 0, nullptr));
    EXPECT_TRUE(comtest::RegistryTree(HKEY_CLASSES_ROOT, kClassKey).empty());
    EXPECT_TRUE(comtest::RegistryTree(HKEY_CLASSES_ROOT, u"Component Categories").empty());
}

// Served without any registration, answering only its own interface; a test can take it
// away, as on a machine without it.
TEST(CategoriesTest, CreatedWithoutRegistrationAndMissingOnRequest)
{
    // The manager's class has no key in the registry, yet it is created below.
    EXPECT_TRUE(comtest::RegistryTree(HKEY_CLASSES_ROOT, u"CLSID\\" + com::GuidText(CLSID_StdComponentCategoriesMgr)).empty());
    CComPtr<IUnknown> unknown;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_IUnknown,
                                     reinterpret_cast<void**>(&unknown)));
    // CComQIPtr queries the same object for ICatRegister.
    CComQIPtr<ICatRegister> cat(unknown.p);
    EXPECT_TRUE(cat);
    // out starts pointing at itself, a non-null value, so the check after each failure shows that
    // the out pointer was cleared.
    void* out = &out;
    EXPECT_HR(E_NOINTERFACE, unknown->QueryInterface(IID_IDispatch, &out));
    EXPECT_EQ(nullptr, out);
    out = &out;
    // Asking CoCreateInstance for an interface the manager lacks fails with E_NOINTERFACE and
    // clears out.
    EXPECT_HR(E_NOINTERFACE, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_IStream, &out));
    EXPECT_EQ(nullptr, out);
    // Only in-process, like every class here.
    EXPECT_HR(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_LOCAL_SERVER, IID_ICatRegister, &out));

    {
        // For this block only the manager is absent, so both creation and CoGetClassObject report
        // it unregistered.
        ManagerMissing missing;
        out = &out;
        EXPECT_HR(REGDB_E_CLASSNOTREG,
                  CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister, &out));
        EXPECT_EQ(nullptr, out);
        out = &out;
        EXPECT_HR(REGDB_E_CLASSNOTREG, CoGetClassObject(CLSID_StdComponentCategoriesMgr, CLSCTX_INPROC_SERVER, nullptr,
                                                        IID_IClassFactory, &out));
        EXPECT_EQ(nullptr, out);
        // An object made before goes on working.
        CATID one[] = {kOther};
        // cat was created before the block and can still write categories.
        EXPECT_HR(S_OK, cat->RegisterClassImplCategories(kClass, 1, one));
    }
    // After the block the manager is served again.
    CComPtr<ICatRegister> back;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatRegister,
                                     reinterpret_cast<void**>(&back)));
}

}  // namespace
