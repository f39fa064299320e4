// Report templates for tests, made the way an author makes them: through the word
// processor's stand-in, with the real display controls (viewers holding IR images with
// text comments, photos, profile and histogram graphs), result tables under their hidden
// "_Tb" bookmarks, pictures, document properties, manual page breaks and pages that flow
// on into the next one, saved as a ".dot" template.
//
//     ASSERT_TRUE(wizardtest::RegisterTemplateServers());   // once per suite
//     wizardtest::TemplateBuilder b(dir.path());
//     b.text(u"Cover").pageBreak()
//      .viewer({{"Location", "Roof"}}).photo().resultTable().pageBreak()
//      .text(u"Closing");
//     b.customProperty(u"Customer", CComVariant(u"Acme")).builtInProperty(u"Title", u"Survey");
//     const std::u16string path = b.save("survey.dot");
//
// Every call appends at the end of the template; pageBreak starts a new template page,
// flowOn a new physical page of the same template page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com/ptr.h"
#include "com/variant.h"
#include "word/wrappers.h"

namespace wizardtest {

// Text comments of an IR image as the image file stores them: label and value.
using Comments = std::vector<std::pair<std::string, std::string>>;

// The program ids the template's controls are inserted by.
inline constexpr const char16_t* kViewerControl = u"QelGraphics.QelIRViewer.1";
inline constexpr const char16_t* kPhotoControl = u"QelGraphics.QelPhoto.1";
inline constexpr const char16_t* kProfileControl = u"QelGraphics.QelProfile.1";
inline constexpr const char16_t* kHistogramControl = u"QelGraphics.QelHistogram.1";

// Registers one server of the program's own folder into the current registry, by its own
// registration as regsvr32 runs it; the module stays loaded. True when it registered.
bool RegisterModule(const char* module);

// Registers into the current registry, as regsvr32 does, the servers a template's controls
// need: the SDK, the dialog manager, the result tables and the display controls, from the
// program's own folder. True when all of them were.
bool RegisterTemplateServers();

// An FFF image file with these comments in the folder (a new name each call); its path.
std::u16string WriteCommentedImage(const std::filesystem::path& folder, const Comments& comments);

class TemplateBuilder {
public:
    // Files the template refers to (images, the logo picture) and the template itself go
    // into folder. The builder has a word processor of its own, with one hidden document.
    explicit TemplateBuilder(const std::filesystem::path& folder);
    ~TemplateBuilder();
    TemplateBuilder(const TemplateBuilder&) = delete;
    TemplateBuilder& operator=(const TemplateBuilder&) = delete;

    // A paragraph of text.
    TemplateBuilder& text(std::u16string_view line);
    // An IR viewer in a paragraph of its own: empty, or holding an image with the
    // comments (an image without comments when the list is empty and withImage is set).
    TemplateBuilder& viewer(const Comments& comments = {}, bool withImage = true);
    // The same as a floating shape anchored at the current end.
    TemplateBuilder& floatingViewer(const Comments& comments = {}, bool withImage = true);
    TemplateBuilder& photo();
    TemplateBuilder& floatingPhoto();
    TemplateBuilder& profile();
    TemplateBuilder& histogram();
    // A 2 x 2 table under a hidden bookmark: "_Tb" and a number of its own when no name is
    // given (a result table), else the name given.
    TemplateBuilder& resultTable(std::u16string_view bookmark = {});
    // A picture in a paragraph of its own (a logo: a shape that is no embedded object).
    TemplateBuilder& logo();
    // Any other control, inline, by its program id.
    TemplateBuilder& control(std::u16string_view progId);
    // Empty paragraphs until what follows starts a new physical page, without a break.
    TemplateBuilder& flowOn();
    // A manual page break: what follows is a new template page.
    TemplateBuilder& pageBreak();

    // Document properties: a custom one by the rules of Add, one injected past them
    // (duplicates, case variants), and a built-in one set by name.
    TemplateBuilder& customProperty(std::u16string_view name, const CComVariant& value);
    TemplateBuilder& injectProperty(std::u16string_view name, const CComVariant& value);
    TemplateBuilder& builtInProperty(std::u16string_view name, std::u16string_view value);

    // Saves the document as a template under that name in the folder and closes it; the
    // builder goes on with a new, empty document. The template's path.
    std::u16string save(const std::string& fileName);

    // The builder's word processor (a template can be read in it) and its test interface.
    const Word::_ApplicationPtr& app() const { return app_; }
    Word::IWordStandInTest* test() const { return test_; }
    // The document being built.
    const Word::_DocumentPtr& doc() const { return doc_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    void newDocument();
    void paragraph(std::u16string_view text = {});
    void inlineControl(std::u16string_view progId);
    Word::RangePtr endRange() const;
    Word::InlineShapePtr lastInlineShape() const;
    void loadImage(IDispatch* control, const Comments& comments, bool withImage);
    void sizeShape(const Word::InlineShapePtr& shape) const;

    std::filesystem::path folder_;
    Word::_ApplicationPtr app_;
    CComPtr<Word::IWordStandInTest> test_;
    Word::_DocumentPtr doc_;
    int tables_ = 0;
};

}  // namespace wizardtest
