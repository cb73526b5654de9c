/*
 * Turns a campaign's result into a JUnit report, kept failures first and then the recorded seeds.
 * Both go through caseOf, which wants a whole session: a failed seed has one among the failures,
 * and for any other a bare one is built from its record. Without records, no seed gets a testcase,
 * not even a failed one.
 */
#include "campaign/campaign_report.h"

namespace orbflick::host {

namespace {

JunitCase caseOf(const CampaignSession& session) {
    JunitCase test;
    test.name = session.file.empty() ? "seed " + std::to_string(session.seed) : session.file;
    test.className = session.file.empty() ? "fuzz" : "fuzz.kept";
    test.file = session.file;
    test.seconds = session.seconds;
    // Tested before failed(), so a session cut short is a skip whatever its verdict.
    if (session.cut) {
        test.result = JunitCase::Result::Skipped;
        test.message = "cut short at the time limit after " + std::to_string(session.ticks) +
                       " ticks, no difference so far";
        return test;
    }
    if (!session.failed()) {
        return test;
    }
    test.result = session.verdict.kind == Verdict::Kind::ExpectationFailed
                      ? JunitCase::Result::Failure
                      : JunitCase::Result::Error;
    test.message = verdictLine(session.verdict);
    test.type = std::string(kindName(session.verdict.kind));
    test.detail = session.verdict.replay;
    test.out = session.output.text;
    test.err = session.error.text;
    return test;
}

} // namespace

JunitReport campaignReport(const CampaignResult& campaign, const std::string& timestamp) {
    JunitReport report;
    report.name = "orbflick-host";
    report.seconds = campaign.seconds;
    report.timestamp = timestamp;
    for (const CampaignSession& kept : campaign.kept) {
        report.cases.push_back(caseOf(kept));
    }
    for (const SeedRecord& record : campaign.records) {
        // An index, tested as an optional because 0 is a failure too; at() throws when it lies
        // beyond the list.
        if (record.failure) {
            report.cases.push_back(caseOf(campaign.failures.at(*record.failure)));
            continue;
        }
        CampaignSession held;
        held.seed = record.seed;
        held.ticks = record.ticks;
        held.seconds = record.seconds;
        held.cut = record.cut;
        report.cases.push_back(caseOf(held));
    }
    return report;
}

} // namespace orbflick::host
