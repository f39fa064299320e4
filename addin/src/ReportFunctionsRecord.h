// Test doubles of the report functions: every call is written to one log of the process,
// and BuildReport gives a scripted result. The report functions themselves replace these
// doubles, and the tests that read this log go with them.
#pragma once

#include <string>
#include <vector>

namespace reportdouble {

// The calls since the last Clear, one line each.
std::vector<std::string>& Calls();
void Clear();
// What the next BuildReport returns (1 unless set).
void SetBuildResult(int result);

}  // namespace reportdouble
