// The Database command's work: the active document goes into the image database as one
// report, inside one transaction, behind the progress window.
//
// Rows go in the way the database's first users needed them to: a new record carries only
// its first column, and every further column is set and saved on its own, so a value
// the database refuses costs that column only. Texts from the document (its file name,
// property names, comment labels, the copies' paths) always travel as parameters.
#include "DbExport.h"

#include <algorithm>
#include <climits>
#include <string>

#include "CommandDispatch.h"
#include "DialogText.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "ado/wrappers.h"
#include "com/bstr.h"
#include "com/comerror.h"
#include "embedded/EmbeddedCtrl.h"
#include "ole/ole2.h"
#include "win/file.h"
#include "win/text.h"
#include "win/window.h"

namespace dbexport {
namespace {

// Ids of the texts this export shows, each loaded from m_resModule through LoadResText.
constexpr UINT kNeverSavedText = 2340;
constexpr UINT kNotSavedText = 2341;
constexpr UINT kReexportText = 2342;
constexpr UINT kFailedText = 2351;
constexpr UINT kCaptionText = 2367;
constexpr UINT kDoneText = 5251;
constexpr UINT kReportLineText = 5428;
constexpr UINT kParamsLineText = 5429;
constexpr UINT kImagesLineText = 5430;

// Indexes into the built-in document properties, passed to get_Item as VT_I4 variants by
// BuiltInProperty.
constexpr long kBuiltInTitle = 1;
constexpr long kBuiltInLastSaveTime = 12;
// What the image saves as a copy: its own radiometric format, measurements and all.
constexpr short kRadiometricFile = 1;
// The FILETIME of 1 January 1970, and its ticks per second.
constexpr ULONGLONG kFileTimeOf1970 = 116444736000000000ULL;
// Example: a FILETIME of kFileTimeOf1970 plus 3600 times kTicksPerSecond gives 3600 seconds in
// SecondsSince1970.
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;

// What a measurement's value is read as.
enum class Read { Text, Output, Double, Long };

// One column of a measurement table: its name, how the analysis value is read, and the info code
// handed to the matching GetAnalysisAs call.
struct Column {
    const char16_t* name;
    Read read;
    short info;
};

// WriteMeasurementRow sets these columns in table order, each saved on its own after the key
// column, so a refused value loses only its own column.
constexpr Column kSpotColumns[] = {
    {u"spotLabel", Read::Text, 10}, {u"spotTemp", Read::Output, 5}, {u"spotEmis", Read::Double, 1},
    {u"spotDist", Read::Double, 2}, {u"spotX", Read::Long, 12},     {u"spotY", Read::Long, 13},
};
constexpr Column kLineColumns[] = {
    {u"lineLabel", Read::Text, 10},  {u"lineMin", Read::Output, 3},       {u"lineMax", Read::Output, 4},
    {u"lineAvg", Read::Output, 6},   {u"lineStd", Read::Output, 7},       {u"lineCursor", Read::Output, 9},
    {u"lineEmis", Read::Double, 1},  {u"lineDist", Read::Double, 2},      {u"lineX1", Read::Long, 12},
    {u"lineY1", Read::Long, 13},     {u"lineX2", Read::Long, 14},         {u"lineY2", Read::Long, 15},
    {u"lineCursorX", Read::Long, 16}, {u"lineCursorY", Read::Long, 17},   {u"lineCursorIndex", Read::Long, 18},
};
constexpr Column kAreaColumns[] = {
    {u"areaLabel", Read::Text, 10}, {u"areaMin", Read::Output, 3}, {u"areaMax", Read::Output, 4},
    {u"areaAvg", Read::Output, 6},  {u"areaStd", Read::Output, 7}, {u"areaEmis", Read::Double, 1},
    {u"areaDist", Read::Double, 2}, {u"areaX1", Read::Long, 12},   {u"areaY1", Read::Long, 13},
    {u"areaX2", Read::Long, 14},    {u"areaY2", Read::Long, 15},   {u"areaRadius", Read::Long, 8},
};

// Turns a failed HRESULT into _com_error, which each writer below catches to end only its own
// step.
inline void Check(HRESULT hr)
{
    if (FAILED(hr)) _com_issue_error(hr);
}

// Builds a VT_I4 variant; the long is narrowed to int, which has the same width on Windows.
CComVariant I4(long value) { return CComVariant(static_cast<int>(value)); }

CComVariant Text(std::u16string_view text)
{
    CComBSTR b(text);
    return CComVariant(b);
}

// A null BSTR reads as the empty string; the length comes from SysStringLen, so embedded zero
// characters are kept.
std::u16string TextOf(const CComBSTR& b) { return b.m_str ? std::u16string(b.m_str, SysStringLen(b.m_str)) : std::u16string(); }

// Ids enter statement text only in this decimal form, while texts taken from the document go as
// parameters.
std::u16string Decimal(long value) { return win::AnsiToWide(std::to_string(value)); }

// Throws E_NOINTERFACE both for a null source and for a success that gave back no pointer, so a
// caller never receives a null interface.
template <class I>
CComPtr<I> Query(IUnknown* unknown)
{
    CComPtr<I> out;
    if (!unknown) _com_issue_error(E_NOINTERFACE);
    Check(unknown->QueryInterface(com::iid_of<I>::value, reinterpret_cast<void**>(&out)));
    if (!out) _com_issue_error(E_NOINTERFACE);
    return out;
}

// Accepts any variant the system can convert to VT_I4; one that cannot be converted throws through
// Check and ends the caller's step.
long LongOf(const VARIANT& value)
{
    CComVariant converted;
    Check(VariantChangeType(&converted, &value, 0, VT_I4));
    return converted.lVal;
}

std::u16string TextOfVariant(const VARIANT& value)
{
    CComVariant converted;
    // A conversion that yields a null BSTR still reads as the empty string.
    Check(VariantChangeType(&converted, &value, 0, VT_BSTR));
    return converted.bstrVal ? std::u16string(converted.bstrVal, SysStringLen(converted.bstrVal)) : std::u16string();
}

ADODB::_RecordsetPtr NewRecordset()
{
    ADODB::_RecordsetPtr rs;
    // Throws when the recordset class cannot be created.
    Check(rs.CreateInstance(ADODB::CLSID_Recordset));
    return rs;
}

// A table opened by its name: the columns, ready for new records, without reading rows.
ADODB::_RecordsetPtr OpenTable(ADODB::_Connection* connection, std::u16string_view table)
{
    ADODB::_RecordsetPtr rs = NewRecordset();
    rs.Open(Text(table), CComVariant(static_cast<IDispatch*>(connection)), ADODB::adOpenKeyset,
            ADODB::adLockOptimistic, ADODB::adCmdTable);
    return rs;
}

ADODB::_RecordsetPtr OpenStatement(ADODB::_Connection* connection, std::u16string_view statement)
{
    // Same cursor and lock as OpenTable, but the text is a whole SQL statement rather than a table
    // name.
    ADODB::_RecordsetPtr rs = NewRecordset();
    rs.Open(Text(statement), CComVariant(static_cast<IDispatch*>(connection)), ADODB::adOpenKeyset,
            ADODB::adLockOptimistic, ADODB::adCmdText);
    return rs;
}

ADODB::_CommandPtr NewCommand(ADODB::_Connection* connection, std::u16string_view statement)
{
    ADODB::_CommandPtr command;
    Check(command.CreateInstance(ADODB::CLSID_Command));
    // Binding the command to the export's connection makes its statement run inside the
    // transaction that Run opened.
    command.PutRefActiveConnection(ADODB::_ConnectionPtr(connection));
    command.PutCommandText(statement);
    command.PutCommandType(ADODB::adCmdText);
    return command;
}

void AppendText(const ADODB::_CommandPtr& command, std::u16string_view value)
{
    // An empty text is declared one character long rather than zero; otherwise the size is the
    // text's length. Example: "abc" gets size 3 and "" gets size 1.
    const long size = value.empty() ? 1 : static_cast<long>(value.size());
    command.GetParameters().Append(
        command.CreateParameter(u"", ADODB::adVarWChar, ADODB::adParamInput, size, Text(value)));
}

// A statement whose one "?" takes the text as its value, opened for reading and adding.
ADODB::_RecordsetPtr OpenWithText(ADODB::_Connection* connection, std::u16string_view statement,
                                  std::u16string_view value)
{
    ADODB::_CommandPtr command = NewCommand(connection, statement);
    AppendText(command, value);
    ADODB::_RecordsetPtr rs = NewRecordset();
    // The command, carrying its parameter, is itself the recordset's source, so the connection
    // argument is left missing.
    rs.Open(CComVariant(static_cast<IDispatch*>(command.GetInterfacePtr())), ADODB::Missing(), ADODB::adOpenKeyset,
            ADODB::adLockOptimistic, ADODB::adCmdText);
    return rs;
}

// A new record carrying its first column, written at once; false when the database
// would not take it (the record is then gone).
bool AddRecord(const ADODB::_RecordsetPtr& rs, const char16_t* column, const CComVariant& value)
{
    // AddNew with a field name and value writes the record at once. A refusal comes back as a
    // failed HRESULT instead of an exception, so the caller decides what happens next.
    return SUCCEEDED(rs->AddNew(Text(column), value));
}

// One column of the current record set and saved on its own. What the database refuses
// leaves the column unset and is not an error of the row.
void SetColumn(const ADODB::_RecordsetPtr& rs, const char16_t* column, const CComVariant& value)
{
    CComPtr<ADODB::Fields> fields;
    CComPtr<ADODB::Field> field;
    // A missing field or a refused value returns before Update. A failed Update is cancelled so
    // that its pending edit does not stand in the way of the next column.
    if (FAILED(rs->get_Fields(&fields)) || !fields || FAILED(fields->get_Item(Text(column), &field)) || !field) return;
    if (FAILED(field->put_Value(value))) return;
    if (FAILED(rs->Update(ADODB::Missing(), ADODB::Missing()))) rs->CancelUpdate();
}

bool IsEnd(const ADODB::_RecordsetPtr& rs) { return rs.GetadoEOF(); }

CComPtr<IQelImage> ImageOf(IQelIRViewer* viewer)
{
    CComPtr<IUnknown> unknown;
    Check(viewer->get_IQelImage(&unknown));
    return Query<IQelImage>(unknown);
}

// Takes the property by number; a missing item or an unreadable value throws and ends the caller's
// step.
CComVariant BuiltInProperty(Word::_Document* doc, long index)
{
    CComPtr<IDispatch> disp;
    Check(doc->get_BuiltInDocumentProperties(&disp));
    CComPtr<Office::DocumentProperties> props = Query<Office::DocumentProperties>(disp);
    CComVariant which = I4(index);
    CComPtr<Office::DocumentProperty> item;
    Check(props->get_Item(&which, &item));
    if (!item) _com_issue_error(E_POINTER);
    CComVariant value;
    Check(item->get_Value(&value));
    return value;
}

// The last-save time as seconds since 1970 UTC. The document holds it as a local clock
// reading, which the process's time zone places; the MS-DOS form it passes through
// keeps two seconds' resolution. False for a time that form cannot hold.
bool SecondsSince1970(DATE when, long& seconds)
{
    USHORT dosDate = 0;
    USHORT dosTime = 0;
    FILETIME localTime{};
    FILETIME fileTime{};
    // Any of the three conversions can fail, for instance for a date outside what the MS-DOS form
    // holds. Each failure returns false and leaves seconds untouched.
    if (!VariantTimeToDosDateTime(when, &dosDate, &dosTime) || !DosDateTimeToFileTime(dosDate, dosTime, &localTime) ||
        !LocalFileTimeToFileTime(&localTime, &fileTime))
        return false;
    const ULONGLONG ticks = (static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    // A time before 1970 would give a negative count, so it is refused.
    if (ticks < kFileTimeOf1970) return false;
    seconds = static_cast<long>((ticks - kFileTimeOf1970) / kTicksPerSecond);
    return true;
}

int Ask(HMODULE resModule, const std::string& text)
{
    // A yes-or-no question under the export's caption; callers compare the answer with IDYES.
    return MessageBoxA(nullptr, text.c_str(), LoadResText(resModule, kCaptionText).c_str(), MB_YESNO | MB_ICONQUESTION);
}

}  // namespace
}  // namespace dbexport

using namespace dbexport;

CDbExport::CDbExport()
{
    CComPtr<IUnknown> unknown;
    // Any failure leaves m_connection null. Run tests that only after the save questions and then
    // returns 0.
    if (FAILED(CoCreateInstance(ADODB::CLSID_Connection, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&unknown))) ||
        !unknown || FAILED(OleRun(unknown)))
        return;
    // The object is put into its running state with OleRun before its _Connection interface is
    // taken.
    unknown->QueryInterface(ADODB::IID__Connection, reinterpret_cast<void**>(&m_connection));
}

CDbExport::~CDbExport()
{
    // The application is released first, then the progress window is destroyed if it still exists,
    // and the connection goes last.
    m_app.Release();
    if (m_progress.hwnd() && IsWindow(m_progress.hwnd())) DestroyWindow(m_progress.hwnd());
    m_connection.Release();
}

int CDbExport::Run(Word::_Application* app, const std::string& imageFolder, const std::string& databasePath)
{
    // Reset so that SaveImageCopies adds no done line unless this run's WriteImages reached its
    // end.
    m_imagesLine = -1;
    m_app = app;
    bool opened = false;
    try {
        CComPtr<Word::_Document> doc;
        // Without an application or an active document the result is 0, and the user is asked
        // nothing.
        if (!app || FAILED(app->get_ActiveDocument(&doc)) || !doc) return 0;

        CComBSTR path;
        Check(doc->get_Path(&path));
        // An empty path means the document was never saved. Answering anything but Yes ends the
        // export with -1, before any database work.
        if (path.Length() == 0) {
            if (Ask(m_resModule, LoadResText(m_resModule, kNeverSavedText)) != IDYES) return -1;
            Check(doc->Save());
        }
        VARIANT_BOOL saved = VARIANT_TRUE;
        Check(doc->get_Saved(&saved));
        // A document with unsaved changes is saved only on Yes; on No the export goes on without
        // saving.
        if (!saved && Ask(m_resModule, LoadResText(m_resModule, kNotSavedText)) == IDYES) Check(doc->Save());

        if (!m_connection) return 0;
        // The Jet OLE DB provider opens the given database file; empty user and password are
        // passed to Open.
        CComBSTR connectionString(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + win::AnsiToWide(databasePath) +
                                  u";");
        CComBSTR empty(u"");
        // A database that does not open gives 0. opened stays false, so the catch below does not
        // try to close it.
        if (FAILED(m_connection->Open(connectionString, empty, empty, ADODB::adOptionUnspecified))) return 0;
        opened = true;

        long level = 0;
        // Everything written from here until CommitTrans or RollbackTrans belongs to one
        // transaction.
        Check(m_connection->BeginTrans(&level));
        m_progress.Init(m_resModule, false);

        int result = 0;
        // A negative rptID means no report row: WriteReportRow has either warned the user or
        // failed quietly.
        const long rptID = WriteReportRow(doc, databasePath);
        if (rptID >= 0) {
            // Failures inside the parameter writing are swallowed there and do not stop the
            // images.
            WriteReportParams(rptID, doc);
            std::vector<PendingCopy> copies;
            if (WriteImages(rptID, doc, copies)) {
                Check(m_connection->CommitTrans());
                // The copies come only now, under rows the database has kept: saving a
                // copy moves its viewer onto it, and an id that a rolled-back transaction
                // gives back would name the same file in the next export. The rows stay,
                // but a report whose copies are not all there did not succeed.
                result = SaveImageCopies(copies, imageFolder) ? 1 : 0;
            } else {
                // A walk that broke off would keep the report short of its images: nothing
                // of it is kept, and nothing is copied.
                Check(m_connection->RollbackTrans());
            }
        } else {
            // A report without its row would leave nothing the query could find: nothing
            // of it is kept.
            Check(m_connection->RollbackTrans());
        }
        if (m_progress.hwnd() && IsWindow(m_progress.hwnd())) DestroyWindow(m_progress.hwnd());
        m_connection->Close();
        // 1 only when the transaction was committed and every copy was saved, 0 for any other
        // completed run, and -1 only for a declined first save.
        return result;
    } catch (const _com_error&) {
        if (m_progress.hwnd() && IsWindow(m_progress.hwnd())) DestroyWindow(m_progress.hwnd());
        // Closing rolls back a transaction still running.
        if (opened) m_connection->Close();
        return 0;
    }
}

long CDbExport::WriteReportRow(Word::_Document* doc, const std::string& databasePath)
{
    try {
        CComBSTR fullName;
        Check(doc->get_FullName(&fullName));
        const std::u16string name = TextOf(fullName);
        // The column compares without regard to case, as stored conditions expect; the
        // report itself is its file, and two files whose names differ only in case are
        // two reports here.
        ADODB::_RecordsetPtr rs =
            OpenWithText(m_connection, u"SELECT * FROM tblReport WHERE rptFileName = ? COLLATE BINARY", name);
        // The progress window is created here but shown only on the branch that adds a new report
        // row.
        m_progress.Create();

        // The last-save time is converted to a DATE. It is then written both as date and time
        // texts in the user's locale and as a count of seconds.
        CComVariant saveTime = BuiltInProperty(doc, kBuiltInLastSaveTime);
        CComVariant when;
        Check(VariantChangeType(&when, &saveTime, 0, VT_DATE));
        CComBSTR date;
        CComBSTR time;
        Check(VarBstrFromDate(when.date, LOCALE_USER_DEFAULT, VAR_DATEVALUEONLY, &date.m_str));
        Check(VarBstrFromDate(when.date, LOCALE_USER_DEFAULT, VAR_TIMEVALUEONLY, &time.m_str));
        long seconds = 0;
        // A time that SecondsSince1970 refuses only leaves rptSecCnt unset.
        const bool haveSeconds = SecondsSince1970(when.date, seconds);
        const std::u16string title = TextOfVariant(BuiltInProperty(doc, kBuiltInTitle));

        // No row for this file yet, so one is added with the file name and then each column that
        // could be read; an empty title is not written.
        if (IsEnd(rs)) {
            ShowWindow(m_progress.hwnd(), SW_SHOW);
            SetFocus(m_progress.hwnd());
            m_progress.SetRange(1);
            const std::string line = LoadResText(m_resModule, kReportLineText);
            const int at = m_progress.AddLine(line.c_str());
            // If the database refuses the record, the requery below finds nothing and the export
            // stops with the failure message.
            if (AddRecord(rs, u"rptFileName", Text(name))) {
                if (haveSeconds) SetColumn(rs, u"rptSecCnt", I4(seconds));
                SetColumn(rs, u"rptDate", CComVariant(date));
                SetColumn(rs, u"rptTime", CComVariant(time));
                if (!title.empty()) SetColumn(rs, u"rptTitle", Text(title));
            }
            m_progress.StepIt();
            // The done text replaces the same progress line, addressed by the index AddLine
            // returned.
            m_progress.AddLine((line + LoadResText(m_resModule, kDoneText)).c_str(), at);
        } else {
            const std::string question = win::WideToAnsi(name) + ": " + LoadResText(m_resModule, kReexportText);
            // The file already has a report. Yes clears the rows that hang under its id, and
            // either way the same id is returned for the new rows.
            if (Ask(m_resModule, question) == IDYES) DeleteEarlierRows(LongOf(rs.GetCollect(Text(u"rptID"))));
        }

        // Requery runs the parameterised statement again so that a freshly added row, and its
        // rptID, can be read.
        rs.Requery();
        if (IsEnd(rs)) {
            if (m_progress.hwnd() && IsWindow(m_progress.hwnd())) DestroyWindow(m_progress.hwnd());
            MessageBoxA(nullptr, tavaddin::FormatFirst(LoadResText(m_resModule, kFailedText), databasePath).c_str(),
                        LoadResText(m_resModule, kCaptionText).c_str(), MB_OK | MB_ICONWARNING);
            return -1;
        }
        return LongOf(rs.GetCollect(Text(u"rptID")));
    } catch (const _com_error&) {
        if (m_progress.hwnd() && IsWindow(m_progress.hwnd())) DestroyWindow(m_progress.hwnd());
        return -1;
    }
}

void CDbExport::DeleteEarlierRows(long rptID)
{
    try {
        // The image ids are read before any deletion; the parameter rows of the report go before
        // the images' children.
        ADODB::_RecordsetPtr images =
            OpenStatement(m_connection, u"SELECT irID FROM tblIR WHERE irRptID = " + Decimal(rptID));
        RunStatement(u"DELETE * FROM tblReportPar WHERE rparRptID = " + Decimal(rptID));
        for (;;) {
            VARIANT_BOOL end = VARIANT_TRUE;
            // The walk ends at the last image or at the first failing cursor call.
            if (FAILED(images->get_EOF(&end)) || end) break;
            DeleteImageChildren(LongOf(images.GetCollect(Text(u"irID"))));
            if (FAILED(images->MoveNext())) break;
        }
    } catch (const _com_error&) {
    }
}

void CDbExport::DeleteImageChildren(long irID)
{
    const std::u16string id = Decimal(irID);
    // The child rows of one image are deleted from five tables, each keyed on the image id.
    RunStatement(u"DELETE * FROM tblIRPar WHERE iparIRID = " + id);
    RunStatement(u"DELETE * FROM tblSpot WHERE spotIRID = " + id);
    RunStatement(u"DELETE * FROM tblArea WHERE areaIRID = " + id);
    RunStatement(u"DELETE * FROM tblLine WHERE lineIRID = " + id);
    RunStatement(u"DELETE * FROM tblIso WHERE isoIRID = " + id);
}

void CDbExport::RunStatement(std::u16string_view text)
{
    ADODB::_CommandPtr command = NewCommand(m_connection, text);
    // adExecuteNoRecords means no recordset is built for the statement's result.
    command.Execute(nullptr, nullptr, ADODB::adCmdText | ADODB::adExecuteNoRecords);
}

void CDbExport::WriteReportParams(long rptID, Word::_Document* doc)
{
    try {
        // The table is opened once, and each property with a value adds its own record.
        ADODB::_RecordsetPtr rs = OpenTable(m_connection, u"tblReportPar");
        CComPtr<IDispatch> disp;
        Check(doc->get_CustomDocumentProperties(&disp));
        CComPtr<Office::DocumentProperties> props = Query<Office::DocumentProperties>(disp);
        long count = 0;
        Check(props->get_Count(&count));

        ShowWindow(m_progress.hwnd(), SW_SHOW);
        SetFocus(m_progress.hwnd());
        // One progress step for each custom property, whether or not it gets a row.
        m_progress.SetRange(static_cast<int>(count));
        const std::string line = LoadResText(m_resModule, kParamsLineText);
        const int at = m_progress.AddLine(line.c_str());
        for (long i = 1; i <= count; ++i) {
            CComVariant which = I4(i);
            CComPtr<Office::DocumentProperty> item;
            Check(props->get_Item(&which, &item));
            if (!item) _com_issue_error(E_POINTER);
            CComVariant value;
            Check(item->get_Value(&value));
            const std::u16string text = TextOfVariant(value);
            // A property whose value converts to empty text gets no row, but it still takes a
            // progress step.
            if (!text.empty()) {
                CComBSTR label;
                Check(item->get_Name(&label.m_str));
                // A label that cannot be found or added gives -1 and drops that property's row.
                const long labelID = FindOrAddRptParLabel(TextOf(label));
                if (labelID >= 0 && AddRecord(rs, u"rparRptID", I4(rptID))) {
                    SetColumn(rs, u"rparLabelID", I4(labelID));
                    SetColumn(rs, u"rparValue", Text(text));
                }
            }
            m_progress.StepIt();
        }
        m_progress.AddLine((line + LoadResText(m_resModule, kDoneText)).c_str(), at);
    } catch (const _com_error&) {
    }
}

long CDbExport::FindOrAddRptParLabel(std::u16string_view label) { return FindOrAddLabel(u"tblReportParLabel", label); }

long CDbExport::FindOrAddIRParLabel(std::u16string_view label) { return FindOrAddLabel(u"tblIRParLabel", label); }

// The table name comes from code and goes into the text, while the label travels as the parameter.
// Example: a label "Operator" not yet stored is added, the requery then finds it, and its lblID is
// returned.
long CDbExport::FindOrAddLabel(std::u16string_view table, std::u16string_view label)
{
    try {
        ADODB::_RecordsetPtr rs = OpenWithText(
            m_connection, u"SELECT * FROM " + std::u16string(table) + u" WHERE lblLabel = ?", label);
        // A refused AddRecord is not checked here; the requery that still finds nothing returns
        // -1.
        if (IsEnd(rs)) AddRecord(rs, u"lblLabel", Text(label));
        rs.Requery();
        if (IsEnd(rs)) return -1;
        return LongOf(rs.GetCollect(Text(u"lblID")));
    } catch (const _com_error&) {
        return -1;
    }
}

bool CDbExport::WriteImages(long rptID, Word::_Document* doc, std::vector<PendingCopy>& copies)
{
    try {
        ShowWindow(m_progress.hwnd(), SW_SHOW);
        SetFocus(m_progress.hwnd());
        CEmbeddedCtrlEnum viewers;
        // No page range is passed, so the walk covers the whole document.
        CEmbeddedCtrl* ctrl = viewers.First(doc, nullptr, CTL_VIEWER);
        // A document whose shapes cannot be read is no report without images.
        if (!viewers.Whole()) return false;
        // The shapes the walk visits, as it counted them: a second count could differ.
        m_progress.SetRange(viewers.ShapeCount());
        const int at = m_progress.AddLine(LoadResText(m_resModule, kImagesLineText).c_str());
        for (; ctrl; ctrl = viewers.Next()) {
            CComPtr<IQelIRViewer3> viewer3;
            CComPtr<IQelIRViewer> viewer;
            // Only controls that answer both IQelIRViewer3 and IQelIRViewer are exported; any
            // other control still takes its progress step.
            if (ctrl->control &&
                SUCCEEDED(ctrl->control->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&viewer3))) &&
                viewer3 && SUCCEEDED(viewer3->QueryInterface(IID_IQelIRViewer, reinterpret_cast<void**>(&viewer))) &&
                viewer) {
                // An image whose row fails gets no comments, measurements or copy, but the walk
                // goes on to the next control.
                const long irID = WriteImageRow(viewer, rptID);
                if (irID >= 0) {
                    WriteTextCmts(viewer, irID);
                    WriteMeasurements(viewer, irID);
                    // Copies are only noted here, with their ids; Run saves them after the commit.
                    copies.push_back({viewer, irID});
                }
            }
            m_progress.StepIt();
        }
        // The line index is kept so that SaveImageCopies can mark the images line done once the
        // copies are written.
        m_imagesLine = at;
        return true;
    } catch (const _com_error&) {
        // A throw during the walk returns false, and Run then rolls back the whole report.
        return false;
    }
}

bool CDbExport::SaveImageCopies(const std::vector<PendingCopy>& copies, const std::string& imageFolder)
{
    bool all = true;
    // Every copy is tried even after one has failed; the result is false when any of them failed.
    for (const PendingCopy& copy : copies)
        if (!SaveImageCopy(copy.viewer, imageFolder, copy.irID)) all = false;
    if (m_imagesLine >= 0) {
        const std::string line = LoadResText(m_resModule, kImagesLineText);
        m_progress.AddLine((line + LoadResText(m_resModule, kDoneText)).c_str(), m_imagesLine);
    }
    return all;
}

long CDbExport::WriteImageRow(IQelIRViewer* viewer, long rptID)
{
    // irID stays -1 until the new row's id is read, so a throw before that point reports no row.
    long irID = -1;
    try {
        ADODB::_RecordsetPtr rs = OpenTable(m_connection, u"tblIR");
        if (!AddRecord(rs, u"irRptID", I4(rptID))) return -1;
        CComPtr<IQelImage> image = ImageOf(viewer);

        // Reads a string info item. An error code skips the column, and so does an empty value
        // when onlyFilled is set.
        auto text = [&](const char16_t* column, short info, bool onlyFilled) {
            CComBSTR value;
            LONG error = 0;
            Check(image->GetImageInfoAsString(info, &value.m_str, &error));
            if (error != 0 || (onlyFilled && value.Length() == 0)) return;
            SetColumn(rs, column, Text(TextOf(value)));
        };
        auto output = [&](const char16_t* column, short info) {
            double value = 0;
            SHORT state = 0;
            LONG error = 0;
            Check(image->GetImageInfoAsOutput(info, &value, &state, &error));
            if (error == 0) SetColumn(rs, column, CComVariant(value));
        };
        // A pointer to an IQelImage getter that fills a double, so the seven properties below
        // share one body. A failing getter throws, and the catch returns irID, which is still -1
        // at that point.
        auto property = [&](const char16_t* column, HRESULT (STDMETHODCALLTYPE IQelImage::*get)(double*)) {
            double value = 0;
            Check((image.p->*get)(&value));
            SetColumn(rs, column, CComVariant(value));
        };

        text(u"irDate", 1, false);
        text(u"irTime", 2, false);
        text(u"irTitle", 3, true);
        output(u"irMax", 1);
        output(u"irMin", 2);
        text(u"irCameraType", 4, true);
        text(u"irCameraSerial", 5, true);
        text(u"irCameraLens", 6, true);
        text(u"irCameraFilter", 7, true);
        {
            double zoom = 0;
            LONG error = 0;
            Check(image->GetImageInfoAsDouble(3, &zoom, &error));
            if (error == 0) SetColumn(rs, u"irZoom", CComVariant(zoom));
        }
        property(u"irEmis", &IQelImage::get_Emissivity);
        property(u"irDistance", &IQelImage::get_ObjectDistance);
        property(u"irAmb", &IQelImage::get_AmbTemp);
        property(u"irAtm", &IQelImage::get_AtmTemp);
        property(u"irTrans", &IQelImage::get_EstimatedAtmTransmission);
        property(u"irRelHum", &IQelImage::get_RelHum);
        property(u"irRef", &IQelImage::get_RefTemp);
        {
            LONG stamp = 0;
            LONG error = 0;
            Check(image->GetImageInfoAsLong(1, &stamp, &error));
            if (error == 0) SetColumn(rs, u"irSecCnt", I4(stamp));
        }

        // The id is read from the record just added, before Requery moves the cursor.
        irID = LongOf(rs.GetCollect(Text(u"irID")));
        rs.Requery();
        return irID;
    } catch (const _com_error&) {
        return irID;
    }
}

void CDbExport::WriteTextCmts(IQelIRViewer* viewer, long irID)
{
    try {
        ADODB::_RecordsetPtr rs = OpenTable(m_connection, u"tblIRPar");
        CComPtr<IQelImage> image = ImageOf(viewer);
        LONG count = 0;
        Check(image->GetNumberOfTextCmts(&count));
        // Text comments are numbered from 0; comments with an error code or an empty value get no
        // row.
        for (LONG i = 0; i < count; ++i) {
            CComBSTR label;
            CComBSTR value;
            LONG error = 0;
            Check(image->GetTextCmt(i, &label.m_str, &value.m_str, &error));
            if (error != 0 || value.Length() == 0) continue;
            const long labelID = FindOrAddIRParLabel(TextOf(label));
            if (labelID >= 0 && AddRecord(rs, u"iparIRID", I4(irID))) {
                SetColumn(rs, u"iparLabelID", I4(labelID));
                SetColumn(rs, u"iparValue", Text(TextOf(value)));
            }
        }
    } catch (const _com_error&) {
    }
}

void CDbExport::WriteMeasurements(IQelIRViewer* viewer, long irID)
{
    try {
        CComPtr<IUnknown> unknown;
        Check(viewer->get_IQelAnalysis(&unknown));
        CComPtr<IQelAnalysis> analysis = Query<IQelAnalysis>(unknown);
        LONG count = 0;
        Check(analysis->GetAnalysisCount(&count));
        for (LONG i = 0; i < count; ++i) {
            LONG type = 0;
            LONG error = 0;
            // The kind read here picks the writer; a measurement whose kind comes back with an
            // error code is skipped.
            Check(analysis->GetAnalysisAsLong(i, 11, &type, &error));
            if (error != 0) continue;
            switch (type) {
            case 1: WriteSpot(analysis, i, irID); break;
            case 4:
            case 8:
            case 16:
            case 28: WriteArea(analysis, i, irID); break;
            case 64:
            case 128:
            case 192: WriteLine(analysis, i, irID); break;
            default: break;  // formulas, differences, labels and markers have no table
            }
        }

        CComPtr<IUnknown> dib;
        Check(viewer->get_IQelDib(&dib));
        // Isotherms are read from the viewer's DIB object, not from the analysis.
        CComPtr<IQelIsotherm> isotherms = Query<IQelIsotherm>(dib);
        SHORT isoCount = 0;
        LONG error = 0;
        Check(isotherms->GetCount(&isoCount, &error));
        // Each isotherm gets its own row, taken by index from 0.
        for (SHORT i = 0; i < isoCount; ++i) WriteIso(isotherms, i, irID);
    } catch (const _com_error&) {
    }
}

namespace dbexport {
namespace {

// A measurement row: the image's key first, then each column the analysis gives without
// an error code. A failing call ends the row.
template <size_t N>
void WriteMeasurementRow(ADODB::_Connection* connection, const char16_t* table, const char16_t* keyColumn,
                         const Column (&columns)[N], IQelAnalysis* analysis, long index, long irID)
{
    try {
        ADODB::_RecordsetPtr rs = OpenTable(connection, table);
        // When the key record is refused there is no row to fill, so nothing else is read.
        if (!AddRecord(rs, keyColumn, I4(irID))) return;
        for (const Column& c : columns) {
            LONG error = 0;
            switch (c.read) {
            case Read::Text: {
                CComBSTR value;
                Check(analysis->GetAnalysisAsString(index, c.info, &value.m_str, &error));
                if (error == 0) SetColumn(rs, c.name, Text(TextOf(value)));
                break;
            }
            case Read::Output: {
                double value = 0;
                SHORT state = 0;
                Check(analysis->GetAnalysisAsOutput(index, c.info, &value, &state, &error));
                if (error == 0) SetColumn(rs, c.name, CComVariant(value));
                break;
            }
            case Read::Double: {
                double value = 0;
                Check(analysis->GetAnalysisAsDouble(index, c.info, &value, &error));
                if (error == 0) SetColumn(rs, c.name, CComVariant(value));
                break;
            }
            case Read::Long: {
                LONG value = 0;
                Check(analysis->GetAnalysisAsLong(index, c.info, &value, &error));
                if (error == 0) SetColumn(rs, c.name, I4(value));
                break;
            }
            }
        }
    } catch (const _com_error&) {
    }
}

}  // namespace
}  // namespace dbexport

void CDbExport::WriteSpot(IQelAnalysis* analysis, long index, long irID)
{
    WriteMeasurementRow(m_connection, u"tblSpot", u"spotIRID", kSpotColumns, analysis, index, irID);
}

void CDbExport::WriteLine(IQelAnalysis* analysis, long index, long irID)
{
    WriteMeasurementRow(m_connection, u"tblLine", u"lineIRID", kLineColumns, analysis, index, irID);
}

void CDbExport::WriteArea(IQelAnalysis* analysis, long index, long irID)
{
    WriteMeasurementRow(m_connection, u"tblArea", u"areaIRID", kAreaColumns, analysis, index, irID);
}

void CDbExport::WriteIso(IQelIsotherm* isotherms, short index, long irID)
{
    try {
        ADODB::_RecordsetPtr rs = OpenTable(m_connection, u"tblIso");
        if (!AddRecord(rs, u"isoIRID", I4(irID))) return;
        LONG id = 0;
        LONG error = 0;
        // The index is turned into the isotherm's id, which GetInfo takes.
        Check(isotherms->GetIdFromIndex(index, &id, &error));
        LONG type = 0;
        CComBSTR label;
        double low = 0;
        double high = 0;
        Check(isotherms->GetInfo(id, &type, &label.m_str, &low, &high, &error));
        if (label.Length() != 0) SetColumn(rs, u"isoLabel", Text(TextOf(label)));
        // isoTemp takes the upper bound and isoWidth the span. Example: low 20 and high 25 give
        // isoTemp 25 and isoWidth 5.
        SetColumn(rs, u"isoTemp", CComVariant(high));
        SetColumn(rs, u"isoWidth", CComVariant(high - low));
    } catch (const _com_error&) {
    }
}

bool CDbExport::SaveImageCopy(IQelIRViewer* viewer, const std::string& imageFolder, long irID)
{
    try {
        // An images folder nobody named is no place to write to.
        if (imageFolder.empty()) return false;
        std::string folder = imageFolder;
        // One trailing separator is dropped so that the name follows a single "/". Example: a
        // folder "C:\img\" with irID 42 gives "C:\img/IR42." followed by the image's default
        // extension.
        if (folder.back() == '\\' || folder.back() == '/') folder.pop_back();
        CComPtr<IQelImage> image = ImageOf(viewer);
        CComBSTR extension;
        LONG error = 0;
        Check(image->GetDefExtension(&extension.m_str, &error));
        const std::u16string path = win::AnsiToWide(folder) + u"/IR" + Decimal(irID) + u"." + TextOf(extension);

        // The row names the copy before the copy is there, so no copy is ever without the
        // row that names it; a row the database no longer has gets no copy at all.
        ADODB::_CommandPtr command =
            NewCommand(m_connection, u"UPDATE tblIR SET irPath = ? WHERE irID = " + Decimal(irID));
        AppendText(command, path);
        CComVariant named;
        command.Execute(&named, nullptr, ADODB::adCmdText | ADODB::adExecuteNoRecords);
        // The update must touch exactly one row. Zero means the row is gone, and then no file is
        // written.
        if (LongOf(named) != 1) return false;

        CComBSTR target(path);
        error = 0;
        // A failed HRESULT and a nonzero error code both count as a failed save, and both clear
        // the path again.
        if (FAILED(image->SaveImgFile(target, kRadiometricFile, &error)) || error != 0) {
            // No copy: an unset path says so. The image stays on the file it showed.
            RunStatement(u"UPDATE tblIR SET irPath = NULL WHERE irID = " + Decimal(irID));
            return false;
        }
        return true;
    } catch (const _com_error&) {
        return false;
    }
}
