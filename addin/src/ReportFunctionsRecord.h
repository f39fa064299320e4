// Recording doubles of the report functions: every call is written to one log of the
// process, and BuildReport gives a scripted result. The add-in links its real report
// functions; the tests of the add-in's own paths link these doubles in their place.
#pragma once

#include <string>
#include <vector>

class CTavWordAddinObject;

namespace reportdouble {

// The calls since the last Clear, one line each.
std::vector<std::string>& Calls();
void Clear();
// What the next BuildReport returns (1 unless set).
void SetBuildResult(int result);

// For the doubles themselves.
int BuildResult();
void Record(std::string line);
std::string Utf8(const std::u16string& text);
std::string BusyText(const CTavWordAddinObject* addin);

}  // namespace reportdouble
