#!/usr/bin/env python3
"""Writes the C++ source that puts a module's file version record into its ELF section.

The record has the platform's version resource layout: nodes of wLength, wValueLength,
wType (0 bytes, 1 text), a UTF-16 key with its terminator, the value and the children,
each part starting on a 32-bit boundary (little-endian throughout).
"""
import argparse
import struct
import sys

SECTION = ".qel_version"


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def node(key, value=b"", value_length=0, text=False, children=()):
    head = struct.pack("<HHH", 0, value_length, 1 if text else 0) + (key + "\0").encode("utf-16-le")
    body = pad4(head) + value
    for child in children:
        body = pad4(body) + child
    return struct.pack("<H", len(body)) + body[2:]


def string_node(key, text):
    value = (text + "\0").encode("utf-16-le")
    return node(key, value, len(text) + 1, text=True)


def version_numbers(text):
    parts = [int(p) for p in text.split(".")]
    if len(parts) != 4 or any(p < 0 or p > 0xFFFF for p in parts):
        raise SystemExit(f"a version is four numbers of 0 to 65535: {text!r}")
    return (parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]


def record(args):
    file_ms, file_ls = version_numbers(args.file_version)
    product_ms, product_ls = version_numbers(args.product_version)
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, file_ms, file_ls, product_ms, product_ls,
                        0x3F, 0, 0x00040004, 2 if args.type == "dll" else 1, 0, 0, 0)
    strings = [
        ("CompanyName", args.company),
        ("FileDescription", args.description),
        ("FileVersion", args.file_version),
        ("InternalName", args.name),
        ("OriginalFilename", args.name + (".dll" if args.type == "dll" else ".exe")),
        ("ProductName", args.product),
        ("ProductVersion", args.product_version),
    ]
    table = node("040904B0", text=True, children=[pad4(string_node(k, v)) for k, v in strings])
    string_info = node("StringFileInfo", text=True, children=[table])
    translation = node("Translation", struct.pack("<HH", 0x0409, 0x04B0), 4)
    var_info = node("VarFileInfo", text=True, children=[translation])
    return node("VS_VERSION_INFO", fixed, len(fixed), children=[pad4(string_info), var_info])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--file-version", required=True)
    parser.add_argument("--product-version", required=True)
    parser.add_argument("--description", default="")
    parser.add_argument("--company", default="Zeltrava")
    parser.add_argument("--product", default="Zeltrava Dovrant 7.0")
    parser.add_argument("--type", choices=("dll", "exe"), default="dll")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    if not args.description:
        args.description = args.name
    data = record(args)
    lines = [", ".join(f"0x{b:02X}" for b in data[i:i + 16]) for i in range(0, len(data), 16)]
    text = (
        f"// The file version record of {args.name} (made by the build; not to be edited).\n"
        f'__attribute__((used, section("{SECTION}"), aligned(4))) static const unsigned char '
        f"kQelVersionRecord[{len(data)}] = {{\n    " + ",\n    ".join(lines) + "};\n")
    try:
        with open(args.output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    sys.exit(main())
