// The wizard file: an unfinished report kept as a compressed record archive. It names
// its template (which is read again on loading and must still have the same pages), and
// holds the report pages with their images, photos and comments and the document
// properties as edited.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "QelError.h"
#include "ReportItems.h"
#include "TemplateReader.h"
#include "WizardFileRecords.h"
#include "WizardSheet.h"
#include "WizardText.h"
#include "archive/QelArchive.h"
#include "com/objidl.h"
#include "ErrMsgBox.h"
#include "errmsgbox/LastError.h"
#include "resmodule/ResourceLocator.h"
#include "settings/SettingsKey.h"
#include "win/commdlg.h"
#include "win/file.h"
#include "win/module.h"
#include "word/wrappers.h"

namespace {

constexpr UINT kTemplateMissingId = 5267;
constexpr UINT kWizardFilterId = 5259;
constexpr UINT kAllFilesFilterId = 2202;
constexpr DWORD kSaveBufferChars = 2048;

// The message for a code, as the wizard's file functions show it: without owner.
void ShowFileError(HMODULE resources, LONG code) { CErrMsgBox(resources, kWizardCaptionId).ShowError(nullptr, code); }

// The folder part of a path (up to its last separator, either kind), or "." for none.
std::u16string FolderOf(const std::u16string& path)
{
    const auto cut = path.find_last_of(u"/\\");
    if (cut == std::u16string::npos) return u".";
    if (cut == 0) return path.substr(0, 1);
    return path.substr(0, cut);
}

void WriteString(CQelArchive& ar, const std::u16string& text) { ar.WriteRecord(qel::CStringRecord(text).Bytes()); }

std::u16string ReadString(CQelArchive& ar) { return qel::CStringRecord::FromRecord(ar.ReadRecord(false)).Text(); }

// A comment list: its marker with the count, then per comment its entry, label and value.
void StoreComments(CQelArchive& ar, DWORD markerTag, const CTextCmtList& list)
{
    ar.WriteRecord(wizfile::Marker(markerTag, static_cast<DWORD>(list.size())));
    for (const CTextCmtItem& c : list) {
        QelRecordWriter entry(wizfile::kTagComment, 1);
        entry.out().i32(c.id);
        ar.WriteRecord(entry.bytes());
        WriteString(ar, c.label);
        WriteString(ar, c.value);
    }
}

void LoadComments(CQelArchive& ar, const QelRecord& marker, CTextCmtList& list)
{
    list.clear();
    for (std::uint32_t n = wizfile::Count(marker); n > 0; --n) {
        const QelRecord entry = ar.ReadRecord(false);
        if (entry.tag != wizfile::kTagComment) wizfile::Damaged("a comment begins with its entry record");
        CTextCmtItem c;
        c.id = wizfile::Fields(entry, wizfile::kEntryFieldBytes, "an entry record is 24 bytes").i32();
        c.label = ReadString(ar);
        c.value = ReadString(ar);
        list.push_back(std::move(c));
    }
}

// A file read whole into memory, for the archive to read from.
CComPtr<IStream> StreamOf(const std::vector<std::uint8_t>& bytes)
{
    CComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
    ULONG written = 0;
    if (!bytes.empty() &&
        (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size()))
        return nullptr;
    LARGE_INTEGER zero{};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return nullptr;
    return stream;
}

// Everything a stream holds, from its start.
bool BytesOf(IStream* stream, std::vector<std::uint8_t>& bytes)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end))) return false;
    if (end.QuadPart > qel::kArchiveMaxBytes) return false;
    if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return false;
    bytes.resize(static_cast<size_t>(end.QuadPart));
    ULONG got = 0;
    if (!bytes.empty() && (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got)) || got != bytes.size()))
        return false;
    return true;
}

// Writes the whole buffer to a new file at path; false with the last error set.
bool WriteWholeFile(const std::u16string& path, const std::vector<std::uint8_t>& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (ok && written == bytes.size()) return true;
    SetLastError(ok ? ERROR_DISK_FULL : error);
    return false;
}

}  // namespace

// The IR item: its path, then its three comment lists.
void CIRImageItem::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter rec(wizfile::kTagIRItem, 1);
        rec.out().fixedWideString(path, wizfile::kNameFieldUnits);
        ar.WriteRecord(rec.bytes());
        StoreComments(ar, wizfile::kTagTemplateCmts, templateCmts);
        StoreComments(ar, wizfile::kTagFileCmts, fileCmts);
        StoreComments(ar, wizfile::kTagShownCmts, shownCmts);
        ar.WriteRecord(wizfile::EndRecord());
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        switch (rec.tag) {
        case wizfile::kTagIRItem:
            // The path is a 1024-byte field of UTF-16 text ending at its first 0.
            path = wizfile::Fields(rec, wizfile::kPathFieldBytes, "the path record is 1044 bytes").fixedWideString(wizfile::kNameFieldUnits);
            break;
        case wizfile::kTagTemplateCmts: LoadComments(ar, rec, templateCmts); break;
        case wizfile::kTagFileCmts: LoadComments(ar, rec, fileCmts); break;
        case wizfile::kTagShownCmts: LoadComments(ar, rec, shownCmts); break;
        default: break;
        }
    });
}

// The report page: its counts and origin, its IR items, its photo paths.
void CReportPage::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter rec(wizfile::kTagReportPage, 1);
        rec.out().i16(static_cast<std::int16_t>(numIR));
        rec.out().i16(static_cast<std::int16_t>(numPhotos));
        rec.out().i16(static_cast<std::int16_t>(templateId));
        rec.out().i32(isHeader);
        ar.WriteRecord(rec.bytes());
        ar.WriteRecord(wizfile::Marker(wizfile::kTagIRItem, static_cast<DWORD>(irImages.size())));
        for (const auto& item : irImages) item->Serialize(ar);
        ar.WriteRecord(wizfile::Marker(wizfile::kTagPhotos, static_cast<DWORD>(photoPaths.size())));
        for (const std::u16string& photo : photoPaths) WriteString(ar, photo);
        ar.WriteRecord(wizfile::EndRecord());
        return;
    }

    DeleteItems();
    photoPaths.clear();
    ar.ReadObject([&](const QelRecord& rec) {
        switch (rec.tag) {
        case wizfile::kTagReportPage: {
            qel::ByteReader f = wizfile::Fields(rec, wizfile::kReportPageFieldBytes, "the page record is 30 bytes");
            numIR = f.i16();
            numPhotos = f.i16();
            templateId = f.i16();
            isHeader = f.i32();
            break;
        }
        case wizfile::kTagIRItem: {
            // A page holds at most as many IR items as its 16-bit count can tell.
            const std::uint32_t n = wizfile::Count(rec);
            if (n > wizfile::kMaxStoredCount) wizfile::Damaged("a page holds at most 32767 IR items");
            for (std::uint32_t i = 0; i < n; ++i) {
                auto item = std::make_unique<CIRImageItem>();
                item->Serialize(ar);
                // The stored comments stay; only the thumbnail is made again.
                (void)item->Open(item->path, true, CIRImageItem::kThumbCx, CIRImageItem::kThumbCy, false);
                irImages.push_back(std::move(item));
            }
            break;
        }
        case wizfile::kTagPhotos: {
            const std::uint32_t m = wizfile::Count(rec);
            if (m > wizfile::kMaxStoredCount) wizfile::Damaged("a page holds at most 32767 photos");
            for (std::uint32_t i = 0; i < m; ++i) photoPaths.push_back(ReadString(ar));
            break;
        }
        default: break;
        }
    });
    // The page's counts tell how many items it holds; readers of the page index its items
    // by them, so counts that disagree with what was read make the file damaged.
    if (numIR < 0 || numPhotos < 0) wizfile::Damaged("a page's counts are not negative");
    if (static_cast<size_t>(numIR) != irImages.size()) wizfile::Damaged("a page holds as many IR items as it counts");
    if (static_cast<size_t>(numPhotos) != photoPaths.size()) wizfile::Damaged("a page holds as many photos as it counts");
    (void)LoadPictures();
    created = true;
}

void CWizardSheet::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter tmpl(wizfile::kTagTemplate, 1);
        tmpl.out().fixedWideString(templateName, wizfile::kNameFieldUnits);
        tmpl.out().u16(static_cast<std::uint16_t>(allPages.size()));
        ar.WriteRecord(tmpl.bytes());
        for (const auto& page : allPages) {
            QelRecordWriter rec(wizfile::kTagTemplatePage, 1);
            rec.out().u16(static_cast<std::uint16_t>(page->isHeader));
            rec.out().u32(static_cast<std::uint32_t>(page->NumIR()));
            rec.out().u32(static_cast<std::uint32_t>(page->NumPhotos()));
            ar.WriteRecord(rec.bytes());
        }
        ar.WriteRecord(wizfile::Marker(wizfile::kTagList));
        m_reportList.Serialize(ar);
        // The properties are stored only when the template has some.
        if (const CTextCmtList* props = DocProps(); props && !props->empty()) {
            QelRecordWriter list(wizfile::kTagPropList, 1);
            list.out().u16(0);
            list.out().u16(static_cast<std::uint16_t>(props->size()));
            ar.WriteRecord(list.bytes());
            for (const CTextCmtItem& p : *props) {
                QelRecordWriter entry(wizfile::kTagComment, 1);
                entry.out().i32(p.id);
                ar.WriteRecord(entry.bytes());
                WriteString(ar, p.label);
                WriteString(ar, p.value);
            }
        }
        ar.WriteRecord(wizfile::EndRecord());
        return;
    }

    templateName.clear();
    bool templateRead = false;
    ar.ReadObject([&](const QelRecord& rec) {
        switch (rec.tag) {
        case wizfile::kTagTemplate: {
            if (rec.version < 1) break;  // an older template record names nothing
            // The report pages are made on the pages of one template.
            if (templateRead) wizfile::Damaged("a wizard file names one template");
            qel::ByteReader f = wizfile::Fields(rec, wizfile::kTemplateFieldBytes, "the template record is 1046 bytes");
            const std::u16string name = f.fixedWideString(wizfile::kNameFieldUnits).substr(0, kWizardFileMaxPath);
            const std::int16_t k = f.i16();
            if (k < 0) wizfile::Damaged("the template's page count is not negative");
            ReloadTemplate(name);
            if (templateName.empty()) {
                std::u16string text = WizardText(m_hResources, kTemplateMissingId);
                if (const auto at = text.find(u"%1"); at != std::u16string::npos) text.replace(at, 2, name);
                MessageBoxW(nullptr, text.c_str(), WizardText(m_hResources, kWizardCaptionId).c_str(), MB_ICONWARNING | MB_OK);
                throw CQelArchiveError{0, "the wizard file's template cannot be read"};
            }
            // The template must still have the pages the report was made on: each stored
            // page is compared with the page now at its place; pages the template gained
            // at its end are not compared.
            for (int i = 0; i < k; ++i) {
                const QelRecord page = ar.ReadRecord(false);
                if (page.tag != wizfile::kTagTemplatePage) wizfile::Damaged("the template record is followed by its page records");
                qel::ByteReader pf = wizfile::Fields(page, wizfile::kTemplatePageFieldBytes, "a template page record is 30 bytes");
                const LONG isHeader = pf.u16();
                const std::uint32_t numIR = pf.u32();
                const std::uint32_t numPhotos = pf.u32();
                const CTemplatePage* now = TemplatePage(i);
                if (now && (now->isHeader != isHeader || static_cast<std::uint32_t>(now->NumIR()) != numIR ||
                            static_cast<std::uint32_t>(now->NumPhotos()) != numPhotos))
                    wizfile::Damaged("the template still has the pages the report was made on");
            }
            templateRead = true;
            break;
        }
        case wizfile::kTagList: {
            // Report pages are made on the pages of the template read before them.
            if (!templateRead) wizfile::Damaged("the report list follows its template");
            m_reportList.Serialize(ar);
            for (const auto& row : m_reportList.rows)
                if (row->templateId < 0 || row->templateId >= NumTemplatePages())
                    wizfile::Damaged("a report page is made on a page of its template");
            break;
        }
        case wizfile::kTagPropList: {
            if (rec.version < 1) break;
            qel::ByteReader f = wizfile::Fields(rec, wizfile::kPropListFieldBytes, "the property list record is 24 bytes");
            const std::int16_t index = f.i16();
            const std::int16_t n = f.i16();
            if (n < 0) wizfile::Damaged("the property count is not negative");
            CTemplatePage* page = TemplatePage(index);
            if (page) page->docProps.clear();
            for (int i = 0; i < n; ++i) {
                // An entry is its entry record and two text records; a record that does not
                // fit ends the entry, and the count runs on.
                const QelRecord entry = ar.ReadRecord(false);
                if (entry.tag != wizfile::kTagComment || entry.version < 1) continue;
                CTextCmtItem prop;
                prop.id = wizfile::Fields(entry, wizfile::kEntryFieldBytes, "an entry record is 24 bytes").i32();
                const QelRecord name = ar.ReadRecord(false);
                if (name.tag != TAG_STRING || name.version < 1) continue;
                prop.label = qel::CStringRecord::FromRecord(name).Text();
                const QelRecord value = ar.ReadRecord(false);
                if (value.tag != TAG_STRING || value.version < 1) continue;
                prop.value = qel::CStringRecord::FromRecord(value).Text();
                if (page) page->docProps.push_back(std::move(prop));
            }
            break;
        }
        default: break;
        }
    });
    if (!templateRead) wizfile::Damaged("a wizard file names its template");
}

void CWizardSheet::ReloadTemplate(const std::u16string& name) { ReadTemplate(name, false); }

int CWizardSheet::SaveWizardFile()
{
    // Where the user keeps templates, in its "IR" folder; the last image folder when the
    // word processor cannot tell.
    std::u16string folder;
    try {
        if (!wordApp) throw _com_error(E_POINTER);
        folder = Word::_ApplicationPtr(wordApp).DefaultFilePath(2) + u"/IR";
    } catch (const _com_error&) {
        folder = LastImageFolder();
    }

    // The filter: the wizard files' pair, then all files.
    std::u16string filter = WizardText(m_hResources, kWizardFilterId);
    if (HMODULE dlgResources = LocateResourceDllDev<char16_t>(u"QelIRDlgMgr.QelIRDlg")) {
        filter += WizardText(dlgResources, kAllFilesFilterId);
        FreeLibrary(dlgResources);
    }
    std::replace(filter.begin(), filter.end(), u'|', u'\0');
    filter.push_back(u'\0');

    std::vector<char16_t> file(kSaveBufferChars, u'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kSaveBufferChars;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    ofn.lpstrDefExt = u"irw";
    if (!GetSaveFileNameW(&ofn)) return 0;
    return WriteWizardFile(std::u16string(file.data()));
}

int CWizardSheet::WriteWizardFile(const std::u16string& path)
{
    // A name or path longer than its field would be stored cut, and the file would then
    // name another template or image: such a report is not saved.
    bool fits = templateName.size() <= kWizardFileMaxPath;
    for (const auto& row : m_reportList.rows)
        for (const auto& item : row->irImages) fits = fits && item->path.size() <= kWizardFileMaxPath;
    if (!fits) {
        ShowFileError(m_hResources, QERR_FAILED);
        return 0;
    }

    std::vector<std::uint8_t> bytes;
    try {
        CComPtr<IStream> memory;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &memory))) return 0;
        CQelArchive ar(true, "WIZARD");
        if (!ar.Attach(memory)) return 0;
        Serialize(ar);
        ar.Finish();
        if (!BytesOf(memory, bytes)) return 0;
    } catch (const CQelArchiveError&) {
        ShowFileError(m_hResources, QERR_FAILED);
        return 0;
    } catch (const std::bad_alloc&) {
        ShowFileError(m_hResources, QERR_NO_MEMORY);
        return 0;
    }

    // The new file is written whole beside the old one and then takes its place, so that
    // a failed write leaves the earlier file as it was.
    char16_t temp[4096] = {};
    if (!GetTempFileNameW(FolderOf(path).c_str(), u"irw", 0, temp)) {
        ShowFileError(m_hResources, qel::MapLastError());
        return 0;
    }
    bool written = WriteWholeFile(temp, bytes);
    bool createdByProbe = false;
    if (written) {
        // The old file must be writable itself (a read-only one is not replaced); the
        // probe neither truncates nor replaces it.
        HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
        written = probe != INVALID_HANDLE_VALUE;
        if (written) {
            createdByProbe = GetLastError() != ERROR_ALREADY_EXISTS;
            CloseHandle(probe);
        }
    }
    written = written && MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!written) {
        const LONG code = qel::MapLastError();
        DeleteFileW(temp);
        if (createdByProbe) DeleteFileW(path.c_str());
        ShowFileError(m_hResources, code);
        return 0;
    }
    ClearUnsavedChanges();
    return 1;
}

void CWizardSheet::LoadWizardFile(const std::u16string& path)
{
    // Whatever stops the loading, no template counts as loaded from this file.
    templateName.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ShowFileError(m_hResources, qel::MapLastError());
        return;
    }
    LARGE_INTEGER size{};
    std::vector<std::uint8_t> bytes;
    bool read = GetFileSizeEx(file, &size) != FALSE;
    LONG code = read ? LONG{QERR_OK} : qel::MapLastError();
    // An empty file, or one larger than any archive, holds no wizard.
    if (read && (size.QuadPart == 0 || static_cast<std::uint64_t>(size.QuadPart) > qel::kArchiveMaxBytes)) {
        read = false;
        code = 59;
    }
    if (read) {
        try {
            bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            read = false;
            code = QERR_NO_MEMORY;
        }
    }
    if (read) {
        DWORD got = 0;
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
            read = false;
            code = qel::MapLastError();
        } else if (got != bytes.size()) {
            read = false;  // the file shrank while it was read
            code = 59;
        }
    }
    CloseHandle(file);
    if (!read) {
        ShowFileError(m_hResources, code);
        return;
    }

    try {
        CComPtr<IStream> stream = StreamOf(bytes);
        if (!stream) {
            ShowFileError(m_hResources, QERR_NO_MEMORY);
            return;
        }
        CQelArchive ar(false, "WIZARD");
        if (!ar.Attach(stream)) {
            ShowFileError(m_hResources, 59);
            return;
        }
        Serialize(ar);
    } catch (const CQelArchiveError& e) {
        templateName.clear();
        if (e.code != 0) ShowFileError(m_hResources, 59);
    } catch (const std::bad_alloc&) {
        templateName.clear();
        ShowFileError(m_hResources, 59);
    }
}

std::u16string CWizardSheet::LastImageFolder()
{
    CSettingsKeyW key(SK_ROOT);
    char16_t buffer[1024] = {};
    DWORD size = sizeof buffer - sizeof(char16_t);
    if (!key.QueryValue(HKEY_CURRENT_USER, u"OpenedImagePath", buffer, &size)) return {};
    return std::u16string(buffer);
}
