#!/usr/bin/env python3
"""Prints where known byte strings lie in the decoded content of a state.

    find_known_values.py STATE HEX [HEX...]

STATE is a libmgba state (raw, or PNG with a gbAs chunk), a RetroArch state
(RZIP and/or RASTATE: its MEM block) or an FCEUX .fcs state (the content
after its 16-byte header, inflated when compressed). Each HEX is the bytes as
they lie in memory, e.g. 3CA7 for the little-endian 16-bit value 0xA73C. For
each, every offset of the decoded content where it occurs is printed; for an
FCEUX state the sections and chunks are listed too, so an offset can be told
apart from a copy elsewhere. This only reads the project's own test data.
"""

import struct
import sys
import zlib


def png_state(data):
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"gbAs":
            return zlib.decompress(data[at + 8:at + 8 + length])
        at += 12 + length
    sys.exit("no gbAs chunk")


def rzip(data):
    chunk_size, total = struct.unpack("<IQ", data[8:20])
    out = bytearray()
    at = 20
    while len(out) < total:
        (packed,) = struct.unpack("<I", data[at:at + 4])
        out += zlib.decompress(data[at + 4:at + 4 + packed])
        at += 4 + packed
    return bytes(out[:total])


def rastate_mem(data):
    at = 8
    while at + 8 <= len(data):
        kind, size = struct.unpack("<4sI", data[at:at + 8])
        if kind == b"MEM ":
            return data[at + 8:at + 8 + size]
        at += 8 + ((size + 7) & ~7)
    sys.exit("no MEM block")


def fcs_body(data):
    size, version, packed = struct.unpack("<III", data[4:16])
    body = data[16:] if packed == 0xFFFFFFFF else zlib.decompress(data[16:16 + packed])
    print("FCEUX version %d, decoded size %d, %s" % (
        version, size, "not compressed" if packed == 0xFFFFFFFF else "compressed, %d bytes" % packed))
    at = 0
    while at + 5 <= len(body):
        kind, length = struct.unpack("<BI", body[at:at + 5])
        print("  section %d at 0x%X, %d bytes" % (kind, at, length))
        chunk = at + 5
        while chunk + 8 <= at + 5 + length:
            name, clen = struct.unpack("<4sI", body[chunk:chunk + 8])
            if chunk + 8 + clen > at + 5 + length:
                print("    (not made of chunks)")
                break
            label = name.rstrip(b"\0").decode("latin-1")
            print("    chunk %-4s data at 0x%X, %d bytes" % (label, chunk + 8, clen))
            chunk += 8 + clen
        at += 5 + length
    return body


def decode(data):
    if data.startswith(b"\x89PNG"):
        return png_state(data)
    if data.startswith(b"FCSX"):
        return fcs_body(data)
    if data.startswith(b"#RZIPv"):
        data = rzip(data)
    if data.startswith(b"RASTATE"):
        data = rastate_mem(data)
    return data


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    content = decode(open(sys.argv[1], "rb").read())
    print("decoded content: %d bytes, begins %s" % (len(content), content[:4].hex()))
    for pattern in sys.argv[2:]:
        needle = bytes.fromhex(pattern)
        hits = []
        at = content.find(needle)
        while at >= 0:
            hits.append("0x%X" % at)
            at = content.find(needle, at + 1)
        print("%s: %s" % (pattern, " ".join(hits) if hits else "not found"))


if __name__ == "__main__":
    main()
