// The report document's custom properties: the marker and the two units, read and written
// on the word processor's stand-in (injected duplicates and case variants, numbers stored
// as 16- and 32-bit integers), and against a recording property collection where the
// exact calls, and failures at chosen places, matter.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "DocProperties.h"
#include "WordSession.h"
#include "com/bstr.h"
#include "testing/support.h"
#include "win/text.h"

using namespace Word;
using wordtest::WordSession;

namespace {

// I2 and I4 give a VT_I2 and a VT_I4 variant, and the unit tests depend on that difference because
// the add-in must read integers of both widths.
CComVariant I2(SHORT n) { return CComVariant(n); }
CComVariant I4(int n) { return CComVariant(n); }
CComVariant Text(const char16_t* s) { return CComVariant(s); }

Office::DocumentPropertiesPtr Custom(const _DocumentPtr& doc)
{
    CComPtr<IDispatch> disp;
    // CheckHr sees the result of the fetch before anything is wrapped, so a failed fetch never
    // reaches the smart pointer.
    CheckHr(doc->get_CustomDocumentProperties(&disp));
    return Office::DocumentPropertiesPtr(static_cast<IUnknown*>(disp.p));
}

// Renders a variant as its type tag and value so that expectations compare as plain strings; a
// type not listed shows as "vt" and its number. A BSTR is taken by its stored length rather than
// up to its first null.
std::string Show(const VARIANT& v)
{
    switch (v.vt) {
    case VT_EMPTY: return "empty";
    case VT_I2: return "I2 " + std::to_string(v.iVal);
    case VT_I4: return "I4 " + std::to_string(v.lVal);
    case VT_R8: return "R8 " + std::to_string(v.dblVal);
    case VT_BOOL: return std::string("BOOL ") + (v.boolVal ? "true" : "false");
    case VT_BSTR: return "BSTR \"" + win::WideToUtf8(std::u16string(v.bstrVal, SysStringLen(v.bstrVal))) + "\"";
    default: return "vt " + std::to_string(v.vt);
    }
}

// The custom properties of a document as "name=value" lines, in collection order.
std::vector<std::string> Listing(const _DocumentPtr& doc)
{
    Office::DocumentPropertiesPtr props = Custom(doc);
    std::vector<std::string> out;
    // Collection indexes are 1-based, so item 1 is the first property; the count is read again on
    // every pass.
    for (long i = 1; i <= props.GetCount(); ++i) {
        // The index goes in as a VT_I4 variant, the only index form the recording collection below
        // accepts.
        Office::DocumentPropertyPtr p = props.GetItem(I4(static_cast<int>(i)));
        out.push_back(win::WideToUtf8(p.GetName()) + "=" + Show(p.GetValue()));
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// On the stand-in

class DocPropertiesTest : public ::testing::Test {
protected:
    // Both return raw pointers borrowed from the session's smart pointers, so they stay valid only
    // while the session holds those objects.
    Word::_Application* app() const { return w.app().GetInterfacePtr(); }
    Word::_Document* doc() const { return w.doc().GetInterfacePtr(); }

    // Declared before the session, so the registry is constructed first and destroyed last.
    qeltest::ScopedRegistry registry;
    WordSession w;
};

TEST_F(DocPropertiesTest, ADocumentIsMarkedOnlyWhenItsMarkerHoldsAString)
{
    // Only the exact name "VOKR" holding a string counts, and the text itself is never compared:
    // "not looked at" and "" both mark the document.
    const struct {
        const char* what;
        const char16_t* name;
        CComVariant value;
        bool marked;
    } cases[] = {
        {"the marker", u"VOKR", Text(u"VOKR"), true},
        {"any text", u"VOKR", Text(u"not looked at"), true},
        {"empty text", u"VOKR", Text(u""), true},
        {"a number", u"VOKR", I4(1), false},
        {"a float", u"VOKR", CComVariant(1.0), false},
        {"a case variant", u"vokr", Text(u"VOKR"), false},
        {"another name", u"VOKR ", Text(u"VOKR"), false},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh document, so one case's injected marker can't be seen by the
        // next.
        Word::_DocumentPtr d = w.newDocument();
        CheckHr(w.test()->InjectProperty(d.GetInterfacePtr(), CComBSTR(c.name), c.value));
        EXPECT_EQ(c.marked, IsIRDocument(d.GetInterfacePtr())) << c.what;
    }
    // The session's first document never had a marker, and a null document must read as unmarked
    // rather than fail.
    EXPECT_FALSE(IsIRDocument(doc()));
    EXPECT_FALSE(IsIRDocument(nullptr));
}

TEST_F(DocPropertiesTest, MarkIRDocumentMarksTheActiveDocumentOnce)
{
    // The new document becomes the active one, so the two MarkIRDocument calls below mark the
    // second document and leave the first untouched.
    Word::_DocumentPtr first = w.doc();
    Word::_DocumentPtr second = w.newDocument();
    MarkIRDocument(app());
    MarkIRDocument(app());
    EXPECT_TRUE(IsIRDocument(second.GetInterfacePtr()));
    // The second call finds the marker that the first call wrote, so the listing holds one entry,
    // not two.
    EXPECT_EQ(std::vector<std::string>{"VOKR=BSTR \"VOKR\""}, Listing(second));
    EXPECT_FALSE(IsIRDocument(first.GetInterfacePtr()));
    EXPECT_EQ(std::vector<std::string>{}, Listing(first));
    // A marker that another program left as a number becomes the string.
    first.Activate();
    CheckHr(w.test()->InjectProperty(first.GetInterfacePtr(), CComBSTR(u"VOKR"), I4(7)));
    MarkIRDocument(app());
    // The listing still has one entry, so the numeric marker was overwritten in place rather than
    // joined by a second "VOKR".
    EXPECT_EQ(std::vector<std::string>{"VOKR=BSTR \"VOKR\""}, Listing(first));
    // A null application has to be accepted without touching any document.
    MarkIRDocument(nullptr);
}

TEST_F(DocPropertiesTest, WithoutAnActiveDocumentNothingIsReadOrWritten)
{
    CComVariant dontSave(0);
    // Closing the session's only document without saving leaves no active document for the calls
    // below.
    CheckHr(w.doc()->Close(&dontSave, nullptr, nullptr));
    ASSERT_EQ(0, w.app().GetDocuments().GetCount());
    MarkIRDocument(app());
    SetDocTempUnit(app(), 1);
    SetDocDistUnit(app(), 1);
    // -1 is the "no value" result, both with no active document and with a null application.
    EXPECT_EQ(-1, GetDocTempUnit(app()));
    EXPECT_EQ(-1, GetDocDistUnit(app()));
    EXPECT_EQ(-1, GetDocTempUnit(nullptr));
    // The writes must not create a document to write into.
    EXPECT_EQ(0, w.app().GetDocuments().GetCount());
}

// Lets one test body run over both units; caseVariant spells the same name in a different case,
// which the add-in must not treat as the unit.
struct UnitAccess {
    const char* what;
    const char16_t* name;
    const char16_t* caseVariant;
    void (*set)(Word::_Application*, SHORT);
    LONG (*get)(Word::_Application*);
};
const UnitAccess kUnits[] = {
    {"temperature", u"VokrTempUnit", u"vokrtempunit", &SetDocTempUnit, &GetDocTempUnit},
    {"distance", u"VokrDistUnit", u"VOKRDISTUNIT", &SetDocDistUnit, &GetDocDistUnit},
};

TEST_F(DocPropertiesTest, AUnitIsReadFromA16Or32BitInteger)
{
    for (const UnitAccess& unit : kUnits) {
        const struct {
            const char* what;
            const char16_t* name;
            CComVariant value;
            LONG expected;
        } cases[] = {
            {"16-bit", unit.name, I2(1), 1},
            {"32-bit from another program", unit.name, I4(2), 2},
            {"16-bit negative, sign-extended", unit.name, I2(-3), -3},
            {"32-bit beyond 16 bits", unit.name, I4(70000), 70000},
            {"text", unit.name, Text(u"1"), -1},
            {"float", unit.name, CComVariant(1.0), -1},
            {"boolean", unit.name, CComVariant(true), -1},
            {"case variant", unit.caseVariant, I2(1), -1},
        };
        for (const auto& c : cases) {
            w.newDocument();
            // The property goes into the active document, the one that unit.get reads.
            CheckHr(w.test()->InjectProperty(w.app().GetActiveDocument().GetInterfacePtr(), CComBSTR(c.name), c.value));
            EXPECT_EQ(c.expected, unit.get(app())) << unit.what << ", " << c.what;
        }
        w.newDocument();
        // A document without the property also reads -1, the same result as a wrong type.
        EXPECT_EQ(-1, unit.get(app())) << unit.what << ", none";
    }
}

TEST_F(DocPropertiesTest, AUnitIsWrittenAsANumberAndANegativeOneWritesNothing)
{
    for (const UnitAccess& unit : kUnits) {
        Word::_DocumentPtr d = w.newDocument();
        // -1 asks for nothing to be written, so the new document still has no properties.
        unit.set(app(), -1);
        EXPECT_EQ(std::vector<std::string>{}, Listing(d)) << unit.what;
        unit.set(app(), 2);
        Office::DocumentPropertyPtr p = Custom(d).GetItem(I4(1));
        EXPECT_EQ(unit.name, p.GetName());
        // The unit is stored with the collection's number type, not as text.
        EXPECT_EQ(Office::msoPropertyTypeNumber, p.GetType());
        EXPECT_EQ(2, unit.get(app())) << unit.what;
        unit.set(app(), -1);
        // Neither -1 nor -32768 replaces the stored 2, so the read after them still gives 2; 0 is
        // a real value and is written.
        unit.set(app(), SHORT(-32768));
        EXPECT_EQ(2, unit.get(app())) << unit.what;
        unit.set(app(), 0);
        EXPECT_EQ(0, unit.get(app())) << unit.what;
        // Every write reuses the one property, so after four writes the collection still holds a
        // single entry.
        EXPECT_EQ(1, Custom(d).GetCount());
    }
}

TEST_F(DocPropertiesTest, OfSeveralPropertiesOfOneNameTheFirstIsReadAndWritten)
{
    // Duplicate names: the first VokrTempUnit holds I2 2 and the first VOKR holds the number 3, so
    // the read gives 2 and the document is unmarked even though a later VOKR is the string.
    w.injectProperty(u"VokrTempUnit", I2(2)).injectProperty(u"VokrTempUnit", I4(1));
    w.injectProperty(u"VOKR", I4(3)).injectProperty(u"VOKR", Text(u"VOKR"));
    EXPECT_EQ(2, GetDocTempUnit(app()));
    EXPECT_FALSE(IsIRDocument(doc()));
    SetDocTempUnit(app(), 0);
    // Only the first VokrTempUnit changes, and the write stores a 32-bit integer even though the
    // old value was 16-bit; both later duplicates stay as they were.
    EXPECT_EQ((std::vector<std::string>{"VokrTempUnit=I4 0", "VokrTempUnit=I4 1", "VOKR=I4 3", "VOKR=BSTR \"VOKR\""}),
              Listing(w.doc()));
    EXPECT_EQ(0, GetDocTempUnit(app()));
}

TEST_F(DocPropertiesTest, ACaseVariantIsNotTheUnitAndTheRefusedAddChangesNothing)
{
    w.injectProperty(u"vokrtempunit", I2(1));
    // The add-in compares names case-sensitively, so "vokrtempunit" is not the temperature unit.
    EXPECT_EQ(-1, GetDocTempUnit(app()));
    // The word processor keeps names unique regardless of case and refuses the new one.
    SetDocTempUnit(app(), 2);
    EXPECT_EQ(std::vector<std::string>{"vokrtempunit=I2 1"}, Listing(w.doc()));
    EXPECT_EQ(-1, GetDocTempUnit(app()));
}

TEST_F(DocPropertiesTest, GetAndSetDocPropertyTakeAnyValue)
{
    // A property that doesn't exist reads as an empty variant.
    EXPECT_EQ("empty", Show(GetDocProperty(doc(), u"Checked by")));
    SetDocProperty(doc(), u"Checked by", Text(u"A. Tester"));
    SetDocProperty(doc(), u"Emissivity", CComVariant(0.95));
    SetDocProperty(doc(), u"Approved", CComVariant(true));
    EXPECT_EQ("BSTR \"A. Tester\"", Show(GetDocProperty(doc(), u"Checked by")));
    EXPECT_EQ(Office::msoPropertyTypeString, Custom(w.doc()).GetItem(I4(1)).GetType());
    // Neither a number nor a string: the type is the collection's to choose.
    EXPECT_EQ(Office::msoPropertyTypeFloat, Custom(w.doc()).GetItem(I4(2)).GetType());
    EXPECT_EQ(Office::msoPropertyTypeBoolean, Custom(w.doc()).GetItem(I4(3)).GetType());
    // Writing an existing name replaces its value in place; the count stays at 3.
    SetDocProperty(doc(), u"Checked by", Text(u"B. Tester"));
    EXPECT_EQ("BSTR \"B. Tester\"", Show(GetDocProperty(doc(), u"Checked by")));
    EXPECT_EQ(3, Custom(w.doc()).GetCount());
    // A null document reads as empty, and a write to it must do nothing.
    EXPECT_EQ("empty", Show(GetDocProperty(nullptr, u"Checked by")));
    SetDocProperty(nullptr, u"Checked by", Text(u"x"));
}

// ---------------------------------------------------------------------------------------
// Against a recording collection

template <class I>
class Stub : public I {
public:
    // Answers IUnknown and IDispatch, and also its own interface unless answersOwnId is cleared;
    // clearing it lets a test hand out an object that isn't a property collection.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || (answersOwnId && riid == com::iid_of<I>::value)) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The objects live in the test: the count only shows what is still held.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Release never deletes, because the objects live on the stack or in a deque owned by the
    // test. A count of 0 at the end shows that every reference handed out was given back.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    // Late binding is not supported, so any work the code under test does must go through the
    // interface's own methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    ULONG refs = 0;
    bool answersOwnId = true;
};

class RecordingProperty : public Stub<Office::DocumentProperty> {
public:
    // The call is logged before the failure check, so the log also shows name reads that fail.
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) override
    {
        *prop = nullptr;
        log->push_back("Name " + std::to_string(number));
        if (FAILED(nameAnswer)) return nameAnswer;
        *prop = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
        return S_OK;
    }
    // Not logged, so a call to it wouldn't show in the log.
    HRESULT STDMETHODCALLTYPE get_Type(long*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* prop) override
    {
        // The variant is initialised first, so a failing read leaves the caller an empty variant
        // rather than garbage.
        VariantInit(prop);
        log->push_back("Value " + std::to_string(number));
        if (FAILED(valueAnswer)) return valueAnswer;
        // The caller gets its own copy, and later writes to value don't change it.
        return VariantCopy(prop, &value);
    }
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT prop) override
    {
        // Logs the incoming value's type and value, then stores it so that a later read returns
        // it.
        log->push_back("put " + std::to_string(number) + " " + Show(prop));
        value = prop;
        return S_OK;
    }

    // Points at the owning collection's log, so property calls and collection calls land in one
    // list in the order they happened.
    std::vector<std::string>* log = nullptr;
    // The 1-based position in the collection, matching the index that get_Item takes.
    int number = 0;
    std::u16string name;
    CComVariant value;
    HRESULT nameAnswer = S_OK;
    HRESULT valueAnswer = S_OK;
};

class RecordingProperties : public Stub<Office::DocumentProperties> {
public:
    RecordingProperty& add(std::u16string name, CComVariant value)
    {
        // A deque keeps references to earlier items valid when more are added, so pointers handed
        // out by get_Item and the references that add returns stay usable.
        RecordingProperty& p = items.emplace_back();
        p.log = &log;
        p.number = static_cast<int>(items.size());
        p.name = std::move(name);
        p.value = std::move(value);
        return p;
    }

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        log.push_back("Count");
        *prop = static_cast<long>(items.size());
        return countAnswer;
    }
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT* index, Office::DocumentProperty** prop) override
    {
        *prop = nullptr;
        log.push_back("Item " + Show(*index));
        // Only a VT_I4 index from 1 to the item count is accepted; for example, I4 3 with two
        // items gives E_INVALIDARG.
        if (index->vt != VT_I4 || index->lVal < 1 || static_cast<std::size_t>(index->lVal) > items.size())
            return E_INVALIDARG;
        *prop = &items[static_cast<std::size_t>(index->lVal) - 1];
        (*prop)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Add(BSTR name, VARIANT_BOOL linkToContent, VARIANT* type, VARIANT* value,
                                  VARIANT* linkSource, VARIANT* lcid, Office::DocumentProperty** prop) override
    {
        // Every argument is logged, null or not, so a test can check exactly how the add-in builds
        // a new property.
        log.push_back("Add \"" + win::WideToUtf8(std::u16string(name, SysStringLen(name))) + "\" link " +
                      std::to_string(linkToContent) + " type " + (type ? Show(*type) : "null") + " value " +
                      (value ? Show(*value) : "null") + " source " + (linkSource ? Show(*linkSource) : "null") +
                      " lcid " + (lcid ? Show(*lcid) : "null"));
        // Nothing is added to items and no property is returned, so the collection's contents stay
        // as they were after an Add.
        if (prop) *prop = nullptr;
        return S_OK;
    }

    std::vector<std::string> log;
    std::deque<RecordingProperty> items;
    HRESULT countAnswer = S_OK;
};

// A document whose custom properties are the recording collection; nothing else of it is
// used.
class FakeDocument : public Stub<Word::_Document> {
public:
    HRESULT STDMETHODCALLTYPE get_CustomDocumentProperties(IDispatch** prop) override
    {
        *prop = nullptr;
        // A failure here stands for a document whose custom properties can't be fetched.
        if (FAILED(propertiesAnswer)) return propertiesAnswer;
        *prop = &properties;
        // The collection is a member of the document, so the reference handed out only moves its
        // count and never owns it.
        properties.AddRef();
        return S_OK;
    }
    // Every other document member fails; the code under test must use nothing but the custom
    // properties.
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Saved(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Saved(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Activate() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Close(VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Save() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveAs(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Range(VARIANT*, VARIANT*, Word::Range**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(Word::Range**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StoryRanges(Word::StoryRanges**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Sections(Word::Sections**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Fields(Word::Fields**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Tables(Word::Tables**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Bookmarks(Word::Bookmarks**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Variables(Word::Variables**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BuiltInDocumentProperties(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AttachedTemplate(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VBProject(VBIDE::VBProject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Undo(VARIANT*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UndoClear() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PrintOut(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FormsDesign(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TablesOfContents(Word::TablesOfContents**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Windows(Word::Windows**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_InlineShapes(Word::InlineShapes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Shapes(Word::Shapes**) override { return E_NOTIMPL; }
    RecordingProperties properties;
    HRESULT propertiesAnswer = S_OK;
};

using Log = std::vector<std::string>;

TEST(DocPropertiesCalls, AMissingPropertyIsAddedWithItsTypeFromTheValue)
{
    const struct {
        CComVariant value;
        std::string type;
    } cases[] = {
        {I2(1), "I4 1"},
        {I4(1), "I4 1"},
        {Text(u"VOKR"), "I4 4"},
        {CComVariant(2.5), "empty"},
        {CComVariant(true), "empty"},
        {CComVariant(), "empty"},
    };
    for (const auto& c : cases) {
        FakeDocument doc;
        // The existing lowercase name is read once and rejected, so the walk ends without reading
        // any value and goes on to Add.
        doc.properties.add(u"vokrtempunit", I2(0));
        SetDocProperty(&doc, u"VokrTempUnit", c.value);
        // The Add asks for no link, an empty link source and a zero locale, whatever the value is.
        EXPECT_EQ((Log{"Count", "Item I4 1", "Name 1",
                       "Add \"VokrTempUnit\" link 0 type " + c.type + " value " + Show(c.value) +
                           " source BSTR \"\" lcid I4 0"}),
                  doc.properties.log);
        // Both counts back at 0 show that the add-in released the collection and the property it
        // looked at.
        EXPECT_EQ(0u, doc.properties.refs);
        EXPECT_EQ(0u, doc.properties.items[0].refs);
    }
}

TEST(DocPropertiesCalls, TheWalkStopsAtTheFirstEqualName)
{
    FakeDocument doc;
    doc.properties.add(u"Title", Text(u"x"));
    doc.properties.add(u"VokrDistUnit", I2(1));
    doc.properties.add(u"VokrDistUnit", I2(0));
    EXPECT_EQ("I2 1", Show(GetDocProperty(&doc, u"VokrDistUnit")));
    // The walk stops at item 2, so item 3 is never touched, and only the matching property's value
    // is read.
    EXPECT_EQ((Log{"Count", "Item I4 1", "Name 1", "Item I4 2", "Name 2", "Value 2"}), doc.properties.log);
    doc.properties.log.clear();
    SetDocProperty(&doc, u"VokrDistUnit", I2(0));
    // A write also stops at the first match and puts into item 2 without reading its old value
    // first.
    EXPECT_EQ((Log{"Count", "Item I4 1", "Name 1", "Item I4 2", "Name 2", "put 2 I2 0"}), doc.properties.log);
}

TEST(DocPropertiesCalls, AFailingCallReadsAsNothingAndWritesNothing)
{
    const struct {
        const char* what;
        void (*arrange)(FakeDocument&);
        // The cases ask whether a failure makes a read give "empty" and keeps a write from adding
        // a duplicate.
        bool found;  // the walk still finds the property, so a write puts its value
    } cases[] = {
        {"no custom properties", [](FakeDocument& d) { d.propertiesAnswer = E_FAIL; }, false},
        {"not a property collection", [](FakeDocument& d) { d.properties.answersOwnId = false; }, false},
        {"the count fails", [](FakeDocument& d) { d.properties.countAnswer = E_FAIL; }, false},
        {"a name before the wanted one fails", [](FakeDocument& d) { d.properties.items[0].nameAnswer = E_FAIL; }, false},
        {"the value fails", [](FakeDocument& d) { d.properties.items[1].valueAnswer = E_FAIL; }, true},
    };
    for (const auto& c : cases) {
        FakeDocument doc;
        doc.properties.add(u"Title", Text(u"x"));
        doc.properties.add(u"VOKR", Text(u"VOKR"));
        c.arrange(doc);
        // In every case the read is empty, so the document doesn't count as marked.
        EXPECT_EQ("empty", Show(GetDocProperty(&doc, u"VOKR"))) << c.what;
        EXPECT_FALSE(IsIRDocument(&doc)) << c.what;
        doc.properties.log.clear();
        SetDocProperty(&doc, u"VOKR", Text(u"VOKR"));
        int adds = 0;
        int puts = 0;
        for (const std::string& line : doc.properties.log) {
            // rfind with position 0 is a prefix test: it only matches a log line that starts with
            // the word.
            adds += line.rfind("Add", 0) == 0;
            puts += line.rfind("put", 0) == 0;
        }
        EXPECT_EQ(0, adds) << c.what;
        EXPECT_EQ(c.found ? 1 : 0, puts) << c.what;
        // Even on the failing paths the add-in releases every reference it took to the collection.
        EXPECT_EQ(0u, doc.properties.refs) << c.what;
    }
}

}  // namespace
