#include "session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

using ModHost::Plugin::ModHostPlugin;
using testing::ElementsAre;

namespace {

// ElementsAre requires these three calls in this order and no others, so any further host call
// made while loading fails here.
TEST(OnLoad, GreetsThenRegistersTheCommandThenHooksTheTick) {
    Session s;
    s.startJournal();
    s.loadPlugin();
    EXPECT_THAT(s.world.journalTexts(),
                ElementsAre("CVarManagerWrapper::log \"Point your belly to the ball and Jump!\"",
                            "CVarManagerWrapper::registerNotifier \"orbflick\" \"\" 0",
                            "GameWrapper::HookEvent \"Function Engine.GameViewportClient.Tick\""));
    EXPECT_THAT(s.world.console(), ElementsAre(greeting));
    ASSERT_EQ(s.world.commands().size(), 1U);
    EXPECT_EQ(s.world.commands()[0].name, "orbflick");
    EXPECT_EQ(s.world.commands()[0].description, "");
    EXPECT_EQ(s.world.commands()[0].permission, 0);
    ASSERT_EQ(s.world.hooks().size(), 1U);
    EXPECT_EQ(s.world.hooks()[0].event, tickEvent);
}

TEST(OnLoad, LogChannelSharesThePluginsConsoleManager) {
    Session s;
    // Unlike loadPlugin, makePlugin leaves onLoad to the test, so the counts can be read before
    // and after it.
    ModHostPlugin& plugin = s.makePlugin();
    EXPECT_EQ(s.world.cvarManagerUseCount(), 2); // the world's and the plugin's field
    EXPECT_EQ(s.world.gameWrapperUseCount(), 2);
    plugin.onLoad();
    // The third share is the log channel's. The game wrapper's count stays at 2, as onLoad keeps
    // no further share of it.
    EXPECT_EQ(s.world.cvarManagerUseCount(), 3);
    EXPECT_EQ(s.world.gameWrapperUseCount(), 2);
    // Assigning the manager the channel already holds changes no count.
    plugin.onLoad();
    EXPECT_EQ(s.world.cvarManagerUseCount(), 3);
}

// Nothing guards against a repeated load: the command and the hook are each registered a second
// time beside the first.
TEST(OnLoad, ASecondCallGreetsAndRegistersAgain) {
    Session s;
    ModHostPlugin& plugin = s.loadPlugin();
    plugin.onLoad();
    EXPECT_THAT(s.world.console(), ElementsAre(greeting, greeting));
    ASSERT_EQ(s.world.commands().size(), 2U);
    EXPECT_EQ(s.world.commands()[1].name, "orbflick");
    ASSERT_EQ(s.world.hooks().size(), 2U);
    EXPECT_EQ(s.world.hooks()[1].event, tickEvent);
}

TEST(OnLoad, ANewPluginsConsoleReplacesTheOldInTheLogChannel) {
    Session s;
    standin::World other;
    s.loadPlugin();
    s.world.dropRegistrations(); // the host stops delivering before the object goes
    s.module->deleteMe();
    // Down from 3, as the share in the plugin's field went with the plugin. The channel's share
    // outlives it.
    EXPECT_EQ(s.world.cvarManagerUseCount(), 2); // the world's and the log channel's

    ModHostPlugin& second = **s.module->getPlugin();
    // The new plugin is given the wrappers of the other world by hand, before onLoad makes use of
    // them.
    second.cvarManager = other.cvarManager();
    second.gameWrapper = other.gameWrapper();
    other.setJournaling(true);
    second.onLoad();
    // Only the first world's own share is left, so the channel let go of the old manager when it
    // took the new one. The other manager has three: its world's, the plugin's and the channel's.
    EXPECT_EQ(s.world.cvarManagerUseCount(), 1);
    EXPECT_EQ(other.cvarManagerUseCount(), 3);
    EXPECT_THAT(other.console(), ElementsAre(greeting));
    other.dropRegistrations();
    s.module->deleteMe();
}

TEST(OnLoad, CallbacksKeepNoShareOfThePlugin) {
    Session s;
    s.loadPlugin();
    // A weak pointer adds nothing to the count it watches. The 1 is therefore the module's share
    // alone, and a callback that captured a shared pointer would make it 2 and keep the plugin
    // alive after deleteMe.
    const std::weak_ptr<ModHostPlugin> watch = *s.module->getPlugin();
    EXPECT_EQ(watch.use_count(), 1);
    s.module->deleteMe();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(s.world.commands().size(), 1U); // still held by the host, never to be called
}

class CommandCallback : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CommandCallback, RunsShootOnceWhateverTheWords) {
    Session s;
    s.loadPlugin();
    // Outside freeplay the command stops after its first question to the host, so one journal
    // entry means one run.
    s.world.scene.freeplay = false;
    s.startJournal();
    ASSERT_TRUE(s.command(GetParam()));
    EXPECT_THAT(s.world.journalTexts(), ElementsAre("GameWrapper::IsInFreeplay -> false"));
    EXPECT_EQ(s.ticks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Words, CommandCallback,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"now"},
                                         std::vector<std::string>{"two", "words", ""}),
                         [](const auto& info) {
                             // Test names must be unique, so no two parameters may have the same
                             // number of words; these give Words0, Words1 and Words3.
                             return "Words" + std::to_string(info.param.size());
                         });

class TickCallback : public testing::TestWithParam<std::string> {};

TEST_P(TickCallback, RunsTheTickOnceWhateverTheEventName) {
    Session s;
    s.loadPlugin();
    // With a car in the scene the tick goes on to read its input, which makes a single run visible
    // as four calls.
    s.world.scene.car = standin::Car{};
    s.startJournal();
    s.world.hooks().at(0).callback(GetParam());
    EXPECT_THAT(s.world.journalTexts(), ElementsAre("GameWrapper::GetLocalCar -> car#1",
                                                    "ActorWrapper::operator bool car#1 -> true",
                                                    "CarWrapper::GetInput car#1 -> flags 0",
                                                    "CarWrapper::~CarWrapper car#1"));
    EXPECT_EQ(s.ticks(), 1);
}

// Picked by index, so the order must match the values below. The events cannot name the tests
// themselves: one is empty and the others contain dots and spaces.
constexpr std::array<const char*, 3> tickNames{"TickEvent", "Empty", "OtherEvent"};

INSTANTIATE_TEST_SUITE_P(Names, TickCallback,
                         testing::Values(tickEvent, "", "Function Some.Other.Event"),
                         [](const auto& info) { return tickNames[info.index]; });

// The operation made to fail, and what must already be in place when it does.
struct LoadFault {
    standin::Op op;
    std::size_t consoleLines;
    std::size_t commands;
};

class OnLoadFaults : public testing::TestWithParam<LoadFault> {};

TEST_P(OnLoadFaults, StopWhereTheyHappenAndKeepWhatWasDone) {
    const LoadFault& f = GetParam();
    Session s;
    ModHostPlugin& plugin = s.makePlugin();
    // Set after the plugin is made and before onLoad, so that the failure falls within the load.
    s.world.failOn(f.op);
    EXPECT_THROW(plugin.onLoad(), standin::HostFault);
    EXPECT_EQ(s.world.cvarManagerUseCount(), 3); // the log channel was set first and stays set
    EXPECT_EQ(s.world.console().size(), f.consoleLines);
    EXPECT_EQ(s.world.commands().size(), f.commands);
    // Hooking the tick is the last step, so no hook exists whichever step fails, its own included.
    EXPECT_TRUE(s.world.hooks().empty());
}

// The rows follow the order of onLoad: a failing log leaves nothing, a failing registration leaves
// the greeting, and a failing hook leaves the greeting and the command.
INSTANTIATE_TEST_SUITE_P(Steps, OnLoadFaults,
                         testing::Values(LoadFault{standin::Op::Log, 0, 0},
                                         LoadFault{standin::Op::RegisterNotifier, 1, 0},
                                         LoadFault{standin::Op::HookEvent, 1, 1}),
                         [](const auto& info) {
                             return std::string(standin::opShortName(info.param.op));
                         });

} // namespace
