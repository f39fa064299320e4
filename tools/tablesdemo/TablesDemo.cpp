// The result tables over the demo's synthetic scenes: for each scene a registered SDK
// object with the scene open, a new document of the word processor's stand-in with a result
// table that follows the SDK's updates while measurements are placed and a spot is dragged,
// printed to <folder>/tables-<scene>.pdf.
#include <cstdio>
#include <string>

#include "DemoSupport.h"
#include "ResultTable.h"
#include "TablesDemo.h"

namespace tablesdemo {

namespace {

void ShowScene(const std::filesystem::path& folder, const qeldemo::Scene& scene)
{
    const std::string stem = std::filesystem::path(scene.file).stem().string();
    SceneSdk s(scene, folder / ("tables-" + std::string(scene.file)));
    IQelAnalysis4* analysis = s.analysis;
    const LONG width = s.width, height = s.height;
    LONG error = 0;

    DemoDocument d("Result table: " + std::string(scene.what));
    {
        CResultTable table;
        // Text comments only for a scene that has some: their block has a header either way.
        if (scene.options.comments.empty())
            table.GetRestableItems().SelectOnly({ITEM_RES_IMAGE, ITEM_RES_OBJPARAMS, ITEM_RES_ANALYSIS});
        else
            table.GetRestableItems().SelectOnly({ITEM_RES_IMAGE, ITEM_RES_OBJPARAMS, ITEM_RES_TEXTCMTS, ITEM_RES_ANALYSIS});
        table.GetImageItems().SelectOnly({15, 16});
        table.GetObjparamsItems().SelectOnly({1, 2, 3});
        table.GetSpotItems().SelectOnly({32});
        table.GetLineItems().SelectOnly({43, 44});
        table.GetAreaItems().SelectOnly({61, 62, 64});
        table.GetIsothermItems().SelectOnly({83});
        table.SetWordApp(d.app);
        table.AttachSdk(s.sdk);
        table.CreateInDocument(1, 2);
        if (table.dead != 0) throw Failed("the result table could not be made");
        Viewer viewer(s.sdk, [&](LONG lParam, LONG wParam, LONG events, LONG kind) {
            table.OnViewerUpdate(1, lParam, wParam, events, kind);
        });
        Hand hand(s);
        // Measurements as the viewer's user places them; the table follows each update.
        LONG hot = 0, cool = 0;
        Check(analysis->AddSpot(static_cast<SHORT>(width / 2), static_cast<SHORT>(height / 2), &hot, &error), error,
              "placing a spot");
        Check(analysis->AddSpot(2, 2, &cool, &error), error, "placing a spot");
        hand.Draw(kToolLine, POINT{1, height / 2}, POINT{width - 2, height / 2});
        hand.Draw(kToolArea, POINT{width / 4, height / 4}, POINT{3 * width / 4, 3 * height / 4});
        Check(s.isotherms->Add(kIsoAbove, &error), error, "adding an isotherm");

        const Word::TablePtr wordTable = d.doc.GetTables().Item(1);
        std::printf("%s: a result table of %ld rows over %d updates\n", scene.file, wordTable.GetRows().GetCount(),
                    viewer.Updates());
        PrintTable(wordTable);

        // The cool spot dragged onto the warm middle of the scene: its row follows.
        const POINT from = SpotPixel(analysis, cool);
        hand.Drag(from, POINT{width / 2 + 1, height / 2});
        const POINT to = SpotPixel(analysis, cool);
        std::printf("  spot dragged from (%ld, %ld) to (%ld, %ld):\n", static_cast<long>(from.x),
                    static_cast<long>(from.y), static_cast<long>(to.x), static_cast<long>(to.y));
        PrintTable(wordTable);
        if (table.dead != 0) throw Failed("the result table died");
        table.DetachSdk();
    }

    PrintAndClose(d, folder / ("tables-" + stem + ".pdf"));
}

// 0 when every scene was shown and printed; the failing step of any other is reported on
// stderr, and the other scenes are still tried.
int ShowResultTables(const std::filesystem::path& folder)
{
    // make demo registers the SDK first; run anywhere else, the part says why it shows nothing.
    if (!SdkRegistered()) {
        std::fprintf(stderr, "tables demo: the SDK is not registered: no result tables are shown\n");
        return 0;
    }
    return ForEachScene("tables demo", [&](const qeldemo::Scene& scene) { ShowScene(folder, scene); });
}

const RegisterPart kResultTables("result tables", &ShowResultTables);

}  // namespace

}  // namespace tablesdemo
