#!/usr/bin/env python3
"""Copies a TrueType font and gives the copy a family name of its own.

    rename-font-family.py <source.ttf> <target.ttf> "<Family Name>"

The app carries its icon font inside the library. Under the font's usual name
the system's font matching may pick an installed copy instead (another format,
another version, slower to open); under a name of its own only the app's copy
answers. The family, full and typographic family names get the new name, the
PostScript name the same without spaces; glyphs and every other table stay as
they are. The new 'name' table goes to the end of the file and the table
directory and the file checksum are brought up to date.
"""
import struct
import sys

RENAMED = {1, 4, 16}  # family, full name, typographic family
POSTSCRIPT = 6


def checksum(data):
    padded = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF


def encode(text, platform):
    # Unicode and Windows names are UTF-16BE; Macintosh names here are Roman (ASCII).
    return text.encode("utf-16-be") if platform in (0, 3) else text.encode("latin-1")


def renamed_table(table, family):
    fmt, count, strings = struct.unpack(">HHH", table[:6])
    if fmt != 0:
        sys.exit("only 'name' tables of format 0 are supported")
    records, pool = [], b""
    for index in range(count):
        platform, encoding, language, name_id, length, offset = struct.unpack(
            ">6H", table[6 + 12 * index : 18 + 12 * index])
        value = table[strings + offset : strings + offset + length]
        if name_id in RENAMED:
            value = encode(family, platform)
        elif name_id == POSTSCRIPT:
            value = encode(family.replace(" ", ""), platform)
        records.append(struct.pack(">6H", platform, encoding, language, name_id, len(value), len(pool)))
        pool += value
    header = struct.pack(">HHH", 0, count, 6 + 12 * count)
    return header + b"".join(records) + pool


def main():
    source, target, family = sys.argv[1:4]
    data = bytearray(open(source, "rb").read())
    tables = struct.unpack(">H", data[4:6])[0]
    directory = {}
    for index in range(tables):
        entry = 12 + 16 * index
        tag, _, offset, length = struct.unpack(">4sIII", data[entry : entry + 16])
        directory[tag] = (entry, offset, length)

    entry, offset, length = directory[b"name"]
    table = renamed_table(bytes(data[offset : offset + length]), family)
    data += b"\0" * (-len(data) % 4)
    struct.pack_into(">III", data, entry + 4, checksum(table), len(data), len(table))
    data += table + b"\0" * (-len(table) % 4)

    # head.checkSumAdjustment makes the whole file sum to 0xB1B0AFBA.
    head = directory[b"head"][1]
    struct.pack_into(">I", data, head + 8, 0)
    struct.pack_into(">I", data, head + 8, (0xB1B0AFBA - checksum(bytes(data))) & 0xFFFFFFFF)
    open(target, "wb").write(bytes(data))


if __name__ == "__main__":
    main()
