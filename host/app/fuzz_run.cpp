/*
 * Takes a fuzz campaign from its options to the verdicts that decide the exit status. The folders
 * for reports, replays and kept failures are checked first; then the options become a
 * CampaignPlan, playCampaign plays it, and its one CampaignResult feeds the printing that follows.
 * Sessions come back as captured text, so printSession puts that text out again and tellUntold
 * adds what it lacks. Verdicts taken from sessions are rebuilt from their kind alone, because
 * their lines are already out by then.
 */
#include "app/fuzz_run.h"

#include "app/tell.h"
#include "campaign/campaign.h"
#include "campaign/campaign_report.h"
#include "campaign/failure_store.h"
#include "console/progress_line.h"
#include "console/report.h"
#include "language/safe_text.h"
#include "random/fuzz_progress.h"
#include "random/statistics_lines.h"
#include "suite/at_once.h"
#include "suite/suite_report.h"
#include "supervise/crash_report.h"
#include "verdict/status.h"

#include <algorithm>
#include <iostream>

namespace orbflick::host {

namespace {

// Prints the line as it makes the verdict, so a caller just adds the result to its list and must
// not tell it again.
Verdict refusal(const std::string& where, const std::string& message) {
    Verdict refused = Verdict::failure(Verdict::Kind::Usage, where, message);
    report(std::cerr, verdictLine(refused));
    return refused;
}

// What a session wrote, as it wrote it.
void printSession(const CampaignSession& session) {
    for (auto [stream, to] :
         {std::pair{&session.output, &std::cout}, {&session.error, &std::cerr}}) {
        *to << stream->text;
        // Text that ends in the middle of a line gets its line end here, or the next message would
        // be glued to it.
        if (!stream->text.empty() && !stream->text.ends_with('\n')) {
            *to << '\n';
        }
        if (stream->cut) {
            *to << "[host] ... the rest of its output is not kept\n";
        }
        // Flushed before the other stream is written, so that output stays ahead of error when
        // both go to the same place.
        to->flush();
    }
}

// What the session's child did not tell itself: a crash, the child having gone, and a file that
// could not be read.
void tellUntold(const CampaignSession& session, const HostOptions& options) {
    for (const Verdict& verdict : session.verdicts) {
        if (isCrash(verdict.kind)) {
            // A crash goes through tell because it may also need its replay file written; the
            // kinds below need one line.
            tell(verdict, options);
        } else if (verdict.kind == Verdict::Kind::UnusableFile ||
                   verdict.kind == Verdict::Kind::Usage) {
            report(std::cerr, verdictLine(verdict));
        }
    }
}

// `seeds 1 to 8`, or `seed 3`.
std::string seedsName(const CampaignResult& campaign) {
    // With no session counted, firstSeed and lastSeed were never set from a played seed, so they
    // must not be named.
    if (campaign.sessions == 0) {
        return "no seed";
    }
    return campaign.firstSeed == campaign.lastSeed ? "seed " + std::to_string(campaign.firstSeed)
                                                   : "seeds " + std::to_string(campaign.firstSeed) +
                                                         " to " + std::to_string(campaign.lastSeed);
}

std::string summaryLine(const CampaignResult& campaign) {
    std::string line = "fuzz: " + seedsName(campaign) + ": " +
                       counted(campaign.sessions, "session") + ", " +
                       counted(campaign.ticks, "tick") + ", " + counted(campaign.pushes, "push");
    if (campaign.cut > 0) {
        line += ", " + std::to_string(campaign.cut) + " cut short at the time limit";
    }
    if (!campaign.failures.empty()) {
        // The front is the lowest seed because playSeeds sorts the failures by seed once all have
        // ended.
        line += "; the lowest seed that failed: " + std::to_string(campaign.failures.front().seed);
    } else if (campaign.signal == 0) {
        // Claimed only when no signal came: a campaign cut off by one cannot speak for the seeds
        // it did not finish.
        line += ", no difference";
    }
    if (campaign.signal != 0) {
        line += "; stopped by " + signalName(campaign.signal) + ": " +
                counted(campaign.stopped, "session") + " not played to the end";
    }
    return line;
}

} // namespace

Verdicts playFuzzCampaign(const HostOptions& options, const std::string& modulePath) {
    const std::string started = junitTimestampNow();
    if (options.junit) {
        // Returned directly and not through `refused` below, which would try to write a report
        // into the folder just found unusable.
        if (const std::string problem = junitFolderProblem(*options.junit); !problem.empty()) {
            return {refusal("--junit", problem)};
        }
    }
    // A campaign refused before it plays is reported too, so that no report of an earlier run
    // is taken for this one's.
    const auto refused = [&](Verdicts verdicts) {
        // Needs at least one verdict, as the report is made from the front one. A failure to write
        // the report is added behind it, so the first reason stays first.
        if (options.junit) {
            if (const std::string problem =
                    writeJunitFile(*options.junit, refusedReport(verdicts.front(), started));
                !problem.empty()) {
                verdicts.push_back(refusal("--junit", problem));
            }
        }
        return verdicts;
    };
    if (options.crashDir) {
        if (const std::string problem = replayFolderProblem(*options.crashDir); !problem.empty()) {
            return refused({refusal("--crash-dir", problem)});
        }
    }
    CampaignPlan plan;
    plan.options = options;
    plan.modulePath = modulePath;
    plan.firstSeed = options.seed;
    // Zero must not reach the plan as a count: playSeeds computes firstSeed + (runs - 1), which
    // for 0 wraps to the seed before the first and makes the span as large as it can be. With runs
    // 8 from seed 5 the last seed is 12.
    if (options.runs > 0) {
        plan.runs = options.runs;
    }
    if (options.seconds > 0) {
        plan.seconds = std::chrono::seconds(options.seconds);
    }
    // A record is added for each seed counted, so a long campaign gathers them only when a report
    // is wanted.
    plan.recordEach = options.junit.has_value();
    plan.jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs) : coreCount();
    if (!options.noFailures) {
        // The store decides two steps of the campaign: with it, kept failures are played before
        // the seeds and new ones are saved after them.
        plan.store = options.failuresDir.value_or(defaultFailureFolder());
        if (const std::string problem = failureFolderProblem(*plan.store); !problem.empty()) {
            return refused({refusal("--failures", problem)});
        }
    }

    ProgressLine line(ProgressLine::errorIsTerminal());
    // The figures are made on the threads that wait for sessions, but one thread at a time, so
    // `line` needs no lock here. It must outlive the call, as the callback holds a reference.
    const CampaignResult campaign = playCampaign(
        plan, [&line](const FuzzFigures& figures) { line.show(fuzzProgressText(figures)); });
    // Cleared before anything else is printed, or the next line would land on top of the progress
    // text.
    line.clear();

    if (campaign.refused) {
        report(std::cerr, verdictLine(*campaign.refused));
        return refused({*campaign.refused});
    }
    Verdicts verdicts;
    for (const CampaignSession& kept : campaign.kept) {
        const bool holds = !kept.failed();
        // A file can hold and still not be dropped, when removing it failed; the reason is then
        // among the campaign's problems.
        const bool dropped = std::find(campaign.dropped.begin(), campaign.dropped.end(),
                                       kept.file) != campaign.dropped.end();
        const Verdict::Kind kind = kept.verdict.kind;
        const bool unplayable = kind == Verdict::Kind::UnusableFile ||
                                kind == Verdict::Kind::Malformed || kind == Verdict::Kind::Usage;
        std::cout << "fuzz: kept failure " << safeText(kept.file) << ": "
                  << (holds        ? (dropped ? "holds now, removed" : "holds now")
                      : unplayable ? "cannot be played"
                                   : "still fails")
                  << std::endl;
        if (!holds) {
            printSession(kept);
            tellUntold(kept, options);
            // A kept failure that holds adds no verdict; one that fails or cannot be played counts
            // towards the status.
            verdicts.push_back(Verdict::of(kind));
        }
    }
    if (campaign.reachedAny) {
        for (const std::string& text :
             statisticsLines("fuzz: " + seedsName(campaign), campaign.reached)) {
            report(std::cerr, text);
        }
    }
    if (!campaign.failures.empty()) {
        // Several seeds can fail when sessions run side by side. If 5 and 7 both fail, only 5 is
        // printed in full and only its verdicts count.
        const CampaignSession& lowest = campaign.failures.front();
        printSession(lowest);
        tellUntold(lowest, options);
        for (const Verdict& verdict : lowest.verdicts) {
            verdicts.push_back(Verdict::of(verdict.kind));
        }
    }
    for (const std::string& kept : campaign.keptNow) {
        report(std::cerr, "fuzz: failure kept in " + safeText(kept));
    }
    for (const std::string& problem : campaign.problems) {
        // Problems with keeping or removing failures are printed but add no verdict, so they leave
        // the exit status alone.
        report(std::cerr, problem);
    }
    // A failed or stopped campaign is summed up on standard error, a good one on standard output.
    // When a kept failure still fails no seed is played, so there is no summary.
    if (!campaign.failures.empty() || campaign.signal != 0) {
        report(std::cerr, summaryLine(campaign));
    } else if (campaign.sessions > 0) {
        std::cout << summaryLine(campaign) << std::endl;
    }
    if (options.junit) {
        if (const std::string problem =
                writeJunitFile(*options.junit, campaignReport(campaign, started));
            !problem.empty()) {
            verdicts.push_back(refusal("--junit", problem));
        }
    }
    if (campaign.signal != 0) {
        verdicts.push_back(Verdict::stoppedBy(campaign.signal));
    }
    if (verdicts.empty()) {
        // A campaign with nothing to complain of still returns one verdict, the default one that
        // stands for success.
        verdicts.push_back(Verdict());
    }
    return verdicts;
}

} // namespace orbflick::host
