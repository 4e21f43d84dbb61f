#!/usr/bin/env python3
"""Checks that application icons are self-contained, well-formed SVG documents.

Icon themes hand these files to librsvg in every program that shows a launcher or a software
centre, so a broken file or one that reaches for outside resources would fail far from here.
"""
import sys
import xml.etree.ElementTree as ET

SVG_NS = "{http://www.w3.org/2000/svg}"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"
# Elements that would run code or load something from outside the file.
FORBIDDEN = {"script", "image", "foreignObject"}


def problems_in(path):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        return [f"not well-formed XML: {error}"]
    except OSError as error:
        return [f"cannot be read: {error}"]
    found = []
    if root.tag != SVG_NS + "svg":
        found.append(f"root element is {root.tag}, expected an SVG <svg> element")
    if "viewBox" not in root.attrib:
        found.append("the <svg> element has no viewBox, so it cannot scale cleanly")
    for element in root.iter():
        name = element.tag.removeprefix(SVG_NS)
        if name in FORBIDDEN:
            found.append(f"<{name}> is not allowed in an icon")
        for attribute in ("href", XLINK_HREF):
            target = element.get(attribute)
            if target is not None and not target.startswith("#"):
                found.append(f"<{name}> refers to an outside resource: {target}")
    return found


def main(paths):
    if not paths:
        print("usage: check-icons.py ICON.svg...", file=sys.stderr)
        return 2
    failed = False
    for path in paths:
        found = problems_in(path)
        for problem in found:
            print(f"{path}: {problem}", file=sys.stderr)
        if found:
            failed = True
        else:
            print(f"{path}: ok")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
