// The log channel header on its own, formatting with the installed {fmt}.
#include "logging.h"
#include "standin/world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

// The module defines this; here the test stands in for it.
std::shared_ptr<CVarManagerWrapper> globalCvarManager;

namespace {

class LogChannel : public testing::Test {
protected:
    void SetUp() override {
        // The console is set before journaling starts, so the journal begins with what the test
        // itself does.
        globalCvarManager = world.cvarManager();
        world.setJournaling(true);
    }
    // Runs before the world member is destroyed, so the global does not carry this test's console
    // into the next one.
    void TearDown() override { globalCvarManager.reset(); }
    standin::World world;
};

struct Formatted {
    const char* message;
    const char* line;
};

class LogChannelFormats : public LogChannel, public testing::WithParamInterface<Formatted> {};

// The message is itself the format string, which is why "}}" comes out as "}". An empty message
// still gives one empty line, and the journal shows that a single host call did the work.
TEST_P(LogChannelFormats, WritesOneLineExactlyAsFormatted) {
    logToConsole(GetParam().message);
    EXPECT_THAT(world.console(), testing::ElementsAre(GetParam().line));
    EXPECT_EQ(world.journal().size(), 1U);
}

// Picked by index, so the order and the count must follow the values below. The messages cannot
// serve as names, since GoogleTest accepts only letters, digits and underscores.
constexpr std::array<const char*, 5> formattedNames{"Greeting", "ShotLine", "DoubledBraces",
                                                    "DoubledClosingBrace", "Empty"};

INSTANTIATE_TEST_SUITE_P(Messages, LogChannelFormats,
                         testing::Values(Formatted{"Point your belly to the ball and Jump!",
                                                   "Point your belly to the ball and Jump!"},
                                         Formatted{"I'm shooting!", "I'm shooting!"},
                                         Formatted{"{{braces}} and {{", "{braces} and {"},
                                         Formatted{"}}", "}"}, Formatted{"", ""}),
                         [](const auto& info) { return formattedNames[info.index]; });

struct Rejected {
    const char* message;
    const char* error;
};

class LogChannelRejects : public LogChannel, public testing::WithParamInterface<Rejected> {};

TEST_P(LogChannelRejects, ThrowsFormatErrorAndLogsNothing) {
    // Caught by hand because the text of the exception is compared too. That text is {fmt}'s own
    // wording, so another release of the library may need other expectations.
    try {
        logToConsole(GetParam().message);
        ADD_FAILURE() << "no fmt::format_error";
    } catch (const fmt::format_error& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
    // Formatting must finish before the console is called, so a bad message leaves neither a line
    // nor a journal entry. The console pointer stays set for later messages.
    EXPECT_TRUE(world.console().empty());
    EXPECT_TRUE(world.journal().empty());
    EXPECT_EQ(globalCvarManager, world.cvarManager());
}

constexpr std::array<const char*, 3> rejectedNames{"ReplacementField", "LoneClosingBrace",
                                                   "OpeningBraceAtEnd"};

INSTANTIATE_TEST_SUITE_P(Messages, LogChannelRejects,
                         testing::Values(Rejected{"{}", "argument not found"},
                                         Rejected{"a}b", "unmatched '}' in format string"},
                                         Rejected{"abc{", "invalid format string"}),
                         [](const auto& info) { return rejectedNames[info.index]; });

TEST(LogChannelEmpty, DoesNothingWithoutAConsole) {
    globalCvarManager.reset();
    // With a console this message throws, as the rejected cases show. Its silence here proves that
    // the missing console is noticed before any formatting.
    EXPECT_NO_THROW(logToConsole("{}"));
    EXPECT_NO_THROW(logToConsole("I'm shooting!"));
}

} // namespace
