// What the data-access tests share: the server registered into the test's registry, an
// image database made from the schema script in a temporary folder, and plain SQLite
// access to set a file up and to look at it afterwards, past the objects under test.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ado/wrappers.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/text.h"

namespace adotest {

inline void RegisterAdo()
{
    using RegisterProc = HRESULT (*)();
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / "QelAdo.so").string());
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_TRUE(module);
    auto reg = reinterpret_cast<RegisterProc>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_TRUE(reg);
    ASSERT_HR(S_OK, reg());
}

// Runs SQL on the file directly; the first column of every row, as text.
inline std::vector<std::string> Sql(const std::filesystem::path& file, const std::string& sql)
{
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    char* error = nullptr;
    auto collect = [](void* o, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(o)->push_back(values[0] ? values[0] : "<null>");
        return 0;
    };
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), collect, &out, &error)) << (error ? error : "") << "\n" << sql;
    sqlite3_free(error);
    sqlite3_close(db);
    return out;
}

inline std::string Schema()
{
    std::ifstream in(QEL_IMAGEDB_SCHEMA);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An empty image database at folder/name.
inline std::filesystem::path MakeImageDb(const std::filesystem::path& folder, const std::string& name = "images.db")
{
    const std::filesystem::path file = folder / name;
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, Schema().c_str(), nullptr, nullptr, &error)) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return file;
}

inline std::u16string ConnectionString(const std::filesystem::path& file)
{
    return u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + win::Utf8ToWide(file.string()) + u";";
}

inline ADODB::_ConnectionPtr Connect(const std::filesystem::path& file, long mode = ADODB::adModeUnknown)
{
    ADODB::_ConnectionPtr c;
    EXPECT_HR(S_OK, c.CreateInstance(ADODB::CLSID_Connection));
    if (!c) return c;
    c.PutMode(mode);
    c.Open(ConnectionString(file));
    return c;
}

inline std::string Text(const VARIANT& v)
{
    CComVariant t;
    if (v.vt == VT_NULL) return "<null>";
    if (FAILED(VariantChangeType(&t, &v, 0, VT_BSTR))) return "<?>";
    return win::WideToUtf8(std::u16string(t.bstrVal, SysStringLen(t.bstrVal)));
}

inline CComVariant Null()
{
    CComVariant v;
    v.vt = VT_NULL;
    return v;
}

// Values passed as one array argument; the layer's VARIANT does not own an array, so
// the holder does.
class Array {
public:
    explicit Array(const std::vector<CComVariant>& items)
    {
        sa_ = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
        for (size_t i = 0; i < items.size(); ++i) VariantCopy(&static_cast<VARIANT*>(sa_->pvData)[i], &items[i]);
        VariantInit(&v_);
        v_.vt = VT_ARRAY | VT_VARIANT;
        v_.parray = sa_;
    }
    ~Array() { SafeArrayDestroy(sa_); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    VARIANT* operator&() { return &v_; }

private:
    SAFEARRAY* sa_;
    VARIANT v_;
};

inline std::string Log(const ADODB::_ConnectionPtr& c)
{
    CComPtr<ADODB::IAdoConnectionTest> t;
    c->QueryInterface(ADODB::IID_IAdoConnectionTest, reinterpret_cast<void**>(&t));
    if (!t) return "<no log>";
    BSTR b = nullptr;
    t->get_AuthorizerLog(&b);
    std::string s = win::WideToUtf8(std::u16string(b, SysStringLen(b)));
    SysFreeString(b);
    return s;
}

inline void ClearLog(const ADODB::_ConnectionPtr& c)
{
    CComPtr<ADODB::IAdoConnectionTest> t;
    c->QueryInterface(ADODB::IID_IAdoConnectionTest, reinterpret_cast<void**>(&t));
    if (t) t->ClearAuthorizerLog();
}

}  // namespace adotest
