#!/usr/bin/env bash
# Builds the release preset and prints seven tables. The first, per tick path: the time of a tick
# through the plugin and of the baseline that makes the same host calls directly, their ratio,
# the heap allocations per tick (all, and the module's own), and instructions per tick from
# callgrind, the repeatable figure. The second: the push against both of its baselines, the
# host calls alone and the host calls with the work the rules require, by time and instructions.
# The third: a random session of a million ticks, supervised and in the host's own process.
# The fourth: an empty scenario the same two ways, what a session costs to start and end.
# The fifth: each wrong module's random session of seed 1, its difference found and shrunk.
# The sixth: --each over a folder of long files, one and two at once. The seventh: a campaign of
# --fuzz, its ticks a second at one and two jobs, and at two with its progress line at a terminal.
source "$(dirname "$0")/../scripts/common.sh"
ensure_build_tools
ensure_packages valgrind libbenchmark-dev python3
cmake --preset release >/dev/null
cmake --build --preset release --parallel 2 --target orbflick-bench orbflick-supervision-bench \
    orbflick-shrink-bench orbflick-suite-bench orbflick-fuzz-bench >/dev/null
bench=build/release/bin/orbflick-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --benchmark_repetitions=5 --benchmark_min_time=0.3 --benchmark_format=json \
    >"$work/times.json" 2>/dev/null
build/release/bin/orbflick-supervision-bench --benchmark_repetitions=5 --benchmark_format=json \
    >"$work/supervision.json" 2>/dev/null
build/release/bin/orbflick-shrink-bench --benchmark_repetitions=5 --benchmark_format=json \
    >"$work/shrink.json" 2>/dev/null
build/release/bin/orbflick-suite-bench --benchmark_repetitions=5 --benchmark_format=json \
    >"$work/suite.json" 2>/dev/null
build/release/bin/orbflick-fuzz-bench --benchmark_repetitions=5 --benchmark_format=json \
    >"$work/fuzz.json" 2>/dev/null

# Instructions per tick: the difference between N and 0 ticks, so set-up is not counted.
ticks=20000
for path in no_car car_without_jump jump_outside_freeplay jump_failed_contact_test push; do
    kinds="plugin baseline"
    [[ $path == push ]] && kinds="plugin baseline rules"
    for kind in $kinds; do
        for n in 0 $ticks; do
            valgrind --tool=callgrind --callgrind-out-file="$work/cg.$path.$kind.$n" \
                "$bench" --count "$path" "$kind" "$n" >/dev/null 2>&1
        done
    done
done

/usr/bin/python3 - "$work" "$ticks" <<'PY'
import json, pathlib, re, statistics, sys
work, ticks = pathlib.Path(sys.argv[1]), int(sys.argv[2])
runs = json.loads((work / "times.json").read_text())
times, allocs = {}, {}
for b in runs["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    path, kind = b["run_name"].split("/")
    times.setdefault((path, kind), []).append(b["cpu_time"])
    allocs[(path, kind)] = (b["allocs_per_tick"], b["module_allocs_per_tick"])

def instructions(path, kind, n):
    text = (work / f"cg.{path}.{kind}.{n}").read_text()
    return int(re.search(r"^summary: (\d+)", text, re.M).group(1))

print("| path | plugin ns/tick | baseline ns/tick | ratio | allocations/tick | module's allocations/tick | plugin instructions/tick | baseline instructions/tick | instruction ratio |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
for path in ["no_car", "car_without_jump", "jump_outside_freeplay", "jump_failed_contact_test", "push"]:
    p = statistics.median(times[(path, "plugin")])
    b = statistics.median(times[(path, "baseline")])
    ip = (instructions(path, "plugin", ticks) - instructions(path, "plugin", 0)) / ticks
    ib = (instructions(path, "baseline", ticks) - instructions(path, "baseline", 0)) / ticks
    a, m = allocs[(path, "plugin")]
    print(f"| {path} | {p:.1f} | {b:.1f} | {p / b:.2f} | {a:g} | {m:g} | {ip:.0f} | {ib:.0f} | {ip / ib:.2f} |")

def per_tick(path, kind):
    t = statistics.median(times[(path, kind)])
    i = (instructions(path, kind, ticks) - instructions(path, kind, 0)) / ticks
    return t, i

print()
print("| push against | plugin ns/tick | baseline ns/tick | ratio | plugin instructions/tick | baseline instructions/tick | instruction ratio |")
print("|---|---:|---:|---:|---:|---:|---:|")
p, ip = per_tick("push", "plugin")
for kind, label in [("baseline", "the same host calls"), ("rules", "the host calls and the rules' work")]:
    b, ib = per_tick("push", kind)
    print(f"| {label} | {p:.1f} | {b:.1f} | {p / b:.2f} | {ip:.0f} | {ib:.0f} | {ip / ib:.2f} |")
supervision = {}
for b in json.loads((work / "supervision.json").read_text())["benchmarks"]:
    if b.get("run_type") == "iteration":
        supervision.setdefault(b["run_name"].split("/")[0], []).append(b["real_time"])
s, i = statistics.median(supervision["supervised"]), statistics.median(supervision["inProcess"])
print()
print("| a random session of 1,000,000 ticks | supervised ms | in-process ms | ratio |")
print("|---|---:|---:|---:|")
print(f"| --fuzz --seed 1 | {s:.0f} | {i:.0f} | {s / i:.3f} |")
s, i = statistics.median(supervision["emptySupervised"]), statistics.median(supervision["emptyInProcess"])
print()
print("| an empty scenario | supervised ms | in-process ms | difference ms |")
print("|---|---:|---:|---:|")
print(f"| --module OrbFlick.so EMPTY.scenario | {s:.1f} | {i:.1f} | {s - i:.1f} |")
ctx = runs["context"]
print(f"\n{ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, median of 5 repetitions; instructions over {ticks} ticks")
PY

/usr/bin/python3 - "$work" <<'PY'
import json, pathlib, statistics, sys
work = pathlib.Path(sys.argv[1])
shrink = json.loads((work / "shrink.json").read_text())
runs = {}
for b in shrink["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["run_name"].split("/")[1], []).append(b)
print()
print("| wrong module, --fuzz --seed 1 | found and shrunk ms | sessions | statements before | statements after |")
print("|---|---:|---:|---:|---:|")
for name, bs in runs.items():
    if bs[0].get("error_occurred"):
        print(f"| {name} | {bs[0]['error_message']} | | | |")
        continue
    ms = statistics.median(b["real_time"] for b in bs)
    last = bs[-1]
    note = "" if all(b["smallest"] == 1 for b in bs) else " (not the smallest: out of time)"
    print(f"| {name}{note} | {ms:.0f} | {last['sessions']:.0f} | {last['statements_before']:.0f} | {last['statements_after']:.0f} |")
ctx = shrink["context"]
print(f"\n{ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, median of 5 repetitions of 3 runs each")
PY

/usr/bin/python3 - "$work" <<'PY'
import json, pathlib, statistics, sys
work = pathlib.Path(sys.argv[1])
times = {}
for b in json.loads((work / "suite.json").read_text())["benchmarks"]:
    if b.get("run_type") == "iteration":
        times.setdefault(b["run_name"].split("/")[1], []).append(b["real_time"])
one, two = statistics.median(times["jobs:1"]), statistics.median(times["jobs:2"])
print()
print("| --each, 8 files of 1,500,000 ticks | -j 1 ms | -j 2 ms | ratio |")
print("|---|---:|---:|---:|")
print(f"| a folder of long files | {one:.0f} | {two:.0f} | {one / two:.2f} |")
PY

/usr/bin/python3 - "$work" <<'PY'
import json, pathlib, statistics, sys
work = pathlib.Path(sys.argv[1])
rates = {}
for b in json.loads((work / "fuzz.json").read_text())["benchmarks"]:
    if b.get("run_type") == "iteration":
        rates.setdefault(b["run_name"].split("/iterations")[0], []).append(b["ticks_per_second"])
one = statistics.median(rates["toFile/jobs:1"])
two = statistics.median(rates["toFile/jobs:2"])
shown = statistics.median(rates["atTerminal/jobs:2"])
print()
print("| --fuzz --runs 8 --ticks 1000000 | -j 1 ticks/s | -j 2 ticks/s | ratio | -j 2 at a terminal ticks/s | its ratio to -j 2 |")
print("|---|---:|---:|---:|---:|---:|")
print(f"| a campaign of 8 seeds | {one:.3g} | {two:.3g} | {two / one:.2f} | {shown:.3g} | {shown / two:.3f} |")
PY
