// How the engine says a statement ended: returned, never written to a stream of its own.
#include "engine/plugin_host.h"
#include "language/scenario.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

using namespace orbflick::host;
using K = Verdict::Kind;

namespace {

// A world where every condition of a push holds, up to the statement under test.
const std::vector<std::string> readyToShoot{"freeplay on",  "gamestate on", "ball at 3 4 0",
                                            "car at 0 0 0", "car wheels 4", "jump on"};

class EngineVerdicts : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host.open(ORBFLICK_MODULE_PATH).kind, K::Held);
        for (const std::string& line : readyToShoot) {
            ASSERT_EQ(play(line).kind, K::Held) << line;
        }
        out.str("");
    }
    Verdict play(const std::string& line) {
        return host.run(*parseStatement(line, "t:" + std::to_string(++number)));
    }

    std::ostringstream out;
    PluginHost host{out, false};
    int number = 0;
};

} // namespace

TEST_F(EngineVerdicts, APluginFailingInARunOfTicksSaysWhereAndOnWhichTick) {
    // The first tick shoots and asks for the car twice, once to look and once to push; the
    // third ask is on the second tick.
    ASSERT_EQ(play("fault GetLocalCar 3").kind, K::Held);
    const Verdict verdict = play("tick 10");
    EXPECT_EQ(verdict.kind, K::PluginFailed);
    EXPECT_EQ(verdictLine(verdict),
              "t:8: the plugin failed: injected fault in GameWrapper::GetLocalCar");
    EXPECT_EQ(verdict.source, "t");
    EXPECT_EQ(verdict.line, 8);
    EXPECT_EQ(verdict.statement, "tick 10");
    EXPECT_EQ(verdict.tick, 2);
    EXPECT_EQ(verdict.ticks, 10);
    // The failure is no line of the session's output.
    EXPECT_EQ(out.str().find("failed"), std::string::npos) << out.str();
}

TEST_F(EngineVerdicts, RequestsEndARunOfTicksBetweenTwoTicks) {
    host.progress().request.set(Progress::Request::Interrupt);
    const Verdict interrupted = play("tick 5");
    EXPECT_EQ(interrupted.kind, K::Interrupted);
    EXPECT_EQ(interrupted.tick, 0);
    EXPECT_EQ(interrupted.ticks, 5);
    EXPECT_EQ(out.str(), "[host] interrupted at tick 0 of 5\n");
    EXPECT_EQ(host.progress().request.get(), Progress::Request::None); // heard once

    host.progress().signal.set(SIGTERM);
    host.progress().request.set(Progress::Request::Stop);
    const Verdict stopped = play("tick 5");
    EXPECT_EQ(stopped.kind, K::Stopped);
    EXPECT_EQ(stopped.signal, SIGTERM);
    EXPECT_EQ(stopped.where, "t:8");
}

TEST_F(EngineVerdicts, LifecycleStatementsThatDoNotFitAreFailedExpectations) {
    const struct {
        const char* line;
        K kind;
        const char* said;
    } steps[] = {
        {"plugin load", K::ExpectationFailed, "t:7: the plugin is already loaded"},
        {"plugin unload", K::Held, ""},
        {"plugin unload", K::ExpectationFailed, "t:9: the plugin is not loaded"},
        {"quit", K::Quit, "t:10"},
        {"module reload", K::Held, ""},
    };
    for (const auto& step : steps) {
        const Verdict verdict = play(step.line);
        EXPECT_EQ(verdict.kind, step.kind) << step.line;
        EXPECT_EQ(verdictLine(verdict), step.said) << step.line;
    }
}

TEST(EngineOpen, AModuleThatCannotBeUsedIsAVerdictNotAnException) {
    std::ostringstream out;
    PluginHost host(out, false);
    const Verdict verdict = host.open("/nonexistent/OrbFlick.so");
    EXPECT_EQ(verdict.kind, K::UnusableModule);
    EXPECT_NE(verdict.message.find("/nonexistent/OrbFlick.so"), std::string::npos)
        << verdict.message;
    EXPECT_FALSE(host.moduleLoaded());
    EXPECT_EQ(host.close().kind, K::Held);
}
