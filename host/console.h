#pragma once

#include "plugin_host.h"
#include "watch.h"

// Plays statements from standard input a line at a time, so a console line shows as soon as
// it is written. At a terminal a malformed line or a failed expectation is reported and the
// person types on; the worst status is kept for the end. From a pipe or a file the first
// failure ends it. watch, when given, is looked at before each line. At a terminal one line
// first says how to get help and how to leave.
struct InputEnd {
    int status;
    bool quit; // `quit` or `exit` ended it: nothing after it is played
};
InputEnd playStandardInput(PluginHost& host, ModuleWatch* watch);
