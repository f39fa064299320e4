#include "ControlSinks.h"

#include "TavWordAddinObject.h"

namespace tavaddin {

// --- the IR viewer ---------------------------------------------------------------------------

CIRViewerSink::~CIRViewerSink()
{
    // The viewer lets its own clients go before the add-in lets go of it.
    if (Advised()) (void)Unadvise();
    LetGoOfControl();
}

void CIRViewerSink::BeforeLetGo()
{
    LONG error = 0;
    if (IQelIRViewer3* viewer = Held()) (void)viewer->DisconnectClients(&error);
}

void CIRViewerSink::Destroyed(LONG)
{
    if (!m_owner) return;
    // A sink the owner has taken out of its map stays alive until the hidden window's
    // message: it still lets go of its viewer here.
    if (!m_owner->OnViewerDestroyed(Held())) (void)Unadvise();
}

void CIRViewerSink::DrawToolChanged(SHORT newTool)
{
    if (m_owner) m_owner->OnDrawToolChanged(Held(), newTool);
}

void CIRViewerSink::Focus(LONG, LONG bFocus)
{
    if (m_owner) m_owner->OnViewerFocus(Held(), bFocus);
}

// --- the profile --------------------------------------------------------------------------------

void CProfileSink::ReConnect()
{
    if (m_owner) m_owner->ReconnectToViewer(Held());
}

void CProfileSink::Destroyed(LONG)
{
    if (m_owner && !m_owner->OnProfileDestroyed(Held())) (void)Unadvise();
}

void CProfileSink::Focus(LONG, LONG bFocus)
{
    if (m_owner) m_owner->OnProfileFocus(Held(), bFocus);
}

// --- the histogram ------------------------------------------------------------------------------

void CHistogramSink::ReConnect()
{
    if (m_owner) m_owner->ReconnectToViewer(Held());
}

void CHistogramSink::Destroyed(LONG)
{
    if (m_owner && !m_owner->OnHistogramDestroyed(Held())) (void)Unadvise();
}

void CHistogramSink::Focus(LONG, LONG bFocus)
{
    if (m_owner) m_owner->OnHistogramFocus(Held(), bFocus);
}

// --- the photo --------------------------------------------------------------------------------------

void CPhotoSink::Focus(LONG, LONG bFocus)
{
    if (m_owner) m_owner->OnPhotoFocus(Held(), bFocus);
}

void CPhotoSink::Destroyed(LONG)
{
    if (m_owner && !m_owner->OnPhotoDestroyed(Held())) (void)Unadvise();
}

}  // namespace tavaddin
