#!/usr/bin/env python3
"""Plays one host test written as a session file and checks what the host did.

usage: run_session.py [--platform linux|windows] [--value KEY=VALUE]... SESSION -- HOST...

SESSION is one file of tests/host/sessions/; HOST is the command that runs the host program
(the program itself, or the Wine runner and the program). Each --value gives a placeholder:
`--value data=DIR` fills `{data}`, `--value module:broken_api_version=FILE` fills
`{module:broken_api_version}`; `{self}` and `{tmp}` are the driver's own, and so is
`{module-cut:N}`: a file of `{tmp}` holding the first N bytes of `{module}` (N below 0 counts
from its end: `{module-cut:-1}` lacks the last byte), as a copy cut off leaves it.

The file carries its directives in comment lines `#! KEY: VALUE`:
  args: WORDS...      arguments after HOST, split like a POSIX shell; `\\xNN` is that byte
  stdin: self|none|PATH
  status: N           required: the exit status
  out: TEXT / err: TEXT               a whole line of that stream, in the order written
  out-not: TEXT / err-not: TEXT       no line of that stream matches
  out-count: N TEXT / err-count: N TEXT   exactly N lines match
  plain               no raw control byte in either stream but line ends and tabs: no C0
                      byte, no DEL, no C1 control (UTF-8 or a lone byte), no invalid UTF-8
  platform: linux|windows            runs only there, elsewhere the test is skipped
TEXT is literal but for `\u2026`, which matches any run of characters. By suffix, `.scenario`
defaults to the arguments `{self}`, `.typed` to `stdin: self`, `.run` to neither.

Each failure is one line, FILE:LINE: what; then the program's output, at most 200 lines of
each stream. Exit status: 0 pass, 1 fail, 77 skipped (another platform).
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
SHOWN_LINES = 200
TIMEOUT_SECONDS = 600
ANY = "\u2026"
DIRECTIVE = re.compile(r"#! ([a-z]+(?:-[a-z]+)?)(?:: (.*))?$")
PLACEHOLDER = re.compile(r"\{([^{}]*)\}|\\x([0-9a-fA-F]{2})")
CUT = re.compile(r"module-cut:(-?\d+)")
STREAMS = {"out": "standard output", "err": "standard error"}
# C0 but tab and line feed, DEL, C1, and what invalid UTF-8 decodes to with surrogateescape.
CONTROL = re.compile("[\x00-\x08\x0b-\x1f\x7f\x80-\x9f\udc80-\udcff]")


class Malformed(Exception):
    """A directive the driver cannot read: FILE:LINE: what."""


def shown(text):
    """The text between backticks, each control byte and byte that is not UTF-8 as \\xNN."""

    def escape(match):
        code = ord(match.group())
        return f"\\x{code - 0xDC00 if code >= 0xDC00 else code:02x}"

    return "`" + CONTROL.sub(escape, text) + "`"


def pattern(text):
    return re.compile(".*".join(re.escape(part) for part in text.split(ANY)), re.DOTALL)


class Session:
    def __init__(self, path):
        self.path = path
        self.kind = os.path.splitext(path)[1]
        if self.kind not in (".scenario", ".typed", ".run"):
            raise Malformed(f"{path}: not a session file (.scenario, .typed or .run)")
        self.args = None
        self.stdin = None
        self.status = None
        self.status_line = 0
        self.platform = None
        self.plain = 0  # the line of `#! plain`, 0 without it
        # (line, stream, kind, count, text): kind is "in order", "not" or "count".
        self.checks = []
        with open(path, "rb") as f:
            self.raw = f.read()
        text = self.raw.decode("utf-8", "surrogateescape")
        for number, line in enumerate(text.splitlines(), 1):
            if line.startswith("#!"):
                self.read(number, line.rstrip("\r"))
        if self.status is None:
            raise Malformed(f"{path}: no `#! status: N` directive")
        if self.args is None:
            self.args = (0, "{self}" if self.kind == ".scenario" else "")
        if self.stdin is None:
            self.stdin = (0, "self" if self.kind == ".typed" else "none")

    def where(self, number):
        return f"{self.path}:{number}"

    def once(self, number, key, value):
        if getattr(self, key) is not None:
            raise Malformed(f"{self.where(number)}: a second `{key}:` directive")
        setattr(self, key, value)

    def read(self, number, line):
        match = DIRECTIVE.match(line)
        if not match:
            raise Malformed(f"{self.where(number)}: not a directive: {shown(line)}")
        key, value = match.group(1), match.group(2)
        if key == "plain":
            if value is not None:
                raise Malformed(f"{self.where(number)}: `plain` takes no value")
            self.plain = number
            return
        if value is None:
            raise Malformed(f"{self.where(number)}: `{key}` needs `: VALUE`")
        if key == "args":
            self.once(number, "args", (number, value))
        elif key == "stdin":
            self.once(number, "stdin", (number, value))
        elif key == "status":
            if not re.fullmatch(r"\d{1,3}", value) or int(value) > 255:
                raise Malformed(f"{self.where(number)}: the status is 0 to 255, not {value!r}")
            self.once(number, "status", int(value))
            self.status_line = number
        elif key == "platform":
            if value not in ("linux", "windows"):
                raise Malformed(f"{self.where(number)}: the platform is linux or windows")
            self.once(number, "platform", value)
        elif key in STREAMS:
            self.checks.append((number, key, "in order", None, value))
        elif key.endswith("-not") and key[:-4] in STREAMS:
            self.checks.append((number, key[:-4], "not", None, value))
        elif key.endswith("-count") and key[:-6] in STREAMS:
            count = re.fullmatch(r"(\d+) (.*)", value)
            if not count:
                raise Malformed(f"{self.where(number)}: `{key}` needs `N TEXT`")
            self.checks.append((number, key[:-6], "count", int(count.group(1)), count.group(2)))
        else:
            raise Malformed(f"{self.where(number)}: unknown directive `{key}`")

    def fill(self, number, word, values):
        """A word with its placeholders and \\xNN filled in, as bytes."""
        out = bytearray()
        at = 0
        for match in PLACEHOLDER.finditer(word):
            out += word[at : match.start()].encode("utf-8", "surrogateescape")
            at = match.end()
            if match.group(2) is not None:
                out.append(int(match.group(2), 16))
                continue
            key = match.group(1)
            if (cut := CUT.fullmatch(key)) and "module" in values:
                out += os.fsencode(self.cut(number, int(cut.group(1)), values))
                continue
            if key not in values:
                raise Malformed(f"{self.where(number)}: no value for the placeholder {{{key}}}")
            out += os.fsencode(values[key])
        out += word[at:].encode("utf-8", "surrogateescape")
        return bytes(out)

    def cut(self, number, length, values):
        """A file of {tmp} holding the module's first LENGTH bytes, or all but -LENGTH of them."""
        module = values["module"]
        with open(module, "rb") as f:
            data = f.read()
        keep = length if length >= 0 else len(data) + length
        if not 0 <= keep <= len(data):
            raise Malformed(f"{self.where(number)}: the module has {len(data)} bytes, "
                            f"it cannot be cut at {length}")
        path = os.path.join(values["tmp"], f"cut{keep}{os.path.splitext(module)[1]}")
        with open(path, "wb") as f:
            f.write(data[:keep])
        return path

    def arguments(self, values):
        number, text = self.args
        lexer = shlex.shlex(text, posix=True)
        lexer.whitespace_split = True
        lexer.escape = ""  # a backslash is the start of \xNN, not the shell's escape
        lexer.commenters = ""
        try:
            words = list(lexer)
        except ValueError as e:
            raise Malformed(f"{self.where(number)}: the arguments do not split: {e}") from None
        return [self.fill(number, word, values) for word in words]

    def input(self, values):
        number, text = self.stdin
        if text == "none":
            return b""
        if text == "self":
            return self.raw
        path = self.fill(number, text, values)
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError as e:
            raise Malformed(f"{self.where(number)}: cannot read the input: {e}") from None


def lines(data):
    text = data.decode("utf-8", "surrogateescape")
    found = text.split("\n")
    if found and found[-1] == "":
        found.pop()
    return [line[:-1] if line.endswith("\r") else line for line in found]


def judge(session, status, streams):
    failures = []

    def fail(number, what):
        failures.append(f"{session.where(number)}: {what}")

    if status != session.status:
        fail(session.status_line, f"exit status {status}, expected {session.status}")
    next_line = {"out": 0, "err": 0}
    for number, stream, kind, count, text in session.checks:
        found = streams[stream]
        match = pattern(text)
        hits = [i for i, line in enumerate(found) if match.fullmatch(line)]
        name = STREAMS[stream]
        if kind == "in order":
            later = [i for i in hits if i >= next_line[stream]]
            if later:
                next_line[stream] = later[0] + 1
            elif hits:
                fail(number, f"{name} has {shown(text)} only up to line {next_line[stream]}, "
                     "where the line before it in order matched")
            else:
                fail(number, f"{name} has no line {shown(text)}")
        elif kind == "not" and hits:
            line = shown(found[hits[0]])
            fail(number, f"{name} line {hits[0] + 1} is {line}, which {shown(text)} forbids")
        elif kind == "count" and len(hits) != count:
            fail(number, f"{name} has {len(hits)} lines {shown(text)}, expected {count}")
    if session.plain:
        for stream, found in streams.items():
            for i, line in enumerate(found):
                if CONTROL.search(line):
                    what = f"line {i + 1} holds a raw control byte: {shown(line)}"
                    fail(session.plain, f"{STREAMS[stream]} {what}")
                    break
    return failures


def show(streams):
    for stream, found in streams.items():
        print(f"---- {STREAMS[stream]}: {len(found)} lines")
        for line in found[:SHOWN_LINES]:
            print(shown(line)[1:-1])
        if len(found) > SHOWN_LINES:
            print(f"---- ({len(found) - SHOWN_LINES} more lines)")


def options(argv):
    if "--" not in argv:
        raise SystemExit(__doc__)
    split = argv.index("--")
    own, host = argv[:split], argv[split + 1 :]
    platform, values, path = "linux", {}, None
    i = 0
    while i < len(own):
        if own[i] == "--platform" and i + 1 < len(own):
            platform = own[i + 1]
            i += 2
        elif own[i] == "--value" and i + 1 < len(own) and "=" in own[i + 1]:
            key, value = own[i + 1].split("=", 1)
            values[key] = value
            i += 2
        elif path is None and not own[i].startswith("--"):
            path = own[i]
            i += 1
        else:
            raise SystemExit(f"run_session.py: cannot use the argument {own[i]!r}\n{__doc__}")
    if path is None or not host:
        raise SystemExit(__doc__)
    return platform, values, path, host


def main(argv):
    sys.stdout.reconfigure(errors="backslashreplace")
    platform, values, path, host = options(argv)
    try:
        session = Session(path)
    except Malformed as e:
        print(e)
        return 1
    if session.platform is not None and session.platform != platform:
        print(f"{path}: runs on {session.platform} only, this is {platform}: skipped")
        return SKIPPED
    tmp = tempfile.mkdtemp(prefix="orbflick-session-")
    try:
        values = dict(values, self=os.path.abspath(path), tmp=tmp)
        try:
            command = [os.fsencode(word) for word in host] + session.arguments(values)
            given = session.input(values)
        except Malformed as e:
            print(e)
            return 1
        try:
            run = subprocess.run(command, input=given, capture_output=True,
                                 timeout=TIMEOUT_SECONDS, check=False)
        except subprocess.TimeoutExpired as e:
            print(f"{path}: the host did not end within {TIMEOUT_SECONDS} s")
            show({"out": lines(e.stdout or b""), "err": lines(e.stderr or b"")})
            return 1
        except OSError as e:
            print(f"{path}: cannot run {host[0]}: {e}")
            return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    streams = {"out": lines(run.stdout), "err": lines(run.stderr)}
    failures = judge(session, run.returncode, streams)
    for failure in failures:
        print(failure)
    print(f"{path}: exit status {run.returncode}; " + ("FAIL" if failures else "pass"))
    show(streams)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
