// The stand-in's own promises that the module tests lean on.
#include "standin/world.h"

#include <gtest/gtest.h>

namespace {

TEST(Standin, AFaultFiresOnTheChosenCallOnly) {
    standin::World world;
    const auto game = world.gameWrapper();
    // Calls are counted from 1: the first passes, the second throws, and the third passes again
    // because the fault is spent.
    world.failOn(standin::Op::IsInFreeplay, 2);
    EXPECT_NO_THROW((void)game->IsInFreeplay());
    EXPECT_THROW((void)game->IsInFreeplay(), standin::HostFault);
    EXPECT_NO_THROW((void)game->IsInFreeplay());
    // DestroyCar stands for a destructor, and an exception that leaves a destructor ends the
    // program by default. The choice is refused when it is made.
    EXPECT_THROW(world.failOn(standin::Op::DestroyCar), std::invalid_argument);
}

TEST(Standin, HostObjectsThatOutliveTheWorldGoQuiet) {
    std::shared_ptr<GameWrapper> game;
    std::shared_ptr<CVarManagerWrapper> console;
    {
        standin::World world;
        // With a car in the scene, the empty result below comes from the world being gone and not
        // from there being no car.
        world.scene.car = standin::Car{};
        game = world.gameWrapper();
        console = world.cvarManager();
    }
    EXPECT_FALSE(static_cast<bool>(game->GetLocalCar()));
    // Nothing to compare: the test holds if the call returns.
    console->log("nobody listens");
}

TEST(Standin, OpNamesReadBack) {
    for (std::size_t i = 0; i < standin::opCount; ++i) {
        const auto op = static_cast<standin::Op>(i);
        EXPECT_EQ(standin::opFromName(standin::opName(op)), op);
    }
    EXPECT_EQ(standin::opFromName("GetBall"), standin::Op::GetBall);
    EXPECT_EQ(standin::opFromName("bool"), standin::Op::IsValid);
    EXPECT_EQ(standin::opFromName("Nothing"), std::nullopt);
    EXPECT_EQ(standin::opShortName(standin::Op::IsValid), "bool");
    EXPECT_EQ(standin::opShortName(standin::Op::GetInput), "GetInput");
    EXPECT_EQ(standin::opShortName(standin::Op::DestroyCar), "~CarWrapper");
    EXPECT_EQ(standin::opFromName("~CarWrapper"), standin::Op::DestroyCar);
}

// A supervisor reads from this note which host call a crash came in, if any: under way while
// the call runs, returned once it has, also by a fault; a call made inside another leaves
// the outer one under way.
TEST(Standin, EachHostCallNotesItselfUnderWayAndReturned) {
    // The top bit marks a call under way. The rest is the operation's number plus one, which
    // leaves 0 to mean that no call was made.
    constexpr std::uint32_t underWay = 0x8000'0000U;
    const auto noted = [](standin::Op op) { return static_cast<std::uint32_t>(op) + 1; };
    // Declared before the world, so it is destroyed after it and the address the world was given
    // stays good.
    std::atomic<std::uint32_t> note{0};
    standin::World world;
    world.noteLastCallIn(&note);
    const auto game = world.gameWrapper();
    (void)game->IsInFreeplay();
    EXPECT_EQ(note.load(), noted(standin::Op::IsInFreeplay));

    world.failOn(standin::Op::GetLocalCar);
    EXPECT_THROW((void)game->GetLocalCar(), standin::HostFault);
    EXPECT_EQ(note.load(), noted(standin::Op::GetLocalCar));

    std::vector<std::uint32_t> seen;
    // Runs inside log(). The second reading comes after a nested call has returned and must still
    // show Log under way, not IsInFreeplay.
    world.onConsoleLine([&](const std::string&) {
        seen.push_back(note.load());
        (void)game->IsInFreeplay();
        seen.push_back(note.load());
    });
    world.cvarManager()->log("inside");
    const std::vector<std::uint32_t> expected{underWay | noted(standin::Op::Log),
                                              underWay | noted(standin::Op::Log)};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(note.load(), noted(standin::Op::Log));
}

} // namespace
