#pragma once

// In a supervised child: the frames of the thread that crashes, or of the one in a call into
// the plugin that hangs when the supervisor asks for them, sent raw over the link
// (wire::putFrames) for the supervisor to name once the child has gone. Nothing more is done
// in the child's state at that point than taking the addresses and writing them.

#include "supervise/child_process.h"

namespace orbflick::host {

// From here on, for the rest of the process; the calling thread is the one that calls into
// the plugin.
void sendFramesOnCrash(const SupervisorLink& link);
// The link is going: a crash after this sends nothing.
void stopSendingFrames();

#if !defined(_WIN32)
// What the supervisor sends to a child to ask for the frames of its call that hangs.
int framesSignal();
#endif

} // namespace orbflick::host
