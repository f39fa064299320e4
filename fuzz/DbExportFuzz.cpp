// Any bytes as the image database the export writes into: the look-ups of the report by
// its path and of the property labels, the re-export's deletions (answered Yes), the
// additions and the transaction, over a saved report with properties and no viewer. The
// export answers 1, 0 or -1 and never crashes or hangs. Seeds are databases made from the
// schema script, empty and with an earlier export of the report.
#include <cstdlib>

#include "DbExport.h"
#include "DbExportFuzz.h"
#include "win/text.h"
#include "win/uiscript.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    const std::filesystem::path file = seeds.dir() / "made.db";
    std::filesystem::create_directories(seeds.dir());
    if (MakeExportDb(file, true)) seeds.Add("exported.db", FileBytes(file));
    if (MakeExportDb(file, false)) seeds.Add("empty.db", FileBytes(file));
    std::filesystem::remove(file);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (!RegisterAdo()) std::abort();
    wordtest::WordSession& w = ReportSession();
    const std::u16string path = ScratchFile("export.db", data);
    win::ui::Script script;
    script.setFailureHandler([](const std::string&) {});
    for (int i = 0; i < 4; ++i) script.messageBox([](const win::ui::MessageBoxRecord&) { return IDYES; });
    CDbExport exporter;
    const int result = exporter.Run(w.app().GetInterfacePtr(), (ExportDir() / "images").string(),
                                    win::WideToAnsi(path));
    if (result < -1 || result > 1) std::abort();
}

}  // namespace qelfuzz
