// The explainer's runs, fed the host calls of ticks that no session can line up in one
// statement: ticks on which no shot ran between shots that did. The counter is the host's,
// handed in as the host would count it.
#include "engine/explain.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace orbflick::host;

namespace {

using standin::Call;
using standin::Op;
using standin::Target;

// The calls of a tick that found a car, without a shot (jump released).
const std::vector<Call> noShot{{Op::IsValid, Target::Car, 1, "", "true"}};
// ... with a shot that stopped at free play.
const std::vector<Call> notInFreeplay{{Op::IsValid, Target::Car, 1, "", "true"},
                                      {Op::IsInFreeplay, Target::None, 0, "", "false"}};
// ... with a shot that passed every test the host is asked about.
const std::vector<Call> everyTestPassed{{Op::IsValid, Target::Car, 1, "", "true"},
                                        {Op::IsInFreeplay, Target::None, 0, "", "true"},
                                        {Op::IsValid, Target::Server, 2, "", "true"},
                                        {Op::IsValid, Target::Ball, 3, "", "true"},
                                        {Op::IsValid, Target::Car, 4, "", "true"},
                                        {Op::GetNumWheelContacts, Target::Car, 4, "", "4"},
                                        {Op::AnyWheelTouchingGround, Target::Car, 4, "", "false"}};

// Tick n, with the counter as the host has it before the tick counts (every tick here found a
// car, so it is n - 1 from the start).
void tick(ShotExplainer& explainer, const std::vector<Call>& calls, std::int64_t n) {
    explainer.begin();
    for (const Call& call : calls) {
        explainer.onCall(call);
    }
    explainer.end(false, n, static_cast<std::int32_t>(n - 1));
}

TEST(ExplainRuns, TicksWithoutAShotNeitherBreakNorJoinARun) {
    std::ostringstream out;
    ShotExplainer explainer(out);
    tick(explainer, notInFreeplay, 1);
    tick(explainer, notInFreeplay, 2);
    tick(explainer, noShot, 3);
    tick(explainer, notInFreeplay, 4);
    tick(explainer, noShot, 5);
    explainer.flush();
    EXPECT_EQ(out.str(), "[host] no push on ticks 1 to 4: not in free play\n");
}

TEST(ExplainRuns, TheCooldownCountsOnThroughTicksWithoutAShot) {
    std::ostringstream out;
    ShotExplainer explainer(out);
    tick(explainer, everyTestPassed, 1);
    tick(explainer, noShot, 2);
    tick(explainer, noShot, 3);
    tick(explainer, everyTestPassed, 4);
    tick(explainer, notInFreeplay, 5);
    explainer.flush();
    EXPECT_EQ(out.str(), "[host] no push on ticks 1 to 4: cooldown: 0 to 3 of 500 counted ticks\n"
                         "[host] no push on tick 5: not in free play\n");
}

TEST(ExplainRuns, ACommandIsToldAlone) {
    std::ostringstream out;
    ShotExplainer explainer(out);
    tick(explainer, notInFreeplay, 1);
    explainer.begin();
    explainer.onCall(notInFreeplay[1]);
    explainer.end(true, 1, 1);
    tick(explainer, notInFreeplay, 2);
    explainer.flush();
    explainer.flush();
    EXPECT_EQ(out.str(), "[host] no push on tick 1: not in free play\n"
                         "[host] no push by command after tick 1: not in free play\n"
                         "[host] no push on tick 2: not in free play\n");
}

} // namespace
