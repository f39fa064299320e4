/*
 * Maps an image type code to the function that builds its file object, then builds and initialises
 * that object. Creators registered at run time sit in a map guarded by a mutex and are asked
 * before the fixed table of built-in formats, so a registration can stand in for a built-in type.
 * CreateImageFile calls the creator, then Init, and hands the object back only when both succeed.
 * Registering a null creator erases the entry, so the built-in row answers again.
 */
#include <map>
#include <memory>
#include <mutex>

#include "QelError.h"
#include "formats/aff/AffFile.h"
#include "formats/aidi/AiDiFile.h"
#include "formats/fff/FffFile.h"
#include "formats/fixed/FixedFile.h"
#include "formats/jpeg/JpegFile.h"
#include "formats/stg/StgFile.h"
#include "formats/tiff/TiffFile.h"
#include "imagefile/ImageTypeDetector.h"
#include "imagefile/ImgFile.h"

namespace {

// The formats' file classes by type; a format adds its row when it is built.
struct FactoryRow {
    LONG type;
    ImageFileCreator create;
};
constexpr FactoryRow kFormats[] = {
    {QIMG_FIXED, &CreateFixedFile},
    {QIMG_AFF, &CreateAffFile},
    {QIMG_AFF_SEQ, &CreateAffFile},
    {QIMG_DI, &CreateAiDiFile},
    {QIMG_AI, &CreateAiDiFile},
    {QIMG_TIFF32, &CreateTiffFile},
    {QIMG_TIFF33, &CreateTiffFile},
    {QIMG_TIFF35, &CreateTiffFile},
    {QIMG_TIFF36, &CreateTiffFile},
    {QIMG_STG, &CreateStgFile},
    {QIMG_FFF, &CreateFffFile},
    {QIMG_RJPEG, &CreateJpegFile},
};

struct Registered {
    std::mutex lock;
    std::map<LONG, ImageFileCreator> creators;
};

Registered& registered()
{
    // The registry is made with new and never destroyed, so a lookup or registration made while
    // static objects are being torn down still finds it.
    static Registered* instance = new Registered;
    return *instance;
}

// The lock is held only for the map lookup; the constant table needs none.
ImageFileCreator creator_for(LONG nType)
{
    {
        Registered& r = registered();
        std::lock_guard guard(r.lock);
        auto it = r.creators.find(nType);
        if (it != r.creators.end()) return it->second;
    }
    for (const FactoryRow& row : kFormats)
        if (row.type == nType) return row.create;
    return nullptr;
}

}  // namespace

CImgFile* CreateImageFile(LONG nType, CQelImage* pImgComp)
{
    const ImageFileCreator create = creator_for(nType);
    if (!create) return nullptr;
    std::unique_ptr<CImgFile> file(create(nType, pImgComp));
    // A creator that returns null, or an object whose Init fails, yields null; the unique_ptr
    // deletes the failed object.
    if (!file || file->Init() != QERR_OK) return nullptr;
    return file.release();
}

namespace qelsdk {

void RegisterImageFileType(LONG nType, ImageFileCreator create)
{
    Registered& r = registered();
    std::lock_guard guard(r.lock);
    if (create)
        r.creators[nType] = create;
    else
        r.creators.erase(nType);
}

}  // namespace qelsdk
