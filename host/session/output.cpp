#include "session/output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iostream>
#include <streambuf>
#include <string>
#include <system_error>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace orbflick::host {

namespace {

// The first failure of either stream, and which: one report is enough.
struct Failure {
    const char* stream = nullptr;
    int error = 0;
    bool told = false;
};
Failure failure;
PageValue<std::uint32_t>* writing = nullptr;

// Marked while it waits on the stream.
class Writing {
public:
    Writing() { mark(1); }
    ~Writing() { mark(0); }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

private:
    static void mark(std::uint32_t on) {
        if (writing != nullptr) {
            writing->set(on);
        }
    }
};

long writeSome(int fd, const char* data, std::size_t size) {
    const Writing marked;
#if defined(_WIN32)
    const int wrote = _write(fd, data, static_cast<unsigned>(size));
    // The C library calls a pipe whose reader has gone an invalid argument.
    const DWORD error = GetLastError();
    if (wrote < 0 && (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
                      error == ERROR_PIPE_NOT_CONNECTED)) {
        errno = EPIPE;
    }
    return wrote;
#else
    return static_cast<long>(::write(fd, data, size));
#endif
}

// Line-buffered: what ends a line goes out at once, so lines of the two streams never mix
// mid-line, and std::endl is a flush as the host relies on. Once a write fails the stream
// turns bad and writes nothing more.
class DescriptorBuffer : public std::streambuf {
public:
    DescriptorBuffer(int fd, const char* name) : fd_(fd), name_(name) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
            if (c == '\n' && !drain()) {
                return traits_type::eof();
            }
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            if (pptr() == epptr() && !drain()) {
                return done;
            }
            const std::streamsize room = epptr() - pptr();
            const std::streamsize part = std::min(room, n - done);
            traits_type::copy(pptr(), s + done, static_cast<std::size_t>(part));
            pbump(static_cast<int>(part));
            done += part;
        }
        if (traits_type::find(s, static_cast<std::size_t>(n), '\n') != nullptr && !drain()) {
            return 0;
        }
        return done;
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        if (failed_) {
            setp(buffer_.data(), buffer_.data() + buffer_.size());
            return false;
        }
        const char* at = pbase();
        while (at < pptr()) {
            const long wrote = writeSome(fd_, at, static_cast<std::size_t>(pptr() - at));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                fail(wrote < 0 ? errno : ENOSPC);
                break;
            }
            at += wrote;
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return !failed_;
    }

    void fail(int error) {
        failed_ = true;
        if (failure.stream == nullptr) {
            failure = {name_, error, false};
        }
    }

    int fd_;
    const char* name_;
    bool failed_ = false;
    std::array<char, 4096> buffer_{};
};

} // namespace

void installOutput() {
#if !defined(_WIN32)
    // A parent that ignored or blocked it would turn a closed pipe into a failed write.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
#endif
    // Never freed: the streams flush into them until the program's very end.
    static auto* const out = new DescriptorBuffer(1, "standard output");
    static auto* const err = new DescriptorBuffer(2, "standard error");
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    // Whole lines, not one write for each piece of a line.
    std::cerr.unsetf(std::ios_base::unitbuf);
}

void noteWritingIn(PageValue<std::uint32_t>* flag) {
    writing = flag;
}

bool outputFailed() {
    return failure.stream != nullptr;
}

std::optional<Verdict> outputFailure() {
    std::cout.flush();
    std::cerr.flush();
    if (!outputFailed() || failure.told) {
        return std::nullopt;
    }
    failure.told = true;
    Verdict verdict = Verdict::failure(Verdict::Kind::UnusableOutput, "",
                                       std::string("cannot write ") + failure.stream + ": " +
                                           std::generic_category().message(failure.error));
    verdict.final = true;
    return verdict;
}

} // namespace orbflick::host
