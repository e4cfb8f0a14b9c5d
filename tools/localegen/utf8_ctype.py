#!/usr/bin/env python3
"""Writes the [ctype] lines of the UTF-8 locale source for every Unicode point
from Debian's i18n_ctype data (classes, toupper and tolower) and the WIDTH
section of Debian's UTF-8 charmap (the characters of width 2 make the locale
class "full_width"). Run by a developer; the output is committed under
data/locale/src/.

usage: utf8_ctype.py [I18N_CTYPE [UTF-8.gz]]"""
import gzip
import re
import sys

from latin1_ctype import CLASSES, points, ranges, sections

LIMIT = 0x10FFFF
PER_LINE = 12


def pairs(spec):
    return {int(a, 16): int(b, 16)
            for a, b in re.findall(r"\(<U([0-9A-Fa-f]+)>,<U([0-9A-Fa-f]+)>\)", spec)}


def wide_points(charmap):
    text = gzip.open(charmap, "rt", encoding="utf-8", errors="replace").read()
    body = text.split("\nWIDTH\n", 1)[1].split("\nEND WIDTH", 1)[0]
    out = []
    for line in body.splitlines():
        m = re.fullmatch(r"<U([0-9A-Fa-f]+)>(?:\.\.\.<U([0-9A-Fa-f]+)>)?\s+(\d+)", line.strip())
        if m and m.group(3) == "2":
            first = int(m.group(1), 16)
            last = int(m.group(2), 16) if m.group(2) else first
            out.extend(range(first, last + 1))
    return out


def lines(keyword, items):
    for i in range(0, len(items), PER_LINE):
        print(keyword + " " + " ".join(items[i:i + PER_LINE]))


def case_lines(upper_of, lower_of):
    # Every character with a mapping gets the pair {its upper, its lower}
    # (itself where it has none); characters with the same pair share it.
    members = {}
    for c in sorted(set(upper_of) | set(lower_of)):
        pair = (upper_of.get(c, c), lower_of.get(c, c))
        members.setdefault(pair, []).append(c)
    for (u, l), chars in sorted(members.items()):
        text = "case U+%04X U+%04X" % (u, l)
        if sorted(chars) != sorted({u, l}):
            text += " " + " ".join("U+%04X" % c for c in chars)
        print(text)


def main():
    ctype = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/i18n/locales/i18n_ctype"
    charmap = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/i18n/charmaps/UTF-8.gz"
    data = sections(ctype)
    text = open(ctype, encoding="utf-8", errors="replace").read()
    tolower = re.search(r"\ntolower\s*/\n(.*?)\n\n", text, re.S).group(1)
    print("# Classes and case of every Unicode point, from Debian's i18n_ctype, and")
    print("# the characters of width 2 from the WIDTH section of Debian's UTF-8")
    print("# charmap (locales package; Unicode data, (c) Unicode, Inc., Unicode")
    print("# license). Written by tools/localegen/utf8_ctype.py.")
    for name in CLASSES:
        lines("class " + name, ranges(points(data[name], LIMIT)))
    lines("named 0 full_width", ranges([p for p in wide_points(charmap)
                                         if not 0xD800 <= p <= 0xDFFF]))
    case_lines({a: b for a, b in pairs(data["toupper"]).items() if a != b},
               {a: b for a, b in pairs(tolower).items() if a != b})


if __name__ == "__main__":
    main()
