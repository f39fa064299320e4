// The profile in a document's stream: its archive "Profile" with the identifiers, the
// control's state, every saved line appearance and the plot's and axis's own objects, and
// the older layout of earlier versions. The measured lines themselves are not stored: they
// come back from the viewer once the profile is connected again.
#include <functional>
#include <utility>

#include "ProfileStream.h"
#include "QelProfile.h"
#include "word/wrappers.h"

namespace {

// The older layout's items, applied to the control as they come.
class LegacyApplier final : public qelprofile::LegacyVisitor {
public:
    explicit LegacyApplier(CQelProfile& profile, std::function<void(const qelprofile::LegacyHead&)> head)
        : profile_(profile), head_(std::move(head))
    {
    }
    void Head(const qelprofile::LegacyHead& head) override { head_(head); }
    void Plot(std::span<const std::uint8_t> block) override { profile_.ApplyLegacyPlot(block); }
    void Line(int n, const qelprofile::LegacyLine& line) override { profile_.ApplyLegacyLine(n, line); }

private:
    CQelProfile& profile_;
    std::function<void(const qelprofile::LegacyHead&)> head_;
};

}  // namespace

void CQelProfile::Serialize(CQelArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteBeginObject();
        archive.WriteRecord(qelprofile::IdentifiersRecord({m_lIRIdentifier, m_lIdentifier}));
        archive.WriteRecord(ControlState().Bytes());
        {
            // The lines shown now keep their appearance in the document too.
            qelprofile::CLockScope lock(m_lock);
            for (const std::unique_ptr<CProfileLine>& line : m_lines)
                if (line) SaveSettings(*line);
        }
        for (const auto& [key, saved] : m_savedSettings)
            archive.WriteRecord(qelprofile::LineRecord({saved.color, saved.style, saved.active, saved.reversed, key}));
        archive.WriteRecord(qelprofile::MarkerRecord(qelprofile::kPlotMarkerTag));
        m_pPlot->Serialize(archive);
        archive.WriteRecord(qelprofile::MarkerRecord(qelprofile::kAxisMarkerTag));
        m_axis.Serialize(archive);
        archive.WriteEndObject();
        return;
    }

    m_savedSettings.clear();
    qelprofile::Identifiers ids{m_lIRIdentifier, m_lIdentifier};
    // Without a record 110 the record's own defaults are the control's state.
    ControlStateRecord state;
    bool stateRead = false;
    const auto apply = [&](bool complete) {
        m_lIRIdentifier = ids.irIdentifier;
        m_lIdentifier = ids.identifier;
        if (!stateRead && !complete) return;
        // An extent of nothing would leave the control without a size to draw in.
        ApplyControlState(state, ExtentRule::NonEmptyOnly);
    };
    try {
        archive.ReadObject([&](const QelRecord& record) {
            switch (record.tag) {
            case ControlStateRecord::kTag:
                if (state.Read(record)) stateRead = true;
                break;
            case qelprofile::kIdentifiersTag: qelprofile::ReadIdentifiersRecord(record, ids); break;
            case qelprofile::kPlotMarkerTag: m_pPlot->Serialize(archive); break;
            case qelprofile::kAxisMarkerTag: m_axis.Serialize(archive); break;
            case qelprofile::kLineTag:
                if (const std::optional<qelprofile::LineRecordFields> line = qelprofile::ReadLineRecord(record))
                    m_savedSettings[line->key] =
                        ProfileLineSettings{line->reversed, line->active, line->color, line->style, line->key};
                break;
            default: break;
            }
        });
    } catch (...) {
        // What was read before the damage stays.
        apply(false);
        throw;
    }
    apply(true);
}

void CQelProfile::ApplyLegacyPlot(std::span<const std::uint8_t> block) { m_pPlot->ApplyLegacyBlock(block); }

void CQelProfile::ApplyLegacyLine(int n, const qelprofile::LegacyLine& line)
{
    ProfileLineSettings settings;
    settings.reversed = line.reversed.value_or(settings.reversed);
    settings.active = line.active.value_or(settings.active);
    settings.color = line.color.value_or(settings.color);
    settings.style = line.style.value_or(settings.style);
    settings.lineKey = n + 1;
    m_savedSettings[settings.lineKey] = settings;
}

HRESULT CQelProfile::IPersistStreamInit_Save(IStream* pStm, BOOL /*fClearDirty*/)
{
    // The dirty flag stays as it is on a failure; the base clears it after a save that
    // succeeded, when the caller asks for it.
    return SaveArchiveStream(pStm, qelprofile::kArchiveName, [this](CQelArchive& archive) { Serialize(archive); });
}

HRESULT CQelProfile::IPersistStreamInit_Load(IStream* pStm)
{
    try {
        {
            CQelArchive archive(false, qelprofile::kArchiveName);
            if (archive.Attach(pStm)) {
                Serialize(archive);
                return S_OK;
            }
        }
        LegacyApplier applier(*this, [this](const qelprofile::LegacyHead& head) {
            if (head.extentWidth > 0 && head.extentHeight > 0)
                m_sizeExtent = SIZEL{head.extentWidth, head.extentHeight};
            m_lIRIdentifier = head.irIdentifier;
            m_savedSettings.clear();
        });
        return qelprofile::ReadLegacyStream(pStm, applier);
    } catch (const _com_error&) {
        return E_FAIL;
    } catch (...) {
        // A damaged document opens with what could be read of it.
        return S_OK;
    }
}
