// Compound files as the layer reads them: StgOpenStorage on the bytes as a file, then
// every storage and stream walked depth first, streams read whole and in pieces, and the
// tree copied into a new file and committed. Seeds are trees the layer itself wrote and
// the word processor's document files.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "WordFuzz.h"
#include "com/storage.h"
#include "win/text.h"

namespace qelfuzz {

namespace {

constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Deeper trees than this are not walked further; the reader has built them already.
constexpr int kMaxDepth = 64;

void PutStream(IStorage* stg, const char16_t* name, const Bytes& data)
{
    CComPtr<IStream> stream;
    if (FAILED(stg->CreateStream(name, kWrite | STGM_CREATE, 0, 0, &stream)))
        throw std::runtime_error("creating a stream failed");
    ULONG put = 0;
    if (!data.empty() && FAILED(stream->Write(data.data(), static_cast<ULONG>(data.size()), &put)))
        throw std::runtime_error("writing a stream failed");
}

CComPtr<IStorage> PutStorage(IStorage* stg, const char16_t* name)
{
    CComPtr<IStorage> sub;
    if (FAILED(stg->CreateStorage(name, kWrite | STGM_CREATE, 0, 0, &sub)))
        throw std::runtime_error("creating a storage failed");
    return sub;
}

Bytes Pattern(std::size_t n, unsigned seed)
{
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return out;
}

// A tree written by the layer: small streams (below the mini-stream cutoff) and large
// ones, empty ones, storages three deep, names of every length up to the limit.
Bytes NestedTree()
{
    const std::u16string path = ScratchFile("seed-tree.cfb", {});
    {
        CComPtr<IStorage> root;
        if (FAILED(StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE | STGM_TRANSACTED, 0, &root)))
            throw std::runtime_error("creating a compound file failed");
        PutStream(root, u"Small", Pattern(100, 1));
        PutStream(root, u"Large", Pattern(9000, 2));
        PutStream(root, u"Empty", {});
        CComPtr<IStorage> a = PutStorage(root, u"Images");
        PutStream(a, u"Image 1", Pattern(5000, 3));
        PutStream(a, u"Image 2", Pattern(4095, 4));
        CComPtr<IStorage> b = PutStorage(a, u"Measurements");
        PutStream(b, u"ThirtyOneUnitsLongNameOfAStream", Pattern(64, 5));
        CComPtr<IStorage> c = PutStorage(b, u"Deep");
        PutStream(c, u"x", Pattern(1, 6));
        (void)PutStorage(root, u"Vacant");
        if (FAILED(root->Commit(STGC_DEFAULT))) throw std::runtime_error("committing a compound file failed");
    }
    std::ifstream in(win::WideToUtf8(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void ReadStream(IStream* stream)
{
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return;
    // Whole, within what the input could hold, then in odd pieces from a seek.
    const ULONGLONG size = std::min<ULONGLONG>(stat.cbSize.QuadPart, 1u << 20);
    Bytes whole(static_cast<std::size_t>(size) + 1);
    ULONG got = 0;
    (void)stream->Read(whole.data(), static_cast<ULONG>(whole.size()), &got);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size / 3);
    if (FAILED(stream->Seek(at, STREAM_SEEK_SET, nullptr))) return;
    std::uint8_t piece[333];
    for (int k = 0; k < 8; ++k)
        if (FAILED(stream->Read(piece, sizeof piece, &got)) || got == 0) break;
}

void Walk(IStorage* stg, int depth)
{
    STATSTG self{};
    if (SUCCEEDED(stg->Stat(&self, STATFLAG_DEFAULT))) CoTaskMemFree(self.pwcsName);
    CComPtr<IEnumSTATSTG> elements;
    if (FAILED(stg->EnumElements(0, nullptr, 0, &elements))) return;
    STATSTG stat{};
    ULONG fetched = 0;
    while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
        const std::u16string name = stat.pwcsName ? stat.pwcsName : u"";
        CoTaskMemFree(stat.pwcsName);
        if (stat.type == STGTY_STREAM) {
            CComPtr<IStream> stream;
            if (SUCCEEDED(stg->OpenStream(name.c_str(), nullptr, kRead, 0, &stream))) ReadStream(stream);
        } else if (stat.type == STGTY_STORAGE && depth < kMaxDepth) {
            CComPtr<IStorage> sub;
            if (SUCCEEDED(stg->OpenStorage(name.c_str(), nullptr, kRead, nullptr, 0, &sub))) Walk(sub, depth + 1);
        }
    }
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("tree.cfb", NestedTree());
    for (const auto& [name, bytes] : WordDocumentFiles()) seeds.Add(name, bytes);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    const std::u16string path = ScratchFile("input.cfb", data);
    (void)StgIsStorageFile(path.c_str());
    CComPtr<IStorage> root;
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, kRead | STGM_TRANSACTED, nullptr, 0, &root))) return;
    const std::u16string copyPath = ScratchFile("copy.cfb", {});
    CComPtr<IStorage> copy;
    if (FAILED(StgCreateDocfile(copyPath.c_str(), kWrite | STGM_CREATE | STGM_TRANSACTED, 0, &copy))) copy.Release();
    Walk(root, 0);
    // What was read is written again whole, as a client saving a copy does.
    if (copy && SUCCEEDED(root->CopyTo(0, nullptr, nullptr, copy))) (void)copy->Commit(STGC_DEFAULT);
}

}  // namespace qelfuzz
