#!/usr/bin/env python3
"""The Windows build's JUnit documents read back by Python's parser (expat).

Each NNN.xml that junit_check left in the folder is parsed and held to the tree NNN.json
expects of it: the names, the attributes, the children in order and the text of an element
without children. One line for each difference, status 1; a folder without documents fails.
"""
import json
import pathlib
import sys
import xml.etree.ElementTree as ElementTree


def compare(seen, expected, at, differences):
    if seen.tag != expected["name"]:
        differences.append(f"{at}: <{seen.tag}> in its place")
        return
    if dict(seen.attrib) != expected["attributes"]:
        differences.append(f"{at}: attributes {dict(seen.attrib)!r} where "
                           f"{expected['attributes']!r} were expected")
    children = list(seen)
    if not children and not expected["children"] and (seen.text or "") != expected["text"]:
        differences.append(f"{at}: text {seen.text!r} where {expected['text']!r} was expected")
    if len(children) != len(expected["children"]):
        differences.append(f"{at}: {len(children)} children where "
                           f"{len(expected['children'])} were expected: "
                           + " ".join(f"<{child.tag}>" for child in children))
        return
    for index, (child, wanted) in enumerate(zip(children, expected["children"])):
        suffix = f"[{index}]" if len(children) > 1 else ""
        compare(child, wanted, f"{at}/{wanted['name']}{suffix}", differences)


def main(argv):
    if len(argv) != 2:
        print("usage: read_back.py FOLDER", file=sys.stderr)
        return 2
    folder = pathlib.Path(argv[1])
    cases = sorted(folder.glob("*.json"))
    if not cases:
        print(f"read_back.py: no documents in {folder}")
        return 1
    differences = []
    for case in cases:
        wanted = json.loads(case.read_text(encoding="utf-8"))
        document = case.with_suffix(".xml")
        try:
            root = ElementTree.parse(document).getroot()
        except (OSError, ElementTree.ParseError) as error:
            differences.append(f"{wanted['what']}: the parser refuses {document}: {error}")
            continue
        compare(root, wanted["expected"], f"{wanted['what']}: /{wanted['expected']['name']}",
                differences)
    for difference in differences:
        print(f"read_back.py: {difference}")
    print(f"read_back.py: {len(cases)} documents read, {len(differences)} differences")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
