// A long run's progress line: when it is written, what it writes and how it goes.
#include "console/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

using namespace orbflick::host;

namespace {

using namespace std::chrono_literals;

// The line written to a string, on a clock the test moves.
struct Fixture {
    explicit Fixture(bool shown) : line(shown, written, [this] { return now; }) {}
    std::string take() {
        std::string text = written.str();
        written.str("");
        return text;
    }
    ProgressLine::Clock::time_point now{};
    std::ostringstream written;
    ProgressLine line;
};

TEST(ProgressLine, ComesAfterASecondAtMostOnceASecondAndIsErased) {
    Fixture f(true);
    EXPECT_FALSE(f.line.due());
    f.line.show("early");
    f.now += 999ms;
    f.line.show("still early");
    EXPECT_EQ(f.take(), "");
    f.now += 1ms;
    EXPECT_TRUE(f.line.due());
    f.line.show("fuzz: 0 of 1 session");
    EXPECT_EQ(f.take(), "\rfuzz: 0 of 1 session\x1b[K");
    f.now += 900ms;
    EXPECT_FALSE(f.line.due());
    f.line.show("too soon");
    EXPECT_EQ(f.take(), "");
    f.now += 100ms;
    f.line.show("again");
    EXPECT_EQ(f.take(), "\ragain\x1b[K");
    f.line.clear();
    EXPECT_EQ(f.take(), "\r\x1b[K");
    f.line.clear();
    EXPECT_EQ(f.take(), ""); // none is up
}

TEST(ProgressLine, NotShownWritesNothing) {
    Fixture f(false);
    f.now += 5s;
    EXPECT_FALSE(f.line.due());
    f.line.show("text");
    f.line.clear();
    EXPECT_EQ(f.take(), "");
}

TEST(ProgressLine, GoesWithTheLineItShowed) {
    std::ostringstream written;
    ProgressLine::Clock::time_point now{};
    {
        ProgressLine line(true, written, [&now] { return now; });
        now += 1s;
        line.show("up");
    }
    EXPECT_EQ(written.str(), "\rup\x1b[K\r\x1b[K");
}

TEST(ProgressLine, ShowsTextSafeAndCutTo79Columns) {
    const std::string e = "\xc3\xa9"; // é, one column
    std::string longE;
    std::string cutE;
    for (int i = 0; i < 100; ++i) {
        longE += e;
        cutE += i < 79 ? e : "";
    }
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"a\x1b[2Jb\rc", "a\\x1b[2Jb\\rc"},
        {std::string(79, 'x'), std::string(79, 'x')},
        {std::string(80, 'x'), std::string(79, 'x')},
        {longE, cutE},
        // An escape counts as its characters: cut within it, it leaves no control behind.
        {std::string(77, 'x') + "\x1b", std::string(77, 'x') + "\\x"},
    };
    for (const auto& c : cases) {
        Fixture f(true);
        f.now += 1s;
        f.line.show(c.text);
        EXPECT_EQ(f.take(), "\r" + c.shown + "\x1b[K") << c.shown;
    }
}

} // namespace
