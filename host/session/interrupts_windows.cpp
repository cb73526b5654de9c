#include "session/interrupts.h"
#include "verdict/status.h"

#include <atomic>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace orbflick::host {

namespace {

// The handler runs on a thread of its own that the system starts for each event.
std::atomic<Progress*> heeding{nullptr};
std::atomic<bool> atTerminal{false};
std::atomic<bool> secondEndsIt{false};
std::atomic<bool> running{true};
std::atomic<unsigned> heard{0};

constexpr int interruptNumber = 2; // as SIGINT
constexpr int stopNumber = 15;     // as SIGTERM

BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    heard.fetch_add(1);
    Progress* const progress = heeding.load();
    if (progress == nullptr) {
        return TRUE;
    }
    if (secondEndsIt.load() && progress->request.get() != Progress::Request::None) {
        return FALSE; // asked twice, and the first not heard: the system's own end
    }
    if (event == CTRL_C_EVENT && atTerminal.load()) {
        if (running.load()) {
            progress->request.set(Progress::Request::Interrupt);
        }
        return TRUE;
    }
    progress->signal.set(event == CTRL_C_EVENT ? interruptNumber : stopNumber);
    progress->request.set(Progress::Request::Stop);
    if (event == CTRL_CLOSE_EVENT) {
        // The system ends the process when this returns: the session is given a few seconds
        // to end in order first, and the process ends on its own before this returns.
        ::Sleep(4000);
    }
    return TRUE;
}

} // namespace

void heedInterrupts(Progress* progress, bool terminal, bool secondEnds) {
    atTerminal.store(terminal);
    secondEndsIt.store(secondEnds);
    heeding.store(progress);
    static const bool installed = ::SetConsoleCtrlHandler(&onControl, TRUE) != 0;
    (void)installed;
}

void setRunning(bool on) {
    running.store(on);
}

namespace {

BOOL WINAPI ignoreControl(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

} // namespace

void ignoreInterrupts() {
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    // Ctrl-Break cannot be ignored by the call above; a handler that takes it can.
    ::SetConsoleCtrlHandler(&ignoreControl, TRUE);
}

unsigned requestsHeard() {
    return heard.load();
}

void endByBrokenPipe() {
    // No signal for a closed pipe here: a failed write, told as such.
    ::ExitProcess(static_cast<UINT>(exitStatus(Verdict::of(Verdict::Kind::UnusableOutput))));
}

} // namespace orbflick::host
