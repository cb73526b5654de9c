#include "supervise/crash_capture.h"

namespace orbflick::host {

void sendFramesOnCrash(const SupervisorLink& /*link*/) {
    // Not yet on Windows: a crash there is told without its frames.
}

void stopSendingFrames() {}

} // namespace orbflick::host
