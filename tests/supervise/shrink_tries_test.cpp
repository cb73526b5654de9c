// Tries of shrinking played by the host with faulty modules, each in a child of its own, and
// the one test of whether two ends are the same way.
#include "supervise/shrink_tries.h"

#include "standin/ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orbflick::host;
using K = Statement::Kind;

namespace {

// The name "test" does not reach the verdicts, which carry the name set in the plan.
std::vector<Statement> statements(const std::string& text) {
    return parseScenario(text, "test");
}

TryPlan plan(const char* module) {
    TryPlan plan;
    plan.program = ORBFLICK_HOST_PATH;
    plan.modulePath = module;
    // One second bounds the hanging module's try and is the "1 s" its verdict line quotes.
    plan.timeoutSeconds = 1;
    return plan;
}

std::uint32_t hostCall(standin::Op op) {
    // Moved up by one so that 0 is left to mean that no host call was made: the operation with
    // value 0 is recorded as 1.
    return static_cast<std::uint32_t>(op) + 1;
}

} // namespace

// Each row pairs a module with a scenario that ends in one known way, and the child's real end is
// checked in all its parts: the kind, the signal or status, the statement it was in, the last host
// call and the printed line.
TEST(ShrinkTries, TellEachWayATryEnds) {
    const struct {
        const char* module;
        std::string text;
        TryEnd::Kind end;
        std::string how;
        // The statement being played at the end, empty when the whole scenario held.
        std::optional<K> statement;
        std::uint32_t lastHostCall;
        std::string line; // the verdict's line
    } cases[] = {
        {ORBFLICK_TICK_TRAP_PATH, "freeplay on\ntick 5\n", TryEnd::Kind::Crashed,
         "SIGILL, illegal instruction", K::Tick, hostCall(standin::Op::GetLocalCar),
         "t:4: the plugin crashed (SIGILL, illegal instruction) during \"tick 5\" (tick 3 of 5); "
         "its last host call was GameWrapper::GetLocalCar"},
        {ORBFLICK_COMMAND_EXIT_PATH, "tick 1\nconsole orbflick\n", TryEnd::Kind::EndedProcess, "7",
         K::Console, hostCall(standin::Op::IsInFreeplay),
         "t:4: the plugin ended the process (status 7) during \"console orbflick\"; its last host "
         "call was GameWrapper::IsInFreeplay"},
        {ORBFLICK_TICK_HANG_PATH, "tick 4\n", TryEnd::Kind::Hung, "", K::Tick,
         hostCall(standin::Op::GetLocalCar),
         "t:3: the plugin did not return within 1 s during \"tick 4\" (tick 3 of 4); its last "
         "host call was GameWrapper::GetLocalCar"},
        {ORBFLICK_MODULE_PATH, "tick 2\nexpect log \"x\"\ntick 1\n", TryEnd::Kind::Failed, "",
         K::ExpectLog, 0,
         "t:4: expected log \"x\", but the next console line is \"Point your belly to the ball and "
         "Jump!\""},
        {ORBFLICK_MODULE_PATH, "tick 2\n", TryEnd::Kind::Held, "", std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TryPlan p = plan(c.module);
        p.name = "t";
        p.headerLines = 2; // the lines its verdict names count them
        const TryEnd end = playTry(statements(c.text), p);
        EXPECT_EQ(end.kind, c.end);
        EXPECT_EQ(end.how, c.how);
        EXPECT_EQ(end.statement, c.statement);
        // The last host call of a failed expectation is not compared, so the 0 in that row is only
        // a filler.
        if (c.end != TryEnd::Kind::Failed) {
            EXPECT_EQ(end.lastHostCall, c.lastHostCall);
        }
        // A held try has no verdict line to compare, so its row's empty text is matched with an
        // empty string.
        EXPECT_EQ(c.end == TryEnd::Kind::Held ? std::string() : verdictLine(end.verdict), c.line);
    }
}

TEST(ShrinkTries, AModuleThatCannotBeLoadedIsNoFailureToShrink) {
    const TryEnd end = playTry(statements("tick 1\n"), plan("/nonexistent/module.so"));
    EXPECT_EQ(end.kind, TryEnd::Kind::Unplayable);
    EXPECT_EQ(end.verdict.kind, Verdict::Kind::UnusableModule);
    // Even an end compared with itself is not the same way here. Otherwise a module that fails to
    // load on every try would make each shorter scenario look like a success.
    EXPECT_FALSE(sameWay(end, end));
}

// Every row compares a base end with a copy that differs in few fields, to show which of them
// count. The signal, the statement, the host call and the kind of end count for a crash; the step
// counts only when there is no statement.
TEST(ShrinkTries, TheSameWayIsTheSameSignalStatementOrStepAndHostCall) {
    TryEnd crash;
    crash.kind = TryEnd::Kind::Crashed;
    crash.how = "SIGSEGV, segmentation fault";
    crash.statement = K::Tick;
    crash.lastHostCall = hostCall(standin::Op::GetLocalCar);
    TryEnd between = crash; // outside any statement, where only the step tells
    between.statement.reset();
    between.step = Progress::Step::OnUnload;
    TryEnd failed;
    failed.kind = TryEnd::Kind::Failed;
    failed.statement = K::ExpectBallVelocity;
    // For a failed expectation the verdict's kind and message are compared, along with the
    // statement.
    failed.verdict = Verdict::failure(Verdict::Kind::ExpectationFailed, "t:9",
                                      "expected ball velocity (610, 820, 30), but it is (609.4, "
                                      "819.2, 30)");

    // Takes the end by value, so a change made for one row leaves the shared base as it was.
    const auto with = [](TryEnd end, auto change) {
        change(end);
        return end;
    };
    const struct {
        const char* what;
        TryEnd a;
        TryEnd b;
        bool same;
    } cases[] = {
        {"a crash and itself", crash, crash, true},
        {"another signal", crash,
         with(crash, [](TryEnd& e) { e.how = "SIGILL, illegal instruction"; }), false},
        {"another statement", crash, with(crash, [](TryEnd& e) { e.statement = K::Console; }),
         false},
        {"another host call", crash,
         with(crash, [](TryEnd& e) { e.lastHostCall = hostCall(standin::Op::IsInFreeplay); }),
         false},
        {"no host call", crash, with(crash, [](TryEnd& e) { e.lastHostCall = 0; }), false},
        {"a hang where it crashed", crash,
         with(crash, [](TryEnd& e) { e.kind = TryEnd::Kind::Hung; }), false},
        {"the same statement at another step is the same", crash,
         with(crash, [](TryEnd& e) { e.step = Progress::Step::Ended; }), true},
        {"the same step", between, between, true},
        {"another step", between,
         with(between, [](TryEnd& e) { e.step = Progress::Step::DeleteMe; }), false},
        {"a failure and itself at another line", failed,
         with(failed,
              [](TryEnd& e) {
                  // Removing statements moves the failing one to another line, here from 9 to 2,
                  // so the line must not count or no shorter scenario would match.
                  e.verdict.where = "t:2";
                  e.verdict.line = 2;
              }),
         true},
        {"a failure of another kind", failed,
         with(failed, [](TryEnd& e) { e.verdict.kind = Verdict::Kind::PluginFailed; }), false},
        {"a failure at another statement", failed,
         with(failed, [](TryEnd& e) { e.statement = K::ExpectLog; }), false},
        {"a failure that found something else", failed,
         with(failed,
              [](TryEnd& e) {
                  // The same statement fails with the same kind, but for another reason: there is
                  // no ball, where before its velocity was off.
                  e.verdict.message = "expected ball velocity (610, 820, 30), but there is no ball";
              }),
         false},
        {"a failure outside statements elsewhere",
         with(failed,
              [](TryEnd& e) {
                  // Both copies lose their statement, which leaves the place as the one thing that
                  // tells onUnload from deleteMe.
                  e.statement.reset();
                  e.place = "onUnload";
              }),
         with(failed,
              [](TryEnd& e) {
                  e.statement.reset();
                  e.place = "deleteMe";
              }),
         false},
        {"held is no way", TryEnd{}, TryEnd{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sameWay(c.a, c.b), c.same);
        // Compared the other way round too, as the answer must not depend on which end came first.
        EXPECT_EQ(sameWay(c.b, c.a), c.same);
    }
}
