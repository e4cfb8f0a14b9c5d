#!/usr/bin/env python3
"""Writes the [ctype] lines of a single-byte locale source for the code points
U+0000..U+00FF from Debian's i18n_ctype data (run by a developer; the output
is committed under data/locale/src/)."""
import re
import sys

CLASSES = ["upper", "lower", "alpha", "digit", "space", "cntrl", "punct",
           "graph", "print", "xdigit", "blank"]
LIMIT = 0xFF


def sections(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    text = re.sub(r"/\n", "", text)  # continuation lines
    out = {}
    for line in text.splitlines():
        words = line.split(None, 1)
        if len(words) == 2 and words[0] in CLASSES + ["toupper"]:
            out[words[0]] = words[1]
    return out


def points(spec, limit=LIMIT):
    result = []
    for item in spec.split(";"):
        item = item.strip()
        m = re.fullmatch(r"<U([0-9A-Fa-f]+)>\.\.<U([0-9A-Fa-f]+)>", item)
        if m:
            result.extend(range(int(m.group(1), 16), int(m.group(2), 16) + 1))
            continue
        m = re.fullmatch(r"<U([0-9A-Fa-f]+)>", item)
        if m:
            result.append(int(m.group(1), 16))
    return [p for p in result if p <= limit]


def ranges(ps):
    ps = sorted(set(ps))
    out, start = [], None
    for i, p in enumerate(ps):
        if start is None:
            start = p
        if i + 1 == len(ps) or ps[i + 1] != p + 1:
            out.append("U+%04X" % start if start == p else "U+%04X..U+%04X" % (start, p))
            start = None
    return out


def main():
    data = sections(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/i18n/locales/i18n_ctype")
    print("# Classes and case of U+0000..U+00FF, from Debian's i18n_ctype")
    print("# (locales package; Unicode data, (c) Unicode, Inc., Unicode license).")
    for name in CLASSES:
        print("class %s %s" % (name, " ".join(ranges(points(data[name])))))
    for m in re.finditer(r"\(<U([0-9A-Fa-f]+)>,<U([0-9A-Fa-f]+)>\)", data["toupper"]):
        lower, upper = int(m.group(1), 16), int(m.group(2), 16)
        if lower <= LIMIT and upper <= LIMIT:
            print("case U+%04X U+%04X" % (upper, lower))


if __name__ == "__main__":
    main()
