#pragma once

// Interrupts and requests to stop, from the terminal or the system, turned into requests in a
// session's progress; the same in one process and in a supervised child.

#include "engine/progress.h"

namespace orbflick::host {

// SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and closing the console) become
// requests in progress: at a terminal an interrupt while the session runs asks for the prompt
// back, and at the prompt is nothing; otherwise each asks the session to end in order. With
// secondEnds, a second signal before the first is heard ends the process by its default
// action: in one process, nothing else could end a call that does not return. Null progress
// counts the signals only. Safe to call again with another progress.
void heedInterrupts(Progress* progress, bool terminal, bool secondEnds);
// heedInterrupts for as long as it lives, then none heeded: what plays many sessions heeds them
// itself, however it ends.
class HeededInterrupts {
public:
    HeededInterrupts(Progress* progress, bool terminal, bool secondEnds) {
        heedInterrupts(progress, terminal, secondEnds);
    }
    ~HeededInterrupts() { heedInterrupts(nullptr, false, false); }
    HeededInterrupts(const HeededInterrupts&) = delete;
    HeededInterrupts& operator=(const HeededInterrupts&) = delete;
};
// A supervised child's: interrupts and requests to stop from the terminal or the system are not
// its own but its supervisor's, which passes them on in the page.
void ignoreInterrupts();
// Whether the session runs (true) or waits at the prompt for a line, for an interrupt at a
// terminal.
void setRunning(bool running);
// How many requests have come so far: the supervisor's patience with a call that does not
// return runs from the last.
[[nodiscard]] unsigned requestsHeard();

// Ends this process the way the child ended when it wrote into a closed pipe: quietly.
[[noreturn]] void endByBrokenPipe();

} // namespace orbflick::host
