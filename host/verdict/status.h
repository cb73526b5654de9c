#pragma once

#include "verdict/verdict.h"

#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

// The exit statuses, written once: the status function, the usage text and the manuals' tables
// all work from this.
struct ExitForm {
    int status;
    std::vector<Verdict::Kind> kinds; // the verdicts that end with it
    std::string_view usage;           // its line in the usage text
    std::string_view text;            // what the manuals say, marked as the options' texts are
};
const std::vector<ExitForm>& exitForms();

// A session that a signal ended in order ends with 128 and the signal's number, as a shell
// reports a program the signal ended: 130 for SIGINT, 143 for SIGTERM.
inline constexpr int signalStatusBase = 128;

// The status of one verdict: its kind's row in exitForms(); for Stopped, 128 and the signal.
int exitStatus(const Verdict& verdict);

// The name of a signal the host heeds, "SIGINT", as its row says it; "signal N" for another.
std::string signalName(int signal);

// Whether the verdict makes the session fail: any status but 0.
bool fails(const Verdict& verdict);

// The status a session ends with after all these verdicts: the worst of them, so that `quit`
// and an interrupt keep the status so far and a terminal keeps its worst failure. A final
// verdict (this process's output that cannot be written) is the worst of all, then a crash; a
// signal's end is worse than any other failure.
int exitStatus(const Verdicts& verdicts);

// The verdict that decides exitStatus(verdicts); Held when there is none.
Verdict decisive(const Verdicts& verdicts);

} // namespace orbflick::host
