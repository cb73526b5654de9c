#!/usr/bin/env python3
"""A crash, a trap and a hang in a tick, under Wine: the host tells each with the plugin's
frames, each by the module and the offset in it, and named by DbgHelp. The trap is the first
instruction of the function that fails, inlined where it is: named right only when its frame
is taken as where the thread stopped, not as a return address.

usage: crash_frames.py CRASH_DLL TRAP_DLL HANG_DLL -- HOST_COMMAND...

The offsets are held to the module's file as binutils reads it, apart from the host: each lies
in the image's code, and the first, where the thread stopped, is in the function that fails.
"""
import os
import re
import subprocess
import sys
import tempfile

# "orbflick-host:   in fail+0x7 (faulty_tick_crash.dll+0x1be2)", or with no name known
# "orbflick-host:   in faulty_tick_crash.dll+0x1be2".
FRAME = re.compile(
    r"^orbflick-host:   in (?:(.+)\+0x([0-9a-f]+) \()?([^ ()]+)\+0x([0-9a-f]+)\)?$")
OUTSIDE = re.compile(r"^orbflick-host:   \u2026 and \d+ frames? outside the module$")
# Both fixtures fail in fail(), called from the tick's lambda through std::function, whose
# _M_invoke is the module's function the stand-in calls: innermost first, in that order.
FAILING = "fail"
CALLED = "_M_invoke"


def image(dll):
    """The image's base, its size, and its code sections as offsets in it (objdump -p -h)."""
    dump = subprocess.run(["objdump", "-p", "-h", dll], capture_output=True, text=True,
                          check=True).stdout
    base = int(re.search(r"^ImageBase\s+([0-9a-f]+)$", dump, re.M).group(1), 16)
    size = int(re.search(r"^SizeOfImage\s+([0-9a-f]+)$", dump, re.M).group(1), 16)
    code = []
    # "  0 .text  00013588  00000002b99d1000  ...", its flags on the next line.
    for section in re.finditer(r"^\s*\d+ \S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s.*\n\s+(.*)$", dump,
                               re.M):
        if "CODE" in section.group(3):
            start = int(section.group(2), 16) - base
            code.append((start, start + int(section.group(1), 16)))
    return base, size, code


def function_starts(dll, base):
    """Where each function of the module's symbol table starts, as offsets in the image (nm)."""
    out = subprocess.run(["nm", dll], capture_output=True, text=True, check=True).stdout
    return {int(m.group(1), 16) - base for m in re.finditer(r"^([0-9a-f]+) [Tt] ", out, re.M)}


def functions_at(dll, address):
    """The functions addr2line finds at the address, inlined ones first."""
    out = subprocess.run(["addr2line", "-f", "-i", "-e", dll, hex(address)],
                         capture_output=True, text=True, check=True).stdout.splitlines()
    return out[0::2]


def play(host, dll, options, folder):
    scenario = os.path.join(folder, "tick.scenario")
    with open(scenario, "w", encoding="utf-8") as f:
        f.write("tick 5\n")
    run = subprocess.run(host + ["--no-shrink", "--module", dll, "--crash-dir", folder] +
                         options + [scenario], capture_output=True, text=True, timeout=300)
    return run.returncode, run.stderr.replace("\r\n", "\n").splitlines()


def problems(dll, status, lines, told):
    """What is wrong with a crash's or hang's report: none when it is right."""
    found = []
    if status != 3:
        found.append(f"exit status {status}, not 3")
    if not any(told in line for line in lines):
        found.append(f"no line telling `{told}`")
    frames = [m for m in map(FRAME.match, lines) if m]
    if not frames:
        return found + ["no frame line naming the module and an offset"]
    if not any(OUTSIDE.match(line) for line in lines):
        found.append("no count of the frames outside the module")
    base, size, code = image(dll)
    starts = function_starts(dll, base)
    for frame in frames:
        module, offset = frame.group(3), int(frame.group(4), 16)
        if module != os.path.basename(dll):
            found.append(f"a frame in {module}")
        if not 0 < offset < size:
            found.append(f"offset {offset:#x} outside the image, {size:#x} bytes")
        elif not any(start <= offset < end for start, end in code):
            found.append(f"offset {offset:#x} in no code section")
        # The function a frame's code is in, not one inlined into it, starts where the
        # symbol table says: its offset tells how far into it the frame is.
        if frame.group(1) and frame.group(1).endswith(CALLED):
            into = int(frame.group(2), 16)
            if offset - into not in starts:
                found.append(f"{frame.group(1)[-40:]}+{into:#x} at {offset:#x}: no function "
                             f"starts at {offset - into:#x}")
    first = int(frames[0].group(4), 16)
    if FAILING not in functions_at(dll, base + first):
        found.append(f"the first frame, {first:#x}, is not in {FAILING} for addr2line: "
                     f"{functions_at(dll, base + first)}")
    names = [frame.group(1) or "" for frame in frames]
    called = [i for i, name in enumerate(names) if name.endswith(CALLED)]
    if names[0] != FAILING or not called:
        found.append(f"not named {FAILING} first and {CALLED} after it: {names}")
    return found


def main():
    if len(sys.argv) < 6 or sys.argv[4] != "--":
        print("usage: crash_frames.py CRASH_DLL TRAP_DLL HANG_DLL -- HOST_COMMAND...",
              file=sys.stderr)
        return 2
    crash, trap, hang, host = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[5:]
    cases = [
        ("crash", crash, [], "the plugin crashed (0xC0000005, access violation)"),
        ("trap", trap, [], "the plugin crashed (0xC000001D, illegal instruction)"),
        ("hang", hang, ["--timeout", "1"], "the plugin did not return within 1 s"),
    ]
    failed = 0
    for name, dll, options, told in cases:
        with tempfile.TemporaryDirectory() as folder:
            status, lines = play(host, dll, options, folder)
        found = problems(dll, status, lines, told)
        for problem in found:
            print(f"crash_frames.py: {name}: {problem}")
        if found:
            failed += 1
            print("\n".join(lines))
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
