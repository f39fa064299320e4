// qeltemplatedemo FOLDER: the demo's inspection images and the report template the quick
// reports and the wizard's report are made on. The inspection scenes (heated parts with
// the object parameters a thermographer sets, each with a spot 1, a box and a line stored
// as a camera stores them) are written to FOLDER/inspection-*.fff, a photo of each to
// FOLDER/inspection-*.jpg, and the template's own example image, none of them, to
// FOLDER/template-example.fff. Then the template is
// made as a user makes one, with the add-in's toolbar in the word processor's stand-in (see
// InspectionTemplate.h), and saved as Inspection.dot in the user's template folder (the
// word processor's UserTemplates setting in QEL_REGISTRY's registry, as addindemo leaves
// it; FOLDER/templates without one). Its path is printed on the last line. Needs the SDK,
// the dialog manager, the table manager and QelGraphics registered.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "DemoScenes.h"
#include "InspectionFiles.h"
#include "InspectionTemplate.h"
#include "com/atl.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using qeldemo::Failed;

int Run(const fs::path& folder)
{
    std::printf("The inspection images, measured as a thermographer leaves them:\n");
    int n = 0;
    for (const qeldemo::Scene& scene : qeldemo::InspectionScenes()) {
        const fs::path image = folder / scene.file;
        if (!fffsynth::WriteFile(image.string(), fffsynth::BuildFff(scene.options)))
            throw Failed("the scene cannot be written to " + image.string());
        const fs::path photo = fs::path(image).replace_extension(".jpg");
        qeldemo::WriteInspectionPhoto(photo, n++);
        const fffsynth::Camera& c = scene.options.camera;
        std::printf("  %s: %s, hot point %.1f \u00B0C; emissivity %.2f, %.1f m, transmission %.3f;"
                    " with its photo %s\n",
                    image.string().c_str(), scene.what, scene.options.part.hotK - 273.15, c.emissivity, c.distance,
                    c.atmTrans, photo.filename().string().c_str());
    }
    const qeldemo::Scene example = qeldemo::ExampleScene();
    const fs::path exampleImage = folder / example.file;
    if (!fffsynth::WriteFile(exampleImage.string(), fffsynth::BuildFff(example.options)))
        throw Failed("the example image cannot be written to " + exampleImage.string());
    std::printf("The template's example image: %s (%s)\n", exampleImage.string().c_str(), example.what);
    const fs::path dot = qeldemo::InspectionTemplatePath(folder);
    CoInitialize(nullptr);
    int result = 0;
    try {
        qeldemo::MakeInspectionTemplate(dot, exampleImage);
    } catch (const _com_error& e) {
        std::fprintf(stderr, "qeltemplatedemo: a word processor call failed (0x%08X)\n",
                     static_cast<unsigned>(e.Error()));
        result = 2;
    }
    CoUninitialize();
    if (result != 0) return result;
    std::printf("The report template, made with the add-in's toolbar:\n%s\n", dot.string().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return qeldemo::DemoMain(argc, argv, "qeltemplatedemo", Run); }
