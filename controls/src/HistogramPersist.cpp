// The histogram in a document's stream (the layout in HistogramStream.h).
#include "QelHistogram.h"

qelhist::HistogramStreamState CQelHistogram::StreamState()
{
    qelhist::HistogramStreamState state;
    state.irIdentifier = m_lIRIdentifier;
    state.identifier = m_lIdentifier;
    state.histogramColor = m_clrHistogram;
    state.control = ControlState();
    // The appearances of today's curves by position; those beyond the last curve stay for
    // a later connection to a viewer with more measurements.
    for (std::size_t i = 0; i < m_curves.size(); ++i) {
        const CCurveStyle& style = m_curves[i]->style;
        const qelhist::CurveAppearance a{style.active, style.color, style.penStyle};
        if (i < m_appearances.size())
            m_appearances[i] = a;
        else
            m_appearances.push_back(a);
    }
    state.appearances = m_appearances;
    return state;
}

void CQelHistogram::ApplyStreamState(const qelhist::HistogramStreamState& state)
{
    m_lIRIdentifier = state.irIdentifier;
    m_lIdentifier = state.identifier;
    m_clrHistogram = state.histogramColor;
    m_appearances = state.appearances;
    ApplyControlState(state.control);
}

HRESULT CQelHistogram::IPersistStreamInit_Save(IStream* pStm, BOOL)
{
    qelhist::HistogramStreamState state = StreamState();
    qelhist::HistogramStreamObjects objects{m_plot, m_axis, m_thresholds};
    // The control's base clears dirty after a save that succeeded, and only when asked to.
    return qelhist::SaveHistogramStream(pStm, state, objects);
}

HRESULT CQelHistogram::IPersistStreamInit_Load(IStream* pStm)
{
    qelhist::HistogramStreamState state = StreamState();
    qelhist::HistogramStreamObjects objects{m_plot, m_axis, m_thresholds};
    const HRESULT hr = qelhist::LoadHistogramStream(pStm, state, objects);
    ApplyStreamState(state);
    // The curves follow what was read once a viewer is there to give them.
    if (m_spAnalysis) {
        UpdateRange();
        AddCurve(-1);
    }
    Invalidate();
    return hr;
}
