#pragma once

#include "options/options.h"
#include "verdict/verdict.h"

#include <optional>
#include <string>

namespace orbflick::host {

// The supervised session's child: plays the session its supervisor handed over, the sources as the
// supervisor read them, telling each verdict, and returns them. Returns nullopt when this
// process is no child.
std::optional<Verdicts> playSupervisedSession(const HostOptions& options,
                                              const std::string& modulePath,
                                              const VerdictSink& told);

} // namespace orbflick::host
