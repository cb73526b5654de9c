// The child runner on Windows, under Wine as on Windows: this program started again as small
// children that answer, exit, crash, hang, write a lot and flood, and the host playing a scenario
// with its output kept. One line for each difference, status 1.
//
// usage: child_runner_check HOST MODULE
#include "supervise/child_process.h"
#include "supervise/child_runner.h"
#include "supervise/wire.h"

#include "runner_children.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace orbflick::host;

namespace {

// Failed checks are counted instead of ending the run, so the later checks still take place; main
// turns a count above 0 into status 1.
int differences = 0;

void check(bool holds, const std::string& what) {
    if (!holds) {
        std::cerr << "child_runner_check: " << what << '\n';
        ++differences;
    }
}

// The program is left at its default here, and playsAHostSession replaces it with the host. The
// limit of one second also appears in the hang message that endsUnasked compares.
ChildRun child(std::vector<std::string> arguments, bool capture = false) {
    ChildRun run;
    run.start.arguments = std::move(arguments);
    run.start.capture = capture;
    run.timeoutSeconds = 1;
    return run;
}

void answersAndEnds() {
    // Two at once, each with its own answers and its own end.
    ChildRunner first(child({"echo", "0"}));
    ChildRunner second(child({"echo", "3"}));
    // Both are asked before either is read, so the two children are open together and a mixed-up
    // answer would show. The expected answer is the next letter: f gives g, m gives n.
    first.send("f");
    second.send("m");
    const ChildEvent one = first.next();
    const ChildEvent two = second.next();
    check(one.kind == ChildEvent::Kind::Byte && one.byte == 'g', "echo: no 'g' for 'f'");
    check(two.kind == ChildEvent::Kind::Byte && two.byte == 'n', "echo: no 'n' for 'm'");
    // An e asks for the end, and the verdict follows the child's argument: 0 gives Held, 3 gives
    // ExpectationFailed.
    first.send("e");
    second.send("e");
    const ChildEvent held = first.next();
    const ChildEvent failed = second.next();
    check(held.verdict && held.verdict->kind == Verdict::Kind::Held, "echo 0: not held");
    check(failed.verdict && failed.verdict->kind == Verdict::Kind::ExpectationFailed,
          "echo 3: not an expectation that failed");
}

void endsUnasked() {
    ChildRunner exits(child({"exit", "7"}));
    const ChildEvent exited = exits.next();
    // A child that exits unasked brings no verdict; its status arrives in end instead.
    check(exited.kind == ChildEvent::Kind::Ended && exited.end.kind == ChildEnd::Kind::Exited &&
              exited.end.status == 7 && !exited.verdict,
          "exit 7: not exited with status 7");
    ChildRunner faults(child({"fault", ""}));
    const ChildEvent crashed = faults.next();
    check(crashed.end.kind == ChildEnd::Kind::Crashed &&
              crashed.end.crash == "0xC0000005, access violation",
          "fault: not an access violation but '" + crashed.end.crash + "'");
    ChildRunner hangs(child({"hang", ""}));
    const ChildEvent hung = hangs.next();
    // The event says Hung, while end says Killed because the child did not end by itself.
    check(hung.kind == ChildEvent::Kind::Hung && hung.end.kind == ChildEnd::Kind::Killed &&
              hung.hang == "the plugin did not return within 1 s",
          "hang: not told as one, but '" + hung.hang + "'");
}

void keepsOutput() {
    constexpr std::size_t size = std::size_t{1} << 20U; // far more than a pipe holds
    // The child is to write 1048576 bytes to standard output and a quarter of that, 262144, to
    // standard error. A full pipe blocks its writer, so both have to be drained while the child
    // runs, or it would not reach its end.
    ChildRunner all(child({"write", std::to_string(size)}, true));
    check(all.next().verdict.has_value(), "write: no end of its own");
    check(all.output().text == pattern(size, 'a') && !all.output().cut,
          "write: standard output not kept whole (" + std::to_string(all.output().text.size()) +
              " bytes)");
    check(all.error().text == pattern(size / 4, 'A'), "write: standard error not kept whole (" +
                                                          std::to_string(all.error().text.size()) +
                                                          " bytes)");
    ChildRun limited = child({"write", std::to_string(size)}, true);
    limited.start.captureLimit = 1000;
    ChildRunner some(limited);
    some.next();
    check(some.output().text == pattern(1000, 'a') && some.output().cut,
          "write: not cut at 1000 bytes");
    ChildRun flood = child({"flood", ""}, true);
    flood.start.captureLimit = 1000;
    ChildRunner flooding(flood);
    // Steady output must not pass for progress: the flood still counts as a hang, and the first
    // 1000 bytes are what is kept.
    check(flooding.next().kind == ChildEvent::Kind::Hung &&
              flooding.output().text == pattern(1000, 'a'),
          "flood: its hang not seen, or more than 1000 bytes kept");
}

void playsAHostSession(const std::string& host, const std::string& module) {
    ChildRun run = child({"--module", module, "flick.scenario"}, true);
    run.start.program = host;
    run.timeoutSeconds = 30;
    ChildRunner runner(run);
    // The scenario goes to the host as text, under the same name as in the arguments; nothing here
    // writes it to disk.
    runner.send(wire::handOver(
        0,
        {sourceFromText("flick.scenario", "freeplay on\ngamestate on\nball at 3 4 0\ncar at 0 0 0\n"
                                          "car wheels 4\ncar ground no\njump on\ntick 501\n")}));
    const ChildEvent event = runner.next();
    check(event.verdict && event.verdict->kind == Verdict::Kind::Held,
          "host: the session did not hold: " + runner.error().text);
    // The scenario holds no expectation, so Held alone would not prove a shot; the line in the
    // output does.
    check(runner.output().text.find("I'm shooting!") != std::string::npos,
          "host: no shot in its output: " + runner.output().text);
}

} // namespace

int main(int argc, char** argv) {
    // This comes before the argument count, since a child such as echo 0 also has an argc of 3 and
    // would otherwise be taken for a run with HOST and MODULE.
    if (std::getenv(childVariable) != nullptr) {
        return playRunnerChild(argc > 1 ? argv[1] : "", argc > 2 ? argv[2] : "");
    }
    if (argc != 3) {
        std::cerr << "usage: child_runner_check HOST MODULE\n";
        return 2;
    }
    answersAndEnds();
    endsUnasked();
    keepsOutput();
    playsAHostSession(argv[1], argv[2]);
    return differences == 0 ? 0 : 1;
}
