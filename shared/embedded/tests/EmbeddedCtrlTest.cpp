// One shape and what it holds: the kind read from the OLE class type, the control object,
// and what a failing read does to the record. Scripted shapes and formats give each
// failure exactly where it is wanted.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "EmbeddedCtrl.h"
#include "com/bstr.h"

namespace {

// IUnknown and IDispatch for the scripted objects; QueryInterface answers IUnknown,
// IDispatch and I, and counts references so that a test sees what is held.
template <class I>
class Scripted : public I {
public:
    // Every request first clears *ppv, so a refused interface leaves the caller a null pointer.
    // The one object answers all three interfaces, which is why a control taken through IDispatch
    // compares equal to the same object seen as IUnknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown && FAILED(unknownAnswer)) return unknownAnswer;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == com::iid_of<I>::value) {
            *ppv = static_cast<I*>(this);
            // The reference handed out is counted, so refs shows how many references the code
            // under test took and has not given back.
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    // Each dispatch call refuses with E_NOTIMPL; the tests rely only on QueryInterface and the
    // counts.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // The objects live on the test's stack: the count only shows what others hold.
    ULONG refs = 0;
    HRESULT unknownAnswer = S_OK;
};

// A control object as far as the walk sees it: something answering IDispatch.
class FakeObject : public Scripted<IDispatch> {};

// Scripted OLE format: its object and class type come from the public fields, and either read can
// be made to fail through its answer field.
class FakeFormat : public Scripted<Word::OLEFormat> {
public:
    HRESULT STDMETHODCALLTYPE get_Object(IDispatch** prop) override
    {
        *prop = nullptr;
        // A failing answer returns before the object is handed out, so nothing is AddRef'd and
        // *prop stays null. A null object with S_OK stands for a format without one.
        if (FAILED(objectAnswer)) return objectAnswer;
        if (object) {
            *prop = object;
            object->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ClassType(BSTR* prop) override
    {
        *prop = nullptr;
        if (FAILED(classTypeAnswer)) return classTypeAnswer;
        *prop = SysAllocStringLen(classType.data(), static_cast<UINT>(classType.size()));
        return S_OK;
    }
    // ProgID answers the same text as the class type, so whichever of the two is read, the case's
    // string decides the kind.
    HRESULT STDMETHODCALLTYPE get_ProgID(BSTR* prop) override { return get_ClassType(prop); }

    IDispatch* object = nullptr;
    HRESULT objectAnswer = S_OK;
    std::u16string classType;
    HRESULT classTypeAnswer = S_OK;
};

// Scripted inline shape: only get_OLEFormat is live. formatAnswer makes it fail, a null format
// makes it succeed with nothing, and every other member refuses.
class FakeInlineShape : public Scripted<Word::InlineShape> {
public:
    HRESULT STDMETHODCALLTYPE get_OLEFormat(Word::OLEFormat** prop) override
    {
        *prop = nullptr;
        if (FAILED(formatAnswer)) return formatAnswer;
        if (format) {
            *prop = format;
            format->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Range(Word::Range**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Width(float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Width(float) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Height(float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Height(float) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Activate() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Select() override { return E_NOTIMPL; }

    Word::OLEFormat* format = nullptr;
    HRESULT formatAnswer = S_OK;
};

// Scripted floating shape, answering get_OLEFormat the same way as FakeInlineShape so that one
// case table serves both.
class FakeShape : public Scripted<Word::Shape> {
public:
    HRESULT STDMETHODCALLTYPE get_OLEFormat(Word::OLEFormat** prop) override
    {
        *prop = nullptr;
        if (FAILED(formatAnswer)) return formatAnswer;
        if (format) {
            *prop = format;
            format->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Anchor(Word::Range**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Select(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Activate() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete() override { return E_NOTIMPL; }

    Word::OLEFormat* format = nullptr;
    HRESULT formatAnswer = S_OK;
};



// One row of the attach table: the four answers script each read, classType is the text the format
// reports, and kind, holdsControl and holdsShape are what the record must show afterwards.
struct AttachCase {
    const char* what;
    HRESULT formatAnswer;
    HRESULT objectAnswer;
    HRESULT unknownAnswer;
    HRESULT classTypeAnswer;
    std::u16string classType;
    LONG kind;
    bool holdsControl;
    bool holdsShape;
};

// Only the four exact class types give a kind. A different case, a missing version, a trailing
// blank or text after a nul give 0 while the control and shape are still kept.
const AttachCase kAttachCases[] = {
    {"viewer", S_OK, S_OK, S_OK, S_OK, u"QelGraphics.QelIRViewer.1", CTL_VIEWER, true, true},
    {"profile", S_OK, S_OK, S_OK, S_OK, u"QelGraphics.QelProfile.1", CTL_PROFILE, true, true},
    {"histogram", S_OK, S_OK, S_OK, S_OK, u"QelGraphics.QelHistogram.1", CTL_HISTOGRAM, true, true},
    {"photo", S_OK, S_OK, S_OK, S_OK, u"QelGraphics.QelPhoto.1", CTL_PHOTO, true, true},
    {"foreign object", S_OK, S_OK, S_OK, S_OK, u"Forms.CommandButton.1", 0, true, true},
    {"case variant", S_OK, S_OK, S_OK, S_OK, u"QelGraphics.QelIrViewer.1", 0, true, true},
    {"version-independent id", S_OK, S_OK, S_OK, S_OK, u"QelGraphics.QelIRViewer", 0, true, true},
    {"trailing blank", S_OK, S_OK, S_OK, S_OK, u"QelGraphics.QelIRViewer.1 ", 0, true, true},
    {"text after a nul", S_OK, S_OK, S_OK, S_OK, std::u16string(u"QelGraphics.QelIRViewer.1\0x", 27), 0, true, true},
    {"empty class type", S_OK, S_OK, S_OK, S_OK, u"", 0, true, true},
    // An object that does not answer IUnknown is still classified by its class type.
    {"no IUnknown", S_OK, S_OK, E_NOINTERFACE, S_OK, u"QelGraphics.QelPhoto.1", CTL_PHOTO, false, true},
    // Any other failure drops everything, the shape too.
    {"IUnknown fails otherwise", S_OK, S_OK, E_UNEXPECTED, S_OK, u"QelGraphics.QelPhoto.1", 0, false, false},
    {"object not available", S_OK, WDE_NOT_AVAIL, S_OK, S_OK, u"QelGraphics.QelIRViewer.1", 0, false, false},
    {"class type fails", S_OK, S_OK, S_OK, E_FAIL, u"QelGraphics.QelIRViewer.1", 0, false, false},
    {"no OLE format (a picture)", WDE_NOT_AVAIL, S_OK, S_OK, S_OK, u"QelGraphics.QelIRViewer.1", 0, false, false},
};

// Builds shape, format and object on the stack and wires them by raw pointers with the case's
// answers. It then attaches through the constructor and checks the kind, the held pointers and the
// reference counts.
template <class ShapeType>
void CheckAttach(const AttachCase& c)
{
    FakeObject object;
    object.unknownAnswer = c.unknownAnswer;
    FakeFormat format;
    format.object = &object;
    format.objectAnswer = c.objectAnswer;
    format.classType = c.classType;
    format.classTypeAnswer = c.classTypeAnswer;
    ShapeType shape;
    shape.format = &format;
    shape.formatAnswer = c.formatAnswer;
    {
        CEmbeddedCtrl ctrl(&shape);
        EXPECT_EQ(c.kind, ctrl.kind);
        EXPECT_EQ(c.holdsControl, ctrl.control != nullptr);
        if (ctrl.control) {
            // The control must be the scripted object itself.
            EXPECT_EQ(static_cast<IUnknown*>(&object), ctrl.control.p);
        }
        // One reference on each interface kept, none on anything else.
        EXPECT_EQ(c.holdsControl ? 1u : 0u, object.refs);
        EXPECT_EQ(c.holdsShape ? 1u : 0u, shape.refs);
        // The format is only passed through: a count of 0 shows its reference was given back
        // before the constructor returned.
        EXPECT_EQ(0u, format.refs);
        // Only the member matching the shape's type may be set; the other must stay null.
        if constexpr (std::is_same_v<ShapeType, FakeInlineShape>) {
            EXPECT_EQ(c.holdsShape, ctrl.inlineShape != nullptr);
            EXPECT_EQ(nullptr, ctrl.shape.p);
        } else {
            EXPECT_EQ(c.holdsShape, ctrl.shape != nullptr);
            EXPECT_EQ(nullptr, ctrl.inlineShape.p);
        }
    }
    EXPECT_EQ(0u, object.refs);
    EXPECT_EQ(0u, shape.refs);
}

TEST(EmbeddedCtrl, AnInlineShapeIsClassifiedByItsExactClassType)
{
    // SCOPED_TRACE puts the case name on any failure, since all rows share one test.
    for (const AttachCase& c : kAttachCases) {
        SCOPED_TRACE(c.what);
        CheckAttach<FakeInlineShape>(c);
    }
}

TEST(EmbeddedCtrl, AFloatingShapeIsClassifiedTheSameWay)
{
    for (const AttachCase& c : kAttachCases) {
        SCOPED_TRACE(c.what);
        CheckAttach<FakeShape>(c);
    }
}

// Attaching a floating shape to a record that held an inline viewer must release the inline shape
// and its control, and leave only the new shape and the photo kind.
TEST(EmbeddedCtrl, AttachingAnotherShapeLetsGoOfTheFirst)
{
    FakeObject viewer, photo;
    FakeFormat viewerFormat, photoFormat;
    viewerFormat.object = &viewer;
    viewerFormat.classType = kViewerProgId;
    photoFormat.object = &photo;
    photoFormat.classType = kPhotoProgId;
    FakeInlineShape first;
    first.format = &viewerFormat;
    FakeShape second;
    second.format = &photoFormat;

    CEmbeddedCtrl ctrl(&first);
    ASSERT_EQ(CTL_VIEWER, ctrl.kind);
    ctrl.AttachShape(&second);
    EXPECT_EQ(CTL_PHOTO, ctrl.kind);
    EXPECT_EQ(0u, first.refs);
    EXPECT_EQ(0u, viewer.refs);
    EXPECT_EQ(nullptr, ctrl.inlineShape.p);
    EXPECT_EQ(static_cast<Word::Shape*>(&second), ctrl.shape.p);

    // A shape whose format cannot be read leaves a record of nothing.
    FakeInlineShape picture;
    // The picture's format read fails, so the record must end with kind 0 and hold neither the new
    // shape nor the floating shape and photo from before.
    picture.formatAnswer = WDE_NOT_AVAIL;
    ctrl.AttachInlineShape(&picture);
    EXPECT_EQ(0, ctrl.kind);
    EXPECT_EQ(0u, second.refs);
    EXPECT_EQ(0u, photo.refs);
    EXPECT_EQ(0u, picture.refs);
}

// A null format is ignored, but a null shape clears the matching member. A shape whose format is
// null is kept without a control.
TEST(EmbeddedCtrl, NullArgumentsLeaveTheRecordAsItIs)
{
    FakeObject object;
    FakeFormat format;
    format.object = &object;
    format.classType = kProfileProgId;
    FakeInlineShape shape;
    shape.format = &format;

    CEmbeddedCtrl ctrl(&shape);
    // The profile record, with one reference each on object and shape, must survive a null format
    // untouched.
    ctrl.AttachOLEFormat(nullptr);
    EXPECT_EQ(CTL_PROFILE, ctrl.kind);
    EXPECT_EQ(1u, object.refs);
    EXPECT_EQ(1u, shape.refs);

    // A shape without a format (a null answer, not a failure) is kept, holding nothing.
    FakeInlineShape bare;
    // bare has no format, so get_OLEFormat succeeds with null: the shape is held, the kind becomes
    // 0 and the old control is released.
    ctrl.AttachInlineShape(&bare);
    EXPECT_EQ(0, ctrl.kind);
    EXPECT_EQ(static_cast<Word::InlineShape*>(&bare), ctrl.inlineShape.p);
    EXPECT_EQ(0u, object.refs);

    // A null inline shape empties inlineShape and drops the reference taken on bare.
    ctrl.AttachInlineShape(nullptr);
    EXPECT_EQ(nullptr, ctrl.inlineShape.p);
    EXPECT_EQ(0u, bare.refs);

    // The cast chooses which shape kind the null argument stands for.
    CEmbeddedCtrl empty(static_cast<Word::Shape*>(nullptr));
    EXPECT_EQ(0, empty.kind);
    EXPECT_EQ(nullptr, empty.shape.p);
}

// Reset must clear the kind and release both the control and the shape it held.
TEST(EmbeddedCtrl, ResetLetsGoOfEverything)
{
    FakeObject object;
    FakeFormat format;
    format.object = &object;
    format.classType = kHistogramProgId;
    FakeShape shape;
    shape.format = &format;
    CEmbeddedCtrl ctrl(&shape);
    ASSERT_EQ(CTL_HISTOGRAM, ctrl.kind);
    ctrl.Reset();
    EXPECT_EQ(0, ctrl.kind);
    EXPECT_EQ(0u, object.refs);
    EXPECT_EQ(0u, shape.refs);
    EXPECT_EQ(nullptr, ctrl.control.p);
}

}  // namespace
