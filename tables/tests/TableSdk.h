// A real SDK object in the test process with a synthetic IR image opened, for the result
// tables to read units, text comments, measurements and isotherms from.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "QELSDK.h"
#include "testing/support.h"

class CQelIRSDK;

namespace tabletest {

class TableSdk {
public:
    // The image's text comments, label and value.
    explicit TableSdk(const std::vector<std::pair<std::string, std::string>>& comments = {});
    ~TableSdk();
    TableSdk(const TableSdk&) = delete;
    TableSdk& operator=(const TableSdk&) = delete;

    IUnknown* Unknown() const;
    IQelAnalysis* Analysis() const;
    IQelIsotherm* Isotherm() const;

    // New measurements; each returns its id.
    LONG AddSpot(short x, short y);
    LONG AddLine(short x1, short y1, short x2, short y2);
    LONG AddEllipse(short x1, short y1, short x2, short y2);
    LONG AddIsotherm(long type);

private:
    qeltest::TempDir dir_;
    CQelIRSDK* sdk_ = nullptr;
};

}  // namespace tabletest
