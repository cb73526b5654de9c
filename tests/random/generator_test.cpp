// The statements a random session draws, towards the rules' edges.
#include "language/scenario.h"
#include "random/generator.h"
#include "rules/model.h"
#include "rules/rules.h"

#include <gtest/gtest.h>

using namespace orbflick::host;

namespace {

TEST(Generator, RunsOfTicksLandTheShotOnTheCountedTicksAboutTheCooldownsEnd) {
    // The car presses the ball with jump off, 300 ticks counted: a run of 200 ticks ends with
    // its shot on counted tick 499, of 201 on 500, of 202 on 501.
    ReferenceModel model;
    for (const Statement& s :
         parseScenario("freeplay on\ngamestate on\nball at 3 4 0\ncar at 0 0 0\ncar wheels 4\n"
                       "car ground no\njump off\ntick 300\n",
                       "t")) {
        model.apply(s);
    }
    ASSERT_EQ(model.counted(), 300);
    Generator generator(1);
    int landing = 0;
    for (int i = 0; i < 1000; ++i) {
        const Statement s = generator.next(model);
        if (s.kind == Statement::Kind::Tick && s.count >= 200 && s.count <= 202) {
            ++landing;
        }
    }
    // Drawn at random from 1 to 700 alone, about one in a thousand would.
    EXPECT_GE(landing, 50);
}

} // namespace
