// A real SDK object in the test process with a synthetic IR image opened, for the formula
// dialogs to work on; measurements are filed as drawing them would file them, and what the
// SDK holds afterwards is read back from its analysis data stream.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AnaCollection.h"
#include "InProcessSdk.h"
#include "QELSDK.h"

class CQelIRSDK;

namespace dlgtest {

// A voice comment the SDK knows: that many silent MPEG audio frames (1152 samples at
// 44.1 kHz each).
std::vector<std::uint8_t> SilentVoice(int frames);

// What the SDK holds of one analysis, read as the dialogs read it (an analysis the SDK does
// not hold is an empty entry).
using Held = AnaEntry;

class SdkRig {
public:
    explicit SdkRig(const std::vector<std::pair<std::string, std::string>>& comments = {});
    // With a voice comment of those sound bytes.
    struct Voice {
        std::vector<std::uint8_t> bytes;
    };
    SdkRig(const std::vector<std::pair<std::string, std::string>>& comments, const Voice& voice);
    ~SdkRig();
    SdkRig(const SdkRig&) = delete;
    SdkRig& operator=(const SdkRig&) = delete;

    IQelAnalysis* Analysis() const;
    IQelAnalysis3* Analysis3() const;
    IUnknown* Unknown() const;
    CQelIRSDK& Object() const { return sdk_->Object(); }

    // Files a measurement of that type (spot, box, line, difference, marker, formula) with
    // the label, or the SDK's own label for an empty one; returns its id.
    long Add(long type, const std::string& label = {});
    // A formula with its expression (user form).
    long AddFormula(const std::string& label, const std::string& expression);
    long AddIsotherm(long type, const std::string& label = {});

    std::map<long, Held> Analyses() const;
    Held Of(long id) const;
    long IdOf(const std::string& label) const;

private:
    std::unique_ptr<sdktesting::InProcessSdk> sdk_;
};

}  // namespace dlgtest
