// The log the recording doubles of the report functions write to.
#include "ReportFunctionsRecord.h"

#include "TavWordAddinObject.h"
#include "win/text.h"

namespace reportdouble {

namespace {
// Scripted answers the doubles hand back. Clear puts each one back to the value given here, so a
// test that changes one leaves nothing behind once the next Clear runs.
int g_buildResult = 1;
int g_dbExportResult = 0;
std::u16string g_sumTableKey;
// One optional name for each Quick Insert template 1 to 5, stored at index n - 1. An unset entry
// means the default name; a name set to an empty text stays empty.
std::optional<std::u16string> g_qiNames[5];
int g_sheetResult = 0;
std::function<void(const std::string&)> g_observer;
}  // namespace

int BuildResult() { return g_buildResult; }
int DbExportResult() { return g_dbExportResult; }
std::u16string SumTableKey() { return g_sumTableKey; }
std::u16string QITemplateName(int n)
{
    // A number out of range or an unset entry gives the default: n = 3 gives "Quick Insert 3". A
    // name set to "" comes back as "".
    if (n < 1 || n > 5 || !g_qiNames[n - 1]) return u"Quick Insert " + win::Utf8ToWide(std::to_string(n));
    return *g_qiNames[n - 1];
}
int SheetResult() { return g_sheetResult; }

std::vector<std::string>& Calls()
{
    // A function-local static is built on its first use, so the log exists before the first double
    // records into it.
    static std::vector<std::string> calls;
    return calls;
}

void Clear()
{
    Calls().clear();
    g_buildResult = 1;
    g_dbExportResult = 0;
    g_sumTableKey.clear();
    for (auto& name : g_qiNames) name.reset();
    g_sheetResult = 0;
    g_observer = nullptr;
}

void SetBuildResult(int result) { g_buildResult = result; }
void SetDbExportResult(int result) { g_dbExportResult = result; }
void SetSumTableKey(const std::u16string& key) { g_sumTableKey = key; }
void SetQITemplateName(int n, const std::u16string& name)
{
    if (n >= 1 && n <= 5) g_qiNames[n - 1] = name;
}
void SetSheetResult(int result) { g_sheetResult = result; }
void SetObserver(std::function<void(const std::string&)> observer) { g_observer = std::move(observer); }

void Record(std::string line)
{
    // The line is stored before the observer runs, so an observer that reads Calls() already sees
    // it.
    Calls().push_back(line);
    if (g_observer) g_observer(line);
}

std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }

std::string BusyText(const CTavWordAddinObject* addin)
{
    if (!addin) return "no add-in";
    return addin->IsBusy() ? "busy" : "not busy";
}

}  // namespace reportdouble

