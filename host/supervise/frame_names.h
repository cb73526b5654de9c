#pragma once

// Naming a crashed or hung thread's frames in the plugin's module, in the supervisor, which
// is healthy, from the module's file on disk: by its debug information where it has some, by
// its symbols where not, and by its name and offset where nothing covers a frame.

#include "supervise/wire.h"
#include "verdict/verdict.h"

namespace orbflick::host {

// A frame inlined into another stands before it, as one of its own.
CrashFrames nameFrames(const wire::RawFrames& raw);

} // namespace orbflick::host
