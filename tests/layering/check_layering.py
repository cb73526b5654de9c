#!/usr/bin/env python3
"""Holds the host's folders to the direction the README's layout table gives them.

Each row of that table whose first cell is `host/NAME/` names what the folder may include in
its last cell, each in backticks: the other host folders, `standin/` or one header of it by
its path (`standin/include/standin/ops.h`, included as "standin/ops.h"), and `sdk/`. A folder may include its own headers, those of the folders it
names and, through them, of the folders they name; an include that climbs out with `..` is
refused, in quotes or in angle brackets alike. Every folder under host/ has a row, no source
sits at host/'s root, and the named folders form no cycle. Each fault is one line, FILE:LINE
where there is one; status 1.
"""
import pathlib
import re
import sys

ROW = re.compile(r"^\|\s*`host/([A-Za-z0-9_]+)/`\s*\|.*\|([^|]*)\|\s*$")
NAMED = re.compile(r"`([A-Za-z0-9_]+(?:/[A-Za-z0-9_]+)*)/([A-Za-z0-9_]+\.h)?`")
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]*)[">]')
SOURCES = (".h", ".cpp")


def read_table(readme):
    """{folder: set of what it may include directly} from the README's rows for host/."""
    table = {}
    for number, line in enumerate(readme.read_text(encoding="utf-8").splitlines(), 1):
        row = ROW.match(line)
        if not row:
            continue
        folder = row.group(1)
        named = set()
        for folder_named, header in NAMED.findall(row.group(2)):
            if folder_named.startswith("host/"):
                folder_named = folder_named[len("host/"):]
            if not header:
                named.add(folder_named)
            elif "/include/" in folder_named:
                # A header by its path in the tree, included by what follows include/.
                named.add(f"{folder_named.split('/include/', 1)[1]}/{header}")
            else:
                named.add(f"{folder_named}/{header}")
        if folder in table:
            raise ValueError(f"{readme}:{number}: host/{folder}/ has a second row")
        table[folder] = named
    return table


def reachable(table, folder):
    seen, todo = set(), list(table.get(folder, ()))
    while todo:
        name = todo.pop()
        if name not in seen:
            seen.add(name)
            todo.extend(table.get(name, ()))
    return seen


def faults(root):
    root = pathlib.Path(root)
    host = root / "host"
    readme = root / "README.md"
    try:
        table = read_table(readme)
    except ValueError as error:
        return [str(error)]
    found = []
    if not table:
        return [f"{readme}: no row for a folder of host/ in the layout table"]
    for path in sorted(host.iterdir()):
        if path.is_file() and path.suffix in SOURCES:
            found.append(f"{path}: a source at the root of host/; each belongs to a folder")
        elif path.is_dir() and path.name not in table:
            found.append(f"{path}/: no row in the layout table of {readme}")
    for folder in sorted(table):
        if folder in reachable(table, folder):
            found.append(f"{readme}: host/{folder}/ depends on itself through the folders it names")
        if not (host / folder).is_dir():
            found.append(f"{readme}: host/{folder}/ has a row but no folder")
    for folder in sorted(table):
        allowed = reachable(table, folder) | {folder}
        for path in sorted((host / folder).rglob("*")):
            if path.suffix not in SOURCES:
                continue
            text = path.read_text(encoding="utf-8")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                parts = match.group(1).split("/")
                if ".." in parts:
                    found.append(f"{path}:{number}: an include that climbs out with .., "
                                 f"where host/{folder}/ names headers as FOLDER/name.h")
                    continue
                if len(parts) < 2 or not (parts[0] in table or parts[0] == "standin"):
                    continue
                if parts[0] not in allowed and match.group(1) not in allowed:
                    found.append(f"{path}:{number}: host/{folder}/ may not include "
                                 f"{match.group(1)}: it is not below it in {readme}")
    return found


def main(argv):
    if len(argv) != 2:
        print("usage: check_layering.py SOURCE_ROOT", file=sys.stderr)
        return 2
    found = faults(argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
