// Compound files: a tree of storages and streams written through the layer is read back
// by an independent reader and by the layer itself in the file's own order; saving
// replaces the file whole; damaged files fail cleanly.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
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

// An out parameter: whatever the pointer held goes first.
template <class T>
T** Out(CComPtr<T>& ptr)
{
    ptr.Release();
    return &ptr;
}

std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<BYTE> Pattern(size_t n, unsigned seed)
{
    std::vector<BYTE> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<BYTE>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return out;
}

// Creates or replaces the stream (STGM_CREATE) and writes all of data in one call; an empty vector
// gives a zero-length stream, as with "a" in BuildTree.
void PutStream(IStorage* stg, const char16_t* name, const std::vector<BYTE>& data)
{
    CComPtr<IStream> stream;
    ASSERT_HR(S_OK, stg->CreateStream(name, kWrite | STGM_CREATE, 0, 0, Out(stream)));
    ULONG put = 0;
    ASSERT_HR(S_OK, stream->Write(data.data(), static_cast<ULONG>(data.size()), &put));
    ASSERT_EQ(data.size(), put);
}

std::vector<BYTE> ReadAll(IStream* stream)
{
    // The buffer is sized from the stream's own reported length, so one Read is meant to take
    // everything; the resize to got keeps only what the read actually returned.
    STATSTG stat{};
    EXPECT_HR(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    std::vector<BYTE> out(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG got = 0;
    EXPECT_HR(S_OK, stream->Read(out.data(), static_cast<ULONG>(out.size()), &got));
    out.resize(got);
    return out;
}

// One line per element, depth first in the order the enumeration gives:
// "<level> <S|D> <name> <size>" and, for streams, a check of the content.
struct Walked {
    int level;
    bool storage;
    std::u16string name;
    std::vector<BYTE> data;
};

// Recursive pre-order walk: each storage is recorded before its children, so a parent always
// precedes its contents, and level counts how many storages lie above the element.
void Walk(IStorage* stg, int level, std::vector<Walked>& out)
{
    CComPtr<IEnumSTATSTG> elements;
    ASSERT_HR(S_OK, stg->EnumElements(0, nullptr, 0, Out(elements)));
    STATSTG stat{};
    ULONG fetched = 0;
    // Next returns S_FALSE with fetched 0 once the enumeration is done, which ends the loop; any
    // other result also stops it.
    while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
        // The name arrives in task memory owned by the caller; it is copied into the u16string
        // before the free on the next line.
        Walked w{level, stat.type == STGTY_STORAGE, stat.pwcsName, {}};
        CoTaskMemFree(stat.pwcsName);
        if (w.storage) {
            out.push_back(w);
            CComPtr<IStorage> sub;
            // The storage's name from the enumeration is used to open it read-only, so a name the
            // enumerator reports but OpenStorage cannot find fails the walk.
            ASSERT_HR(S_OK, stg->OpenStorage(w.name.c_str(), nullptr, kRead, nullptr, 0, Out(sub)));
            Walk(sub.p, level + 1, out);
        } else {
            CComPtr<IStream> stream;
            ASSERT_HR(S_OK, stg->OpenStream(w.name.c_str(), nullptr, kRead, 0, Out(stream)));
            w.data = ReadAll(stream.p);
            out.push_back(w);
        }
    }
}

// The tree every test builds: streams created out of order, storages three deep, an
// empty stream, an empty storage, and streams on both sides of the small-stream limit.
void BuildTree(IStorage* root)
{
    // Zeta, Image Block, Outer, a and B are created in that order, which matches neither
    // alphabetical nor file order, so a reader that simply replays creation order fails
    // ReadingWalksDepthFirstInTheFilesOrder.
    PutStream(root, u"Zeta", Bytes("zeta"));
    // 5000 bytes and 4096 bytes sit at or above the compound file format's 4096-byte cutoff for
    // the small-stream area; 100 bytes and the short text streams sit below it.
    PutStream(root, u"Image Block", Pattern(5000, 1));
    {
        CComPtr<IStorage> outer;
        ASSERT_HR(S_OK, root->CreateStorage(u"Outer", kWrite, 0, 0, Out(outer)));
        PutStream(outer.p, u"inner stream", Pattern(100, 2));
        CComPtr<IStorage> inner;
        ASSERT_HR(S_OK, outer->CreateStorage(u"Inner", kWrite, 0, 0, Out(inner)));
        PutStream(inner.p, u"deep", Pattern(4096, 3));
        CComPtr<IStorage> empty;
        ASSERT_HR(S_OK, inner->CreateStorage(u"Empty", kWrite, 0, 0, Out(empty)));
        // Commits the outer storage's changes into the root before the braces release outer, inner
        // and empty.
        ASSERT_HR(S_OK, outer->Commit(STGC_DEFAULT));
    }
    PutStream(root, u"a", {});
    PutStream(root, u"B", Bytes("b"));
}

// The file's order: shorter names first, then by the upper-case names.
const std::vector<std::pair<int, std::string>> kExpectedOrder = {
    {0, "a"},           {0, "B"},    {0, "Zeta"},  {0, "Outer"}, {1, "Inner"}, {2, "deep"},
    {2, "Empty"},       {1, "inner stream"},       {0, "Image Block"},
};

// The path is returned even when creation fails, so the caller's next step fails on a missing or
// empty file instead of dereferencing a null root.
std::filesystem::path WriteTree(const qeltest::TempDir& dir)
{
    const auto path = dir / "tree.stg";
    CComPtr<IStorage> root;
    EXPECT_HR(S_OK, StgCreateDocfile(dir.wide("tree.stg").c_str(), kWrite | STGM_CREATE | STGM_TRANSACTED, 0,
                                     Out(root)));
    if (!root) return path;
    BuildTree(root.p);
    // The root is transacted, so nothing built by BuildTree reaches the file until this commit.
    EXPECT_HR(S_OK, root->Commit(STGC_DEFAULT));
    return path;
}

// Collects the command's whole standard output until end of file; an empty string results when the
// pipe cannot be opened or nothing is printed.
std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// Only an exact "1\n" counts, so any import error, which goes to /dev/null, leaves the output
// empty and reports false.
bool HaveOlefile() { return RunCommand("/usr/bin/python3 -c 'import olefile; print(1)' 2>/dev/null") == "1\n"; }

// Two lower-case hex digits per byte, the same form Python's bytes.hex() prints, so the expected
// lines can be compared character for character; an empty vector gives an empty string.
std::string Hex(const std::vector<BYTE>& data)
{
    std::string out;
    char two[3];
    for (BYTE b : data) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

TEST(CompoundFile, AnIndependentReaderSeesEveryStorageAndStreamWithItsContent)
{
    if (!HaveOlefile()) GTEST_SKIP() << "python3-olefile is not installed";
    qeltest::TempDir dir;
    const auto path = WriteTree(dir);
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "for p in sorted(o.listdir(streams=True,storages=True)):\n"
        "  k=o.get_type(p)\n"
        "  d=o.openstream(p).read().hex() if k==olefile.STGTY_STREAM else ''\n"
        "  print('/'.join(p), 'S' if k==olefile.STGTY_STORAGE else 'D', d)\n";
    const auto scriptPath = dir / "read.py";
    std::ofstream(scriptPath) << script;
    const std::string listing = RunCommand("/usr/bin/python3 " + scriptPath.string() + " " + path.string());

    // Storages and empty streams print an empty hex field, leaving a trailing space, as in "Outer
    // S " and "a D ".
    std::vector<std::string> expected = {
        "B D " + Hex(Bytes("b")),
        "Image Block D " + Hex(Pattern(5000, 1)),
        "Outer S ",
        "Outer/Inner S ",
        "Outer/Inner/Empty S ",
        "Outer/Inner/deep D " + Hex(Pattern(4096, 3)),
        "Outer/inner stream D " + Hex(Pattern(100, 2)),
        "Zeta D " + Hex(Bytes("zeta")),
        "a D ",
    };
    // Python sorts the paths as component lists and this sorts whole lines; both put "Outer"
    // before "Outer/Inner" (space 0x20 sorts below '/' 0x2F) and upper-case "Zeta" before
    // lower-case "a", so the two orders agree.
    std::sort(expected.begin(), expected.end());
    std::string joined;
    for (const auto& line : expected) joined += line + "\n";
    EXPECT_EQ(joined, listing);
}

TEST(CompoundFile, ReadingWalksDepthFirstInTheFilesOrder)
{
    qeltest::TempDir dir;
    WriteTree(dir);
    CComPtr<IStorage> root;
    // Opened transacted even though only read, so the walk covers the transacted read path as
    // well.
    ASSERT_HR(S_OK, StgOpenStorage(dir.wide("tree.stg").c_str(), nullptr, kRead | STGM_TRANSACTED, nullptr, 0,
                                   Out(root)));
    std::vector<Walked> walked;
    Walk(root.p, 0, walked);
    ASSERT_EQ(kExpectedOrder.size(), walked.size());
    for (size_t i = 0; i < walked.size(); ++i) {
        EXPECT_EQ(kExpectedOrder[i].first, walked[i].level) << i;
        EXPECT_EQ(kExpectedOrder[i].second, win::WideToUtf8(walked[i].name)) << i;
    }
    // Spot-checks content on the 4096-byte stream three levels down; the walk has already read
    // every stream's bytes.
    const auto deep = std::find_if(walked.begin(), walked.end(), [](const Walked& w) { return w.name == u"deep"; });
    ASSERT_NE(walked.end(), deep);
    EXPECT_TRUE(qeltest::BytesEqual(Pattern(4096, 3), deep->data));

    STATSTG stat{};
    ASSERT_HR(S_OK, root->Stat(&stat, STATFLAG_DEFAULT));
    EXPECT_EQ(STGTY_STORAGE, stat.type);
    // The root's Stat name is expected to be exactly the path that was passed to open the file.
    EXPECT_EQ(dir.wide("tree.stg"), std::u16string(stat.pwcsName));
    CoTaskMemFree(stat.pwcsName);
}

TEST(CompoundFile, NamesAreFoundWithoutRegardToCase)
{
    qeltest::TempDir dir;
    WriteTree(dir);
    CComPtr<IStorage> root;
    ASSERT_HR(S_OK, StgOpenStorage(dir.wide("tree.stg").c_str(), nullptr, kRead, nullptr, 0, Out(root)));
    CComPtr<IStream> stream;
    EXPECT_HR(S_OK, root->OpenStream(u"IMAGE BLOCK", nullptr, kRead, 0, Out(stream)));
    CComPtr<IStorage> wrongKind;
    // Lookup takes the element's kind into account: a stream cannot be opened as a storage nor a
    // storage as a stream, and both give the same not-found result as an absent name.
    EXPECT_HR(STG_E_FILENOTFOUND, root->OpenStorage(u"Zeta", nullptr, kRead, nullptr, 0, Out(wrongKind)));
    EXPECT_HR(STG_E_FILENOTFOUND, root->OpenStream(u"Outer", nullptr, kRead, 0, Out(stream)));
    EXPECT_HR(STG_E_FILENOTFOUND, root->OpenStream(u"missing", nullptr, kRead, 0, Out(stream)));
}

TEST(CompoundFile, ChangesReachTheFileOnlyByACommitThatReplacesItWhole)
{
    qeltest::TempDir dir;
    const auto path = WriteTree(dir);
    // The size and inode of the committed tree are kept to show the two uncommitted attempts below
    // leave the file alone.
    const auto before = std::filesystem::file_size(path);
    struct stat original {};
    ASSERT_EQ(0, ::stat(path.c_str(), &original));
    {
        // Opened transacted and dropped without a commit: nothing happens to the file.
        CComPtr<IStorage> root;
        ASSERT_HR(S_OK, StgOpenStorage(dir.wide("tree.stg").c_str(), nullptr, kWrite | STGM_TRANSACTED, nullptr, 0,
                                       Out(root)));
        ASSERT_HR(S_OK, root->DestroyElement(u"Outer"));
        // STGM_CREATE in PutStream replaces the existing Zeta with a 70000-byte stream, well past
        // any single-sector size.
        PutStream(root.p, u"Zeta", Pattern(70000, 9));
    }
    EXPECT_EQ(before, std::filesystem::file_size(path));
    {
        // A new file created over it and dropped uncommitted leaves it too.
        CComPtr<IStorage> root;
        ASSERT_HR(S_OK, StgCreateDocfile(dir.wide("tree.stg").c_str(), kWrite | STGM_CREATE | STGM_TRANSACTED, 0,
                                         Out(root)));
    }
    EXPECT_EQ(before, std::filesystem::file_size(path));
    {
        CComPtr<IStorage> root;
        ASSERT_HR(S_OK, StgOpenStorage(dir.wide("tree.stg").c_str(), nullptr, kWrite | STGM_TRANSACTED, nullptr, 0,
                                       Out(root)));
        ASSERT_HR(S_OK, root->DestroyElement(u"Outer"));
        PutStream(root.p, u"Zeta", Pattern(70000, 9));
        ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
    }
    // The commit put a new file in the old one's place rather than writing into it.
    struct stat replaced {};
    ASSERT_EQ(0, ::stat(path.c_str(), &replaced));
    // A different inode shows the file was replaced by another one under the same name rather than
    // rewritten in place.
    EXPECT_NE(original.st_ino, replaced.st_ino);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    EXPECT_EQ(std::vector<std::string>{"tree.stg"}, left) << "no temporary file stays behind";

    CComPtr<IStorage> root;
    ASSERT_HR(S_OK, StgOpenStorage(dir.wide("tree.stg").c_str(), nullptr, kRead, nullptr, 0, Out(root)));
    std::vector<Walked> walked;
    Walk(root.p, 0, walked);
    std::vector<std::string> names;
    for (const auto& w : walked) names.push_back(win::WideToUtf8(w.name));
    // Outer and everything under it are gone; the rest keep the file's order, with Zeta (4
    // characters) before Image Block (11), so walked[2] is the replaced Zeta.
    EXPECT_EQ((std::vector<std::string>{"a", "B", "Zeta", "Image Block"}), names);
    EXPECT_TRUE(qeltest::BytesEqual(Pattern(70000, 9), walked[2].data));
}

TEST(CompoundFile, ADirectRootWritesWhenItsLastReferenceGoes)
{
    qeltest::TempDir dir;
    {
        CComPtr<IStorage> root;
        // Not transacted, and there is no commit: the stream must reach the file when root is
        // released at the closing brace.
        ASSERT_HR(S_OK, StgCreateDocfile(dir.wide("direct.stg").c_str(), kWrite | STGM_CREATE, 0, Out(root)));
        PutStream(root.p, u"one", Bytes("1"));
    }
    CComPtr<IStorage> root;
    ASSERT_HR(S_OK, StgOpenStorage(dir.wide("direct.stg").c_str(), nullptr, kRead, nullptr, 0, Out(root)));
    CComPtr<IStream> stream;
    ASSERT_HR(S_OK, root->OpenStream(u"one", nullptr, kRead, 0, Out(stream)));
    EXPECT_TRUE(qeltest::BytesEqual(Bytes("1"), ReadAll(stream.p)));
}

TEST(CompoundFile, RefusesWhatTheOpenModeOrTheNamesDoNotAllow)
{
    qeltest::TempDir dir;
    WriteTree(dir);
    CComPtr<IStorage> root;
    ASSERT_HR(S_OK, StgOpenStorage(dir.wide("tree.stg").c_str(), nullptr, kRead, nullptr, 0, Out(root)));
    CComPtr<IStream> stream;
    CComPtr<IStorage> sub;
    // Each change through a root opened with kRead is refused, including Commit, whether it
    // creates, opens for writing or deletes.
    EXPECT_HR(STG_E_ACCESSDENIED, root->CreateStream(u"new", kWrite, 0, 0, Out(stream)));
    EXPECT_HR(STG_E_ACCESSDENIED, root->OpenStream(u"Zeta", nullptr, kWrite, 0, Out(stream)));
    EXPECT_HR(STG_E_ACCESSDENIED, root->DestroyElement(u"Zeta"));
    EXPECT_HR(STG_E_ACCESSDENIED, root->Commit(STGC_DEFAULT));
    ASSERT_HR(S_OK, root->OpenStream(u"Zeta", nullptr, kRead, 0, Out(stream)));
    // put starts at 1 so the check below shows a refused Write sets the written count to 0.
    ULONG put = 1;
    EXPECT_HR(STG_E_ACCESSDENIED, stream->Write("x", 1, &put));
    EXPECT_EQ(0u, put);

    CComPtr<IStorage> created;
    // No STGM_CREATE is needed because names.stg does not exist yet; the next call shows that
    // without it an existing file is not overwritten.
    ASSERT_HR(S_OK, StgCreateDocfile(dir.wide("names.stg").c_str(), kWrite | STGM_TRANSACTED, 0, Out(created)));
    EXPECT_HR(STG_E_FILEALREADYEXISTS,
              StgCreateDocfile(dir.wide("tree.stg").c_str(), kWrite, 0, Out(sub)));
    // 32 characters is refused and 31 is accepted below, so 31 is the longest name the layer
    // accepts.
    const std::u16string tooLong(32, u'x');
    for (const char16_t* name : {u"", u"a/b", u"a\\b", u"a:b", u"a!b", tooLong.c_str()}) {
        SCOPED_TRACE(win::WideToUtf8(name));
        EXPECT_HR(STG_E_INVALIDNAME, created->CreateStream(name, kWrite, 0, 0, Out(stream)));
    }
    EXPECT_HR(S_OK, created->CreateStream(std::u16string(31, u'x').c_str(), kWrite, 0, 0, Out(stream)));
    EXPECT_HR(S_OK, created->CreateStorage(u"Dup", kWrite, 0, 0, Out(sub)));
    // Names clash without regard to case or kind: a stream named "DUP" collides with the storage
    // "Dup" unless STGM_CREATE is given, which replaces the storage.
    EXPECT_HR(STG_E_FILEALREADYEXISTS, created->CreateStream(u"DUP", kWrite, 0, 0, Out(stream)));
    EXPECT_HR(S_OK, created->CreateStream(u"DUP", kWrite | STGM_CREATE, 0, 0, Out(stream)));
}

TEST(CompoundFile, WhatIsNotACompoundFileIsRefused)
{
    qeltest::TempDir dir;
    std::ofstream(dir / "plain.txt") << "just some text, long enough to fill a header or two";
    CComPtr<IStorage> root;
    // A file that exists but is not a compound file fails to open with STG_E_FILEALREADYEXISTS,
    // unlike a missing file, and StgIsStorageFile answers S_FALSE rather than an error.
    EXPECT_HR(STG_E_FILEALREADYEXISTS,
              StgOpenStorage(dir.wide("plain.txt").c_str(), nullptr, kRead, nullptr, 0, Out(root)));
    EXPECT_HR(S_FALSE, StgIsStorageFile(dir.wide("plain.txt").c_str()));
    EXPECT_HR(STG_E_FILENOTFOUND,
              StgOpenStorage(dir.wide("missing.stg").c_str(), nullptr, kRead, nullptr, 0, Out(root)));
    EXPECT_HR(STG_E_FILENOTFOUND, StgIsStorageFile(dir.wide("missing.stg").c_str()));
    // Failed opens leave the out pointer null.
    EXPECT_EQ(nullptr, root.p);
}

// Every prefix of a file, and the file with single bytes changed throughout its header and
// directory, opens or fails with an error; never a crash or a read out of bounds.
TEST(CompoundFile, DamagedFilesFailCleanly)
{
    qeltest::TempDir dir;
    const auto path = WriteTree(dir);
    std::ifstream in(path, std::ios::binary);
    const std::vector<BYTE> good{std::istreambuf_iterator<char>(in), {}};
    const auto damaged = dir / "damaged.stg";
    const std::u16string damagedWide = dir.wide("damaged.stg");
    // Each attempt overwrites the same file; a successful open is also walked in full so damage in
    // the directory or in stream chains is reached, not only damage in the header.
    auto tryOpen = [&](const std::vector<BYTE>& bytes) {
        std::ofstream(damaged, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        CComPtr<IStorage> root;
        const HRESULT hr = StgOpenStorage(damagedWide.c_str(), nullptr, kRead, nullptr, 0, Out(root));
        if (SUCCEEDED(hr)) {
            std::vector<Walked> walked;
            Walk(root.p, 0, walked);
        }
        return hr;
    };
    // Every length strictly less than the full file must fail, starting with the empty file; the
    // step is 7 bytes through the first 2048 and 509 after, keeping the number of opens small.
    for (size_t n = 0; n < good.size(); n += (n < 2048 ? 7 : 509))
        EXPECT_TRUE(FAILED(tryOpen({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)}))) << n;
    // Flips start at byte 8, past the eight-byte signature that opens the format, so the file is
    // still recognized and deeper parsing runs; the result of each open is not checked, only that
    // it returns.
    for (size_t at = 8; at < std::min<size_t>(good.size(), 2048); at += 3) {
        std::vector<BYTE> bytes = good;
        // XOR with 0xA5 changes four bits of the byte, so every position gets a different value
        // from the original.
        bytes[at] ^= 0xA5;
        tryOpen(bytes);
    }
}

}  // namespace

namespace {

// Containers record each embedded object's class on its storage; an independent reader
// must see the same class ids.
TEST(CompoundFile, ClassIdsOfStoragesReachTheFileAndComeBack)
{
    const CLSID rootClass = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0B001");
    const CLSID innerClass = com::MakeGuid("01020304-0506-0708-090A-0B0C0D0E0F10");
    qeltest::TempDir dir;
    const std::u16string path = dir.wide("classes.stg");
    {
        CComPtr<IStorage> root;
        // A fresh CComPtr needs no release before its address is taken, so &root stands in for Out
        // here.
        ASSERT_HR(S_OK, StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE, 0, &root));
        ASSERT_HR(S_OK, root->SetClass(rootClass));
        CComPtr<IStorage> inner;
        ASSERT_HR(S_OK, root->CreateStorage(u"_1", kWrite, 0, 0, &inner));
        ASSERT_HR(S_OK, inner->SetClass(innerClass));
        ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
    }
    CComPtr<IStorage> root;
    ASSERT_HR(S_OK, StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &root));
    STATSTG stat{};
    ASSERT_HR(S_OK, root->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(rootClass, stat.clsid);
    CComPtr<IStorage> inner;
    ASSERT_HR(S_OK, root->OpenStorage(u"_1", nullptr, kRead, nullptr, 0, &inner));
    ASSERT_HR(S_OK, inner->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(innerClass, stat.clsid);
    // A storage opened for reading keeps its class.
    EXPECT_HR(STG_E_ACCESSDENIED, inner->SetClass(rootClass));

    // The skip comes after the layer's own checks, so those still run where the independent reader
    // is missing.
    if (!HaveOlefile()) GTEST_SKIP() << "python3-olefile is not installed";
    const auto scriptPath = dir / "classes.py";
    std::ofstream(scriptPath) << "import olefile,sys\n"
                                 "o=olefile.OleFileIO(sys.argv[1])\n"
                                 "print(o.root.clsid)\n"
                                 "print(o.getclsid('_1'))\n";
    const std::string listing =
        RunCommand("/usr/bin/python3 " + scriptPath.string() + " " + (dir / "classes.stg").string());
    // The reader prints each class id upper-case with hyphens, the same text the GUIDs were made
    // from.
    EXPECT_EQ("6B1E2F40-57A1-4C0E-9A10-0D57A7E0B001\n01020304-0506-0708-090A-0B0C0D0E0F10\n", listing);
}

// Storages keep their class ids in the file: the directory entry holds the GUID's fields
// little-endian at offset 0x50.
TEST(CompoundFile, StoragesKeepTheirClassInTheFile)
{
    qeltest::TempDir dir;
    const CLSID rootClass = com::MakeGuid("00112233-4455-6677-8899-AABBCCDDEEFF");
    const CLSID innerClass = com::MakeGuid("0A0B0C0D-0E0F-1011-1213-141516171819");
    {
        CComPtr<IStorage> root;
        ASSERT_HR(S_OK, StgCreateDocfile(dir.wide("c.stg").c_str(), kWrite | STGM_CREATE, 0, Out(root)));
        ASSERT_HR(S_OK, root->SetClass(rootClass));
        CComPtr<IStorage> inner;
        ASSERT_HR(S_OK, root->CreateStorage(u"Inner", kWrite, 0, 0, Out(inner)));
        ASSERT_HR(S_OK, inner->SetClass(innerClass));
        PutStream(inner.p, u"Contents", Bytes("x"));
        ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
    }
    std::ifstream in(dir.path() / "c.stg", std::ios::binary);
    const std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 0x200u);
    // Header offset 0x30 holds the first directory sector as a little-endian 32-bit number.
    const DWORD directorySector = file[0x30] | (file[0x31] << 8) | (file[0x32] << 16) | (file[0x33] << 24);
    // The 512-byte header comes before sector 0, so sector n starts at (n + 1) * 512; for
    // directory sector 1 the root entry starts at 1024.
    const size_t rootEntry = (static_cast<size_t>(directorySector) + 1) * 512;
    ASSERT_GE(file.size(), rootEntry + 0x60);
    // Data1 0x00112233 is stored as 33 22 11 00, Data2 0x4455 as 55 44, Data3 0x6677 as 77 66, and
    // the last eight bytes in the order written.
    const std::vector<BYTE> expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_TRUE(qeltest::BytesEqual(expected, std::vector<BYTE>(file.begin() + rootEntry + 0x50,
                                                                file.begin() + rootEntry + 0x60)));

    CComPtr<IStorage> root;
    ASSERT_HR(S_OK, StgOpenStorage(dir.wide("c.stg").c_str(), nullptr, kRead, nullptr, 0, Out(root)));
    STATSTG stat{};
    ASSERT_HR(S_OK, root->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(rootClass, stat.clsid);
    // A root opened with kRead refuses SetClass, as the inner storage does in the previous test.
    EXPECT_HR(STG_E_ACCESSDENIED, root->SetClass(innerClass));
    CComPtr<IStorage> inner;
    ASSERT_HR(S_OK, root->OpenStorage(u"Inner", nullptr, kRead, nullptr, 0, Out(inner)));
    ASSERT_HR(S_OK, inner->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(innerClass, stat.clsid);
}

}  // namespace
