#pragma once

#include "console/line_input.h"
#include "engine/plugin_host.h"
#include "engine/watch.h"
#include "language/sources.h"

#include <functional>
#include <string>
#include <vector>

namespace orbflick::host {

// Plays one line, number counting from 1: the watch, when given, is looked at first, and a
// changed module that cannot be used is told. Held for a blank or comment line; Malformed for a
// line that is no statement; UnusableOutput once the output cannot be written, as played on
// into a full disk a session would only lose more.
Verdict playLine(PluginHost& host, ModuleWatch* watch, const std::string& line, int number,
                 const VerdictSink& told);

// Reads lines and hands each to play, a line at a time so that a console line shows as soon
// as it is written; play tells what it makes, playLines tells only its own (a line that is no
// text, standard input that cannot be read). At a terminal a malformed line, a failed
// expectation or a crash after which a fresh session goes on is reported and the person types
// on. From a pipe or a file the first failure ends it. A request to stop ends it between two
// lines: stopSignal gives its signal's number, 0 while there is none. Returns the verdicts that
// count, in order, the last one saying how it ended: Held at the end of the input, Quit, Stopped or
// the failure.
Verdicts playLines(LineInput& input, bool terminal, const std::function<int()>& stopSignal,
                   const std::function<Verdict(const std::string&, int)>& play,
                   const VerdictSink& told);

// Whether a person at a terminal types the session: an interrupt then asks for the prompt.
bool typedAtTerminal(const std::vector<Source>& sources);

// Standard input at a terminal, a pipe or a file. At a terminal one line first says how to get
// help and how to leave.
struct StandardInput {
    bool terminal;
    std::unique_ptr<LineInput> input;
};
StandardInput openStandardInput();

// Standard input played in this process, each line's verdict told as it is played.
Verdicts playStandardInput(PluginHost& host, ModuleWatch* watch, const VerdictSink& told);

} // namespace orbflick::host
