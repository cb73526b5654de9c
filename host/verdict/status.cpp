/*
 * Turns verdicts into exit statuses, and signal numbers into names, from one table of rows. A
 * single verdict's status is looked up by its kind, except that a signal's end is computed from
 * the signal's number. For a whole session the verdicts are first ranked on a separate scale of
 * badness, the worst is picked, and only that one is turned into a status. The ranking and the
 * status can therefore disagree on which number is larger.
 */
#include "verdict/status.h"

#include <algorithm>

namespace orbflick::host {

namespace {

using K = Verdict::Kind;

// How bad a verdict is, for the worst of many: the statuses' order, but for a crash, which
// outweighs the signal that later ended the session it happened in, and for a final verdict,
// which outweighs all.
int badness(const Verdict& verdict) {
    if (verdict.final) {
        return 5;
    }
    // Ranked above Stopped although its status, 3, is far lower: a crash followed by SIGTERM ends
    // with 3, not 143.
    if (isCrash(verdict.kind)) {
        return 4;
    }
    // Stopped needs a fixed rank just above the ordinary failures, whose statuses are 1 and 2; the
    // other kinds that get here rank by their own status, 0 to 2.
    return verdict.kind == K::Stopped ? 3 : exitStatus(verdict);
}

} // namespace

const std::vector<ExitForm>& exitForms() {
    // Built on the first call and shared afterwards, so the reference handed out stays valid.
    // Stopped stands in several rows, so a search by kind alone could not tell which signal it
    // was.
    static const std::vector<ExitForm> all{
        {0,
         {K::Held, K::Quit, K::Interrupted},
         "every expectation held",
         "Every expectation held (at a terminal, `quit` keeps the status the session has so "
         "far). An interrupt at a terminal alone does not change the status."},
        {1,
         {K::ExpectationFailed, K::PluginFailed, K::WatchFailed},
         "an expectation failed or the plugin failed",
         "An expectation failed (from a file or a pipe the session stops there; at a terminal "
         "it goes on), or an exception left the plugin (reported with its text; the host then "
         "shuts the session down in the usual order)."},
        {2,
         {K::Malformed, K::UnusableModule, K::UnusableFile, K::UnusableOutput, K::Usage},
         "usage error, unreadable file, malformed line, unusable module or output",
         "A usage error (one line on standard error, then `Try 'orbflick-host --help'.`), an "
         "unreadable file, a malformed line (in a file, reported before anything runs, each "
         "one up to 20; from a pipe, when it is read, after the lines before it have run; a "
         "line of more than 1 MiB or holding a NUL byte is one), a module that cannot be loaded "
         "(a path that is not a regular file among them) or fails the record check, at the "
         "start or at a `module reload`; also standard output or standard error that cannot be "
         "written."},
        {3,
         {K::Crashed, K::Hung, K::EndedProcess},
         "the plugin crashed, hung or ended the process",
         "In a supervised session, the plugin crashed, a call into it did not return within "
         "`--timeout` or when interrupted, or it ended the process itself: reported with where "
         "the session was, and a replay written. At a terminal a fresh session goes on, and the "
         "status at the end is 3."},
        {signalStatusBase + 1,
         {K::Stopped},
         "SIGHUP ended the session in order",
         "SIGHUP ended the session in order, as when the terminal closes: as for SIGINT below."},
        {signalStatusBase + 2,
         {K::Stopped},
         "SIGINT ended the session in order",
         "SIGINT ended the session in order, outside a terminal (at one, Ctrl-C interrupts the "
         "running statement instead): the run of ticks stopped between two ticks, the plugin "
         "and the module were unloaded, and the output ends with a whole line."},
        {signalStatusBase + 15,
         {K::Stopped},
         "SIGTERM ended the session in order",
         "SIGTERM ended the session in order, likewise."},
    };
    return all;
}

int exitStatus(const Verdict& verdict) {
    // Settled before the table search, which would stop at the first Stopped row and give 129 for
    // every signal. Signals 1 to 127 give 129 to 255; any other number gives 2.
    if (verdict.kind == K::Stopped) {
        // A number no signal has, read from a page a child wrote, is a fault.
        return verdict.signal > 0 && verdict.signal < signalStatusBase
                   ? signalStatusBase + verdict.signal
                   : exitStatus(Verdict::of(K::Usage));
    }
    for (const ExitForm& form : exitForms()) {
        if (std::find(form.kinds.begin(), form.kinds.end(), verdict.kind) != form.kinds.end()) {
            return form.status;
        }
    }
    // Every kind has its row; a kind read from another process that is none is its fault.
    return exitStatus(Verdict::of(K::Usage));
}

std::string signalName(int signal) {
    for (const ExitForm& form : exitForms()) {
        // Without the check for a positive number, -128 would match the row of status 0 and return
        // the first word of its usage text. Signal 2 matches 130 and gives "SIGINT"; signal 9 has
        // no row and gives "signal 9".
        if (signal > 0 && form.status == signalStatusBase + signal) {
            return std::string(form.usage.substr(0, form.usage.find(' ')));
        }
    }
    return "signal " + std::to_string(signal);
}

bool fails(const Verdict& verdict) {
    return exitStatus(verdict) != exitStatus(Verdict::of(K::Held));
}

Verdict decisive(const Verdicts& verdicts) {
    const auto worst =
        std::max_element(verdicts.begin(), verdicts.end(), [](const Verdict& a, const Verdict& b) {
            // Strictly less, so among equally bad verdicts the earliest is kept: a malformed line
            // before an unusable file stays the decisive one.
            return badness(a) < badness(b);
        });
    return worst == verdicts.end() ? Verdict::of(K::Held) : *worst;
}

int exitStatus(const Verdicts& verdicts) {
    return exitStatus(decisive(verdicts));
}

} // namespace orbflick::host
