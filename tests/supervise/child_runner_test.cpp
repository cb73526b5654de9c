// The child runner with small children (this test program started again, doing what its first
// argument names) and with the host itself playing a scenario with its output kept.
#include "supervise/child_process.h"
#include "supervise/child_runner.h"
#include "supervise/wire.h"

#include "runner_children.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace orbflick::host;
using K = Verdict::Kind;

namespace {

// Leaves the program to start at its default; the host session below sets its own.
ChildRun child(std::vector<std::string> arguments, bool capture = false) {
    ChildRun run;
    run.start.arguments = std::move(arguments);
    run.start.capture = capture;
    return run;
}

// ---- the tests ------------------------------------------------------------------------------

TEST(ChildRunner, TellsEachWayAChildEnds) {
    // The event says what the runner noticed and the end says how the process went, so a hang is
    // Hung and then Killed by the runner. A child that leaves without a readable verdict, such as
    // "exit 7", gives its status and no verdict.
    const struct {
        std::vector<std::string> arguments;
        ChildEvent::Kind event;
        ChildEnd::Kind end;
        std::optional<K> verdict; // the session's own
        std::string says;         // in the crash, the hang, or the verdict's message
        int status = 0;
    } cases[] = {
        {{"echo", "3"}, ChildEvent::Kind::Ended, ChildEnd::Kind::Exited, K::ExpectationFailed, ""},
        {{"exit", "7"}, ChildEvent::Kind::Ended, ChildEnd::Kind::Exited, std::nullopt, "", 7},
        {{"abort", ""}, ChildEvent::Kind::Ended, ChildEnd::Kind::Crashed, std::nullopt, "SIGABRT"},
        {{"hang", ""},
         ChildEvent::Kind::Hung,
         ChildEnd::Kind::Killed,
         std::nullopt,
         "the plugin did not return within 1 s"},
        // A page that names no kind: the runner's own verdict, with why.
        {{"echo", "200"},
         ChildEvent::Kind::Ended,
         ChildEnd::Kind::Exited,
         K::Usage,
         "the session's end cannot be read from its page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        ChildRun run = child(c.arguments);
        // Keeps the hanging case short, and is the "1 s" in its message.
        run.timeoutSeconds = 1;
        ChildRunner runner(run);
        runner.send("e");
        const ChildEvent event = runner.next();
        EXPECT_EQ(event.kind, c.event);
        EXPECT_EQ(event.end.kind, c.end);
        EXPECT_EQ(event.end.status, c.status);
        // An assertion that ends the test, because the lines below read the verdict.
        ASSERT_EQ(event.verdict.has_value(), c.verdict.has_value());
        if (c.verdict) {
            EXPECT_EQ(event.verdict->kind, *c.verdict);
        }
        // One text for each way of ending: the verdict's message, or else what the hang and the
        // crash say.
        const std::string said =
            event.verdict ? event.verdict->message : event.hang + event.end.crash;
        // The text must begin with what is expected. An empty expectation is found at 0 in any
        // text, so those rows leave the message unchecked.
        EXPECT_EQ(said.find(c.says), 0U) << said;
        EXPECT_TRUE(runner.gone());
        // The end is not used up by reading it, so a caller may ask again.
        EXPECT_EQ(runner.next().kind, c.event) << "asked again, the same end";
    }
}

TEST(ChildRunner, SeveralChildrenAtOnceManyTimesOverEachAnswersItsOwn) {
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<ChildRunner>> runners;
        for (std::uint32_t kind = 0; kind < 4; ++kind) {
            runners.push_back(std::make_unique<ChildRunner>(child({"echo", std::to_string(kind)})));
        }
        // Bytes run from 'f' to 'k' once the index is added, which keeps clear of 'e', the byte
        // that ends an echo child. With 'g', runner 2 is sent 'i' and must answer 'j'.
        for (char byte = 'f'; byte < 'i'; ++byte) {
            // Sends to all before reading from one, so four answers are outstanding at once. Each
            // differs by its runner's index, and a mixed-up answer would show.
            for (std::size_t i = 0; i < runners.size(); ++i) {
                runners[i]->send(std::string(1, static_cast<char>(byte + i)));
            }
            for (std::size_t i = 0; i < runners.size(); ++i) {
                const ChildEvent answer = runners[i]->next();
                ASSERT_EQ(answer.kind, ChildEvent::Kind::Byte);
                EXPECT_EQ(answer.byte, byte + i + 1);
            }
        }
        for (std::uint32_t kind = 0; kind < 4; ++kind) {
            EXPECT_FALSE(runners[kind]->gone());
            runners[kind]->send("e");
            const ChildEvent end = runners[kind]->next();
            ASSERT_TRUE(end.verdict.has_value());
            // Each child ends with the kind it was started with, so the verdicts too must come
            // from separate pages.
            EXPECT_EQ(end.verdict->kind, static_cast<K>(kind));
        }
    }
}

TEST(ChildRunner, KeepsAllAChildWritesOrAsMuchAsItIsToldAndNeverStallsIt) {
    constexpr std::size_t size = std::size_t{4} << 20U; // far more than a pipe holds
    {
        // The child writes 4 MiB to its output and a quarter of that to its error. The runner has
        // to read both while it waits, or the child would block on a full pipe and not end.
        ChildRunner runner(child({"write", std::to_string(size)}, true));
        const ChildEvent event = runner.next();
        ASSERT_TRUE(event.verdict.has_value());
        EXPECT_EQ(event.verdict->kind, K::Held);
        EXPECT_FALSE(runner.output().cut);
        // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of text.
        EXPECT_TRUE(runner.output().text == pattern(size, 'a')) << runner.output().text.size();
        EXPECT_TRUE(runner.error().text == pattern(size / 4, 'A')) << runner.error().text.size();
    }
    ChildRun run = child({"write", std::to_string(size)}, true);
    // The limit holds for each stream by itself. What goes past it must still be read and dropped,
    // since the child is expected to end as usual.
    run.start.captureLimit = 1000;
    ChildRunner runner(run);
    EXPECT_EQ(runner.next().kind, ChildEvent::Kind::Ended);
    EXPECT_EQ(runner.output().text, pattern(1000, 'a'));
    EXPECT_TRUE(runner.output().cut);
    EXPECT_EQ(runner.error().text.size(), 1000U);
    EXPECT_TRUE(runner.error().cut);

    // Output that never ends hides no hang, and what is kept of it stays bounded.
    ChildRun flood = child({"flood", ""}, true);
    flood.start.captureLimit = 1000;
    flood.timeoutSeconds = 1;
    ChildRunner flooding(flood);
    // The child keeps writing, so output must not count as a sign of progress that puts off the
    // timeout.
    const ChildEvent hung = flooding.next();
    EXPECT_EQ(hung.kind, ChildEvent::Kind::Hung);
    EXPECT_EQ(flooding.output().text, pattern(1000, 'a'));
}

TEST(ChildRunner, PlaysAHostSessionWithItsOutputKept) {
    const std::string text = "freeplay on\ngamestate on\nball at 3 4 0\ncar at 0 0 0\n"
                             "car wheels 4\ncar ground no\njump on\n"
                             "expect log \"Point your belly to the ball and Jump!\"\ntick 501\n"
                             "expect log \"I'm shooting!\"\n";
    ChildRun run;
    run.start.program = ORBFLICK_HOST_PATH;
    run.start.arguments = {"--module", ORBFLICK_MODULE_PATH, "flick.scenario"};
    run.start.capture = true;
    run.timeoutSeconds = 10;
    ChildRunner runner(run);
    // The scenario's text is handed over through the pipe under the name that the arguments give.
    runner.send(wire::handOver(0, {sourceFromText("flick.scenario", text)}));
    const ChildEvent event = runner.next();
    // If there is no verdict, what the child wrote to its error is the best hint, so it is
    // printed.
    ASSERT_TRUE(event.verdict.has_value()) << runner.error().text;
    EXPECT_EQ(event.verdict->kind, K::Held);
    EXPECT_NE(runner.output().text.find("I'm shooting!"), std::string::npos)
        << runner.output().text;
    EXPECT_EQ(runner.error().text, "");

    // The same session with an expectation it fails: the child says so on its own error.
    ChildRunner failing(run);
    failing.send(wire::handOver(
        0, {sourceFromText("flick.scenario", text + "expect ball velocity 0 0 0\n")}));
    const ChildEvent failed = failing.next();
    ASSERT_TRUE(failed.verdict.has_value());
    EXPECT_EQ(failed.verdict->kind, K::ExpectationFailed);
    EXPECT_NE(failing.error().text.find("flick.scenario:11:"), std::string::npos)
        << failing.error().text;
}

} // namespace

int main(int argc, char** argv) {
    // Checked before the test framework starts. A child that went on to run the tests would start
    // children of its own.
    if (std::getenv(childVariable) != nullptr) {
        // Missing arguments become empty strings, so no null pointer is passed on.
        return playRunnerChild(argc > 1 ? argv[1] : "", argc > 2 ? argv[2] : "");
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
