// The isotherm list through its IQelIsotherm methods: adding, ids, colours, z-order,
// appearances, levels, palette files, the image's items and formula values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "IsoTestSupport.h"
#include "QelError.h"
#include "com/bstr.h"
#include "testing/support.h"

using isotest::ListWithImage;

namespace {

// Exercises CIsoList mostly through its COM-style methods and checks the events it posts to the
// fixture's host. These methods return S_OK or E_POINTER and report other failures in the err
// out-parameter. ListWithImage supplies a list bound to an image whose scale runs 20 … 40 in
// Celsius. Text and Ids turn a BSTR, and the list's ids in list order, into values the checks can
// compare. kChanged is the post code expected after a level, colour or z-order change.
constexpr DWORD kChanged = 0x60000;

// A null BSTR reads as empty. The length comes from SysStringLen, so the text is not cut at an
// embedded null.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

std::vector<LONG> Ids(const CIsoList& list)
{
    std::vector<LONG> ids;
    // Position i is the drawing order, so the ids come out in the order that SetZOrder leaves
    // them.
    for (std::size_t i = 0; i < list.Count(); ++i) ids.push_back(list.At(i)->GetId());
    return ids;
}

}  // namespace

TEST(IsoList, NewIsothermsSitAtTheEdgesOrTheMiddleOfTheScale)
{
    struct Case {
        LONG type;
        double low;
        double high;
    } cases[] = {{ISO_ABOVE, 39.0, 40.0}, {ISO_BELOW, 20.0, 21.0}, {ISO_INTERVAL, 29.5, 30.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ListWithImage t;
        // An above isotherm sits one degree under the scale's maximum and a below one one degree
        // over its minimum. An interval is one degree wide around the middle. Each Add posts
        // exactly one UEV_ISO_ADDED carrying the new id.
        const LONG id = t.AddIso(c.type);
        const CIsotherm* iso = t.list.Find(id);
        ASSERT_NE(nullptr, iso);
        EXPECT_DOUBLE_EQ(c.low, iso->GetLow());
        EXPECT_DOUBLE_EQ(c.high, iso->GetHigh());
        EXPECT_EQ(c.type, iso->GetType());
        EXPECT_EQ(TUNIT_C, iso->GetOutputType());
        EXPECT_EQ(ISO_APPEAR_SOLID, iso->GetAppearance());
        ASSERT_EQ(1u, t.host.posts.size());
        EXPECT_EQ((std::pair<DWORD, LONG>{UEV_ISO_ADDED, id}), t.host.posts[0]);
    }
}

TEST(IsoList, DewPointIsothermRunsFromTheScaleMinimumToTheDewPoint)
{
    ListWithImage t;
    const CIsotherm* iso = t.list.Find(t.AddIso(ISO_DEWPOINT));
    ASSERT_NE(nullptr, iso);
    // The dew-point isotherm's low is the scale minimum and its high is the dew point, so here the
    // high lies below the low.
    EXPECT_DOUBLE_EQ(20.0, iso->GetLow());
    // Air at 20 °C and 50 % condenses at about 9.27 °C.
    EXPECT_NEAR(9.2677, iso->GetHigh(), 1e-3);
    // It is labelled DP instead of Iso plus its id.
    EXPECT_EQ(u"DP", iso->GetLabel());
}

TEST(IsoList, DewPointWithoutHumidityIsRefusedAndAddsNothing)
{
    ListWithImage t;
    ASSERT_EQ(0, t.params.SetRelHum(0.0));
    LONG err = 0;
    // Add returns S_OK even when it refuses. The outcome shows only in err, and nothing is added
    // or posted.
    EXPECT_EQ(S_OK, t.list.Add(ISO_DEWPOINT, &err));
    EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, err);
    EXPECT_EQ(0u, t.list.Count());
    EXPECT_TRUE(t.host.posts.empty());
}

TEST(IsoList, IdsReuseTheSmallestFreeNumber)
{
    ListWithImage t;
    for (int i = 0; i < 3; ++i) t.AddIso(ISO_ABOVE);
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), Ids(t.list));
    LONG err = -1;
    EXPECT_EQ(S_OK, t.list.Delete(2, &err));
    EXPECT_EQ(0, err);
    EXPECT_EQ((std::pair<DWORD, LONG>{UEV_ISO_REMOVED, 2}), t.host.posts.back());
    // The freed id 2 is reused and the label is built from it. The new isotherm is appended,
    // though, so the list order is 1, 3, 2.
    const LONG id = t.AddIso(ISO_BELOW);
    EXPECT_EQ(2, id);
    EXPECT_EQ(u"Iso2", t.list.Find(id)->GetLabel());
    EXPECT_EQ((std::vector<LONG>{1, 3, 2}), Ids(t.list));
}

TEST(IsoList, NewIsothermsTakeTheTwoDefaultColoursInTurn)
{
    ListWithImage t;
    const std::array<BYTE, 3> first{1, 2, 3};
    const std::array<BYTE, 3> second{4, 5, 6};
    t.list.SetDefaultColors(first, second);
    // Over four additions the defaults alternate first, second, first, second.
    for (int i = 0; i < 4; ++i) t.AddIso(ISO_INTERVAL);
    EXPECT_EQ(first, t.list.At(0)->GetSolidColor());
    EXPECT_EQ(second, t.list.At(1)->GetSolidColor());
    EXPECT_EQ(first, t.list.At(2)->GetSolidColor());
    EXPECT_EQ(second, t.list.At(3)->GetSolidColor());
}

TEST(IsoList, AddNeedsAnImageWithAScaleAndAKnownType)
{
    {
        ListWithImage t;
        // A missing image, or an image without a scale, is reported as QERR_NO_IMAGE_DATA.
        t.host.image = nullptr;
        LONG err = 0;
        EXPECT_EQ(S_OK, t.list.Add(ISO_ABOVE, &err));
        EXPECT_EQ(QERR_NO_IMAGE_DATA, err);
    }
    {
        ListWithImage t;
        t.image.SetScale(nullptr);
        LONG err = 0;
        EXPECT_EQ(S_OK, t.list.Add(ISO_ABOVE, &err));
        EXPECT_EQ(QERR_NO_IMAGE_DATA, err);
    }
    // Each of these type values is refused with QERR_NO_SUCH_ISOTHERM, and none of them adds or
    // posts anything.
    for (LONG type : {0, 4, 5, 7, -1}) {
        SCOPED_TRACE(type);
        ListWithImage t;
        LONG err = 0;
        EXPECT_EQ(S_OK, t.list.Add(type, &err));
        EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, err);
        EXPECT_EQ(0u, t.list.Count());
        EXPECT_TRUE(t.host.posts.empty());
    }
}

// The scale's flag array tells at most 255 isotherms apart: a 256th is refused.
TEST(IsoList, HoldsAtMostAsManyIsothermsAsTheScaleCanTellApart)
{
    ListWithImage t;
    // kMaxIsotherms is 255, as the count check shows.
    for (std::size_t i = 0; i < qeliso::kMaxIsotherms; ++i) t.AddIso(ISO_ABOVE);
    EXPECT_EQ(255u, t.list.Count());
    LONG err = 0;
    // Over the cap the COM Add still returns S_OK and puts the error in err. The internal Add
    // returns −1.
    EXPECT_EQ(S_OK, t.list.Add(ISO_BELOW, &err));
    EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, err);
    EXPECT_EQ(255u, t.list.Count());
    EXPECT_EQ(-1, t.list.Add(ISO_ABOVE, 0, 0.0, 1.0));
    // Deleting id 100 frees that number, and the next isotherm takes it as the smallest free id.
    EXPECT_TRUE(t.list.Delete(100));
    EXPECT_EQ(100, t.AddIso(ISO_BELOW));
}

TEST(IsoList, DeleteZeroRemovesEveryIsothermAndSucceedsOnAnEmptyList)
{
    ListWithImage t;
    LONG err = -1;
    // Id 0 means every isotherm. On an empty list it succeeds without posting.
    EXPECT_EQ(S_OK, t.list.Delete(0, &err));
    EXPECT_EQ(0, err);
    EXPECT_TRUE(t.host.posts.empty());
    for (int i = 0; i < 3; ++i) t.AddIso(ISO_ABOVE);
    t.host.posts.clear();
    err = -1;
    // An id that is not in the list is not an error either: err stays 0 and nothing is posted.
    EXPECT_EQ(S_OK, t.list.Delete(7, &err));
    EXPECT_EQ(0, err);
    EXPECT_TRUE(t.host.posts.empty());
    // Clearing three isotherms posts a single UEV_ISO_REMOVED, not one per isotherm.
    EXPECT_EQ(S_OK, t.list.Delete(0, &err));
    EXPECT_EQ(0, err);
    EXPECT_EQ(0u, t.list.Count());
    ASSERT_EQ(1u, t.host.posts.size());
    EXPECT_EQ(UEV_ISO_REMOVED, t.host.posts[0].first);
}

TEST(IsoList, ZOrderExchangesPlacesAndReportsThePosition)
{
    ListWithImage t;
    for (int i = 0; i < 3; ++i) t.AddIso(ISO_ABOVE);
    LONG err = -1;
    // Id 3 exchanges places with id 1, the isotherm at position 0. So 1, 2, 3 becomes 3, 2, 1
    // rather than 3, 1, 2, and the post carries the moved id.
    EXPECT_EQ(S_OK, t.list.SetZOrder(3, 0, &err));
    EXPECT_EQ(0, err);
    EXPECT_EQ((std::vector<LONG>{3, 2, 1}), Ids(t.list));
    EXPECT_EQ((std::pair<DWORD, LONG>{kChanged, 3}), t.host.posts.back());
    LONG z = -5;
    // GetZOrder reports the list position: id 1 is now last, at 2.
    EXPECT_EQ(S_OK, t.list.GetZOrder(1, &z, &err));
    EXPECT_EQ(2, z);
    EXPECT_EQ(0, err);
    // Already there: accepted, nothing moves.
    EXPECT_EQ(S_OK, t.list.SetZOrder(2, 1, &err));
    EXPECT_EQ(0, err);
    EXPECT_EQ((std::vector<LONG>{3, 2, 1}), Ids(t.list));

    const std::size_t posts = t.host.posts.size();
    // A position below 0, a position equal to the count, an unknown id and id 0 are all refused,
    // with no post and no move.
    for (auto [id, pos] : {std::pair<LONG, LONG>{1, -1}, {1, 3}, {9, 0}, {0, 0}}) {
        EXPECT_EQ(S_OK, t.list.SetZOrder(id, pos, &err));
        EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, err);
    }
    EXPECT_EQ(posts, t.host.posts.size());
    EXPECT_EQ((std::vector<LONG>{3, 2, 1}), Ids(t.list));
    // An absent id reads as position −1.
    EXPECT_EQ(S_OK, t.list.GetZOrder(9, &z, &err));
    EXPECT_EQ(-1, z);
    EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, err);
}

TEST(IsoList, AppearancesSetTheColourTable)
{
    ListWithImage t;
    const LONG id = t.AddIso(ISO_INTERVAL);
    CIsotherm* iso = t.list.Find(id);
    LONG err = -1;

    // Choosing a ramp starts it at kind 1, with 120 colours from MakeRamp(1).
    EXPECT_EQ(S_OK, t.list.SetAppearance(id, ISO_APPEAR_RAMP, &err));
    EXPECT_EQ(0, err);
    EXPECT_EQ(1, iso->GetRampKind());
    EXPECT_EQ(120, iso->GetColorCount());
    EXPECT_EQ(qeliso::MakeRamp(1), std::vector<BYTE>(iso->GetColorTable().begin(), iso->GetColorTable().end()));

    EXPECT_EQ(S_OK, t.list.SetAppearance(id, ISO_APPEAR_PALETTE, &err));
    EXPECT_EQ(0, err);
    EXPECT_TRUE(std::ranges::equal(qeliso::BuiltInPalette(), iso->GetColorTable()));

    // The flag is cleared first to show that going back to solid sets it again. Solid also brings
    // an empty table, one colour and ramp kind 0.
    iso->SetDefaultColorFlag(FALSE);
    EXPECT_EQ(S_OK, t.list.SetAppearance(id, ISO_APPEAR_SOLID, &err));
    EXPECT_EQ(0, err);
    EXPECT_TRUE(iso->GetColorTable().empty());
    EXPECT_EQ(1, iso->GetColorCount());
    EXPECT_EQ(0, iso->GetRampKind());
    EXPECT_TRUE(iso->GetDefaultColorFlag());

    // 1 is no appearance; an unknown value is accepted and changes nothing.
    EXPECT_EQ(S_OK, t.list.SetAppearance(id, 1, &err));
    EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, err);
    EXPECT_EQ(S_OK, t.list.SetAppearance(id, 5, &err));
    EXPECT_EQ(0, err);
    LONG appearance = -1;
    EXPECT_EQ(S_OK, t.list.GetAppearance(id, &appearance, &err));
    EXPECT_EQ(ISO_APPEAR_SOLID, appearance);
    // An unknown id gives QERR_NO_SUCH_ISOTHERM both when setting and when reading.
    EXPECT_EQ(S_OK, t.list.SetAppearance(42, ISO_APPEAR_RAMP, &err));
    EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, err);
    EXPECT_EQ(S_OK, t.list.GetAppearance(42, &appearance, &err));
    EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, err);
}

TEST(IsoList, ContrastColourRegeneratesOnlyARamp)
{
    ListWithImage t;
    const LONG id = t.AddIso(ISO_ABOVE);
    LONG err = 0;
    // A contrast colour is refused on a solid isotherm. The error here is QERR_FAILED, not
    // QERR_NO_SUCH_ISOTHERM.
    EXPECT_EQ(S_OK, t.list.SetContrastColor(id, 2, &err));
    EXPECT_EQ(QERR_FAILED, err);
    ASSERT_EQ(S_OK, t.list.SetAppearance(id, ISO_APPEAR_RAMP, &err));
    // Only kinds 1 to 4 are accepted, the same kinds for which MakeRamp returns a table.
    for (LONG kind : {0, 5, -1}) {
        EXPECT_EQ(S_OK, t.list.SetContrastColor(id, kind, &err));
        EXPECT_EQ(QERR_FAILED, err);
    }
    for (LONG kind = 1; kind <= 4; ++kind) {
        EXPECT_EQ(S_OK, t.list.SetContrastColor(id, kind, &err));
        EXPECT_EQ(0, err);
        LONG got = 0;
        EXPECT_EQ(S_OK, t.list.GetContrastColor(id, &got, &err));
        EXPECT_EQ(kind, got);
        // Each accepted kind rebuilds the table as MakeRamp(kind).
        const auto table = t.list.Find(id)->GetColorTable();
        EXPECT_TRUE(std::ranges::equal(qeliso::MakeRamp(kind), table));
    }
    // An unknown id also fails, with QERR_FAILED.
    EXPECT_EQ(S_OK, t.list.SetContrastColor(99, 1, &err));
    EXPECT_EQ(QERR_FAILED, err);
}

TEST(IsoList, ColoursCrossTheInterfaceAsColorRefs)
{
    ListWithImage t;
    const LONG id = t.AddIso(ISO_ABOVE);
    LONG err = -1;
    // The value is a COLORREF laid out as 0x00BBGGRR: red 0x11, green 0x22, blue 0x33, stored as
    // blue, green, red. The top byte 0x7F is dropped and does not come back from GetColor.
    EXPECT_EQ(S_OK, t.list.SetColor(id, static_cast<LONG>(0x7F332211), &err));
    EXPECT_EQ(0, err);
    EXPECT_EQ((std::array<BYTE, 3>{0x33, 0x22, 0x11}), t.list.Find(id)->GetSolidColor());
    LONG color = 0;
    EXPECT_EQ(S_OK, t.list.GetColor(id, &color, &err));
    EXPECT_EQ(0x332211, color);
    // A colour change posts kChanged with the isotherm's id.
    EXPECT_EQ((std::pair<DWORD, LONG>{kChanged, id}), t.host.posts.back());
    EXPECT_EQ(S_OK, t.list.SetColor(5, 0, &err));
    EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, err);
    EXPECT_EQ(S_OK, t.list.GetColor(5, &color, &err));
    EXPECT_EQ(QERR_NO_SUCH_ISOTHERM, err);
}

TEST(IsoList, InfoOfAnAbsentIsothermIsEmpty)
{
    ListWithImage t;
    const LONG id = t.AddIso(ISO_INTERVAL);
    LONG type = -1, err = -1;
    double lo = -1, hi = -1;
    CComBSTR label;
    // A new interval gets the label Iso plus its id and the middle band 29.5 … 30.5.
    EXPECT_EQ(S_OK, t.list.GetInfo(id, &type, &label, &lo, &hi, &err));
    EXPECT_EQ(ISO_INTERVAL, type);
    EXPECT_EQ(u"Iso1", Text(label));
    EXPECT_DOUBLE_EQ(29.5, lo);
    EXPECT_DOUBLE_EQ(30.5, hi);
    EXPECT_EQ(0, err);

    CComBSTR none;
    err = -1;
    // Asking about an absent id is not an error: it gives type 0, an empty label, levels of 0 and
    // err 0.
    EXPECT_EQ(S_OK, t.list.GetInfo(id + 1, &type, &none, &lo, &hi, &err));
    EXPECT_EQ(0, type);
    EXPECT_EQ(u"", Text(none));
    EXPECT_EQ(0.0, lo);
    EXPECT_EQ(0.0, hi);
    EXPECT_EQ(0, err);

    SHORT count = 0;
    EXPECT_EQ(S_OK, t.list.GetCount(&count, &err));
    EXPECT_EQ(1, count);
    LONG got = 0;
    EXPECT_EQ(S_OK, t.list.GetIdFromIndex(0, &got, &err));
    EXPECT_EQ(id, got);
    // An index out of range, past the end or negative, gives id −1 without an error.
    for (SHORT index : {SHORT{1}, SHORT{-1}}) {
        EXPECT_EQ(S_OK, t.list.GetIdFromIndex(index, &got, &err));
        EXPECT_EQ(-1, got);
        EXPECT_EQ(0, err);
    }
}

TEST(IsoList, LevelsFollowTheKind)
{
    struct Case {
        LONG type;
        double low;   // reported after SetTemp(1, 2)
        double high;
    } cases[] = {{ISO_ABOVE, 1.0, 0.0}, {ISO_BELOW, 0.0, 2.0}, {ISO_INTERVAL, 1.0, 2.0}, {ISO_DEWPOINT, 0.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ListWithImage t;
        const LONG id = t.AddIso(c.type);
        LONG err = -1;
        // SetTemp takes low then high, but each kind keeps only its own limits and reads 0 for the
        // rest. Above keeps its low, below its high, an interval both, and a dew-point isotherm
        // neither. Every call still posts kChanged.
        EXPECT_EQ(S_OK, t.list.SetTemp(id, 1.0, 2.0, &err));
        EXPECT_EQ(0, err);
        EXPECT_EQ((std::pair<DWORD, LONG>{kChanged, id}), t.host.posts.back());
        double lo = -1, hi = -1;
        EXPECT_EQ(S_OK, t.list.GetTemp(id, &lo, &hi, &err));
        EXPECT_EQ(0, err);
        EXPECT_DOUBLE_EQ(c.low, lo);
        EXPECT_DOUBLE_EQ(c.high, hi);
    }
}

TEST(IsoList, LevelsThatAreNotNumbersOrOfNoIsothermAreRefused)
{
    ListWithImage t;
    const LONG id = t.AddIso(ISO_INTERVAL);
    const std::size_t posts = t.host.posts.size();
    LONG err = 0;
    // A NaN or infinite level, or an absent id, fails with QERR_FAILED. The levels keep their
    // values and nothing is posted.
    EXPECT_EQ(S_OK, t.list.SetTemp(id, std::nan(""), 2.0, &err));
    EXPECT_EQ(QERR_FAILED, err);
    EXPECT_EQ(S_OK, t.list.SetTemp(id, 1.0, HUGE_VAL, &err));
    EXPECT_EQ(QERR_FAILED, err);
    EXPECT_EQ(S_OK, t.list.SetTemp(id + 1, 1.0, 2.0, &err));
    EXPECT_EQ(QERR_FAILED, err);
    double lo = 0, hi = 0;
    EXPECT_EQ(S_OK, t.list.GetTemp(id + 1, &lo, &hi, &err));
    EXPECT_EQ(QERR_FAILED, err);
    EXPECT_DOUBLE_EQ(29.5, t.list.Find(id)->GetLow());
    EXPECT_DOUBLE_EQ(30.5, t.list.Find(id)->GetHigh());
    EXPECT_EQ(posts, t.host.posts.size());
}

TEST(IsoList, PaletteFilesColourPaletteIsothermsOnly)
{
    qeltest::TempDir dir;
    {
        std::ofstream f(dir / "iso.txt", std::ios::binary);
        f << "1 3\n9 9 9\n255 0 0\n0 255 0\n0 0 255\n";
    }
    const std::u16string path = dir.wide("iso.txt");
    CComBSTR sPath(std::u16string_view{path});
    ListWithImage t;
    const LONG id = t.AddIso(ISO_INTERVAL);
    LONG err = 0;
    // Loading is refused while the isotherm is still solid.
    EXPECT_EQ(S_OK, t.list.LoadPalette(id, sPath, &err));
    EXPECT_EQ(QERR_FAILED, err);  // still solid

    ASSERT_EQ(S_OK, t.list.SetAppearance(id, ISO_APPEAR_PALETTE, &err));
    CComBSTR missing(std::u16string_view{dir.wide("none.txt")});
    // A missing file fails and leaves the built-in palette in place.
    EXPECT_EQ(S_OK, t.list.LoadPalette(id, missing, &err));
    EXPECT_EQ(QERR_FAILED, err);
    EXPECT_TRUE(std::ranges::equal(qeliso::BuiltInPalette(), t.list.Find(id)->GetColorTable()));

    EXPECT_EQ(S_OK, t.list.LoadPalette(id, sPath, &err));
    EXPECT_EQ(0, err);
    const CIsotherm* iso = t.list.Find(id);
    ASSERT_EQ(120, iso->GetColorCount());
    // Three colours resampled to 120, stored blue, green, red; the special colour is not taken.
    const auto table = iso->GetColorTable();
    // Red 255, 0, 0 from the file is stored as 0, 0, 255 and becomes the first entry. The last
    // colour in the file, blue, ends the table.
    EXPECT_EQ((std::vector<BYTE>{0, 0, 255}), std::vector<BYTE>(table.begin(), table.begin() + 3));
    EXPECT_EQ((std::vector<BYTE>{255, 0, 0}), std::vector<BYTE>(table.end() - 3, table.end()));
    CComBSTR name;
    // GetPalFileName returns the loaded path unchanged.
    EXPECT_EQ(S_OK, t.list.GetPalFileName(id, &name, &err));
    EXPECT_EQ(path, Text(name));
    EXPECT_EQ(0, err);
}

TEST(IsoList, PaletteFilesWithMoreColoursThanAnIsothermHoldsAreRefused)
{
    qeltest::TempDir dir;
    {
        // Binary palette: 120-byte header (103, count 300, format byte 1), then 300 colours.
        std::vector<char> bytes(120 + 300 * 3, 7);
        std::fill(bytes.begin(), bytes.begin() + 120, 0);
        bytes[0] = 103;
        // The count 300 is written low byte first, in bytes 4 and 5.
        bytes[4] = static_cast<char>(300 & 0xFF);
        bytes[5] = static_cast<char>(300 >> 8);
        bytes[10] = 1;
        std::ofstream(dir / "big.pal", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ListWithImage t;
    const LONG id = t.AddIso(ISO_ABOVE);
    LONG err = 0;
    ASSERT_EQ(S_OK, t.list.SetAppearance(id, ISO_APPEAR_PALETTE, &err));
    CComBSTR sPath(std::u16string_view{dir.wide("big.pal")});
    // 300 colours exceed the 120 an isotherm holds, so the file is refused and the table keeps its
    // 120 colours.
    EXPECT_EQ(S_OK, t.list.LoadPalette(id, sPath, &err));
    EXPECT_EQ(QERR_FAILED, err);
    EXPECT_EQ(120, t.list.Find(id)->GetColorCount());
}

TEST(IsoList, UseIsoFromNewImgIsAFlag)
{
    CIsoList list;
    SHORT b = 0;
    // The flag starts at 1.
    EXPECT_EQ(S_OK, list.get_UseIsoFromNewImg(&b));
    EXPECT_EQ(1, b);
    EXPECT_EQ(S_OK, list.put_UseIsoFromNewImg(0));
    EXPECT_EQ(S_OK, list.get_UseIsoFromNewImg(&b));
    EXPECT_EQ(0, b);
    EXPECT_FALSE(list.GetUseIsoFromNewImg());
}

TEST(IsoList, NullOutPointersGiveEPointer)
{
    ListWithImage t;
    const LONG id = t.AddIso(ISO_INTERVAL);
    LONG l = 0;
    SHORT s = 0;
    double d = 0;
    BSTR b = nullptr;
    // Each call with a null out-pointer returns E_POINTER. The checks below show that none of them
    // changes the list, posts an event or writes the BSTR.
    EXPECT_EQ(E_POINTER, t.list.Add(ISO_ABOVE, nullptr));
    EXPECT_EQ(E_POINTER, t.list.Delete(id, nullptr));
    EXPECT_EQ(E_POINTER, t.list.GetCount(nullptr, &l));
    EXPECT_EQ(E_POINTER, t.list.GetCount(&s, nullptr));
    EXPECT_EQ(E_POINTER, t.list.GetIdFromIndex(0, nullptr, &l));
    EXPECT_EQ(E_POINTER, t.list.GetInfo(id, &l, nullptr, &d, &d, &l));
    EXPECT_EQ(E_POINTER, t.list.GetInfo(id, &l, &b, &d, nullptr, &l));
    EXPECT_EQ(E_POINTER, t.list.get_UseIsoFromNewImg(nullptr));
    EXPECT_EQ(E_POINTER, t.list.GetZOrder(id, nullptr, &l));
    EXPECT_EQ(E_POINTER, t.list.SetZOrder(id, 0, nullptr));
    EXPECT_EQ(E_POINTER, t.list.GetAppearance(id, &l, nullptr));
    EXPECT_EQ(E_POINTER, t.list.SetAppearance(id, 2, nullptr));
    EXPECT_EQ(E_POINTER, t.list.GetColor(id, nullptr, &l));
    EXPECT_EQ(E_POINTER, t.list.SetColor(id, 0, nullptr));
    EXPECT_EQ(E_POINTER, t.list.GetContrastColor(id, nullptr, &l));
    EXPECT_EQ(E_POINTER, t.list.SetContrastColor(id, 1, nullptr));
    EXPECT_EQ(E_POINTER, t.list.GetPalFileName(id, nullptr, &l));
    EXPECT_EQ(E_POINTER, t.list.LoadPalette(id, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, t.list.GetTemp(id, &d, nullptr, &l));
    EXPECT_EQ(E_POINTER, t.list.SetTemp(id, 1, 2, nullptr));
    EXPECT_EQ(nullptr, b);
    EXPECT_EQ(1u, t.list.Count());
    EXPECT_EQ(1u, t.host.posts.size());
}

TEST(IsoList, TakesTheImagesItemsAndHandsThemBack)
{
    // Each built item has ramp kind 3, colour {10, 20, 30} and levels 25 … 35 in kelvin. Only the
    // id, type, appearance, label and default-colour flag vary.
    auto item = [](LONG id, LONG type, LONG appearance, std::u16string label, LONG bDefault = 0) {
        auto it = std::make_unique<CImageIsoItem>();
        it->nId = id;
        it->nType = type;
        it->nAppearance = appearance;
        it->nRampKind = 3;
        it->solidColor = {10, 20, 30};
        it->dLow = 25.0;
        it->dHigh = 35.0;
        it->nOutputType = TUNIT_K;
        it->label = std::move(label);
        it->bDefaultColor = bDefault;
        return it;
    };
    StoredItemList items;
    items.push_back(item(4, ISO_INTERVAL, ISO_APPEAR_SOLID, u"Hot"));
    items.push_back(item(7, ISO_DEWPOINT, ISO_APPEAR_RAMP, u""));
    items.push_back(item(4, ISO_ABOVE, ISO_APPEAR_PALETTE, u""));     // id taken: gets a free one
    items.push_back(item(9, 5, ISO_APPEAR_SOLID, u"bad kind"));       // refused kind: dropped
    auto nan = item(10, ISO_BELOW, ISO_APPEAR_SOLID, u"nan");
    nan->dLow = std::nan("");
    items.push_back(std::move(nan));                                  // not a number: dropped
    items.push_back(item(12, ISO_BELOW, ISO_APPEAR_SOLID, u"dflt", 1));
    items.push_back(std::make_unique<CStoredItem>());                 // not an isotherm item

    CIsoList list;
    const std::array<BYTE, 3> first{1, 1, 1};
    const std::array<BYTE, 3> second{2, 2, 2};
    list.SetDefaultColors(first, second);
    list.Add(ISO_ABOVE, 0, 0, 1);
    // With the flag off, TakeFromImage returns false and keeps the existing isotherm.
    list.SetUseIsoFromNewImg(FALSE);
    EXPECT_FALSE(list.TakeFromImage(items));
    EXPECT_EQ(1u, list.Count());

    list.SetUseIsoFromNewImg(TRUE);
    // With the flag on, the list is replaced, so the earlier isotherm's id 1 is free again and the
    // duplicate id 4 takes it. The item of kind 5, the one with a NaN level and the item that is
    // no isotherm are dropped, which leaves four.
    EXPECT_TRUE(list.TakeFromImage(items));
    ASSERT_EQ(4u, list.Count());
    EXPECT_EQ((std::vector<LONG>{4, 7, 1, 12}), Ids(list));
    const CIsotherm& hot = *list.At(0);
    EXPECT_EQ(u"Hot", hot.GetLabel());
    EXPECT_EQ((std::array<BYTE, 3>{10, 20, 30}), hot.GetSolidColor());
    EXPECT_EQ(TUNIT_K, hot.GetOutputType());
    EXPECT_DOUBLE_EQ(25.0, hot.GetLow());
    // The solid item's ramp kind 3 is reset to 0.
    EXPECT_EQ(0, hot.GetRampKind());
    // An empty label becomes DP on the dew-point item and Iso plus its id on the other.
    EXPECT_EQ(u"DP", list.At(1)->GetLabel());
    EXPECT_EQ(1, list.At(1)->GetRampKind());  // a ramp starts at kind 1
    EXPECT_EQ(120, list.At(1)->GetColorCount());
    EXPECT_EQ(u"Iso1", list.At(2)->GetLabel());
    // The palette item gets the built-in palette.
    EXPECT_TRUE(std::ranges::equal(qeliso::BuiltInPalette(), list.At(2)->GetColorTable()));
    EXPECT_EQ(second, list.At(3)->GetSolidColor());  // fourth isotherm: the second default

    StoredItemList out;
    out.push_back(std::make_unique<CStoredItem>());
    // ExportToImage replaces what out held: the plain item is gone and the four isotherms appear
    // in list order.
    EXPECT_TRUE(list.ExportToImage(out));
    ASSERT_EQ(4u, out.size());
    const auto* back = dynamic_cast<const CImageIsoItem*>(out[1].get());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(7, back->nId);
    EXPECT_EQ(ISO_DEWPOINT, back->nType);
    EXPECT_EQ(ISO_APPEAR_RAMP, back->nAppearance);
    EXPECT_EQ(1, back->nColorCount);
    EXPECT_EQ(0, back->bDefaultColor);
    EXPECT_EQ(u"DP", back->label);
    EXPECT_DOUBLE_EQ(35.0, back->dHigh);

    CIsoList empty;
    // An empty list exports nothing and returns false, and out is still cleared.
    EXPECT_FALSE(empty.ExportToImage(out));
    EXPECT_TRUE(out.empty());
}

TEST(IsoList, TakesNoMoreImageItemsThanTheScaleCanTellApart)
{
    StoredItemList items;
    // These are default-constructed items with ids 1 to 300, more than the list takes; the list
    // stops at kMaxIsotherms.
    for (LONG i = 1; i <= 300; ++i) {
        auto it = std::make_unique<CImageIsoItem>();
        it->nId = i;
        items.push_back(std::move(it));
    }
    CIsoList list;
    EXPECT_TRUE(list.TakeFromImage(items));
    EXPECT_EQ(qeliso::kMaxIsotherms, list.Count());
}

TEST(IsoList, FormulaValuesAndLabels)
{
    struct Case {
        LONG type;
        DWORD member;
        bool delivered;
        double value;
    } cases[] = {
        {ISO_ABOVE, 0x2, true, 10.0},      {ISO_INTERVAL, 0x2, true, 10.0}, {ISO_BELOW, 0x2, true, 14.0},
        {ISO_DEWPOINT, 0x2, false, 0.0},   {ISO_INTERVAL, 0x10000, true, 4.0}, {ISO_ABOVE, 0x10000, false, 0.0},
        {ISO_INTERVAL, 0x4, false, 0.0},
    };
    for (const auto& c : cases) {
        CIsotherm iso;
        iso.SetType(c.type);
        iso.SetLow(10.0);
        iso.SetHigh(14.0);
        double v = 0;
        LONG state = 0;
        // Member 0x2 gives the low level for above and interval and the high level for below.
        // Member 0x10000 gives an interval's width, 14 − 10 = 4. The dew-point kind, an above
        // isotherm asked for 0x10000, and member 0x4 deliver nothing.
        EXPECT_EQ(c.delivered, iso.GetValue(c.member, v, state)) << c.type << " " << c.member;
        if (c.delivered) {
            EXPECT_DOUBLE_EQ(c.value, v);
            EXPECT_EQ(VSTATE_VALUE, state);
        }
    }
    CIsoList list;
    list.Add(ISO_ABOVE, 0, 0, 1);
    list.Add(ISO_BELOW, 0, 0, 1);
    // Labels must match exactly: Iso2 is found and iso2 is not.
    EXPECT_EQ(list.At(1), list.FindByLabel(u"Iso2"));
    EXPECT_EQ(nullptr, list.FindByLabel(u"iso2"));
}

TEST(IsoList, LimitsMoveToTheImagesOutputType)
{
    ListWithImage t;
    const LONG id = t.AddIso(ISO_INTERVAL);
    CIsotherm* iso = t.list.Find(id);
    iso->SetOutputType(TUNIT_K);
    iso->SetLow(300.0);
    iso->SetHigh(310.0);
    // ConvertLimits moves the limits into the image's Celsius: 300 K − 273.15 = 26.85, and 310 K
    // gives 36.85.
    t.list.ConvertLimits(t.image);
    EXPECT_EQ(TUNIT_C, iso->GetOutputType());
    EXPECT_NEAR(26.85, iso->GetLow(), 1e-9);
    EXPECT_NEAR(36.85, iso->GetHigh(), 1e-9);
}
