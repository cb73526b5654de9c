#pragma once

#include "engine/progress.h"
#include "verdict/verdict.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace orbflick::host {

// Standard output and standard error written straight to their file descriptors, each line as
// it ends or is flushed, so that a write that fails is seen: a full disk, a closed device, a
// closed pipe on Windows. On POSIX systems a closed pipe ends the program by SIGPIPE, quietly,
// as it ends any tool at the head of a pipe.
//
// installOutput() goes first in main, before anything is written; then a session asks
// outputFailed() between statements (no system call) and ends with outputFailure().
void installOutput();

// Where each write marks itself as it waits on its stream (1 during the write, 0 after), for a
// supervisor that must not take a process blocked on a slow reader for a hung plugin.
void noteWritingIn(PageValue<std::uint32_t>* flag);

// A write or flush of either stream has failed since installOutput().
bool outputFailed();

// Flushes both streams; when a write has failed, the verdict that says which and why:
// `cannot write standard output: REASON`; the first failure, and only on the first call, so that
// it is told once.
std::optional<Verdict> outputFailure();

} // namespace orbflick::host
