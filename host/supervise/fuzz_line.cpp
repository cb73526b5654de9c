#include "supervise/fuzz_line.h"

#include "random/fuzz_progress.h"

namespace orbflick::host {

FuzzLine::FuzzLine(std::int64_t ticks) : ticks_(ticks), begun_(ProgressLine::Clock::now()) {}

void FuzzLine::look(const Progress& page) {
    using Line = Progress::Line;
    const Line state = page.line.get();
    if (state == Line::Wanted) {
        line_.clear();
        page.line.publish(Line::Done); // after the erase has been written
        return;
    }
    if (state == Line::Done || page.step.get() == Progress::Step::Ended) {
        line_.clear();
        return;
    }
    // Up before it is written: taken back from here on, it is erased at the next look.
    if (!line_.due() || (state == Line::None && !page.line.replace(Line::None, Line::Up))) {
        return;
    }
    FuzzFigures figures;
    figures.sessions = 1;
    figures.ticks = page.ticked.get() + page.tick.get();
    figures.pushes = page.pushes.get();
    figures.seconds = std::chrono::duration<double>(ProgressLine::Clock::now() - begun_).count();
    if (figures.ticks > 0) {
        figures.secondsLeft = static_cast<double>(ticks_ - figures.ticks) * figures.seconds /
                              static_cast<double>(figures.ticks);
    }
    line_.show(fuzzProgressText(figures));
}

void FuzzLine::gone() {
    line_.clear();
    begun_ = ProgressLine::Clock::now();
}

} // namespace orbflick::host
