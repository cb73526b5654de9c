#!/usr/bin/env python3
"""The session driver against fake hosts: every directive in a form that passes and in one
that fails, and each malformed directive refused with its file and line.

usage: run_session_test.py RUN_SESSION.PY
"""

import os
import subprocess
import sys
import tempfile

SH = ["/bin/sh", "-c"]
# Prints each argument on a line of its own.
ECHO_ARGS = SH + ['printf "%s\\n" "$@"', "sh"]


def host(script):
    return SH + [script, "sh"]


# (case, file suffix, file text, fake host, driver status, a line the driver must print;
# "{file}" stands for the session file's path).
CASES = [
    ("status held", ".run", "#! status: 3\n", host("exit 3"), 0, "{file}: exit status 3; pass"),
    ("status missed", ".run", "#! status: 0\n", host("exit 3"),
     1, "{file}:1: exit status 3, expected 0"),
    ("out held", ".run", "#! status: 0\n#! out: a\n", host("echo a"), 0, None),
    ("out missing", ".run", "#! status: 0\n#! out: b\n", host("echo a"),
     1, "{file}:2: standard output has no line `b`"),
    ("out is a whole line", ".run", "#! status: 0\n#! out: b\n", host("echo abc"),
     1, "{file}:2: standard output has no line `b`"),
    ("out out of order", ".run", "#! status: 0\n#! out: a\n#! out: b\n", host("echo b; echo a"),
     1, "{file}:3: standard output has `b` only up to line 2, where the line before it in order"
        " matched"),
    ("out in order", ".run", "#! status: 0\n#! out: b\n#! out: a\n", host("echo b; echo a"),
     0, None),
    ("out seen on err only", ".run", "#! status: 0\n#! out: a\n", host("echo a >&2"),
     1, "{file}:2: standard output has no line `a`"),
    ("err seen on out only", ".run", "#! status: 0\n#! err: a\n", host("echo a"),
     1, "{file}:2: standard error has no line `a`"),
    ("err held", ".run", "#! status: 0\n#! err: a\n", host("echo a >&2"), 0, None),
    ("any run", ".run", "#! status: 0\n#! out: a…b\n#! out: a…b\n", host("echo ab; echo a-x-b"),
     0, None),
    ("any run is no regex", ".run", "#! status: 0\n#! out: a.b\n", host("echo axb"),
     1, "{file}:2: standard output has no line `a.b`"),
    ("out-not held", ".run", "#! status: 0\n#! out-not: b\n", host("echo a"), 0, None),
    ("out-not missed", ".run", "#! status: 0\n#! out-not: a…\n", host("echo x; echo ab"),
     1, "{file}:2: standard output line 2 is `ab`, which `a…` forbids"),
    ("err-not missed", ".run", "#! status: 0\n#! err-not: a\n", host("echo a >&2"),
     1, "{file}:2: standard error line 1 is `a`, which `a` forbids"),
    ("out-count held", ".run", "#! status: 0\n#! out-count: 2 a\n", host("echo a; echo b; echo a"),
     0, None),
    ("out-count missed", ".run", "#! status: 0\n#! out-count: 1 a\n", host("echo a; echo a"),
     1, "{file}:2: standard output has 2 lines `a`, expected 1"),
    ("err-count missed", ".run", "#! status: 0\n#! err-count: 0 …\n", host("echo a >&2"),
     1, "{file}:2: standard error has 1 lines `…`, expected 0"),
    ("CR before a line end dropped", ".run", "#! status: 0\n#! out: a\n#! plain\n",
     host("printf 'a\\r\\n'"), 0, None),
    ("plain: tab allowed", ".run", "#! status: 0\n#! plain\n", host("printf 'a\\tb\\n'"), 0, None),
    ("plain: escape byte", ".run", "#! status: 0\n#! plain\n", host("printf 'a\\033[2Jb\\n'"),
     1, "{file}:2: standard output line 1 holds a raw control byte: `a\\x1b[2Jb`"),
    ("plain: C1 control", ".run", "#! status: 0\n#! plain\n", host("printf 'a\\302\\233b\\n' >&2"),
     1, "{file}:2: standard error line 1 holds a raw control byte: `a\\x9bb`"),
    ("plain: not UTF-8", ".run", "#! status: 0\n#! plain\n", host("printf 'a\\377\\n'"),
     1, "{file}:2: standard output line 1 holds a raw control byte: `a\\xff`"),
    ("plain: CR inside a line", ".run", "#! status: 0\n#! plain\n", host("printf 'a\\rb\\n'"),
     1, "{file}:2: standard output line 1 holds a raw control byte: `a\\x0db`"),
    ("typed: stdin is the file", ".typed", "#! status: 0\n#! out: #! status: 0\n", host("cat"),
     0, None),
    ("run: stdin is empty", ".run", "#! status: 0\n#! out-count: 0 …\n", host("cat"), 0, None),
    ("stdin from a path", ".run", "#! stdin: {data}/input\n#! status: 0\n#! out: given\n",
     host("cat"), 0, None),
    ("scenario: the file is the argument", ".scenario", "#! status: 0\n#! out: …/case.scenario\n",
     ECHO_ARGS, 0, None),
    ("args split like a shell", ".run",
     "#! args: 'a b' '' \\x41{data}/x \"c\\x09d\"\n#! status: 0\n"
     "#! out: a b\n#! out: \n#! out: A…/x\n#! out: c\td\n#! out-count: 4 …\n",
     ECHO_ARGS, 0, None),
    ("platform elsewhere: skipped", ".run", "#! platform: windows\n#! status: 0\n", host("exit 1"),
     77, "{file}: runs on windows only, this is linux: skipped"),
    ("platform here: runs", ".run", "#! platform: linux\n#! status: 0\n", host("exit 1"),
     1, "{file}:2: exit status 1, expected 0"),
    ("no status", ".run", "#! out: a\n", host("echo a"), 1, "{file}: no `#! status: N` directive"),
    ("two statuses", ".run", "#! status: 0\n#! status: 0\n", host("true"),
     1, "{file}:2: a second `status:` directive"),
    ("status not a number", ".run", "#! status: zero\n", host("true"),
     1, "{file}:1: the status is 0 to 255, not 'zero'"),
    ("unknown directive", ".run", "#! status: 0\n#! output: a\n", host("true"),
     1, "{file}:2: unknown directive `output`"),
    ("directive without its space", ".run", "#! status: 0\n#!out: a\n", host("true"),
     1, "{file}:2: not a directive: `#!out: a`"),
    ("directive without a value", ".run", "#! status: 0\n#! out\n", host("true"),
     1, "{file}:2: `out` needs `: VALUE`"),
    ("plain with a value", ".run", "#! status: 0\n#! plain: yes\n", host("true"),
     1, "{file}:2: `plain` takes no value"),
    ("count without a number", ".run", "#! status: 0\n#! out-count: a\n", host("true"),
     1, "{file}:2: `out-count` needs `N TEXT`"),
    ("unknown platform", ".run", "#! status: 0\n#! platform: amiga\n", host("true"),
     1, "{file}:2: the platform is linux or windows"),
    ("unknown placeholder", ".run", "#! args: {nowhere}\n#! status: 0\n", host("true"),
     1, "{file}:1: no value for the placeholder {nowhere}"),
    ("module cut from its start", ".run", "#! args: {module-cut:3}\n#! status: 0\n#! out: giv\n"
     "#! out-count: 1 …\n", host('cat "$1"'), 0, None),
    ("module cut from its end", ".run", "#! args: {module-cut:-2}\n#! status: 0\n#! out: give\n",
     host('cat "$1"'), 0, None),
    ("module cut past its end", ".run", "#! args: {module-cut:7}\n#! status: 0\n", host("true"),
     1, "{file}:1: the module has 6 bytes, it cannot be cut at 7"),
    ("unbalanced quote", ".run", "#! args: 'a\n#! status: 0\n", host("true"),
     1, "{file}:1: the arguments do not split: No closing quotation"),
    ("no such host", ".run", "#! status: 0\n", ["/nonexistent/host"],
     1, "{file}: cannot run /nonexistent/host: "),
]


def run_case(driver, work, case):
    name, suffix, text, command, status, line = case
    path = os.path.join(work, "case" + suffix)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    run = subprocess.run([sys.executable, driver, "--platform", "linux", "--value",
                          f"data={work}", "--value", f"module={work}/input", path, "--"]
                         + command,
                         capture_output=True, text=True, check=False)
    printed = run.stdout.splitlines()
    wanted = line.replace("{file}", path) if line else None
    problems = []
    if run.returncode != status:
        problems.append(f"driver status {run.returncode}, expected {status}")
    if wanted is not None and not any(p.startswith(wanted) for p in printed):
        problems.append(f"no line {wanted!r}")
    if run.stderr:
        problems.append(f"the driver wrote to standard error: {run.stderr.strip()[:300]!r}")
    for problem in problems:
        print(f"FAIL: {name}: {problem}")
    if problems:
        print("\n".join("    " + p for p in printed[:40]))
    return not problems


def main():
    driver = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "input"), "w", encoding="utf-8") as f:
            f.write("given\n")
        passed = sum(run_case(driver, work, case) for case in CASES)
    print(f"{passed} of {len(CASES)} cases as expected")
    return 0 if passed == len(CASES) else 1


if __name__ == "__main__":
    sys.exit(main())
