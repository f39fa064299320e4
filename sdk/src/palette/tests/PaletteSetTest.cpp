// The bitmap component's palette: loading files, the render colour table, palettes of
// images, the stored forms and the IQelPalette methods with the changes they report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "PaletteFixtures.h"
#include "QelError.h"
#include "SdkTestSupport.h"
#include "imagefile/ImgFile.h"
#include "palette/PaletteSet.h"
#include "testing/support.h"

namespace {

using namespace palettetest;

// ---- helpers -------------------------------------------------------------------------------

// Records what the palette reports and whether the SDK lock was held at the time.
class RecordingOwner : public IPaletteOwner {
public:
    // The lock is optional; without one, lockHeld stays false and nothing is probed.
    explicit RecordingOwner(CCritSec* lock = nullptr) : m_lock(lock) {}
    void OnPaletteLoaded(CPaletteSet& palette) override
    {
        calls.push_back("loaded");
        // Read during the notice, so a test can see the palette already holds the new colours when
        // it is reported.
        countSeen = palette.GetCount();
        // True only when another thread cannot take the lock at that moment.
        if (m_lock) lockHeld = !LockFreeElsewhere();
    }
    void OnPaletteChanged(CPaletteSet&) override { calls.push_back("changed"); }

    std::vector<std::string> calls;
    // -1 until the first load notice arrives.
    LONG countSeen = -1;
    bool lockHeld = false;

private:
    bool LockFreeElsewhere()
    {
        bool free = false;
        // Tried on a second thread so the answer shows whether some other thread could take the
        // lock, not whether the calling thread, which may be its holder, can re-enter it; a
        // successful try is undone at once.
        std::thread other([&] {
            free = m_lock->TryLock();
            if (free) m_lock->Unlock();
        });
        // Joined before free is read, so the other thread's write is complete and visible.
        other.join();
        return free;
    }
    CCritSec* m_lock;
};

Bytes Table(const CPaletteSet& palette)
{
    // Filled with 0xEE so any byte BuildColorHead leaves unwritten stands out; the size comes from
    // ColorHeadBytes.
    Bytes table(palette.ColorHeadBytes(), 0xEE);
    EXPECT_TRUE(palette.BuildColorHead(table));
    return table;
}

Bytes SpecialLut(CPaletteSet& palette)
{
    // Eight special colours of three bytes each; err starts at -1 so the call must set it to
    // QERR_OK.
    Bytes lut(24);
    LONG err = -1;
    EXPECT_HR(S_OK, palette.GetSpecialColorLUT(reinterpret_cast<LONG_PTR>(lut.data()), &err));
    EXPECT_EQ(QERR_OK, err);
    return lut;
}

Bytes Cat(std::initializer_list<Bgr> colors)
{
    Bytes out;
    for (const Bgr& c : colors) out.insert(out.end(), c.begin(), c.end());
    return out;
}

std::u16string FileNameOf(CPaletteSet& palette, LONG& err)
{
    BSTR name = nullptr;
    EXPECT_HR(S_OK, palette.GetFileName(&name, &err));
    // A null BSTR reads as an empty name; SysFreeString accepts null, so it is called either way.
    std::u16string text = name ? std::u16string(name, SysStringLen(name)) : u"";
    SysFreeString(name);
    return text;
}

LONG LoadFromFile(CPaletteSet& palette, const std::u16string& path)
{
    // Built with an explicit length so the BSTR holds exactly the path's characters; the HRESULT
    // is expected to be S_OK even for a failed load, whose code comes back in err.
    BSTR bstr = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    LONG err = -1;
    EXPECT_HR(S_OK, palette.LoadFromFile(bstr, &err));
    SysFreeString(bstr);
    return err;
}

// A palette of the given colours, loaded from a binary file (special colours 1 to 6 from
// the file, 0 and 7 black).
void LoadColours(CPaletteSet& palette, const std::vector<Bgr>& colors, std::uint8_t kind = 0)
{
    qeltest::TempDir dir;
    // The count is taken from the vector and narrowed to 16 bits, so the header matches the
    // colours written; the load runs while dir, and so the file, still exists.
    WriteFileBytes(dir / "p.pal", BinaryPalette(static_cast<std::uint16_t>(colors.size()), colors, 1, kind));
    ASSERT_EQ(QERR_OK, palette.LoadFile(dir.wide("p.pal").c_str()));
}

// ---- loading files -----------------------------------------------------------------------

TEST(PaletteSetTest, NewPaletteIsTheDefaultPaletteWithoutFileName)
{
    CPaletteSet palette;
    LONG count = 0, err = 0;
    EXPECT_HR(S_OK, palette.get_NumberOfColors(&count));
    // A fresh palette holds 224 colours before any file or image is loaded.
    EXPECT_EQ(224, count);
    EXPECT_TRUE(palette.GetSpecialColors() == CSpecialColors());
    // -5 is a sentinel, so each getter has to write its value rather than leave it.
    SHORT flag = -5;
    EXPECT_HR(S_OK, palette.get_UsePalFromNewImg(&flag));
    EXPECT_EQ(1, flag);
    // Pointers to member getters let one loop check the four flags that start at 0.
    for (auto get : {&CPaletteSet::get_Invert, &CPaletteSet::get_PresentationOfUf, &CPaletteSet::get_SourceSaturation,
                     &CPaletteSet::get_HighResolution}) {
        flag = -5;
        EXPECT_HR(S_OK, (palette.*get)(&flag));
        EXPECT_EQ(0, flag);
    }
    EXPECT_EQ(u"", FileNameOf(palette, err));
    // With no file the call still succeeds, reporting QERR_NO_PALETTE_FILE through err.
    EXPECT_EQ(QERR_NO_PALETTE_FILE, err);
}

TEST(PaletteSetTest, LoadingABinaryFileTakesColoursNamesKindAndTurnsSpecialColour7Black)
{
    qeltest::TempDir dir;
    WriteFileBytes(dir / "hot.pal", BinaryPalette(2, {{1, 2, 3}, {4, 5, 6}}, 1, 6));
    CPaletteSet palette;
    // Inverted before the load, to show that loading a file resets inversion.
    palette.put_Invert(1);
    RecordingOwner owner;
    palette.SetOwner(&owner, nullptr);

    EXPECT_EQ(QERR_OK, LoadFromFile(palette, dir.wide("hot.pal")));
    EXPECT_EQ(std::vector<std::string>{"loaded"}, owner.calls);
    // The owner saw 2 colours, so the new colours are in place before OnPaletteLoaded is called.
    EXPECT_EQ(2, owner.countSeen);
    EXPECT_BYTES((Bytes{1, 2, 3, 4, 5, 6}), palette.GetColors());
    EXPECT_BYTES(Cat({{0, 0, 0}, kFileSpecial[1], kFileSpecial[2], kFileSpecial[3], kFileSpecial[4], kFileSpecial[5],
                      kFileSpecial[6], {0, 0, 0}}),
                 SpecialLut(palette));
    EXPECT_FALSE(palette.IsInverted());
    EXPECT_EQ(6, palette.GetData().m_nKind);
    // Kind 6 from header byte 32, with its flag set because a binary file supplied it.
    EXPECT_TRUE(palette.GetData().m_bKindFlag);
    LONG err = -1;
    // Only the file name is kept as the name; the folder is kept apart.
    EXPECT_EQ(u"hot.pal", FileNameOf(palette, err));
    EXPECT_EQ(QERR_OK, err);
    // Cutting the 7 characters of "hot.pal" off the full path leaves the folder with its trailing
    // '/'.
    EXPECT_EQ(dir.wide("hot.pal").substr(0, dir.wide("hot.pal").size() - 7), palette.GetData().GetFolder());
    EXPECT_EQ(u'/', palette.GetData().GetFolder().back());
}

TEST(PaletteSetTest, LoadingATextFileClearsKindAndGivesBlackToColoursItLacks)
{
    qeltest::TempDir dir;
    // Two special colour lines, then the single palette colour "7 8 9".
    WriteFileText(dir / "two.txt", "2 1\n1 2 3\n4 5 6\n7 8 9\n");
    CPaletteSet palette;
    // A one-colour image block with kind 9 at byte 27, loaded first so the file load below has
    // image state to clear.
    ASSERT_TRUE(palette.FromFff([] {
        Le le;
        le.u16(1).u16(0).zerosTo(27).u8(9).u16(53).zerosTo(112).u8(16).u8(128).u8(128);
        return le.b;
    }()));
    ASSERT_TRUE(palette.IsFromImage());

    ASSERT_EQ(QERR_OK, palette.LoadFile(dir.wide("two.txt").c_str()));
    EXPECT_FALSE(palette.IsFromImage());
    // A text file brings no kind: kind and flag are cleared, not kept from the image.
    EXPECT_EQ(0, palette.GetData().m_nKind);
    EXPECT_FALSE(palette.GetData().m_bKindFlag);
    EXPECT_EQ(120, palette.GetCount());
    // Special colours 5 and 6 from the file, all others black.
    EXPECT_BYTES(Cat({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {3, 2, 1}, {6, 5, 4}, {0, 0, 0}}),
                 SpecialLut(palette));
}

TEST(PaletteSetTest, FailedLoadsKeepThePaletteAndReportTheirCode)
{
    qeltest::TempDir dir;
    // format0.pal has a good header of format 0, none.pal counts no colours, short.pal counts 4
    // but holds 1.
    WriteFileBytes(dir / "format0.pal", BinaryPalette(2, {{1, 2, 3}, {4, 5, 6}}, 0));
    WriteFileBytes(dir / "none.pal", BinaryPalette(0, {}, 1));
    WriteFileBytes(dir / "short.pal", BinaryPalette(4, {{1, 2, 3}}, 1));
    WriteFileText(dir / "zero.txt", "0 120 0\n1 1 1\n");
    WriteFileText(dir / "empty.txt", "");
    const struct {
        const char* name;
        LONG error;
    } cases[] = {
        {"missing.pal", QERR_OPEN_FAILED},
        {"format0.pal", QERR_NO_MEMORY},  // no colours can be taken
        {"none.pal", QERR_NO_MEMORY},
        {"short.pal", QERR_OPEN_FAILED},  // not a palette: it lacks colours it counts
        {"zero.txt", QERR_OPEN_FAILED},
        {"empty.txt", QERR_OPEN_FAILED},
    };
    // A fresh palette and owner for each case, so each failure is checked against the default
    // palette.
    for (const auto& c : cases) {
        CPaletteSet palette;
        RecordingOwner owner;
        palette.SetOwner(&owner, nullptr);
        EXPECT_EQ(c.error, LoadFromFile(palette, dir.wide(c.name))) << c.name;
        // A failed load sends no notice at all.
        EXPECT_TRUE(owner.calls.empty()) << c.name;
        // The 224 default colours and default special colours survive every failed load, and no
        // file name is set.
        EXPECT_EQ(224, palette.GetCount()) << c.name;
        EXPECT_TRUE(palette.GetSpecialColors() == CSpecialColors()) << c.name;
        LONG err = 0;
        FileNameOf(palette, err);
        EXPECT_EQ(QERR_NO_PALETTE_FILE, err) << c.name;
    }
    CPaletteSet palette;
    LONG err = -1;
    // A null name is a failed open reported through err, not a bad HRESULT; only a null err
    // pointer gives E_POINTER.
    EXPECT_HR(S_OK, palette.LoadFromFile(nullptr, &err));
    EXPECT_EQ(QERR_OPEN_FAILED, err);
}

TEST(PaletteSetTest, LoadFromFileReplacesThePaletteAndReportsItUnderTheSdkLock)
{
    qeltest::TempDir dir;
    WriteFileBytes(dir / "p.pal", BinaryPalette(1, {{1, 2, 3}}));
    CCritSec lock;
    // The owner probes the same lock the palette is given, to see whether the palette holds it
    // while notifying.
    RecordingOwner owner(&lock);
    CPaletteSet palette;
    palette.SetOwner(&owner, &lock);
    EXPECT_EQ(QERR_OK, LoadFromFile(palette, dir.wide("p.pal")));
    EXPECT_EQ(std::vector<std::string>{"loaded"}, owner.calls);
    EXPECT_TRUE(owner.lockHeld);
    // The lock is given back.
    std::thread other([&] {
        // TryLock from another thread succeeds only if LoadFromFile released the lock before
        // returning.
        EXPECT_TRUE(lock.TryLock());
        lock.Unlock();
    });
    other.join();
}

// ---- the render colour table -------------------------------------------------------------

TEST(PaletteSetTest, ColourHeadPlacesSpecialAndPaletteColoursByTheFlags)
{
    // Three distinct colours, so each table entry can be traced to the first, middle or last
    // palette colour.
    constexpr Bgr C0{200, 0, 0}, C1{0, 200, 0}, C2{0, 0, 200};
    constexpr Bgr K{0, 0, 0};
    const Bgr* s = kFileSpecial;
    // In every case entries 0 and 7 are black and 5 and 6 are special colours 5 and 6; entries 1
    // to 4 come from the palette's ends or from special colours 1 to 4 by the flags, and entries 8
    // on are the palette colours, reversed when inverted.
    const struct {
        const char* name;
        SHORT saturation, presentation, invert;
        Bytes expected;  // entries 0 to 7, then the palette colours
    } cases[] = {
        {"both off", 0, 0, 0, Cat({K, C0, C2, C0, C2, s[5], s[6], K, C0, C1, C2})},
        {"both off, inverted", 0, 0, 1, Cat({K, C2, C0, C2, C0, s[5], s[6], K, C2, C1, C0})},
        {"saturation", 1, 0, 0, Cat({K, s[3], s[4], s[3], s[4], s[5], s[6], K, C0, C1, C2})},
        {"saturation, inverted", -1, 0, 1, Cat({K, s[4], s[3], s[4], s[3], s[5], s[6], K, C2, C1, C0})},
        {"presentation", 0, 1, 0, Cat({K, s[1], s[2], C0, C2, s[5], s[6], K, C0, C1, C2})},
        {"both, inverted", 1, 7, 1, Cat({K, s[1], s[2], s[4], s[3], s[5], s[6], K, C2, C1, C0})},
    };
    for (const auto& c : cases) {
        CPaletteSet palette;
        LoadColours(palette, {C0, C1, C2});
        // Any nonzero value turns a flag on: saturation -1 and presentation 7 act like 1.
        palette.put_SourceSaturation(c.saturation);
        palette.put_PresentationOfUf(c.presentation);
        palette.put_Invert(c.invert);
        // Eight fixed entries plus three palette colours, three bytes each: 33 bytes.
        EXPECT_EQ(11u * 3, palette.ColorHeadBytes()) << c.name;
        // With both flags and inversion, entries 1 and 2 stay special colours 1 and 2 while 3 and
        // 4 swap to special colours 4 and 3: inversion swaps only what saturation or the palette
        // ends provide.
        EXPECT_BYTES(c.expected, Table(palette));
    }
}

TEST(PaletteSetTest, ColourHeadOfOneColourUsesItForBothEnds)
{
    constexpr Bgr C{9, 8, 7}, K{0, 0, 0};
    CPaletteSet palette;
    LoadColours(palette, {C});
    // With one colour the first and last palette colours are the same, so entries 1 to 4 and entry
    // 8 all hold it; 9 entries in all.
    EXPECT_BYTES(Cat({K, C, C, C, C, kFileSpecial[5], kFileSpecial[6], K, C}), Table(palette));
}

TEST(PaletteSetTest, ColourHeadNeedsATableLargeEnough)
{
    CPaletteSet palette;
    LoadColours(palette, {{1, 1, 1}, {2, 2, 2}});
    // An empty table is refused.
    EXPECT_FALSE(palette.BuildColorHead({}));
    Bytes shortTable(palette.ColorHeadBytes() - 1, 0xEE);
    EXPECT_FALSE(palette.BuildColorHead(shortTable));
    // A refused short table keeps every byte it had.
    EXPECT_EQ(Bytes(shortTable.size(), 0xEE), shortTable);
    // A longer table (room for isotherm colours) keeps what follows the palette colours.
    Bytes longTable(palette.ColorHeadBytes() + 6, 0xEE);
    EXPECT_TRUE(palette.BuildColorHead(longTable));
    // Two colours fill 30 bytes; the 6 extra bytes after them stay 0xEE.
    EXPECT_EQ(0xEE, longTable.back());
}

// ---- palettes of images ------------------------------------------------------------------

// An FFF palette block: 2 colours, inverted, PresentationOfUf, special colour 4 orange,
// the others black, kind 4, the given name.
Bytes FffBlock(const std::string& name, std::uint32_t count = 2)
{
    Le le;
    le.u32(count).u8(1).u8(1);  // count as 32 bits, inverted, PresentationOfUf
    le.u8(144).u8(195).u8(70);  // 6: special colour 4: red, green, blue 255 117 31
    // The five remaining special colour slots hold the triplet this block uses for black.
    for (int k = 0; k < 5; ++k) le.u8(16).u8(128).u8(128);
    // Kind 4 at byte 27, the name from byte 80 and the colours from 112; a name longer than 32
    // bytes would push the colours back, since zerosTo never truncates.
    le.zerosTo(27).u8(4).u16(53).zerosTo(80).text(name).zerosTo(112);
    le.u8(16).u8(128).u8(128);  // black
    le.u8(144).u8(195).u8(70);  // orange
    return le.b;
}

TEST(PaletteSetTest, FffBlockGivesColoursFlagsSpecialColoursAndAMeasurementColourByName)
{
    CPaletteSet palette;
    ASSERT_TRUE(palette.FromFff(FffBlock("Grey")));
    EXPECT_TRUE(palette.IsFromImage());
    EXPECT_TRUE(palette.IsInverted());
    EXPECT_TRUE(palette.PresentationOfUf());
    EXPECT_EQ(4, palette.GetData().m_nKind);
    EXPECT_TRUE(palette.GetData().m_bKindFlag);
    // Block colours come out blue first: black, then orange as {31, 117, 255}.
    EXPECT_BYTES((Bytes{0, 0, 0, 31, 117, 255}), palette.GetColors());
    constexpr Bgr K{0, 0, 0};
    // Special colour 4 is orange and 7 is the measurement colour picked by the name "Grey".
    EXPECT_BYTES(Cat({K, K, K, K, {31, 117, 255}, K, K, {255, 0, 255}}), SpecialLut(palette));

    const struct {
        const char* name;
        Bgr measurement;
    } names[] = {
        {"iron", {255, 255, 0}}, {"RAINBOW", {233, 233, 233}}, {"gray", {255, 0, 255}},
        {"grey", {255, 0, 255}}, {"greyish", {255, 255, 0}},   {"", {255, 255, 0}},
    };
    // Names match whole and without regard to case: "grey" and "gray" share a colour, while
    // "greyish" and the empty name get the same as "iron"; each FromFff replaces the previous
    // palette.
    for (const auto& n : names) {
        ASSERT_TRUE(palette.FromFff(FffBlock(n.name))) << n.name;
        EXPECT_EQ(n.measurement, Bgr(palette.GetSpecialColors().Get(7))) << n.name;
    }
}

TEST(PaletteSetTest, FffBlockThatDoesNotHoldWhatItStatesIsRefused)
{
    const Bytes good = FffBlock("iron");
    // Dropping the last byte cuts the orange colour short.
    const Bytes cut(good.begin(), good.end() - 1);
    const struct {
        const char* name;
        Bytes block;
    } cases[] = {
        {"header cut short", Bytes(good.begin(), good.begin() + 100)},
        {"colour cut short", cut},
        {"count beyond the colours", FffBlock("iron", 3)},
        {"no colours", FffBlock("iron", 0)},
        {"count with its high half set", FffBlock("iron", 0x10002)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        CPaletteSet palette;
        // 0x10002 is refused although its low 16 bits, 2, match the colours present, so the whole
        // 32-bit count is checked.
        EXPECT_FALSE(palette.FromFff(c.block)) << c.name;
        EXPECT_EQ(224, palette.GetCount()) << c.name;
        EXPECT_FALSE(palette.IsFromImage()) << c.name;
        EXPECT_TRUE(palette.GetSpecialColors() == CSpecialColors()) << c.name;
    }
}

// An image file that offers a palette block, or none when the block is empty.
class PaletteImageFile : public CImgFile {
public:
    // Only the palette methods do anything; the raw data and image methods refuse or return
    // nothing.
    explicit PaletteImageFile(Bytes block) : CImgFile(61, nullptr), m_block(std::move(block)) {}
    LONG SetRawData(const BYTE*, DWORD&, BOOL) override { return QERR_FAILED; }
    DWORD GetRawDataSize() override { return 0; }
    LONG GetRawData(BYTE*, DWORD) override { return QERR_FAILED; }
    CIRImage* CreateImage() override { return nullptr; }
    LONG GetPaletteSize(DWORD& nSize) override
    {
        // An empty block reports size 0, which the palette takes as no palette offered.
        nSize = static_cast<DWORD>(m_block.size());
        return QERR_OK;
    }
    LONG GetPalette(BYTE* pOut, DWORD nSize) override
    {
        // A buffer smaller than the block is refused rather than written past.
        if (nSize < m_block.size()) return QERR_FAILED;
        std::memcpy(pOut, m_block.data(), m_block.size());
        return QERR_OK;
    }

private:
    Bytes m_block;
};

TEST(PaletteSetTest, NewImageBringsItsPaletteOnlyWhenAllowed)
{
    qeltest::TempDir dir;
    WriteFileBytes(dir / "p.pal", BinaryPalette(1, {{1, 2, 3}}));
    CPaletteSet palette;
    // A one-colour file palette, so a refused image palette shows as the count staying 1.
    ASSERT_EQ(QERR_OK, palette.LoadFile(dir.wide("p.pal").c_str()));
    PaletteImageFile withPalette(FffBlock("iron"));
    PaletteImageFile withoutPalette({});

    // An image offering no palette, and no image at all, are both refused.
    EXPECT_FALSE(palette.FromImage(&withoutPalette));
    EXPECT_FALSE(palette.FromImage(nullptr));
    palette.put_UsePalFromNewImg(0);
    // With UsePalFromNewImg off, even an image with a valid block leaves the palette alone.
    EXPECT_FALSE(palette.FromImage(&withPalette));
    EXPECT_EQ(1, palette.GetCount());

    palette.put_UsePalFromNewImg(1);
    // Allowed now, the image's two colours replace the file's one.
    EXPECT_TRUE(palette.FromImage(&withPalette));
    EXPECT_EQ(2, palette.GetCount());
    LONG err = 0;
    FileNameOf(palette, err);
    // An image palette has no file name.
    EXPECT_EQ(QERR_NO_PALETTE_FILE, err);
}

// ---- stored forms --------------------------------------------------------------------------

Bytes StringRecord(std::u16string_view text)
{
    Le le;
    // 2 × n + 22 covers five 32-bit fields (20 bytes), two bytes per character and a 2-byte
    // terminator; u"two.pal" gives 36.
    le.u32(static_cast<std::uint32_t>(2 * text.size() + 22)).u32(103).u32(1).u32(0).u32(0);
    for (const char16_t u : text) le.u16(u);
    return le.u16(0).b;
}

// The palette's object as stored: record 1000, the marked colour table, the marked names.
Bytes PaletteObject(const Bytes& record1000, const Bytes& table, std::u16string_view name = u"",
                    std::u16string_view folder = u"")
{
    // Record 1000 comes first, then records 106, 1001 and 1002, each preceded by a 102 header
    // giving its byte length.
    sdktest::ArchiveBuilder b;
    b.Begin().Header(102, static_cast<std::uint32_t>(record1000.size())).Raw(record1000);
    b.Record(106, 0).Header(102, static_cast<std::uint32_t>(table.size())).Raw(table);
    const Bytes nameRecord = StringRecord(name), folderRecord = StringRecord(folder);
    b.Record(1001, 0).Header(102, static_cast<std::uint32_t>(nameRecord.size())).Raw(nameRecord);
    b.Record(1002, 0).Header(102, static_cast<std::uint32_t>(folderRecord.size())).Raw(folderRecord);
    return b.End().bytes();
}

// {76, 1000, 1, 0, 0, count, inverted, kind flag, high resolution, kind, UsePalFromNewImg,
// PresentationOfUf, SourceSaturation, the eight special colours}.
Bytes Record1000(std::int32_t count, std::int32_t inverted, std::int32_t kindFlag, std::int32_t highRes,
                 std::int32_t kind, std::int32_t usePal, std::int32_t presentation, std::int32_t saturation,
                 const Bytes& special)
{
    Le le;
    // 76 is the whole record: 20 header bytes, eight 32-bit values (32) and 24 special colour
    // bytes.
    le.u32(76).u32(1000).u32(1).u32(0).u32(0);
    for (const std::int32_t v : {count, inverted, kindFlag, highRes, kind, usePal, presentation, saturation}) le.i32(v);
    return le.raw(special).b;
}

// {n × 3 + 24, 106, 1, 0, 0, n, the colours}.
Bytes ColourTable(std::uint32_t n, const Bytes& colors)
{
    Le le;
    // The length adds the six 32-bit fields, 24 bytes, to the colour bytes; n is written
    // separately so tests can make it disagree with the bytes.
    le.u32(static_cast<std::uint32_t>(colors.size() + 24)).u32(106).u32(1).u32(0).u32(0).u32(n);
    return le.raw(colors).b;
}

Bytes Store(CPaletteSet& palette)
{
    CComPtr<IStream> stream = sdktest::StreamOf({});
    {
        // true opens the archive for storing, as Load's false opens it for loading; Finish runs
        // and the archive is destroyed before the stream is read back.
        CQelArchive ar(true, "T");
        EXPECT_TRUE(ar.Attach(stream));
        palette.Serialize(ar);
        ar.Finish();
    }
    // The container wrapper is stripped so the bare archive can be compared with PaletteObject's
    // bytes.
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

// 0, or the code of the refusal.
LONG Load(CPaletteSet& palette, const Bytes& archive)
{
    // Wrapped in a container as a stored file would be; -1 marks an archive that would not attach.
    CComPtr<IStream> stream = sdktest::StreamOf(sdktest::Container(archive));
    try {
        CQelArchive ar(false, "T");
        if (!ar.Attach(stream)) return -1;
        palette.Serialize(ar);
    } catch (const CQelArchiveError& e) {
        // A refusal arrives as an exception carrying its code.
        return e.code;
    }
    return 0;
}

Bytes Iota(std::size_t n, std::uint8_t first = 1)
{
    Bytes b(n);
    // Values wrap past 255 through the 8-bit cast.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

TEST(PaletteSetTest, StoredFormHoldsRecord1000TheColourTableAndBothNames)
{
    qeltest::TempDir dir;
    WriteFileBytes(dir / "two.pal", BinaryPalette(2, {{1, 2, 3}, {4, 5, 6}}, 1, 3));
    CPaletteSet palette;
    ASSERT_EQ(QERR_OK, palette.LoadFile(dir.wide("two.pal").c_str()));
    // Set after the load so record 1000 shows them: presentation 1, saturation -1 kept as given,
    // UsePalFromNewImg 0.
    palette.put_PresentationOfUf(1);
    palette.put_SourceSaturation(-1);
    palette.put_UsePalFromNewImg(0);
    const std::u16string path = dir.wide("two.pal");

    const Bytes special = Cat({{0, 0, 0}, kFileSpecial[1], kFileSpecial[2], kFileSpecial[3], kFileSpecial[4],
                               kFileSpecial[5], kFileSpecial[6], {0, 0, 0}});
    // Count 2, not inverted, kind flag 1, high resolution 0, kind 3 from the file, then the three
    // flags; the names are "two.pal" and its folder.
    EXPECT_BYTES(PaletteObject(Record1000(2, 0, 1, 0, 3, 0, 1, -1, special), ColourTable(2, {1, 2, 3, 4, 5, 6}),
                               u"two.pal", path.substr(0, path.size() - 7)),
                 Store(palette));
}

TEST(PaletteSetTest, LoadingTakesRecord1000AndTheColoursButNoNames)
{
    CPaletteSet palette;
    const Bytes special = Iota(24, 100);
    // The stored names "x.pal" and "/p/" are present but must be ignored on load.
    ASSERT_EQ(0, Load(palette, PaletteObject(Record1000(2, 1, 1, 1, 5, 0, 1, 1, special),
                                             ColourTable(2, {9, 8, 7, 6, 5, 4}), u"x.pal", u"/p/")));
    EXPECT_BYTES((Bytes{9, 8, 7, 6, 5, 4}), palette.GetColors());
    // Special colours are taken byte for byte from record 1000.
    EXPECT_BYTES(special, SpecialLut(palette));
    EXPECT_TRUE(palette.IsInverted());
    EXPECT_EQ(5, palette.GetData().m_nKind);
    EXPECT_TRUE(palette.GetData().m_bKindFlag);
    EXPECT_FALSE(palette.UsePalFromNewImg());
    EXPECT_TRUE(palette.PresentationOfUf());
    EXPECT_TRUE(palette.SourceSaturation());
    SHORT highRes = 0;
    palette.get_HighResolution(&highRes);
    // High resolution comes from the record, though put_HighResolution cannot change it.
    EXPECT_EQ(1, highRes);
    LONG err = 0;
    FileNameOf(palette, err);
    EXPECT_EQ(QERR_NO_PALETTE_FILE, err);
    // No file name and no folder after loading, whatever the stream held.
    EXPECT_TRUE(palette.GetData().GetFolder().empty());
}

TEST(PaletteSetTest, LoadedFilePaletteSavedAndReloadedHasNoFileName)
{
    qeltest::TempDir dir;
    // Three special colour lines and two palette colours, resampled to 120.
    WriteFileText(dir / "warm.txt", "3 2\n1 1 1\n2 2 2\n3 3 3\n10 20 30\n40 50 60\n");
    CPaletteSet palette;
    ASSERT_EQ(QERR_OK, palette.LoadFile(dir.wide("warm.txt").c_str()));
    const Bytes stored = Store(palette);
    // Copied before the reload, since the reload replaces the palette's colours.
    const Bytes colors(palette.GetColors().begin(), palette.GetColors().end());

    // Reloaded into the same palette, which drops the file name the load from disk set.
    ASSERT_EQ(0, Load(palette, stored));
    LONG err = 0;
    FileNameOf(palette, err);
    EXPECT_EQ(QERR_NO_PALETTE_FILE, err);
    EXPECT_BYTES(colors, palette.GetColors());
}

TEST(PaletteSetTest, StoredPalettesThatDoNotHoldTheirColoursAreRefused)
{
    const Bytes special(24, 0);
    Bytes shortRecord = Record1000(1, 0, 0, 0, 0, 1, 0, 0, special);
    // 72 bytes, with the length field's low byte set to match, lack the last 4 bytes of the
    // special colours.
    shortRecord.resize(72);
    shortRecord[0] = 72;
    Bytes shortTable = ColourTable(1, {});
    shortTable.resize(22);
    // The table's 24-byte header cut to 22 leaves its count two bytes short.
    shortTable[0] = 22;
    const struct {
        const char* name;
        Bytes archive;
    } cases[] = {
        {"table counts more colours than it holds",
         PaletteObject(Record1000(3, 0, 0, 0, 0, 1, 0, 0, special), ColourTable(3, Iota(6)))},
        {"table count beyond 16 bits", PaletteObject(Record1000(65536, 0, 0, 0, 0, 1, 0, 0, special),
                                                     ColourTable(65536, Iota(6)))},
        {"record and table disagree", PaletteObject(Record1000(3, 0, 0, 0, 0, 1, 0, 0, special), ColourTable(2, Iota(6)))},
        {"negative count", PaletteObject(Record1000(-1, 0, 0, 0, 0, 1, 0, 0, special), ColourTable(0, {}))},
        {"record 1000 cut short", PaletteObject(shortRecord, ColourTable(1, Iota(3)))},
        {"table without its count", PaletteObject(Record1000(0, 0, 0, 0, 0, 1, 0, 0, special), shortTable)},
    };
    // Each case surfaces as QERR_ARCHIVE_FORMAT and leaves the default colours and special colours
    // in place.
    for (const auto& c : cases) {
        CPaletteSet palette;
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(palette, c.archive)) << c.name;
        EXPECT_EQ(224, palette.GetCount()) << c.name;
        EXPECT_TRUE(palette.GetSpecialColors() == CSpecialColors()) << c.name;
    }
}

// The palette record of the older record stream: {u32 length, ..., 12: PresentationOfUf,
// 16: kind flag, 20: inverted, 24: u8 kind, 25: u8 high resolution, 26: count, 30: number
// of special colours, 74: special colours, 98: SourceSaturation, 130: colours}.
Bytes LegacyRecord(std::int32_t count, std::int32_t nSpecial, const Bytes& special, const Bytes& colors)
{
    Le le;
    // Presentation, kind flag and inverted are 1 at 12, 16 and 20, kind 8 at 24, high resolution 1
    // at 25; 24 special colour bytes end exactly at 98.
    le.u32(0).zerosTo(12).i32(1).i32(1).i32(1).u8(8).u8(1).i32(count).i32(nSpecial).zerosTo(74).raw(special);
    // The colours start at 130, so a record without colours is 130 bytes.
    le.zerosTo(98).i32(1).zerosTo(130).raw(colors);
    const auto size = static_cast<std::uint32_t>(le.b.size());
    // The length field is patched afterwards, little-endian, to the record's full size including
    // itself.
    for (int i = 0; i < 4; ++i) le.b[i] = static_cast<std::uint8_t>(size >> (8 * i));
    return le.b;
}

TEST(PaletteSetTest, OlderRecordGivesFlagsSpecialColoursAndColours)
{
    CPaletteSet palette;
    Bytes record = LegacyRecord(2, 3, Iota(24, 100), {1, 2, 3, 4, 5, 6});
    CLegacyStream stream(record.data(), record.size(), false);
    ASSERT_EQ(QERR_OK, palette.LegacyLoad(stream));
    EXPECT_BYTES((Bytes{1, 2, 3, 4, 5, 6}), palette.GetColors());
    EXPECT_TRUE(palette.PresentationOfUf());
    EXPECT_TRUE(palette.SourceSaturation());
    EXPECT_TRUE(palette.IsInverted());
    EXPECT_TRUE(palette.GetData().m_bKindFlag);
    EXPECT_EQ(8, palette.GetData().m_nKind);
    EXPECT_TRUE(palette.GetData().m_bHighResolution);
    // Three special colours taken from the record; the others keep theirs.
    const CSpecialColors defaults;
    // Three special colours means the first 9 bytes come from the record and the other 15 stay as
    // in a new palette.
    Bytes special(defaults.Bytes().begin(), defaults.Bytes().end());
    std::copy_n(Iota(9, 100).begin(), 9, special.begin());
    EXPECT_BYTES(special, SpecialLut(palette));

    // More than eight special colours count as eight.
    ASSERT_EQ(QERR_OK, palette.LoadLegacyRecord(LegacyRecord(1, 40, Iota(24, 50), {7, 7, 7})));
    EXPECT_BYTES(Iota(24, 50), SpecialLut(palette));

    // A record without colours leaves an empty palette, which draws nothing.
    ASSERT_EQ(QERR_OK, palette.LoadLegacyRecord(LegacyRecord(0, 0, {}, {})));
    EXPECT_EQ(0, palette.GetCount());
    Bytes table(24, 0xEE);
    // With no colours BuildColorHead succeeds but writes nothing.
    EXPECT_TRUE(palette.BuildColorHead(table));
    EXPECT_EQ(Bytes(24, 0xEE), table);
    LONG err = -1;
    Bytes lut(3, 0xEE);
    // GetPalLUT returns S_OK but reports QERR_FAILED and leaves the buffer untouched.
    EXPECT_HR(S_OK, palette.GetPalLUT(reinterpret_cast<LONG_PTR>(lut.data()), &err));
    EXPECT_EQ(QERR_FAILED, err);
    EXPECT_EQ(Bytes(3, 0xEE), lut);
}

TEST(PaletteSetTest, OlderRecordsThatDoNotHoldTheirColoursAreRefused)
{
    Bytes cut = LegacyRecord(0, 0, {}, {});
    // 129 bytes is one short of the 130-byte fixed part.
    cut.resize(129);
    const struct {
        const char* name;
        Bytes record;
    } cases[] = {
        {"fixed part cut short", cut},
        {"count beyond the colours", LegacyRecord(3, 0, {}, Iota(6))},
        {"negative count", LegacyRecord(-2, 0, {}, Iota(6))},
    };
    for (const auto& c : cases) {
        CPaletteSet palette;
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, palette.LoadLegacyRecord(c.record)) << c.name;
        EXPECT_EQ(224, palette.GetCount()) << c.name;
        // PresentationOfUf stays off although each record sets it, so nothing from a refused
        // record is applied.
        EXPECT_FALSE(palette.PresentationOfUf()) << c.name;
    }
    // A stream that ends inside the block.
    Bytes truncated = LegacyRecord(2, 0, {}, Iota(6));
    // 100 bytes ends before the special colours, the saturation value and the colours.
    truncated.resize(100);
    CLegacyStream stream(truncated.data(), truncated.size(), false);
    CPaletteSet palette;
    // Only a failure is required here, not a particular code.
    EXPECT_NE(QERR_OK, palette.LegacyLoad(stream));
    EXPECT_EQ(224, palette.GetCount());
}

// ---- IQelPalette -----------------------------------------------------------------------------

TEST(PaletteSetTest, NullOutPointersAreRefused)
{
    CPaletteSet palette;
    // Large enough for 224 colours should any call write to it.
    BYTE buffer[224 * 3];
    BSTR name = nullptr;
    LONG err = 0;
    const auto lut = reinterpret_cast<LONG_PTR>(buffer);
    // A null err pointer is refused even with a null name, which with a valid err pointer gives
    // S_OK.
    EXPECT_HR(E_POINTER, palette.LoadFromFile(nullptr, nullptr));
    EXPECT_HR(E_POINTER, palette.get_Invert(nullptr));
    EXPECT_HR(E_POINTER, palette.get_HighResolution(nullptr));
    EXPECT_HR(E_POINTER, palette.get_PresentationOfUf(nullptr));
    EXPECT_HR(E_POINTER, palette.get_SourceSaturation(nullptr));
    EXPECT_HR(E_POINTER, palette.get_UsePalFromNewImg(nullptr));
    EXPECT_HR(E_POINTER, palette.GetFileName(nullptr, &err));
    EXPECT_HR(E_POINTER, palette.GetFileName(&name, nullptr));
    // A zero address counts as a null out pointer.
    EXPECT_HR(E_POINTER, palette.GetPalLUT(0, &err));
    EXPECT_HR(E_POINTER, palette.GetPalLUT(lut, nullptr));
    EXPECT_HR(E_POINTER, palette.GetSpecialColorLUT(0, &err));
    EXPECT_HR(E_POINTER, palette.GetSpecialColorLUT(lut, nullptr));
    EXPECT_HR(E_POINTER, palette.get_NumberOfColors(nullptr));
}

TEST(PaletteSetTest, InvertChangesOnlyWhenTheTruthValueDiffers)
{
    CPaletteSet palette;
    LoadColours(palette, {{1, 1, 1}, {2, 2, 2}});
    RecordingOwner owner;
    palette.SetOwner(&owner, nullptr);
    SHORT inverted = -5;

    // Already 0, so nothing is reported.
    EXPECT_HR(S_OK, palette.put_Invert(0));
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_HR(S_OK, palette.put_Invert(-1));
    // -1 turned it on and reported once; a second -1 and then 2 are the same truth value and
    // report nothing.
    EXPECT_HR(S_OK, palette.put_Invert(-1));
    EXPECT_HR(S_OK, palette.put_Invert(2));
    EXPECT_EQ(std::vector<std::string>{"changed"}, owner.calls);
    EXPECT_HR(S_OK, palette.get_Invert(&inverted));
    // get_Invert gives 1, not the -1 or 2 that was put.
    EXPECT_EQ(1, inverted);
    // While inverted, GetColors gives the colours in reverse order.
    EXPECT_BYTES((Bytes{2, 2, 2, 1, 1, 1}), palette.GetColors());

    EXPECT_HR(S_OK, palette.put_Invert(0));
    // Turning it off reports a second change and restores the order.
    EXPECT_EQ(2u, owner.calls.size());
    EXPECT_HR(S_OK, palette.get_Invert(&inverted));
    EXPECT_EQ(0, inverted);
    EXPECT_BYTES((Bytes{1, 1, 1, 2, 2, 2}), palette.GetColors());
}

TEST(PaletteSetTest, FlagPutsReportAsTheInterfaceSays)
{
    CPaletteSet palette;
    RecordingOwner owner;
    palette.SetOwner(&owner, nullptr);
    SHORT value = -5;

    // PresentationOfUf and SourceSaturation report every put, also an unchanged value.
    for (int i = 0; i < 2; ++i) EXPECT_HR(S_OK, palette.put_PresentationOfUf(3));
    EXPECT_HR(S_OK, palette.put_SourceSaturation(0));
    // Two puts of 3 and one of the unchanged 0 make three reports.
    EXPECT_EQ(3u, owner.calls.size());
    EXPECT_HR(S_OK, palette.get_PresentationOfUf(&value));
    // The value is kept as put, 3, unlike Invert's 1.
    EXPECT_EQ(3, value);

    // UsePalFromNewImg is stored without a report; HighResolution changes nothing.
    EXPECT_HR(S_OK, palette.put_UsePalFromNewImg(0));
    EXPECT_HR(S_OK, palette.put_HighResolution(1));
    EXPECT_EQ(3u, owner.calls.size());
    EXPECT_HR(S_OK, palette.get_UsePalFromNewImg(&value));
    EXPECT_EQ(0, value);
    EXPECT_HR(S_OK, palette.get_HighResolution(&value));
    // The put of 1 did not change it.
    EXPECT_EQ(0, value);
}

TEST(PaletteSetTest, LookupTablesCopyExactlyTheirBytes)
{
    CPaletteSet palette;
    LoadColours(palette, {{1, 2, 3}, {4, 5, 6}});
    // Three spare bytes after the six that two colours need show where the copy ends.
    Bytes lut(6 + 3, 0xEE);
    LONG err = -1, count = 0;
    EXPECT_HR(S_OK, palette.GetPalLUT(reinterpret_cast<LONG_PTR>(lut.data()), &err));
    EXPECT_EQ(QERR_OK, err);
    // Exactly count × 3 bytes are written.
    EXPECT_BYTES((Bytes{1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE}), lut);
    EXPECT_HR(S_OK, palette.get_NumberOfColors(&count));
    EXPECT_EQ(2, count);

    // One spare byte after the 24 bytes of eight special colours.
    Bytes special(24 + 1, 0xEE);
    EXPECT_HR(S_OK, palette.GetSpecialColorLUT(reinterpret_cast<LONG_PTR>(special.data()), &err));
    EXPECT_EQ(QERR_OK, err);
    EXPECT_EQ(0xEE, special.back());
    special.pop_back();
    // The LUT is the special colours' own bytes in role order.
    EXPECT_BYTES(Bytes(palette.GetSpecialColors().Bytes().begin(), palette.GetSpecialColors().Bytes().end()), special);
}

}  // namespace
