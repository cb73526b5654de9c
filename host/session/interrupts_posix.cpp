#include "session/interrupts.h"
#include "verdict/status.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace orbflick::host {

namespace {

std::atomic<Progress*> heeding{nullptr};
std::atomic<bool> atTerminal{false};
std::atomic<bool> secondEndsIt{false};
volatile std::sig_atomic_t running = 1;
volatile std::sig_atomic_t heard = 0;

void onSignal(int number) {
    const int saved = errno;
    heard = heard + 1;
    Progress* const progress = heeding.load();
    if (progress == nullptr) {
        errno = saved;
        return;
    }
    const Progress::Request pending = progress->request.get();
    if (secondEndsIt.load() && pending != Progress::Request::None) {
        // Asked twice, and the first has not been heard: a call that does not return.
        std::signal(number, SIG_DFL);
        ::raise(number);
    }
    if (atTerminal.load() && number == SIGINT) {
        if (running != 0) {
            progress->request.set(Progress::Request::Interrupt);
        }
    } else {
        progress->signal.set(number);
        progress->request.set(Progress::Request::Stop);
    }
    errno = saved;
}

} // namespace

void heedInterrupts(Progress* progress, bool terminal, bool secondEnds) {
    atTerminal = terminal;
    secondEndsIt = secondEnds;
    heeding = progress;
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // At a terminal the line editor's reads go on after a Ctrl-C, which asks for nothing at
    // the prompt; a signal to stop ends a read waiting for the next line, so that the session
    // can end.
    action.sa_flags = terminal ? SA_RESTART : 0;
    ::sigaction(SIGINT, &action, nullptr);
    action.sa_flags = 0;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void ignoreInterrupts() {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
}

void setRunning(bool on) {
    running = on ? 1 : 0;
}

unsigned requestsHeard() {
    return static_cast<unsigned>(heard);
}

void endByBrokenPipe() {
    std::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
    ::_exit(exitStatus(Verdict::stoppedBy(SIGPIPE)));
}

} // namespace orbflick::host
