// Element names are UTF-16 units end to end: a name that cannot be written as it is (an
// unpaired surrogate) is refused when it is given, never stored as another name; names
// outside the Basic Multilingual Plane come back unit for unit; and a file whose directory
// holds a name that cannot be read as it is, is refused rather than read with a renamed
// element.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "com/storage.h"
#include "objbase.h"
#include "testing/support.h"
#include "win/text.h"

namespace {

constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

template <class T>
T** Out(CComPtr<T>& ptr)
{
    ptr.Release();
    return &ptr;
}

// The units of a name in hex, so that a failure shows what a lone surrogate became.
std::string Units(std::u16string_view name)
{
    std::string out;
    char unit[8];
    for (char16_t c : name) {
        std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

// The names of a storage's elements in the order it enumerates them, each with 'S' or 'D'.
std::vector<std::u16string> Names(IStorage* stg)
{
    std::vector<std::u16string> names;
    CComPtr<IEnumSTATSTG> elements;
    EXPECT_HR(S_OK, stg->EnumElements(0, nullptr, 0, Out(elements)));
    if (!elements) return names;
    STATSTG stat{};
    ULONG fetched = 0;
    while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
        names.push_back((stat.type == STGTY_STORAGE ? u"D " : u"S ") + std::u16string(stat.pwcsName));
        CoTaskMemFree(stat.pwcsName);
    }
    return names;
}

void PutStream(IStorage* stg, const char16_t* name, const std::string& text)
{
    CComPtr<IStream> stream;
    ASSERT_HR(S_OK, stg->CreateStream(name, kWrite | STGM_CREATE, 0, 0, Out(stream)));
    ULONG put = 0;
    ASSERT_HR(S_OK, stream->Write(text.data(), static_cast<ULONG>(text.size()), &put));
}

std::string ReadText(IStorage* stg, const char16_t* name)
{
    CComPtr<IStream> stream;
    EXPECT_HR(S_OK, stg->OpenStream(name, nullptr, kRead, 0, Out(stream)));
    if (!stream) return {};
    char buffer[256] = {};
    ULONG got = 0;
    EXPECT_HR(S_OK, stream->Read(buffer, sizeof buffer, &got));
    return std::string(buffer, got);
}

// Names with a surrogate that has no partner, each in a different place.
const std::u16string kUnpaired[] = {
    std::u16string(u"Data") + char16_t(0xD800),                         // a high one at the end
    std::u16string(u"a") + char16_t(0xD83D) + u"b",                     // a high one before a letter
    std::u16string(u"a") + char16_t(0xDC00),                            // a low one alone
    std::u16string(1, char16_t(0xDE00)) + char16_t(0xD83D) + u"x",      // a pair in the wrong order
    std::u16string(1, char16_t(0xD83D)) + char16_t(0xD83D) + char16_t(0xDE00),  // two highs, one low
};

TEST(CompoundFileNames, AnUnpairedSurrogateIsRefusedAndTheStorageIsUnchanged)
{
    qeltest::TempDir dir;
    const std::u16string path = dir.wide("names.stg");
    {
        CComPtr<IStorage> root;
        ASSERT_HR(S_OK, StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE | STGM_TRANSACTED, 0, Out(root)));
        PutStream(root.p, u"Data", "kept");
        CComPtr<IStorage> sub;
        ASSERT_HR(S_OK, root->CreateStorage(u"Sub", kWrite, 0, 0, Out(sub)));
        ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
        const std::vector<std::u16string> before = Names(root.p);

        for (const std::u16string& name : kUnpaired) {
            SCOPED_TRACE(Units(name));
            CComPtr<IStream> stream;
            CComPtr<IStorage> storage;
            EXPECT_HR(STG_E_INVALIDNAME, root->CreateStream(name.c_str(), kWrite, 0, 0, Out(stream)));
            EXPECT_HR(STG_E_INVALIDNAME, root->CreateStream(name.c_str(), kWrite | STGM_CREATE, 0, 0, Out(stream)));
            EXPECT_HR(STG_E_INVALIDNAME, root->CreateStorage(name.c_str(), kWrite, 0, 0, Out(storage)));
            EXPECT_HR(STG_E_INVALIDNAME, sub->CreateStream(name.c_str(), kWrite, 0, 0, Out(stream)));
            EXPECT_HR(STG_E_INVALIDNAME, root->RenameElement(u"Data", name.c_str()));
            EXPECT_EQ(nullptr, stream.p);
            EXPECT_EQ(nullptr, storage.p);
            EXPECT_EQ(before, Names(root.p));
            EXPECT_TRUE(Names(sub.p).empty());
        }
        // Two lone surrogates that the old conversion wrote as the same name: neither is
        // taken, so the commit writes a file that opens.
        CComPtr<IStream> stream;
        EXPECT_HR(STG_E_INVALIDNAME,
                  root->CreateStream((std::u16string(u"x") + char16_t(0xD800)).c_str(), kWrite, 0, 0, Out(stream)));
        EXPECT_HR(STG_E_INVALIDNAME,
                  root->CreateStream((std::u16string(u"x") + char16_t(0xDC00)).c_str(), kWrite, 0, 0, Out(stream)));
        EXPECT_HR(S_OK, root->Commit(STGC_DEFAULT));
    }
    CComPtr<IStorage> root;
    ASSERT_HR(S_OK, StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, Out(root)));
    EXPECT_EQ((std::vector<std::u16string>{u"D Sub", u"S Data"}), Names(root.p));
    EXPECT_EQ("kept", ReadText(root.p, u"Data"));
}

// Surrogate pairs are ordinary units of a name: they count as two of the 31, reach the
// file as they are and come back the same, in storages and streams, at any depth.
TEST(CompoundFileNames, NamesOutsideTheBasicPlaneComeBackUnitForUnit)
{
    const std::u16string fire = u"\U0001F525";  // D83D DD25
    const std::u16string pairsOnly = [] {
        std::u16string s;
        for (int i = 0; i < 15; ++i) s += u"\U00010400";  // 30 units
        return s + u"z";                                   // 31
    }();
    const std::u16string names[] = {fire, u"Hot " + fire + u" spot", u"\U0010FFFF", pairsOnly};

    qeltest::TempDir dir;
    const std::u16string path = dir.wide("plane.stg");
    {
        CComPtr<IStorage> root;
        ASSERT_HR(S_OK, StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE, 0, Out(root)));
        for (const std::u16string& name : names) PutStream(root.p, name.c_str(), win::WideToUtf8(name));
        CComPtr<IStorage> sub;
        ASSERT_HR(S_OK, root->CreateStorage((u"Store " + fire).c_str(), kWrite, 0, 0, Out(sub)));
        PutStream(sub.p, fire.c_str(), "deep");
        ASSERT_HR(S_OK, root->RenameElement(names[1].c_str(), (u"Renamed " + fire).c_str()));
        ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
    }
    {
        // 16 pairs are 32 units: one too many, however few characters they are.
        CComPtr<IStorage> root;
        ASSERT_HR(S_OK, StgCreateDocfile(dir.wide("long.stg").c_str(), kWrite | STGM_CREATE, 0, Out(root)));
        CComPtr<IStream> stream;
        EXPECT_HR(STG_E_INVALIDNAME,
                  root->CreateStream((pairsOnly.substr(0, 30) + u"\U00010400").c_str(), kWrite, 0, 0, Out(stream)));
    }

    CComPtr<IStorage> root;
    ASSERT_HR(S_OK, StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, Out(root)));
    const std::vector<std::u16string> listed = Names(root.p);
    for (const std::u16string& name : {names[0], names[2], names[3], u"Renamed " + fire}) {
        SCOPED_TRACE(Units(name));
        EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), u"S " + name));
    }
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), u"D Store " + fire));
    EXPECT_EQ(5u, listed.size());
    EXPECT_EQ(win::WideToUtf8(names[3]), ReadText(root.p, names[3].c_str()));
    EXPECT_EQ(win::WideToUtf8(names[1]), ReadText(root.p, (u"Renamed " + fire).c_str()));
    CComPtr<IStorage> sub;
    ASSERT_HR(S_OK, root->OpenStorage((u"Store " + fire).c_str(), nullptr, kRead, nullptr, 0, Out(sub)));
    EXPECT_EQ("deep", ReadText(sub.p, fire.c_str()));
}

// ---- a compound file written byte by byte ----------------------------------------------

void Put16(std::vector<BYTE>& b, size_t at, unsigned v)
{
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}

void Put32(std::vector<BYTE>& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// A directory entry at `at`: the name's units and its terminator, the name's length in
// bytes (terminator included), the type, black, no siblings, the child, no sectors, size 0.
void PutEntry(std::vector<BYTE>& b, size_t at, const std::u16string& name, BYTE type, std::uint32_t child)
{
    for (size_t i = 0; i < name.size(); ++i) Put16(b, at + 2 * i, name[i]);
    Put16(b, at + 0x40, static_cast<unsigned>((name.size() + 1) * 2));
    b[at + 0x42] = type;
    b[at + 0x43] = 1;
    Put32(b, at + 0x44, kNoStream);
    Put32(b, at + 0x48, kNoStream);
    Put32(b, at + 0x4C, child);
    Put32(b, at + 0x74, kEndOfChain);
}

// A version 3 file of three 512-byte sectors after the header: sector 0 the FAT, sector 1
// the directory (the root entry and one empty stream named `name`).
std::vector<BYTE> FileWithStreamNamed(const std::u16string& name)
{
    std::vector<BYTE> b(512 * 3, 0);
    const BYTE signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(b.data(), signature, 8);
    Put16(b, 0x18, 0x3E);      // minor version
    Put16(b, 0x1A, 3);         // major version
    Put16(b, 0x1C, 0xFFFE);    // byte order
    Put16(b, 0x1E, 9);         // 512-byte sectors
    Put16(b, 0x20, 6);         // 64-byte mini sectors
    Put32(b, 0x2C, 1);         // one FAT sector
    Put32(b, 0x30, 1);         // the directory starts at sector 1
    Put32(b, 0x38, 4096);      // mini stream cutoff
    Put32(b, 0x3C, kEndOfChain);  // no mini FAT
    Put32(b, 0x44, kEndOfChain);  // no DIFAT sectors
    Put32(b, 0x4C, 0);            // the FAT is sector 0
    for (size_t at = 0x50; at < 0x200; at += 4) Put32(b, at, kFree);
    // The FAT: itself, then the directory's one-sector chain.
    const size_t fat = 512;
    Put32(b, fat, kFatSector);
    Put32(b, fat + 4, kEndOfChain);
    for (size_t at = fat + 8; at < fat + 512; at += 4) Put32(b, at, kFree);
    const size_t directory = 1024;
    PutEntry(b, directory, u"Root Entry", 5, 1);
    PutEntry(b, directory + 128, name, 2, kNoStream);
    for (size_t entry = directory + 256; entry < directory + 512; entry += 128) {
        Put32(b, entry + 0x44, kNoStream);
        Put32(b, entry + 0x48, kNoStream);
        Put32(b, entry + 0x4C, kNoStream);
    }
    return b;
}

HRESULT OpenFile(const qeltest::TempDir& dir, const std::vector<BYTE>& bytes, CComPtr<IStorage>& root)
{
    std::ofstream(dir / "hand.stg", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return StgOpenStorage(dir.wide("hand.stg").c_str(), nullptr, kRead, nullptr, 0, Out(root));
}

// The hand-made file is sound: with a name that reads as it is, it opens with that one
// stream, whether the name is plain or holds a pair.
TEST(CompoundFileNames, AHandMadeFileOpensWithTheNameItHolds)
{
    qeltest::TempDir dir;
    for (const std::u16string& name : {std::u16string(u"Contents"), std::u16string(u"Hot \U0001F525")}) {
        SCOPED_TRACE(Units(name));
        CComPtr<IStorage> root;
        ASSERT_HR(S_OK, OpenFile(dir, FileWithStreamNamed(name), root));
        EXPECT_EQ(std::vector<std::u16string>{u"S " + name}, Names(root.p));
        const std::vector<BYTE> bytes = FileWithStreamNamed(name);
        CComPtr<IStorage> memory;
        ASSERT_HR(S_OK, com::OpenMemoryStorage(bytes.data(), bytes.size(), Out(memory)));
        EXPECT_EQ(std::vector<std::u16string>{u"S " + name}, Names(memory.p));
    }
}

TEST(CompoundFileNames, AFileHoldingANameThatCannotBeReadAsItIsIsRefused)
{
    qeltest::TempDir dir;
    for (const std::u16string& name : kUnpaired) {
        SCOPED_TRACE(Units(name));
        const std::vector<BYTE> bytes = FileWithStreamNamed(name);
        CComPtr<IStorage> root;
        EXPECT_HR(STG_E_DOCFILECORRUPT, OpenFile(dir, bytes, root));
        EXPECT_EQ(nullptr, root.p);
        EXPECT_HR(STG_E_DOCFILECORRUPT, com::OpenMemoryStorage(bytes.data(), bytes.size(), Out(root)));
        EXPECT_EQ(nullptr, root.p);
    }
}

}  // namespace
