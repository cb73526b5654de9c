// The exit status a session ends with, from its verdicts: written out here as the manual lists
// them, not read from the table the host keeps.
#include "verdict/status.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace orbflick::host;
using K = Verdict::Kind;

namespace {

Verdict stopped(int signal) {
    return Verdict::stoppedBy(signal);
}

} // namespace

// The count check stops the test when a kind is added without a row here: fourteen rows plus
// Stopped must equal kindCount, which therefore has to be 15.
TEST(ExitStatus, EachKindEndsWithItsStatus) {
    const struct {
        K kind;
        int status;
    } cases[] = {
        {K::Held, 0},         {K::Quit, 0},
        {K::Interrupted, 0},  {K::ExpectationFailed, 1},
        {K::PluginFailed, 1}, {K::WatchFailed, 1},
        {K::Malformed, 2},    {K::UnusableModule, 2},
        {K::UnusableFile, 2}, {K::UnusableOutput, 2},
        {K::Usage, 2},        {K::Crashed, 3},
        {K::Hung, 3},         {K::EndedProcess, 3},
    };
    // Every kind but Stopped, whose status is the signal's.
    ASSERT_EQ(std::size(cases) + 1, kindCount);
    for (const auto& c : cases) {
        EXPECT_EQ(exitStatus(Verdict::of(c.kind)), c.status) << kindName(c.kind);
        EXPECT_EQ(fails(Verdict::of(c.kind)), c.status != 0) << kindName(c.kind);
    }
    // A stop by signal gives 128 plus the signal's number: SIGHUP is 1, SIGINT 2 and SIGTERM 15.
    EXPECT_EQ(exitStatus(stopped(SIGHUP)), 129);
    EXPECT_EQ(exitStatus(stopped(SIGINT)), 130);
    EXPECT_EQ(exitStatus(stopped(SIGTERM)), 143);
    EXPECT_TRUE(fails(stopped(SIGTERM)));
}

// The worst verdict is not simply the one with the highest status. A crash wins with 3 over a stop
// worth 129, and output marked final wins with 2 over that crash. Below these, a signal comes
// before status 2, and status 2 before 1.
TEST(ExitStatus, ASessionEndsWithTheWorstOfItsVerdicts) {
    const Verdict held = Verdict::of(K::Held);
    const Verdict quit = Verdict::of(K::Quit);
    const Verdict expectation = Verdict::of(K::ExpectationFailed);
    const Verdict malformed = Verdict::of(K::Malformed);
    const Verdict crashed = Verdict::of(K::Crashed);
    // This process's own output; a child's comes as the kind alone.
    Verdict output = Verdict::of(K::UnusableOutput);
    // The kind alone does not lift an output failure above a crash or a signal; final does, as the
    // rows with output and childOutput show.
    output.final = true;
    const Verdict childOutput = Verdict::of(K::UnusableOutput);
    const struct {
        const char* name;
        Verdicts verdicts;
        int status;
    } cases[] = {
        {"nothing", {}, 0},
        {"all held", {held, held}, 0},
        {"quit keeps the status so far", {expectation, quit}, 1},
        {"quit on its own", {held, quit}, 0},
        {"an interrupt changes nothing", {Verdict::of(K::Interrupted), held}, 0},
        {"a terminal keeps its worst", {malformed, expectation, held}, 2},
        {"the plugin failing after an expectation", {expectation, Verdict::of(K::PluginFailed)}, 1},
        {"a signal outweighs a failure", {malformed, stopped(SIGINT)}, 130},
        {"a crash outweighs the signal that ended the fresh session",
         {crashed, stopped(SIGHUP)},
         3},
        {"output that cannot be written outweighs a crash", {crashed, output}, 2},
        {"output outweighs a signal", {stopped(SIGTERM), output}, 2},
        {"a child's output does not outweigh the crash before it", {crashed, childOutput}, 3},
        {"nor a signal", {childOutput, stopped(SIGINT)}, 130},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exitStatus(c.verdicts), c.status) << c.name;
    }
}

// Both failures are of one kind, so the place tells which was picked: t:2 beats t:5 by coming
// first. The default verdict before them and the quit after them must not win.
TEST(ExitStatus, TheDecisiveVerdictIsTheFirstOfTheWorst) {
    Verdict first = Verdict::failure(K::ExpectationFailed, "t:2", "expected no log");
    Verdict second = Verdict::failure(K::ExpectationFailed, "t:5", "expected log \"x\"");
    const Verdict decided = decisive({Verdict(), first, second, Verdict::of(K::Quit)});
    EXPECT_EQ(decided.where, "t:2");
    // An empty list still gives a verdict, Held, in line with status 0 for the row named "nothing"
    // above.
    EXPECT_EQ(decisive({}).kind, K::Held);
}

TEST(ExitStatus, WhatAnotherProcessMayHaveScribbledIsAFaultNotASuccess) {
    // A kind byte that names no kind, and signal numbers no signal has.
    EXPECT_EQ(exitStatus(Verdict::of(static_cast<K>(200))), 2);
    // Values just outside 1 to 127 on both sides, and the largest int, to which 128 cannot be
    // added without overflow.
    for (const int signal : {0, -1, 128, 2147483647}) {
        EXPECT_EQ(exitStatus(stopped(signal)), 2) << signal;
    }
    // The highest number accepted: 128 + 127 = 255, the most an eight-bit exit status can carry.
    EXPECT_EQ(exitStatus(stopped(127)), 255);
}

TEST(VerdictLine, IsWhereThenWhatOrWhatAlone) {
    EXPECT_EQ(verdictLine(Verdict::failure(K::PluginFailed, "onLoad", "the plugin failed: x")),
              "onLoad: the plugin failed: x");
    EXPECT_EQ(verdictLine(Verdict::failure(K::UnusableModule, "",
                                           "module m fails the record "
                                           "check: no exports")),
              "module m fails the record check: no exports");
}

// The split is at the last colon, so a drive letter or a colon in a name stays with the source:
// a:b.scenario:1 gives a:b.scenario and 1. It needs text before that colon and a whole positive
// number after it; otherwise source is empty and line is 0.
TEST(VerdictPlace, ASourceAndLineAreReadFromWhereOnlyWhenItNamesThem) {
    const struct {
        const char* where;
        const char* source;
        std::int64_t line;
    } cases[] = {
        {"t.scenario:12", "t.scenario", 12},
        {"stdin:3", "stdin", 3},
        {"C:\\scenarios\\a.scenario:7", "C:\\scenarios\\a.scenario", 7},
        {"a:b.scenario:1", "a:b.scenario", 1},
        {"onLoad", "", 0},
        {"", "", 0},
        {"t.scenario:", "", 0},
        {":5", "", 0},
        {"t.scenario:0", "", 0},
        {"t.scenario:1x", "", 0},
        {"t.scenario:99999999999999999999", "", 0}, // beyond any line
    };
    for (const auto& c : cases) {
        const Verdict verdict = Verdict::failure(K::ExpectationFailed, c.where, "m");
        EXPECT_EQ(verdict.source, c.source) << c.where;
        EXPECT_EQ(verdict.line, c.line) << c.where;
        // The place is kept as given even when no source and line could be read from it.
        EXPECT_EQ(verdict.where, c.where);
    }
}
