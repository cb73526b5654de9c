#!/usr/bin/env bash
# Campaigns of --fuzz: many seeds at once must tell what the same seeds tell one at a time.
# What a campaign sums and which seed it reports are worked out here from single sessions of
# each seed, never from the campaign itself. Then the store of failures: kept by one campaign,
# played first by the next, dropped once the module holds, untouched by a single session.
# usage: fuzz_campaign.sh GOOD_MODULE WRONG_MODULE CRASHING_MODULE HOST...
# The wrong module pushes by 999: at a few thousand ticks some seeds push and some do not, so
# the lowest seed that differs is not the first. The crashing one traps on its first push.
set -uo pipefail
good=$1 wrong=$2 crashing=$3
shift 3
host=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
ticks=3000
failures=0
marked=0
# Says the part since the last one passed, when nothing in it failed.
passed() {
    ((failures == marked)) && echo "pass: $1"
    marked=$failures
}

fail() {
    echo "FAIL: $1"
    echo "---- the last run: exit status $status; standard output (at most 8 lines)"
    tail -n 8 out
    echo "---- its standard error (at most 8 lines)"
    tail -n 8 err
    failures=$((failures + 1))
}
# Runs the host with ARGS; its output without Windows' CR.
run() {
    "${host[@]}" "$@" </dev/null >out.raw 2>err.raw
    status=$?
    tr -d '\r' <out.raw >out
    tr -d '\r' <err.raw >err
}
# The counts of a statistics line after its name, `fuzz: seed 3: ` or `fuzz: seeds 1 to 4: `,
# as `WORDS=N` one per line, so that lines of several sessions can be summed: an item is
# `N WORDS` (`24 freeplay`) or, ending in a number, `WORDS N` (`free play 4543`).
counts() {
    sed -E 's/^orbflick-host: fuzz: seeds? [0-9]+( to [0-9]+)?: //' | tr ',;:' '\n\n\n' |
        awk '{ sub(/^ +/, ""); sub(/ +$/, "") }
            /[0-9]$/ { n = $NF; $NF = ""; sub(/ +$/, ""); print $0 "=" n; next }
            /^[0-9]+ / { n = $1; $1 = ""; sub(/^ +/, ""); print plural($0) "=" n }
            function plural(w) { return w == "shot" ? "shots" : w == "push" ? "pushes" : w }'
}
# The sum of each count over the files given, in a stable order.
summed() {
    cat "$@" | awk -F= '{ sum[$1] += $2 } END { for (k in sum) print k "=" sum[k] }' | sort
}

# ---- each seed alone: what it reaches with the right module, and which differ with the wrong
for seed in 1 2 3 4 5 6 7 8; do
    run --fuzz --seed "$seed" --ticks "$ticks" --module "$good"
    [[ $status -eq 0 ]] || fail "seed $seed alone with the right module: status $status"
    grep -E '^orbflick-host: fuzz: seed [0-9]+: [0-9]+ statements: ' err | counts >"seed$seed.statements"
    grep -E '^orbflick-host: fuzz: seed [0-9]+: [0-9]+ shots?, ' err | counts >"seed$seed.shots"
    pushes[seed]=$(sed -nE 's/^fuzz: seed [0-9]+: [0-9]+ ticks, ([0-9]+) push(es)?, no difference$/\1/p' out)
    run --fuzz --no-shrink --seed "$seed" --ticks "$ticks" --module "$wrong"
    differs[seed]=$status
done
lowest=""
for seed in 1 2 3 4 5 6 7 8; do
    if [[ ${differs[seed]} -eq 1 ]]; then
        lowest=$seed
        break
    fi
done
[[ -n $lowest && $lowest -gt 1 ]] || {
    echo "FAIL: the fixture: the wrong module must hold for seed 1 and differ for a later seed at $ticks ticks (statuses: ${differs[*]})"
    exit 1
}
run --fuzz --seed "$lowest" --ticks "$ticks" --module "$wrong"
cp out lowest.out
grep -E '^orbflick-host: fuzz: seed [0-9]+: difference at ' err >lowest.difference

# ---- the right module: status 0, the statistics summed over the seeds, the same at any --jobs
expected_pushes=0
for seed in 1 2 3 4 5 6 7 8; do
    expected_pushes=$((expected_pushes + pushes[seed]))
done
for jobs in 1 2; do
    run --fuzz --runs 8 --jobs "$jobs" --ticks "$ticks" --module "$good" --no-failures
    what="--runs 8 --jobs $jobs with the right module"
    [[ $status -eq 0 ]] || fail "$what: exit status $status, expected 0"
    summary="fuzz: seeds 1 to 8: 8 sessions, $((8 * ticks)) ticks, $expected_pushes pushes, no difference"
    [[ $(tail -n 1 out) == "$summary" ]] || fail "$what: standard output's last line is not: $summary"
    grep -E '^orbflick-host: fuzz: seeds 1 to 8: [0-9]+ statements: ' err | counts >campaign.statements
    grep -E '^orbflick-host: fuzz: seeds 1 to 8: [0-9]+ shots?, ' err | counts >campaign.shots
    for kind in statements shots; do
        summed seed?."$kind" >expected.sum
        sort campaign."$kind" >campaign.sum
        [[ -s campaign.sum ]] && cmp -s expected.sum campaign.sum ||
            fail "$what: its $kind are not those of the 8 seeds summed: $(diff expected.sum campaign.sum | head -n 4 | tr '\n' ' ')"
    done
    cp out "jobs$jobs.out"
    cp err "jobs$jobs.err"
done
cmp -s jobs1.out jobs2.out && cmp -s jobs1.err jobs2.err ||
    fail "--jobs 1 and --jobs 2 told the same seeds apart"
[[ $(ls -A) != *.orbflick-host* ]] || fail "--no-failures made the store"
passed "the right module, 8 seeds at --jobs 1 and 2: status 0, $expected_pushes pushes, the statistics summed"

# ---- the wrong module: the lowest seed that differs, every time, printed as one session prints it
for try in 1 2 3; do
    run --fuzz --runs 8 --jobs 2 --ticks "$ticks" --module "$wrong" --no-failures
    what="--runs 8 with the wrong module (try $try)"
    [[ $status -eq 1 ]] || fail "$what: exit status $status, expected 1"
    cmp -s out lowest.out || fail "$what: standard output is not what seed $lowest alone prints"
    grep -qxF "$(cat lowest.difference)" err || fail "$what: no line $(cat lowest.difference)"
    [[ $(grep -c ': difference at ' err) -eq 1 ]] || fail "$what: more than one difference told"
    [[ $(tail -n 1 err) =~ ^orbflick-host:\ fuzz:\ seeds\ 1\ to\ [0-9]+:\ .*\;\ the\ lowest\ seed\ that\ failed:\ $lowest$ ]] ||
        fail "$what: the last line does not name seed $lowest as the lowest that failed"
done
# One worker plays the seeds one after another: none after the lowest that fails.
run --fuzz --runs 8 --jobs 1 --ticks "$ticks" --module "$wrong" --no-failures
[[ $(tail -n 1 err) == "orbflick-host: fuzz: seeds 1 to $lowest: $lowest sessions, "*"; the lowest seed that failed: $lowest" ]] ||
    fail "--jobs 1: a seed after the lowest that failed was played"
passed "the wrong module: seed $lowest reported three times of three, and none after it at --jobs 1"

# ---- --seconds: runs ends it where it comes first; the time limit cuts the sessions under way
run --fuzz --seconds 600 --runs 3 --ticks "$ticks" --module "$good" --no-failures
[[ $status -eq 0 && $(tail -n 1 out) == "fuzz: seeds 1 to 3: 3 sessions, $((3 * ticks)) ticks, "* ]] ||
    fail "--seconds 600 --runs 3: not 3 sessions with status 0"
run --fuzz --seconds 1 --jobs 2 --ticks 10000000000 --module "$good" --no-failures
[[ $status -eq 0 && $(tail -n 1 out) =~ ^fuzz:\ seeds\ 1\ to\ 2:\ 2\ sessions,\ [0-9]+\ ticks,\ [0-9]+\ push(es)?,\ 2\ cut\ short\ at\ the\ time\ limit,\ no\ difference$ ]] ||
    fail "--seconds 1 over sessions far longer: not the 2 under way cut short, status 0"
passed "--seconds, with --runs first and alone"

# ---- the store: kept by a campaign, played first by the next, dropped once the module holds
store=$work/store
run --fuzz --runs 8 --jobs 2 --ticks "$ticks" --module "$wrong" --failures "$store"
[[ -f $store/seed-$lowest.scenario ]] || fail "the failure of seed $lowest was not kept"
grep -qxF "orbflick-host: fuzz: failure kept in $store/seed-$lowest.scenario" err ||
    fail "no line says the failure of seed $lowest was kept"
kept=$(cd "$store" && ls)
for file in $kept; do
    run --module "$wrong" "$store/$file"
    [[ $status -eq 1 ]] || fail "the kept $file does not fail with the wrong module (status $status)"
    run --module "$good" "$store/$file"
    [[ $status -eq 0 ]] || fail "the kept $file does not hold with the right module (status $status)"
done
before=$(cd "$store" && cat -- *)
run --fuzz --seed "$lowest" --ticks "$ticks" --module "$wrong"
[[ $status -eq 1 && $(cd "$store" && cat -- *) == "$before" ]] && ! grep -q 'kept failure' out ||
    fail "a single --fuzz touched the store or told of it"
run --fuzz --runs 8 --ticks "$ticks" --module "$wrong" --failures "$store"
[[ $status -eq 1 && $(head -n 1 out) == "fuzz: kept failure $store/seed-$lowest.scenario: still fails" ]] ||
    fail "the next campaign did not play the kept failure first, still failing"
! grep -q 'statements: ' err || fail "a campaign whose kept failure still fails played seeds"
# What the store did not write is not the store's: left alone, never played.
printf 'tick 10\n' >"$store/seed-7.scenario"
printf '# fails as: difference in pushes at `tick`\ntick 10\n' >"$store/seed-007.scenario"
run --fuzz --runs 8 --ticks "$ticks" --module "$good" --failures "$store"
rm -f "$store/seed-7.scenario" "$store/seed-007.scenario" ||
    fail "a file the store did not write was removed"
grep -q 'seed-0*7\.scenario' out && fail "a file the store did not write was played"
expected=""
for file in $kept; do
    expected+="fuzz: kept failure $store/$file: holds now, removed"$'\n'
done
[[ $status -eq 0 && $(head -n "$(wc -w <<<"$kept")" out)$'\n' == "$expected" ]] ||
    fail "with the right module the kept failures were not each said to hold and removed"
[[ -z $(ls -A "$store") ]] || fail "the store is not empty once the module holds: $(ls "$store")"
# A kept file that no longer reads as a scenario ends the campaign, saying so and why.
printf '# fails as: difference in pushes at `tick`\nthis is not a scenario\n' >"$store/seed-9.scenario"
run --fuzz --runs 8 --ticks "$ticks" --module "$good" --failures "$store"
[[ $status -eq 2 && $(head -n 1 out) == "fuzz: kept failure $store/seed-9.scenario: cannot be played" ]] &&
    grep -qF "seed-9.scenario:2: " err || fail "a kept file that cannot be played was not said to be so, with why"
rm -f "$store/seed-9.scenario"
# A crash is kept as played, the way it crashed first, and a campaign with it ends as the crash
# does, with status 3. It traps on the first push, where the wrong module first differs: the
# same lowest seed.
crashes=$work/crashes
run --fuzz --runs 8 --ticks "$ticks" --module "$crashing" --failures "$crashes" --crash-dir "$work"
[[ $status -eq 3 && -f $crashes/seed-$lowest.scenario ]] ||
    fail "a crashing module: status $status, or seed $lowest's crash not kept"
[[ $(head -n 1 "$crashes/seed-$lowest.scenario" 2>/dev/null) == "# fails as: crash by "* ]] ||
    fail "the kept crash does not say first that it is one"
run --fuzz --runs 8 --ticks "$ticks" --module "$crashing" --failures "$crashes" --crash-dir "$work"
[[ $status -eq 3 && $(head -n 1 out) == "fuzz: kept failure $crashes/seed-$lowest.scenario: still fails" ]] ||
    fail "the kept crash, played first, did not end the campaign as a crash"
run --fuzz --runs 8 --ticks "$ticks" --module "$good" --failures "$crashes"
[[ $status -eq 0 && -z $(ls -A "$crashes") ]] || fail "the kept crash was not dropped once the module holds"
# By default the store is the host's own folder in the current one.
run --fuzz --runs 8 --ticks "$ticks" --module "$wrong"
[[ -f .orbflick-host/failures/seed-$lowest.scenario ]] || fail "no store in .orbflick-host/failures/ by default"
passed "the store: kept, replayed first, dropped once it holds, untouched by one session"

# ---- --junit: a testcase for each seed played, the lowest failing with its difference line
run --fuzz --runs 8 --ticks "$ticks" --module "$wrong" --no-failures --junit report.xml
played=$(tail -n 1 err | sed -nE 's/^orbflick-host: fuzz: seeds 1 to ([0-9]+): .*/\1/p')
cases=$(grep -o '<testcase ' report.xml | wc -l)
[[ -n $played && $cases -eq $played ]] || fail "--junit: $cases testcases for ${played:-?} seeds played"
tr -d '\r' <report.xml | tr '\n' ' ' | grep -q "<testcase name=\"seed $lowest\"[^>]*> *<failure message=\"fuzz: seed $lowest: difference at " ||
    fail "--junit: seed $lowest's testcase has no failure with its difference line"
passed "--junit, $cases testcases"

# ---- what a campaign refuses
while IFS='|' read -r name args message; do
    read -ra words <<<"$args"
    run "${words[@]}"
    [[ $status -eq 2 && $(head -n 1 err) == "orbflick-host: $message" ]] ||
        fail "$name: not refused with status 2 and: $message"
done <<'EOF'
a last seed past the range|--fuzz --seed 18446744073709551610 --runs 7|--runs 7 from --seed 18446744073709551610 goes past the last seed, 18446744073709551615
in the host's own process|--fuzz --runs 2 --in-process|--in-process takes no --runs
--jobs of a single session|--fuzz --jobs 2|--fuzz takes --jobs only with --runs or --seconds
both stores|--fuzz --runs 2 --no-failures --failures x|--no-failures takes no --failures
EOF
# A module that cannot be used is refused once, not for every seed.
run --fuzz --runs 4 --module "$work/nosuch.module"
[[ $status -eq 2 && $(wc -l <err) -eq 1 && $(head -n 1 err) == "orbflick-host: cannot load module $work/nosuch.module"* && ! -s out ]] ||
    fail "a module that cannot be loaded: not refused once with status 2"
run --fuzz --runs 4 --module "$work/nosuch.module" --junit refused.xml
grep -q '<error message="cannot load module ' refused.xml ||
    fail "a campaign refused wrote no JUnit report saying why"
passed "the refusals"

[[ $failures -eq 0 ]] || exit 1
