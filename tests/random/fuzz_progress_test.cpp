// The progress line's text of a run of --fuzz, in each of its forms.
#include "random/fuzz_progress.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace orbflick::host;

namespace {

// Checks the one-line progress text that fuzzProgressText makes from a set of figures. Each row
// pairs the figures with the exact line expected, and a single test compares the two. The rows go
// through the line from left to right: sessions, rate, pushes and time left, with most values
// chosen where the wording or the unit changes.
struct Form {
    // Filled by position. In the first row, 3 of 8 sessions have played 2400000 ticks in 2
    // seconds, which gives 1.2M ticks/s, with 340 pushes and 5 seconds left. An empty total drops
    // the "of", an empty time left drops the ending.
    FuzzFigures figures;
    std::string text;
};

// The expected line is enough to tell one failing row from another, so the figures are not
// printed.
void PrintTo(const Form& form, std::ostream* os) {
    *os << form.text;
}

class FuzzProgressText : public testing::TestWithParam<Form> {};

TEST_P(FuzzProgressText, Reads) {
    EXPECT_EQ(fuzzProgressText(GetParam().figures), GetParam().text);
}

// Rounding comes before the choice of unit: 9994 ticks in 10 s are 999.4 and stay 999, while 9996
// round to 1000 and read 1.0k. Likewise 9951 in 1 s would be 10.0k and so loses its decimal. Time
// is rounded up first too: 59.5 s become 60 and read 1:00, and 3725 s are 1:02:05. A negative time
// left reads 0 s.
INSTANTIATE_TEST_SUITE_P(
    Forms, FuzzProgressText,
    testing::Values(
        // The sessions: of how many where known, one or more.
        Form{{3, 8, 2'400'000, 340, 2, 5},
             "fuzz: 3 of 8 sessions, 1.2M ticks/s, 340 pushes, 5 s left"},
        Form{{0, 1, 500, 1, 1, std::nullopt}, "fuzz: 0 of 1 session, 500 ticks/s, 1 push"},
        Form{{1, std::nullopt, 0, 0, 1, std::nullopt}, "fuzz: 1 session, 0 ticks/s, 0 pushes"},
        Form{{12, std::nullopt, 3000, 2, 1, std::nullopt},
             "fuzz: 12 sessions, 3.0k ticks/s, 2 pushes"},
        // No time gone yet: no rate.
        Form{{0, 1, 0, 0, 0, std::nullopt}, "fuzz: 0 of 1 session, 0 pushes"},
        // The rate: the unit chosen after rounding, one decimal below 10 of it.
        Form{{0, 1, 9994, 0, 10, std::nullopt}, "fuzz: 0 of 1 session, 999 ticks/s, 0 pushes"},
        Form{{0, 1, 9996, 0, 10, std::nullopt}, "fuzz: 0 of 1 session, 1.0k ticks/s, 0 pushes"},
        Form{{0, 1, 9949, 0, 1, std::nullopt}, "fuzz: 0 of 1 session, 9.9k ticks/s, 0 pushes"},
        Form{{0, 1, 9951, 0, 1, std::nullopt}, "fuzz: 0 of 1 session, 10k ticks/s, 0 pushes"},
        Form{{0, 1, 999'499, 0, 1, std::nullopt}, "fuzz: 0 of 1 session, 999k ticks/s, 0 pushes"},
        Form{{0, 1, 999'500, 0, 1, std::nullopt}, "fuzz: 0 of 1 session, 1.0M ticks/s, 0 pushes"},
        Form{{0, 1, 345'000'000, 0, 1, std::nullopt},
             "fuzz: 0 of 1 session, 345M ticks/s, 0 pushes"},
        Form{{0, 1, 7'200'000'000, 0, 2, std::nullopt},
             "fuzz: 0 of 1 session, 3.6G ticks/s, 0 pushes"},
        Form{{0, 1, 5'000'000'000'000, 0, 1, std::nullopt},
             "fuzz: 0 of 1 session, 5000G ticks/s, 0 pushes"},
        // The time left, rounded up: seconds, then minutes, then hours.
        Form{{0, 1, 10, 0, 1, 0.2}, "fuzz: 0 of 1 session, 10 ticks/s, 0 pushes, 1 s left"},
        Form{{0, 1, 10, 0, 1, 0}, "fuzz: 0 of 1 session, 10 ticks/s, 0 pushes, 0 s left"},
        Form{{0, 1, 10, 0, 1, -3}, "fuzz: 0 of 1 session, 10 ticks/s, 0 pushes, 0 s left"},
        Form{{0, 1, 10, 0, 1, 59}, "fuzz: 0 of 1 session, 10 ticks/s, 0 pushes, 59 s left"},
        Form{{0, 1, 10, 0, 1, 59.5}, "fuzz: 0 of 1 session, 10 ticks/s, 0 pushes, 1:00 left"},
        Form{{0, 1, 10, 0, 1, 125}, "fuzz: 0 of 1 session, 10 ticks/s, 0 pushes, 2:05 left"},
        Form{{0, 1, 10, 0, 1, 3599}, "fuzz: 0 of 1 session, 10 ticks/s, 0 pushes, 59:59 left"},
        Form{{0, 1, 10, 0, 1, 3725}, "fuzz: 0 of 1 session, 10 ticks/s, 0 pushes, 1:02:05 left"},
        Form{{0, 1, 10, 0, 1, 100 * 3600.0},
             "fuzz: 0 of 1 session, 10 ticks/s, 0 pushes, 100:00:00 left"}));

} // namespace
