#pragma once

// A campaign as a JUnit report: a testcase for each kept failure and each seed played.

#include "campaign/campaign.h"
#include "junit/junit.h"

#include <string>

namespace orbflick::host {

// A testcase for each kept failure, then for each seed recorded (CampaignPlan::recordEach), in
// seed order: a failure for a difference or a failed expectation, an error for anything else that
// did not pass, a skip for a seed cut short at the time limit; the message is the verdict's line,
// the session's output in system-out and system-err. `timestamp` is when it started, ISO 8601.
JunitReport campaignReport(const CampaignResult& campaign, const std::string& timestamp);

} // namespace orbflick::host
