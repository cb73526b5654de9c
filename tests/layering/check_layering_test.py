#!/usr/bin/env python3
"""The layering check's failing forms, on small trees made here."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(sys.argv.pop(1)) if len(sys.argv) > 1 else None

TABLE = """# A tree

| folder | what it holds | depends on |
|---|---|---|
| `host/low/` | the lowest | `sdk/` |
| `host/mid/` | the middle | `host/low/`, `standin/include/standin/ops.h` (the names alone) |
| `host/top/` | the top | `host/mid/`, `standin/` |
"""


class Tree:
    def __init__(self, readme=TABLE):
        self.dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.dir.name)
        (self.root / "README.md").write_text(readme, encoding="utf-8")
        for folder in ("low", "mid", "top"):
            (self.root / "host" / folder).mkdir(parents=True)

    def write(self, name, text):
        path = self.root / "host" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
        return path

    def check(self):
        run = subprocess.run([sys.executable, str(CHECK), str(self.root)], capture_output=True,
                             text=True, check=False)
        return run.returncode, run.stdout.splitlines()


class LayeringTest(unittest.TestCase):
    def tree(self, readme=TABLE):
        made = Tree(readme)
        self.addCleanup(made.dir.cleanup)
        return made

    def test_includes_down_the_table_pass(self):
        tree = self.tree()
        tree.write("low/a.h", '#include "low/b.h"\n#include "records.h"\n#include <random>\n')
        tree.write("mid/m.cpp", '#include "low/a.h"\n#include "standin/ops.h"\n')
        # Through mid, top reaches low as well; it names the whole stand-in.
        tree.write("top/t.cpp", '#include "mid/m.h"\n#include <low/a.h>\n'
                                '#include "standin/world.h"\n#include <sys/stat.h>\n')
        self.assertEqual(tree.check(), (0, []))

    def test_include_against_the_direction_names_file_and_line(self):
        cases = [
            ("low/a.cpp", '#include <string>\n#include "mid/m.h"\n', 2, "low", "mid/m.h"),
            ("low/sub/deep.h", '  #  include "top/t.h"\n', 1, "low", "top/t.h"),
            ("low/b.cpp", '#include <mid/m.h>\n', 1, "low", "mid/m.h"),
            ("low/c.cpp", '#include "standin/ops.h"\n', 1, "low", "standin/ops.h"),
            ("mid/n.cpp", '#include "standin/world.h"\n', 1, "mid", "standin/world.h"),
            ("mid/m.h", '#pragma once\n#include "top/t.h"\n', 2, "mid", "top/t.h"),
        ]
        for name, text, line, folder, target in cases:
            with self.subTest(name=name):
                tree = self.tree()
                path = tree.write(name, text)
                self.assertEqual(tree.check(), (1, [
                    f"{path}:{line}: host/{folder}/ may not include {target}: it is not "
                    f"below it in {tree.root / 'README.md'}"]))

    def test_an_include_that_climbs_out_is_refused(self):
        for text in ('#include "../top/t.h"\n', '#include <../../x/top/t.h>\n',
                     '#include "low/../top/t.h"\n'):
            with self.subTest(text=text):
                tree = self.tree()
                path = tree.write("low/a.cpp", text)
                self.assertEqual(tree.check(), (1, [
                    f"{path}:1: an include that climbs out with .., where host/low/ names "
                    "headers as FOLDER/name.h"]))

    def test_a_tree_the_table_does_not_describe(self):
        tree = self.tree()
        (tree.root / "host" / "stray").mkdir()
        tree.write("main.cpp", "int main() {}\n")
        code, lines = tree.check()
        self.assertEqual(code, 1)
        self.assertEqual(lines, [
            f"{tree.root / 'host' / 'main.cpp'}: a source at the root of host/; each belongs "
            "to a folder",
            f"{tree.root / 'host' / 'stray'}/: no row in the layout table of "
            f"{tree.root / 'README.md'}"])

    def test_a_table_that_cannot_hold(self):
        readme = TABLE.replace("| `host/low/` | the lowest | `sdk/` |",
                               "| `host/low/` | the lowest | `host/top/` |")
        readme += "| `host/gone/` | nothing | `sdk/` |\n"
        tree = self.tree(readme)
        code, lines = tree.check()
        self.assertEqual(code, 1)
        where = tree.root / "README.md"
        self.assertEqual(lines, [
            f"{where}: host/gone/ has a row but no folder",
            f"{where}: host/low/ depends on itself through the folders it names",
            f"{where}: host/mid/ depends on itself through the folders it names",
            f"{where}: host/top/ depends on itself through the folders it names"])

    def test_no_table_at_all(self):
        tree = self.tree("# A tree without a layout\n")
        self.assertEqual(tree.check(),
                         (1, [f"{tree.root / 'README.md'}: no row for a folder of host/ in "
                              "the layout table"]))


if __name__ == "__main__":
    unittest.main()
