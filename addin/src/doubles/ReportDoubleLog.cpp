// The log the recording doubles of the report functions write to.
#include "ReportFunctionsRecord.h"

#include "TavWordAddinObject.h"
#include "win/text.h"

namespace reportdouble {

namespace {
int g_buildResult = 1;
}

int BuildResult() { return g_buildResult; }

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

void Clear()
{
    Calls().clear();
    g_buildResult = 1;
}

void SetBuildResult(int result) { g_buildResult = result; }

void Record(std::string line) { Calls().push_back(std::move(line)); }

std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }

std::string BusyText(const CTavWordAddinObject* addin)
{
    if (!addin) return "no add-in";
    return addin->IsBusy() ? "busy" : "not busy";
}

}  // namespace reportdouble

