#pragma once

#include "console/progress_line.h"
#include "engine/progress.h"

#include <cstdint>

namespace orbflick::host {

// The progress line of one supervised --fuzz at a terminal, drawn from its child's page as the
// child is waited for. The terminal is the child's too: before the lines it ends with, the
// child takes it back through the page (Progress::endLine), and the line is erased and shows
// no more; so it is once the child has gone. A child started after that shows a line anew.
class FuzzLine {
public:
    // For a session of that many ticks.
    explicit FuzzLine(std::int64_t ticks);

    // How far the child has come, shown when due; or the line erased for the child.
    void look(const Progress& page);
    // The child has gone: its line too.
    void gone();

private:
    std::int64_t ticks_;
    ProgressLine line_{true};
    ProgressLine::Clock::time_point begun_;
};

} // namespace orbflick::host
