// Every fallible host call of a pushing tick, a command push and onLoad is made to throw in
// turn. The clean run's journal says which calls there are; the rules say what must hold.
#include "session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using testing::ElementsAreArray;

namespace {

using Lines = std::vector<std::string>;
using standin::Call;
using standin::Op;

// The wrappers calls [0, end) obtained, released last obtained first.
Lines releasesAfter(const std::vector<Call>& calls, std::size_t end) {
    static const std::map<std::string, std::string> destructor = {
        {"car", "CarWrapper::~CarWrapper "},
        {"ball", "BallWrapper::~BallWrapper "},
        {"server", "ServerWrapper::~ServerWrapper "}};
    Lines held;
    for (std::size_t i = 0; i < end; ++i) {
        const std::string& r = calls[i].result;
        if (const auto hash = r.find('#'); hash != std::string::npos) {
            held.push_back(destructor.at(r.substr(0, hash)) + r);
        }
    }
    return Lines(held.rbegin(), held.rend());
}

std::size_t countBefore(const std::vector<Call>& calls, std::size_t end, Op op) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < end; ++i) {
        n += calls[i].op == op ? 1 : 0;
    }
    return n;
}

struct Sweep {
    const char* name;
    std::function<void(Session&)> arrange;
    std::function<void(Session&)> action;
    // What must hold after the fault in calls[i] (the clean run's journal).
    std::function<void(Session&, const std::vector<Call>&, std::size_t)> afterFault;
    // With the fault gone the plugin goes on working.
    std::function<void(Session&)> goesOn;
};

void pressedAt500(Session& s) {
    s.pressBall();
    s.ticks() = 500;
}

// A push, or a failure in logging after it, leaves the counter where it was; only a failure
// while logging comes after the velocity is written, and that velocity stays.
void shotFaultState(Session& s, const std::vector<Call>& clean, std::size_t i) {
    EXPECT_EQ(s.ticks(), 500);
    const bool written = countBefore(clean, i, Op::SetVelocity) > 0;
    EXPECT_EQ(s.world.scene.ball->velocity.x, written ? 610.0F : 10.0F);
    EXPECT_EQ(s.world.console().size(), 1U); // the greeting only
}

void pushesAgain(Session& s, const std::function<void(Session&)>& action) {
    s.world.scene.ball->velocity = {10, 20, 30};
    action(s);
    EXPECT_EQ(s.world.scene.ball->velocity.x, 610.0F);
    EXPECT_EQ(s.world.console().back(), shotLine);
}

const auto tick = [](Session& s) { s.tick(); };
const auto command = [](Session& s) { s.command({"now"}); };

const Sweep sweeps[] = {
    {"PushingTick",
     [](Session& s) {
         s.loadPlugin();
         pressedAt500(s);
     },
     tick, shotFaultState, [](Session& s) { pushesAgain(s, tick); }},
    {"CommandPush",
     [](Session& s) {
         s.loadPlugin();
         pressedAt500(s);
         s.world.scene.car->inputFlags = 0;
     },
     command, shotFaultState, [](Session& s) { pushesAgain(s, command); }},
    {"OnLoad",
     [](Session& s) {
         s.makePlugin();
         pressedAt500(s);
     },
     [](Session& s) { (**s.module->getPlugin()).onLoad(); },
     [](Session& s, const std::vector<Call>& clean, std::size_t i) {
         // The log channel is set first and stays set; what was registered stays registered.
         EXPECT_EQ(s.world.cvarManagerUseCount(), 3);
         EXPECT_EQ(s.world.console().size(), countBefore(clean, i, Op::Log));
         EXPECT_EQ(s.world.commands().size(), countBefore(clean, i, Op::RegisterNotifier));
         EXPECT_EQ(s.world.hooks().size(), countBefore(clean, i, Op::HookEvent));
     },
     [](Session& s) {
         s.world.dropRegistrations();
         (**s.module->getPlugin()).onLoad();
         pushesAgain(s, tick);
     }},
};

class FaultSweep : public testing::TestWithParam<Sweep> {};

TEST_P(FaultSweep, EachCallThrowsInTurnAndEverythingIsReleasedInOrder) {
    const Sweep& sweep = GetParam();
    std::vector<Call> clean;
    {
        Session s;
        sweep.arrange(s);
        s.startJournal();
        sweep.action(s);
        clean = s.world.journal();
    }
    std::map<Op, unsigned> seen;
    std::size_t swept = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const Op op = clean[i].op;
        if (!standin::isFallible(op)) {
            continue;
        }
        const unsigned nth = ++seen[op];
        SCOPED_TRACE("fault in call " + std::to_string(i) + ": " + clean[i].text());
        Session s;
        sweep.arrange(s);
        s.startJournal();
        s.world.failOn(op, nth);

        try {
            sweep.action(s);
            ADD_FAILURE() << "no exception reached the caller";
        } catch (const standin::HostFault& fault) {
            EXPECT_EQ(fault.op(), op);
            EXPECT_EQ(std::string(fault.what()),
                      "injected fault in " + std::string(standin::opName(op)));
        }

        Lines expected;
        for (std::size_t j = 0; j < i; ++j) {
            expected.push_back(clean[j].text());
        }
        Call thrown = clean[i];
        thrown.threw = true;
        expected.push_back(thrown.text());
        for (std::string& release : releasesAfter(clean, i)) {
            expected.push_back(std::move(release));
        }
        EXPECT_THAT(s.world.journalTexts(), ElementsAreArray(expected));
        EXPECT_EQ(s.world.liveWrappers(), 0);
        sweep.afterFault(s, clean, i);
        sweep.goesOn(s);
        ++swept;
    }
    EXPECT_GE(swept, 3U);
}

INSTANTIATE_TEST_SUITE_P(Paths, FaultSweep, testing::ValuesIn(sweeps),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
