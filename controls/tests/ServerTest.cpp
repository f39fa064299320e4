// The QelGraphics server as regsvr32 and a container meet it: its registration tree under
// HKEY_CLASSES_ROOT, written whole each time, with the two component categories; what
// unregistering takes away and keeps; registration without the categories manager; the
// class objects; and the type library's ids and interface layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "QelGraphics.h"
#include "com/atl.h"
#include "com/comcat.h"
#include "com/guid.h"
#include "testing/support.h"
#include "testing/vtable.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

using Tree = std::vector<std::string>;

// Every key and value under HKEY_CLASSES_ROOT, one line each, sorted: "key" for a key,
// "key|name=text" for a value ("@" the default value, REG_DWORD as "#number"), with the
// module's path written as <module>.
void Walk(const std::u16string& path, const std::u16string& module, Tree& out)
{
    // For the empty path a null subkey opens HKEY_CLASSES_ROOT itself. A key that cannot be opened
    // adds nothing, so a missing subtree simply produces no lines.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // Every occurrence of the module path becomes <module>, so the expected tree does not depend
    // on where the binary lives. The empty-module check is needed because find of an empty string
    // always matches at 0 and the loop would never end.
    auto text = [&](std::u16string s) {
        for (size_t at; !module.empty() && (at = s.find(module)) != std::u16string::npos;)
            s.replace(at, module.size(), u"<module>");
        return win::WideToUtf8(s);
    };
    // The root itself is not listed; only its descendants are.
    if (!path.empty()) out.push_back(text(path));
    for (DWORD i = 0;; ++i) {
        WCHAR name[256] = {};
        // The length and size are reset on every pass because RegEnumValueW overwrites them with
        // the lengths it actually returned. Enumeration ends at the first value it does not
        // return.
        DWORD nameLength = 256;
        DWORD type = 0;
        BYTE data[2048] = {};
        DWORD size = sizeof data;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        std::string value;
        // A DWORD is read from its first four bytes in the machine's order. For example, bytes 2A
        // 00 00 00 become "#42".
        if (type == REG_DWORD) {
            DWORD number = 0;
            std::copy_n(data, sizeof number, reinterpret_cast<BYTE*>(&number));
            value = "#" + std::to_string(number);
        } else {
            // Any other type is read as UTF-16 up to the first NUL. The buffer is zeroed
            // beforehand, so data stored without a terminator still ends inside the buffer.
            value = text(std::u16string(reinterpret_cast<const char16_t*>(data)));
        }
        // An empty value name is the key's default value, written as "@".
        out.push_back(text(path) + "|" + (name[0] ? text(name) : std::string("@")) + "=" + value);
    }
    // Child names are gathered and the key is closed before recursing, so each level keeps no
    // handle open while its subtrees are walked.
    std::vector<std::u16string> children;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256] = {};
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.emplace_back(name);
    }
    RegCloseKey(key);
    // At the root a child's name is its whole path; below the root the child is joined to the path
    // with a backslash.
    for (const std::u16string& child : children) Walk(path.empty() ? child : path + u"\\" + child, module, out);
}

Tree ClassesRoot(const std::u16string& module)
{
    Tree tree;
    Walk(u"", module, tree);
    // Sorting makes the comparison independent of the order in which the registry enumerates keys.
    std::sort(tree.begin(), tree.end());
    return tree;
}

Tree Sorted(Tree tree)
{
    std::sort(tree.begin(), tree.end());
    return tree;
}

// The same library id is compared with LIBID_QELGRAPHICSLib in the TypeLibrary tests.
constexpr const char* kLib = "{07738ED0-2DDF-48E7-B046-EBF358E2CEDD}";
constexpr const char* kScripting = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
constexpr const char* kInitializing = "{7DD95802-9882-11CF-9FA9-00AA006C42C4}";

// The two categories with their descriptions for locale 1033 ("409").
Tree CategoryDescriptions()
{
    return {
        "Component Categories",
        std::string("Component Categories\\") + kScripting,
        std::string("Component Categories\\") + kScripting + "|409=Controls that are safely scriptable",
        std::string("Component Categories\\") + kInitializing,
        std::string("Component Categories\\") + kInitializing +
            "|409=Controls safely initializable from persistent data",
    };
}

// The classes the server registers: class id, display name, program id without its
// version, toolbox bitmap.
struct RegisteredClass {
    const char* clsid;
    const char* name;
    const char* progId;
    const char* bitmap;
};
// The bitmap strings are the resource ids that TheToolboxBitmapsAreSixteenPixelsSquare loads from
// the module.
constexpr RegisteredClass kRegisteredClasses[] = {
    {"{CE636177-AD26-4DB3-925B-213FE3BC9CB1}", "QelIRViewer Class", "QelGraphics.QelIRViewer", "101"},
    {"{51EC8DFE-DBBA-46C3-83AB-CB93C4C1DE99}", "QelHistogram Class", "QelGraphics.QelHistogram", "105"},
    {"{FCFE9D5F-DB7D-4894-AC80-E89FADC094FB}", "QelProfile Class", "QelGraphics.QelProfile", "107"},
    {"{F563B35A-5886-422D-8C1F-C3DBA5BA0384}", "QelPhoto Class", "QelGraphics.QelPhoto", "113"},
};

// The tree a registration leaves, written out from the server's description.
Tree RegisteredTree()
{
    // Each class adds 35 lines: 25 under its class key and 4 and 6 under its two program ids. For
    // the profile, QelGraphics.QelProfile\CurVer names QelGraphics.QelProfile.1, whose CLSID key
    // points back to the class.
    Tree t = {"CLSID"};
    for (const RegisteredClass& c : kRegisteredClasses) {
        const std::string v = std::string("CLSID\\") + c.clsid;
        const std::string name = c.name;
        const std::string progId = c.progId;
        const Tree rows = {
            v,
            v + "|@=" + name,
            v + "\\ProgID",
            v + "\\ProgID|@=" + progId + ".1",
            v + "\\VersionIndependentProgID",
            v + "\\VersionIndependentProgID|@=" + progId,
            v + "\\Programmable",
            v + "\\Control",
            v + "\\Insertable",
            v + "\\InprocServer32",
            v + "\\InprocServer32|@=<module>",
            v + "\\InprocServer32|ThreadingModel=Apartment",
            v + "\\ToolboxBitmap32",
            v + "\\ToolboxBitmap32|@=<module>, " + c.bitmap,
            v + "\\MiscStatus",
            v + "\\MiscStatus|@=0",
            v + "\\MiscStatus\\1",
            v + "\\MiscStatus\\1|@=131473",
            v + "\\TypeLib",
            v + "\\TypeLib|@=" + kLib,
            v + "\\Version",
            v + "\\Version|@=1.0",
            v + "\\Implemented Categories",
            v + "\\Implemented Categories\\" + kScripting,
            v + "\\Implemented Categories\\" + kInitializing,
            progId + ".1",
            progId + ".1|@=" + name,
            progId + ".1\\CLSID",
            progId + ".1\\CLSID|@=" + c.clsid,
            progId,
            progId + "|@=" + name,
            progId + "\\CLSID",
            progId + "\\CLSID|@=" + c.clsid,
            progId + "\\CurVer",
            progId + "\\CurVer|@=" + progId + ".1",
        };
        // The order rows are appended in does not matter, because the whole tree is sorted at the
        // end.
        t.insert(t.end(), rows.begin(), rows.end());
    }
    const Tree libraryRows = {
        "TypeLib",
        std::string("TypeLib\\") + kLib,
        std::string("TypeLib\\") + kLib + "\\1.0",
        std::string("TypeLib\\") + kLib + "\\1.0|@=QelGraphics 1.0 Type Library",
        std::string("TypeLib\\") + kLib + "\\1.0\\0",
        std::string("TypeLib\\") + kLib + "\\1.0\\0\\win32",
        std::string("TypeLib\\") + kLib + "\\1.0\\0\\win32|@=<module>",
        std::string("TypeLib\\") + kLib + "\\1.0\\FLAGS",
        std::string("TypeLib\\") + kLib + "\\1.0\\FLAGS|@=0",
        "Interface",
    };
    t.insert(t.end(), libraryRows.begin(), libraryRows.end());
    // Each interface adds five lines: its key, its name, and a TypeLib subkey holding the library
    // id and the version.
    const std::pair<const char*, const char*> interfaces[] = {
        {"{33781E9E-B4C8-4301-8983-527F79A1F3DA}", "IQelIRViewer"},
        {"{11553090-95E0-4C18-A04E-EDCCF49A1EA5}", "IQelIRViewer2"},
        {"{0C8F6944-44AA-4A85-A2EF-9D2089D82422}", "IQelIRViewer3"},
        {"{C62D41F2-ACBC-4C72-8452-867E66319176}", "IQelTracker"},
        {"{0204F617-60A8-412E-B592-13FB2A7A4EBA}", "_IQelIRViewerEvents"},
        {"{5A0B37E3-2E89-4B56-95FF-C355D98A2BB9}", "IQelHistogram"},
        {"{72EEFB3D-DCC9-4349-A5A3-9980F37CDFBE}", "IQelHistogram2"},
        {"{1AB8EAC3-9A32-420C-AF0D-073E5DBA9B23}", "IQelHistogram3"},
        {"{AAB33B9C-19A2-4B43-B586-6CC713F41337}", "_IQelHistogramEvents"},
        {"{EB31B7CF-4AF5-42D7-B265-41CABE655996}", "IQelProfile"},
        {"{97427579-21F4-4EEA-BF9A-52986E468C82}", "IQelProfile2"},
        {"{27E1352E-0ED8-4DCB-AB91-34AA73217CB3}", "IQelProfile3"},
        {"{3B10DCB2-F447-4A95-B390-0A981E3FF8C2}", "_IQelProfileEvents"},
        {"{BD620584-02EF-443B-8ABA-54C6D5A93F09}", "IQelPhoto"},
        {"{60EC3F3A-F611-4A0B-B132-A3D72926468D}", "IQelPhoto2"},
        {"{9B0859E5-7168-464C-B0C5-CFE4223F3136}", "IQelPhoto3"},
        {"{4FECAE38-72BC-43EF-8A35-A8A90A7B510C}", "_IQelPhotoEvents"},
    };
    for (const auto& [iid, name] : interfaces) {
        const std::string k = std::string("Interface\\") + iid;
        t.push_back(k);
        t.push_back(k + "|@=" + name);
        t.push_back(k + "\\TypeLib");
        t.push_back(k + "\\TypeLib|@=" + kLib);
        t.push_back(k + "\\TypeLib|Version=1.0");
    }
    // The category descriptions are part of a successful registration, so they belong in the
    // expected tree.
    for (std::string& line : CategoryDescriptions()) t.push_back(line);
    // The output is sorted like ClassesRoot's, so EXPECT_EQ compares line by line.
    return Sorted(t);
}

// The server module loaded into the test, its entry points called as regsvr32 calls them.
class Server : public ::testing::Test {
protected:
    // An ASSERT failing in SetUp skips the test body, so no test runs without both entry points.
    void SetUp() override
    {
        path_ = win::Utf8ToWide((qeltest::BinDir() / "QelGraphics.so").string());
        module_ = LoadLibraryW(path_.c_str());
        ASSERT_TRUE(module_) << win::LastLoadError();
        // Registration and unregistration share one signature, so one function pointer type serves
        // both.
        reg_ = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module_, "DllRegisterServer"));
        unreg_ = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module_, "DllUnregisterServer"));
        ASSERT_TRUE(reg_ && unreg_);
    }
    void TearDown() override
    {
        // The categories manager is restored even after a failed test, so a test that turns it off
        // cannot change the tests after it.
        com::SetComponentCategoriesManagerPresent(true);
        if (module_) FreeLibrary(module_);
    }
    // Passing the module path makes every mention of it appear as <module>, matching
    // RegisteredTree.
    Tree tree() const { return ClassesRoot(path_); }

    std::u16string path_;
    HMODULE module_ = nullptr;
    DllRegisterServerProc reg_ = nullptr;
    DllRegisterServerProc unreg_ = nullptr;
};

TEST_F(Server, RegisteringTwiceLeavesExactlyTheRegistrationTree)
{
    ASSERT_HR(S_OK, reg_());
    EXPECT_EQ(RegisteredTree(), tree());
    // Whatever was left under the class key goes with the next registration.
    HKEY stale = nullptr;
    // A stray subkey under the viewer's class key. The second registration must leave a tree
    // identical to the first, so the class key is written whole rather than merged.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{CE636177-AD26-4DB3-925B-213FE3BC9CB1}\\Stale",
                                             0, nullptr, 0, KEY_WRITE, nullptr, &stale, nullptr));
    RegCloseKey(stale);
    ASSERT_HR(S_OK, reg_());
    EXPECT_EQ(RegisteredTree(), tree());
}

TEST_F(Server, UnregisteringKeepsOnlyTheCategoryDescriptions)
{
    ASSERT_HR(S_OK, reg_());
    ASSERT_HR(S_OK, unreg_());
    // The containers of all classes, interfaces and libraries stay, empty.
    Tree expected = CategoryDescriptions();
    // The three root keys stay, empty, alongside the category descriptions.
    for (const char* root : {"CLSID", "Interface", "TypeLib"}) expected.push_back(root);
    EXPECT_EQ(Sorted(expected), tree());
    // Once more, with nothing left to remove.
    EXPECT_HR(S_OK, unreg_());
    EXPECT_EQ(Sorted(expected), tree());
}

TEST_F(Server, WithoutTheCategoriesManagerRegistrationFailsAfterTheServerIsRegistered)
{
    com::SetComponentCategoriesManagerPresent(false);
    // The class keys are already written when the category step fails, which is why the partial
    // tree below is expected.
    EXPECT_HR(SELFREG_E_CLASS, reg_());
    // The class registration is there, the categories are not.
    const Tree got = tree();
    Tree expected;
    // The "Categor" filter removes both the Implemented Categories keys and the Component
    // Categories descriptions.
    for (const std::string& line : RegisteredTree())
        if (line.find("Categor") == std::string::npos) expected.push_back(line);
    EXPECT_EQ(expected, got);
    // Unregistering fails before it removes anything.
    EXPECT_HR(SELFREG_E_CLASS, unreg_());
    EXPECT_EQ(expected, tree());
}

TEST_F(Server, ClassObjectsAreServedForTheFourControlsOnly)
{
    auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(GetProcAddress(module_, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllCanUnloadNow"));
    ASSERT_TRUE(get && canUnload);
    CComPtr<IClassFactory> factory;
    EXPECT_HR(S_OK, get(CLSID_QelIRViewer, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    // S_FALSE while the factory is held and S_OK once it is released: the outstanding class object
    // keeps the module from reporting that it can unload.
    EXPECT_HR(S_FALSE, canUnload());
    // Emptying the pointer releases the factory and leaves the out parameter empty for the next
    // call.
    factory = nullptr;
    EXPECT_HR(S_OK, canUnload());
    for (const CLSID* served : {&CLSID_QelHistogram, &CLSID_QelProfile, &CLSID_QelPhoto}) {
        EXPECT_HR(S_OK, get(*served, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
        factory = nullptr;
    }
    CComPtr<IClassFactory> none;
    // An interface id is not a class, so the server refuses it as it would any unknown class id.
    EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, get(IID_IQelPhoto, IID_IClassFactory, reinterpret_cast<void**>(&none)));
}

TEST_F(Server, TheToolboxBitmapsAreSixteenPixelsSquare)
{
    for (WORD id : {101, 105, 107, 113}) {
        const HBITMAP bitmap = LoadBitmapW(module_, MAKEINTRESOURCEW(id));
        ASSERT_TRUE(bitmap) << id;
        BITMAP info{};
        // info is zeroed first, so if GetObjectW fills nothing the checks see a width and height
        // of 0 and fail.
        GetObjectW(bitmap, sizeof info, &info);
        EXPECT_EQ(16, info.bmWidth) << id;
        EXPECT_EQ(16, info.bmHeight) << id;
        DeleteObject(bitmap);
    }
}

// ---- the type library ------------------------------------------------------------------

std::string Text(const GUID& g)
{
    OLECHAR buf[40] = {};
    // StringFromGUID2 counts the terminator: 38 characters plus the NUL gives 39. Any other count
    // yields "?", which matches no expected id.
    if (StringFromGUID2(g, buf, 40) != 39) return "?";
    // Each OLECHAR is narrowed to a char; a GUID's text consists only of braces, hex digits and
    // hyphens.
    return std::string(buf, buf + 38);
}

TEST(TypeLibrary, IdsTheOtherDeliverablesAreBuiltOn)
{
    EXPECT_EQ(kLib, Text(LIBID_QELGRAPHICSLib));
    const std::pair<const GUID*, const char*> ids[] = {
        {&CLSID_QelIRViewer, "{CE636177-AD26-4DB3-925B-213FE3BC9CB1}"},
        {&CLSID_QelHistogram, "{51EC8DFE-DBBA-46C3-83AB-CB93C4C1DE99}"},
        {&CLSID_QelProfile, "{FCFE9D5F-DB7D-4894-AC80-E89FADC094FB}"},
        {&CLSID_QelPhoto, "{F563B35A-5886-422D-8C1F-C3DBA5BA0384}"},
        {&IID_IQelHistogram, "{5A0B37E3-2E89-4B56-95FF-C355D98A2BB9}"},
        {&IID_IQelHistogram2, "{72EEFB3D-DCC9-4349-A5A3-9980F37CDFBE}"},
        {&IID_IQelHistogram3, "{1AB8EAC3-9A32-420C-AF0D-073E5DBA9B23}"},
        {&IID__IQelHistogramEvents, "{AAB33B9C-19A2-4B43-B586-6CC713F41337}"},
        {&IID__IQelProfileEvents, "{3B10DCB2-F447-4A95-B390-0A981E3FF8C2}"},
        {&IID__IQelPhotoEvents, "{4FECAE38-72BC-43EF-8A35-A8A90A7B510C}"},
        {&IID__IQelIRViewerEvents, "{0204F617-60A8-412E-B592-13FB2A7A4EBA}"},
    };
    for (const auto& [id, text] : ids) EXPECT_EQ(text, Text(*id));
}

// Checked at compile time: each numbered interface derives from the one before it, so a header
// that breaks the chain stops the build.
static_assert(std::is_base_of_v<IQelHistogram, IQelHistogram2> && std::is_base_of_v<IQelHistogram2, IQelHistogram3>);
static_assert(std::is_base_of_v<IQelProfile, IQelProfile2> && std::is_base_of_v<IQelProfile2, IQelProfile3>);
static_assert(std::is_base_of_v<IQelPhoto, IQelPhoto2> && std::is_base_of_v<IQelPhoto2, IQelPhoto3>);
// Exact member types, so a change to a parameter type or calling convention fails to compile.
static_assert(std::is_same_v<decltype(&IQelHistogram2::put_BorderVisible),
                             HRESULT (STDMETHODCALLTYPE IQelHistogram2::*)(VARIANT_BOOL)>);
static_assert(std::is_same_v<decltype(&IQelProfile3::get_WindowCreated),
                             HRESULT (STDMETHODCALLTYPE IQelProfile3::*)(SHORT*)>);
static_assert(std::is_same_v<decltype(&IQelPhoto::OpenPhoto), HRESULT (STDMETHODCALLTYPE IQelPhoto::*)(BSTR, LONG*)>);

// The graphs' members in vtable order after IDispatch's seven: the histogram and the
// profile share their layout; the photo has OpenPhoto alone before its border properties
// and its Identifier get before its put.
TEST(TypeLibrary, VtableOrderOfTheGraphsAndThePhoto)
{
    using qeltest::Slot;
    // Slot gives a member's vtable index. IQelHistogram2 starts at 14, right after GetVersion at
    // 13. For BorderWidth and BorderVisible the put precedes the get, while BorderColor and
    // BorderStyle have the get first.
    EXPECT_EQ(7, Slot(&IQelHistogram::SetIRViewer));
    EXPECT_EQ(8, Slot(&IQelHistogram::ReleaseIRViewer));
    EXPECT_EQ(9, Slot(&IQelHistogram::get_IRIdentifier));
    EXPECT_EQ(10, Slot(&IQelHistogram::put_IRIdentifier));
    EXPECT_EQ(11, Slot(&IQelHistogram::get_QelDirty));
    EXPECT_EQ(12, Slot(&IQelHistogram::put_QelDirty));
    EXPECT_EQ(13, Slot(&IQelHistogram::GetVersion));
    EXPECT_EQ(14, Slot(&IQelHistogram2::get_BorderColor));
    EXPECT_EQ(15, Slot(&IQelHistogram2::put_BorderColor));
    EXPECT_EQ(16, Slot(&IQelHistogram2::get_BorderStyle));
    EXPECT_EQ(17, Slot(&IQelHistogram2::put_BorderStyle));
    EXPECT_EQ(18, Slot(&IQelHistogram2::put_BorderWidth));
    EXPECT_EQ(19, Slot(&IQelHistogram2::get_BorderWidth));
    EXPECT_EQ(20, Slot(&IQelHistogram2::put_BorderVisible));
    EXPECT_EQ(21, Slot(&IQelHistogram2::get_BorderVisible));
    EXPECT_EQ(22, Slot(&IQelHistogram2::put_Identifier));
    EXPECT_EQ(23, Slot(&IQelHistogram2::get_Identifier));
    EXPECT_EQ(24, Slot(&IQelHistogram3::get_WindowCreated));

    // The profile is sampled at the same indexes as the histogram: 7, 13, 18, 22 and 24.
    EXPECT_EQ(7, Slot(&IQelProfile::SetIRViewer));
    EXPECT_EQ(13, Slot(&IQelProfile::GetVersion));
    EXPECT_EQ(18, Slot(&IQelProfile2::put_BorderWidth));
    EXPECT_EQ(22, Slot(&IQelProfile2::put_Identifier));
    EXPECT_EQ(24, Slot(&IQelProfile3::get_WindowCreated));

    // IQelPhoto has only OpenPhoto, so IQelPhoto2 begins at 8 and IQelPhoto3 at 18, six below the
    // graphs' 24.
    EXPECT_EQ(7, Slot(&IQelPhoto::OpenPhoto));
    EXPECT_EQ(8, Slot(&IQelPhoto2::get_BorderColor));
    EXPECT_EQ(12, Slot(&IQelPhoto2::put_BorderWidth));
    EXPECT_EQ(14, Slot(&IQelPhoto2::put_BorderVisible));
    EXPECT_EQ(16, Slot(&IQelPhoto2::get_Identifier));
    EXPECT_EQ(17, Slot(&IQelPhoto2::put_Identifier));
    EXPECT_EQ(18, Slot(&IQelPhoto3::get_WindowCreated));
}

TEST(TypeLibrary, DispatchIdsOfTheEvents)
{
    // These dispatch ids select which handler a sink's Invoke calls, so the histogram and the
    // profile must agree on 1, 2 and 3.
    EXPECT_EQ(1, _IQelHistogramEvents::DISPID_ReConnect);
    EXPECT_EQ(2, _IQelHistogramEvents::DISPID_Destroyed);
    EXPECT_EQ(3, _IQelHistogramEvents::DISPID_Focus);
    EXPECT_EQ(1, _IQelProfileEvents::DISPID_ReConnect);
    EXPECT_EQ(2, _IQelProfileEvents::DISPID_Destroyed);
    EXPECT_EQ(3, _IQelProfileEvents::DISPID_Focus);
    // The photo's come the other way round.
    EXPECT_EQ(1, _IQelPhotoEvents::DISPID_Focus);
    EXPECT_EQ(2, _IQelPhotoEvents::DISPID_Destroyed);
}

}  // namespace
