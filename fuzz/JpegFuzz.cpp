// Radiometric JPEG files as a client opens them: OpenImgFile on the file, then drawing.
// Seeds are built by the SDK's own JPEG writer: a small picture with the FFF block in its
// APP1 segments and the EXIF block the SDK writes.
#include "FuzzSupport.h"
#include "formats/jpeg/JpegSegments.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    for (const auto& [name, file] : SynthFffFiles()) {
        std::vector<Bytes> payloads = qeljpeg::BuildFffPayloads(file);
        qeljpeg::ExifFacts facts;
        facts.description = u"seed";
        facts.comment = u"made by the fuzz target";
        facts.time = "2026:12:14 12:00:00";
        facts.width = 8;
        facts.height = 8;
        payloads.push_back(qeljpeg::BuildExifPayload(facts));
        std::vector<std::span<const std::uint8_t>> spans(payloads.begin(), payloads.end());
        Bytes rgb(8 * 8 * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 5);
        Bytes jpeg;
        if (qeljpeg::CompressRgb(rgb, 8, 8, 75, spans, jpeg) != 0) continue;
        seeds.Add(name + ".jpg", jpeg);
    }
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk) return;
    if (OpenImage(*sdk, "input.jpg", data) != 0) return;
    Exercise(*sdk);
    CheckRoundTrips(*sdk, "jpeg");
}

}  // namespace qelfuzz
