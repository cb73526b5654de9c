#pragma once

#include "engine/progress.h"

#include <array>
#include <string_view>

namespace orbflick::host {

// How a crash report names where the session was when no statement ran: the report and the
// manual both read them here.
struct CrashStep {
    Progress::Step step;
    std::string_view text;
};

inline constexpr std::array crashSteps{
    CrashStep{Progress::Step::Starting, "before the module was loaded"},
    CrashStep{Progress::Step::LoadingModule, "while loading the module (its static set-up)"},
    CrashStep{Progress::Step::OnLoad, "in onLoad at the start"},
    CrashStep{Progress::Step::Playing, "between statements"},
    CrashStep{Progress::Step::WatchReload, "while --watch loaded the changed module again"},
    CrashStep{Progress::Step::OnUnload, "in onUnload at the end"},
    CrashStep{Progress::Step::DeleteMe, "in deleteMe at the end"},
    CrashStep{Progress::Step::Teardown, "in the module's teardown at the end"},
    CrashStep{Progress::Step::Ended, "as the process exited, after the session had ended"},
};

} // namespace orbflick::host
