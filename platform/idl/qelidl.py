#!/usr/bin/env python3
"""qelidl: turns an interface definition file into C++ declarations and dispatch tables.

    qelidl.py X.idl --out-dir DIR     writes DIR/X.h and DIR/X_i.cpp

The input is a small subset of MIDL, enough for our type libraries:

    // and /* */ comments anywhere.

    [uuid(BF5DF38B-D5AB-4883-87B1-13C734C2460B), version(1.0), helpstring("...")]
    library NAME { ...the items below... };

    [object, uuid(...), dual, oleautomation, helpstring("...")]
    interface IName : IBase { members };
        IBase is IUnknown, IDispatch or an interface declared earlier in the file. A dual
        interface must reach IDispatch. `interface IName;` alone declares nothing (it is
        accepted as a forward declaration; every type is visible everywhere anyway).
        member:  [id(n), propget|propput, helpstring("...")] HRESULT Name(params);
        param:   [in] | [out] | [in, out] | [out, retval]  type name   (no attribute: [in])
        A propget has exactly one parameter, [out, retval]; a propput exactly one [in]
        value. Every member of a dual interface has an id; a numbered family continues the
        ids of its base, and (id, kind) and names are unique over the whole family.

    [uuid(...), lcid(n), helpstring("...")]
    dispinterface _IEvents { properties: methods: [id(n)] void Name(type a, type b); };
        Events take [in] values only. lcid(n), optional, is the locale the fire helpers pass
        to the sinks' Invoke: 0 to 0xFFFFFFFF; without it LOCALE_USER_DEFAULT (0x400).

    [uuid(...), helpstring("...")]
    coclass Name { [default] interface I; interface J; [default, source] dispinterface _E; };

    Items may stand inside or outside the library block. Attributes other than those
    shown are refused.

Types: short, long, BOOL (a 32-bit integer that keeps its name in C++), unsigned long, OLE_COLOR (a colour 0x00BBGGRR, an unsigned long that
keeps its name in C++), LONG_PTR (a pointer-sized integer, for handles and pointers carried
as integers), float, double, BSTR, VARIANT_BOOL, VARIANT, and the
interfaces IUnknown*, IDispatch*, IStream* and every interface and dispinterface of the
file. An [in] argument is a value (an interface: one `*`); [out], [in, out] and [retval]
arguments add one `*`. An [in] argument with one more `*` is passed by reference, like
[in, out].

Output, for X.idl:
  X.h      LIBID_<library>; for every interface an abstract struct in vtable order deriving
           its base, with QEL_DECLARE_IID and its dispatch ids as constants DISPID_<member>;
           a stub <I>NotImpl answering E_NOTIMPL for every method of I and its bases; for a
           dual interface the trait com::disp_table_of<I> (IDispatch comes from
           com::DualImpl<I> or com::DualImpl<I, <I>NotImpl>, com/dispatch_table.h);
           for every dispinterface E a struct E (QEL_DECLARE_IID, DISPID_ constants, and the
           fire helpers E::Fire_<Event>(com::ConnectionPoint&, args...), also reachable as a
           plain Fire_<Event> when no other dispinterface of the file has an event of that
           name) and a sink base E##Sink; CLSID_<coclass> for every coclass.
  X_i.cpp  the dispatch tables and their thunks, the sinks' methods and the fire helpers.

Property members are get_<Name> and put_<Name> in C++ and <Name> in the dispatch table.
What the thunks accept from a caller of IDispatch::Invoke is written down in
com/dispatch_table.h.

The sink base E##Sink answers QueryInterface for IUnknown, IDispatch and E, decodes each
event's arguments (standard reversed order) into a virtual method named as the event (by
default doing nothing), and counts references without ever deleting itself: its owner keeps
it alive while it is connected (a member or a local), or a derived class overrides Release.

The fire helpers put the arguments into DISPPARAMS in the standard reversed order
(rgvarg[cArgs-1] is the first declared argument), query every connected sink for IDispatch
and call Invoke(dispid, IID_NULL, lcid, DISPATCH_METHOD, ...) on it, lcid being the
dispinterface's (LOCALE_USER_DEFAULT unless given), with a fresh argument array per sink; a sink answering no IDispatch is passed over and results are
ignored.

Standard library only. Errors are reported as `file:line: error: text` and no output is
written.
"""

import argparse
import os
import re
import sys
from dataclasses import dataclass, field


class IdlError(Exception):
    def __init__(self, line, message):
        super().__init__(message)
        self.line = line
        self.message = message


# ---------------------------------------------------------------------------------------
# Tokens

TOKEN_RE = re.compile(
    r"""
    (?P<ws>\s+)
  | (?P<linecomment>//[^\n]*)
  | (?P<blockcomment>/\*.*?\*/)
  | (?P<guid>[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}(?![0-9A-Za-z_]))
  | (?P<num>-?(?:0[xX][0-9A-Fa-f]+|[0-9]+(?:\.[0-9]+)?)(?![0-9A-Za-z_]))
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<punct>[\[\](){};:,*])
    """,
    re.S | re.X,
)


@dataclass
class Token:
    kind: str
    text: str
    line: int


def tokenize(text):
    tokens = []
    pos = 0
    line = 1
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            if text.startswith("/*", pos):
                raise IdlError(line, "comment not closed")
            if text[pos] == '"':
                raise IdlError(line, "string not closed on its line")
            raise IdlError(line, f"unexpected character {text[pos]!r}")
        kind = m.lastgroup
        value = m.group(kind)
        if kind not in ("ws", "linecomment", "blockcomment"):
            tokens.append(Token(kind, value, line))
        line += value.count("\n")
        pos = m.end()
    tokens.append(Token("eof", "", line))
    return tokens


# ---------------------------------------------------------------------------------------
# Model

SCALARS = {
    # IDL name: (C++ type, decoder tag)
    "short": ("SHORT", "qd::I2"),
    "long": ("LONG", "qd::I4"),
    # A 32-bit integer under its platform name; it travels as VT_I4.
    "BOOL": ("BOOL", "qd::I4"),
    "unsigned long": ("ULONG", "qd::UI4"),
    "OLE_COLOR": ("OLE_COLOR", "qd::UI4"),
    "LONG_PTR": ("LONG_PTR", "qd::Ptr"),
    "float": ("FLOAT", "qd::R4"),
    "double": ("DOUBLE", "qd::R8"),
    "VARIANT_BOOL": ("VARIANT_BOOL", "qd::Bool"),
    "BSTR": ("BSTR", "qd::Bstr"),
    "VARIANT": ("VARIANT", "qd::Var"),
}
# Interfaces the platform layer declares itself.
EXTERNAL_INTERFACES = {"IUnknown", "IDispatch", "IStream"}
PLATFORM_METHODS = {"QueryInterface", "AddRef", "Release", "GetTypeInfoCount", "GetTypeInfo",
                    "GetIDsOfNames", "Invoke"}
# Dispatch-id macros of the platform headers that a constant DISPID_<name> would collide with.
RESERVED_DISPID_NAMES = {"VALUE", "UNKNOWN", "PROPERTYPUT", "NEWENUM", "EVALUATE", "CONSTRUCTOR",
                         "DESTRUCTOR", "COLLECT"}
CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq
""".split())


@dataclass
class Type:
    base: str
    depth: int
    line: int

    def __str__(self):
        return self.base + "*" * self.depth


@dataclass
class Param:
    name: str
    type: Type
    attrs: set
    line: int
    mode: str = ""          # in, ref (in by reference), out, inout, retval


@dataclass
class Member:
    name: str
    kind: str               # method, propget, propput, event
    dispid: object          # int or None
    params: list
    line: int
    helpstring: str = ""
    owner: str = ""

    @property
    def cpp_name(self):
        if self.kind == "propget":
            return "get_" + self.name
        if self.kind == "propput":
            return "put_" + self.name
        return self.name

    @property
    def positional(self):
        return [p for p in self.params if p.mode != "retval"]

    @property
    def retval(self):
        return next((p for p in self.params if p.mode == "retval"), None)


@dataclass
class Interface:
    name: str
    base: str
    uuid: str
    dual: bool
    helpstring: str
    members: list
    line: int


@dataclass
class DispInterface:
    name: str
    uuid: str
    helpstring: str
    events: list
    line: int
    lcid: int = None  # None: LOCALE_USER_DEFAULT


@dataclass
class CoClassEntry:
    kind: str               # interface or dispinterface
    name: str
    default: bool
    source: bool
    line: int


@dataclass
class CoClass:
    name: str
    uuid: str
    helpstring: str
    entries: list
    line: int


@dataclass
class Library:
    name: str
    uuid: str
    version: str
    helpstring: str
    line: int


@dataclass
class Model:
    library: object = None
    items: list = field(default_factory=list)   # in declaration order


# ---------------------------------------------------------------------------------------
# Parser

class Parser:
    def __init__(self, tokens):
        self.tokens = tokens
        self.pos = 0
        self.model = Model()

    @property
    def tok(self):
        return self.tokens[self.pos]

    def next(self):
        t = self.tokens[self.pos]
        if t.kind != "eof":
            self.pos += 1
        return t

    def at(self, text):
        return self.tok.text == text and self.tok.kind in ("punct", "ident")

    def expect(self, text):
        t = self.tok
        if not self.at(text):
            raise IdlError(t.line, f"expected '{text}', found {describe(t)}")
        return self.next()

    def ident(self, what):
        t = self.tok
        if t.kind != "ident":
            raise IdlError(t.line, f"expected {what}, found {describe(t)}")
        return self.next()

    def skip_semicolon(self):
        if self.at(";"):
            self.next()

    # [attr, attr(value), ...] -> list of (name, value or None, line)
    def attributes(self):
        attrs = []
        if not self.at("["):
            return attrs
        self.next()
        while True:
            name = self.ident("an attribute")
            value = None
            if self.at("("):
                self.next()
                v = self.tok
                if v.kind not in ("guid", "num", "string", "ident"):
                    raise IdlError(v.line, f"expected a value for '{name.text}', found {describe(v)}")
                self.next()
                value = v
                self.expect(")")
            attrs.append((name.text, value, name.line))
            if self.at(","):
                self.next()
                continue
            self.expect("]")
            return attrs

    def parse(self):
        while self.tok.kind != "eof":
            self.item(inside_library=False)
        return self.model

    def item(self, inside_library):
        attrs = self.attributes()
        t = self.tok
        if self.at("library"):
            if inside_library:
                raise IdlError(t.line, "a library inside a library")
            self.library(attrs)
        elif self.at("interface"):
            self.interface(attrs)
        elif self.at("dispinterface"):
            self.dispinterface(attrs)
        elif self.at("coclass"):
            self.coclass(attrs)
        else:
            raise IdlError(t.line, f"expected library, interface, dispinterface or coclass, found {describe(t)}")

    def library(self, attrs):
        line = self.next().line
        name = self.ident("the library name").text
        a = take_attrs(attrs, {"uuid", "version", "helpstring"}, "library", line)
        if self.model.library is not None:
            raise IdlError(line, "a second library")
        self.model.library = Library(name, need_uuid(a, "library " + name, line),
                                     value_text(a.get("version"), "1.0"), string_value(a.get("helpstring")), line)
        self.expect("{")
        while not self.at("}"):
            if self.tok.kind == "eof":
                raise IdlError(self.tok.line, f"library {name} not closed")
            self.item(inside_library=True)
        self.expect("}")
        self.skip_semicolon()

    def interface(self, attrs):
        line = self.next().line
        name = self.ident("the interface name").text
        if self.at(";"):
            if attrs:
                raise IdlError(line, f"a forward declaration of {name} takes no attributes")
            self.next()
            return
        a = take_attrs(attrs, {"object", "uuid", "dual", "oleautomation", "helpstring"}, "interface", line)
        self.expect(":")
        base = self.ident("the base interface").text
        self.expect("{")
        members = []
        while not self.at("}"):
            if self.tok.kind == "eof":
                raise IdlError(self.tok.line, f"interface {name} not closed")
            members.append(self.member(name))
        self.expect("}")
        self.skip_semicolon()
        self.model.items.append(Interface(name, base, need_uuid(a, "interface " + name, line), "dual" in a,
                                          string_value(a.get("helpstring")), members, line))

    def member(self, owner):
        attrs = self.attributes()
        t = self.tok
        ret = self.ident("HRESULT")
        if ret.text != "HRESULT":
            raise IdlError(ret.line, f"a method of {owner} returns HRESULT, not {ret.text}")
        name = self.ident("the method name")
        a = take_attrs(attrs, {"id", "propget", "propput", "helpstring"}, "method", t.line)
        if "propget" in a and "propput" in a:
            raise IdlError(t.line, f"{name.text} is both propget and propput")
        kind = "propget" if "propget" in a else "propput" if "propput" in a else "method"
        params = self.params()
        self.expect(";")
        return Member(name.text, kind, int_value(a.get("id"), t.line), params, t.line,
                      string_value(a.get("helpstring")), owner)

    def params(self):
        self.expect("(")
        params = []
        if self.at("void") and self.tokens[self.pos + 1].text == ")":
            self.next()
        while not self.at(")"):
            if params:
                self.expect(",")
            attrs = self.attributes()
            ptype = self.type()
            pname = self.ident("a parameter name")
            names = set()
            for n, v, ln in attrs:
                if n not in ("in", "out", "retval") or v is not None:
                    raise IdlError(ln, f"unknown parameter attribute '{n}'")
                names.add(n)
            params.append(Param(pname.text, ptype, names, pname.line))
        self.expect(")")
        return params

    def type(self):
        t = self.ident("a type")
        base = t.text
        if base == "unsigned":
            nxt = self.ident("'long' after 'unsigned'")
            if nxt.text != "long":
                raise IdlError(nxt.line, f"unsupported type 'unsigned {nxt.text}'")
            base = "unsigned long"
        depth = 0
        while self.at("*"):
            self.next()
            depth += 1
        return Type(base, depth, t.line)

    def dispinterface(self, attrs):
        line = self.next().line
        name = self.ident("the dispinterface name").text
        a = take_attrs(attrs, {"uuid", "lcid", "helpstring"}, "dispinterface", line)
        lcid = lcid_value(a.get("lcid"), line)
        self.expect("{")
        events = []
        for section in ("properties", "methods"):
            if self.at(section):
                self.next()
                self.expect(":")
        while not self.at("}"):
            if self.tok.kind == "eof":
                raise IdlError(self.tok.line, f"dispinterface {name} not closed")
            if self.at("properties"):
                raise IdlError(self.tok.line, f"dispinterface {name}: properties are not supported")
            eattrs = self.attributes()
            t = self.tok
            ret = self.ident("void")
            if ret.text != "void":
                raise IdlError(ret.line, f"an event of {name} returns void, not {ret.text}")
            ename = self.ident("the event name")
            ea = take_attrs(eattrs, {"id", "helpstring"}, "event", t.line)
            params = self.params()
            self.expect(";")
            events.append(Member(ename.text, "event", int_value(ea.get("id"), t.line), params, t.line,
                                 string_value(ea.get("helpstring")), name))
        self.expect("}")
        self.skip_semicolon()
        self.model.items.append(DispInterface(name, need_uuid(a, "dispinterface " + name, line),
                                              string_value(a.get("helpstring")), events, line, lcid))

    def coclass(self, attrs):
        line = self.next().line
        name = self.ident("the coclass name").text
        a = take_attrs(attrs, {"uuid", "helpstring"}, "coclass", line)
        self.expect("{")
        entries = []
        while not self.at("}"):
            if self.tok.kind == "eof":
                raise IdlError(self.tok.line, f"coclass {name} not closed")
            eattrs = self.attributes()
            t = self.tok
            if not (self.at("interface") or self.at("dispinterface")):
                raise IdlError(t.line, f"expected interface or dispinterface in coclass {name}, found {describe(t)}")
            self.next()
            ea = take_attrs(eattrs, {"default", "source"}, "coclass entry", t.line)
            iname = self.ident("an interface name")
            self.expect(";")
            entries.append(CoClassEntry(t.text, iname.text, "default" in ea, "source" in ea, t.line))
        self.expect("}")
        self.skip_semicolon()
        self.model.items.append(CoClass(name, need_uuid(a, "coclass " + name, line),
                                        string_value(a.get("helpstring")), entries, line))


def describe(t):
    if t.kind == "eof":
        return "the end of the file"
    return f"'{t.text}'"


FLAG_ATTRS = {"object", "dual", "oleautomation", "propget", "propput", "default", "source"}
VALUE_ATTRS = {"uuid": "guid", "version": "num", "helpstring": "string", "id": "num", "lcid": "num"}


def take_attrs(attrs, allowed, what, line):
    out = {}
    for name, value, ln in attrs:
        if name not in allowed:
            raise IdlError(ln, f"attribute '{name}' is not allowed on a {what}")
        if name in out:
            raise IdlError(ln, f"attribute '{name}' given twice")
        if name in FLAG_ATTRS:
            if value is not None:
                raise IdlError(ln, f"attribute '{name}' takes no value")
        else:
            want = VALUE_ATTRS[name]
            if value is None or value.kind != want:
                raise IdlError(ln, f"attribute '{name}' needs a {'GUID' if want == 'guid' else want} value")
        out[name] = value
    return out


def need_uuid(a, what, line):
    if "uuid" not in a:
        raise IdlError(line, f"{what} has no uuid")
    return a["uuid"].text.upper()


def string_value(tok):
    if tok is None:
        return ""
    escapes = {"n": "\n", "t": "\t"}
    return re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(1)), tok.text[1:-1])


def value_text(tok, default):
    return default if tok is None else tok.text


def lcid_value(tok, line):
    if tok is None:
        return None
    try:
        v = int(tok.text, 0)
    except ValueError:
        raise IdlError(line, f"lcid({tok.text}) is not an integer") from None
    if not 0 <= v < 2**32:
        raise IdlError(line, f"lcid({tok.text}) does not fit an LCID")
    return v


def int_value(tok, line):
    if tok is None:
        return None
    if "." in tok.text:
        raise IdlError(line, f"id({tok.text}) is not an integer")
    v = int(tok.text, 0)
    if not -2**31 <= v < 2**31:
        raise IdlError(line, f"id({tok.text}) does not fit a DISPID")
    return v


# ---------------------------------------------------------------------------------------
# Checks

IDENT_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def check_name(name, line, what):
    if name in CPP_KEYWORDS:
        raise IdlError(line, f"{what} '{name}' is a C++ keyword")
    if not IDENT_RE.match(name):
        raise IdlError(line, f"{what} '{name}' is not an identifier")


class Checker:
    def __init__(self, model):
        self.model = model
        self.interfaces = {}
        self.dispinterfaces = {}
        self.coclasses = {}

    def run(self):
        names = {}
        for item in self.model.items:
            if item.name in EXTERNAL_INTERFACES or item.name in SCALARS:
                raise IdlError(item.line, f"'{item.name}' is declared by the platform")
            if item.name in names:
                raise IdlError(item.line, f"'{item.name}' declared twice (first at line {names[item.name]})")
            names[item.name] = item.line
            check_name(item.name, item.line, "name")
            if isinstance(item, Interface):
                self.interfaces[item.name] = item
            elif isinstance(item, DispInterface):
                self.dispinterfaces[item.name] = item
            else:
                self.coclasses[item.name] = item
        tables = {}
        for item in self.model.items:
            if isinstance(item, Interface) and item.dual:
                first = tables.setdefault(symbol(item.name), item)
                if first is not item:
                    raise IdlError(item.line, f"{item.name} and {first.name} would share the table QelIdlTable_{symbol(item.name)}")
        uuids = {}
        everything = ([self.model.library] if self.model.library else []) + self.model.items
        for item in everything:
            first = uuids.setdefault(item.uuid, item)
            if first is not item:
                raise IdlError(item.line, f"{item.name} has the uuid of {first.name}")
        for item in self.model.items:
            if isinstance(item, Interface):
                self.interface(item)
            elif isinstance(item, DispInterface):
                self.dispinterface(item)
            else:
                self.coclass(item)
        return self

    def chain(self, itf):
        """The interfaces of the file from the root base down to itf."""
        out = []
        cur = itf
        while cur is not None:
            out.append(cur)
            cur = self.interfaces.get(cur.base)
        return list(reversed(out))

    def reaches_dispatch(self, itf):
        return self.chain(itf)[0].base == "IDispatch"

    def interface(self, itf):
        if itf.base not in EXTERNAL_INTERFACES:
            base = self.interfaces.get(itf.base)
            items = self.model.items
            if base is None or items.index(base) >= items.index(itf):
                raise IdlError(itf.line, f"base interface '{itf.base}' of {itf.name} is not declared before it")
        elif itf.base == "IStream":
            raise IdlError(itf.line, f"{itf.name} cannot derive IStream")
        if itf.dual and not self.reaches_dispatch(itf):
            raise IdlError(itf.line, f"dual interface {itf.name} does not derive IDispatch")
        inherited = {}
        for b in self.chain(itf)[:-1]:
            for m in b.members:
                inherited[m.cpp_name] = b.name
        for m in itf.members:
            check_name(m.name, m.line, "method name")
            if m.name in PLATFORM_METHODS or m.cpp_name in PLATFORM_METHODS:
                raise IdlError(m.line, f"'{m.name}' is a method of IUnknown or IDispatch")
            if m.cpp_name in inherited:
                raise IdlError(m.line, f"{itf.name}::{m.cpp_name} is already declared in {inherited[m.cpp_name]}")
            if m.name.upper() in RESERVED_DISPID_NAMES:
                raise IdlError(m.line, f"a member named '{m.name}' would collide with DISPID_{m.name.upper()}")
            if itf.dual and m.dispid is None:
                raise IdlError(m.line, f"{itf.name}::{m.name} of a dual interface has no id")
            self.params(m, itf.name)
            if m.kind == "propget" and (len(m.params) != 1 or m.params[0].mode != "retval"):
                raise IdlError(m.line, f"propget {m.name} takes exactly one [out, retval] parameter")
            if m.kind == "propput" and (len(m.params) != 1 or m.params[0].mode != "in"):
                raise IdlError(m.line, f"propput {m.name} takes exactly one [in] value")
        seen = {}
        for m in itf.members:
            if m.cpp_name in seen:
                raise IdlError(m.line, f"{itf.name}::{m.cpp_name} declared twice (first at line {seen[m.cpp_name]})")
            seen[m.cpp_name] = m.line
        self.table(itf)

    def table(self, itf):
        """Dispatch ids and names must be unambiguous over the family's whole table: one id
        is one member, or the get and put of one property; one name (in any case) is one id."""
        members = [m for b in self.chain(itf) for m in b.members if m.dispid is not None]
        by_id = {}
        by_name = {}
        for m in members:
            for x in by_id.get(m.dispid, []):
                if not (x.name == m.name and {x.kind, m.kind} == {"propget", "propput"}):
                    raise IdlError(m.line, f"id({m.dispid}) of {m.owner}::{m.name} is taken by "
                                           f"{x.owner}::{x.name} (line {x.line})")
            by_id.setdefault(m.dispid, []).append(m)
            prev = by_name.setdefault(m.name.lower(), m)
            if prev.dispid != m.dispid:
                raise IdlError(m.line, f"name {m.name} of {m.owner} is taken by {prev.owner}::{prev.name} "
                                       f"with id({prev.dispid})")

    def params(self, m, owner):
        names = set()
        for i, p in enumerate(m.params):
            check_name(p.name, p.line, "parameter name")
            if p.name in names:
                raise IdlError(p.line, f"parameter '{p.name}' of {m.name} given twice")
            names.add(p.name)
            p.mode = self.mode(p, owner, m)
            if p.mode == "retval" and i != len(m.params) - 1:
                raise IdlError(p.line, f"the [retval] parameter of {m.name} must be the last")

    def is_interface(self, base):
        return base in EXTERNAL_INTERFACES or base in self.interfaces or base in self.dispinterfaces

    def mode(self, p, owner, m):
        base = p.type.base
        if base == "void":
            raise IdlError(p.line, f"parameter '{p.name}' of {m.name} has type void")
        if base not in SCALARS and not self.is_interface(base):
            raise IdlError(p.line, f"unknown type '{base}' of parameter '{p.name}' in {owner}::{m.name}")
        value_depth = 1 if self.is_interface(base) else 0
        a = p.attrs
        if "retval" in a and "out" not in a:
            raise IdlError(p.line, f"[retval] parameter '{p.name}' must be [out]")
        if "retval" in a and "in" in a:
            raise IdlError(p.line, f"[retval] parameter '{p.name}' cannot be [in]")
        if "out" not in a:
            if p.type.depth == value_depth:
                return "in"
            if p.type.depth == value_depth + 1:
                return "ref"
        elif p.type.depth == value_depth + 1:
            if "retval" in a:
                return "retval"
            return "inout" if "in" in a else "out"
        if "out" in a:
            raise IdlError(p.line, f"[out] parameter '{p.name}' must be {base}{'*' * (value_depth + 1)}, not {p.type}")
        raise IdlError(p.line, f"parameter '{p.name}' cannot be {p.type}")

    def dispinterface(self, d):
        names = {}
        ids = {}
        for e in d.events:
            check_name(e.name, e.line, "event name")
            if e.name in PLATFORM_METHODS:
                raise IdlError(e.line, f"event '{e.name}' is a method of IUnknown or IDispatch")
            if e.name.upper() in RESERVED_DISPID_NAMES:
                raise IdlError(e.line, f"an event named '{e.name}' would collide with DISPID_{e.name.upper()}")
            if e.name.lower() in names:
                raise IdlError(e.line, f"event {e.name} of {d.name} declared twice (first at line {names[e.name.lower()]})")
            names[e.name.lower()] = e.line
            if e.dispid is None:
                raise IdlError(e.line, f"event {d.name}::{e.name} has no id")
            if e.dispid in ids:
                raise IdlError(e.line, f"id({e.dispid}) of {d.name}::{e.name} is taken by {ids[e.dispid]}")
            ids[e.dispid] = e.name
            self.params(e, d.name)
            for p in e.params:
                if p.mode != "in":
                    raise IdlError(p.line, f"event parameter '{p.name}' of {e.name} must be an [in] value")

    def coclass(self, c):
        default = None
        default_source = None
        seen = set()
        for e in c.entries:
            table = self.interfaces if e.kind == "interface" else self.dispinterfaces
            if e.name not in table:
                raise IdlError(e.line, f"{e.kind} '{e.name}' of coclass {c.name} is not declared")
            if e.name in seen:
                raise IdlError(e.line, f"'{e.name}' listed twice in coclass {c.name}")
            seen.add(e.name)
            if e.default and e.source:
                if default_source:
                    raise IdlError(e.line, f"coclass {c.name} has two [default, source] entries")
                default_source = e.name
            elif e.default:
                if default:
                    raise IdlError(e.line, f"coclass {c.name} has two [default] interfaces")
                default = e.name


# ---------------------------------------------------------------------------------------
# C++ output

def cpp_type(t):
    if t.base in SCALARS:
        return SCALARS[t.base][0] + "*" * t.depth
    return t.base + "*" * t.depth


def tag_of(t):
    if t.base in SCALARS:
        return SCALARS[t.base][1]
    return f"qd::Iface<{t.base}>"


def cpp_string(s):
    out = []
    for ch in s:
        if ch in '\\"':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.append(f"\\u{ord(ch):04X}" if ord(ch) < 0x10000 else f"\\U{ord(ch):08X}")
    return "".join(out)


def comment_text(s):
    return s.replace("*/", "* /").replace("\n", " ")


def symbol(name):
    """A C++ identifier for generated tables: no leading underscores, no double ones."""
    return re.sub(r"_+", "_", name).strip("_")


def signature(m, names=True):
    parts = []
    for p in m.params:
        ct = cpp_type(p.type)
        parts.append(f"{ct} {p.name}" if names else ct)
    return ", ".join(parts)


def event_signature(e, comment_names):
    parts = []
    for p in e.params:
        ct = cpp_type(p.type)
        parts.append(f"{ct} /*{p.name}*/" if comment_names else f"{ct} {p.name}")
    return ", ".join(parts)


class Emitter:
    def __init__(self, model, checker, stem, source_name):
        self.model = model
        self.c = checker
        self.stem = stem
        self.source = source_name
        self.event_name_count = {}
        self.used_names = set()
        self.internal = {}
        for d in checker.dispinterfaces.values():
            for e in d.events:
                self.event_name_count[e.name] = self.event_name_count.get(e.name, 0) + 1

    def unique(self, wanted):
        """An internal name of the tables file that no other one has."""
        name = wanted
        k = 2
        while name in self.used_names:
            name = f"{wanted}_{k}"
            k += 1
        self.used_names.add(name)
        return name

    def members_name(self, item):
        key = ("members", item.name)
        if key not in self.internal:
            self.internal[key] = self.unique("kMembers_" + symbol(item.name))
        return self.internal[key]

    def sink_table_name(self, d):
        key = ("table", d.name)
        if key not in self.internal:
            self.internal[key] = self.unique("kTable_" + symbol(d.name))
        return self.internal[key]

    # -- header --

    def header(self):
        o = []
        o.append(f"// {self.stem}.h: generated by qelidl.py from {self.source}. Do not edit; change the IDL.")
        o.append("#pragma once")
        o.append("")
        if self.c.dispinterfaces:
            o.append("#include <atomic>")
            o.append("")
        o.append('#include "com/dispatch_table.h"')
        o.append('#include "com/objidl.h"')
        o.append("")
        if self.uses_type("OLE_COLOR"):
            o.append("// A colour as automation carries it: 0x00BBGGRR, unsigned 32 bits.")
            o.append("using OLE_COLOR = ULONG;")
            o.append("")
        if self.c.dispinterfaces:
            o.append("namespace com {")
            o.append("class ConnectionPoint;")
            o.append("}")
            o.append("")
        lib = self.model.library
        if lib:
            if lib.helpstring:
                o.append(f"// {comment_text(lib.helpstring)}, version {lib.version}")
            o.append(f'inline constexpr GUID LIBID_{lib.name} = com::MakeGuid("{lib.uuid}");')
            o.append("")
        decls = [i.name for i in self.model.items if not isinstance(i, CoClass)]
        for n in decls:
            o.append(f"struct {n};")
        if decls:
            o.append("")
        for item in self.model.items:
            if isinstance(item, Interface):
                self.header_interface(o, item)
            elif isinstance(item, DispInterface):
                self.header_dispinterface(o, item)
        for item in self.model.items:
            if isinstance(item, CoClass):
                if item.helpstring:
                    o.append(f"// {comment_text(item.helpstring)}")
                o.append(f'inline constexpr CLSID CLSID_{item.name} = com::MakeGuid("{item.uuid}");')
        if any(isinstance(i, CoClass) for i in self.model.items):
            o.append("")
        return "\n".join(o).rstrip("\n") + "\n"

    def uses_type(self, base):
        for item in self.model.items:
            members = getattr(item, "members", None) or getattr(item, "events", None) or []
            for m in members:
                if any(p.type.base == base for p in m.params):
                    return True
        return False

    def dispid_constants(self, o, members):
        done = set()
        for m in members:
            if m.dispid is None or m.name in done:
                continue
            done.add(m.name)
            o.append(f"    static constexpr DISPID DISPID_{m.name} = {m.dispid};")

    def header_interface(self, o, itf):
        if itf.helpstring:
            o.append(f"// {comment_text(itf.helpstring)}")
        o.append(f"struct {itf.name} : public {itf.base} {{")
        self.dispid_constants(o, itf.members)
        if any(m.dispid is not None for m in itf.members) and itf.members:
            o.append("")
        for m in itf.members:
            if m.helpstring:
                o.append(f"    // {comment_text(m.helpstring)}")
            o.append(f"    virtual HRESULT STDMETHODCALLTYPE {m.cpp_name}({signature(m)}) = 0;")
        if itf.members:
            o.append("")
        o.append("protected:")
        o.append(f"    ~{itf.name}() = default;")
        o.append("};")
        o.append(f'QEL_DECLARE_IID({itf.name}, "{itf.uuid}")')
        if itf.dual:
            table = "QelIdlTable_" + symbol(itf.name)
            o.append(f"extern const com::DispTable {table};")
            o.append("namespace com {")
            o.append("template <>")
            o.append(f"struct disp_table_of<{itf.name}> {{")
            o.append(f"    static constexpr const DispTable& value = {table};")
            o.append("};")
            o.append("}  // namespace com")
        o.append("")
        # The stub for methods that come later.
        o.append(f"// {itf.name} with every method answering E_NOTIMPL.")
        o.append(f"struct {itf.name}NotImpl : public {itf.name} {{")
        for b in self.c.chain(itf):
            for m in b.members:
                o.append(f"    HRESULT STDMETHODCALLTYPE {m.cpp_name}({signature(m, names=False)}) override "
                         "{ return E_NOTIMPL; }")
        o.append("")
        o.append("protected:")
        o.append(f"    ~{itf.name}NotImpl() = default;")
        o.append("};")
        o.append("")

    def header_dispinterface(self, o, d):
        if d.helpstring:
            o.append(f"// {comment_text(d.helpstring)}")
        o.append(f"struct {d.name} : public IDispatch {{")
        self.dispid_constants(o, d.events)
        if d.events:
            o.append("")
            o.append("    // Fire_<Event>: calls the event on every sink connected to cp, arguments in the")
            o.append("    // standard reversed order; sinks without IDispatch are passed over, results ignored.")
        for e in d.events:
            args = "com::ConnectionPoint& cp" + "".join(f", {cpp_type(p.type)} {p.name}" for p in e.params)
            o.append(f"    static void Fire_{e.name}({args});")
        if d.events:
            o.append("")
        o.append("protected:")
        o.append(f"    ~{d.name}() = default;")
        o.append("};")
        o.append(f'QEL_DECLARE_IID({d.name}, "{d.uuid}")')
        o.append("")
        unique = [e for e in d.events if self.event_name_count[e.name] == 1]
        if unique:
            o.append(f"// The fire helpers of {d.name} by their plain names (events whose name no other")
            o.append("// dispinterface of this file uses).")
            for e in unique:
                args = "com::ConnectionPoint& cp" + "".join(f", {cpp_type(p.type)} {p.name}" for p in e.params)
                call = ", ".join(["cp"] + [p.name for p in e.params])
                o.append(f"static inline void Fire_{e.name}({args}) {{ {d.name}::Fire_{e.name}({call}); }}")
            o.append("")
        sink = d.name + "Sink"
        o.append(f"// A sink of {d.name}: override the events wanted. References are counted but the")
        o.append("// sink never deletes itself; its owner keeps it alive while it is connected.")
        o.append(f"class {sink} : public {d.name} {{")
        o.append("public:")
        o.append(f"    {sink}() = default;")
        o.append(f"    virtual ~{sink}() = default;")
        o.append(f"    {sink}(const {sink}&) = delete;")
        o.append(f"    {sink}& operator=(const {sink}&) = delete;")
        o.append("")
        o.append("    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;")
        o.append("    ULONG STDMETHODCALLTYPE AddRef() override;")
        o.append("    ULONG STDMETHODCALLTYPE Release() override;")
        o.append("    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;")
        o.append("    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;")
        o.append("    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,")
        o.append("                                            DISPID* rgDispId) override;")
        o.append("    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,")
        o.append("                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,")
        o.append("                                     UINT* puArgErr) override;")
        o.append("")
        for e in d.events:
            o.append(f"    virtual void {e.name}({event_signature(e, True)}) {{}}")
        if d.events:
            o.append("")
        o.append("private:")
        o.append("    std::atomic<ULONG> refs_{0};")
        o.append("};")
        o.append("")

    # -- tables and thunks --

    def source_file(self):
        o = []
        o.append(f"// {self.stem}_i.cpp: generated by qelidl.py from {self.source}. Do not edit; change the IDL.")
        o.append(f'#include "{self.stem}.h"')
        if self.c.dispinterfaces:
            o.append("")
            o.append('#include "com/connpoint.h"')
        o.append("")
        o.append("namespace {")
        o.append("namespace qd = com::disp;")
        o.append("")
        thunks = {}
        for item in self.model.items:
            if isinstance(item, Interface) and item.dual:
                for m in item.members:
                    name = self.unique(f"Thunk_{symbol(item.name)}_{m.cpp_name}")
                    thunks[id(m)] = name
                    self.thunk(o, name, m, f"static_cast<{item.name}*>(self)->{m.cpp_name}", event=False)
                members = [m for b in self.c.chain(item) for m in b.members]
                o.append(f"const com::DispMember {self.members_name(item)}[] = {{")
                for m in members:
                    o.append(f'    {{{m.dispid}, {kind_flag(m.kind)}, u"{m.name}", {thunks[id(m)]}, '
                             f"{len(m.positional)}}},")
                o.append("};")
                o.append("")
            elif isinstance(item, DispInterface):
                sink = item.name + "Sink"
                for e in item.events:
                    name = self.unique(f"Event_{symbol(item.name)}_{e.name}")
                    thunks[id(e)] = name
                    self.thunk(o, name, e, f"static_cast<{sink}*>(self)->{e.name}", event=True)
                if item.events:
                    o.append(f"const com::DispMember {self.members_name(item)}[] = {{")
                    for e in item.events:
                        o.append(f'    {{{e.dispid}, DISPATCH_METHOD, u"{e.name}", {thunks[id(e)]}, {len(e.params)}}},')
                    o.append("};")
                    o.append(f"const com::DispTable {self.sink_table_name(item)} = "
                             f"{{&IID_{item.name}, {self.members_name(item)}, {len(item.events)}}};")
                else:
                    o.append(f"const com::DispTable {self.sink_table_name(item)} = {{&IID_{item.name}, nullptr, 0}};")
                o.append("")
        o.append("}  // namespace")
        o.append("")
        for item in self.model.items:
            if isinstance(item, Interface) and item.dual:
                count = sum(len(b.members) for b in self.c.chain(item))
                o.append(f"const com::DispTable QelIdlTable_{symbol(item.name)} = "
                         f"{{&IID_{item.name}, {self.members_name(item)}, {count}}};")
                o.append("")
            elif isinstance(item, DispInterface):
                self.sink_methods(o, item)
                for e in item.events:
                    self.fire(o, item, e)
        return "\n".join(o).rstrip("\n") + "\n"

    def thunk(self, o, name, m, call, event):
        pos = m.positional
        n = len(pos)
        ret = None if event else m.retval
        uses_params = n > 0
        header = (f"HRESULT {name}(IDispatch* self, DISPPARAMS*{' p' if uses_params else ''}, "
                  f"VARIANT*{' r' if ret else ''}, UINT*{' e' if uses_params else ''})")
        o.append(header)
        o.append("{")
        for k, p in enumerate(m.params):
            tag = tag_of(p.type)
            if p.mode == "in":
                cls = f"qd::In<{tag}>"
            elif p.mode in ("out",):
                cls = f"qd::Ref<{tag}>"
            elif p.mode in ("inout", "ref"):
                cls = f"qd::Ref<{tag}, true>"
            else:
                cls = f"qd::RetVal<{tag}>"
            o.append(f"    {cls} a{k};")
        if uses_params:
            o.append("    HRESULT hr;")
        for k, p in enumerate(m.params):
            if p.mode == "retval":
                continue
            idx = n - 1 - pos.index(p)
            o.append(f"    if (FAILED(hr = a{k}.Load(p->rgvarg[{idx}]))) return qd::ArgFailed(hr, {idx}, e);")
        args = []
        for k, p in enumerate(m.params):
            args.append(f"a{k}.get()" if p.mode == "in" else f"a{k}.ptr()")
        if event:
            o.append(f"    {call}({', '.join(args)});")
            o.append("    return S_OK;")
        else:
            o.append(f"    {'hr' if uses_params else 'const HRESULT hr'} = {call}({', '.join(args)});")
            for k, p in enumerate(m.params):
                if p.mode in ("out", "inout", "ref"):
                    o.append(f"    a{k}.Commit();")
            if ret:
                o.append(f"    if (SUCCEEDED(hr)) a{m.params.index(ret)}.Store(r);")
            o.append("    return hr;")
        o.append("}")
        o.append("")

    def sink_methods(self, o, d):
        s = d.name + "Sink"
        t = self.sink_table_name(d)
        o.append(f"HRESULT {s}::QueryInterface(REFIID riid, void** ppvObject)")
        o.append("{")
        o.append("    if (!ppvObject) return E_POINTER;")
        o.append(f"    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_{d.name}) {{")
        o.append(f"        *ppvObject = static_cast<{d.name}*>(this);")
        o.append("        AddRef();")
        o.append("        return S_OK;")
        o.append("    }")
        o.append("    *ppvObject = nullptr;")
        o.append("    return E_NOINTERFACE;")
        o.append("}")
        o.append("")
        o.append(f"ULONG {s}::AddRef() {{ return ++refs_; }}")
        o.append("")
        o.append(f"ULONG {s}::Release()")
        o.append("{")
        o.append("    ULONG n = refs_.load();")
        o.append("    while (n > 0 && !refs_.compare_exchange_weak(n, n - 1)) {")
        o.append("    }")
        o.append("    return n > 0 ? n - 1 : 0;")
        o.append("}")
        o.append("")
        o.append(f"HRESULT {s}::GetTypeInfoCount(UINT* pctinfo)")
        o.append("{")
        o.append("    if (!pctinfo) return E_POINTER;")
        o.append("    *pctinfo = 0;")
        o.append("    return S_OK;")
        o.append("}")
        o.append("")
        o.append(f"HRESULT {s}::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)")
        o.append("{")
        o.append("    if (ppTInfo) *ppTInfo = nullptr;")
        o.append("    return E_NOTIMPL;")
        o.append("}")
        o.append("")
        o.append(f"HRESULT {s}::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId)")
        o.append("{")
        o.append("    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;")
        o.append(f"    return com::DispTableGetIDsOfNames({t}, rgszNames, cNames, rgDispId);")
        o.append("}")
        o.append("")
        o.append(f"HRESULT {s}::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,")
        o.append("                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)")
        o.append("{")
        o.append("    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;")
        o.append(f"    return com::DispTableInvoke({t}, this, dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,")
        o.append("                                puArgErr);")
        o.append("}")
        o.append("")

    def fire(self, o, d, e):
        args = "com::ConnectionPoint& cp" + "".join(f", {cpp_type(p.type)} {p.name}" for p in e.params)
        n = len(e.params)
        o.append(f"void {d.name}::Fire_{e.name}({args})")
        o.append("{")
        if n:
            # The arguments are laid out once; each sink gets a copy of its own, so that one
            # that changes its arguments changes nothing for the next. The walk captures one
            # reference only, which keeps std::function from allocating.
            o.append(f"    VARIANTARG proto[{n}];")
            for k, p in enumerate(e.params):
                o.append(f"    qd::Put<{tag_of(p.type)}>(proto[{n - 1 - k}], {p.name});")
            o.append("    cp.ForEachSink([&proto](IUnknown* sink) {")
        else:
            o.append("    cp.ForEachSink([](IUnknown* sink) {")
        o.append("        IDispatch* disp = qd::SinkDispatch(sink);")
        o.append("        if (!disp) return;")
        if n:
            o.append(f"        VARIANTARG args[{n}];")
            o.append(f"        for (int i = 0; i < {n}; ++i) args[i] = proto[i];")
            o.append(f"        DISPPARAMS params{{args, nullptr, {n}, 0}};")
        else:
            o.append("        DISPPARAMS params{nullptr, nullptr, 0, 0};")
        lcid = "LOCALE_USER_DEFAULT" if d.lcid is None else f"{d.lcid:#x}u"
        o.append(f"        disp->Invoke(DISPID_{e.name}, IID_NULL, {lcid}, DISPATCH_METHOD, &params, nullptr,")
        o.append("                     nullptr, nullptr);")
        o.append("        disp->Release();")
        o.append("    });")
        o.append("}")
        o.append("")


def kind_flag(kind):
    return {"method": "DISPATCH_METHOD", "propget": "DISPATCH_PROPERTYGET",
            "propput": "DISPATCH_PROPERTYPUT"}[kind]


# ---------------------------------------------------------------------------------------

def generate(text, stem, source_name):
    model = Parser(tokenize(text)).parse()
    checker = Checker(model).run()
    e = Emitter(model, checker, stem, source_name)
    return e.header(), e.source_file()


def main(argv=None):
    ap = argparse.ArgumentParser(description="Generates C++ declarations and dispatch tables from an IDL file.")
    ap.add_argument("idl")
    ap.add_argument("--out-dir", required=True)
    args = ap.parse_args(argv)
    stem = os.path.splitext(os.path.basename(args.idl))[0]
    if not IDENT_RE.match(stem):
        print(f"{args.idl}: error: the file name must make an identifier", file=sys.stderr)
        return 1
    try:
        with open(args.idl, encoding="utf-8") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError) as ex:
        print(f"{args.idl}: error: {ex}", file=sys.stderr)
        return 1
    try:
        header, source = generate(text, stem, os.path.basename(args.idl))
    except IdlError as ex:
        print(f"{args.idl}:{ex.line}: error: {ex.message}", file=sys.stderr)
        return 1
    os.makedirs(args.out_dir, exist_ok=True)
    for name, content in ((stem + ".h", header), (stem + "_i.cpp", source)):
        path = os.path.join(args.out_dir, name)
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8", newline="\n") as f:
            f.write(content)
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
