#pragma once

// What a suite says of itself, as text: a file's lines, the summary, and the annotations of a
// CI system that reads them from the output.

#include "suite/suite.h"

#include <string>
#include <vector>

namespace orbflick::host {

// `PASS t/a.scenario (0.02 s)`, `FAIL t/x.scenario:12: expected ...`, `ERROR ...`, `CRASH ...`;
// a crash's then name its replay and the command that shrinks it, each on a line of its own.
std::vector<std::string> fileLines(const FileResult& file, const SuitePlan& plan);

// What a file that did not pass ended with, placed in the file: `t/x.scenario:12: expected ...`,
// `t/x.scenario: onUnload: ...`.
std::string fileMessage(const FileResult& file);

// `2 passed, 3 failed (1 error, 1 crashed) in 1.20 s`, and what a signal left unplayed.
std::string summaryLine(const SuiteResult& suite);

// The file's failure as a GitHub workflow command, `::error file=PATH,line=N::MESSAGE`, so that
// it shows on the file's line; "" for a file that passed.
std::string githubAnnotation(const FileResult& file);

// The workflow commands around a file's output under GitHub's runner, so that a line of it
// that reads as a command is not taken for one: stop with a token no output can know, then
// go on with it.
std::string githubStopCommands(const std::string& token);
std::string githubResumeCommands(const std::string& token);
// A token as those take it, fresh each time.
std::string githubCommandsToken();

// Whether the environment says the output is read by GitHub's runner.
bool underGithubActions();

} // namespace orbflick::host
