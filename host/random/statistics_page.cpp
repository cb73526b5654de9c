/*
 * Carries a session's counts to the page and back by running RuleStatistics::eachCount in both
 * directions, so that slot N means the same count to writer and reader.
 */
#include "random/statistics_page.h"

#include <cstddef>
#include <cstdint>

namespace orbflick::host {

// The lambdas below index with a bare at++, and this bound keeps it in range.
static_assert(RuleStatistics::counts <= std::tuple_size_v<decltype(Progress::reached)>,
              "every count of the statistics has its place on the page");

void publishStatistics(Progress& page, const RuleStatistics& statistics) {
    std::size_t at = 0;
    RuleStatistics::eachCount(statistics, [&](std::int64_t n) { page.reached[at++].set(n); });
}

RuleStatistics statisticsOnPage(const Progress& page) {
    RuleStatistics statistics;
    std::size_t at = 0;
    RuleStatistics::eachCount(statistics, [&](std::int64_t& n) { n = page.reached[at++].get(); });
    return statistics;
}

} // namespace orbflick::host
