// The image component: opening, closing and stepping through files, saving, the hints it
// posts, its object in the SDK archive and the items of the older raw stream.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "ImageCompTestSupport.h"
#include "QelError.h"
#include "comments/TextCmtList.h"
#include "image/IRImage.h"
#include "imagecomp/StoredItemsSource.h"
#include "imagefile/ImgFile.h"
#include "imagefile/LogoFile.h"
#include "radiometry/QelObjParams.h"
#include "scale/QelScale.h"

namespace {

using namespace imagecomptest;
using sdktest::ArchiveBuilder;

// Bits that every hint announcing a newly shown image must carry. The tests mask the hint's events
// with them, so further bits are allowed.
constexpr DWORD kNewImageBits = UEV_NEW_IMAGE | UEV_IMG_DATA | UEV_OBJPAR;

// Reports the type of the file shown: 0 while the logo is shown, kType once a test file is open.
LONG TypeShown(Rig& rig)
{
    LONG type = -1, error = -1;
    EXPECT_HR(S_OK, rig.Itf().GetImageType(nullptr, &type, &error));
    EXPECT_EQ(QERR_OK, error);
    return type;
}

// The smallest value of the image shown: 100 + 10 k for frame k of the test format.
double MinShown(Rig& rig)
{
    double value = -1.0;
    SHORT state = -1;
    LONG error = -1;
    // Output item 2 is the image's smallest value. Frame 0 of the test format holds 1000 at least,
    // which reads as 100.
    EXPECT_HR(S_OK, rig.Itf().GetImageInfoAsOutput(2, &value, &state, &error));
    EXPECT_EQ(QERR_OK, error);
    return value;
}

LONG Position(Rig& rig)
{
    LONG index = -1;
    EXPECT_HR(S_OK, rig.Itf().GetCurImgSeqPos(&index));
    return index;
}

LONG Images(Rig& rig)
{
    LONG n = -1;
    EXPECT_HR(S_OK, rig.Itf().GetNumberOfImages(&n));
    return n;
}

SHORT IsSequence(Rig& rig)
{
    SHORT seq = -1;
    EXPECT_HR(S_OK, rig.Itf().IsSeqFile(&seq));
    return seq;
}

enum class Move { First, Next, Prev, Last, To, By };

// Maps each move onto the matching interface method. To takes arg as an index and By takes it as
// an offset. The HRESULT must be S_OK; the move's result is returned from error.
LONG Step(Rig& rig, Move move, LONG arg)
{
    LONG error = -1;
    IQelImage6& itf = rig.Itf();
    switch (move) {
    case Move::First: EXPECT_HR(S_OK, itf.MoveFirst(&error)); break;
    case Move::Next: EXPECT_HR(S_OK, itf.MoveNext(&error)); break;
    case Move::Prev: EXPECT_HR(S_OK, itf.MovePrev(&error)); break;
    case Move::Last: EXPECT_HR(S_OK, itf.MoveLast(&error)); break;
    case Move::To: EXPECT_HR(S_OK, itf.MoveTo(arg, &error)); break;
    case Move::By: EXPECT_HR(S_OK, itf.MoveNumImages(arg, &error)); break;
    }
    return error;
}

// ---- construction -------------------------------------------------------------------------

TEST(ImageComponent, StartsWithTheLogoInFahrenheitAndFeetAndNothingToReport)
{
    Rig rig;
    // A fresh rig shows the logo, so there is no current file, and GetFile falls back to the logo
    // file.
    EXPECT_EQ(0, TypeShown(rig));
    EXPECT_EQ(nullptr, rig.image.GetCurrentFile());
    EXPECT_EQ(rig.image.GetLogoFile(), rig.image.GetFile());
    SHORT v = -1;
    EXPECT_HR(S_OK, rig.Itf().get_TempUnit(&v));
    EXPECT_EQ(TUNIT_F, v);
    EXPECT_HR(S_OK, rig.Itf().get_PrefOutputType(&v));
    EXPECT_EQ(OUT_TEMP, v);
    EXPECT_HR(S_OK, rig.Itf().get_DistUnit(&v));
    EXPECT_EQ(DUNIT_FT, v);
    EXPECT_HR(S_OK, rig.Itf().get_UseObjParOfNewImg(&v));
    EXPECT_EQ(1, v);
    EXPECT_HR(S_OK, rig.Itf().get_UseAnalysisOfNewImg(&v));
    EXPECT_EQ(1, v);
    EXPECT_EQ(DUNIT_FT, rig.image.GetObjParams().GetDistUnit());
    // The logo, the scale and the comments hold no pending change.
    EXPECT_EQ(0u, rig.image.GetLogoImage()->GetPendingEvents());
    EXPECT_EQ(0u, rig.image.GetQelScale()->GetEvents());
    EXPECT_EQ(0u, rig.image.GetTextCmtList().GetChanges());
    EXPECT_EQ(0u, rig.HintCount());
}

// ---- opening -------------------------------------------------------------------------------

TEST(ImageComponent, OpensAFileAndPostsOneHintWithTheNewImagesBits)
{
    Rig rig;
    const std::u16string path = rig.Write("one.imc", SequenceBytes(1));
    EXPECT_EQ(QERR_OK, rig.Open(path));
    EXPECT_EQ(kType, TypeShown(rig));
    ASSERT_NE(nullptr, rig.image.GetCurrentFile());
    EXPECT_EQ(rig.image.GetCurrentFile()->GetImage(), rig.image.GetImage());
    // Frame 0's smallest sample, 1000, reads as 100.
    EXPECT_EQ(100.0, MinShown(rig));
    EXPECT_EQ(0, IsSequence(rig));
    EXPECT_EQ(1, Images(rig));
    const auto hints = rig.Hints();
    ASSERT_EQ(1u, hints.size());
    EXPECT_EQ(UPD_IMAGE, hints[0].nMsg);
    EXPECT_EQ(kNewImageBits, hints[0].nEvents & kNewImageBits);
    EXPECT_EQ(0, hints[0].wParam);
    EXPECT_EQ(0, hints[0].lParam);
    // Everything that was pending went with the hint.
    EXPECT_EQ(0u, rig.image.GetImage()->GetPendingEvents());
    EXPECT_EQ(0u, rig.image.GetQelScale()->GetEvents());
    // The new image has the component's settings.
    CIRImage& image = *rig.image.GetImage();
    EXPECT_EQ(rig.image.GetQelScale(), image.GetScale());
    EXPECT_EQ(&rig.image.GetObjParams(), image.GetObjParams());
    // The image takes the component's preferred output code; AcceptOutputType passes codes below
    // 20 through unchanged.
    EXPECT_EQ(1, image.GetOutputType());
    EXPECT_EQ(DUNIT_FT, image.GetDistUnit());
    // The shared scale now points at the new image rather than the logo.
    EXPECT_EQ(&image, rig.image.GetQelScale()->GetImage());
}

TEST(ImageComponent, AnEmptyPathClosesTheFileAndShowsTheLogo)
{
    Rig rig;
    ASSERT_EQ(QERR_OK, rig.Open(rig.Write("one.imc", SequenceBytes(1))));
    // A comment is added so the close has something to delete.
    ASSERT_EQ(QERR_OK, rig.image.GetTextCmtList().Add(u"Note", u"x", false));
    EXPECT_EQ(QERR_OK, rig.Open(u""));
    EXPECT_EQ(0, TypeShown(rig));
    EXPECT_EQ(nullptr, rig.image.GetCurrentFile());
    EXPECT_EQ(0, rig.image.GetTextCmtList().GetCount());
    const auto hints = rig.Hints();
    // One hint for the open and one for the close. The close also reports the deleted comment.
    ASSERT_EQ(2u, hints.size());
    EXPECT_EQ(kNewImageBits, hints[1].nEvents & kNewImageBits);
    EXPECT_EQ(UEV_CMT_DELETED, hints[1].nEvents & UEV_CMT_DELETED);
    // After the close the scale is bound to the logo image again.
    EXPECT_EQ(rig.image.GetLogoImage(), rig.image.GetQelScale()->GetImage());
}

TEST(ImageComponent, AFileThatCannotBeOpenedChangesNothing)
{
    struct Case {
        const char* name;
        std::function<std::u16string(Rig&)> path;
        LONG expected;
    };
    const Case cases[] = {
        {"no format recognises it", [](Rig& r) { return r.Write("text.txt", Bytes(100, 'x')); }, QERR_UNKNOWN_FORMAT},
        {"no such file", [](Rig& r) { return r.dir.wide("missing.imc"); }, QERR_OPEN_FAILED},
        // Detected by its size and first byte, but its head announces no frames.
        {"broken inside", [](Rig& r) { return r.Write("broken.imc", BrokenBytes()); }, QERR_BAD_FORMAT},
    };
    // Each case starts from the same state: a three-frame sequence at frame 1, one comment and
    // emissivity 0.5. That makes any change made by the failed open visible.
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_EQ(QERR_OK, rig.Open(rig.Write("seq.imc", SequenceBytes(3)))) << c.name;
        ASSERT_EQ(QERR_OK, Step(rig, Move::Next, 0)) << c.name;
        ASSERT_EQ(QERR_OK, rig.image.GetTextCmtList().Add(u"Note", u"kept", false)) << c.name;
        ASSERT_EQ(QERR_OK, rig.image.GetObjParams().SetEmissivity(0.5)) << c.name;
        CImgFile* before = rig.image.GetCurrentFile();
        const size_t hints = rig.HintCount();

        EXPECT_EQ(c.expected, rig.Open(c.path(rig))) << c.name;

        // The image shown, its place in the sequence, its comments and parameters stay.
        EXPECT_EQ(before, rig.image.GetCurrentFile()) << c.name;
        EXPECT_EQ(1, Position(rig)) << c.name;
        // Frame 1's smallest value is 1100 / 10 = 110.
        EXPECT_EQ(110.0, MinShown(rig)) << c.name;
        EXPECT_EQ(1, rig.image.GetTextCmtList().GetCount()) << c.name;
        EXPECT_EQ(0.5f, rig.image.GetObjParams().GetEmissivity()) << c.name;
        EXPECT_EQ(rig.image.GetImage(), rig.image.GetQelScale()->GetImage()) << c.name;
        EXPECT_EQ(hints, rig.HintCount()) << c.name;
        // The sequence still steps.
        LONG error = -1;
        // Frame 2 still exists, so the old sequence can move on.
        EXPECT_HR(S_OK, rig.Itf().MoveNext(&error));
        EXPECT_EQ(QERR_OK, error) << c.name;
    }
}

TEST(ImageComponent, ASecondFileOfTheSameFormatReplacesTheFirstWithOneHint)
{
    Rig rig;
    ASSERT_EQ(QERR_OK, rig.Open(rig.Write("a.imc", SequenceBytes(3))));
    const size_t hints = rig.HintCount();
    EXPECT_EQ(QERR_OK, rig.Open(rig.Write("b.imc", SequenceBytes(1))));
    // Replacing a file posts one hint, not a close followed by an open.
    EXPECT_EQ(hints + 1, rig.HintCount());
    EXPECT_EQ(0, IsSequence(rig));
    EXPECT_EQ(rig.dir.wide("b.imc"), rig.image.GetCurrentFile()->GetPath());
}

// ---- stepping --------------------------------------------------------------------------------

TEST(ImageComponent, StepsThroughASequenceWithinItsEnds)
{
    // The cases run in order, each starting where the one before left off. The index column traces
    // 0 → 1 → 2, then clamps, jumps and fails within the three frames.
    Rig rig;
    ASSERT_EQ(QERR_OK, rig.Open(rig.Write("seq.imc", SequenceBytes(3))));
    EXPECT_EQ(1, IsSequence(rig));
    EXPECT_EQ(3, Images(rig));
    struct Case {
        const char* name;
        Move move;
        LONG arg;
        LONG expected;
        LONG index;
    };
    const Case cases[] = {
        {"next", Move::Next, 0, QERR_OK, 1},
        {"next again", Move::Next, 0, QERR_OK, 2},
        {"next at the last", Move::Next, 0, QERR_NO_NEXT_IMAGE, 2},
        {"forward by one at the last", Move::By, 1, QERR_NO_NEXT_IMAGE, 2},
        {"first", Move::First, 0, QERR_OK, 0},
        {"previous at the first", Move::Prev, 0, QERR_NO_PREV_IMAGE, 0},
        {"back by one at the first", Move::By, -1, QERR_NO_NEXT_IMAGE, 0},
        {"to the count", Move::To, 3, QERR_NO_NEXT_IMAGE, 0},
        {"to -1", Move::To, -1, QERR_NO_NEXT_IMAGE, 0},
        {"forward by five stops at the last", Move::By, 5, QERR_OK, 2},
        {"back by nine stops at the first", Move::By, -9, QERR_OK, 0},
        {"last", Move::Last, 0, QERR_OK, 2},
        {"previous", Move::Prev, 0, QERR_OK, 1},
        {"to 0", Move::To, 0, QERR_OK, 0},
        {"by 0 reads the image again", Move::By, 0, QERR_OK, 0},
    };
    for (const Case& c : cases) {
        const size_t hints = rig.HintCount();
        EXPECT_EQ(c.expected, Step(rig, c.move, c.arg)) << c.name;
        EXPECT_EQ(c.index, Position(rig)) << c.name;
        // The frame's index shows in its data: index 2 gives 100 + 20 = 120.
        EXPECT_EQ(100.0 + 10.0 * c.index, MinShown(rig)) << c.name;
        // A move that did not happen tells nobody.
        EXPECT_EQ(hints + (c.expected == QERR_OK ? 1 : 0), rig.HintCount()) << c.name;
        if (c.expected == QERR_OK) {
            EXPECT_EQ(UEV_IMG_DATA, rig.Hints().back().nEvents & UEV_IMG_DATA) << c.name;
        }
    }
}

TEST(ImageComponent, ASingleImageAndTheLogoCannotBeSteppedThrough)
{
    // First, Last and To give QERR_SINGLE_IMAGE on a single image, while the relative moves give
    // no next or previous image.
    const struct {
        Move move;
        LONG arg;
        LONG onSingle;
    } cases[] = {
        {Move::First, 0, QERR_SINGLE_IMAGE}, {Move::Last, 0, QERR_SINGLE_IMAGE},  {Move::To, 0, QERR_SINGLE_IMAGE},
        {Move::Next, 0, QERR_NO_NEXT_IMAGE}, {Move::Prev, 0, QERR_NO_PREV_IMAGE}, {Move::By, 1, QERR_NO_NEXT_IMAGE},
    };
    Rig single;
    ASSERT_EQ(QERR_OK, single.Open(single.Write("one.imc", SequenceBytes(1))));
    // This rig never opens a file, so it shows the logo throughout.
    Rig logo;
    for (const auto& c : cases) {
        const size_t singleHints = single.HintCount();
        EXPECT_EQ(c.onSingle, Step(single, c.move, c.arg)) << static_cast<int>(c.move);
        EXPECT_EQ(singleHints, single.HintCount());
        // A refused move keeps the single image shown.
        EXPECT_EQ(kType, TypeShown(single));

        // The logo holds no images: every move gives 23 and brings the logo back anew.
        const size_t logoHints = logo.HintCount();
        EXPECT_EQ(QERR_NO_FILE, Step(logo, c.move, c.arg)) << static_cast<int>(c.move);
        // Unlike the single image, the logo posts one hint per move even though the move fails.
        ASSERT_EQ(logoHints + 1, logo.HintCount());
        EXPECT_EQ(kNewImageBits, logo.Hints().back().nEvents & kNewImageBits);
    }
}

TEST(ImageComponent, AFrameThatCannotBeReadClosesTheSequenceAndShowsTheLogo)
{
    Rig rig;
    const std::u16string path = rig.Write("seq.imc", SequenceBytes(3));
    ASSERT_EQ(QERR_OK, rig.Open(path));
    // The file loses its last frames while it is open.
    std::filesystem::resize_file(rig.dir / "seq.imc", 40);
    const size_t hints = rig.HintCount();
    EXPECT_EQ(QERR_BAD_FORMAT, Step(rig, Move::Next, 0));
    // The failed read closes the sequence and falls back to the logo, with one new-image hint.
    EXPECT_EQ(0, TypeShown(rig));
    ASSERT_EQ(hints + 1, rig.HintCount());
    EXPECT_EQ(kNewImageBits, rig.Hints().back().nEvents & kNewImageBits);
}

// ---- saving ---------------------------------------------------------------------------------

// A component that keeps measurements and hands them to a saved file.
class FakeAnalyses : public CQelObject, public IStoredAnalysesSource {
public:
    // Registered as the analysis component. Each export replaces the list with two empty items.
    FakeAnalyses() : CQelObject(COMP_ANALYSIS) {}
    void ExportToImage(StoredItemList& items) override
    {
        items.clear();
        items.push_back(std::make_unique<CStoredItem>());
        items.push_back(std::make_unique<CStoredItem>());
    }
};

TEST(ImageComponent, SavesTheImageFileInItsFormat)
{
    Rig rig;
    FakeAnalyses analyses;
    // Added to the rig's document; the save below reports its two items.
    rig.doc.AddComponent(&analyses);
    ASSERT_EQ(QERR_OK, rig.Open(rig.Write("seq.imc", SequenceBytes(3))));
    ASSERT_EQ(QERR_OK, Step(rig, Move::Next, 0));
    // The counters are static and shared by every test, so the count is reset before it is
    // checked.
    CCompTestFile::storeCalls = 0;
    const std::u16string target = rig.dir.wide("saved.imc");
    CComBSTR path(target);
    LONG error = -1;
    const size_t hints = rig.HintCount();
    EXPECT_HR(S_OK, rig.Itf().SaveImgFile(path, SAVE_RADIOMETRIC, &error));
    EXPECT_EQ(QERR_OK, error);
    EXPECT_EQ(1, CCompTestFile::storeCalls);
    // The measurements go along; without a bitmap component there are no isotherms.
    EXPECT_EQ(2u, CCompTestFile::storedAnalyses);
    EXPECT_EQ(0u, CCompTestFile::storedIsotherms);
    ASSERT_EQ(hints + 1, rig.HintCount());
    EXPECT_EQ(UEV_SAVED, rig.Hints().back().nEvents & UEV_SAVED);
    // The file holds the frame shown and opens as an image of its own.
    EXPECT_EQ(kFileSize, imgfiletest::LoadBytes((rig.dir / "saved.imc").string()).size());
    Rig other;
    EXPECT_EQ(QERR_OK, other.Open(target));
    // The frame shown when saving was frame 1, so the one-frame file reads 110 at its frame 0.
    EXPECT_EQ(110.0, MinShown(other));
}

TEST(ImageComponent, RefusesToSaveTheLogoOrAnUnknownKind)
{
    Rig rig;
    CComBSTR path(rig.dir.wide("x.imc"));
    LONG error = -1;
    // Nothing is open yet, so the logo is shown and saving fails.
    EXPECT_HR(S_OK, rig.Itf().SaveImgFile(path, SAVE_RADIOMETRIC, &error));
    EXPECT_EQ(QERR_FAILED, error);
    ASSERT_EQ(QERR_OK, rig.Open(rig.Write("one.imc", SequenceBytes(1))));
    const size_t hints = rig.HintCount();
    // Kinds 0, 5 and -1 are not accepted save kinds.
    for (SHORT kind : {SHORT{0}, SHORT{5}, SHORT{-1}}) {
        EXPECT_HR(S_OK, rig.Itf().SaveImgFile(path, kind, &error));
        EXPECT_EQ(QERR_FAILED, error) << kind;
    }
    // Without a bitmap component there is no bitmap to write.
    EXPECT_HR(S_OK, rig.Itf().SaveImgFile(path, SAVE_BITMAP, &error));
    EXPECT_EQ(QERR_FAILED, error);
    // Refused saves post no hint and create no file.
    EXPECT_EQ(hints, rig.HintCount());
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "x.imc"));
}

// ---- hint 105 ---------------------------------------------------------------------------------

TEST(ImageComponent, AddsItsPendingBitsToTheLoadedHint)
{
    Rig rig;
    LONG error = -1;
    CComBSTR label(u"Note"), value(u"v");
    // Adding a comment posts nothing by itself; the change stays pending, as the zero count
    // confirms.
    EXPECT_HR(S_OK, rig.Itf().AddTextCmtEx(label, value, 0, &error));
    ASSERT_EQ(0u, rig.HintCount());
    rig.image.GetLogoImage()->AddEvents(UEV_OUTPUT);
    // When a loaded hint passes through, the component adds its pending comment and image bits to
    // it, and exactly those.
    rig.evm.PostHint(nullptr, UPD_LOADED, 0, 0, 0);
    const auto hints = rig.Hints();
    ASSERT_EQ(1u, hints.size());
    EXPECT_EQ(UPD_LOADED, hints[0].nMsg);
    EXPECT_EQ(UEV_CMT_ADDED | UEV_OUTPUT, hints[0].nEvents);
    // Adding the bits to the hint clears them at their sources.
    EXPECT_EQ(0u, rig.image.GetTextCmtList().GetChanges());
    EXPECT_EQ(0u, rig.image.GetLogoImage()->GetPendingEvents());
    // Other hints leave the bits alone.
    rig.image.GetLogoImage()->AddEvents(UEV_OUTPUT);
    rig.evm.PostHint(nullptr, UPD_PALETTE, 0, 0, 0);
    // A palette hint carries none of the pending bits.
    EXPECT_EQ(0u, rig.Hints().back().nEvents);
}

// ---- the component's object in the SDK archive -----------------------------------------------

// The bytes an object writes, as they stand inside an archive.
Bytes ObjectBytes(const std::function<void(CQelArchive&)>& write)
{
    // The archive lives in its own scope, so it is finished and destroyed before the stream's
    // bytes are read. Uncontainer then takes off the container around the object bytes.
    CComPtr<IStream> stream = sdktest::StreamOf({});
    {
        CQelArchive ar(true, "IRSDK");
        EXPECT_TRUE(ar.Attach(stream));
        write(ar);
        ar.Finish();
    }
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

// The settings record as its table gives it, field by field.
Bytes SettingsRecord(std::uint32_t type, std::uint32_t pref, std::uint32_t dist, std::uint16_t useObjPar,
                     std::uint32_t useAnalysis, std::uint32_t carried, std::uint32_t size = 42)
{
    // At the default size the fields end at 38 + 4 = 42. A smaller size truncates the record, so
    // 40 cuts off the carried word.
    qel::ByteWriter w;
    w.u32(size);        // 0: size
    w.u32(1000);        // 4: tag
    w.u32(1);           // 8: version
    w.u32(0);           // 12
    w.u32(0);           // 16
    w.u32(type);        // 20: type of the file shown
    w.u32(pref);        // 24: preferred output code
    w.u32(dist);        // 28: distance unit
    w.u16(useObjPar);   // 32: UseObjParOfNewImg (i16)
    w.u32(useAnalysis); // 34: UseAnalysisOfNewImg
    w.u32(carried);     // 38: the carried state word
    Bytes b = w.take();
    // Pads with zeros up to size, or cuts the record down to it.
    b.resize(size, 0);
    return b;
}

// Begin, the marker of component 3, the component's object, end: as the SDK archive holds it.
Bytes InSdkArchive(const Bytes& object)
{
    ArchiveBuilder b;
    b.Begin().Marker(3).Raw(object).End();
    return b.bytes();
}

TEST(ImageComponentArchive, StoresItsObjectAsTheTablesGiveIt)
{
    // The expected object is built from the component's own serializers. The test therefore checks
    // only their order, the 42-byte settings header and the closing record.
    Rig rig;
    const Bytes params = ObjectBytes([&](CQelArchive& ar) { rig.image.GetObjParams().Serialize(ar); });
    const Bytes scale = ObjectBytes([&](CQelArchive& ar) { rig.image.GetQelScale()->Serialize(ar); });
    const Bytes comments = ObjectBytes([&](CQelArchive& ar) { rig.image.GetTextCmtList().SerializeList(ar); });
    const Bytes logo = ObjectBytes([&](CQelArchive& ar) { rig.image.GetLogoFile()->Serialize(ar); });
    ArchiveBuilder object;
    object.Begin()
        .Record(1012, 1).Raw(params)       // marker, then the object parameters
        .Record(1013, 1).Raw(scale)        // marker, then the scale
        .Record(1011, 1).Raw(comments)     // marker, then the text comments
        .Header(102, 42).Raw(SettingsRecord(0 /* the logo */, 1, 1, 1, 1, 1))
        .Raw(logo)                         // the logo file's objects
        .Record(101, 0);                   // stands in for the end: no end header follows
    EXPECT_BYTES(InSdkArchive(object.bytes()), imgfiletest::StoreInArchive(rig.image));
}

TEST(ImageComponentArchive, LoadsSettingsAndCommentsFromHandWrittenBytes)
{
    Rig rig;
    const Bytes label = qel::CStringRecord(u"Building").Bytes();
    const Bytes value = qel::CStringRecord(u"North wall").Bytes();
    const Bytes fileValue = qel::CStringRecord(u"").Bytes();
    qel::ByteWriter entry;
    // The entry record is 5 × 4 + 2 = 22 bytes, matching the header length 22: size 22, tag 1000,
    // version 1 and two zeros.
    for (std::uint32_t v : {22u, 1000u, 1u, 0u, 0u}) entry.u32(v);
    entry.u16(0);  // not from the file
    ArchiveBuilder object;
    object.Begin()
        .Record(1011, 1)
        .Begin()
        .Record(1000, 0, 1 /* entries */, 0)
        .Header(102, 22).Raw(entry.take())
        .Header(102, static_cast<std::uint32_t>(label.size())).Raw(label)
        .Header(102, static_cast<std::uint32_t>(value.size())).Raw(value)
        .Header(102, static_cast<std::uint32_t>(fileValue.size())).Raw(fileValue)
        .End()
        .Header(102, 42).Raw(SettingsRecord(0, 2 /* kelvin */, 0 /* metres */, 0xFFFF, 0, 7))
        .Raw(ObjectBytes([&](CQelArchive& ar) { rig.image.GetLogoFile()->Serialize(ar); }))
        .Record(101, 0);
    ASSERT_EQ(QERR_OK, imgfiletest::LoadFromArchive(rig.image, InSdkArchive(object.bytes())));

    SHORT v = -1;
    EXPECT_HR(S_OK, rig.Itf().get_TempUnit(&v));
    EXPECT_EQ(TUNIT_K, v);
    EXPECT_HR(S_OK, rig.Itf().get_DistUnit(&v));
    EXPECT_EQ(DUNIT_M, v);
    EXPECT_EQ(DUNIT_M, rig.image.GetObjParams().GetDistUnit());
    // A 16-bit flag is sign-extended; any value but 0 reads as set.
    EXPECT_NE(0, rig.image.GetUseObjParOfNewImg());
    EXPECT_HR(S_OK, rig.Itf().get_UseObjParOfNewImg(&v));
    EXPECT_EQ(1, v);
    EXPECT_HR(S_OK, rig.Itf().get_UseAnalysisOfNewImg(&v));
    EXPECT_EQ(0, v);
    EXPECT_EQ(0, TypeShown(rig));
    std::u16string text;
    // The lowercase lookup finds "Building", so names match regardless of case.
    EXPECT_EQ(QERR_OK, rig.image.GetTextCmtList().GetByName(u"building", text));
    EXPECT_EQ(u"North wall", text);
    // The carried word goes back as it came.
    const Bytes stored = imgfiletest::StoreInArchive(rig.image);
    const Bytes settings = SettingsRecord(0, 2, 0, 0xFFFF, 0, 7);
    // The stored archive holds a settings record byte for byte equal to the loaded one, including
    // 0xFFFF and 7.
    EXPECT_NE(std::search(stored.begin(), stored.end(), settings.begin(), settings.end()), stored.end());
}

TEST(ImageComponentArchive, RefusesASettingsRecordShorterThanItsFields)
{
    Rig rig;
    ArchiveBuilder object;
    // At 40 bytes the carried word at 38 is cut in half, so the load is refused.
    object.Begin().Header(102, 40).Raw(SettingsRecord(0, 0, 0, 0, 0, 0, 40)).Record(101, 0);
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, imgfiletest::LoadFromArchive(rig.image, InSdkArchive(object.bytes())));
}

TEST(ImageComponentArchive, AStoredTypeWithoutAFormatShowsTheLogo)
{
    Rig rig;
    ASSERT_EQ(QERR_OK, rig.Open(rig.Write("one.imc", SequenceBytes(1))));
    ArchiveBuilder object;
    object.Begin()
        .Header(102, 42).Raw(SettingsRecord(77, 1, 1, 1, 1, 1))
        .Begin().Record(1017, 1, 0, 0, {0, 0}).End()  // the unknown format's objects
        .Begin().Record(1001, 1).End()
        .Record(101, 0);
    EXPECT_EQ(QERR_OK, imgfiletest::LoadFromArchive(rig.image, InSdkArchive(object.bytes())));
    EXPECT_EQ(0, TypeShown(rig));
    EXPECT_EQ(nullptr, rig.image.GetCurrentFile());
}

TEST(ImageComponentArchive, ASingleImageComesBackFromItsStoredData)
{
    Bytes archive;
    {
        // The first rig is destroyed before loading, so only the archive carries the image into
        // the second rig.
        Rig rig;
        ASSERT_EQ(QERR_OK, rig.Open(rig.Write("one.imc", SequenceBytes(1))));
        archive = imgfiletest::StoreInArchive(rig.image);
    }
    // The file is gone; the archive holds all that is shown.
    Rig rig;
    ASSERT_EQ(QERR_OK, imgfiletest::LoadFromArchive(rig.image, archive));
    EXPECT_EQ(kType, TypeShown(rig));
    EXPECT_EQ(100.0, MinShown(rig));
    EXPECT_EQ(0, IsSequence(rig));
}

TEST(ImageComponentArchive, ASequenceIsBoundToItsFileAgainOnlyWhenThatIsSafe)
{
    struct Case {
        const char* name;
        // How the sequence was opened (the path stored), and what happens to it afterwards.
        std::function<std::u16string(Rig&)> open;
        std::function<void(Rig&)> after;
        bool rebound;
    };
    const Case cases[] = {
        {"the file is still there", [](Rig& r) { return r.dir.wide("seq.imc"); }, [](Rig&) {}, true},
        {"the file was deleted", [](Rig& r) { return r.dir.wide("seq.imc"); },
         [](Rig& r) { std::filesystem::remove(r.dir / "seq.imc"); }, false},
        {"another format now has the path", [](Rig& r) { return r.dir.wide("seq.imc"); },
         [](Rig& r) { r.Write("seq.imc", Bytes(100, 'x')); }, false},
        // A path naming a share is not followed from a stored document.
        {"a path that is not plain", [](Rig& r) { return u"/" + r.dir.wide("seq.imc"); }, [](Rig&) {}, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Write("seq.imc", SequenceBytes(3));
        ASSERT_EQ(QERR_OK, rig.Open(c.open(rig))) << c.name;
        ASSERT_EQ(QERR_OK, Step(rig, Move::Next, 0)) << c.name;
        // The archive is taken at frame 1, before after() changes the file.
        const Bytes archive = imgfiletest::StoreInArchive(rig.image);
        c.after(rig);

        Rig loaded;
        ASSERT_EQ(QERR_OK, imgfiletest::LoadFromArchive(loaded.image, archive)) << c.name;
        // The stored frame is shown either way.
        EXPECT_EQ(110.0, MinShown(loaded)) << c.name;
        EXPECT_EQ(c.rebound ? 1 : 0, IsSequence(loaded)) << c.name;
        EXPECT_EQ(c.rebound ? 3 : 0, Images(loaded)) << c.name;
        if (c.rebound) {
            EXPECT_EQ(QERR_OK, Step(loaded, Move::Next, 0)) << c.name;
            // Bound again, the sequence moves on to frame 2, which reads 120.
            EXPECT_EQ(120.0, MinShown(loaded)) << c.name;
        } else {
            // A restored image that is no longer bound holds no images to step to, and stays.
            EXPECT_EQ(QERR_NO_FILE, Step(loaded, Move::Next, 0)) << c.name;
            EXPECT_EQ(kType, TypeShown(loaded)) << c.name;
        }
    }
}

// ---- the older raw stream ----------------------------------------------------------------------

// An item header: u16 id at 4, the magic at 10.
Bytes ItemHeader(std::uint16_t id, std::uint32_t magic = 0x524b4f56)
{
    // An 18-byte item header: u32 0 at offset 0, the id at 4, u32 0 at 6, magic at 10 and u32 0 at
    // 14.
    qel::ByteWriter w;
    w.u32(0);
    w.u16(id);
    w.u32(0);
    w.u32(magic);
    w.u32(0);
    return w.take();
}

// A sized block: the total length (4 + n), then the n bytes.
Bytes Sized(const Bytes& payload)
{
    // An 8-byte payload, for example, gets the prefix 12.
    qel::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(payload.size() + 4));
    w.bytes(payload);
    return w.take();
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Returns the component's result for one item read from the bytes.
LONG LegacyLoad(Rig& rig, const Bytes& bytes)
{
    CComPtr<IStream> stream = sdktest::StreamOf(bytes);
    CLegacyStream legacy(stream, false);
    return rig.image.LegacyLoad(legacy);
}

// The older settings record: the fields at their offsets, raw data where it says.
struct OldSettings {
    // With the defaults, length 38 ends right after useAnalysis at 34 + 4, and no raw data follow.
    std::uint32_t version = 1;
    std::uint32_t rawOffset = 0;
    std::uint32_t type = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t pref = 0;
    std::uint32_t dist = 0;
    std::uint16_t useObjPar = 1;
    std::uint32_t useAnalysis = 1;
    std::size_t length = 38;
    std::uint32_t carried = 0;
    Bytes raw = {};
};

Bytes OldSettingsBlock(const OldSettings& s)
{
    qel::ByteWriter w;
    w.u32(0);              // 0: the block length (patched)
    w.u32(s.version);      // 4
    w.u32(s.rawOffset);    // 8
    w.u32(s.type);         // 12
    w.u32(s.rawSize);      // 16
    w.u32(0);              // 20
    w.u32(s.pref);         // 24
    w.u32(s.dist);         // 28
    w.u16(s.useObjPar);    // 32
    w.u32(s.useAnalysis);  // 34
    Bytes b = w.take();
    // Zeros extend the block to length. It is never cut below the 38 bytes of fields.
    b.resize(std::max(s.length, b.size()), 0);
    // The carried word sits at 568 to 571 in little-endian order, and is written only when the
    // block reaches 572 bytes.
    if (b.size() >= 572) {
        for (int i = 0; i < 4; ++i) b[568 + i] = static_cast<std::uint8_t>(s.carried >> (8 * i));
    }
    // Raw data follow the padded block, so with length 38 a rawOffset of 38 points at their first
    // byte.
    b.insert(b.end(), s.raw.begin(), s.raw.end());
    const auto n = static_cast<std::uint32_t>(b.size());
    // The length at offset 0 counts the raw data too.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(n >> (8 * i));
    return b;
}

// The pixel block of one test frame (what the format keeps as its raw data).
Bytes FramePixels()
{
    const Bytes file = SequenceBytes(1);
    // Bytes 16 to 43 of the file: width, height and 12 samples, the 28-byte frame block.
    return Bytes(file.begin() + 16, file.begin() + 16 + 4 + 2 * 12);
}

TEST(ImageComponentLegacy, RefusesSettingsWhoseFieldsLie)
{
    const Bytes pixels = FramePixels();
    struct Case {
        const char* name;
        OldSettings s;
    };
    const Case cases[] = {
        {"raw data starting past the block", {.rawOffset = 1000, .type = 1, .rawSize = 4, .raw = pixels}},
        {"raw data running past the block", {.rawOffset = 38, .type = 1, .rawSize = 500, .raw = pixels}},
        {"offset and size past 32 bits", {.rawOffset = 0xFFFFFFF0u, .type = 1, .rawSize = 0x20, .raw = pixels}},
        {"version 0", {.version = 0, .type = 1}},
    };
    for (const Case& c : cases) {
        Rig rig;
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, LegacyLoad(rig, Join({ItemHeader(2001), OldSettingsBlock(c.s)}))) << c.name;
    }
    Rig rig;
    Bytes shortBlock = OldSettingsBlock({.type = 1});
    // The length byte is set to 30 as well, so the block is consistent but ends before the fields
    // at 30 to 37.
    shortBlock.resize(30);
    shortBlock[0] = 30;
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, LegacyLoad(rig, Join({ItemHeader(2001), shortBlock}))) << "fields past the block";
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, LegacyLoad(rig, ItemHeader(2001))) << "no block";
    // The header carries a different magic value.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, LegacyLoad(rig, Join({ItemHeader(2001, 0x4b4f5256), OldSettingsBlock({})})))
        << "no magic";
    // None of the refused items changed what is shown.
    EXPECT_EQ(0, TypeShown(rig));
}

TEST(ImageComponentLegacy, TakesSettingsRawDataAndTheScaleOfAnImage)
{
    Rig rig;
    const Bytes pixels = FramePixels();
    // A rawOffset of 38 sits directly after the fixed fields, with 28 bytes of frame block. dist 0
    // reads as metres.
    OldSettings s{.rawOffset = 38, .type = kType, .rawSize = static_cast<std::uint32_t>(pixels.size()), .pref = 2,
                  .dist = 0, .raw = pixels};
    ASSERT_EQ(QERR_OK, LegacyLoad(rig, Join({ItemHeader(2001), OldSettingsBlock(s)})));
    EXPECT_EQ(kType, TypeShown(rig));
    EXPECT_EQ(2, rig.image.GetPrefOutputCode());
    EXPECT_EQ(DUNIT_M, rig.image.GetDistUnit());
    // The frame block is kept as the file's raw data, but it is not decoded yet.
    EXPECT_EQ(pixels.size(), rig.image.GetCurrentFile()->GetRawDataSize());

    // The scale item decodes the image from the raw data.
    qel::ByteWriter scale;
    scale.u32(2);  // the version; the items follow at the stored record's offsets
    Bytes scaleBlock = scale.take();
    scaleBlock.resize(110, 0);
    // The 110-byte scale item, version 2, decodes the raw frame, whose smallest sample 1000 reads
    // as 100.
    ASSERT_EQ(QERR_OK, LegacyLoad(rig, Join({ItemHeader(2016), Sized(scaleBlock)})));
    EXPECT_EQ(100.0, MinShown(rig));
}

TEST(ImageComponentLegacy, TakesTheCarriedWordOnlyFromRecordsThatHoldIt)
{
    const struct {
        std::uint32_t version;
        std::size_t length;
        std::uint32_t expected;
    } cases[] = {{3, 572, 9}, {1, 572, 1}, {2, 572, 1}, {3, 571, 1}};
    for (const auto& c : cases) {
        Rig rig;
        ASSERT_EQ(QERR_OK, LegacyLoad(rig, Join({ItemHeader(2001),
                                                 OldSettingsBlock({.version = c.version, .length = c.length,
                                                                   .carried = 9})})))
            << c.version << " " << c.length;
        const Bytes stored = imgfiletest::StoreInArchive(rig.image);
        // pref 0, dist 0 and both flags 1 are the builder's defaults.
        const Bytes settings = SettingsRecord(0, 0, 0, 1, 1, c.expected);
        EXPECT_NE(std::search(stored.begin(), stored.end(), settings.begin(), settings.end()), stored.end())
            << c.version << " " << c.length;
    }
}

// The view state between the record's fixed fields and its raw data: kind 0 changes
// nothing, kinds 1 and 2 set output code, parameters flag and zoom, each skipping its own
// word; the path follows the state.
TEST(ImageComponentLegacy, TheSettingsRecordCarriesTheImagesViewState)
{
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::uint32_t word46, word50;
        std::size_t length;
        bool rawAtState;  // raw data start at 38: the bytes there are no state
        LONG result;
        BOOL useParams;
        float zoom;
        bool path;
    };
    const Case cases[] = {
        {"kind_0_changes_nothing", 0, 1, 1, 200, false, QERR_OK, FALSE, 1.0f, true},
        {"kind_1_skips_the_value", 1, 0, 1, 200, false, QERR_OK, TRUE, 2.5f, true},
        {"kind_1_flag_off", 1, 1, 0, 200, false, QERR_OK, FALSE, 2.5f, true},
        {"kind_2_skips_the_pixel_format", 2, 1, 0, 200, false, QERR_OK, TRUE, 2.5f, true},
        {"kind_2_without_a_path", 2, 1, 0, 58, false, QERR_OK, TRUE, 2.5f, false},
        {"kind_1_cut_short", 1, 0, 1, 54, false, QERR_ARCHIVE_FORMAT, FALSE, 1.0f, false},
        {"raw_data_where_the_state_would_be", 1, 0, 1, 38, true, QERR_OK, FALSE, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        qel::ByteWriter state;
        // The state starts at offset 38: kind at 38, output code at 42, the words at 46 and 50,
        // zoom at 54 and the path from 58. Kind 1 takes its flag from 50, kind 2 from 46.
        state.u32(c.kind);
        state.u32(0);  // output code: Celsius
        state.u32(c.word46);
        state.u32(c.word50);
        state.f32(2.5f);
        state.wideChars(u"/old/place.img");
        state.u16(0);
        Bytes stateBytes = state.take();
        OldSettings s{.type = kType, .pref = 2, .useObjPar = 0, .length = c.length};
        if (c.rawAtState) {
            s.rawOffset = 38;
            s.rawSize = static_cast<std::uint32_t>(stateBytes.size());
            s.raw = stateBytes;
        }
        Bytes block = OldSettingsBlock(s);
        if (!c.rawAtState)
            for (std::size_t i = 0; i < stateBytes.size() && 38 + i < c.length; ++i) block[38 + i] = stateBytes[i];
        const LONG result = LegacyLoad(rig, Join({ItemHeader(2001), block}));
        if (c.rawAtState) {
            // The raw data are no image of the test format; only the state matters here.
            EXPECT_NE(QERR_ARCHIVE_FORMAT, result);
        } else {
            EXPECT_EQ(c.result, result);
        }
        CImgFile* file = rig.image.GetCurrentFile();
        // Every case, the refused one included, leaves a current file to inspect.
        ASSERT_TRUE(file);
        CIRImage* image = file->GetImage();
        EXPECT_EQ(c.useParams, image->GetUseImageObjParams());
        float zoom = 0, panX = 0, panY = 0;
        image->GetZoom(zoom, panX, panY);
        EXPECT_EQ(c.zoom, zoom);
        if (c.result == QERR_OK && c.kind != 0 && !c.rawAtState) {
            // Output code 0 goes through AcceptOutputType unchanged.
            EXPECT_EQ(image->AcceptOutputType(0), image->GetOutputType());
        }
        EXPECT_EQ(c.path ? std::u16string(u"/old/place.img") : std::u16string(), file->GetPath());
    }
}

TEST(ImageComponentLegacy, TakesCommentsParametersAndTexts)
{
    Rig rig;
    // Each text is UTF-16 with a zero terminator, wrapped in a sized block.
    const auto wide = [](const std::u16string& text) {
        qel::ByteWriter w;
        w.wideChars(text);
        w.u16(0);
        return Sized(w.take());
    };
    qel::ByteWriter head;
    head.u32(2);  // comments
    head.u16(1);  // from the file
    // Two comments follow as label and value pairs: A = 1 and B = 2.
    ASSERT_EQ(QERR_OK, LegacyLoad(rig, Join({ItemHeader(2035), Sized(head.take()), wide(u"A"), wide(u"1"),
                                             wide(u"B"), wide(u"2")})));
    ASSERT_EQ(2, rig.image.GetTextCmtList().GetCount());
    EXPECT_TRUE(rig.image.GetTextCmtList().Entries()[1].fromFile);
    EXPECT_EQ(u"2", rig.image.GetTextCmtList().Entries()[1].value);

    // A list that ends before its count.
    qel::ByteWriter head3;
    head3.u32(3);
    head3.u16(0);
    // The count announces three entries, but only one text follows.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, LegacyLoad(rig, Join({ItemHeader(2035), Sized(head3.take()), wide(u"A")})));

    // The object parameters: a kind that carries values, then the fifteen values.
    qel::ByteWriter params;
    // Nine floats, two ints, one float and three ints make the fifteen values; the first, 0.75, is
    // the emissivity.
    params.u32(2);
    for (float v : {0.75f, 300.0f, 290.0f, 3.0f, 0.9f, 0.0f, 0.4f, 293.0f, 1.0f}) params.f32(v);
    for (std::int32_t v : {0, 0}) params.i32(v);
    params.f32(0.0f);
    for (std::int32_t v : {0, 0, 0}) params.i32(v);
    ASSERT_EQ(QERR_OK, LegacyLoad(rig, Join({ItemHeader(2015), Sized(params.take())})));
    EXPECT_EQ(0.75f, rig.image.GetObjParams().GetEmissivity());
    // The distance unit stays the component's.
    EXPECT_EQ(DUNIT_FT, rig.image.GetObjParams().GetDistUnit());

    // The text block of the logo: flags, then label and value texts.
    qel::ByteWriter texts;
    texts.u32(1);
    // The label and value are narrow, zero-terminated texts: 5 + 6 = 11 bytes.
    texts.bytes("Wall\0North\0", 11);
    ASSERT_EQ(QERR_OK, LegacyLoad(rig, Join({ItemHeader(2007), Sized(texts.take())})));
    std::u16string value;
    EXPECT_EQ(QERR_OK, rig.image.GetTextCmtList().GetByName(u"Wall", value));
    EXPECT_EQ(u"North", value);
}

TEST(ImageComponentLegacy, AnItemOfAnotherIdIsNotRead)
{
    Rig rig;
    // An item of an unknown id is not read. The call returns the id minus 2035, so 2040 gives 5
    // and 2000 gives -35.
    EXPECT_EQ(2040 - 2035, LegacyLoad(rig, Join({ItemHeader(2040), Sized(Bytes(8, 0))})));
    EXPECT_EQ(2000 - 2035, LegacyLoad(rig, ItemHeader(2000)));
}

}  // namespace
