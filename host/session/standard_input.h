#pragma once

#include "console/line_input.h"
#include "engine/plugin_host.h"
#include "engine/watch.h"
#include "language/sources.h"

#include <functional>
#include <string>
#include <vector>

namespace orbflick::host {

// How the statements from standard input ended.
struct InputEnd {
    int status;
    bool quit = false;    // `quit` or `exit` ended it: nothing after it is played
    bool stopped = false; // a request to stop did: the session ends in order
};

// What became of one line from standard input, as the process that plays it tells the one
// that reads it. Kept to one byte: a supervised session passes it between the two.
enum class LineOutcome : unsigned char {
    Ok,
    Malformed,
    ExpectationFailed,
    PluginFailed,
    ModuleFailed,
    WatchFailed, // the changed module file was loaded again and its plugin failed
    Quit,
    Interrupted,
    Stopped,
    OutputFailed,   // standard output or error could not be written: the session ends
    Crashed,        // the plugin crashed or hung; a fresh session goes on
    CrashedForGood, // likewise, and no session can go on
};

// Plays one line, number counting from 1: the watch, when given, is looked at first.
LineOutcome playLine(PluginHost& host, ModuleWatch* watch, const std::string& line, int number);

// Reads lines and hands each to play, a line at a time so that a console line shows as soon
// as it is written. At a terminal a malformed line, a failed expectation or a crash is
// reported and the person types on; the worst status is kept for the end. From a pipe or a
// file the first failure ends it, a line that is no text (LineError) too. A request to stop, as
// `stopped` tells, ends it between two lines.
InputEnd playLines(LineInput& input, bool terminal, const std::function<bool()>& stopped,
                   const std::function<LineOutcome(const std::string&, int)>& play);

// Whether a person at a terminal types the session: an interrupt then asks for the prompt.
bool typedAtTerminal(const std::vector<Source>& sources);

// Standard input at a terminal, a pipe or a file. At a terminal one line first says how to get
// help and how to leave.
struct StandardInput {
    bool terminal;
    std::unique_ptr<LineInput> input;
};
StandardInput openStandardInput();

// Standard input played in this process.
InputEnd playStandardInput(PluginHost& host, ModuleWatch* watch);

} // namespace orbflick::host
