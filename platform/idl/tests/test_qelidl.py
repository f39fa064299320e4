#!/usr/bin/env python3
"""The generator refuses malformed IDL with the line and a reason, and writes nothing then.

What it generates from good IDL is tested by compiling and running it (idl_tests)."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "qelidl.py")
sys.path.insert(0, os.path.dirname(SCRIPT))
import qelidl  # noqa: E402

G1 = "11111111-2222-3333-4444-555555555551"
G2 = "11111111-2222-3333-4444-555555555552"
G3 = "11111111-2222-3333-4444-555555555553"


def dual(body, name="IA", base="IDispatch", guid=G1):
    return f"[object, uuid({guid}), dual] interface {name} : {base} {{ {body} }};\n"


# (what, IDL text, expected line, a piece of the expected message)
BAD = [
    ("unknown type", dual("[id(1)] HRESULT F([in] int x);"), 1, "unknown type 'int'"),
    ("out without pointer", dual("[id(1)] HRESULT F([out] long x);"), 1, "must be long*"),
    ("in with two stars", dual("[id(1)] HRESULT F([in] long** x);"), 1, "cannot be long**"),
    ("retval not last", dual("[id(1)] HRESULT F([out, retval] long* a, [in] long b);"), 1, "must be the last"),
    ("retval without out", dual("[id(1)] HRESULT F([retval] long* a);"), 1, "must be [out]"),
    ("retval in", dual("[id(1)] HRESULT F([in, out, retval] long* a);"), 1, "cannot be [in]"),
    ("dual member without id", dual("HRESULT F();"), 1, "has no id"),
    ("same id twice", dual("[id(1)] HRESULT F(); [id(1)] HRESULT G();"), 1, "id(1) of IA::G is taken by IA::F"),
    ("get and put of different names share an id",
     dual("[propget, id(2)] HRESULT A([out, retval] long* p); [propput, id(2)] HRESULT B([in] long v);"), 1,
     "taken by IA::A"),
    ("two gets of one property",
     dual("[propget, id(2)] HRESULT A([out, retval] long* p); [propget, id(2)] HRESULT A([out, retval] short* p);"),
     1, "IA::get_A declared twice"),
    ("name in another case with another id", dual("[id(1)] HRESULT Go(); [id(2)] HRESULT GO();"), 1,
     "name GO of IA is taken by IA::Go"),
    ("family reuses a base id",
     dual("[id(1)] HRESULT F();") + "\n" + dual("[id(1)] HRESULT G();", name="IB", base="IA", guid=G2), 3,
     "id(1) of IB::G is taken by IA::F"),
    ("family redeclares a base method",
     dual("[id(1)] HRESULT F();") + dual("[id(2)] HRESULT F();", name="IB", base="IA", guid=G2), 2,
     "already declared in IA"),
    ("propget with an in value", dual("[propget, id(1)] HRESULT P([in] long v);"), 1, "exactly one [out, retval]"),
    ("propput with an out", dual("[propput, id(1)] HRESULT P([out] long* v);"), 1, "exactly one [in] value"),
    ("propget and propput at once", dual("[propget, propput, id(1)] HRESULT P([in] long v);"), 1,
     "both propget and propput"),
    ("method not returning HRESULT", dual("[id(1)] void F();"), 1, "returns HRESULT"),
    ("IDispatch method name", dual("[id(1)] HRESULT Invoke();"), 1, "method of IUnknown or IDispatch"),
    ("keyword as parameter", dual("[id(1)] HRESULT F([in] long new);"), 1, "C++ keyword"),
    ("parameter twice", dual("[id(1)] HRESULT F([in] long a, [in] short a);"), 1, "given twice"),
    ("member that would shadow a dispid macro", dual("[id(1)] HRESULT Value();"), 1, "DISPID_VALUE"),
    ("unknown base", dual("", base="IMissing"), 1, "base interface 'IMissing'"),
    ("base declared later", dual("", name="IB", base="IA", guid=G2) + dual(""), 1, "not declared before it"),
    ("dual without IDispatch", f"[object, uuid({G1}), dual] interface IA : IUnknown {{ }};", 1,
     "does not derive IDispatch"),
    ("missing uuid", "[object, dual] interface IA : IDispatch { };", 1, "has no uuid"),
    ("bad uuid", "[object, uuid(1234), dual] interface IA : IDispatch { };", 1, "needs a GUID value"),
    ("duplicate uuid", dual("") + dual("", name="IB"), 2, "IB has the uuid of IA"),
    ("unknown attribute", f"[object, uuid({G1}), local] interface IA : IDispatch {{ }};", 1,
     "attribute 'local' is not allowed"),
    ("unknown parameter attribute", dual("[id(1)] HRESULT F([in, optional] long a);"), 1,
     "unknown parameter attribute 'optional'"),
    ("id that is not an integer", dual("[id(1.5)] HRESULT F();"), 1, "is not an integer"),
    ("declared twice", dual("") + "\n\n" + dual("", guid=G2), 4, "'IA' declared twice (first at line 1)"),
    ("platform name", f"[object, uuid({G1})] interface IStream : IUnknown {{ }};", 1, "declared by the platform"),
    ("unclosed interface", f"[object, uuid({G1}), dual] interface IA : IDispatch {{\n[id(1)] HRESULT F();\n", 3,
     "not closed"),
    ("unclosed comment", "/* nothing\n\n", 1, "comment not closed"),
    ("stray character", dual("[id(1)] HRESULT F(); #"), 1, "unexpected character '#'"),
    ("event with out", f"[uuid({G1})] dispinterface _E {{ methods: [id(1)] void E([out] long* a); }};", 1,
     "must be an [in] value"),
    ("event without id", f"[uuid({G1})] dispinterface _E {{ methods: void E(); }};", 1, "has no id"),
    ("event ids twice", f"[uuid({G1})] dispinterface _E {{ methods: [id(1)] void A(); [id(1)] void B(); }};", 1,
     "id(1) of _E::B is taken by A"),
    ("event returning HRESULT", f"[uuid({G1})] dispinterface _E {{ methods: [id(1)] HRESULT A(); }};", 1,
     "returns void"),
    ("lcid that is not an integer", f"[uuid({G1}), lcid(1.5)] dispinterface _E {{ }};", 1, "is not an integer"),
    ("lcid too wide", f"[uuid({G1}), lcid(0x100000000)] dispinterface _E {{ }};", 1, "does not fit an LCID"),
    ("lcid without value", f"[uuid({G1}), lcid] dispinterface _E {{ }};", 1, "needs a num value"),
    ("lcid on an interface", f"[object, uuid({G1}), dual, lcid(0)] interface IA : IDispatch {{ }};", 1,
     "attribute 'lcid' is not allowed"),
    ("coclass naming nothing", f"[uuid({G1})] coclass C {{ interface IA; }};", 1, "is not declared"),
    ("coclass with a dispinterface as interface",
     f"[uuid({G1})] dispinterface _E {{ methods: }};\n[uuid({G2})] coclass C {{ interface _E; }};", 2,
     "interface '_E' of coclass C is not declared"),
    ("two default sources",
     f"[uuid({G1})] dispinterface _E {{ }}; [uuid({G2})] dispinterface _F {{ }};\n"
     f"[uuid({G3})] coclass C {{ [default, source] dispinterface _E; [default, source] dispinterface _F; }};", 2,
     "two [default, source]"),
    ("second library", f"[uuid({G1})] library A {{ }}; [uuid({G2})] library B {{ }};", 1, "a second library"),
    ("two dual interfaces whose table names meet", dual("", name="I_A") + dual("", name="I__A", guid=G2), 2,
     "would share the table QelIdlTable_I_A"),
    ("garbage at top level", "HRESULT F();", 1, "expected library, interface, dispinterface or coclass"),
]


class RefusalsTest(unittest.TestCase):
    def test_each_malformed_text_is_refused_with_line_and_reason(self):
        for what, text, line, piece in BAD:
            with self.subTest(what):
                with self.assertRaises(qelidl.IdlError) as caught:
                    qelidl.generate(text, "X", "X.idl")
                self.assertIn(piece, caught.exception.message)
                self.assertEqual(line, caught.exception.line)


class AcceptedShapesTest(unittest.TestCase):
    def test_property_pair_in_either_order_and_forward_declaration(self):
        text = "interface IA;\n" + dual(
            "[propput, id(1)] HRESULT P([in] long v); [propget, id(1)] HRESULT P([out, retval] long* p);"
            "[id(2)] HRESULT Q([in] IA* other, [out] IA** same, [in] long* byRef);")
        header, source = qelidl.generate(text, "X", "X.idl")
        self.assertLess(header.index("put_P(LONG v)"), header.index("get_P(LONG* p)"))
        self.assertIn('{1, DISPATCH_PROPERTYPUT, u"P", Thunk_IA_put_P, 1}', source)
        self.assertIn("qd::Ref<qd::I4, true>", source)

    def test_a_colour_keeps_its_name_and_travels_unsigned(self):
        header, source = qelidl.generate(dual("[propput, id(1)] HRESULT C([in] OLE_COLOR v);"), "X", "X.idl")
        self.assertEqual(1, header.count("using OLE_COLOR = ULONG;"))
        self.assertIn("put_C(OLE_COLOR v)", header)
        self.assertIn("qd::UI4", source)
        # An event's colour declares it as well; a file without colours does not.
        events = ("[uuid(" + G1 + ")] dispinterface _E { methods: [id(1)] void Tinted(OLE_COLOR c); };")
        header, _ = qelidl.generate(events, "Y", "Y.idl")
        self.assertEqual(1, header.count("using OLE_COLOR = ULONG;"))
        header, _ = qelidl.generate(dual("[id(1)] HRESULT F([in] unsigned long u);"), "Z", "Z.idl")
        self.assertNotIn("OLE_COLOR", header)

    def test_a_bool_keeps_its_name_and_travels_as_a_32_bit_integer(self):
        header, source = qelidl.generate(dual("[id(1)] HRESULT S([out] BOOL* p, [in] BOOL b);"), "X", "X.idl")
        self.assertIn("S(BOOL* p, BOOL b)", header)
        self.assertIn("qd::Ref<qd::I4> a0;", source)
        self.assertIn("qd::In<qd::I4> a1;", source)

    def test_an_event_interface_without_events(self):
        header, _ = qelidl.generate(f"[uuid({G1})] dispinterface _E {{ properties: methods: }};", "X", "X.idl")
        self.assertIn("struct _E : public IDispatch", header)

    def test_plain_fire_helper_only_for_a_name_no_other_dispinterface_uses(self):
        text = (f"[uuid({G1})] dispinterface _E {{ methods: [id(1)] void Gone(long n); [id(2)] void Only(); }};\n"
                f"[uuid({G2})] dispinterface _F {{ methods: [id(1)] void Gone(long n); }};")
        header, _ = qelidl.generate(text, "X", "X.idl")
        self.assertIn("static inline void Fire_Only(", header)
        self.assertNotIn("static inline void Fire_Gone(", header)
        self.assertIn("static void Fire_Gone(com::ConnectionPoint& cp, LONG n);", header)

    def test_fire_helpers_pass_the_dispinterfaces_lcid(self):
        text = (f"[uuid({G1})] dispinterface _E {{ methods: [id(1)] void A(); }};\n"
                f"[uuid({G2}), lcid(0)] dispinterface _F {{ methods: [id(1)] void B(long n); }};\n"
                f"[uuid({G3}), lcid(0x407)] dispinterface _G {{ methods: [id(1)] void C(); }};")
        _, source = qelidl.generate(text, "X", "X.idl")
        fires = {name: source[source.index(f"void {name}::Fire_"):] for name in ("_E", "_F", "_G")}
        self.assertIn("Invoke(DISPID_A, IID_NULL, LOCALE_USER_DEFAULT,", fires["_E"])
        self.assertIn("Invoke(DISPID_B, IID_NULL, 0x0u,", fires["_F"])
        self.assertIn("Invoke(DISPID_C, IID_NULL, 0x407u,", fires["_G"])

    def test_internal_names_stay_apart_where_names_meet(self):
        text = (dual("[id(1)] HRESULT B_C();", name="IA") + dual("[id(1)] HRESULT C();", name="IA_B", guid=G2)
                + f"[uuid({G3})] dispinterface _IA {{ methods: [id(1)] void E(); }};")
        _, source = qelidl.generate(text, "X", "X.idl")
        self.assertIn("HRESULT Thunk_IA_B_C(", source)
        self.assertIn("HRESULT Thunk_IA_B_C_2(", source)
        self.assertIn("const com::DispMember kMembers_IA[]", source)
        self.assertIn("const com::DispMember kMembers_IA_2[]", source)

    def test_comments_strings_and_escapes(self):
        text = ('// a line comment\n/* a block\n comment */ [uuid(' + G1 + '), version(1.2),'
                ' helpstring("says \\"hi\\"")] library L { };')
        header, _ = qelidl.generate(text, "X", "X.idl")
        self.assertIn('// says "hi", version 1.2', header)
        self.assertIn(f'LIBID_L = com::MakeGuid("{G1.upper()}")', header)


class CommandLineTest(unittest.TestCase):
    def run_tool(self, text):
        with tempfile.TemporaryDirectory() as tmp:
            idl = os.path.join(tmp, "Thing.idl")
            out = os.path.join(tmp, "out")
            with open(idl, "w") as f:
                f.write(text)
            proc = subprocess.run([sys.executable, SCRIPT, idl, "--out-dir", out], capture_output=True, text=True)
            made = sorted(os.listdir(out)) if os.path.isdir(out) else []
            return proc, made

    def test_an_error_names_file_and_line_and_writes_nothing(self):
        proc, made = self.run_tool(dual("[id(1)] HRESULT F([in] int x);"))
        self.assertEqual(1, proc.returncode)
        self.assertRegex(proc.stderr, r"Thing\.idl:1: error: unknown type 'int'")
        self.assertEqual([], made)

    def test_good_input_writes_header_and_tables(self):
        proc, made = self.run_tool(dual("[id(1)] HRESULT F();"))
        self.assertEqual(0, proc.returncode, proc.stderr)
        self.assertEqual(["Thing.h", "Thing_i.cpp"], made)


if __name__ == "__main__":
    unittest.main()
