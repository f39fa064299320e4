// The wizard's comments page: the report list again, and for the IR image of its current
// cell the text comments, whose values the user edits in place, and the voice comment,
// played, paused and stopped with three buttons.
#pragma once

#include <memory>

#include "InfoPanel.h"
#include "QELSDK.h"
#include "ReportPageList.h"
#include "WizardPages.h"
#include "com/ptr.h"

class CEditListCtrl;
class CIRImageItem;

enum : WORD { IDD_WIZ_COMMENTS = 107 };

enum : int {
    IDC_CMT_REPORT_LIST = 207,
    IDC_CMT_LIST = 209,
    IDC_CMT_REPORT_LABEL = 229,
    IDC_CMT_LABEL = 230,
    IDC_CMT_HEADING = 232,
    IDC_CMT_VOICE_GROUP = 239,
    IDC_CMT_PLAY = 240,
    IDC_CMT_PAUSE = 241,
    IDC_CMT_STOP = 242,
};

class CReportCmtPage : public CWizardPage {
public:
    explicit CReportCmtPage(CWizardSheet& sheet);
    ~CReportCmtPage() override;

    // A comment's value takes at most this many UTF-16 units.
    static constexpr int kCmtValueMax = 63;

    CEditListCtrl& CmtList() { return *m_cmtList; }
    // The image whose comments are shown, or null.
    CIRImageItem* CurrentImage() const { return m_currentImage; }
    bool HasSound() const { return m_sound != nullptr; }
    bool Paused() const { return m_paused; }

protected:
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    void OnLeave() override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // The comments of the current cell's IR image, and its voice comment.
    void ShowComments();
    void ReleaseSound();
    void Play();
    void Pause();
    void Stop();
    void EnableVoice(bool play, bool pause, bool stop);
    // A value edited in place: row in the low word of wParam, the text at lParam.
    LRESULT OnCmtEdited(WPARAM wParam, LPARAM lParam);
    // The edit moved beyond the comment list's edge (lParam: an InplaceNavigate).
    LRESULT OnNavigate(WPARAM wParam, LPARAM lParam);
    void SelectReportRow(int row);
    void SelectCmtRow(int row);

    CInfoPanel m_heading;
    std::unique_ptr<CEditListCtrl> m_cmtList;
    CIRImageItem* m_currentImage = nullptr;
    CComPtr<IQelSound2> m_sound;
    bool m_paused = false;
    HICON m_icons[3] = {};
};

const DLGTABLE& CommentsPageTemplate();
