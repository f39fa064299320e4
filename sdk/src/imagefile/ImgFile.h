// An image file: its path, how many images it holds, which one is current, its image, and
// the raw blocks its format reads and writes. Each format derives its file class (most
// through CRadIRImage, which reads numbered blocks by position) and creates an image of
// its own type.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "QelError.h"
#include "QelObject.h"
#include "imagefile/FileBlock.h"

class CIRImage;
class CQelImage;
class CTextCmtList;

// An item a format read from its file for the analysis or the isotherm list (the
// measurement and isotherm items define it); the file owns them until the lists take them.
class CStoredItem {
public:
    virtual ~CStoredItem() = default;
};
using StoredItemList = std::vector<std::unique_ptr<CStoredItem>>;

// The stored form of a file object: record 1017 with the file's raw data.
inline constexpr DWORD kFileRecordTag = 1017;
inline constexpr DWORD kFileRecordVersion = 1;
// The fixed part of record 1017; the raw data start here.
inline constexpr DWORD kFileRecordFixedSize = 556;
// The path field: 260 UTF-16 units, the path and its terminating 0.
inline constexpr std::size_t kFileRecordPathUnits = 260;

class CImgFile : public CQelObject {
public:
    CImgFile(LONG nType, CQelImage* pImgComp);
    ~CImgFile() override;

    // Creates the file's image (CreateImage) and gives it the image component; 5 when the
    // format gives none. The factory calls it once, right after construction.
    LONG Init();

    // Storing: the file's object (record 1017 with the raw data, unless the type is 0),
    // then the image's. Loading takes the raw data, path, sequence flag and index back and
    // lets the image read its object. A record 1017 that does not hold what it announces
    // throws CQelArchiveError(36).
    void Serialize(CQelArchive& ar) override;

    // ---- virtual operations, in slot order ---------------------------------------------
    virtual LONG GetImageType();
    // CloseAll, OpenFile, ReadImage (0), the image's AttachFileData and LoadImage, then
    // LoadAnalyses and LoadExtras; the first failure closes everything and is returned. A
    // single image is closed again afterwards (its blocks stay in memory).
    virtual LONG Open(LPCWSTR pszPath);
    // The format's writer; 4 when the format writes nothing.
    virtual LONG SaveFile(LPCWSTR pszPath);
    virtual BOOL IsSeqFile();
    // 23 without a path, images or a loaded image; 20 for a single image; 24 for an index
    // at or past the count. A failure closes everything.
    virtual LONG MoveTo(LONG nIndex);
    // A sequence reopens the path (when that fails it is closed and stops being a
    // sequence); then the image is decoded from the blocks held.
    virtual LONG Reattach(LPCWSTR pszPath);
    // Decodes the image again from the blocks held, as a single image.
    virtual LONG ReloadImage();
    // The raw image data as the SDK archive keeps it.
    virtual LONG SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload) = 0;
    virtual DWORD GetRawDataSize() = 0;
    // 4 when nSize is below GetRawDataSize.
    virtual LONG GetRawData(BYTE* pOut, DWORD nSize) = 0;
    // The path of an older state record (when it carries one), then the image's view state.
    virtual LONG ApplyStateRecord(std::span<const BYTE> record);
    // Adds text comments from label/value pairs (base: nothing, 0).
    virtual LONG ParseTextBlock(std::span<const BYTE> data, BOOL bFromFile);
    // The palette block: its type word, its size, its bytes (4 when nSize is below its
    // size). Base: no palette, 0 with the outputs 0.
    virtual LONG GetPaletteType(LONG& nType);
    virtual LONG GetPaletteSize(DWORD& nSize);
    virtual LONG GetPalette(BYTE* pOut, DWORD nSize);
    virtual BOOL HasSoundBlock();
    // 0 without sound.
    virtual LONG GetSoundSize();
    // Base: clears the caller's buffer and returns 28 (no sound).
    virtual LONG GetSound(BYTE* pOut, DWORD nSize);
    virtual LONG GetSoundFormat();
    // Base: 28 (the file takes no sound).
    virtual LONG SetSound(const BYTE* pData, DWORD nSize);
    // Prepare the stored measurements and scale before SaveFile (base 0).
    virtual LONG StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems);
    virtual LONG StoreScale();
    // A new image of the file's type (owned by the caller until Init takes it).
    virtual CIRImage* CreateImage() = 0;
    virtual LONG OpenFile(LPCWSTR pszPath);
    virtual void CloseFile();
    virtual LONG ReadImage(LONG nIndex);
    // Back to a closed file: the image forgets its data, no sequence, no images, no path,
    // description or user comment (the default extension stays), no stored items.
    virtual void CloseAll();
    virtual void ClearStoredItems();
    // Base: clears the text comments without change bits; 0.
    virtual LONG LoadExtras();
    virtual LONG LoadAnalyses();

    // ---- state other parts read -----------------------------------------------------------
    const std::u16string& GetPath() const { return m_strPath; }
    CIRImage* GetImage() const { return m_pImage.get(); }
    CQelImage* GetImageComponent() const { return m_pImgComp; }
    CTextCmtList* GetTextCmtList() const { return m_pTextCmts; }
    // The image component's comment list, which the file fills from its format's comments.
    void SetTextCmtList(CTextCmtList* pList) { m_pTextCmts = pList; }
    LONG GetCurrentIndex() const { return m_nCurrentIndex; }
    LONG GetNumberOfImages() const { return m_nNumImages; }
    const std::u16string& GetDefaultExtension() const { return m_strDefaultExt; }
    const std::u16string& GetDescription() const { return m_strDescription; }
    void SetDescription(std::u16string text) { m_strDescription = std::move(text); }
    const std::u16string& GetUserComment() const { return m_strUserComment; }
    void SetUserComment(std::u16string text) { m_strUserComment = std::move(text); }
    StoredItemList& GetAnaItems() { return m_anaItems; }
    StoredItemList& GetIsoItems() { return m_isoItems; }
    std::vector<std::unique_ptr<CFileBlock>>& GetNamedBlocks() { return m_namedBlocks; }

protected:
    CQelImage* m_pImgComp = nullptr;
    CTextCmtList* m_pTextCmts = nullptr;
    std::unique_ptr<CIRImage> m_pImage;
    LONG m_nType = 0;
    BOOL m_bIsSequence = FALSE;
    LONG m_nCurrentIndex = 0;
    LONG m_nNumImages = 0;
    std::u16string m_strPath;
    std::u16string m_strDefaultExt;
    std::u16string m_strDescription;
    std::u16string m_strUserComment;
    StoredItemList m_anaItems;
    StoredItemList m_isoItems;
    std::vector<std::unique_ptr<CFileBlock>> m_namedBlocks;

private:
    void StoreFileObject(CQelArchive& ar);
    void LoadFileObject(CQelArchive& ar);
};

namespace qelsdk {

// The code of a failed open: the system error's own code, or 2 when it has none.
LONG OpenErrorCode();

}  // namespace qelsdk
