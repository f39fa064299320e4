// What the query object's tests share: the servers registered into the test's registry,
// and a small image database whose images lie in the test's folder, two of them real IR
// files, one missing, one of another lens.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "AdoTestSupport.h"
#include "FendrelControl.h"
#include "FffSynth.h"
#include "com/combase.h"
#include "com/ptr.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"

namespace fendreltest {

inline bool Register(const char* name)
{
    HMODULE module = LoadLibraryW(win::Utf8ToWide((qeltest::BinDir() / name).string()).c_str());
    auto reg = module ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")) : nullptr;
    return reg && SUCCEEDED(reg());
}

// The query server, the data access, the SDK and the dialog manager (whose registration
// finds the texts).
inline bool RegisterServers()
{
    for (const char* name : {"FendrelControl.so", "QelAdo.so", "QELSDK.so", "QelIRDlgMgr.so"})
        if (!Register(name)) return false;
    return true;
}

inline CComPtr<_Fendrel> MakeQuery()
{
    CComPtr<_Fendrel> query;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_Fendrel, nullptr, CLSCTX_INPROC_SERVER, IID__Fendrel,
                                     reinterpret_cast<void**>(&query)));
    return query;
}

inline std::u16string Take(BSTR b)
{
    std::u16string text(b ? b : u"", b ? SysStringLen(b) : 0);
    SysFreeString(b);
    return text;
}

// The value "AccessDB" of the image-database program, written as the given type and bytes.
inline void SetProgramDefault(DWORD type, const std::string& bytes)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VOKR Systems\\Zeltrava Database 99\\Connection",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "AccessDB", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size())));
    RegCloseKey(key);
}

inline void SetProgramDefault(const std::string& path) { SetProgramDefault(REG_SZ, path + std::string(1, '\0')); }

// The database's rows:
//   image 1: IR1.fff (a warm spot),  lens 12, spot 55
//   image 2: missing.fff (no file),  lens 12, spot 60
//   image 3: IR3.fff (a gradient),   lens 12, spot 70
//   image 4: IR4.fff (a hot spot),   lens 24, spot 80
//   query 1 "Lens 12"      (type 2): lens = 12                -> 1, 2, 3
//   query 2 "Hot and 12"   (type 2): spot > 58 and lens = 12  -> 2, 3
//   query 3 "No filters"   (type 2): none
//   query 4 "Other kind"   (type 1): lens = 24, never offered
//   query 5 "Too new"      (type 2): a filter of type 8, which no search can use
//   query 6 "Lens 24"      (type 2): lens = 24                -> 4
struct Database {
    std::filesystem::path file;
    std::vector<std::u16string> images;  // by irID - 1
};

inline std::u16string WriteImage(const std::filesystem::path& file, fffsynth::Pattern pattern)
{
    fffsynth::Options options;
    options.width = 64;
    options.height = 48;
    options.pattern = pattern;
    EXPECT_TRUE(fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options)));
    return win::Utf8ToWide(file.string());
}

inline std::string Quoted(const std::u16string& text)
{
    std::string s = win::WideToUtf8(text), out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

inline Database MakeDatabase(const std::filesystem::path& folder, const std::string& name = "images.db")
{
    Database db;
    std::filesystem::create_directories(folder / "img");
    db.images = {WriteImage(folder / "img" / "IR1.fff", fffsynth::Pattern::WarmSpot),
                 win::Utf8ToWide((folder / "img" / "missing.fff").string()),
                 WriteImage(folder / "img" / "IR3.fff", fffsynth::Pattern::Gradient),
                 WriteImage(folder / "img" / "IR4.fff", fffsynth::Pattern::HotSpot)};
    db.file = adotest::MakeImageDb(folder, name);
    std::string sql = "INSERT INTO tblReport (rptID, rptFileName) VALUES (1, '/r/a.doc');\n"
                      "INSERT INTO tblIR (irID, irRptID, irPath, irCameraLens) VALUES ";
    const char* lenses[] = {"12", "12", "12", "24"};
    for (size_t i = 0; i < db.images.size(); ++i)
        sql += (i ? ", (" : "(") + std::to_string(i + 1) + ", 1, " + Quoted(db.images[i]) + ", '" + lenses[i] + "')";
    sql += ";\n"
           "INSERT INTO tblSpot (spotIRID, spotLabel, spotTemp) VALUES (1, 'Sp1', 55), (2, 'Sp1', 60), (3, 'Sp1', 70),"
           " (4, 'Sp1', 80);\n"
           "INSERT INTO tblQueryDesc (qryID, qryType, qryDesc) VALUES (1, 2, 'Lens 12'), (2, 2, 'Hot and 12'),"
           " (3, 2, 'No filters'), (4, 1, 'Other kind'), (5, 2, 'Too new'), (6, 2, 'Lens 24');\n"
           "INSERT INTO tblQueryFilter (fltID, fltQryID, fltType, fltLabel, fltOp, fltValue, fltSQL) VALUES"
           " (1, 1, 2, 'Lens', '=', '12', 'tblIR.irCameraLens = ''12'''),"
           " (2, 2, 4, 'Spot', '>', '58', 'tblSpot.spotTemp > 58'),"
           " (3, 2, 2, 'Lens', '=', '12', 'tblIR.irCameraLens = ''12'''),"
           " (4, 4, 2, 'Lens', '=', '24', 'tblIR.irCameraLens = ''24'''),"
           " (5, 5, 8, 'New', '=', '1', 'tblIR.irID = 1'),"
           " (6, 6, 2, 'Lens', '=', '24', 'tblIR.irCameraLens = ''24''');\n";
    adotest::Sql(db.file, sql);
    return db;
}

}  // namespace fendreltest
