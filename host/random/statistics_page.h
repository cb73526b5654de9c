#pragma once

#include "engine/progress.h"
#include "rules/statistics.h"

namespace orbflick::host {

// A random session's statistics written on its page as it ends, and read back by the
// supervisor that sums those of many sessions.
void publishStatistics(Progress& page, const RuleStatistics& statistics);
RuleStatistics statisticsOnPage(const Progress& page);

} // namespace orbflick::host
