// Recording doubles of the report functions: every call is written to one log of the
// process, and BuildReport gives a scripted result. The add-in links its real report
// functions; the tests of the add-in's own paths link these doubles in their place.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CTavWordAddinObject;

namespace reportdouble {

// The calls since the last Clear, one line each.
std::vector<std::string>& Calls();
void Clear();
// What the next BuildReport returns (1 unless set).
void SetBuildResult(int result);
// What CDbExport::Run returns (0 unless set).
void SetDbExportResult(int result);
// The key CSumTable::Create gives back (empty unless set: the Columns dialog cancelled).
void SetSumTableKey(const std::u16string& key);
// The name ReadQITemplate gives template n (1 to 5): "Quick Insert <n>" unless set.
void SetQITemplateName(int n, const std::u16string& name);
// What CQITemplateSheet::DoModal returns (0, Cancel, unless set).
void SetSheetResult(int result);
// Called with each line as it is written, while the caller still runs: what the add-in
// shows at that moment can be looked at.
void SetObserver(std::function<void(const std::string&)> observer);

// For the doubles themselves.
int BuildResult();
int DbExportResult();
std::u16string SumTableKey();
std::u16string QITemplateName(int n);
int SheetResult();
void Record(std::string line);
std::string Utf8(const std::u16string& text);
std::string BusyText(const CTavWordAddinObject* addin);

}  // namespace reportdouble
