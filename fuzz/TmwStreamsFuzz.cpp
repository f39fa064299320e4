// The serialized objects of .tmw streams, each stream's reader given the input directly
// (a whole compound file rarely survives a mutation as far as its streams): the first byte
// picks "Image Tools", "Isotherms" or "Camera Details".
#include "FuzzSupport.h"
#include "formats/stg/StgFile.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    Bytes tools = {0, 2, 0, 0xFF, 0xFF, 1, 0, 12, 0};
    const std::string spot = "CSpotToolObj";
    tools.insert(tools.end(), spot.begin(), spot.end());
    tools.insert(tools.end(), {0, 0, 1, 0, 0, 1, 'a', 1, 'b', 0, 0, 0, 0, 0, 0, 0, 1, 'c'});
    tools.resize(tools.size() + 60 + 36, 0);
    tools.insert(tools.end(), {0x01, 0x80, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    tools.resize(tools.size() + 60 + 36, 0);
    seeds.Add("tools", tools);
    Bytes camera = {2, 0xFF, 0xFF, 1, 0, 10, 0};
    const std::string cls = "KulpaParam";
    camera.insert(camera.end(), cls.begin(), cls.end());
    seeds.Add("camera", camera);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    const std::span<const std::uint8_t> stream = data.subspan(1);
    qelstg::ToolContext ctx;
    ctx.nUnitKind = 2;
    switch (data[0] % 3) {
    case 0: (void)qelstg::ParseImageTools(stream, ctx); break;
    case 1: (void)qelstg::ParseIsotherms(stream, nullptr); break;
    default: (void)qelstg::SourceTypeFromCameraDetails(stream); break;
    }
}

}  // namespace qelfuzz
