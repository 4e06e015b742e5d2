#!/usr/bin/env python3
"""Takes the containers off a save state without the engine, with Python's
zlib and zipfile and the zstd program, checking every CRC, size and length
field on the way; the patch tests compare its output with the intended
bytes.

    independent_decode.py LAYERS FILE [MEMBER]

LAYERS names the containers outermost first, joined by commas: png, rzip,
rastate, ducc, zlib, zip (MEMBER: the zip member). The content goes to
standard output; a container that does not hold up ends the run with
status 1 and one line saying why.
"""

import io
import struct
import subprocess
import sys
import zipfile
import zlib


class Broken(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Broken(what)


def zstd(data):
    run = subprocess.run(["zstd", "-dcq"], input=data, stdout=subprocess.PIPE, check=False)
    check(run.returncode == 0, "zstd -d refuses a frame")
    return run.stdout


def whole_zlib(data, what):
    inflater = zlib.decompressobj()
    out = inflater.decompress(data)
    check(inflater.eof and not inflater.unused_data, what + ": not one whole zlib stream")
    return out


def png(data, _):
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature")
    at, state = 8, None
    while True:
        check(len(data) - at >= 12, "PNG chunk cut short")
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        check(zlib.crc32(kind + body) == crc, "CRC of chunk %r" % kind)
        if kind == b"gbAs" and state is None:
            state = whole_zlib(body, "gbAs chunk")
        at += 12 + length
        if kind == b"IEND":
            break
    check(at == len(data), "bytes after IEND")
    check(state is not None, "no gbAs chunk")
    return state


def rzip(data, _):
    check(data[:6] == b"#RZIPv" and data[7:8] == b"#", "no RZIP header")
    version = data[6]
    chunk, total = struct.unpack("<IQ", data[8:20])
    out, at = bytearray(), 20
    while at < len(data):
        (packed,) = struct.unpack("<I", data[at:at + 4])
        body = data[at + 4:at + 4 + packed]
        check(len(body) == packed, "RZIP chunk cut short")
        piece = whole_zlib(body, "RZIP chunk") if version == 1 else zstd(body)
        check(len(piece) <= chunk, "RZIP chunk longer than the chunk size")
        check(at + 4 + packed == len(data) or len(piece) == chunk, "short RZIP chunk before the last")
        out += piece
        at += 4 + packed
    check(len(out) == total, "RZIP total size")
    return bytes(out)


def rastate(data, _):
    check(data[:7] == b"RASTATE", "no RASTATE header")
    at, memory = 8, None
    while True:
        kind, length = struct.unpack("<4sI", data[at:at + 8])
        if kind == b"END ":
            break
        check(len(data) - at - 8 >= length, "RASTATE block cut short")
        padded = (length + 7) // 8 * 8
        check(data[at + 8 + length:at + 8 + padded] == bytes(padded - length), "RASTATE padding")
        if kind == b"MEM " and memory is None:
            memory = data[at + 8:at + 8 + length]
        at += 8 + padded
    check(memory is not None, "no MEM block")
    return memory


def ducc(data, _):
    (magic,) = struct.unpack("<I", data[:4])
    check(magic == 0x43435544, "no DUCC header")
    kind, packed, unpacked, offset = struct.unpack("<4I", data[200:216])
    if kind == 0:
        out = data[offset:offset + unpacked]
    elif kind == 1:
        out = whole_zlib(data[offset:offset + packed], "DUCC data")
    else:
        out = zstd(data[offset:offset + packed])
    check(len(out) == unpacked, "DUCC uncompressed size")
    return out


def fcsx(data, _):
    check(data[:4] == b"FCSX", "no FCSX header")
    unpacked, _version, packed = struct.unpack("<3I", data[4:16])
    out = data[16:] if packed == 0xFFFFFFFF else whole_zlib(data[16:16 + packed], "FCSX data")
    check(len(out) == unpacked and (packed == 0xFFFFFFFF or len(data) == 16 + packed), "FCSX sizes")
    return out


def zip_member(data, member):
    archive = zipfile.ZipFile(io.BytesIO(data))
    names = [n for n in archive.namelist() if not n.endswith("/")]
    info = archive.getinfo(member or names[0])
    if info.compress_type != 93:
        check(archive.testzip() is None, "a zip member fails its CRC")
        return archive.read(info)
    # zstd members: the data after the local header, decoded by zstd.
    at = info.header_offset
    check(data[at:at + 4] == b"PK\x03\x04", "no local header")
    name_length, extra_length = struct.unpack("<HH", data[at + 26:at + 30])
    start = at + 30 + name_length + extra_length
    out = zstd(data[start:start + info.compress_size])
    check(len(out) == info.file_size and zlib.crc32(out) == info.CRC, "zstd member CRC or size")
    return out


LAYERS = {"png": png, "rzip": rzip, "rastate": rastate, "ducc": ducc, "fcsx": fcsx, "zip": zip_member,
          "zlib": lambda data, _: whole_zlib(data, "zlib file")}


def main():
    layers, path = sys.argv[1].split(","), sys.argv[2]
    member = sys.argv[3] if len(sys.argv) > 3 else None
    with open(path, "rb") as f:
        data = f.read()
    try:
        for layer in layers:
            data = LAYERS[layer](data, member)
    except (Broken, struct.error, zlib.error, zipfile.BadZipFile, KeyError) as problem:
        print("%s: %s" % (path, problem), file=sys.stderr)
        return 1
    sys.stdout.buffer.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
