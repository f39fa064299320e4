// EXIF blocks as the radiometric JPEG reader meets them: one APP1 payload handed to the
// EXIF parser.
#include "FuzzSupport.h"
#include "formats/jpeg/JpegSegments.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    qeljpeg::ExifFacts facts;
    facts.camera = "QEL Synth 320";
    facts.description = u"Hall 3";
    facts.comment = u"warm joint";
    facts.time = "2026:12:14 12:00:00";
    facts.scaleUpper = 313.15;
    facts.distance = 2.5;
    facts.focalLength = 18.0;
    facts.width = 320;
    facts.height = 240;
    seeds.Add("full.exif", qeljpeg::BuildExifPayload(facts));
    seeds.Add("bare.exif", qeljpeg::BuildExifPayload({}));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    qeljpeg::ExifTexts texts;
    (void)qeljpeg::ParseExif(data, texts);
}

}  // namespace qelfuzz
