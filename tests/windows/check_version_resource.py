#!/usr/bin/env python3
"""Reads the version resource back from a built PE file, as Explorer's Details tab and hosts do, and
checks it: check_version_resource.py FILE FILETYPE VERSION [Key=Value ...], FILETYPE "dll" or "app",
VERSION the four-part fixed version, each Key=Value a string the table must hold (Value "*": any
non-empty text)."""
import struct
import sys

RT_VERSION = 16
VOS_NT_WINDOWS32 = 0x00040004
FILE_TYPES = {"app": 1, "dll": 2}


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit("not a PE file")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directories = pe + 24 + (112 if magic == 0x20B else 96)
    rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = pe + 24 + optional_size
    for i in range(count):
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        yield rva, max(size, raw_size), raw, rsrc_rva


def offset_of(data, rva):
    for start, size, raw, _ in sections(data):
        if start <= rva < start + size:
            return raw + rva - start
    sys.exit(f"address {rva:#x} is in no section")


def version_data(data):
    rsrc_rva = next(sections(data))[3]
    if rsrc_rva == 0:
        sys.exit("no resources")
    base = offset_of(data, rsrc_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            yield ident, target

    # type -> name -> language -> data entry; the first of each level below RT_VERSION.
    level = next((t for i, t in entries(0) if i == RT_VERSION), None)
    if level is None:
        sys.exit("no version resource")
    for _ in range(2):
        if not level & 0x80000000:
            break
        level = next(entries(level & 0x7FFFFFFF))[1]
    rva, size = struct.unpack_from("<II", data, base + level)
    start = offset_of(data, rva)
    return data[start:start + size]


def blocks(data, start, end):
    """The children of a VS_VERSIONINFO-style block: (key, value bytes, value is text, children range)."""
    while start + 6 <= end:
        length, value_length, is_text = struct.unpack_from("<HHH", data, start)
        if length == 0:
            break
        key_end = data.index(b"\0\0", start + 6)
        while (key_end - start - 6) % 2:
            key_end = data.index(b"\0\0", key_end + 1)
        key = data[start + 6:key_end].decode("utf-16-le")
        value_start = (key_end + 2 + 3) & ~3
        value_bytes = value_length * 2 if is_text else value_length
        children = (value_start + value_bytes + 3) & ~3
        yield key, data[value_start:value_start + value_bytes], is_text, (children, start + length)
        start = (start + length + 3) & ~3


def main():
    path, file_type, version, *strings = sys.argv[1:]
    data = open(path, "rb").read()
    resource = version_data(data)
    key, fixed, _, (child_start, child_end) = next(blocks(resource, 0, len(resource)))
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        sys.exit(f"malformed version resource ({key})")

    signature, _, file_ms, file_ls, product_ms, product_ls, _, _, os_, type_ = struct.unpack_from("<10I", fixed)
    four = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    found = {}
    for block, _, _, (s, e) in blocks(resource, child_start, child_end):
        if block == "StringFileInfo":
            for _, _, _, (ts, te) in blocks(resource, s, e):
                for name, value, _, _ in blocks(resource, ts, te):
                    found[name] = value.decode("utf-16-le").rstrip("\0")

    problems = []
    expect = lambda what, got, wanted: got == wanted or problems.append(f"{what} is {got}, not {wanted}")
    expect("signature", hex(signature), hex(0xFEEF04BD))
    expect("file version", four(file_ms, file_ls), version)
    expect("product version", four(product_ms, product_ls), version)
    expect("FILEOS", hex(os_), hex(VOS_NT_WINDOWS32))
    expect("FILETYPE", type_, FILE_TYPES[file_type])
    for pair in strings:
        name, wanted = pair.split("=", 1)
        got = found.get(name)
        if got is None or got == "" or (wanted != "*" and got != wanted):
            problems.append(f"string {name} is {got!r}, not {wanted!r}")

    print(f"{path}: file and product version {four(file_ms, file_ls)}, FILEOS {os_:#x}, FILETYPE {type_}")
    for name, value in sorted(found.items()):
        print(f"  {name}: {value}")
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
