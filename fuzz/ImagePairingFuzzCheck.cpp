// The wizard's side of the image-pairing target (see ImagePairingFuzz.cpp), kept apart from
// the fuzz support's SDK headers, whose comment list shares a name with the wizard's.
//
// Image pairing over arbitrary lists of file names, as a drop or a quick report hands them
// to the wizard. The input's bytes are UTF-16 units, low byte first: the first unit gives
// the template page's places (IR places in its low two bits, photo places in the next
// two), the rest is one path a line, a line starting with "*" an IR image.
//
// What must hold: the quick report's sort and typing hand on every given path exactly
// once, unchanged; the assigner groups every IR image once, in order, and keeps every
// photo but those its number rules leave out; its pages end, and on a page with both
// kinds of places every IR image and every kept photo comes out exactly once.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImagePairing.h"
#include "ImagePairingFuzz.h"
#include "ReportItems.h"
#include "TemplateReader.h"

namespace pairfuzz {

namespace {

using Paths = std::vector<std::u16string>;

std::vector<std::uint8_t> Units(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "image pairing: %s\n", what);
    std::abort();
}

Paths Sorted(Paths paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Whether the assigner's number rules leave the photo out of its list.
bool LeftOut(const std::u16string& photo)
{
    const std::u16string_view base = ImageBaseName(photo);
    LONG number = 0;
    return base.find(u"DC_") != base.npos && CImageAssigner::NameNumber(base, number) == CImageAssigner::kNoNumber;
}

void CheckQuickReport(const Paths& ir, const Paths& photos)
{
    Paths all = photos;
    all.insert(all.end(), ir.begin(), ir.end());
    Paths sorted = all;
    QRImageSort(sorted);
    if (Sorted(sorted) != Sorted(all)) Broken("the sort changed the paths");
    for (size_t i = 1; i < sorted.size(); ++i)
        if (QRSortKey(sorted[i]) < QRSortKey(sorted[i - 1])) Broken("the sort left two keys out of order");

    const CQuickReportImages images = ClassifyQuickReportImages(
        sorted, [&](const std::u16string& path) { return std::find(ir.begin(), ir.end(), path) != ir.end(); });
    Paths out = images.otherIR;
    out.insert(out.end(), images.unpaired.begin(), images.unpaired.end());
    for (const CImageGroup& g : images.groups) {
        out.push_back(g.irPath);
        out.insert(out.end(), g.photos.begin(), g.photos.end());
    }
    Paths nonEmpty;
    for (const std::u16string& p : all)
        if (!p.empty()) nonEmpty.push_back(p);
    if (Sorted(out) != Sorted(nonEmpty)) Broken("typing lost or doubled a path");
}

void CheckAssigner(int irPlaces, int photoPlaces, const Paths& ir, const Paths& photos)
{
    CTemplatePage page;
    page.irPlaces.resize(static_cast<size_t>(irPlaces));
    page.photoPaths.resize(static_cast<size_t>(photoPlaces));
    CImageAssigner assigner(page, ir, photos);

    Paths groupIR;
    Paths kept = assigner.Leftovers();
    for (const CImageGroup& g : assigner.Groups()) {
        groupIR.push_back(g.irPath);
        kept.insert(kept.end(), g.photos.begin(), g.photos.end());
    }
    if (groupIR != ir) Broken("the groups are not the IR images in order");
    Paths expectedKept;
    for (const std::u16string& p : photos)
        if (!LeftOut(p)) expectedKept.push_back(p);
    if (Sorted(kept) != Sorted(expectedKept)) Broken("pairing lost or doubled a photo");

    // Every call uses up a group or a photo.
    const size_t most = assigner.Groups().size() + kept.size() + 1;
    Paths placedIR;
    Paths placedPhotos;
    size_t calls = 0;
    while (CTemplatePage* filled = assigner.NextPage()) {
        if (++calls > most) Broken("the pages do not end");
        for (const CIRImageItem& place : filled->irPlaces)
            if (!place.path.empty()) placedIR.push_back(place.path);
        for (const std::u16string& p : filled->photoPaths)
            if (!p.empty()) placedPhotos.push_back(p);
    }
    if (assigner.NextPage()) Broken("the pages started again");
    // Empty names come out as empty places.
    Paths nonEmptyIR;
    for (const std::u16string& p : ir)
        if (!p.empty()) nonEmptyIR.push_back(p);
    Paths nonEmptyKept;
    for (const std::u16string& p : expectedKept)
        if (!p.empty()) nonEmptyKept.push_back(p);
    if (irPlaces > 0 && Sorted(placedIR) != Sorted(nonEmptyIR)) Broken("an IR image did not come out once");
    if (irPlaces == 0 && !placedIR.empty()) Broken("an IR image on a page without IR places");
    // With places of both kinds every kept photo comes out once: a group placed after the
    // last photo place leaves its photos for a later page.
    if (photoPlaces > 0 && irPlaces > 0) {
        Paths pool = Sorted(nonEmptyKept);
        for (const std::u16string& p : placedPhotos) {
            const auto it = std::lower_bound(pool.begin(), pool.end(), p);
            if (it == pool.end() || *it != p) Broken("a photo came out twice or was never given");
            pool.erase(it);
        }
        if (!pool.empty()) Broken("a kept photo never came out");
    }
    if (photoPlaces == 0 && !placedPhotos.empty()) Broken("a photo on a page without photo places");
}

}  // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Seeds()
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    // One IR and three photo places; pairs, short names, saturated numbers, a drop-out.
    seeds.emplace_back("drop.txt", Units(u"\x0D*IR_0010.fff\nDC_0011.jpg\nDC_0012.jpg\nDC_0014.jpg\n*C:\\data\\ir_0005.fff\n"
                                u"DC_0006.jpg\n*QVTZ0100.fff\nqvtz0101.jpg\nDC_0000.jpg\n*IR_a_99999999999\n"
                                u"DC_a_-99999999999\n*pump.fff\nPUMP.jpg\n*/x..IR/IR_0001.fff\n/x..IR/DC_0002.jpg"));
    // Two IR places, one photo place: a group's photos beyond the last photo place.
    seeds.emplace_back("twoir.txt", Units(u"\x06*IR_0001\n*IR_0003\nDC_0002\nDC_0004\nABCDE-09\nabcde010\n\n*\n"));
    // No IR place: the groups' photos still find places.
    seeds.emplace_back("noir.txt", Units(u"\x08*IR_0001\nDC_0002\nDC_0005\n*IR_0007\nDC_0008"));
    return seeds;
}

void Check(std::span<const std::uint8_t> data)
{
    if (data.size() < 2) return;
    const unsigned layout = data[0];
    std::u16string text;
    for (std::size_t i = 2; i + 1 < data.size(); i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    Paths ir;
    Paths photos;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == text.npos) end = text.size();
        const std::u16string_view line = std::u16string_view(text).substr(start, end - start);
        if (!line.empty() && line.front() == u'*')
            ir.emplace_back(line.substr(1));
        else if (!line.empty())
            photos.emplace_back(line);
        start = end + 1;
    }
    CheckQuickReport(ir, photos);
    CheckAssigner(static_cast<int>(layout & 3u), static_cast<int>((layout >> 2) & 3u), ir, photos);
}

}  // namespace pairfuzz
