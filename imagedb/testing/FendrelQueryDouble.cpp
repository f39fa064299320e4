// FendrelQueryDouble.so: the image-database query object as a recording test double,
// registered under the query's class id and program ids. It keeps the default database
// and the accepted paths as the query does; its QueryDatabase shows no dialog but accepts
// the paths the test queued for it (none: as if the user cancelled). Every call goes to
// one log of the module, which the test reads and empties through the functions below.
#include <string>
#include <vector>

#include "DefaultDatabase.h"
#include "FendrelControl.h"
#include "com/atl.h"
#include "com/server.h"
#include "win/text.h"

namespace {

struct DoubleState {
    std::vector<std::string> log;
    // What the next QueryDatabase calls accept, one list a call.
    std::vector<std::vector<std::u16string>> queued;
};

DoubleState& State()
{
    static DoubleState state;
    return state;
}

void Note(const std::string& line) { State().log.push_back(line); }

std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }

class CFendrelQueryDouble : public com::DualImpl<_Fendrel> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CFendrelQueryDouble, _Fendrel>(),
        com::Entry<CFendrelQueryDouble, _Fendrel, IDispatch>(),
    };

    CFendrelQueryDouble() : database_(ProgramDefaultDatabase()) { Note("created, database \"" + Utf8(database_) + "\""); }

    HRESULT STDMETHODCALLTYPE get_DefaultDatabase(BSTR* value) override
    {
        Note("get DefaultDatabase");
        if (!value) return E_FAIL;
        *value = SysAllocStringLen(database_.data(), static_cast<UINT>(database_.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultDatabase(BSTR value) override
    {
        database_ = value ? std::u16string(value, SysStringLen(value)) : std::u16string();
        if (database_.empty()) database_ = ProgramDefaultDatabase();
        Note("put DefaultDatabase \"" + Utf8(database_) + "\"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetImage(LONG* number, BSTR* value) override
    {
        Note("GetImage " + (number ? std::to_string(*number) : std::string("(null)")));
        if (!number || !value || *number < 1 || static_cast<size_t>(*number) > accepted_.size()) return E_FAIL;
        const std::u16string& path = accepted_[static_cast<size_t>(*number - 1)];
        *value = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetImageCount(LONG* value) override
    {
        Note("GetImageCount");
        if (!value) return E_FAIL;
        *value = static_cast<LONG>(accepted_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryDatabase(LONG* value) override
    {
        Note("QueryDatabase");
        if (!value) return E_FAIL;
        *value = 1;
        auto& queued = State().queued;
        if (!queued.empty()) {
            // The query keeps what earlier dialogs accepted in front of the new paths.
            accepted_.insert(accepted_.end(), queued.front().begin(), queued.front().end());
            queued.erase(queued.begin());
        }
        return S_OK;
    }
    void FinalRelease() { Note("released"); }

private:
    std::u16string database_;
    std::vector<std::u16string> accepted_;
};

constexpr com::ServerClass kClasses[] = {
    {&CLSID_Fendrel, u"Fendrel Object", u"FendrelControl.Fendrel.1", u"FendrelControl.Fendrel", u"Apartment", nullptr,
     &com::CreatorOf<CFendrelQueryDouble>},
};

com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)

// The calls since the last clearing, one line each.
extern "C" __attribute__((visibility("default"))) HRESULT FendrelDoubleLog(BSTR* lines)
{
    std::string text;
    for (const std::string& line : State().log) text += line + "\n";
    const std::u16string wide = win::Utf8ToWide(text);
    *lines = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return S_OK;
}

// Forgets the log; with dropQueue also every answer not yet taken.
extern "C" __attribute__((visibility("default"))) void FendrelDoubleClear(int dropQueue)
{
    State().log.clear();
    if (dropQueue) State().queued.clear();
}

// What the next QueryDatabase accepts: the paths of a text, one a line (an empty text
// accepts nothing, as a cancelled dialog does).
extern "C" __attribute__((visibility("default"))) void FendrelDoubleQueue(const char16_t* paths)
{
    std::vector<std::u16string> list;
    std::u16string text = paths ? paths : u"";
    size_t from = 0;
    while (from < text.size()) {
        size_t at = text.find(u'\n', from);
        if (at == std::u16string::npos) at = text.size();
        if (at > from) list.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    State().queued.push_back(std::move(list));
}
