/*
 * Builds an in-process SDK object over a synthesized image that carries the constructor's text
 * comments and voice bytes, and hands tests its interfaces and concrete object. Add, AddFormula
 * and AddIsotherm file items and return the new id. Analyses, Of and IdOf read back through a
 * fresh subscription to the analysis data stream on every call, so they see whatever the dialogs
 * have written since.
 */
#include "SdkRig.h"

#include <gtest/gtest.h>

#include "FffSynth.h"
#include "QelIRSDK.h"
#include "AnaDataStream.h"
#include "anatools/AnaTool.h"
#include "win/text.h"

namespace dlgtest {


SdkRig::SdkRig(const std::vector<std::pair<std::string, std::string>>& comments) : SdkRig(comments, Voice{}) {}

SdkRig::SdkRig(const std::vector<std::pair<std::string, std::string>>& comments,
               const Voice& voice)
{
    fffsynth::Options options;
    options.comments = comments;
    options.voice = voice.bytes;
    sdk_ = std::make_unique<sdktesting::InProcessSdk>(options);
}

SdkRig::~SdkRig() = default;

// Both casts pass through IQelAnalysis4, so that interface must convert without ambiguity to
// IQelAnalysis and IQelAnalysis3 for these lines to compile.
IQelAnalysis* SdkRig::Analysis() const { return static_cast<IQelAnalysis4*>(&sdk_->Object()); }
IQelAnalysis3* SdkRig::Analysis3() const { return static_cast<IQelAnalysis4*>(&sdk_->Object()); }
IUnknown* SdkRig::Unknown() const { return sdk_->Unknown(); }

long SdkRig::Add(long type, const std::string& label)
{
    CQelAnalysis& analysis = sdk_->Object().Analysis();
    // A failed NewItem, or an item without a tool shape, is a non-fatal test failure and gives id
    // 0.
    std::unique_ptr<CAnaItem> item = analysis.NewItem(type);
    EXPECT_TRUE(item && item->GetToolShape()) << type;
    if (!item || !item->GetToolShape()) return 0;
    CAnaShape* shape = item->GetToolShape();
    // Spots and markers get one point at (5,4), and lines run from (2,3) to (20,12). Every other
    // type gets the two points (2,3) and (11,7).
    switch (type) {
    case ANA_SPOT:
    case ANA_MARKER: (void)shape->AddPoint(POINT{5, 4}, FALSE); break;
    case ANA_LINE: (void)shape->SetPoints({POINT{2, 3}, POINT{20, 12}}); break;
    default: (void)shape->SetPoints({POINT{2, 3}, POINT{11, 7}}); break;
    }
    const CAnaItem* filed = analysis.InsertItem(std::move(item), true);
    EXPECT_NE(nullptr, filed);
    if (!filed) return 0;
    const long id = filed->GetId();
    if (!label.empty()) {
        CComBSTR text(win::AnsiToWide(label));
        LONG error = -1;
        Analysis3()->SetAnaLabel(id, text, &error);
        EXPECT_EQ(0, error) << label;
    }
    return id;
}

long SdkRig::AddFormula(const std::string& label, const std::string& expression)
{
    LONG id = 0, error = -1;
    EXPECT_EQ(S_OK, Analysis3()->AddFormula(&id, &error));
    EXPECT_EQ(0, error);
    CComBSTR text(win::AnsiToWide(label));
    Analysis3()->SetAnaLabel(id, text, &error);
    EXPECT_EQ(0, error) << label;
    if (!expression.empty()) {
        CComBSTR expr(win::AnsiToWide(expression));
        Analysis3()->SetExpressionEx(id, expr, 0, 1, &error);
        EXPECT_EQ(0, error) << expression;
    }
    return id;
}

long SdkRig::AddIsotherm(long type, const std::string&)
{
    IQelIsotherm* iso = &sdk_->Object();
    LONG error = -1;
    EXPECT_EQ(S_OK, iso->Add(type, &error));
    EXPECT_EQ(0, error);
    SHORT count = 0;
    iso->GetCount(&count, &error);
    LONG id = -1;
    // The label argument is not used. The new isotherm's id is read at index count-1, so this
    // needs Add to append at the end.
    iso->GetIdFromIndex(static_cast<SHORT>(count - 1), &id, &error);
    return id;
}

std::map<long, Held> SdkRig::Analyses() const
{
    std::map<long, Held> out;
    LONG cookie = 0;
    IStream* stream = nullptr;
    EXPECT_EQ(S_OK, Analysis3()->SubscribeAnaData(&cookie, &stream));
    if (!stream) return out;
    {
        // The reader sits in its own block, so it is destroyed before the subscription is dropped
        // and the stream released.
        CAnaDataReader reader(stream);
        const ULONG count = reader.GetCount();
        const auto& records = reader.Records();
        EXPECT_EQ(count, records.size()) << "the SDK's stream does not read";
        for (const qel::anadata::AnaDataRecord& r : records) out[r.id] = AnaEntryFromRecord(r);
    }
    LONG error = 0;
    Analysis3()->UnSubscribeAnaData(cookie, &error);
    stream->Release();
    return out;
}

Held SdkRig::Of(long id) const
{
    const std::map<long, Held> all = Analyses();
    const auto it = all.find(id);
    return it == all.end() ? Held{} : it->second;
}

long SdkRig::IdOf(const std::string& label) const
{
    // Map order makes this the lowest id whose label matches exactly. The result is 0 when none
    // matches.
    for (const auto& [id, held] : Analyses())
        if (held.label == label) return id;
    return 0;
}

std::vector<std::uint8_t> SilentVoice(int frames)
{
    // Each frame is 104 bytes: the first four get the same fixed values and the rest stay zero.
    // For example, 20 frames give 2080 bytes, and 0 frames give an empty vector.
    std::vector<std::uint8_t> bytes(104 * static_cast<std::size_t>(frames), 0);
    for (std::size_t at = 0; at < bytes.size(); at += 104) {
        bytes[at] = 0xFF;
        bytes[at + 1] = 0xFB;
        bytes[at + 2] = 0x10;
        bytes[at + 3] = 0xC4;
    }
    return bytes;
}

}  // namespace dlgtest
