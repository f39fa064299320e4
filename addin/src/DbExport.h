// Writing a report into the image database: the active document as one report row with
// its custom properties, and per IR viewer an image row with its parameters, text
// comments, measurements, isotherms and a copy of the image in the images folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ProgressDlg.h"
#include "ado/ado.h"
#include "com/ptr.h"
#include "win/types.h"
#include "word/word.h"

class CTavWordAddinObject;
struct IQelIRViewer;
struct IQelAnalysis;
struct IQelIsotherm;

// The image-database exporter, made for one run of the command.
class CDbExport {
public:
    // Creates the connection object; without one Run fails.
    CDbExport();
    ~CDbExport();
    CDbExport(const CDbExport&) = delete;
    CDbExport& operator=(const CDbExport&) = delete;

    void SetResModule(HMODULE resModule) { m_resModule = resModule; }
    // 1 written to the database, 0 failed, -1 the user declined to save the document first.
    int Run(Word::_Application* app, const std::string& imageFolder, const std::string& databasePath);

private:
    long WriteReportRow(Word::_Document* doc, const std::string& databasePath);
    void DeleteEarlierRows(long rptID);
    void DeleteImageChildren(long irID);
    void WriteReportParams(long rptID, Word::_Document* doc);
    // An image row written in the transaction whose copy is saved once it is committed.
    struct PendingCopy {
        CComPtr<IQelIRViewer> viewer;
        long irID;
    };
    // False when the walk broke off: the images after the break have no rows.
    bool WriteImages(long rptID, Word::_Document* doc, std::vector<PendingCopy>& copies);
    // After the commit: each image's irPath, then its copy. False when a copy is missing.
    bool SaveImageCopies(const std::vector<PendingCopy>& copies, const std::string& imageFolder);
    long WriteImageRow(IQelIRViewer* viewer, long rptID);
    void WriteTextCmts(IQelIRViewer* viewer, long irID);
    void WriteMeasurements(IQelIRViewer* viewer, long irID);
    void WriteSpot(IQelAnalysis* analysis, long index, long irID);
    void WriteLine(IQelAnalysis* analysis, long index, long irID);
    void WriteArea(IQelAnalysis* analysis, long index, long irID);
    void WriteIso(IQelIsotherm* isotherms, short index, long irID);
    long FindOrAddRptParLabel(std::u16string_view label);
    long FindOrAddIRParLabel(std::u16string_view label);
    long FindOrAddLabel(std::u16string_view table, std::u16string_view label);
    // False when the copy could not be saved; irPath is then unset.
    bool SaveImageCopy(IQelIRViewer* viewer, const std::string& imageFolder, long irID);
    void RunStatement(std::u16string_view text);

    CComPtr<ADODB::_Connection> m_connection;
    HMODULE m_resModule = nullptr;
    CProgressDlg m_progress;
    CComPtr<Word::_Application> m_app;
    // The progress line of the images, completed once their copies are saved; -1 before.
    int m_imagesLine = -1;
};
