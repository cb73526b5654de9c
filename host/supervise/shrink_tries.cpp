/*
 * Plays a list of statements in a supervised child process and reduces how it ended to a form that
 * two runs can be compared by. The shrink loop hands each smaller candidate to the same play step
 * and keeps it only when its end matches the first one. An end comes either from a verdict the
 * child sent or, when it sent none, from its exit, its sanitizer report and the page it left
 * behind. While a child runs, its page is lent to the interrupt handling, and it must be taken
 * back before the child is destroyed.
 */
#include "supervise/shrink_tries.h"

#include "language/language.h"
#include "language/sources.h"
#include "session/interrupts.h"
#include "standin/ops.h"
#include "supervise/journal.h"
#include "supervise/sanitizer_report.h"
#include "supervise/wire.h"
#include "verdict/status.h"

namespace orbflick::host {

namespace {

// What a try's child may write before it is cut: its output is dropped, and how it ended
// comes as data over the link.
constexpr std::size_t tryOutputLimit = std::size_t{64} << 10U;

// A failure the child told of: at which of the file's statements, when its place names one.
TryEnd failedEnd(const Verdict& told, const Source& file) {
    TryEnd end;
    end.kind = TryEnd::Kind::Failed;
    end.verdict = Verdict::failure(told.kind, told.where, told.message);
    for (const Statement& statement : file.statements) {
        if (statement.where == told.where) {
            end.statement = statement.kind;
            return end;
        }
    }
    // Outside the statements: `onUnload`, or no place at all.
    end.place = told.where;
    return end;
}

TryEnd unplayable(Verdict verdict) {
    TryEnd end;
    end.kind = TryEnd::Kind::Unplayable;
    end.verdict = std::move(verdict);
    return end;
}

} // namespace

// The sanitizer's report is asked before the exit status: a child that exits with status 1 after
// reporting "AddressSanitizer: heap-use-after-free" counts as Crashed with that cause, not as
// EndedProcess with "1". A hang comes before both.
UnaskedEnd unaskedEnd(const ChildEvent& event) {
    if (event.kind == ChildEvent::Kind::Hung) {
        return {Verdict::Kind::Hung, event.hang, ""};
    }
    std::optional<std::string> crash = sanitizerCause(event.sanitizerReport);
    if (!crash && event.end.kind == ChildEnd::Kind::Crashed) {
        crash = event.end.crash;
    }
    if (crash) {
        return {Verdict::Kind::Crashed, "the plugin crashed (" + *crash + ")", *crash};
    }
    const std::string status = std::to_string(event.end.status);
    return {Verdict::Kind::EndedProcess, "the plugin ended the process (status " + status + ")",
            status};
}

TryEnd crashEnd(const ChildEvent& event, const CrashScene& scene) {
    const UnaskedEnd unasked = unaskedEnd(event);
    const Verdict::Kind kind = unasked.kind;
    TryEnd end;
    end.kind = kind == Verdict::Kind::Crashed ? TryEnd::Kind::Crashed
               : kind == Verdict::Kind::Hung  ? TryEnd::Kind::Hung
                                              : TryEnd::Kind::EndedProcess;
    end.verdict = crashVerdict(scene, kind);
    end.how = unasked.how;
    // The page may hold a statement that could not be read; the fixed text in `place` then keeps
    // this end from matching one with no statement at all.
    if (scene.statement) {
        end.statement = scene.statement->kind;
    } else if (scene.statementUnread) {
        end.place = "a statement the page does not name";
    }
    end.step = scene.step;
    end.lastHostCall = scene.lastHostCall;
    end.frames = event.frames;
    return end;
}

// An equivalence for failing ends only: two Held or two Unplayable ends are never the same way, so
// such a try can't be accepted as a smaller form.
bool sameWay(const TryEnd& a, const TryEnd& b) {
    if (a.kind != b.kind || a.statement != b.statement || a.place != b.place) {
        return false;
    }
    switch (a.kind) {
    case TryEnd::Kind::Held:
    case TryEnd::Kind::Unplayable:
        return false;
    case TryEnd::Kind::Failed:
        // What it expected and what it found too: a form that fails an expectation only
        // because a statement it needs went would fail with the right plugin as well.
        return a.verdict.kind == b.verdict.kind && a.verdict.message == b.verdict.message;
    case TryEnd::Kind::Crashed:
    case TryEnd::Kind::EndedProcess:
    case TryEnd::Kind::Hung:
        // The step decides only where no statement is known; the statements were already found
        // equal above. Frames are left out of the comparison.
        return a.how == b.how && (a.statement || a.step == b.step) &&
               a.lastHostCall == b.lastHostCall;
    }
    return false;
}

std::string crashWay(const TryEnd& end) {
    std::string what;
    switch (end.kind) {
    case TryEnd::Kind::Crashed:
        what = "crash by ";
        break;
    case TryEnd::Kind::EndedProcess:
        what = "ended process with status ";
        break;
    case TryEnd::Kind::Hung:
        what = "hang ";
        break;
    default:
        return {};
    }
    std::string where;
    if (end.statement) {
        for (const std::string_view word : language::formOf(*end.statement).words) {
            where += (where.empty() ? "" : " ") + std::string(word);
        }
        where = "at `" + where + "`";
    } else {
        where = "at step " + std::to_string(static_cast<std::uint32_t>(end.step));
    }
    if (!end.place.empty()) {
        where += " in " + end.place;
    }
    // The low part is the operation's number plus one, so 3 names operation 2 and 0 is no call.
    // With only the under-way bit set, the value is not zero but `call` is, which reads as unread.
    const std::uint32_t call = end.lastHostCall & ~standin::callUnderWay;
    const std::string last = end.lastHostCall == 0 ? "no host call"
                             : call == 0 || call > standin::opCount
                                 ? "an unread host call"
                                 : std::string(standin::opName(static_cast<standin::Op>(call - 1)));
    return what + end.how + " " + where + ", last host call " + last;
}

TryEnd playTry(const std::vector<Statement>& statements, const TryPlan& plan) {
    std::string text;
    for (std::size_t i = 0; i < plan.headerLines; ++i) {
        text += "#\n";
    }
    for (const Statement& statement : statements) {
        text += toText(statement);
        text += '\n';
    }
    std::vector<Source> sources;
    try {
        sources.push_back(sourceFromText(plan.name, text));
    } catch (const ScenarioError& e) {
        return unplayable(Verdict::failure(Verdict::Kind::Malformed, "", e.what()));
    }

    ChildRun run;
    run.start.program = plan.program;
    run.start.arguments = {"--module",  plan.modulePath,
                           "--timeout", std::to_string(plan.timeoutSeconds),
                           "--",        plan.name};
    run.start.capture = true;
    run.start.captureLimit = tryOutputLimit;
    run.timeoutSeconds = plan.timeoutSeconds;
    // What a crashed try leaves in its temporary folder goes with it.
    run.ownTemporaryFolder = true;
    ChildRunner child(run);
    child.send(wire::handOver(0, sources));
    heedInterrupts(&child.page(), false, false);
    ChildEvent event = child.next();
    while (event.kind == ChildEvent::Kind::Byte) {
        event = child.next(); // a file alone asks for no line: nothing it sends means anything
    }
    // The page goes with the child.
    heedInterrupts(nullptr, false, false);

    // A verdict the child sent settles the try; the page is read only when there is none.
    if (event.verdict) {
        const Verdict::Kind kind = event.verdict->kind;
        if (!fails(*event.verdict)) {
            return TryEnd{};
        }
        if (kind == Verdict::Kind::ExpectationFailed || kind == Verdict::Kind::PluginFailed) {
            return failedEnd(*event.verdict, sources.front());
        }
        // Other failing verdicts are no failure to shrink. Stopped keeps the child's verdict
        // whole, where failedEnd carries over just its kind, place and message.
        TryEnd end = failedEnd(*event.verdict, sources.front());
        end.kind = TryEnd::Kind::Unplayable;
        if (kind == Verdict::Kind::Stopped) {
            end.verdict = *event.verdict;
        }
        return end;
    }
    // An exit while the page still says Starting means that no statement was reached, so there is
    // nothing to shrink.
    if (event.kind == ChildEvent::Kind::Ended && event.end.kind == ChildEnd::Kind::Exited &&
        child.page().step.seen() == Progress::Step::Starting) {
        return unplayable(Verdict::failure(Verdict::Kind::Usage, "",
                                           "cannot start the session (status " +
                                               std::to_string(event.end.status) + ")"));
    }
    // The journal keeps a reference to `sources`, which must outlive it. Source 0 is the one
    // handed over above, with no random session and no standard input.
    Journal journal(sources, std::nullopt);
    journal.start(0);
    const CrashReading reading = journal.read(child.page(), unaskedEnd(event).what);
    return crashEnd(event, reading.scene);
}

ShrunkTries shrinkTries(std::vector<Statement> statements, const TryEnd& first, const TryPlan& plan,
                        std::chrono::seconds time) {
    // Requests are compared with the count at entry, so one heard before this call does not end
    // the shrinking.
    const unsigned heard = requestsHeard();
    const auto stopped = [heard] { return requestsHeard() != heard; };
    ShrunkTries result;
    // Stands if no candidate is accepted: the result then describes the statements as they were
    // given.
    result.smallest = first;
    ShrinkLimits limits;
    limits.time = time;
    limits.stopRequested = stopped;
    result.shrunk = shrinkStatements(
        std::move(statements),
        [&](const std::vector<Statement>& candidate) {
            TryEnd end = playTry(candidate, plan);
            // A try that a stop cut short proves nothing, whatever it ended as.
            if (stopped() || !sameWay(end, first)) {
                return false;
            }
            // Replaced only on acceptance, so the verdict and frames belong to the last accepted
            // candidate and its line numbers, not to the last one tried.
            result.smallest = std::move(end);
            return true;
        },
        limits);
    return result;
}

} // namespace orbflick::host
