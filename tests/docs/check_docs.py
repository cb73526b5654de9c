"""Holds the docs to the tree: every path they name exists, every orbflick-host option they give
is one the program accepts, and the short commands they show run as written.

usage: check_docs.py ROOT [--install-prefix DIR] [--host PROGRAM] [--skip-commands]

Checked in README.md, docs/*.md and the manual pages (docs/*.1, man/*.1):
- paths in code spans, code blocks and link targets (and anywhere in a manual page) whose first
  part is one of the project's folders, `build/` or `.ci/`, from ROOT; `bin/`, `lib/` and
  `share/` (also after `PREFIX/`, `~/.local/`, `/usr/local/` or an unpacked Linux archive's
  folder) inside the install prefix. Placeholders such as FILE, PATH or
  `/…/`, absolute paths and globs that match something are not missing paths. A native
  preset's build tree that the test command does not make (`default`, `release`) is laid out
  as the `ci` one, so its paths are looked up there when it is absent.
- options: `--word` after `orbflick-host` on a line of code, and every code span of
  docs/host.md and every option of a manual page, against `orbflick-host --help`; the text
  between the marker lines of the host's generated parts is left out: it is written from the
  same table as --help and held to it by the test docs.generated.
- commands: lines of ```sh blocks that run orbflick-host or the scenario fuzzer are run from
  ROOT (the fuzzer for a few seconds only) and must exit with 0.
Each problem is one line: DOCUMENT:LINE: what is wrong.
"""
import argparse
import glob
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

PLACEHOLDERS = {"FILE", "PATH", "DIR", "NAME", "PRESET", "SCENARIO", "MODULE", "VERSION", "N",
                "M", "TEXT", "WORD", "WORDS", "OPERATION", "CLASS", "SEED", "TICKS"}
INSTALL_ROOTS = ("bin/", "lib/", "share/")
INSTALL_LEADS = ("PREFIX/", "$PREFIX/", "$prefix/", "~/.local/", "/usr/local/")
INSTALL_ARCHIVE = re.compile(r"^OrbFlick-[0-9.]+-Linux/")
# Written out rather than read from the tree, so a folder renamed away is still ours.
FOLDERS = ("OrbFlick/", "sdk/", "standin/", "host/", "tests/", "scenarios/", "bench/", "scripts/",
           "docs/", "cmake/", "fuzz/", "packaging/", "build/", ".ci/")
NATIVE_PRESETS_LIKE_CI = ("default", "release")
SPLIT = re.compile(r"""[\s"'`=(),;|<>\[\]{}]+""")
FUZZ_SECONDS = 3


GENERATED = re.compile(r"^(<!-- |\.\\\" )generated from the host's tables: ")
GENERATED_END = re.compile(r"^(<!-- |\.\\\" )end of generated text")


class Doc:
    def __init__(self, path, root):
        self.path = path
        self.name = os.path.relpath(path, root)
        self.lines = path.read_text(encoding="utf-8").split("\n")
        self.manual = path.suffix == ".1"
        self.generated = set()  # numbers of the lines written from the host's tables
        inside = False
        for number, line in enumerate(self.lines, 1):
            if GENERATED_END.match(line):
                inside = False
            elif inside:
                self.generated.add(number)
            elif GENERATED.match(line):
                inside = True


def code_of(doc):
    """(line number, text, kind) for each piece of code: 'block:LANG', 'span' or 'link'."""
    if doc.manual:
        for number, line in enumerate(doc.lines, 1):
            if line.startswith('.\\"'):
                continue
            text = re.sub(r"\\f[BIRP]|\\f\(..|\\&|\\\(..", "", line).replace("\\-", "-")
            yield number, re.sub(r"^\.[A-Za-z]+\s*", "", text), "span"
        return
    fence = None
    for number, line in enumerate(doc.lines, 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            fence = None if fence is not None else (stripped[3:].strip() or "text")
            continue
        if fence is not None:
            yield number, line, "block:" + fence
            continue
        for span in re.findall(r"`([^`]+)`", line):
            yield number, span, "span"
        for target in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", line):
            if not re.match(r"[a-z]+:", target):
                yield number, target, "link"


def is_placeholder(token):
    return ("…" in token or "..." in token or
            any(part.split(".")[0] in PLACEHOLDERS for part in token.strip("/").split("/")))


class Checker:
    def __init__(self, root, prefix):
        self.root = root
        self.prefix = prefix
        self.problems = []
        self.paths = self.options = self.commands = 0

    def problem(self, doc, number, what):
        self.problems.append(f"{doc.name}:{number}: {what}")

    def where(self, token, doc, kind):
        """The file the token names, or None when it names no path of ours."""
        token = re.sub(r":[0-9]+$", "", token.rstrip(".:,"))  # FILE:LINE
        for lead in ("$PWD/", "./"):
            if token.startswith(lead):
                token = token[len(lead):]
        if kind == "link":
            return (doc.path.parent / token).resolve()
        lead = next((lead for lead in INSTALL_LEADS if token.startswith(lead)), None)
        archive = INSTALL_ARCHIVE.match(token)
        if lead or archive:
            token = token[len(lead) if lead else archive.end():]
            if not token.startswith(INSTALL_ROOTS):
                return None
        if token.startswith(INSTALL_ROOTS):
            return ("install", token)
        if not token.startswith(FOLDERS):
            return None
        parts = token.split("/")
        if parts[0] == "build" and len(parts) > 1 and parts[1] in NATIVE_PRESETS_LIKE_CI:
            if not (self.root / "build" / parts[1]).is_dir():
                parts[1] = "ci"
        return self.root.joinpath(*parts)

    def check_path(self, doc, number, token, kind):
        if is_placeholder(token):
            return
        if token.startswith("/") and kind != "link" and not token.startswith(INSTALL_LEADS):
            return
        target = self.where(token, doc, kind)
        if target is None:
            return
        self.paths += 1
        if isinstance(target, tuple):
            if self.prefix is None:
                self.problem(doc, number, f"{token}: an install path, but no install prefix given")
                return
            target = self.prefix / target[1]
        if any(c in str(target) for c in "*?"):
            if not glob.glob(str(target)):
                self.problem(doc, number, f"{token}: matches nothing")
        elif not os.path.lexists(target):
            self.problem(doc, number, f"{token}: no such file or folder")

    def run(self, docs, host):
        try:
            usage = subprocess.run([host, "--help"], capture_output=True, text=True,
                                   check=False, timeout=60).stdout
        except (OSError, subprocess.TimeoutExpired) as e:
            self.problems.append(f"cannot run {host} --help ({e}): build the ci preset or "
                                 "give --host")
            usage = None
        accepted = set(re.findall(r"--[a-z][a-z-]*", usage or ""))
        if usage is not None and not accepted:
            self.problems.append(f"{host} --help lists no option")
        for doc in docs:
            for number, text, kind in code_of(doc):
                if kind == "link":
                    self.check_path(doc, number, text, kind)
                    continue
                for token in SPLIT.split(text):
                    if token:
                        self.check_path(doc, number, token, kind)
                given = []
                if number in doc.generated:
                    continue
                if "orbflick-host" in text:
                    given += re.findall(r"(?<![\w-])--[a-z][a-z-]*",
                                        text[text.index("orbflick-host"):])
                if doc.manual or (doc.name == os.path.join("docs", "host.md") and kind == "span"):
                    given += re.findall(r"(?<![\w-])--[a-z][a-z-]*", text)
                for option in dict.fromkeys(given if usage is not None else []):
                    self.options += 1
                    if option not in accepted:
                        self.problem(doc, number, f"orbflick-host has no option {option}")

    def run_commands(self, docs):
        for doc in docs:
            pending = ""
            for number, text, kind in code_of(doc):
                if kind not in ("block:sh", "block:bash"):
                    continue
                line = pending + text.strip()
                if line.endswith("\\"):
                    pending = line[:-1] + " "
                    continue
                pending = ""
                self.run_command(doc, number, line)

    def run_command(self, doc, number, line):
        if not line or line.startswith("#") or "&&" in line or "|" in line:
            return
        try:
            words = shlex.split(line)
        except ValueError as e:
            self.problem(doc, number, f"`{line}` is not a well-formed command: {e}")
            return
        program = os.path.basename(words[0])
        if program == "scenario_fuzzer":
            words = [w for w in words if not w.startswith("-max_total_time=")]
            words.insert(1, f"-max_total_time={FUZZ_SECONDS}")
        elif program != "orbflick-host":
            return
        self.commands += 1
        try:
            done = subprocess.run(words, cwd=self.root, capture_output=True, text=True,
                                  timeout=120, check=False, stdin=subprocess.DEVNULL)
        except (OSError, subprocess.TimeoutExpired) as e:
            self.problem(doc, number, f"`{line}` did not run: {e}")
            return
        if done.returncode != 0:
            first = (done.stderr.strip() or done.stdout.strip()).split("\n")[0]
            self.problem(doc, number, f"`{line}` exited with {done.returncode}: {first}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--install-prefix")
    parser.add_argument("--host", help="the orbflick-host whose --help lists the options")
    parser.add_argument("--skip-commands", action="store_true")
    args = parser.parse_args()
    root = Path(args.root).resolve()
    prefix = Path(args.install_prefix).resolve() if args.install_prefix else None
    host = args.host or str(root / "build" / "ci" / "bin" / "orbflick-host")

    files = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    files += sorted((root / "docs").glob("*.1")) + sorted((root / "man").glob("*.1"))
    docs = [Doc(f, root) for f in files if f.is_file()]
    checker = Checker(root, prefix)
    checker.run(docs, host)
    if not args.skip_commands:
        checker.run_commands(docs)
    for p in checker.problems:
        print(p)
    if checker.problems:
        count = len(checker.problems)
        print(f"check_docs: {count} problem{'' if count == 1 else 's'}")
        return 1
    print(f"check_docs: {len(docs)} documents: {checker.paths} paths, {checker.options} options "
          f"and {checker.commands} commands as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
