// `show` prints a world as statements: played back into a fresh session, they build the same
// world, the car's and the ball's kept properties included, and it shows the same.
#include "engine/plugin_host.h"
#include "language/scenario.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace orbflick::host;

namespace {

// out comes before host because members are built in declaration order and the host is constructed
// with that stream.
struct World {
    std::ostringstream out;
    PluginHost host{out, false};

    // Stops at the first statement that is not held. The ASSERT needs a void function and returns
    // from play alone, so the calling test runs on with the world half built, already marked as
    // failed.
    void play(const std::string& text) {
        for (const Statement& s : parseScenario(text, "t")) {
            ASSERT_EQ(host.run(s).kind, Verdict::Kind::Held) << toText(s);
        }
    }
    std::string shown() {
        // Drops what earlier statements or an earlier show wrote, so the result is the text of
        // this one show.
        out.str("");
        host.show();
        return out.str();
    }
};

// Bytes rather than ==, under which -0 would equal 0 and a NaN would differ even from its own
// copy; the cases below hold both.
bool sameVector(const Vector& a, const Vector& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Field by field, to the bit: what `show` printed is not trusted to judge itself.
void expectSameScene(const standin::Scene& a, const standin::Scene& b, const char* name) {
    EXPECT_EQ(a.freeplay, b.freeplay) << name;
    EXPECT_EQ(a.gameState, b.gameState) << name;
    // These two must end the comparison on a mismatch: the blocks below test only a before
    // dereferencing both. With a body absent on both sides its fields go uncompared here.
    ASSERT_EQ(a.ball.has_value(), b.ball.has_value()) << name;
    ASSERT_EQ(a.car.has_value(), b.car.has_value()) << name;
    if (a.ball) {
        EXPECT_TRUE(sameVector(a.ball->location, b.ball->location)) << name;
        EXPECT_TRUE(sameVector(a.ball->velocity, b.ball->velocity)) << name;
    }
    if (a.car) {
        EXPECT_TRUE(sameVector(a.car->location, b.car->location)) << name;
        EXPECT_EQ(a.car->inputFlags, b.car->inputFlags) << name;
        EXPECT_EQ(a.car->wheelContacts, b.car->wheelContacts) << name;
        EXPECT_EQ(a.car->wheelOnGround, b.car->wheelOnGround) << name;
    }
}

struct Case {
    const char* name;
    const char* statements;
};

// 16777217 is 2^24 + 1, which no float holds, so a world's text is compared with another world's
// text and never with the statements written here. A later test picks the third case by its index,
// so keep the order.
const Case cases[] = {
    {"the start", ""},
    {"everything present",
     "freeplay on\ngamestate on\nball at 3 4 0\nball velocity 10 20 30\ncar at 1 -2.5 300\n"
     "car wheels 4\ncar ground yes\njump on\n"},
    {"both away, keeping what they had",
     "ball at 1 2 3\nball velocity -0 1e-45 inf\nball none\ncar at 1 1 1\ncar wheels 3\n"
     "jump on\ncar none\ncar ground yes\n"},
    {"set before they ever came", "ball velocity 5 6 7\njump on\ncar wheels 1\n"},
    {"numbers at the edges",
     "ball at nan -inf 3.4028235e38\nball velocity 0.1 -1.17549435e-38 16777217\n"
     "car at -0 1e-45 0.3\ngamestate on\n"},
};

TEST(Show, PlayedBackIntoAFreshSessionBuildsAndShowsTheSameWorld) {
    for (const Case& c : cases) {
        World first;
        first.play(c.statements);
        const std::string shown = first.shown();
        World second;
        second.play(shown);
        // The whole text is played, "#" remarks included. Its tick and push counts can match
        // because no case ticks.
        EXPECT_EQ(second.shown(), shown) << c.name;
        expectSameScene(first.host.world().scene, second.host.world().scene, c.name);
        // What an absent body keeps shows once it is back.
        const std::string back = "ball at 0 0 0\ncar at 0 0 0\n";
        // Both get the same locations, since the text of an absent body leaves out where it was;
        // what can still differ is the velocity, wheels, ground and jump it kept.
        first.play(back);
        second.play(back);
        expectSameScene(first.host.world().scene, second.host.world().scene, c.name);
    }
}

TEST(Show, AnAbsentBodyShowsWhatItKeeps) {
    World world;
    world.play(cases[2].statements);
    // The ball's 1 2 3 is gone while its velocity stays, and "car ground yes" counts though it
    // came after "car none".
    EXPECT_EQ(world.shown(),
              "freeplay off\n"
              "gamestate off\n"
              "ball none  # keeps the line below for when it comes back\n"
              "ball velocity -0 1e-45 inf\n"
              "car none  # keeps the lines below for when it comes back\n"
              "car wheels 3\n"
              "car ground yes\n"
              "jump on\n"
              "# ticks delivered: 0\n"
              "# counted ticks: 0 of 500 (ticks on which the plugin found a car, since the "
              "module was loaded or the last push)\n"
              "# pushes: 0\n"
              "# module: none; plugin: not loaded\n"
              "# faults armed: none\n"
              "# console lines not yet checked: 0\n");
}

} // namespace
