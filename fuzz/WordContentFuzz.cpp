// The word processor's content stream: word::model::ReadContent over the bytes; what it
// accepts is put in a document file and opened, walked and saved through the object
// model, as a client meets it. Seeds are the content streams of the stand-in's own
// documents.
#include "FuzzSupport.h"
#include "WordFuzz.h"
#include "com/storage.h"
#include "model/Content.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    for (const auto& [name, bytes] : WordDocumentFiles()) seeds.Add(name + ".content", ContentStreamOf(bytes));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    word::model::DocumentContent content;
    if (FAILED(word::model::ReadContent(data, content))) return;

    // The accepted stream as the only stream of a document file.
    const std::u16string path = ScratchFile("content.doc", {});
    CComPtr<IStorage> root;
    if (FAILED(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, &root))) return;
    CComPtr<IStream> stream;
    if (FAILED(root->CreateStream(u"Content", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream))) return;
    ULONG written = 0;
    if (!data.empty() && FAILED(stream->Write(data.data(), static_cast<ULONG>(data.size()), &written))) return;
    stream.Release();
    if (FAILED(root->Commit(STGC_DEFAULT))) return;
    root.Release();
    OpenAndWalk(path);
}

}  // namespace qelfuzz
